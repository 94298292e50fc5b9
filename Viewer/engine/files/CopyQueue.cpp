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

namespace {
constexpr DWORD PopWait = 100;
constexpr UINT IDS_COPY_FAILED = 10021;
constexpr UINT IDS_COPY_CAPTION = 10020;

// The copied mark of the entry and of the other pages of its file.
void MarkCopied(CImageEntry& entry, bool copied)
{
    if (CImageEngine* owner = entry.GetOwner())
        owner->SetCopiedForGroup(&entry, copied);
    else
        *entry.GetCopiedFlag() = copied;
}
}

CCopyQueue::CCopyQueue(HWND* owner) : m_owner(owner)
{
    ThrowIfFailed(m_worker.Start(L"keep copy", [this](WorkerThread& self) { return Run(self); },
                                 WorkerApartment::None, THREAD_PRIORITY_BELOW_NORMAL));
}

CCopyQueue::~CCopyQueue()
{
    Stop();
}

void CCopyQueue::Stop() noexcept
{
    StopQueueWorker(m_worker, m_jobs);
}

HRESULT CCopyQueue::Enqueue(CImageEntry* entry, const std::wstring& source, const std::wstring& target, bool move,
                            bool replace, uint64_t listGeneration)
{
    if (!entry) return E_INVALIDARG;
    if (!m_worker.Running()) return E_UNEXPECTED;
    // Counted, marked and claimed before the job can run, so that the worker's end of it comes after.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_claims.push_back(Claim{FullPathName(target), finished});
    entry->AddPendingCopy();
    MarkCopied(*entry, true);
    InterlockedIncrement(&m_unfinished);
    if (m_jobs.Push(CopyJob{source, target, move, replace, listGeneration, EntryRef(entry), finished})) return S_OK;
    InterlockedDecrement(&m_unfinished);
    MarkCopied(*entry, false);
    entry->FinishPendingCopy();
    m_claims.pop_back();
    return E_FAIL;
}

bool CCopyQueue::Claims(const std::wstring& target)
{
    std::erase_if(m_claims, [](const Claim& claim) { return claim.finished->load(); });
    const std::wstring full = FullPathName(target);
    return std::ranges::any_of(m_claims, [&full](const Claim& claim) { return SameFileName(claim.fullTarget, full); });
}

HRESULT CCopyQueue::Run(WorkerThread& self)
{
    for (;;) {
        CopyJob job;
        if (!m_jobs.Pop(job, nullptr, PopWait)) {
            // Only an empty queue lets the worker end: every job asked for is carried out.
            if (self.StopRequested()) return S_OK;
            continue;
        }
        try {
            CarryOut(job);
        } catch (...) {
            TraceCaughtException(L"keep copy");
        }
        job.finished->store(true);
        job.entry->FinishPendingCopy();
        InterlockedDecrement(&m_unfinished);
    }
}

void CCopyQueue::CarryOut(const CopyJob& job) const
{
    const DWORD error = CopyOrMoveFile(job.source, job.target, job.move, job.replace);
    if (error == ERROR_SUCCESS) return;
    MarkCopied(*job.entry, false);
    // The file stayed where it was: its picture, which the move took out of the list, is seen there
    // again, before the box says why.
    CImageEngine* owner = job.entry->GetOwner();
    if (job.move && owner) owner->ListAgainAfterFailedMove(job.entry.Get(), job.source, job.listGeneration);
    ReportFailure(error);
}

void CCopyQueue::ReportFailure(DWORD error) const
{
    wchar_t text[MAX_PATH];
    wnsprintfW(text, MAX_PATH, LoadResourceString(IDS_COPY_FAILED).c_str(), HRESULT_FROM_WIN32(error));
    HandWriterMessage(m_owner ? *m_owner : nullptr, text, LoadResourceString(IDS_COPY_CAPTION), MB_ICONHAND);
}
