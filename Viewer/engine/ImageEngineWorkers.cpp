// The engine's decode workers: started at every folder opening, each takes requests from the decode
// queue, decodes the entry's preferred file and reports the outcome to the cache sizing.
#include "Framework/Deadline.h"
#include "Framework/HResultError.h"
#include "Framework/LockRank.h"
#include "Framework/ModalSeam.h"
#include "Framework/ResourceModule.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/CloseBound.h"
#include "Viewer/core/DecodeApartment.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/engine/decode/DecodeEntry.h"
#include "Viewer/engine/decode/DecodeWorkerRules.h"
#include "Viewer/engine/decode/DriveSlots.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/imaging/ColourManagement.h"
#include "Viewer/imaging/WriterMessage.h"
#include <algorithm>
#include <limits>
#include <utility>

namespace {
constexpr DWORD PopWait = 250;
// At the close every thread that may hold the process is given this long, all together, to end: a
// decode's reads fail once the workers are stopping, so a worker still busy after it is caught in a
// codec that does not read.
constexpr DWORD ShutdownThreadWait = kCloseThreadWait;
// How long a flush waits for the put-off releases when a worker did not stop: the release of that
// worker's picture runs whenever the worker lets it go.
constexpr DWORD EvictionWaitBesideARunningWorker = 1000;
constexpr DWORD PausedWorkerWait = 60000;
constexpr DWORD FirstWorkerPause = 250;
constexpr DWORD ScanPumpPause = 100;
// How long the close, told to wait for the scan, waits for a listing that finds nothing more.
constexpr DWORD ScanStallAtClose = 10000;

bool IsOutOfMemory(HRESULT hr) noexcept
{
    return hr == D3DERR_OUTOFVIDEOMEMORY || hr == E_OUTOFMEMORY;
}

bool Signalled(HANDLE event, DWORD milliseconds) noexcept
{
    return WaitForSingleObject(event, milliseconds) == WAIT_OBJECT_0;
}

class DriveSlotScope {
public:
    explicit DriveSlotScope(const std::wstring& path) : m_ticket(AcquireDriveSlot(path)) {}
    DriveSlotScope(const DriveSlotScope&) = delete;
    DriveSlotScope& operator=(const DriveSlotScope&) = delete;
    ~DriveSlotScope() { ReleaseDriveSlot(m_ticket); }

private:
    DriveSlotTicket m_ticket;
};

uint32_t DecodedSize(const ImageInfo& info) noexcept
{
    const double bytes = double(info.width) * double(info.height) * (double(info.bitsPerPixel) / 8.0);
    return static_cast<uint32_t>(std::min(bytes, double(std::numeric_limits<uint32_t>::max())));
}

// The marks read from the file become the entry's; the label is in the convention now chosen.
void CopyRatingWords(CImageEntry& entry)
{
    const ImageInfo& info = *entry.GetInfo();
    if (!(info.flags & ImageInfoRatingWords)) return;
    const EntryMarks marks = MarksFromRatingWords(info.ratingWords);
    entry.rating = marks.rating;
    entry.label = marks.label;
    entry.urgency = marks.urgency;
    if (entry.label != -1) entry.labellingConvention = static_cast<int32_t>(AppSettings::LabellingConvention);
}
}

void CImageEngine::SetDecodeDisplay(const DecodeDisplay& display, UINT totalTextureMemory, bool useSurfaces)
{
    // Stores of another device or format can serve no decode any more.
    if (display.device != m_display.device || display.surfaceFormat != m_display.surfaceFormat ||
        useSurfaces != m_useSurfaces)
        m_targets.Empty();
    m_display = display;
    m_totalTextureMemory = totalTextureMemory;
    m_useSurfaces = useSurfaces;
}

void CImageEngine::SendToFrame(UINT message, WPARAM wParam, LPARAM lParam) const noexcept
{
    // The frame's handler takes whatever locks it needs, on the frame's thread.
    LockOrder::HoldingNone(L"sending to the frame");
    if (m_owner && *m_owner && IsWindow(*m_owner)) SendMessageW(*m_owner, message, wParam, lParam);
}

