/*
 * Carries out keep-copy jobs on one background worker. Push counts, marks and claims each job
 * before queuing it, and Run pops jobs until a stop is requested while the queue is empty.
 * CarryOut copies the file and, for a move, records the result in the shared PictureMove. The last
 * job of a moved picture calls FinishMove, which deletes the leaving sources only when every file
 * landed, and otherwise lists the picture again and reports. Claims guarded by m_claimsLock let
 * Claims and Reads see busy paths; finished claims are pruned on each query.
 */
#include "Viewer/engine/files/CopyQueue.h"
#include "Framework/HResultError.h"
#include "Framework/ResourceModule.h"
#include "Viewer/core/FullPath.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/engine/files/KeepCopyFiles.h"
#include "Viewer/engine/list/NaturalOrder.h"
#include "Viewer/engine/StopQueueWorker.h"
#include "Viewer/imaging/WriterMessage.h"
#include <shlwapi.h>
#include <algorithm>
#include <cwchar>
#include <vector>

namespace {
// Pop waits at most this many milliseconds, so an idle worker notices a stop request within about
// that time.
constexpr DWORD PopWait = 100;
constexpr UINT IDS_COPY_FAILED = 10021;
constexpr UINT IDS_COPY_CAPTION = 10020;
constexpr UINT IDS_MOVE_CAPTION = 10137;
constexpr UINT IDS_MOVE_NOT_COPIED = 10310;
constexpr UINT IDS_MOVE_NOT_REMOVED = 10311;
constexpr UINT IDS_FILE_COPIED = 10312;
constexpr UINT IDS_FILE_NOT_COPIED = 10313;

// The language library's format filled with the arguments; room: what they add to its length at most.
template <class... Arguments>
std::wstring Formatted(UINT formatId, size_t room, Arguments... arguments)
{
    const std::wstring format = LoadResourceString(formatId);
    // The buffer holds the format's length + room + 1 characters, and _snwprintf may write one
    // fewer, so the last zero always stays as the terminator. A negative result (the text did not
    // fit) keeps the cut text. For example, a 20-character format with room 30 gives 51
    // characters, of which 50 may be written.
    std::wstring text(format.size() + room + 1, L'\0');
    const int length = _snwprintf(text.data(), text.size() - 1, format.c_str(), arguments...);
    text.resize(length < 0 ? text.size() - 1 : size_t(length));
    return text;
}

// The copied mark of the entry and of the other pages of its file.
void MarkCopied(CImageEntry& entry, bool copied)
{
    // With an owner, the engine marks the entry's whole group of pages; an entry without one has
    // only its own flag set.
    if (CImageEngine* owner = entry.GetOwner())
        owner->SetCopiedForGroup(&entry, copied);
    else
        *entry.GetCopiedFlag() = copied;
}
}

CCopyQueue::CCopyQueue(HWND* owner) : m_owner(owner)
{
    // Run is the worker's body; the below-normal priority keeps copying behind the user
    // interface's threads.
    ThrowIfFailed(m_worker.Start(L"keep copy", [this](WorkerThread& self) { return Run(self); },
                                 WorkerApartment::None, THREAD_PRIORITY_BELOW_NORMAL));
}

CCopyQueue::~CCopyQueue()
{
    // Stop carries out every queued job first, so destroying the queue waits for all of them.
    Stop();
}

void CCopyQueue::Stop() noexcept
{
    StopQueueWorker(m_worker, m_jobs);
}

HRESULT CCopyQueue::Enqueue(CImageEntry* entry, const std::wstring& source, const std::wstring& target, bool move,
                            bool replace, uint64_t listGeneration)
{
    return EnqueuePicture(entry, {CopyJob{.source = source,
                                          .target = target,
                                          .move = move,
                                          .replace = replace,
                                          .listGeneration = listGeneration}});
}

