// The engine's prefetch window: the pictures around the current one are queued for decoding, those
// that left the window lose their decoded image, and the window's size follows the free memory.
#include "Framework/HResultError.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/engine/ImageEngine.h"
#include <memory>

namespace {
constexpr DWORD EvictionPollPause = 10;
}

MemoryReading CImageEngine::ReadMemory() const
{
    if (m_memoryProbe) return m_memoryProbe();
    if (m_display.device) return TextureMemoryReading(m_display.device->GetAvailableTextureMem(), m_totalTextureMemory);
    return SystemMemoryReading();
}

void CImageEngine::ComputeCacheSize(bool noQueue)
{
    const CacheQuotas before = m_sizer.Quotas();
    const CacheQuotas quotas = QuotasForFreeMemory(ReadMemory().available, AppSettings::MemoryUsageGuideNumber,
                                                   AppSettings::DownscaleLargeImages);
    // Kept stores are the first memory given back when the cache may hold less.
    if (quotas.ahead < before.ahead || quotas.behind < before.behind) m_targets.Empty();
    m_sizer.SetQuotas(quotas);
    UpdatePrefetchWindow(noQueue);
}

bool CImageEngine::AdjustCacheWindow(HRESULT hr, uint32_t decodedSize, bool skip)
{
    return skip || AdjustCache(hr, decodedSize) != CacheAdjustment::CannotShrink;
}

CacheAdjustment CImageEngine::AdjustCache(HRESULT hr, uint32_t decodedSize)
{
    Allocating(WorkerAllocation::CacheAdjustment);
    MemoryReading memory = ReadMemory();
    // Kept stores are the first memory given back when memory runs short; the cache then shrinks as
    // it would without them.
    if (m_targets.Count() != 0 && MemoryIsShort(hr, memory, AppSettings::MemoryUsageGuideNumber)) {
        m_targets.Empty();
        memory = ReadMemory();
    }
    size_t cached;
    {
        CriticalSectionScope queue(m_queueLock);
        cached = m_cacheSet.size();
    }
    // Kept stores take memory as decoded pictures do.
    cached += m_targets.Count();
    const CacheAdjustment adjustment =
        m_sizer.Adjust(hr, decodedSize, memory, cached, AppSettings::MemoryUsageGuideNumber);
    if (adjustment == CacheAdjustment::WindowChanged) UpdatePrefetchWindow(true);
    return adjustment;
}

// Every request for a picture is queued here, under the list lock, under which every window decides
// what to ask for: so no two requests for one picture are ever made. A picture needs asking for when
// it holds no image and is not marked as loading: the mark stands for its request from the moment it
// is queued until the worker that served it has let it go. A request that a worker dropped, finding
// the entry held, is made again by the holder as it lets go (QueueDroppedRequest).
bool CImageEngine::QueueDecodeRequest(CImageEntry* entry)
{
    CriticalSectionScope list(m_listLock);
    // The mark is read first: a worker stores the picture before it ends the mark.
    if (entry->IsLoading() || entry->HasImage()) return false;
    entry->SetLoading(true);
    entry->SetDecodeResult(S_OK);
    entry->SetCancel(false);
    bool queued = false;
    try {
        Allocating(WorkerAllocation::RequestPush);
        queued = m_decodeQueue.Push(EntryRef(entry));
    } catch (...) {
        // No request stands for the mark, which nothing would then end: the picture fails instead,
        // its failure stored before the mark ends, which a wait for the picture reads as its end.
        entry->SetDecodeResult(HResultFromCaughtException());
        entry->SetLoading(false);
        throw;
    }
    if (!queued) {
        entry->SetLoading(false);
        return false;
    }
    CriticalSectionScope queue(m_queueLock);
    m_cacheSet.try_emplace(entry, EntryRef(entry));
    return true;
}

void CImageEngine::RemoveFromCacheSet(CImageEntry* entry)
{
    CriticalSectionScope queue(m_queueLock);
    m_cacheSet.erase(entry);
}

void CImageEngine::RemoveFromCacheSetUnlessLoading(CImageEntry& entry)
{
    CriticalSectionScope queue(m_queueLock);
    if (!entry.IsLoading()) m_cacheSet.erase(&entry);
}

std::vector<EntryRef> CImageEngine::GetCachedEntries()
{
    CriticalSectionScope queue(m_queueLock);
    std::vector<EntryRef> entries;
    for (const auto& [entry, reference] : m_cacheSet) entries.push_back(reference);
    return entries;
}

// The reference in the release keeps the entry alive until the work ran.
struct CImageEngine::EvictionWork {
    CImageEngine* engine;
    PutOffRelease release;
};

bool CImageEngine::EvictEntry(CImageEntry* entry)
{
    const uint64_t generation = m_targets.Generation();
    if (SUCCEEDED(entry->EntryLockTryEnter())) return ReleaseEvicted(*entry, generation);
    PutOffReleasing({EntryRef(entry), generation});
    return true;
}

