#pragma once
// The tooltip of a skinned control that relays its own mouse messages to it.
#include <windows.h>

// Activates tooltip and gives it control as its one tool, known by the control's handle and owned by
// the control's parent, showing text (a string of the language library's module, as the tool's
// resource instance, when text is a resource number).
void AddControlTooltip(HWND tooltip, HWND control, const wchar_t* text) noexcept;
