#pragma once
// The user's hands on a viewer under test: keys, the wheel and clicks sent as the devices send them,
// to the window in front, and the viewer's windows found as the user sees them.
#include "tests/support/CursorPlacement.h"
#include <windows.h>
#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <vector>

inline INPUT KeyInput(WORD key, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = flags;
    return input;
}

// Keys pressed together and let go in reverse, as the keyboard sends them to the window in front:
// the accelerators read the modifiers' state, which posted messages do not set.
inline void Press(HWND frame, std::initializer_list<WORD> keys)
{
    SetForegroundWindow(frame);
    std::vector<INPUT> inputs;
    for (WORD key : keys) inputs.push_back(KeyInput(key, 0));
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) inputs.push_back(KeyInput(*key, KEYEVENTF_KEYUP));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Notches of the wheel over the window's centre; false when the cursor could not be put there.
inline bool Wheel(HWND window, int notches)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    SetForegroundWindow(GetAncestor(window, GA_ROOT));
    if (!PlaceCursor({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2})) return false;
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_WHEEL;
    input.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
    return SendInput(1, &input, sizeof(INPUT)) == 1;
}

// A left click at a point of the screen; false when the cursor could not be put there.
inline bool ClickAt(HWND frame, POINT point)
{
    SetForegroundWindow(frame);
    if (!PlaceCursor(point)) return false;
    INPUT inputs[2]{};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

// A dialog the frame owns (a popup of the viewer's own) that holds the control; null when none.
inline HWND OwnedDialogWithControl(HWND frame, int control)
{
    struct Search {
        HWND frame;
        int control;
        HWND found;
    } search{frame, control, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) {
            auto& search = *reinterpret_cast<Search*>(parameter);
            wchar_t className[16]{};
            GetClassNameW(window, className, 16);
            if (wcscmp(className, L"#32770") != 0 || GetWindow(window, GW_OWNER) != search.frame ||
                !GetDlgItem(window, search.control))
                return TRUE;
            search.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A window below the frame with the control id and window class; null when none.
inline HWND ChildWithId(HWND frame, int control, const wchar_t* className)
{
    struct Search {
        int control;
        const wchar_t* className;
        HWND found;
    } search{control, className, nullptr};
    EnumChildWindows(
        frame,
        [](HWND window, LPARAM parameter) {
            auto& search = *reinterpret_cast<Search*>(parameter);
            wchar_t name[32]{};
            GetClassNameW(window, name, 32);
            if (GetDlgCtrlID(window) != search.control || _wcsicmp(name, search.className) != 0) return TRUE;
            search.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