bool CImageEngine::ReleaseForReload(CImageEntry* entry)
{
    return ReleaseToDecodeAgain(entry, std::nullopt);
}

bool CImageEngine::ReleaseToDecodeAgain(CImageEntry* entry, std::optional<uint64_t> offerInList)
{
    const uint64_t generation = m_targets.Generation();
    if (SUCCEEDED(entry->EntryLockTryEnter())) {
        ReleaseEvicted(*entry, generation);
        return true;
    }
    // The running decode read the file as it was.
    entry->SetCancel(true);
    PutOffReleasing({EntryRef(entry), generation, true, offerInList});
    return false;
}

void CImageEngine::TellReleasedAgain(CImageEntry& entry, std::optional<uint64_t> offerInList) noexcept
{
    if (!offerInList) {
        PostToFrame(WM_APP_REFRESH_IF_CURRENT, reinterpret_cast<WPARAM>(&entry), 0);
        return;
    }
    CriticalSectionScope list(m_listLock);
    if (*offerInList == m_generation)
        PostToFrame(WM_APP_OPEN_FILE_DEFERRED, m_entries.size(), 0, SysAllocString(entry.GetBasePath().c_str()));
}

void CImageEngine::PutOffReleasing(PutOffRelease release)
{
    // A worker decodes it: the UI thread never waits for a decode, a pool thread does.
    auto work = std::make_unique<EvictionWork>(EvictionWork{this, std::move(release)});
    ++m_pendingEvictions;
    if (QueueWorkItem(EvictEntryWorkItem, work.get())) {
        work.release();
        return;
    }
    --m_pendingEvictions;
    // Not waited for here: the caller holds the list lock, which the entry's holder may be waiting
    // for (a worker choosing the file to decode, a rename). The release is owed instead, and runs
    // once the entry is free: a worker looks between its requests, a flush while it waits.
    OweRelease(std::move(work->release));
}

bool CImageEngine::QueueWorkItem(LPTHREAD_START_ROUTINE routine, void* context) const
{
    if (m_workItemQueue) return m_workItemQueue(routine, context);
    return QueueUserWorkItem(routine, context, WT_EXECUTEDEFAULT) != FALSE;
}

DWORD WINAPI CImageEngine::EvictEntryWorkItem(void* parameter)
{
    std::unique_ptr<EvictionWork> work(static_cast<EvictionWork*>(parameter));
    work->release.entry->EntryLockEnter();
    work->engine->FinishPutOffRelease(work->release);
    return 0;
}

// By the time the holder lets the entry go, the window may want it again (a held key comes round a
// short folder, or back): an evicted picture keeps its picture and its request then; a reloaded one
// is released all the same, asked for again and shown again by the frame. Either way a request that
// the window made meanwhile and a worker dropped while this held the entry's lock is queued again.
// The window is looked at and the picture released under the list's lock, under which the window
// decides what to ask for: a window that wants the picture comes before the release (which keeps
// it) or after it (and asks for it anew), never between, when it would think it decoded.
void CImageEngine::FinishPutOffRelease(PutOffRelease& release) noexcept
{
    CImageEntry& entry = *release.entry;
    {
        CriticalSectionScope list(m_listLock);
        const bool wantedAgain = IsWanted(entry);
        LastActivityCode = 410.0;
        if (wantedAgain && !release.reload) {
            entry.EntryLockLeave();
        } else {
            ReleaseEvicted(entry, release.targetGeneration);
        }
    }
    try {
        if (release.reload) QueueIfWanted(entry);
        else QueueDroppedRequest(entry);
    } catch (...) {
        TraceCaughtException(L"eviction");
    }
    if (release.reload) TellReleasedAgain(entry, release.offerInList);
    release.entry.Reset();
    --m_pendingEvictions;
}

void CImageEngine::QueueIfWanted(CImageEntry& entry)
{
    CriticalSectionScope list(m_listLock);
    if (IsWanted(entry)) QueueDecodeRequest(&entry);
}

bool CImageEngine::IsWanted(CImageEntry& entry)
{
    CriticalSectionScope queue(m_queueLock);
    return m_cacheSet.count(&entry) != 0;
}

void CImageEngine::OweRelease(PutOffRelease release)
{
    CriticalSectionScope queue(m_queueLock);
    m_owedReleases.push_back(std::move(release));
    ++m_pendingEvictions;
}

void CImageEngine::RunOwedReleases() noexcept
{
    std::list<PutOffRelease> owed;
    {
        CriticalSectionScope queue(m_queueLock);
        owed.splice(owed.end(), m_owedReleases);
    }
    while (!owed.empty()) {
        if (SUCCEEDED(owed.front().entry->EntryLockTryEnter())) {
            FinishPutOffRelease(owed.front());
            owed.pop_front();
            continue;
        }
        CriticalSectionScope queue(m_queueLock);
        m_owedReleases.splice(m_owedReleases.end(), owed, owed.begin());
    }
}

