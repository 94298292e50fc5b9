#pragma once
// What a user does to a running viewer and what a test waits to see: keys pressed on the keyboard,
// and the picture the viewer shows with its file named in the caption.
#include "tests/process/ViewerProcess.h"
#include <windows.h>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

inline constexpr DWORD kShowTimeoutMs = 30000;

// Keys pressed together and let go in reverse, as the keyboard sends them to the window in front:
// the accelerators read the modifiers' state, which posted messages do not set.
inline void Press(HWND frame, std::initializer_list<WORD> keys)
{
    const auto input = [](WORD key, DWORD flags) {
        INPUT event{};
        event.type = INPUT_KEYBOARD;
        event.ki.wVk = key;
        event.ki.dwFlags = flags;
        return event;
    };
    SetForegroundWindow(frame);
    std::vector<INPUT> inputs;
    for (WORD key : keys) inputs.push_back(input(key, 0));
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) inputs.push_back(input(*key, KEYEVENTF_KEYUP));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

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
