/*
 * Binds the list's clock to the system: the tick count for Now, a message-serving wait, and Sleep
 * for pauses, through one shared instance.
 */
#include "Viewer/engine/list/ListReadControl.h"
#include "Framework/WorkerThread.h"

ULONGLONG ListReadClock::Now() noexcept
{
    return GetTickCount64();
}

DWORD ListReadClock::Wait(DWORD count, const HANDLE* handles, DWORD milliseconds) noexcept
{
    return WaitServingSentMessages(count, handles, milliseconds);
}

void ListReadClock::Pause(DWORD milliseconds) noexcept
{
    Sleep(milliseconds);
}

ListReadClock& ListReadClock::System() noexcept
{
    static ListReadClock system;
    return system;
}
