#pragma once
// A test's watch over one lock, in checked builds: its event is set once a thread finds the lock held
// by another thread and starts waiting for it, so that a test can wait for "that thread is held back
// on the lock" where it would otherwise wait for a time to pass. One watch at a time.
#include "Framework/LockRank.h"
#include "Framework/UniqueHandle.h"
#include <windows.h>

#ifdef LUMENFOLD_CHECKS
class ScopedLockWaitWatch {
public:
    explicit ScopedLockWaitWatch(const void* lock) noexcept { LockOrder::WatchBlocking(lock, m_waiting.Get()); }
    ScopedLockWaitWatch(const ScopedLockWaitWatch&) = delete;
    ScopedLockWaitWatch& operator=(const ScopedLockWaitWatch&) = delete;
    ~ScopedLockWaitWatch() { LockOrder::WatchBlocking(nullptr, nullptr); }

    // Set once a thread waits for the lock.
    HANDLE Waiting() const noexcept { return m_waiting.Get(); }

private:
    const UniqueHandle m_waiting{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};
#endif
