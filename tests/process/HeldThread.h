#pragma once
// One thread of a viewer held still until the viewer waits for it: the viewer raises the worker of a
// queue to the highest priority when it waits for the queue to be carried out, and the thread is let
// go then. Held so, a worker does the work queued meanwhile at the moment the viewer waits for it,
// never earlier, as a worker busy with a slow card would. Hold only a thread that holds no lock
// while it waits for work.
#include "Framework/UniqueHandle.h"
#include <windows.h>
#include <atomic>
#include <thread>

class HeldThread {
public:
    explicit HeldThread(DWORD threadId)
        : m_thread(OpenThread(THREAD_SUSPEND_RESUME | THREAD_QUERY_INFORMATION, FALSE, threadId))
    {
        if (!m_thread || SuspendThread(m_thread.Get()) == static_cast<DWORD>(-1)) return;
        m_held = true;
        m_watch = std::thread([this] { LetGoWhenRaised(); });
    }
    ~HeldThread()
    {
        m_stopWatching = true;
        if (m_watch.joinable()) m_watch.join();
        if (m_held && !m_letGo) ResumeThread(m_thread.Get());
    }
    HeldThread(const HeldThread&) = delete;
    HeldThread& operator=(const HeldThread&) = delete;

    bool Held() const noexcept { return m_held; }

private:
    void LetGoWhenRaised()
    {
        constexpr DWORD kLookPauseMs = 10;
        while (!m_stopWatching) {
            if (GetThreadPriority(m_thread.Get()) == THREAD_PRIORITY_HIGHEST) {
                m_letGo = ResumeThread(m_thread.Get()) != static_cast<DWORD>(-1);
                return;
            }
            Sleep(kLookPauseMs);
        }
    }

    UniqueHandle m_thread;
    bool m_held = false;
    std::atomic<bool> m_stopWatching{false};
    std::atomic<bool> m_letGo{false};
    std::thread m_watch;
};
