#pragma once
// One of the control bar's two text lines: a plain static whose mouse moves tell the frame that the
// cursor is on the bar, as the bar's own moves do. Its text is transparent, and the bar clips its
// children, so the line paints the bar's picture under itself before the text: a shorter text then
// leaves nothing of the longer one it replaces.
#include "Framework/Window.h"
#include <gdiplus.h>

class CBarLabel : public WindowBase {
public:
    BEGIN_MESSAGE_MAP(CBarLabel)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    END_MESSAGE_MAP()

    // frame: where the notice goes; it may not exist yet.
    explicit CBarLabel(const HWND& frame) : m_frame(frame) {}
    // The bar's background picture (not owned), drawn under the text; none: the bar's colour.
    void SetBackdrop(Gdiplus::Image* picture) noexcept { m_backdrop = picture; }

private:
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnPaint(UINT message, WPARAM wParam, LPARAM, BOOL&);
    void PaintLine(HDC target);

    const HWND& m_frame;
    Gdiplus::Image* m_backdrop = nullptr;
};
