#include "Viewer/ui/bar/BarLabel.h"
#include "Framework/PaintMessage.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/dialogs/DialogSkin.h"

LRESULT CBarLabel::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    if (m_frame && ::IsWindow(m_frame)) PostMessageW(m_frame, WM_APP_CONTROLBAR_MOUSE_ENTER, 0, 0);
    return 0;
}

LRESULT CBarLabel::OnPaint(UINT message, WPARAM wParam, LPARAM, BOOL&)
{
    return PaintOrPrint(m_hWnd, message, wParam, [this](HDC dc) { PaintLine(dc); });
}

// The picture and the text meet in memory, so the screen never shows the line without its text.
void CBarLabel::PaintLine(HDC target)
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    MemoryCanvas canvas(target, client.right, client.bottom);
    if (!canvas.Dc()) return;
    if (m_backdrop) {
        PaintPictureUnder(m_hWnd, GetParent(m_hWnd), m_backdrop, canvas.Dc());
    } else {
        SetBkColor(canvas.Dc(), GetSysColor(COLOR_3DFACE));
        ExtTextOutW(canvas.Dc(), 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
    }
    // The static draws its own text, in the colours and the font the bar gives it.
    DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
    canvas.CopyTo(target, 0, 0);
}
