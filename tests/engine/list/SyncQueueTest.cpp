#include <gmock/gmock.h>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "Viewer/engine/list/SyncQueue.h"

namespace {

FolderRecord Record(const std::wstring& path, ULONGLONG created)
{
    FolderRecord record{Bstr(path), {}};
    record.data.ftCreationTime.dwLowDateTime = DWORD(created);
    record.data.ftCreationTime.dwHighDateTime = DWORD(created >> 32);
    return record;
}

std::vector<std::wstring> TakeAll(CSyncQueue& queue)
{
    std::vector<std::wstring> paths;
    FolderRecord record;
    while (queue.WaitAndTake(record, 0)) paths.emplace_back(record.path.View());
    return paths;
}

TEST(SyncQueue, HandsOutOldestCreatedFirstAndEqualTimesInArrivalOrder)
{
    CSyncQueue queue;
    EXPECT_TRUE(queue.Add(Record(L"C:\\b", 20)));
    EXPECT_TRUE(queue.Add(Record(L"C:\\z", 10)));
    EXPECT_TRUE(queue.Add(Record(L"C:\\a", 20)));
    EXPECT_TRUE(queue.Add(Record(L"C:\\vanished", ~0ull)));
    EXPECT_TRUE(queue.Add(Record(L"C:\\m", 5)));
    EXPECT_EQ(5u, queue.Count());
    EXPECT_THAT(TakeAll(queue), testing::ElementsAre(L"C:\\m", L"C:\\z", L"C:\\b", L"C:\\a", L"C:\\vanished"));
    EXPECT_EQ(0u, queue.Count());
}

TEST(SyncQueue, APathQueuedTwiceKeepsItsFirstRecord)
{
    CSyncQueue queue;
    EXPECT_TRUE(queue.Add(Record(L"C:\\p\\a.jpg", 7)));
    EXPECT_FALSE(queue.Add(Record(L"C:\\p\\a.jpg", 1)));
    // Paths are compared unit by unit: another case, or a character that a linguistic comparison
    // ignores, is another file.
    EXPECT_TRUE(queue.Add(Record(L"C:\\p\\A.jpg", 9)));
    EXPECT_TRUE(queue.Add(Record(L"C:\\p\\a\u00AD.jpg", 10)));
    FolderRecord record;
    ASSERT_TRUE(queue.WaitAndTake(record, 0));
    EXPECT_EQ(L"C:\\p\\a.jpg", record.path.View());
    EXPECT_EQ(7u, record.data.ftCreationTime.dwLowDateTime);
    ASSERT_TRUE(queue.WaitAndTake(record, 0));
    ASSERT_TRUE(queue.WaitAndTake(record, 0));
    // A refused record leaves nothing behind for a consumer to wait for.
    EXPECT_FALSE(queue.WaitAndTake(record, 0));
}

TEST(SyncQueue, ABatchIsQueuedAsItsRecordsWouldBeOneAfterTheOther)
{
    CSyncQueue queue;
    EXPECT_TRUE(queue.Add(Record(L"C:\\queued", 3)));
    std::vector<FolderRecord> batch;
    batch.push_back(Record(L"C:\\b", 20));
    batch.push_back(Record(L"C:\\queued", 1));  // already queued: the first record stays
    batch.push_back(Record(L"C:\\a", 20));
    batch.push_back(Record(L"C:\\b", 2));  // twice in one batch: the first stays
    batch.push_back(Record(L"C:\\m", 5));
    EXPECT_EQ(3u, queue.AddAll(batch));
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(4u, queue.Count());
    FolderRecord record;
    ASSERT_TRUE(queue.WaitAndTake(record, 0));
    EXPECT_EQ(L"C:\\queued", record.path.View());
    EXPECT_EQ(3u, record.data.ftCreationTime.dwLowDateTime);
    EXPECT_THAT(TakeAll(queue), testing::ElementsAre(L"C:\\m", L"C:\\b", L"C:\\a"));
}

// Staged records arrive as Add would add them, in batches; the queue holds them once they arrive.
TEST(SyncQueue, StagedRecordsArriveAsAddedRecordsWould)
{
    CSyncQueue queue;
    EXPECT_TRUE(queue.Add(Record(L"C:\\watched", 15)));
    queue.Stage(Record(L"C:\\b", 20));
    queue.Stage(Record(L"C:\\watched", 1));  // already queued: the first record stays
    queue.Stage(Record(L"C:\\a", 20));
    queue.Stage(Record(L"C:\\m", 5));
    queue.Flush();
    EXPECT_EQ(4u, queue.Count());
    FolderRecord record;
    ASSERT_TRUE(queue.WaitAndTake(record, 0));
    EXPECT_EQ(L"C:\\m", record.path.View());
    ASSERT_TRUE(queue.WaitAndTake(record, 0));
    EXPECT_EQ(L"C:\\watched", record.path.View());
    EXPECT_EQ(15u, record.data.ftCreationTime.dwLowDateTime);
    EXPECT_THAT(TakeAll(queue), testing::ElementsAre(L"C:\\b", L"C:\\a"));
}

// A batch that is not full reaches a consumer waiting on the empty queue though nothing more is
// staged: the consumer takes it once it is due.
TEST(SyncQueue, AWaitingConsumerTakesAStagedBatchThatNothingFollows)
{
    CSyncQueue queue;
    queue.Stage(Record(L"C:\\first", 1));
    FolderRecord record;
    ASSERT_TRUE(queue.WaitAndTake(record, 5000));
    EXPECT_EQ(L"C:\\first", record.path.View());

    // Staged while the consumer already waits.
    std::thread producer([&] {
        Sleep(50);
        queue.Stage(Record(L"C:\\second", 2));
    });
    EXPECT_TRUE(queue.WaitAndTake(record, 5000));
    producer.join();
    EXPECT_EQ(L"C:\\second", record.path.View());
}

// A batch comes out oldest-created first and counts as queued until the consumer asks for the next
// one; what is left waits for the next batch.
TEST(SyncQueue, ABatchIsTakenInTheOrderRecordsComeOutAndCountsUntilTheNextTake)
{
    CSyncQueue queue;
    queue.Add(Record(L"C:\\b", 20));
    queue.Add(Record(L"C:\\z", 10));
    queue.Add(Record(L"C:\\a", 20));
    queue.Add(Record(L"C:\\m", 5));
    queue.Add(Record(L"C:\\late", 30));
    const auto paths = [](const std::vector<FolderRecord>& records) {
        std::vector<std::wstring> taken;
        for (const FolderRecord& record : records) taken.emplace_back(record.path.View());
        return taken;
    };
    std::vector<FolderRecord> records;
    uint64_t taken = 0;
    ASSERT_TRUE(queue.WaitAndTakeSome(records, 3, 0, taken));
    EXPECT_THAT(paths(records), testing::ElementsAre(L"C:\\m", L"C:\\z", L"C:\\b"));
    EXPECT_EQ(5u, queue.Count());
    ASSERT_TRUE(queue.WaitAndTakeSome(records, 3, 0, taken));
    EXPECT_THAT(paths(records), testing::ElementsAre(L"C:\\a", L"C:\\late"));
    EXPECT_EQ(2u, queue.Count());
    EXPECT_FALSE(queue.WaitAndTakeSome(records, 3, 0, taken));
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(0u, queue.Count());

    // A staged batch that nothing follows reaches a consumer waiting for a batch.
    queue.Stage(Record(L"C:\\staged1", 1));
    queue.Stage(Record(L"C:\\staged2", 2));
    ASSERT_TRUE(queue.WaitAndTakeSome(records, 64, 5000, taken));
    EXPECT_THAT(paths(records), testing::ElementsAre(L"C:\\staged1", L"C:\\staged2"));
}

// A Clear drops a batch taken before it, as it drops queued records; records taken after it are not
// dropped, also when the consumer was already waiting when the queue was cleared.
TEST(SyncQueue, AClearDropsABatchTakenBeforeItOnly)
{
    CSyncQueue queue;
    queue.Add(Record(L"C:\\a", 1));
    std::vector<FolderRecord> records;
    uint64_t taken = 0;
    ASSERT_TRUE(queue.WaitAndTakeSome(records, 8, 0, taken));
    EXPECT_FALSE(queue.ClearedSince(taken));
    queue.Clear();
    EXPECT_TRUE(queue.ClearedSince(taken));
    EXPECT_EQ(0u, queue.Count());

    std::thread consumer([&] { queue.WaitAndTakeSome(records, 8, 5000, taken); });
    Sleep(100);  // the consumer waits on the empty queue
    queue.Clear();
    queue.Add(Record(L"C:\\after", 2));
    consumer.join();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(L"C:\\after", records[0].path.View());
    EXPECT_FALSE(queue.ClearedSince(taken));
}

TEST(SyncQueue, ClearDropsEverything)
{
    CSyncQueue queue;
    for (int i = 0; i < 10; ++i) queue.Add(Record(L"C:\\f" + std::to_wstring(i), i));
    queue.Stage(Record(L"C:\\staged", 1));
    queue.Clear();
    queue.Flush();
    EXPECT_EQ(0u, queue.Count());
    FolderRecord record;
    EXPECT_FALSE(queue.WaitAndTake(record, 50));
    EXPECT_TRUE(queue.Add(Record(L"C:\\f1", 1)));
    EXPECT_TRUE(queue.WaitAndTake(record, 0));
}

// A scan left to end by itself keeps finding files, added or staged, even after the queue was cleared
// for the next scan: the queue takes only the records of the scan it takes now.
TEST(SyncQueue, RecordsOfAnotherScanThanTheOneTakenAreDropped)
{
    const auto of = [](FolderRecord record, uint64_t scan) {
        record.scan = scan;
        return record;
    };
    CSyncQueue queue;
    queue.Stage(of(Record(L"C:\\left\\staged", 1), 0));
    queue.TakeOnlyScan(1);
    queue.Clear();
    EXPECT_FALSE(queue.Add(of(Record(L"C:\\left\\added", 2), 0)));
    queue.Stage(of(Record(L"C:\\left\\late", 3), 0));
    queue.Stage(of(Record(L"C:\\next\\a", 4), 1));
    EXPECT_TRUE(queue.Add(of(Record(L"C:\\next\\b", 5), 1)));
    queue.Flush();
    EXPECT_THAT(TakeAll(queue), testing::ElementsAre(L"C:\\next\\a", L"C:\\next\\b"));
}

TEST(SyncQueue, ConcurrentProducersAndConsumersDeliverEveryRecordExactlyOnce)
{
    constexpr int Producers = 4;
    constexpr int PerProducer = 3000;
    constexpr int Consumers = 3;
    CSyncQueue queue;
    std::atomic<int> taken{0};
    std::vector<std::vector<std::wstring>> seen(Consumers);
    std::vector<std::thread> threads;
    for (int c = 0; c < Consumers; ++c) {
        threads.emplace_back([&, c] {
            FolderRecord record;
            while (taken < Producers * PerProducer) {
                if (!queue.WaitAndTake(record, 10)) continue;
                seen[c].emplace_back(record.path.View());
                ++taken;
            }
        });
    }
    for (int p = 0; p < Producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < PerProducer; ++i)
                queue.Add(Record(L"C:\\p" + std::to_wstring(p) + L"\\" + std::to_wstring(i), (i * 7919) % 1000));
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::multiset<std::wstring> all;
    for (const auto& paths : seen) all.insert(paths.begin(), paths.end());
    EXPECT_EQ(size_t(Producers * PerProducer), all.size());
    EXPECT_EQ(all.size(), std::set<std::wstring>(all.begin(), all.end()).size());
    EXPECT_EQ(0u, queue.Count());
}

}  // namespace
