#pragma once
// The codecs of the stress test's pictures, chosen by the last letter of a picture's name before its
// extension (whatever rating prefix a rename put before it): 'n' decodes for real, 's' is a slow
// codec that reads its file a little at a time for some tens of milliseconds (and so fails as soon as
// its decode is given up), 'f' fails at once, 'h' never returns until the test lets the codecs it
// holds go (they then fail). Installed as the process's imaging factory, around the real one, for the
// codecs' lifetime. While memory is said to be short, every decode fails as one that ran out of it.
// A muster holds the decodes of the threads it counts until that many threads are in one at once:
// it shows that so many workers take requests side by side.
#include "Framework/ComPtr.h"
#include "Framework/UniqueHandle.h"
#include <windows.h>
#include <wincodec.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>

class StressCodecs {
public:
    StressCodecs();
    StressCodecs(const StressCodecs&) = delete;
    StressCodecs& operator=(const StressCodecs&) = delete;
    // Puts the real factory back; destroyed once every thread that decodes has ended.
    ~StressCodecs();

    // Held codecs fail from now on, until HoldAgain.
    void LetHeldGo() noexcept;
    void HoldAgain() noexcept;
    // Set whenever a codec starts to hold.
    HANDLE CaughtEvent() const noexcept { return m_caught.Get(); }

    void SetOutOfMemory(bool outOfMemory) noexcept { m_outOfMemory = outOfMemory; }
    bool OutOfMemory() const noexcept { return m_outOfMemory; }
    uint64_t OutOfMemoryDecodes() const noexcept { return m_outOfMemoryDecodes; }

    // From now on, the decodes of the threads that counts says are counted wait until threads of them
    // are decoding at once (set: MusteredEvent), or until EndMuster. EndMuster returns how many came.
    void StartMuster(size_t threads, std::function<bool()> counts);
    HANDLE MusteredEvent() const noexcept { return m_mustered.Get(); }
    size_t EndMuster();

    // For the codecs: holds the calling thread until the held codecs are let go.
    void Hold() noexcept;
    // For the codecs, at the start of every decode: waits at the muster, then answers whether the
    // decode is to fail for want of memory.
    bool Arrive();

private:
    ComPtr<IWICImagingFactory> m_real;
    const UniqueHandle m_released{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const UniqueHandle m_caught{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    std::atomic<bool> m_outOfMemory{false};
    std::atomic<uint64_t> m_outOfMemoryDecodes{0};
    std::mutex m_musterLock;
    size_t m_musterSize = 0;
    std::function<bool()> m_musterCounts;
    std::set<DWORD> m_musterThreads;
    const UniqueHandle m_mustered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};
