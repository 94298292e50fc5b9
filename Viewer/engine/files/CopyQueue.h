#pragma once
// The keep-copy queue: the user-interface thread queues one job per file of a kept picture, and one
// worker thread of the queue's own creates the target folders and copies or moves the files in the
// background, so that browsing never waits for a copy. A failed job clears the picture's copied
// mark and is told in a message handed to the window; the next job goes on. The queue lives as long
// as the engine, and no queued job is dropped when it stops.
//
// A job replaces its target only when asked to (the user agreed to replace it): otherwise a file that
// is there when the job runs stays, and the job fails. Until a job has run, its target is claimed:
// the producer asks before it queues another job for that name.
#include "Framework/WorkerThread.h"
#include "Viewer/engine/ImageEntry.h"
#include "Viewer/engine/RequestQueue.h"
#include <windows.h>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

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
    // by one producer thread.
    HRESULT Enqueue(CImageEntry* entry, const std::wstring& source, const std::wstring& target, bool move,
                    bool replace, uint64_t listGeneration = 0);
    // Whether a job queued or being carried out writes the target, names compared as the file system
    // compares them.
    bool Claims(const std::wstring& target);
    // Whether a job is queued or being carried out, and how many wait behind the one being carried out.
    bool Busy() const noexcept { return m_unfinished != 0; }
    uint32_t WaitingJobs() noexcept { return static_cast<uint32_t>(m_jobs.LockedCount()); }
    // Carries out every job queued so far, then ends the worker; a second call does nothing.
    void Stop() noexcept;

private:
    HRESULT Run(WorkerThread& self);
    void CarryOut(const CopyJob& job) const;
    void ReportFailure(DWORD error) const;

    struct Claim {
        std::wstring fullTarget;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    HWND* m_owner;
    CSyncRequestQueue<CopyJob> m_jobs{LockRank::CopyJobs};
    // The producer's own: the targets of its jobs that have not run yet.
    std::vector<Claim> m_claims;
    // Jobs queued and not finished: counted before the push, taken back after the job is done.
    volatile LONG m_unfinished = 0;
    // Last: it ends before the members it reads are destroyed.
    WorkerThread m_worker;
};
