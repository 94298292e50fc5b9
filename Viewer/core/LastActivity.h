#pragma once
// How far the program had got: every thread stores the number of the step it is about to run, and
// the crash report reads it. Stored without a lock or a barrier: a lock-free double on x64, so a
// store costs next to nothing, and the report never sees a torn value.
#include <atomic>

class ActivityCode {
public:
    // Told of every store, on the storing thread.
    using Watcher = void (*)(double code);

    ActivityCode& operator=(double code) noexcept
    {
        m_code.store(code, std::memory_order_relaxed);
        if (const Watcher watcher = m_watcher.load(std::memory_order_relaxed)) watcher(code);
        return *this;
    }
    double load() const noexcept { return m_code.load(std::memory_order_relaxed); }

    // Only tests watch: the end-to-end test hooks follow the steps of the start, the frame's tests
    // the codes of a handler, the engine's tests a worker's steps. Null stops watching.
    void Watch(Watcher watcher) noexcept { m_watcher.store(watcher); }

private:
    std::atomic<double> m_code{0.0};
    std::atomic<Watcher> m_watcher{nullptr};
};

inline ActivityCode LastActivityCode;
