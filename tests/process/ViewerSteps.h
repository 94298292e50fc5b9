#pragma once
// What a test waits to see of a running viewer: the picture it shows, with its file named in the
// caption, and the colour its window shows on the screen.
#include "tests/imaging/TestPictures.h"
#include "tests/process/ViewerInput.h"
#include "tests/process/ViewerProcess.h"
#include "tests/support/ScreenArea.h"
#include <windows.h>
#include <cstdlib>
#include <string>
#include <vector>

inline constexpr DWORD kShowTimeoutMs = 30000;

// Waits until the picture the viewer showed last is the one of basePath and the caption names its
// file.
inline bool Shows(HWND frame, const ViewerLog& log, const std::wstring& basePath, const std::wstring& fileName)
{
    const ULONGLONG end = GetTickCount64() + kShowTimeoutMs;
    do {
        const std::vector<std::wstring> shown = log.Texts(L"shown");
        wchar_t caption[512]{};
        GetWindowTextW(frame, caption, 512);
        if (!shown.empty() && shown.back() == basePath && wcsstr(caption, fileName.c_str())) return true;
        Sleep(50);
    } while (GetTickCount64() < end);
    return false;
}

inline bool Near(COLORREF pixel, Rgba colour)
{
    return std::abs(GetRValue(pixel) - colour.r) <= 12 && std::abs(GetGValue(pixel) - colour.g) <= 12 &&
           std::abs(GetBValue(pixel) - colour.b) <= 12;
}

// Waits until the screen shows the colour at the centre of the window, kept above the windows of
// tests running beside this one.
inline bool ScreenShows(HWND window, Rgba colour, DWORD timeoutMs = kShowTimeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    do {
        SetWindowPos(GetAncestor(window, GA_ROOT), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        RECT rect{};
        GetWindowRect(window, &rect);
        const LONG x = (rect.left + rect.right) / 2;
        const LONG y = (rect.top + rect.bottom) / 2;
        const COLORREF centre = ScreenArea(RECT{x, y, x + 1, y + 1}).At(0, 0);
        if (Near(centre, colour)) return true;
        Sleep(100);
    } while (GetTickCount64() < end);
    return false;
}
