#include "Viewer/ui/bar/HotArea.h"
#include "Framework/ResourceModule.h"
#include <commctrl.h>

HWND CHotArea::Create(HWND parent, int id)
{
    // Transparent, so that the bar paints its picture under it; a button, so that a click is a command.
    HWND area = CreateWindowExW(WS_EX_TRANSPARENT, L"BUTTON", nullptr, WS_CHILD | BS_OWNERDRAW, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleInstance(), nullptr);
    if (!area) return nullptr;
    if (!SubclassWindow(area)) {
        ::DestroyWindow(area);
        return nullptr;
    }
    // Above the bar's text lines, which it overlaps: a click there is the slider's.
    SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, nullptr, nullptr);
    return m_hWnd;
}

LRESULT CHotArea::OnMouseMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    if (m_tooltip) {
        MSG relayed{m_hWnd, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
        SendMessageW(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    }
    handled = FALSE;
    return 0;
}

LRESULT CHotArea::OnSetCursor(UINT, WPARAM, LPARAM, BOOL&)
{
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
}

LRESULT CHotArea::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    PAINTSTRUCT paint{};
    BeginPaint(m_hWnd, &paint);
    EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CHotArea::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    if (m_tooltip) ::DestroyWindow(m_tooltip);
    m_tooltip = nullptr;
    return 0;
}
