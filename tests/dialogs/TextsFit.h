#pragma once
// Whether a dialog's texts have the room they need in its own fonts: the test display's fonts are
// wider than Windows' own, and a text that needs more room than its control has is cut off.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

enum class ButtonsAre { PushButtons, CheckBoxes };

// Every static text of the window that shows itself, wrapped at its control's width in its control's
// font, fits its control's height. With buttons that are check boxes (an options page's, which the
// skin may draw itself), every caption fits beside its box on one line.
inline void ExpectTextsFitTheirControls(HWND parent, ButtonsAre buttons)
{
    // The box and the gap after it.
    const int box = GetSystemMetrics(SM_CXMENUCHECK) + 5;
    for (HWND control = GetWindow(parent, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
        wchar_t className[32]{};
        GetClassNameW(control, className, 32);
        const LONG style = GetWindowLongW(control, GWL_STYLE);
        const bool isStatic = _wcsicmp(className, L"Static") == 0 && (style & SS_TYPEMASK) == SS_LEFT;
        const bool isCheckBox = _wcsicmp(className, L"Button") == 0 && buttons == ButtonsAre::CheckBoxes;
        wchar_t text[512]{};
        const int length = GetWindowTextW(control, text, 512);
        if ((!isStatic && !isCheckBox) || !(style & WS_VISIBLE) || length == 0) continue;
        RECT client{};
        GetClientRect(control, &client);
        HDC dc = GetDC(control);
        HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        if (isStatic) {
            RECT needed{0, 0, client.right, 0};
            DrawTextW(dc, text, length, &needed, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
            EXPECT_LE(needed.bottom, client.bottom) << testing::PrintToString(std::wstring(text));
        } else {
            SIZE caption{};
            GetTextExtentPoint32W(dc, text, length, &caption);
            EXPECT_LE(box + caption.cx, client.right) << testing::PrintToString(std::wstring(text));
        }
        SelectObject(dc, previous);
        ReleaseDC(control, dc);
    }
}
