#pragma once
// What a test waits to see of a running viewer: the picture it shows, with its file named in the caption.
#include "tests/process/ViewerInput.h"
#include "tests/process/ViewerProcess.h"
#include <windows.h>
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
