/*
 * Exercises the request queues and the drive slots. Four producers and four consumers check that
 * every pushed record is popped exactly once and that the outside counter and the queue's
 * semaphore both end at zero. Single-threaded cases pin down timeouts, the entry lock taken on
 * pop, removal of all records of one entry, and clearing. The drive slot tests inject a drive type
 * keyed on the drive letter, so D: reads as a CD-ROM and E: as removable. Reader threads hold a
 * slot until told to give it back, showing which drive kinds are throttled and how many readers
 * each admits.
 */
#include "Viewer/engine/decode/DecodeQueue.h"
#include "Viewer/engine/decode/DriveSlots.h"
#include "Viewer/engine/RequestQueue.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

namespace {
// The semaphore's count, read by taking every count and giving them back.
LONG SemaphoreCount(HANDLE semaphore)
{
    LONG count = 0;
    while (WaitForSingleObject(semaphore, 0) == WAIT_OBJECT_0) ++count;
    // Gives back exactly what was taken, so the semaphore is left as found; the release is skipped
    // when nothing was taken.
    if (count) ReleaseSemaphore(semaphore, count, nullptr);
    return count;
}

EntryRef Entry(const wchar_t* base)
{
    // Builds an entry from a base path alone, with the extension jpg, which is enough for the
    // queue tests to push, lock and name it.
    return MakeEntry(nullptr, std::wstring(base), nullptr, 0, 1, L"jpg", false);
}

TEST(RequestQueueTest, ManyProducersAndConsumersDeliverEveryRecordOnce)
{
    constexpr int Producers = 4;
    constexpr int Consumers = 4;
    constexpr int PerProducer = 5000;
    CSyncRequestQueue<int> queue{LockRank::TestSupport};
    // Raised before each Push; the Pop calls, which take this counter, bring it back to zero, as
    // the final check requires.
    volatile LONG queued = 0;
    // One tally per record id, so a record popped twice or never shows as a count other than 1.
    std::vector<std::atomic<int>> seen(Producers * PerProducer);
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < Producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < PerProducer; ++i) {
                InterlockedIncrement(&queued);
                ASSERT_TRUE(queue.Push(p * PerProducer + i));
            }
        });
    for (int c = 0; c < Consumers; ++c)
        threads.emplace_back([&] {
            // Consumers stop only once all 20000 records (4 producers × 5000) are taken in total;
            // the 20 ms timeout lets an idle consumer recheck that total instead of blocking for
            // good once the queue is drained.
            while (taken.load() < Producers * PerProducer) {
                int record = -1;
                if (!queue.Pop(record, &queued, 20)) continue;
                seen[record].fetch_add(1);
                taken.fetch_add(1);
            }
        });
    for (std::thread& thread : threads) thread.join();

    for (int i = 0; i < Producers * PerProducer; ++i) ASSERT_EQ(1, seen[i].load()) << "record " << i;
    EXPECT_EQ(0, queued);
    EXPECT_EQ(0u, queue.Count());
    // A leftover count here would be a signal with no record behind it.
    EXPECT_EQ(0, SemaphoreCount(queue.Semaphore()));
}

TEST(RequestQueueTest, PopOnAnEmptyQueueTimesOutAndLeavesTheCounter)
{
    CDecodeQueue queue;
    volatile LONG counter = 3;
    EntryRef entry;
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(queue.Pop(entry, &counter, 250));
    // 200 ms rather than 250 leaves room for the tick counter's coarse resolution.
    EXPECT_GE(GetTickCount64() - start, 200u);
    EXPECT_FALSE(entry);
    // A timed-out Pop leaves the counter as it was.
    EXPECT_EQ(3, counter);
}

