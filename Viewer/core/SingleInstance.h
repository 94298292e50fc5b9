#pragma once
// One viewer per user name. The running viewer holds a named marker event; a viewer that starts
// while the marker exists hands its command-line tail to the running one in a global atom, through
// the registered wake-up message, and ends once a viewer has taken it.
#include "Shared/WakeUpProtocol.h"
#include <windows.h>

// The registered wake-up message; 0 until registered.
inline UINT WakeUpMessage = 0;
// The marker event while this process holds it, else null.
inline HANDLE InstanceEvent = nullptr;

// How long a start waits for a viewer that takes its request: the one that holds the marker may
// still be starting (its frame is made last) or be closing (it lets the marker go).
inline constexpr DWORD kWakeUpBoundMs = 30000;

// The sender side of the start-up: registers the wake-up message and creates the marker. When
// another viewer of the same user already holds it, offers commandTail to that viewer's frame until
// one takes it, and returns true: this process then ends. False when this process holds the marker
// (also once the viewer it waited for has let the marker go) or the marker cannot be created: this
// process is the running viewer then. A request no viewer took within boundMs, or too long for an
// atom, is told to the user.
bool WakeRunningInstance(const wchar_t* commandTail, DWORD boundMs = kWakeUpBoundMs);

// Lets the marker go so that a later start runs as the first instance; harmless when not held.
void CloseInstanceEvent() noexcept;

// The frame's window property that tells a starter this frame takes the user's requests; set once
// the frame exists, taken away when it closes.
void MarkFrameTakesWakeUps(HWND frame, bool takes);
