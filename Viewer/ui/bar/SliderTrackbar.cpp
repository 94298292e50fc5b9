/*
 * Moves focus to the parent's holder control; lacking one, leaves the message unhandled.
 */
#include "Viewer/ui/bar/SliderTrackbar.h"

LRESULT CSliderTrackbar::OnFocus(UINT, WPARAM, LPARAM, BOOL& handled)
{
    HWND holder = GetDlgItem(GetParent(m_hWnd), m_focusHolder);
    if (!holder) {
        handled = FALSE;
        return 0;
    }
    SetFocus(holder);
    return 0;
}