HRESULT CCopyQueue::EnqueuePicture(CImageEntry* entry, std::vector<CopyJob> jobs)
{
    // When any job moves, every job shares one PictureMove and remembers its index in it. Each
    // file's leaves takes the job's move flag, so a copy-only sidecar is never deleted.
    if (std::ranges::any_of(jobs, [](const CopyJob& job) { return job.move; })) {
        auto picture = std::make_shared<PictureMove>();
        for (CopyJob& job : jobs) {
            job.picture = picture;
            job.pictureFile = picture->files.size();
            picture->files.push_back({job.source, job.target, job.move});
        }
    }
    // Stops at the first failed push and returns its result; jobs pushed before it stay queued.
    for (CopyJob& job : jobs)
        if (const HRESULT hr = Push(entry, std::move(job)); FAILED(hr)) return hr;
    return S_OK;
}

HRESULT CCopyQueue::Push(CImageEntry* entry, CopyJob job)
{
    if (!entry) return E_INVALIDARG;
    if (!m_worker.Running()) return E_UNEXPECTED;
    // Counted, marked and claimed before the job can run, so that the worker's end of it comes after.
    job.finished = std::make_shared<std::atomic<bool>>(false);
    job.entry = EntryRef(entry);
    {
        // Full paths are computed before the lock is taken. With a single producer, the claim
        // appended here is still the last one when pop_back below takes it back.
        Claim claim{FullPathName(job.target), FullPathName(job.source), job.finished};
        CriticalSectionScope claims(m_claimsLock);
        m_claims.push_back(std::move(claim));
    }
    entry->AddPendingCopy();
    MarkCopied(*entry, true);
    InterlockedIncrement(&m_unfinished);
    // A refused push undoes the steps above in reverse order.
    if (m_jobs.Push(std::move(job))) return S_OK;
    InterlockedDecrement(&m_unfinished);
    MarkCopied(*entry, false);
    entry->FinishPendingCopy();
    CriticalSectionScope claims(m_claimsLock);
    m_claims.pop_back();
    return E_FAIL;
}

bool CCopyQueue::Claims(const std::wstring& target)
{
    return AnyUnfinished(&Claim::fullTarget, target);
}

bool CCopyQueue::Reads(const std::vector<std::wstring>& files)
{
    return std::ranges::any_of(files,
                               [this](const std::wstring& file) { return AnyUnfinished(&Claim::fullSource, file); });
}

bool CCopyQueue::AnyUnfinished(std::wstring Claim::*path, const std::wstring& file)
{
    const std::wstring full = FullPathName(file);
    CriticalSectionScope claims(m_claimsLock);
    // Claims of finished jobs are removed here, under the lock, and not by the worker.
    std::erase_if(m_claims, [](const Claim& claim) { return claim.finished->load(); });
    return std::ranges::any_of(m_claims, [&](const Claim& claim) { return SameFileName(claim.*path, full); });
}

HRESULT CCopyQueue::Run(WorkerThread& self)
{
    for (;;) {
        CopyJob job;
        // Pop returns false when the wait ends without a job.
        if (!m_jobs.Pop(job, nullptr, PopWait)) {
            // Only an empty queue lets the worker end: every job asked for is carried out.
            if (self.StopRequested()) return S_OK;
            continue;
        }
        // A job's exception is traced and swallowed, so the job is still finished below and the
        // worker goes on.
        try {
            CarryOut(job);
        } catch (...) {
            TraceCaughtException(L"keep copy");
        }
        // These end steps mirror Push, and the unfinished count drops last, so Busy turns false
        // only once the claim and the entry's pending count are settled.
        job.finished->store(true);
        job.entry->FinishPendingCopy();
        InterlockedDecrement(&m_unfinished);
    }
}

