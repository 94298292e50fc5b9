#pragma once
// What a read of the list holds beside its file: the flag that gives it up, the count that tells it
// still moves, and the clock that bounds it.
#include <windows.h>
#include <atomic>

// The time of the list's reads: the clock that bounds a read, the wait for its end and the pause
// between tries of a busy file. Tests stand in for it to drive a read step by step.
class ListReadClock {
public:
    virtual ~ListReadClock() = default;
    virtual ULONGLONG Now() noexcept;
    // Waits for one of the handles, serving the messages sent to the thread; WAIT_TIMEOUT once the
    // time is up.
    virtual DWORD Wait(DWORD count, const HANDLE* handles, DWORD milliseconds) noexcept;
    virtual void Pause(DWORD milliseconds) noexcept;

    // The tick count, Sleep and the waits of the system.
    static ListReadClock& System() noexcept;
};

// What lets the list give a read of a picture file up, and what tells that the read still moves.
// Once givenUp is set every read of the file fails, and a busy file is not tried again. progress
// grows with each step of the read's own: each try of opening the file, and each read of the codec
// that reaches further into the file than its reads had before. A codec that reads the same bytes
// again and again, or nothing at all, makes none.
struct ListReadControl {
    volatile ULONG givenUp = 0;
    std::atomic<ULONGLONG> progress{0};
    ListReadClock* clock = &ListReadClock::System();
};
