#pragma once
// A keep-copy folder on a slow card, through the file seam: the copy that takes the held target's
// name waits there until released, holding the copy worker, while the jobs behind it wait in the
// queue. A card that fills refuses the full target's name. Every other rename goes through.
#include "Framework/FileSeam.h"
#include "Framework/UniqueHandle.h"
#include <windows.h>
#include <string>

class SlowCard {
public:
    explicit SlowCard(std::wstring held, std::wstring full = {});
    SlowCard(const SlowCard&) = delete;
    SlowCard& operator=(const SlowCard&) = delete;
    ~SlowCard() { Release(); }

    // Whether the held copy began to take its name within the time.
    bool Landing(DWORD timeoutMilliseconds = 30000) const;
    void Release() const { SetEvent(m_released.Get()); }

private:
    const std::wstring m_held;
    const std::wstring m_full;
    UniqueHandle m_landing{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle m_released{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedFileSeam m_seam;
};