void CCopyQueue::CarryOut(const CopyJob& job) const
{
    // Without replace, a target that already exists stays and the job gets an error.
    const DWORD error = CopyToTarget(job.source, job.target, job.replace);
    if (job.picture) {
        PictureMove& picture = *job.picture;
        // With a single worker writing the PictureMove, the counter needs no lock. Whichever job
        // brings carried up to the file count finishes the move.
        picture.files[job.pictureFile].error = error;
        if (++picture.carried == picture.files.size()) FinishMove(job);
        return;
    }
    // A successful plain copy keeps the mark set by Push.
    if (error == ERROR_SUCCESS) return;
    MarkCopied(*job.entry, false);
    ReportFailure(error);
}

void CCopyQueue::FinishMove(const CopyJob& job) const
{
    const PictureMove& picture = *job.picture;
    std::wstring failed;
    DWORD error = ERROR_SUCCESS;
    UINT textId = IDS_MOVE_NOT_COPIED;
    // The first file with an error is the one named. For example, with three files where the
    // second failed, failed is its source, error is its code and no source is deleted.
    const auto notCopied =
        std::ranges::find_if(picture.files, [](const PictureMove::File& file) { return file.error != ERROR_SUCCESS; });
    if (notCopied != picture.files.end()) {
        failed = notCopied->source;
        error = notCopied->error;
    } else {
        std::vector<std::wstring> leaving;
        for (const PictureMove::File& file : picture.files)
            if (file.leaves && !IsSameFile(file.source, file.target)) leaving.push_back(file.source);
        // failed receives the source that could not be deleted; m_retryPause spaces the attempts.
        error = DeleteSourcesTogether(leaving, m_retryPause, failed);
        // A move whose sources all went keeps the copied mark and lists nothing again.
        if (error == ERROR_SUCCESS) return;
        textId = IDS_MOVE_NOT_REMOVED;
    }
    MarkCopied(*job.entry, false);
    // Every file stayed where it was: its picture, which the move took out of the list, is seen there
    // again, before the message says why.
    if (CImageEngine* owner = job.entry->GetOwner()) {
        for (const PictureMove::File& file : picture.files)
            if (file.leaves) owner->ListAgainAfterFailedMove(job.entry.Get(), file.source, job.listGeneration);
    }
    ReportFailedMove(textId, failed, error, picture);
}

void CCopyQueue::ReportFailure(DWORD error) const
{
    wchar_t text[MAX_PATH];
    // The error goes into the text as an HRESULT; wnsprintfW cuts the text at MAX_PATH characters.
    wnsprintfW(text, MAX_PATH, LoadResourceString(IDS_COPY_FAILED).c_str(), HRESULT_FROM_WIN32(error));
    // Without an owner handle the box is shown with a null owner.
    HandWriterMessage(m_owner ? *m_owner : nullptr, text, LoadResourceString(IDS_COPY_CAPTION), MB_ICONHAND);
}

// Names the file that failed and, for each file of the picture, where it is now.
void CCopyQueue::ReportFailedMove(UINT textId, const std::wstring& failed, DWORD error,
                                  const PictureMove& picture) const
{
    std::wstring files;
    // One line per file, separated by CRLF: a copied file shows its source and target, a failed
    // one only its source. Each line's room is the length of the paths it prints.
    for (const PictureMove::File& file : picture.files) {
        if (!files.empty()) files += L"\r\n";
        files += file.error == ERROR_SUCCESS
                     ? Formatted(IDS_FILE_COPIED, file.source.size() + file.target.size(), file.source.c_str(),
                                 file.target.c_str())
                     : Formatted(IDS_FILE_NOT_COPIED, file.source.size(), file.source.c_str());
    }
    // The failed name, the error as an unsigned HRESULT and the file lines fill the format, in
    // that order; room counts both strings plus 8 more characters.
    const std::wstring text = Formatted(textId, failed.size() + files.size() + 8, failed.c_str(),
                                        unsigned(HRESULT_FROM_WIN32(error)), files.c_str());
    HandWriterMessage(m_owner ? *m_owner : nullptr, text, LoadResourceString(IDS_MOVE_CAPTION), MB_ICONHAND);
}
