#pragma once
// The control bar's slider button: an area at the bar's right end that shows nothing of its own (the
// bar's picture shows through) but a hand cursor, and takes clicks as a button does. The click (or
// double click) reaches the bar as the button's command, which the bar passes on to the frame. The
// mouse goes on to a tooltip of its own, which stays without a tool since nothing gives it a text.
#include "Framework/Window.h"

class CHotArea : public WindowBase {
public:
    BEGIN_MESSAGE_MAP(CHotArea)
        MESSAGE_RANGE_HANDLER(WM_MOUSEFIRST, WM_MOUSELAST, OnMouseMessage)
        MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MESSAGE_MAP()

    // Makes it a hidden child of parent with the control id, above the parent's other children.
    HWND Create(HWND parent, int id);
    HWND ToolTip() const noexcept { return m_tooltip; }

private:
    LRESULT OnMouseMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);

    HWND m_tooltip = nullptr;
};