void CImageEngine::StartDecodeWorkers(unsigned stillRunning)
{
    const WorkerApartment apartment =
        UseMtaForDecoding() ? WorkerApartment::MultiThreaded : WorkerApartment::SingleThreaded;
    // One store for each picture under decode, and one released meanwhile.
    m_targets.SetCapacity(size_t(m_workerCount) + 1);
    m_decodesStopping = false;
    for (int i = 0; i < m_workerCount; ++i) {
        // A worker the stop could not end in time goes on with the new queue once its codec returns;
        // unless it has decided to end meanwhile, when a new worker takes its place.
        if (stillRunning & (1u << i)) {
            WorkerFate serving = WorkerFate::Serving;
            if (m_fate[i].compare_exchange_strong(serving, WorkerFate::GoOn) || serving == WorkerFate::GoOn) continue;
            m_workers[i].Join();
        }
        m_fate[i] = WorkerFate::Serving;
        ThrowIfFailed(m_workers[i].Start(L"decode", [this, i](WorkerThread& self) { return DecodeWorkerProc(self, i); },
                                         apartment));
    }
}

unsigned CImageEngine::StopDecodeWorkers(DWORD wait) noexcept
{
    m_decodesStopping = true;
    unsigned kept = 0;
    for (size_t i = 0; i < m_workers.size(); ++i) {
        // A go-on an earlier flush granted is withdrawn: this stop stands.
        WorkerFate goOn = WorkerFate::GoOn;
        m_fate[i].compare_exchange_strong(goOn, WorkerFate::Serving);
        m_workers[i].RequestStop();
    }
    const ULONGLONG deadline = GetTickCount64() + wait;
    for (size_t i = 0; i < m_workers.size(); ++i) {
        const ULONGLONG now = GetTickCount64();
        // Joining serves the messages sent to this thread.
        const DWORD joined = m_workers[i].Join(wait == INFINITE ? INFINITE
                                               : now < deadline ? static_cast<DWORD>(deadline - now)
                                                                : 0);
        if (joined != WAIT_OBJECT_0) kept |= 1u << i;
    }
    return kept;
}

HRESULT CImageEngine::DecodeWorkerProc(WorkerThread& self, int index)
{
    const HANDLE stop = self.StopEvent();
    // Staggered, so that the picture asked for first is decoded by one worker alone. A stop seen here
    // is settled as one seen between requests: a flush that could not wait for this thread to see it
    // has left it running in its slot, and the slot would stay empty until the next flush.
    const DWORD delay = static_cast<DWORD>(index) * m_workerStartDelay;
    if (index > 0 && (m_startDelayWait ? m_startDelayWait(stop, delay) : Signalled(stop, delay)) &&
        !GoesOnAfterStop(stop, index))
        return S_OK;
    LastActivityCode = 400.0;
    LastActivityCode = 401.0;
    DecodeThreadContext context(&m_display, &m_targets, &m_decodesStopping);
    LastActivityCode = 402.0;
    while (!Signalled(stop, 0) || GoesOnAfterStop(stop, index)) {
        // Here the worker holds no entry and no lock.
        RunOwedReleases();
        EntryRef entry;
        if (!m_decodeQueue.Pop(entry, nullptr, PopWait)) continue;
        // A request taken: the worker holds its entry.
        LastActivityCode = 402.1;
        // A worker that a flush let go on (it could not stop it in time) may find the flush's stop still
        // raised over a request of the new list: it decodes it.
        if (Signalled(stop, m_backOff[index]) && !GoesOnAfterStop(stop, index)) {
            // The popped entry is not decoded: it must not stay locked or marked as loading, or a
            // later eviction would wait for it for ever and a decode wait would never end.
            LetGo(*entry, entry->LoadingTicket());
            continue;
        }
        m_backOff[index] = NextBackOffWait(m_backOff[index], index);
        PoppedRequest request{*entry, entry->LoadingTicket()};
        try {
            // Returns early on a stop, which the loop's condition settles.
            DecodePopped(stop, index, request, context);
        } catch (...) {
            // A failure of the worker's own bookkeeping (an allocation at the commit limit) costs this
            // request alone: its entry is let go first, since every eviction and flush waits for it.
            const HRESULT hr = TraceCaughtException(L"decode request");
            if (request.held) FailHeldRequest(request, hr);
        }
    }
    return S_OK;
}