TEST(RequestQueueTest, PopTakesTheEntryLockAndDropsARecordWhoseEntryIsBusy)
{
    CDecodeQueue queue;
    EntryRef busy = Entry(L"C:\\a\\busy");
    EntryRef free = Entry(L"C:\\a\\free");
    ASSERT_TRUE(queue.Push(busy));
    ASSERT_TRUE(queue.Push(free));
    std::thread holder([&] { busy->EntryLockEnter(); });
    holder.join();  // the lock stays with the ended thread, as with a worker in a decode

    EntryRef popped;
    // The first record's entry is locked elsewhere, so this Pop drops that record and returns
    // false rather than moving on to the next; only the second call reaches the free entry.
    EXPECT_FALSE(queue.Pop(popped, nullptr, 0));
    EXPECT_FALSE(popped);
    ASSERT_TRUE(queue.Pop(popped, nullptr, 0));
    EXPECT_EQ(free.Get(), popped.Get());
    HRESULT elsewhere = S_OK;
    // Tried from another thread, the lock fails, because the successful Pop left the popped entry
    // locked by the test thread.
    std::thread([&] { elsewhere = popped->EntryLockTryEnter(); }).join();
    EXPECT_EQ(E_FAIL, elsewhere);
    EXPECT_EQ(0u, queue.Count());
}

TEST(RequestQueueTest, RemoveTakesEveryRecordOfTheEntryAndItsCounts)
{
    CDecodeQueue queue;
    EntryRef twice = Entry(L"C:\\a\\twice");
    EntryRef other = Entry(L"C:\\a\\other");
    queue.Push(twice);
    queue.Push(other);
    queue.Push(twice);
    // Both records of twice go in one call, which reports true; the second call finds none,
    // leaving other with one record and one semaphore count.
    EXPECT_TRUE(queue.Remove(twice.Get()));
    EXPECT_FALSE(queue.Remove(twice.Get()));
    EXPECT_EQ(1u, queue.Count());
    EXPECT_EQ(1, SemaphoreCount(queue.Semaphore()));
}

TEST(RequestQueueTest, AQueuedEntryOutlivesTheListThatDroppedIt)
{
    CDecodeQueue queue;
    {
        EntryRef listed = Entry(L"C:\\a\\flushed");
        queue.Push(listed);
    }  // the list lets go of it, as a flush does
    EntryRef popped;
    ASSERT_TRUE(queue.Pop(popped, nullptr, 0));
    EXPECT_EQ(L"C:\\a\\flushed", popped->CopyName().basePath);
    // Pop left the entry locked, so the test leaves the lock itself.
    popped->EntryLockLeave();
}

TEST(RequestQueueTest, ClearZeroesTheCounterAndDrainsTheSemaphore)
{
    CSyncRequestQueue<int> queue{LockRank::TestSupport};
    volatile LONG counter = 2;
    queue.Push(1);
    queue.Push(2);
    EXPECT_TRUE(queue.Clear(&counter, INFINITE));
    EXPECT_EQ(0, counter);
    EXPECT_EQ(0u, queue.Count());
    EXPECT_EQ(0, SemaphoreCount(queue.Semaphore()));
}

TEST(RequestQueueTest, UnlockedClearOfAnEmptyListKeepsTheCounter)
{
    CRequestQueue<int> queue;
    volatile LONG counter = 5;
    // On an empty list the counter stays at 5; once a record is there, the same call zeroes it.
    queue.Clear(&counter);
    EXPECT_EQ(5, counter);
    queue.PushBack(7);
    queue.Clear(&counter);
    EXPECT_EQ(0, counter);
    int record = 0;
    EXPECT_FALSE(queue.PopFront(record));
}

// Keys only on the first character of the root; every other letter reads as a fixed drive.
UINT InjectedDriveType(const wchar_t* root)
{
    switch (root[0]) {
    case L'D': return DRIVE_CDROM;
    case L'E': return DRIVE_REMOVABLE;
    default: return DRIVE_FIXED;
    }
}

