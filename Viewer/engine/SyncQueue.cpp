/*
 * Keeps each queued record once in a set ordered by path, and a creation-time multimap holds an
 * iterator to it, which gives the order records come out in. Producers insert under the section
 * and wake a sleeping consumer only after leaving it. WaitAndTake removes the oldest entry from
 * both containers. A record sits in both containers or in neither, and the multimap must never
 * outlive what its iterators point to.
 */
#include "Viewer/engine/SyncQueue.h"

bool CSyncQueue::PathLess::operator()(const FolderRecord& a, const FolderRecord& b) const noexcept
{
    // Compares the paths code unit by code unit, with no case folding and no locale.
    return a.path.View() < b.path.View();
}

bool CSyncQueue::TimeLess::operator()(const FILETIME& a, const FILETIME& b) const noexcept
{
    return CompareFileTime(&a, &b) < 0;
}

bool CSyncQueue::Insert(FolderRecord record)
{
    if (m_paths.size() >= Capacity) return false;
    // The creation time is copied out first because the record is moved into the set on the next
    // line.
    const FILETIME created = record.data.ftCreationTime;
    const auto [position, inserted] = m_paths.insert(std::move(record));
    // A second record for a queued path is refused, and the record already queued keeps its place.
    if (!inserted) return false;
    try {
        m_byTime.emplace(created, position);
    } catch (...) {
        // Undoes the set insertion, so that a record never sits in the set without its time entry.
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
    // The consumer is woken after the section is left, so that it does not wake only to block on
    // the section still held.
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
    // Clears every record, including the refused ones.
    records.clear();
    // One batch may feed several sleeping consumers, so all are woken, but only when at least one
    // record was taken.
    if (taken) WakeAllConditionVariable(&m_recordAdded);
    return taken;
}

bool CSyncQueue::WaitAndTake(FolderRecord& record, DWORD timeoutMilliseconds)
{
    const ULONGLONG start = GetTickCount64();
    CriticalSectionScope locked(m_lock);
    while (m_byTime.empty()) {
        DWORD remaining = INFINITE;
        if (timeoutMilliseconds != INFINITE) {
            const ULONGLONG spent = GetTickCount64() - start;
            if (spent >= timeoutMilliseconds) return false;
            // For example, a 500 ms time-out with 120 ms already spent sleeps at most 380 ms more.
            // The loop then checks the queue again, because a wake-up may come with the queue
            // still empty.
            remaining = DWORD(timeoutMilliseconds - spent);
        }
        // Wakes with the section entered again, on a record, a time-out or for no reason at all.
        SleepConditionVariableCS(&m_recordAdded, m_lock.Native(), remaining);
    }
    const auto oldest = m_byTime.begin();
    // The set node is taken out through the time entry's iterator before that entry is erased, so
    // the iterator is still valid when it is used.
    auto node = m_paths.extract(oldest->second);
    m_byTime.erase(oldest);
    record = std::move(node.value());
    return true;
}

void CSyncQueue::Clear()
{
    CriticalSectionScope locked(m_lock);
    // The multimap is cleared first because its iterators point into the set.
    m_byTime.clear();
    m_paths.clear();
}

std::size_t CSyncQueue::Count()
{
    CriticalSectionScope locked(m_lock);
    return m_paths.size();
}