// The entry stays marked as loading until its worker has let it go. While the mark stands no window
// queues the picture again, so no request for it reaches another worker while this one still holds
// it: that worker would drop the request, and the picture would stay marked as loading with no
// request to end the mark. The request is noted served first: once the entry is free its mark still
// stands a moment, and must not be taken for a dropped request's and asked for again.
void CImageEngine::LetGo(CImageEntry& entry, LONG ticket) noexcept
{
    entry.NoteServed(ticket);
    entry.EntryLockLeave();
    LastActivityCode = 404.5;
    entry.EndLoading(ticket);
}

void CImageEngine::LetGo(PoppedRequest& request) noexcept
{
    request.held = false;
    LetGo(request.entry, request.ticket);
}

// As a failed decode ends: the window asks for the picture again when it wants it, and a request
// dropped while the worker held the entry is made again.
void CImageEngine::FailHeldRequest(PoppedRequest& request, HRESULT hr) noexcept
{
    request.entry.SetDecodeResult(hr);
    LetGo(request);
    RemoveFromCacheSetUnlessLoading(request.entry);
    try {
        QueueDroppedRequest(request.entry);
    } catch (...) {
        TraceCaughtException(L"decode request");
    }
}

void CImageEngine::Allocating(WorkerAllocation allocation) const
{
    if (m_allocationHook) m_allocationHook(allocation);
}

void CImageEngine::DecodePopped(HANDLE stop, int index, PoppedRequest& request, DecodeThreadContext& context)
{
    CImageEntry& entry = request.entry;
    // A picture is asked for only while it holds no image and no request of its own stands
    // (QueueDecodeRequest), and a release takes the waiting request out with the picture
    // (ReleaseEvicted): a request that finds the picture decoded all the same ends as served, since
    // decoding it again would free the image that the view may be showing.
    if (entry.HasImage()) {
        LetGo(request);
        return;
    }
    // A rating rename changes the name under the list lock alone, and never waits for this decode.
    std::wstring basePath;
    DecodeChoice choice;
    {
        CriticalSectionScope list(m_listLock);
        Allocating(WorkerAllocation::FileChoice);
        basePath = entry.GetBasePath();
        choice = ChooseDecodeExtension(entry.GetExtensions().View());
    }
    Allocating(WorkerAllocation::DriveSlot);
    const bool unwarned = ProfileWarningCount == 0;
    HRESULT hr = S_OK;
    {
        // The slot throttles the drive's reads alone: it is no longer held once the decode is over.
        DriveSlotScope slot(basePath);
        LastActivityCode = 403.3;
        hr = DecodeEntry(entry, &context, basePath, choice.extension.c_str(), m_useSurfaces, m_colourProfile,
                         choice.raw, AppSettings::EnableExifAutoRotate != 0);
        LastActivityCode = 403.31;
    }
    // The decode's colour-profile warning waits, handed over by a thread without a window: the
    // window shows its cursor again, as before every box, and is woken to show it.
    if (unwarned && ProfileWarningCount != 0 && m_owner && *m_owner) {
        PostMessageW(*m_owner, WM_APP_SHOW_CURSOR, 0, 0);
        PostMessageW(*m_owner, WM_APP_SHOW_WRITER_MESSAGES, 0, 0);
    }
    LastActivityCode = 404.0;
    const uint32_t size = DecodedSize(*entry.GetInfo());
    if (SUCCEEDED(hr)) {
        CopyRatingWords(entry);
        LetGo(request);
        if (AdjustCache(hr, size) == CacheAdjustment::CannotShrink) TellCacheCannotShrink(stop);
        while (index >= 1 && m_pausedWorkers != 0)
            if (PauseWait(stop, PausedWorkerWait)) return;
        return;
    }
    if (RenamedSince(entry, basePath, hr)) {
        // The file took its new name under the decode: the request stands, and is queued again for
        // the new name as a dropped one is.
        entry.SetDecodeResult(S_OK);
        request.held = false;
        entry.EntryLockLeave();
    } else {
        LetGo(request);
    }
    // A window that wanted the picture again once it was let go has queued it anew: it stays cached.
    RemoveFromCacheSetUnlessLoading(entry);
    QueueDroppedRequest(entry);
    switch (AdjustCache(hr, size)) {
    case CacheAdjustment::Unchanged:
        return;
    case CacheAdjustment::WindowChanged:
        if (!IsOutOfMemory(hr)) return;
        // Unless the window asked for it again once it was let go.
        QueueDecodeRequest(&entry);
        break;
    case CacheAdjustment::CannotShrink:
        TellCacheCannotShrink(stop);
        break;
    }
    PauseWorker(stop, index);
}