TEST(DriveSlotsTest, TicketsNameTheDriveKindTaken)
{
    // One slot at a time, as a decode worker takes them.
    DriveSlots slots(InjectedDriveType);
    // A fixed drive is not throttled: its ticket is 0, and Release accepts it.
    DriveSlotTicket fixed = slots.Acquire(L"C:\\pictures\\a");
    EXPECT_EQ(0u, fixed);
    slots.Release(fixed);
    DriveSlotTicket cdRom = slots.Acquire(L"D:\\pictures\\a");
    EXPECT_EQ(DriveSlotTicket(DRIVE_CDROM), cdRom);
    slots.Release(cdRom);
    // Release resets the ticket it is given to 0.
    EXPECT_EQ(0u, cdRom);
    DriveSlotTicket removable = slots.Acquire(L"E:\\DCIM\\a");
    EXPECT_EQ(DriveSlotTicket(DRIVE_REMOVABLE), removable);
    slots.Release(removable);
    EXPECT_EQ(0u, removable);
    // An empty or a relative path also gets ticket 0.
    EXPECT_EQ(0u, slots.Acquire(L""));
    EXPECT_EQ(0u, slots.Acquire(L"relative\\name"));
}

// A reader on a thread of its own: takes its slot, then holds it until told to give it back.
class Reader {
public:
    // Both events are manual-reset, so TookWithin keeps answering true once the slot is taken, and
    // a GiveBack before the destructor's SetEvent does no harm.
    Reader(DriveSlots& slots, const wchar_t* path)
        : m_took(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_go(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        m_thread = std::thread([this, &slots, path] {
            ticket = slots.Acquire(path);
            SetEvent(m_took.Get());
            WaitForSingleObject(m_go.Get(), INFINITE);
            slots.Release(ticket);
        });
    }
    ~Reader()
    {
        // Signals go itself, so a reader never told to give back still releases its slot before
        // the join.
        SetEvent(m_go.Get());
        m_thread.join();
    }
    bool TookWithin(DWORD milliseconds) { return WaitForSingleObject(m_took.Get(), milliseconds) == WAIT_OBJECT_0; }
    void GiveBack() { SetEvent(m_go.Get()); }

    // Written by the reader's thread; the tests read it only after TookWithin has seen the took
    // event.
    DriveSlotTicket ticket = 0;

private:
    UniqueHandle m_took;
    UniqueHandle m_go;
    std::thread m_thread;
};

TEST(DriveSlotsTest, AThirdRemovableReaderWaitsForASlot)
{
    DriveSlots slots(InjectedDriveType);
    Reader first(slots, L"E:\\DCIM\\1");
    Reader second(slots, L"E:\\DCIM\\2");
    ASSERT_TRUE(first.TookWithin(5000));
    ASSERT_TRUE(second.TookWithin(5000));
    Reader third(slots, L"E:\\DCIM\\3");
    // With two removable readers holding slots, the third blocks in Acquire; 200 ms only checks
    // that it has not got through yet.
    EXPECT_FALSE(third.TookWithin(200));
    // Meanwhile a fixed drive's Acquire returns at once with ticket 0.
    EXPECT_EQ(0u, slots.Acquire(L"C:\\fixed\\not throttled"));
    first.GiveBack();
    EXPECT_TRUE(third.TookWithin(5000));
    EXPECT_EQ(DriveSlotTicket(DRIVE_REMOVABLE), third.ticket);
}

TEST(DriveSlotsTest, OneCdRomReaderAtATime)
{
    DriveSlots slots(InjectedDriveType);
    Reader first(slots, L"D:\\disc\\1");
    ASSERT_TRUE(first.TookWithin(5000));
    Reader second(slots, L"D:\\disc\\2");
    EXPECT_FALSE(second.TookWithin(200));
    first.GiveBack();
    EXPECT_TRUE(second.TookWithin(5000));
    EXPECT_EQ(DriveSlotTicket(DRIVE_CDROM), second.ticket);
}
}  // namespace
