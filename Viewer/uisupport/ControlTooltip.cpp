/*
 * Registers a control as a tooltip's tool, identified by its window handle, and activates the
 * tooltip before the tool is added.
 */
#include "Viewer/uisupport/ControlTooltip.h"
#include "Framework/ResourceModule.h"
#include <commctrl.h>

void AddControlTooltip(HWND tooltip, HWND control, const wchar_t* text) noexcept
{
    SendMessageW(tooltip, TTM_ACTIVATE, TRUE, 0);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.hinst = GetResourceInstance();
    tool.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}
