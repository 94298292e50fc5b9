/*
 * Drives a floating window's fade from its own messages. The cursor over the frame or caption
 * raises the window to full opacity and asks for a non-client leave notice. The leave starts a
 * delayed fade and hands activation back to the owner. Every mouse move is reported to the owner.
 * Only WM_TIMER and the floating mouse-move message are claimed; all others return FALSE so the
 * window's default handling still runs.
 */
#include "Viewer/uisupport/FloatingFade.h"
#include "Viewer/core/FrameMessages.h"

namespace {
// The owner of a floating pop-up window: the frame.
HWND Owner(HWND window) noexcept
{
    return GetParent(window);
}

void ActivateOwner(HWND window) noexcept
{
    if (HWND owner = Owner(window)) SetActiveWindow(owner);
}

void TellOwnerOfMouseMove(HWND window) noexcept
{
    if (HWND owner = Owner(window))
        SendMessageW(owner, WM_APP_FLOATING_MOUSE_MOVE, reinterpret_cast<WPARAM>(window), 0);
}

void TrackNonClientLeave(HWND window, DWORD flags) noexcept
{
    TRACKMOUSEEVENT track{sizeof track, flags | TME_LEAVE | TME_NONCLIENT, window, 0};
    TrackMouseEvent(&track);
}
}

void CFloatingFade::Reset(HWND window) noexcept
{
    m_state.hovering = false;
    m_state.targetOpacity = m_state.minOpacity;
    m_state.currentOpacity = 0.0f;
    // The timer is killed only when one is running.
    if (!m_state.fadeRunning) return;
    KillTimer(window, m_state.timerId);
    m_state.fadeRunning = false;
    m_state.delayedFirstTick = false;
}

BOOL CFloatingFade::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result, DWORD)
{
    switch (message) {
    case WM_TIMER:
        // Every WM_TIMER is claimed here, whatever its id.
        OnFadeTimer(window, m_state, wParam);
        result = 0;
        return TRUE;
    case WM_NCMOUSEMOVE:
        // The hover starts once until the leave notice clears it, so repeated moves do not
        // re-request tracking.
        if (!m_state.hovering) {
            m_state.hovering = true;
            FadeTo(window, m_state, m_state.maxOpacity);
            TrackNonClientLeave(window, 0);
        }
        TellOwnerOfMouseMove(window);
        return FALSE;
    case WM_MOUSEMOVE:
        TellOwnerOfMouseMove(window);
        return FALSE;
    case WM_APP_FLOATING_MOUSE_MOVE:
        // A child's mouse move counts as the window's own.
        TellOwnerOfMouseMove(window);
        result = 0;
        return TRUE;
    case WM_NCLBUTTONDOWN:
        // The drag that follows ends the hover; the default processing moves the window.
        TrackNonClientLeave(window, TME_CANCEL);
        m_state.hovering = false;
        return FALSE;
    case WM_NCLBUTTONUP:
    case WM_NCMBUTTONUP:
        ActivateOwner(window);
        return FALSE;
    case WM_NCRBUTTONUP: {
        ActivateOwner(window);
        POINT cursor{};
        GetCursorPos(&cursor);
        // Posting queues the context menu, with the cursor's screen position, behind the
        // button-up's default processing.
        PostMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(cursor.x, cursor.y));
        return FALSE;
    }
    case WM_NCMOUSELEAVE:
        m_state.hovering = false;
        // Once the window has reached full opacity, the late first tick finds it at the target and
        // measures the cursor again through StartFade.
        StartDelayedFade(window, m_state);
        ActivateOwner(window);
        return FALSE;
    default:
        return FALSE;
    }
}
