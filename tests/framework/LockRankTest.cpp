#include "Framework/CriticalSection.h"
#include "Framework/WorkerThread.h"
#include "tests/support/LockWaitWatch.h"
#include <gtest/gtest.h>
#include <thread>

#ifdef LUMENFOLD_CHECKS
// Checked builds end the process at the first wait for a lock that is not ranked above every lock
// the thread holds, naming both.
TEST(LockRankTest, ALockRankedBelowOneHeldFailsAtOnceNamingBoth)
{
    EXPECT_DEATH(
        {
            CriticalSection view(LockRank::View);
            CriticalSection list(LockRank::List);
            CriticalSectionScope shown(view);
            CriticalSectionScope listed(list);
        },
        "taking the list lock .rank 200. while holding the view lock .rank 400.");
    EXPECT_DEATH(
        {
            CriticalSection one(LockRank::List);
            CriticalSection other(LockRank::List);
            CriticalSectionScope first(one);
            CriticalSectionScope second(other);
        },
        "taking the list lock .rank 200. while holding the list lock .rank 200.");
}

TEST(LockRankTest, RisingRanksAndAReenteredLockPass)
{
    CriticalSection list(LockRank::List);
    CriticalSection cache(LockRank::CacheSet);
    CriticalSection view(LockRank::View);
    {
        CriticalSectionScope listed(list);
        CriticalSectionScope cached(cache);
        CriticalSectionScope again(list);
        CriticalSectionScope shown(view);
        EXPECT_TRUE(LockOrder::Holds(&list));
        EXPECT_TRUE(LockOrder::Holds(&view));
    }
    EXPECT_FALSE(LockOrder::Holds(&list));
    // Let go in another order than taken: each still leaves what it held.
    list.Enter();
    cache.Enter();
    list.Leave();
    view.Enter();
    EXPECT_FALSE(LockOrder::Holds(&list));
    view.Leave();
    cache.Leave();
    EXPECT_FALSE(LockOrder::Holds(&cache));
}

// A test that waits for a thread to be held back on a lock is told when the thread finds the lock
// held by another and waits for it, not when it takes a free lock or one it holds already.
TEST(LockRankTest, AWatchedLockTellsOfAThreadThatWaitsForIt)
{
    CriticalSection list(LockRank::List);
    const ScopedLockWaitWatch watch(&list);
    std::thread([&list] {
        CriticalSectionScope listed(list);
        CriticalSectionScope again(list);
    }).join();
    EXPECT_NE(WAIT_OBJECT_0, WaitForSingleObject(watch.Waiting(), 0)) << "told of a lock taken free";
    std::thread waiting;
    {
        CriticalSectionScope held(list);
        waiting = std::thread([&list] { CriticalSectionScope listed(list); });
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watch.Waiting(), 20000));
    }
    waiting.join();
}

// A thread that joins another while it holds a lock may wait for ever for a thread that needs it.
TEST(LockRankTest, AJoinOfARunningThreadWhileHoldingALockFails)
{
    EXPECT_DEATH(
        {
            WorkerThread worker;
            ASSERT_EQ(S_OK, worker.Start(L"waiting", [](WorkerThread& self) {
                WaitForSingleObject(self.StopEvent(), INFINITE);
                return S_OK;
            }));
            CriticalSection cache(LockRank::CacheSet);
            CriticalSectionScope cached(cache);
            // The worker runs until it is stopped: the join is bound to wait.
            worker.Join(5000);
        },
        "joining a running thread while holding the cache set lock");
}
#endif