bool CImageEngine::RenamedSince(const CImageEntry& entry, const std::wstring& basePath, HRESULT hr)
{
    // A decode the user gave up is asked for again by the window when it is wanted.
    if (SUCCEEDED(hr) || hr == E_ABORT) return false;
    CriticalSectionScope list(m_listLock);
    return entry.GetBasePath() != basePath;
}

bool CImageEngine::GoesOnAfterStop(HANDLE stop, int index) noexcept
{
    for (;;) {
        WorkerFate seen = m_fate[index].load();
        if (seen != WorkerFate::GoOn) {
            if (m_fate[index].compare_exchange_strong(seen, WorkerFate::Ending)) return false;
            continue;
        }
        if (!m_fate[index].compare_exchange_strong(seen, WorkerFate::Serving)) continue;
        ResetEvent(stop);
        // A stop asked for meanwhile (the next flush, the close) stands: the worker looks again.
        if (!m_decodesStopping) return true;
        SetEvent(stop);
    }
}

bool CImageEngine::PauseWait(HANDLE stop, DWORD milliseconds) const
{
    return m_pauseWait ? m_pauseWait(stop, milliseconds) : Signalled(stop, milliseconds);
}

// The successful decodes of the other workers wait while the count of pauses is not 0. Each pause
// counts once, from its start to its end however it ends (a stop ends it too), so that the count is 0
// whenever no worker pauses, and every worker starts with it at 0; two pauses that overlap count two,
// never less.
void CImageEngine::PauseWorker(HANDLE stop, int index)
{
    if (index == 0) {
        Sleep(FirstWorkerPause);
        return;
    }
    ++m_pausedWorkers;
    struct Uncount {
        std::atomic<LONG>& count;
        ~Uncount() { --count; }
    } uncount{m_pausedWorkers};
    PauseWait(stop, PausedWorkerWait);
}

void CImageEngine::TellCacheCannotShrink(HANDLE stop)
{
    // A stop that came first flushes the cache the box would tell about: no box.
    if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return;
    const std::wstring title = LoadResourceString(100);
    const bool device = m_display.device != nullptr;
    const std::wstring text = LoadResourceString(device ? 10131 : 10132);
    // Owned by the frame and shown by the window's thread when it is free: the worker waits for no
    // answer, which the window may itself be waiting on the worker to give, and holds back as a
    // short memory asks.
    HandWriterMessage(m_owner ? *m_owner : nullptr, text, title,
                      (device ? MB_ICONHAND : MB_ICONEXCLAMATION) | MB_TASKMODAL | MB_TOPMOST);
}

void CImageEngine::FlushCache(bool full)
{
    // Run inside the flush under way, a flush would start again the workers that one had already
    // stopped and joined: it would then find a worker running where it starts one, or wait out its
    // whole stop wait on one. A full flush asked for meanwhile makes the owed one full.
    if (m_flushing) {
        m_owedFlush = m_owedFlush.value_or(false) || full;
        return;
    }
    struct FlushScope {
        CImageEngine& engine;
        ~FlushScope()
        {
            engine.m_flushing = false;
            engine.m_owedFlush.reset();
            if (!engine.m_changingFolder) engine.m_waitingFolderChanges.clear();
        }
    } scope{*this};
    m_flushing = true;
    for (std::optional<bool> next = full; next; next = std::exchange(m_owedFlush, std::nullopt)) Flush(*next);
    m_flushing = false;
    // Folder changes asked for during the flush's waits, when no change under way runs them.
    if (!m_changingFolder && !m_waitingFolderChanges.empty()) {
        std::function<bool()> change = std::move(m_waitingFolderChanges.front());
        m_waitingFolderChanges.pop_front();
        RunFolderChange(std::move(change));
    }
}

