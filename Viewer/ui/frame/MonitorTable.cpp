/*
 * Keeps a table of up to 16 display monitors, filled once by EnumDisplayMonitors through
 * MonitorEnumProc the first time MoveWindowToMonitor runs. The table is then used to move a window
 * onto a monitor's work area or to build a placement covering a whole monitor. GetMonitorPlacement
 * does not fill the table itself, so it returns 0 until MoveWindowToMonitor has run.
 * FitWindowRectIntoArea does the sizing and centring for every move. LastActivityCode is set to a
 * distinct number at each checkpoint.
 */
#include "Viewer/ui/frame/MonitorTable.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/core/WindowPlacement.h"
#include <algorithm>

// Each record is zeroed and given cbSize before GetMonitorInfoW, so the call fills the extended
// structure. Returning FALSE stops the enumeration, and that happens as soon as the 16th slot is
// written.
BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC, RECT*, LPARAM table)
{
    LastActivityCode = 5;
    auto& data = *reinterpret_cast<MonitorTableData*>(table);
    if (data.count >= MonitorTableData::Capacity) return FALSE;
    MONITORINFOEXW& record = data.monitors[data.count];
    record = MONITORINFOEXW{};
    record.cbSize = sizeof(MONITORINFOEXW);
    GetMonitorInfoW(monitor, &record);
    ++data.count;
    LastActivityCode = 6;
    return data.count < MonitorTableData::Capacity;
}

int MoveWindowToMonitor(HWND window, int n)
{
    LastActivityCode = 9;
    // n is 1-based: 0 or any negative number gives 0 without touching the table.
    if (n < 1) return 0;
    // Enumerates only while the table is empty, so an enumeration that found nothing is tried
    // again on the next call.
    if (MonitorTable.count == 0)
        EnumDisplayMonitors(nullptr, nullptr, &MonitorEnumProc, reinterpret_cast<LPARAM>(&MonitorTable));
    if (n > MonitorTable.count) return 0;
    MoveWindowIntoRect(window, MonitorTable.monitors[n - 1].rcWork);
    LastActivityCode = 10;
    return n;
}

// The normal rectangle is the monitor's full rectangle rather than its work area, and the flags
// ask for a restore to maximized. Minimum and maximum positions of -1 leave those positions to the
// system.
int GetMonitorPlacement(int n, WINDOWPLACEMENT* placement)
{
    LastActivityCode = 11;
    if (n < 1 || n > MonitorTable.count) return 0;
    *placement = WINDOWPLACEMENT{};
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = WPF_RESTORETOMAXIMIZED;
    placement->showCmd = SW_SHOWNORMAL;
    placement->ptMinPosition = {-1, -1};
    placement->ptMaxPosition = {-1, -1};
    placement->rcNormalPosition = MonitorTable.monitors[n - 1].rcMonitor;
    LastActivityCode = 12;
    return 1;
}

RECT FitWindowRectIntoArea(const RECT& window, const RECT& area)
{
    const LONG areaWidth = area.right - area.left;
    const LONG areaHeight = area.bottom - area.top;
    // Example: a 1001-wide window in an 800-wide area gives min 800, made even as 800, minus 2 is
    // 798, so x = left + 400 - 399 = left + 1, leaving one pixel on each side.
    const LONG width = (std::min(window.right - window.left, areaWidth) & ~1L) - 2;
    const LONG height = (std::min(window.bottom - window.top, areaHeight) & ~1L) - 2;
    const LONG x = area.left + areaWidth / 2 - width / 2;
    const LONG y = area.top + areaHeight / 2 - height / 2;
    return RECT{x, y, x + width, y + height};
}

bool MoveWindowIntoRect(HWND window, const RECT& area)
{
    LastActivityCode = 7;
    RECT current{};
    GetWindowRect(window, &current);
    // Both monitors are found before MoveWindow, so the result compares the old position with the
    // target.
    const bool monitorChanges = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST) !=
                                MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST);
    const RECT fitted = FitWindowRectIntoArea(current, area);
    MoveWindow(window, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top, FALSE);
    LastActivityCode = 8;
    return monitorChanges;
}

void AdjustAndSetWindowRect(HWND window, UINT flags)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    const RECT adjusted = AdjustRectToMonitor(rect, flags);
    // SWP_ASYNCWINDOWPOS posts the change instead of waiting for the window's thread to apply it.
    SetWindowPos(window, nullptr, adjusted.left, adjusted.top, adjusted.right - adjusted.left,
                 adjusted.bottom - adjusted.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}
