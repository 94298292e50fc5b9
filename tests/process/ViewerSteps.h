#pragma once
// What a test waits to see of a running viewer: the picture it shows, with its file named in the
// caption, and the colour its window shows on the screen.
#include "Viewer/core/FrameMessages.h"
#include "Viewer/engine/marks/BookmarkFile.h"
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

// Waits until a status line the viewer showed holds the text.
inline bool StatusLineHolds(const ViewerLog& log, const std::wstring& text)
{
    const ULONGLONG end = GetTickCount64() + kShowTimeoutMs;
    do {
        for (const std::wstring& line : log.Texts(L"status-line"))
            if (line.find(text) != std::wstring::npos) return true;
        Sleep(50);
    } while (GetTickCount64() < end);
    return false;
}

// Waits until the viewer has listed count pictures, asked as its control bar asks.
inline bool Listed(HWND frame, uint32_t count)
{
    const ULONGLONG end = GetTickCount64() + kShowTimeoutMs;
    do {
        DWORD_PTR listed = 0;
        if (SendMessageTimeoutW(frame, WM_APP_GET_IMAGE_COUNT, 0, 0, SMTO_NORMAL, 5000, &listed) && listed == count)
            return true;
        Sleep(50);
    } while (GetTickCount64() < end);
    return false;
}

// The base paths that the folder's bookmark file names; empty when there is no file.
inline std::vector<std::wstring> BookmarkedPaths(const std::wstring& folder)
{
    BookmarkKeyTable keys;
    if (ReadBookmarkFile(BookmarkFilePath(folder.c_str(), L"").c_str(), keys) != S_OK) return {};
    std::vector<std::wstring> paths;
    for (const auto& [key, name] : keys) paths.push_back(key);
    return paths;
}

inline bool Near(COLORREF pixel, Rgba colour)
{
    return std::abs(GetRValue(pixel) - colour.r) <= 12 && std::abs(GetGValue(pixel) - colour.g) <= 12 &&
           std::abs(GetBValue(pixel) - colour.b) <= 12;
}

// Waits until the screen shows the colour at the centre of the window, or within reach of it (in
// pixels either way), kept above the windows of tests running beside this one.
inline bool ScreenShows(HWND window, Rgba colour, DWORD timeoutMs = kShowTimeoutMs, LONG reach = 0)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    do {
        SetWindowPos(GetAncestor(window, GA_ROOT), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        RECT rect{};
        GetWindowRect(window, &rect);
        const LONG x = (rect.left + rect.right) / 2;
        const LONG y = (rect.top + rect.bottom) / 2;
        const ScreenArea area(RECT{x - reach, y - reach, x + reach + 1, y + reach + 1});
        for (int row = 0; row < area.Height(); ++row)
            for (int column = 0; column < area.Width(); ++column)
                if (Near(area.At(column, row), colour)) return true;
        Sleep(100);
    } while (GetTickCount64() < end);
    return false;
}
