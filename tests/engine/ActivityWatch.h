#pragma once
// A test's watch over the steps the program records (its last-activity codes): for its scope, every
// store calls the test's function on the storing thread. The program has one watcher at a time. The
// watch ends only once no call is still running, so a function may use what the test holds.
#include "Viewer/core/LastActivity.h"
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

class ScopedActivityWatch {
public:
    explicit ScopedActivityWatch(std::function<void(double code)> onStore) : m_onStore(std::move(onStore))
    {
        s_onStore = &m_onStore;
        LastActivityCode.Watch(&Note);
    }
    ScopedActivityWatch(const ScopedActivityWatch&) = delete;
    ScopedActivityWatch& operator=(const ScopedActivityWatch&) = delete;
    ~ScopedActivityWatch()
    {
        LastActivityCode.Watch(nullptr);
        s_onStore = nullptr;
        while (s_running != 0) std::this_thread::yield();
    }

private:
    static void Note(double code)
    {
        ++s_running;
        if (const std::function<void(double)>* onStore = s_onStore) (*onStore)(code);
        --s_running;
    }

    std::function<void(double)> m_onStore;
    static inline std::atomic<const std::function<void(double)>*> s_onStore{nullptr};
    static inline std::atomic<int> s_running{0};
};
