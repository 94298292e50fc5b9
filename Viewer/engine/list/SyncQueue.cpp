/*
 * Holds folder records waiting to be handled, one per path, and hands them out oldest creation
 * time first. Each record sits in a path-ordered set that rejects duplicates and in a time-ordered
 * multimap pointing into that set, kept in step under m_lock. Producers add directly or stage
 * batches that go in once full or old enough, while a waiting consumer pulls in a due batch
 * itself.
 */
#include "Viewer/engine/list/SyncQueue.h"
#include <algorithm>
#include <chrono>

namespace {
// A steady clock finer than the tick count, which moves in steps of up to 16 ms, about a batch's
// whole time.
ULONGLONG NowMilliseconds() noexcept
{
    using namespace std::chrono;
    return ULONGLONG(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}

bool CSyncQueue::PathLess::operator()(const FolderRecord& a, const FolderRecord& b) const noexcept
{
    return a.path.View() < b.path.View();
}

bool CSyncQueue::TimeLess::operator()(const FILETIME& a, const FILETIME& b) const noexcept
{
    return CompareFileTime(&a, &b) < 0;
}

bool CSyncQueue::Insert(FolderRecord record)
{
    // Records of a scan other than the one set by TakeOnlyScan, and any beyond Capacity, are
    // dropped.
    if (record.scan != m_scan || m_paths.size() >= Capacity) return false;
    const FILETIME created = record.data.ftCreationTime;
    const auto [position, inserted] = m_paths.insert(std::move(record));
    // A duplicate path keeps the record already queued.
    if (!inserted) return false;
    // If the time index cannot grow, the path entry is removed again, so the two indexes never
    // disagree.
    try {
        m_byTime.emplace(created, position);
    } catch (...) {
        m_paths.erase(position);
        throw;
    }
    return true;
}

bool CSyncQueue::Add(FolderRecord record)
{
    {
        CriticalSectionScope locked(m_lock);
        if (!Insert(std::move(record))) return false;
    }
    WakeConditionVariable(&m_recordAdded);
    return true;
}

std::size_t CSyncQueue::AddAll(std::vector<FolderRecord>& records)
{
    std::size_t taken = 0;
    {
        CriticalSectionScope locked(m_lock);
        for (FolderRecord& record : records)
            if (Insert(std::move(record))) ++taken;
    }
    // Every record was moved from, whether taken or not, so the vector is emptied.
    records.clear();
    if (taken) WakeAllConditionVariable(&m_recordAdded);
    return taken;
}

void CSyncQueue::Stage(FolderRecord record)
{
    std::vector<FolderRecord> due;
    bool first = false;
    {
        CriticalSectionScope staged(m_stageLock);
        const ULONGLONG now = NowMilliseconds();
        first = m_staged.empty();
        if (first) {
            m_stagedSince = now;
            m_staged.reserve(BatchSize);
        }
        m_staged.push_back(std::move(record));
        // A batch is due at BatchSize records or once its first record has waited
        // BatchMilliseconds; age is checked only while staging, so a quiet tail waits for Flush or
        // a consumer's TakeDueBatch.
        if (m_staged.size() >= BatchSize || now - m_stagedSince >= BatchMilliseconds) due.swap(m_staged);
    }
    if (!due.empty()) {
        AddAll(due);
    } else if (first) {
        // A consumer asleep on the empty queue learns when the new batch will be due. Under the
        // queue's lock, so that the wake-up cannot fall between its look at the batch and its sleep.
        CriticalSectionScope locked(m_lock);
        WakeAllConditionVariable(&m_recordAdded);
    }
}

void CSyncQueue::Flush()
{
    std::vector<FolderRecord> batch;
    {
        CriticalSectionScope staged(m_stageLock);
        batch.swap(m_staged);
    }
    if (!batch.empty()) AddAll(batch);
}

DWORD CSyncQueue::TakeDueBatch()
{
    // Called with m_lock held, so the stage lock is taken inside it, in the same order as Clear;
    // Stage never holds both.
    CriticalSectionScope staged(m_stageLock);
    if (m_staged.empty()) return INFINITE;
    const ULONGLONG waited = NowMilliseconds() - m_stagedSince;
    // Not yet due: the time left bounds the consumer's sleep.
    if (waited < BatchMilliseconds) return DWORD(BatchMilliseconds - waited);
    std::vector<FolderRecord> batch;
    batch.swap(m_staged);
    // The caller is the consumer itself, so no wake-up is needed.
    for (FolderRecord& record : batch) Insert(std::move(record));
    return 0;
}

bool CSyncQueue::WaitForRecord(DWORD timeoutMilliseconds)
{
    const ULONGLONG start = NowMilliseconds();
    for (;;) {
        // Staged records are only looked at while the queue is empty.
        const DWORD untilDue = m_byTime.empty() ? TakeDueBatch() : 0;
        if (!m_byTime.empty()) return true;
        DWORD remaining = INFINITE;
        if (timeoutMilliseconds != INFINITE) {
            const ULONGLONG spent = NowMilliseconds() - start;
            if (spent >= timeoutMilliseconds) return false;
            remaining = DWORD(timeoutMilliseconds - spent);
        }
        // Wakes with the section entered again, on a record, a new batch, a time-out or for no reason
        // at all.
        SleepConditionVariableCS(&m_recordAdded, m_lock.Native(), std::min(remaining, untilDue));
    }
}

FolderRecord CSyncQueue::TakeOldest()
{
    // Caller holds m_lock and the queue is not empty; extract moves the record out of the set
    // without copying it before its time entry goes.
    const auto oldest = m_byTime.begin();
    auto node = m_paths.extract(oldest->second);
    m_byTime.erase(oldest);
    return std::move(node.value());
}

bool CSyncQueue::WaitAndTake(FolderRecord& record, DWORD timeoutMilliseconds)
{
    CriticalSectionScope locked(m_lock);
    if (!WaitForRecord(timeoutMilliseconds)) return false;
    record = TakeOldest();
    return true;
}

bool CSyncQueue::WaitAndTakeSome(std::vector<FolderRecord>& records, std::size_t most, DWORD timeoutMilliseconds,
                                 uint64_t& taken)
{
    records.clear();
    CriticalSectionScope locked(m_lock);
    // Asking again means the previous batch is handled, so Count stops counting it.
    m_handling = 0;
    // A most of 0 takes nothing and does not wait.
    const bool came = most && WaitForRecord(timeoutMilliseconds);
    // Read once the records are there: the wait leaves the lock, and a Clear during it drops nothing
    // taken after it.
    taken = m_clears.load(std::memory_order_relaxed);
    if (!came) return false;
    records.reserve(std::min(most, m_byTime.size()));
    while (records.size() < most && !m_byTime.empty()) records.push_back(TakeOldest());
    m_handling = records.size();
    return true;
}

void CSyncQueue::Clear()
{
    CriticalSectionScope locked(m_lock);
    // Counted under the lock, so a consumer that reads the count after its wait sees this clear.
    m_clears.fetch_add(1, std::memory_order_release);
    {
        CriticalSectionScope staged(m_stageLock);
        m_staged.clear();
    }
    m_byTime.clear();
    m_paths.clear();
    m_handling = 0;
}

void CSyncQueue::TakeOnlyScan(uint64_t scan)
{
    CriticalSectionScope locked(m_lock);
    // Records of earlier scans already queued stay; only later inserts are filtered.
    m_scan = scan;
}

std::size_t CSyncQueue::Count()
{
    CriticalSectionScope locked(m_lock);
    return m_paths.size() + m_handling;
}
