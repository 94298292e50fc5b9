#pragma once
// A viewer held still: none of its threads runs while this lives. What reaches the viewer meanwhile
// (keys, messages) waits in its queues, as it does for a program that is busy or that the system
// has ended.
#include "Framework/UniqueHandle.h"
#include <windows.h>
#include <tlhelp32.h>
#include <vector>

class FrozenProcess {
public:
    explicit FrozenProcess(DWORD processId)
    {
        const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
        THREADENTRY32 entry{sizeof entry};
        for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
            if (entry.th32OwnerProcessID != processId) continue;
            UniqueHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
            if (thread && SuspendThread(thread.Get()) != static_cast<DWORD>(-1)) m_threads.push_back(std::move(thread));
        }
    }
    ~FrozenProcess()
    {
        for (const UniqueHandle& thread : m_threads) ResumeThread(thread.Get());
    }
    FrozenProcess(const FrozenProcess&) = delete;
    FrozenProcess& operator=(const FrozenProcess&) = delete;
    bool Frozen() const noexcept { return !m_threads.empty(); }

private:
    std::vector<UniqueHandle> m_threads;
};
