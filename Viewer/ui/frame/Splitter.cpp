/*
 * Lays out two child windows in a stack, a top pane and a bottom pane of fixed height, or shows
 * just one of them. SetPanes, SetBottomPaneHeight and SetSinglePaneMode update the state and then
 * call UpdateLayout, which also runs on every WM_SIZE. Commands, notifications and owner-draw
 * messages from the panes are passed on to the parent, and the parent's result is returned. Panes
 * may be null or already destroyed; each step checks this first.
 */
#include "Viewer/ui/frame/Splitter.h"

namespace {
void ShowPane(HWND pane, int command)
{
    if (pane && IsWindow(pane)) ShowWindow(pane, command);
}
}

HWND CSplitter::CreateSplitter(HWND parent)
{
    return Create(parent, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

void CSplitter::SetPanes(HWND top, HWND bottom)
{
    m_panes[0] = top;
    m_panes[1] = bottom;
    UpdateLayout();
}

void CSplitter::SetBottomPaneHeight(int height)
{
    // Negative heights are stored as 0, so the top pane then fills the whole window.
    m_bottomHeight = height < 0 ? 0 : height;
    UpdateLayout();
}

bool CSplitter::SetActivePane(int pane)
{
    if (pane != 0 && pane != 1) return false;
    if (m_singlePane != NoSinglePane && m_singlePane != pane) return false;
    // The index is recorded even when the pane has no live window, so focus is set only when one
    // exists.
    if (m_panes[pane] && ::IsWindow(m_panes[pane])) SetFocus(m_panes[pane]);
    m_activePane = pane;
    return true;
}

bool CSplitter::SetSinglePaneMode(int pane)
{
    if (pane != 0 && pane != 1 && pane != NoSinglePane) return false;
    if (pane == NoSinglePane) {
        // Leaving single-pane mode shows again the pane that was hidden, the one at 1 -
        // m_singlePane.
        if (m_singlePane != NoSinglePane) ShowPane(m_panes[1 - m_singlePane], SW_SHOW);
    } else {
        ShowPane(m_panes[pane], SW_SHOW);
        ShowPane(m_panes[1 - pane], SW_HIDE);
    }
    // Set before SetActivePane, which refuses any pane other than the single one; this lets the
    // chosen pane pass that check.
    m_singlePane = pane;
    if (pane != NoSinglePane && m_activePane != pane) SetActivePane(pane);
    UpdateLayout();
    return true;
}

void CSplitter::UpdateLayout()
{
    if (!IsWindow()) return;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    if (m_singlePane != NoSinglePane) {
        PlacePane(m_panes[m_singlePane], client);
        return;
    }
    // The bottom pane keeps its height; the top pane takes whatever the window gains or loses. The
    // panes meet without a divider: the bar is not meant to be dragged.
    const LONG split = client.bottom - m_bottomHeight > client.top ? client.bottom - m_bottomHeight : client.top;
    PlacePane(m_panes[0], RECT{client.left, client.top, client.right, split});
    PlacePane(m_panes[1], RECT{client.left, split, client.right, client.bottom});
}

void CSplitter::PlacePane(HWND pane, const RECT& place)
{
    if (pane && ::IsWindow(pane)) {
        SetWindowPos(pane, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // With no pane window, the spot is invalidated so the class's black background is painted over
    // it.
    InvalidateRect(m_hWnd, &place, TRUE);
}

LRESULT CSplitter::OnSize(UINT, WPARAM, LPARAM, BOOL& handled)
{
    UpdateLayout();
    // Left unhandled so default processing of WM_SIZE still happens after the layout.
    handled = FALSE;
    return 0;
}

LRESULT CSplitter::OnForward(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    return SendMessageW(GetParent(m_hWnd), message, wParam, lParam);
}
