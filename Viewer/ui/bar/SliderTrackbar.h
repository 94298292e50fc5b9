#pragma once
// The navigation slider's trackbar, taken over once the popup has made it: it never keeps the focus,
// which goes on to the popup's focus holder, and it erases nothing, so that the popup's skin shows
// around its channel and thumb.
#include "Framework/Window.h"

class CSliderTrackbar : public WindowBase {
public:
    BEGIN_MESSAGE_MAP(CSliderTrackbar)
        MESSAGE_HANDLER(WM_SETFOCUS, OnFocus)
        MESSAGE_HANDLER(WM_ACTIVATE, OnFocus)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    END_MESSAGE_MAP()

    // focusHolder: the id of the popup's control that takes the focus in the trackbar's place.
    explicit CSliderTrackbar(int focusHolder) noexcept : m_focusHolder(focusHolder) {}

private:
    LRESULT OnFocus(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }

    int m_focusHolder;
};
