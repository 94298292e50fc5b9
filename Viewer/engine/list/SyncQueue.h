#pragma once
// The records a folder scan and watch produce, waiting for the file-list thread. A path is queued
// at most once (the first record of it stays); records come out oldest-created first, and records
// with equal creation times in the order they arrived.
//
// Producers and the consumer meet under one critical section, and a consumer without a record
// sleeps on a condition variable: taking a queued record costs no kernel call, which with tens of
// thousands of files is most of the time a folder takes to open.
//
// A producer that finds records in bulk (the scan) stages them instead of adding them one by one:
// staged records arrive in batches, one lock and one wake-up a batch, once a batch is full or its
// first record has waited a batch's time, whichever comes first. A consumer that finds the queue
// empty takes a batch that is due itself, so a partial batch arrives in time also when the producer
// finds no next record for a while (a slow network folder). Staged records are not yet queued: they
// count and come out only once they arrive.
//
// The consumer may take several records at once (one lock a batch). The records of a batch count as
// queued until the consumer has handled them, which it has when it asks for the next batch: Count
// includes them, and a Clear after the take drops them as it drops the queued ones, which the
// consumer learns from ClearedSince with the mark it got from the take.
#include <windows.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>
#include "Framework/CriticalSection.h"
#include "Framework/PrivateHeap.h"
#include "Viewer/engine/list/FolderRecord.h"

class CSyncQueue {
public:
    static constexpr std::size_t Capacity = 0x7fffffff;
    static constexpr std::size_t BatchSize = 256;
    static constexpr ULONGLONG BatchMilliseconds = 20;

    CSyncQueue() = default;
    CSyncQueue(const CSyncQueue&) = delete;
    CSyncQueue& operator=(const CSyncQueue&) = delete;

    // False when the record was refused: the queue is full or already holds a record of that path.
    bool Add(FolderRecord record);
    // Adds the records in their order, as Add would one after the other, under one hold of the lock
    // and with one wake-up; empties records. Returns how many were taken.
    std::size_t AddAll(std::vector<FolderRecord>& records);

    // Keeps the record for the batch being gathered; the batch arrives as Add would add its records.
    void Stage(FolderRecord record);
    // The batch being gathered arrives now, whatever its size and age.
    void Flush();

    // Waits up to timeout for a record and moves the oldest-created one out. False when none came.
    bool WaitAndTake(FolderRecord& record, DWORD timeoutMilliseconds);
    // Waits up to timeout for a record, then moves up to most records out, oldest-created first, in
    // place of what records held. False (records empty) when none came. taken receives the queue's
    // mark of that moment for ClearedSince. The batch taken before counts as handled from now on.
    bool WaitAndTakeSome(std::vector<FolderRecord>& records, std::size_t most, DWORD timeoutMilliseconds,
                         uint64_t& taken);
    // True when Clear was called after the take that gave the mark.
    bool ClearedSince(uint64_t taken) const noexcept { return m_clears.load(std::memory_order_acquire) != taken; }

    // Drops every record, the staged ones and a batch being handled too.
    void Clear();
    // From now on the queue takes only the records of that scan: those of any other are dropped as
    // they arrive, staged or not. At first it takes those of scan 0.
    void TakeOnlyScan(uint64_t scan);

    // The queued records and those of a batch being handled; not the staged ones.
    std::size_t Count();

private:
    // Paths in code-unit order: names that differ in any way are different files, even those a
    // linguistic comparison calls equal (a soft hyphen, another normalisation form).
    struct PathLess {
        bool operator()(const FolderRecord& a, const FolderRecord& b) const noexcept;
    };
    struct TimeLess {
        bool operator()(const FILETIME& a, const FILETIME& b) const noexcept;
    };
    using PathSet = std::pmr::set<FolderRecord, PathLess>;

    // Add without the lock and without the wake-up; a record of another scan is refused.
    bool Insert(FolderRecord record);
    // With the lock held: moves the staged batch into the queue when it is due. Returns how long it
    // is until the staged batch is due (INFINITE when nothing is staged, 0 when it arrived).
    DWORD TakeDueBatch();
    // With the lock held: waits (leaving the lock while asleep) up to timeout for a record. False
    // when none came.
    bool WaitForRecord(DWORD timeoutMilliseconds);
    // With the lock held and a record queued: moves the oldest-created one out.
    FolderRecord TakeOldest();

    CriticalSection m_lock{LockRank::RecordQueue};
    CONDITION_VARIABLE m_recordAdded = CONDITION_VARIABLE_INIT;
    // The queue's nodes, made by the scan and freed by the list thread, on a heap of their own: the
    // list thread fills the image list with fresh memory, and on its heap the scan would wait for the
    // list's page faults whenever it made a node. Before the containers, so that it outlives them.
    PrivateHeap m_heap;
    PathSet m_paths{&m_heap};
    // A multimap keeps equal keys in insertion order, which is the arrival order the consumer sees.
    std::pmr::multimap<FILETIME, PathSet::iterator, TimeLess> m_byTime{&m_heap};
    // Raised by every Clear, under the lock; read without it by a consumer that took records.
    std::atomic<uint64_t> m_clears{0};
    // Records of the last batch taken, until the next take or a Clear.
    std::size_t m_handling = 0;
    // The scan whose records are taken.
    uint64_t m_scan = 0;

    // The batch being gathered, under its own lock so that staging seldom meets the consumer; taken
    // inside m_lock, never the other way round.
    CriticalSection m_stageLock{LockRank::RecordStage};
    std::vector<FolderRecord> m_staged;
    ULONGLONG m_stagedSince = 0;   // when the batch's first record was staged
};