void CImageEngine::Flush(bool full)
{
    if (full) {
        // The marks still in memory (a pulled card's; a folder change has left them already) are
        // dropped with the list unsaved: the renames that moved them reach the stores first.
        LeaveFolderMarks(false);
        // Left without waiting: the scan of a pulled card may never end. Its queued records go with
        // it, and none it still finds is queued.
        m_scanner.Abandon();
        SendToFrame(WM_APP_ENTRY_RELEASED, 0, 0);
    }
    // A partial flush comes before a device reset or a suspend, across which no decode may run.
    const unsigned stillRunning = StopDecodeWorkers(m_workerStopWait);
    m_decodeQueue.Clear(nullptr, INFINITE);
    EvictAll(full);
    WaitForEvictions(stillRunning ? EvictionWaitBesideARunningWorker : INFINITE);
    // After a flush no store is kept: the surfaces of a device about to be reset must all go, and a
    // new folder's pictures need not be of the old one's size. The workers start only now, so that
    // none gives back a store it took before the emptying.
    m_targets.Empty();
    StartDecodeWorkers(stillRunning);
}

void CImageEngine::EvictAll(bool dropEntries)
{
    CriticalSectionScope list(m_listLock);
    {
        CriticalSectionScope queue(m_queueLock);
        for (auto& [entry, reference] : m_cacheSet) EvictEntry(entry);
        m_cacheSet.clear();
    }
    if (dropEntries) ClearList();
}

bool CImageEngine::ShutdownLoader()
{
    // Saved as for leaving the folder: a rename whose save fails still reaches the stores.
    if (m_closing) LeaveFolderMarks(true);
    SendToFrame(WM_APP_ENTRY_RELEASED, 0, 0);
    m_listThread.RequestStop();
    // A list thread waiting for a file's read goes on at once.
    m_fileReader.RequestStop();
    const Deadline deadline(ShutdownThreadWait);
    const bool scannerEnded = m_scanner.Stop(TRUE, deadline.Remaining()) != HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    const bool workersEnded = StopDecodeWorkers(deadline.Remaining()) == 0;
    const bool listEnded = m_listThread.Join(deadline.Remaining()) == WAIT_OBJECT_0;
    const bool readersEnded = m_fileReader.Stop(deadline.Remaining());
    // The copies the user asked for are made whatever else is left running: nothing of them is lost
    // at a logoff, which ends the process once the frame has answered.
    m_copyQueue.Stop();
    // A thread that did not end still uses the entries, the queue and the codecs: none of them goes.
    if (!scannerEnded || !workersEnded || !listEnded || !readersEnded) return false;
    m_decodeQueue.Clear(nullptr, INFINITE);
    EvictAll(true);
    WaitForEvictions();
    m_targets.Empty();
    return true;
}

bool CImageEngine::ConfirmExitWithPendingWrites()
{
    m_closing = true;
    if (!MarksWaitForScan()) return true;
    const HWND frame = m_owner && *m_owner && IsWindow(*m_owner) ? *m_owner : nullptr;
    if (frame) PostMessageW(frame, WM_APP_SHOW_CURSOR, 0, 0);
    const std::wstring text = LoadResourceString(10136);
    const std::wstring title = LoadResourceString(10134);
    if (ShowMessageBox(frame, text.c_str(), title.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) {
        if (frame) {
            SendMessageW(frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            EnableWindow(frame, FALSE);
            ShowWindow(frame, SW_HIDE);
        }
        // A scan held by a folder that does not answer never ends: the wait ends once its listing has
        // found nothing for a while, and the marks are saved with the pictures found by then. Once
        // the listing is over, what it found is listed, each file's read within its own bound.
        uint64_t found = m_scanner.FoundCount();
        ULONGLONG progressed = GetTickCount64();
        while (ScannerBusy()) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(ScanPumpPause);
            BOOL scanning = FALSE;
            m_scanner.IsScanning(&scanning);
            const uint64_t foundNow = m_scanner.FoundCount();
            if (!scanning || foundNow != found) {
                found = foundNow;
                progressed = GetTickCount64();
            } else if (GetTickCount64() - progressed >= ScanStallAtClose) {
                break;
            }
        }
    } else {
        m_closing = false;
    }
    CriticalSectionScope bookmarks(m_bookmarks.Lock());
    m_bookmarks.unresolvedSlots = 0;
    m_bookmarks.unresolvedBookmarks = 0;
    return m_closing;
}
