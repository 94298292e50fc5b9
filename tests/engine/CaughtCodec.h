#pragma once
// A codec caught in endless work that reads nothing, standing in a test's hook of the imaging
// factory: no failing read can end it, only the test's release. A hold that outlasts the watch limit
// ends by itself and is noted, so that a test of code that would wait for it for ever fails instead
// of hanging.
#include "Framework/UniqueHandle.h"
#include <windows.h>
#include <atomic>

class CaughtCodec {
public:
    static constexpr DWORD WatchLimit = 60000;

    // Holds the calling thread until released.
    void Hold()
    {
        ++holds;
        SetEvent(m_caught.Get());
        ReleaseSemaphore(m_held.Get(), 1, nullptr);
        if (WaitForSingleObject(m_released.Get(), WatchLimit) != WAIT_OBJECT_0) outlasted = true;
    }
    // Holds only the first caller; the others go on.
    void HoldFirst()
    {
        if (!m_heldOnce.exchange(true)) Hold();
    }
    void Release() { SetEvent(m_released.Get()); }
    // Whether a thread was caught within the watch limit.
    bool WaitUntilCaught() const { return WaitForSingleObject(m_caught.Get(), WatchLimit) == WAIT_OBJECT_0; }
    HANDLE CaughtEvent() const noexcept { return m_caught.Get(); }
    // Whether count more threads were caught, each within the watch limit.
    bool WaitUntilHeld(int count) const
    {
        for (int i = 0; i < count; ++i)
            if (WaitForSingleObject(m_held.Get(), WatchLimit) != WAIT_OBJECT_0) return false;
        return true;
    }

    std::atomic<int> holds{0};
    std::atomic<bool> outlasted{false};

private:
    const UniqueHandle m_caught{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const UniqueHandle m_released{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Released once by each hold.
    const UniqueHandle m_held{CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)};
    std::atomic<bool> m_heldOnce{false};
};

// Releases the codec when the scope ends, however the test ends: the threads it holds must end
// before what they use goes.
class ReleaseAtEnd {
public:
    explicit ReleaseAtEnd(CaughtCodec& codec) noexcept : m_codec(codec) {}
    ReleaseAtEnd(const ReleaseAtEnd&) = delete;
    ReleaseAtEnd& operator=(const ReleaseAtEnd&) = delete;
    ~ReleaseAtEnd() { m_codec.Release(); }

private:
    CaughtCodec& m_codec;
};