bool CImageEngine::IsDecodeQueued(const CImageEntry* entry)
{
    return m_decodeQueue.AnyOf([entry](const EntryRef& queued) { return queued.Get() == entry; });
}

uint64_t CImageEngine::QueuedDecodeRequests(const CImageEntry* entry)
{
    return m_decodeQueue.CountIf([entry](const EntryRef& queued) { return queued.Get() == entry; });
}

// A worker that finds an entry's lock held drops its request, and the entry stays marked as loading.
// Once the entry is free the mark of a request no worker served stands for nothing: it is ended, and
// the picture is asked for again when the window wants it. A request noted served is none of these:
// its mark stands from the moment its worker lets the entry go until it ends the mark (LetGo).
void CImageEngine::QueueDroppedRequest(CImageEntry& entry)
{
    CriticalSectionScope list(m_listLock);
    if (IsWanted(entry) && EndDroppedMark(entry)) QueueDecodeRequest(&entry);
}

bool CImageEngine::EndDroppedMark(CImageEntry& entry)
{
    if (!entry.IsAwaitingDecode() || IsDecodeQueued(&entry)) return false;
    // Not queued, so that no worker can take the entry while this thread holds the list; and with
    // the entry held, no worker notes a request served nor a release ends the mark.
    if (FAILED(entry.EntryLockTryEnter())) return false;
    const LONG ticket = entry.LoadingTicket();
    const bool dropped = entry.IsAwaitingDecode();
    if (dropped) entry.EndLoading(ticket);
    entry.EntryLockLeave();
    return dropped;
}

// Runs with the entry's lock held, and leaves it. With the lock held no worker decodes the entry and,
// once its request is out of the queue, none will: whatever left it marked as loading (a request
// dropped because this eviction held the lock) is cleared, so that the window can queue it again, and
// marked as given up, so that a wait for it ends cancelled, as for a picture the user moved past,
// rather than failed.
// The picture's stores go to the decode target set rather than back to the system.
bool CImageEngine::ReleaseEvicted(CImageEntry& entry, uint64_t generation) noexcept
{
    bool released = false;
    try {
        m_decodeQueue.Remove(&entry);
    } catch (...) {
        TraceCaughtException(L"eviction");
    }
    DecodedStores stores;
    released = entry.ReleaseDecodedImage(&stores);
    entry.EntryLockLeave();
    m_targets.Keep(std::move(stores), generation);
    return released;
}

bool CImageEngine::WaitForEvictions(DWORD timeoutMilliseconds) noexcept
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        RunOwedReleases();
        if (m_pendingEvictions == 0) return true;
        if (timeoutMilliseconds != INFINITE && GetTickCount64() - start >= timeoutMilliseconds) return false;
        Sleep(EvictionPollPause);
    }
}

void CImageEngine::UpdatePrefetchWindow(bool noQueue)
{
    CriticalSectionScope list(m_listLock);
    const size_t count = m_entries.size();
    if (!HasCurrent() || count == 0) return;
    const size_t position = GetCurrentPosition();
    for (size_t i = 0; i < m_backOff.size(); ++i) m_backOff[i] = static_cast<DWORD>(8 * (i + 1));

    std::set<CImageEntry*> wanted;
    for (size_t target : PrefetchOrder(position, count, m_sizer.Quotas(), WrapAround())) {
        const size_t forward = (target + count - position) % count;
        const size_t backward = (position + count - target) % count;
        CImageEntry* entry = StepWrapping(m_current, forward, backward)->Get();
        const bool failed = target == position && entry->DecodeFailed();
        if (!noQueue && !failed) QueueDecodeRequest(entry);
        wanted.insert(entry);
    }
    CriticalSectionScope queue(m_queueLock);
    // An entry evicted while a worker still decoded it is cached again when the window wants it
    // before that eviction has run, so that the eviction leaves it alone.
    for (CImageEntry* entry : wanted)
        if (entry->IsLoading() || entry->HasImage()) m_cacheSet.try_emplace(entry, EntryRef(entry));
    for (auto it = m_cacheSet.begin(); it != m_cacheSet.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        EvictEntry(it->first);
        it = m_cacheSet.erase(it);
    }
}

CImageEngine::EntryMap::iterator CImageEngine::StepWrapping(EntryMap::iterator from, size_t forward, size_t backward)
{
    if (forward <= backward) {
        for (; forward != 0; --forward)
            if (++from == m_entries.end()) from = m_entries.begin();
    } else {
        for (; backward != 0; --backward) {
            if (from == m_entries.begin()) from = m_entries.end();
            --from;
        }
    }
    return from;
}
