#pragma once
// The keep-copy queue: the user-interface thread queues one job per file of a kept picture, and one
// worker thread of the queue's own creates the target folders and copies or moves the files in the
// background, so that browsing never waits for a copy. A failed job clears the picture's copied
// mark and is told in a message handed to the window; the next job goes on. The queue lives as long
// as the engine, and no queued job is dropped when it stops.
//
// A move takes a picture's files together or leaves them together: each job copies its file, and
// only once every file of the picture has landed are the sources deleted, all at once or none. A
// picture whose move failed is where it was, with a copy of each file that landed, and the message
// names the file that failed and where each file is.
//
// A job replaces its target only when asked to (the user agreed to replace it): otherwise a file that
// is there when the job runs stays, and the job fails. Until a job has run, its target is claimed:
// the producer asks before it queues another job for that name.
#include "Framework/CriticalSection.h"
#include "Framework/WorkerThread.h"
#include "Viewer/engine/ImageEntry.h"
#include "Viewer/engine/RequestQueue.h"
#include <windows.h>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The files of one picture that a move takes, in queue order, with what became of each: shared by the
// picture's jobs, and changed by the worker alone once they are queued.
struct PictureMove {
    struct File {
        std::wstring source;
        std::wstring target;
        // Deleted once every file has landed; a sidecar that another picture has too is only copied.
        bool leaves = true;
        DWORD error = ERROR_SUCCESS;
    };
    std::vector<File> files;
    size_t carried = 0;
};

// One file to copy, or to move, into the keep-copy folder. The job holds a reference to the entry
// the file belongs to: the entry of a moved picture, already out of the list, lives until its last
// job is done.
struct CopyJob {
    std::wstring source;
    std::wstring target;
    bool move = false;
    bool replace = false;
    // Of a move: the generation of the engine's list that the entry leaves.
    uint64_t listGeneration = 0;
    EntryRef entry;
    // Set by the worker once the job has run; the producer's claim on the target ends with it.
    std::shared_ptr<std::atomic<bool>> finished;
    // Of a move: the picture whose files go together, and this job's file among them.
    std::shared_ptr<PictureMove> picture;
    size_t pictureFile = 0;
};

class CCopyQueue {
public:
    // owner: the frame's window-handle member; the worker's error boxes belong to that window. Starts
    // the worker. Throws the system's error when the queue cannot be built.
    explicit CCopyQueue(HWND* owner);
    CCopyQueue(const CCopyQueue&) = delete;
    CCopyQueue& operator=(const CCopyQueue&) = delete;
    ~CCopyQueue();

    // Counts the job as pending for the entry, marks the entry copied, claims the target and queues
    // the job. replace: the target may be replaced. listGeneration: of a move, the generation of the
    // engine's list the entry leaves; a move that fails and leaves its source lists it there again.
    // E_INVALIDARG without an entry, E_UNEXPECTED when the worker does not run, E_FAIL when the job
    // could not be queued (count, mark and claim are then taken back). Enqueue and Claims are called
    // by one producer thread; Reads by any thread that holds no lock.
    HRESULT Enqueue(CImageEntry* entry, const std::wstring& source, const std::wstring& target, bool move,
                    bool replace, uint64_t listGeneration = 0);
    // Queues the jobs of the files of one picture, as Enqueue does each. When any of them is a move
    // the jobs move the picture: a job that is no move (a sidecar another picture has too) is copied
    // with the others, and no source is deleted unless every file landed.
    HRESULT EnqueuePicture(CImageEntry* entry, std::vector<CopyJob> jobs);
    // Whether a job queued or being carried out writes the target, names compared as the file system
    // compares them.
    bool Claims(const std::wstring& target);
    // Whether a job queued or being carried out reads one of the files, compared as Claims compares:
    // a job of any entry, whichever entry of the file the caller has.
    bool Reads(const std::vector<std::wstring>& files);
    // Whether a job is queued or being carried out, and how many wait behind the one being carried out.
    bool Busy() const noexcept { return m_unfinished != 0; }
    uint32_t WaitingJobs() noexcept { return static_cast<uint32_t>(m_jobs.LockedCount()); }
    // Carries out every job queued so far, then ends the worker; a second call does nothing.
    void Stop() noexcept;
    // The pause between attempts at deleting a moved file that another reader holds (100 ms); set
    // before the first job.
    void SetSharingRetryPause(std::function<void()> pause) { m_retryPause = std::move(pause); }

private:
    HRESULT Push(CImageEntry* entry, CopyJob job);
    HRESULT Run(WorkerThread& self);
    void CarryOut(const CopyJob& job) const;
    // The last job of a moved picture has run: its sources go, or the picture stays and is listed.
    void FinishMove(const CopyJob& job) const;
    void ReportFailure(DWORD error) const;
    void ReportFailedMove(UINT textId, const std::wstring& failed, DWORD error, const PictureMove& picture) const;

    struct Claim {
        std::wstring fullTarget;
        std::wstring fullSource;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    // Whether an unfinished job's path (its target or its source) names the file.
    bool AnyUnfinished(std::wstring Claim::*path, const std::wstring& file);

    HWND* m_owner;
    std::function<void()> m_retryPause = [] { Sleep(100); };
    CSyncRequestQueue<CopyJob> m_jobs{LockRank::CopyJobs};
    // The targets and sources of the jobs that have not run yet: pushed by the producer, read by the
    // rating writer too.
    CriticalSection m_claimsLock{LockRank::CopyClaims};
    std::vector<Claim> m_claims;
    // Jobs queued and not finished: counted before the push, taken back after the job is done.
    volatile LONG m_unfinished = 0;
    // Last: it ends before the members it reads are destroyed.
    WorkerThread m_worker;
};
