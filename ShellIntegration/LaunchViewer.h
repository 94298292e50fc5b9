#pragma once
// Hands a folder to the current user's viewer: wakes the running one through the wake-up protocol,
// or else starts the viewer from its install path (also when the running one takes no request, as it
// starts or closes: the new start then hands the request on or runs as the viewer).
#include <windows.h>

// Which entry point of the shell asks (the wake-up message's lParam).
enum class LaunchSource : LPARAM { ContextMenu = 0, AutoPlay = 1 };

// S_OK when the running viewer took the request (or has it in its queue) or a viewer was started;
// the error of the install key or of the process start otherwise.
HRESULT LaunchViewer(const wchar_t* folder, LaunchSource source);
