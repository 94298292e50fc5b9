#pragma once
// The end of a time-out that several waits share one after another: each is given what is left.
#include <windows.h>

class Deadline {
public:
    // INFINITE never ends.
    explicit Deadline(DWORD timeoutMilliseconds) noexcept
        : m_infinite(timeoutMilliseconds == INFINITE), m_end(GetTickCount64() + timeoutMilliseconds)
    {
    }

    // The milliseconds left: INFINITE for a deadline that never ends, 0 once it has passed.
    DWORD Remaining() const noexcept
    {
        if (m_infinite) return INFINITE;
        const ULONGLONG now = GetTickCount64();
        return now < m_end ? static_cast<DWORD>(m_end - now) : 0;
    }

private:
    bool m_infinite;
    ULONGLONG m_end;
};
