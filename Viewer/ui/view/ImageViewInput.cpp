/*
 * Handles the view's mouse and keyboard input and the timers that react when the mouse comes to
 * rest. The left button starts a zoom and the right button starts the magnifier. Both capture the
 * mouse and pan the picture as it moves. BeginDrag and EndDrag bracket a drag and set the screen
 * anchor that DragPan measures each move from and that CenterZoomOnAnchor centres the zoom on.
 * m_leftZoom and m_magnifier can both be set, and releasing the right button falls back to the
 * left zoom while the left button is still held. Arrow keys pan in any zoomed state, and leaving
 * the frame or entering the control bar disarms the rest timers.
 */
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/ui/view/ImageView.h"
#include "Viewer/ui/frame/MainFrame.h"
#include "Viewer/ui/view/ViewInput.h"
#include <cmath>
#include <cstdlib>

namespace {

// Marks the hover and rest positions as cleared.
constexpr POINT NoPosition{-1, -1};
// Delays in milliseconds for SetTimer: the bar shows after 100 ms of rest in the bottom band,
// activity is reported after 800 ms elsewhere, and the cursor hides after 3500 ms.
constexpr UINT BarShowDelay = 100;
constexpr UINT UserActivityDelay = 800;
constexpr UINT CursorHideDelay = 3500;

bool IsKeyDown(int virtualKey) { return AsyncKeyState(virtualKey) < 0; }

// The left button as the user sees it, whichever physical button that is.
bool IsLogicalLeftButtonDown() { return IsKeyDown(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON); }

// Picture pixels per displayed pixel along one axis, never below 1.
float PanRatio(int picture, LONG displayed)
{
    // A zero displayed extent gives 1 instead of dividing by zero. For example, a 4000-pixel
    // picture shown 1000 pixels wide gives 4, and a picture shown larger than its size clamps to
    // 1.
    const float ratio = displayed != 0 ? static_cast<float>(picture) / static_cast<float>(displayed) : 1.0f;
    return ratio < 1.0f ? 1.0f : ratio;
}

// Moves pan by the step of one axis' mouse distance: the picture follows the cursor.
bool PanAxis(LONG cursor, LONG anchor, float ratio, float acceleration, int& pan)
{
    const int distance = std::abs(cursor - anchor);
    // With no movement on this axis it returns false, so the caller neither moves the anchor nor
    // repaints for this axis.
    if (distance == 0) return false;
    const int step = PanStep(distance, ratio, acceleration);
    // Pan moves opposite to the cursor: a cursor left of or above the anchor adds the step, and
    // one right of or below it subtracts it.
    pan += cursor < anchor ? step : -step;
    return true;
}

// The height of the bottom band that shows the control bar, scaled once to the display.
LONG BottomBandHeight(HWND view)
{
    // The scale is computed on the first call only, from the DC of whichever view is passed then;
    // if GetDC fails it assumes 96 DPI, a scale of 1.
    static const float scale = [view] {
        HDC dc = GetDC(view);
        const float dpi = dc ? static_cast<float>(GetDeviceCaps(dc, LOGPIXELSY)) : 96.0f;
        if (dc) ReleaseDC(view, dc);
        return dpi / 96.0f;
    }();
    // For example, at 144 DPI the scale is 1.5, so 30 * 1.5 + 0.5 = 45.5, which truncates to a
    // 45-pixel band.
    return static_cast<LONG>(30.0f * scale + 0.5f);
}

}  // namespace

bool CImageView::PicturePresent()
{
    // A picture the view owns itself does not count, and neither does an engine with no entries;
    // with no frame the result is false.
    return !m_ownsPicture && m_frame && m_frame->Engine().GetEntryCount() != 0;
}

void CImageView::PostToFrame(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages are posted only while the frame window exists and are otherwise dropped; the frame
    // handles them after the current handler returns.
    if (m_frame && m_frame->IsWindow()) PostMessageW(m_frame->m_hWnd, message, wParam, lParam);
}

void CImageView::BeginDrag()
{
    m_dragging = true;
    // Capture keeps mouse moves and the button release coming to the view while the cursor is
    // outside it.
    SetCapture(m_hWnd);
    m_dragAnchor = CursorPosition();
    if (!AppSettings::HideZoomMouseCursor) return;
    ShowMouseCursor(false);
    // The hidden cursor's start position is saved so EndDrag can put it back.
    m_savedCursor = CursorPosition();
    MONITORINFO monitor{sizeof monitor};
    // If monitor info fails, the anchor stays where the cursor was; otherwise KeepAnchorFromEdges
    // may pull it inward and the cursor is moved onto it.
    if (!GetMonitorInfoW(MonitorFromPoint(m_dragAnchor, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const POINT kept = KeepAnchorFromEdges(m_dragAnchor, monitor.rcMonitor);
    if (kept.x == m_dragAnchor.x && kept.y == m_dragAnchor.y) return;
    m_dragAnchor = kept;
    MoveCursorTo(kept);
}

void CImageView::EndDrag()
{
    m_dragging = false;
    ReleaseCapture();
    // The anchor is reset to 0,0 after each drag.
    m_dragAnchor = {0, 0};
    if (!AppSettings::HideZoomMouseCursor) return;
    MoveCursorTo(m_savedCursor);
    ShowMouseCursor(true);
}

LRESULT CImageView::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&)
{
    // Each handler stores its own code in LastActivityCode before doing anything else.
    LastActivityCode = 608.0;
    RestoreCursor();
    PostToFrame(WM_APP_USER_ACTIVITY);
    // While the magnifier is on, or with no picture, the left button only restores the cursor and
    // reports activity.
    if (m_magnifier || !PicturePresent()) return 0;
    // A drag already running for the right button keeps its capture and anchor.
    if (!m_dragging) BeginDrag();
    m_leftZoom = true;
    CenterZoomOnAnchor();
    UpdateCursor();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

LRESULT CImageView::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&)
{
    LastActivityCode = 609.0;
    if (!PicturePresent()) return 0;
    // While the magnifier is held, the capture stays for it; clearing m_leftZoom lets the
    // right-button release end the drag.
    if (m_dragging && !m_magnifier) EndDrag();
    m_leftZoom = false;
    if (m_magnifier) return 0;  // the drag goes on for the magnifier
    CenterZoomOnAnchor();
    UpdateCursor();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

LRESULT CImageView::OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&)
{
    LastActivityCode = 610.0;
    RestoreCursor();
    PostToFrame(WM_APP_USER_ACTIVITY);
    // A RightClickMagnifier of zero turns the magnifier off; any other value also goes to the
    // layout as magnifierPercent.
    if (AppSettings::RightClickMagnifier == 0 || !PicturePresent()) return 0;
    if (!m_dragging) BeginDrag();
    m_magnifier = true;
    CenterZoomOnAnchor();
    UpdateCursor();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

// The release is the view's whatever the magnifier setting: the view has no context menu.
LRESULT CImageView::OnRButtonUp(UINT, WPARAM, LPARAM, BOOL&)
{
    LastActivityCode = 611.0;
    if (AppSettings::RightClickMagnifier == 0 || !PicturePresent()) return 0;
    if (!m_leftZoom && IsLogicalLeftButtonDown()) m_leftZoom = true;  // back to the left zoom
    // The drag ends only when no left zoom continues after the magnifier.
    if (m_dragging && !m_leftZoom) EndDrag();
    m_magnifier = false;
    // On return to the left zoom, the destination kept in m_savedDestination replaces the
    // magnifier's.
    if (m_leftZoom) m_destination = m_savedDestination;
    // In actual-size mode the pan is not recentred.
    if (!m_actualSize) CenterZoomOnAnchor();
    UpdateCursor();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

LRESULT CImageView::OnMouseMove(UINT, WPARAM, LPARAM, BOOL&)
{
    // During a drag, each move only pans.
    if (m_dragging) {
        LastActivityCode = 612.0;
        DragPan();
        return 0;
    }
    if (m_frame && m_frame->IsWindow()) {
        // The frame is told synchronously, with the view's handle in wParam, before the rest
        // timers are rearmed.
        SendMessageW(m_frame->m_hWnd, WM_APP_FLOATING_MOUSE_MOVE, reinterpret_cast<WPARAM>(m_hWnd), 0);
    }
    TrackRest();
    return 0;
}

void CImageView::DragPan()
{
    // Inverted scrolling turns every movement round by working on the negated pan.
    const bool inverted = AppSettings::EnableInvertedZoomScrolling != 0;
    if (inverted) {
        m_panX = -m_panX;
        m_panY = -m_panY;
    }
    float rx = PanRatio(m_imageWidth, m_destination.right - m_destination.left);
    float ry = PanRatio(m_imageHeight, m_destination.bottom - m_destination.top);
    // SmartMouseAcceleration is converted to int, scaled by 0.01 and made non-negative, so 150 and
    // -150 both give 1.5.
    m_panAcceleration = std::fabs(static_cast<float>(static_cast<int>(AppSettings::SmartMouseAcceleration)) * 0.01f);
    // Shift forces a ratio of 1 on both axes whatever the zoom.
    if (IsKeyDown(VK_SHIFT)) rx = ry = 1.0f;
    const POINT cursor = CursorPosition();
    const bool movedX = PanAxis(cursor.x, m_dragAnchor.x, rx, m_panAcceleration, m_panX);
    const bool movedY = PanAxis(cursor.y, m_dragAnchor.y, ry, m_panAcceleration, m_panY);
    if (movedX || movedY) {
        if (AppSettings::HideZoomMouseCursor) {
            MoveCursorTo(m_dragAnchor);  // the hidden cursor never reaches a screen edge
        } else {
            // A visible cursor instead becomes the new anchor, so the next step measures only the
            // movement since this one.
            m_dragAnchor = cursor;
        }
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    // Negating back keeps the stored pan in its normal sign for the layout and the arrow keys.
    if (inverted) {
        m_panX = -m_panX;
        m_panY = -m_panY;
    }
}

// Arms the timers that act when the mouse comes to rest: in the bottom band (control bar),
// elsewhere (user activity), anywhere (hide the cursor).
void CImageView::TrackRest()
{
    const POINT cursor = CursorPosition();
    // The band is the bottom strip of the window rectangle in screen coordinates. Entering it
    // cancels a pending activity timer, and leaving it cancels a pending bar timer. A move that
    // IsNear with a tolerance of 2 rejects re-arms the matching timer and restarts its delay,
    // while smaller jitter leaves the running timer alone.
    if (AppSettings::AutoHideTaskbar) {
        RECT band{};
        GetWindowRect(m_hWnd, &band);
        band.top = band.bottom - BottomBandHeight(m_hWnd);
        const bool inBand = PtInRect(&band, cursor) != 0;
        KillTimer(m_hWnd, inBand ? TIMER_USER_ACTIVITY : TIMER_BAR_SHOW);
        if (!IsNear(cursor, m_hoverPosition, 2)) {
            m_hoverPosition = cursor;
            SetTimer(m_hWnd, inBand ? TIMER_BAR_SHOW : TIMER_USER_ACTIVITY, inBand ? BarShowDelay : UserActivityDelay,
                     nullptr);
        }
    }
    // The hide timer restarts only when the cursor leaves its last rest position, and the first
    // such move shows a hidden cursor again.
    if (!AppSettings::AutoHideMouseCursor || IsNear(cursor, m_restPosition, 2)) return;
    if (m_cursorHidden) {
        // The rest position stays, so that the next move starts the timer again.
        RestoreCursor();
        return;
    }
    m_restPosition = cursor;
    SetTimer(m_hWnd, TIMER_CURSOR_HIDE, CursorHideDelay, nullptr);
}

void CImageView::OnInputTimer(UINT_PTR id)
{
    const POINT cursor = CursorPosition();
    switch (id) {
    case TIMER_BAR_SHOW:
    case TIMER_USER_ACTIVITY:
        // Both rest timers are one-shot. Whichever fires kills both, then acts only if the cursor
        // is still near where it stopped: within 3 pixels for the bar and 1 for activity.
        KillTimer(m_hWnd, TIMER_BAR_SHOW);
        KillTimer(m_hWnd, TIMER_USER_ACTIVITY);
        if (!IsNear(m_hoverPosition, cursor, id == TIMER_BAR_SHOW ? 3 : 1)) return;
        // Clearing the hover position lets a later move away from it arm the timers again.
        m_hoverPosition = NoPosition;
        if (id == TIMER_BAR_SHOW) {
            PostToFrame(WM_COMMAND, ID_TOGGLE_TASKBAR);
        } else {
            PostToFrame(WM_APP_USER_ACTIVITY);
        }
        return;
    case TIMER_CURSOR_HIDE:
        KillTimer(m_hWnd, TIMER_CURSOR_HIDE);
        // The cursor is hidden once, and only if it is still within 2 pixels of where the timer
        // was armed.
        if (m_cursorHidden || !IsNear(m_restPosition, cursor, 2)) return;
        ShowMouseCursor(false);
        m_cursorHidden = true;
        return;
    default:
        return;
    }
}

LRESULT CImageView::OnKeyDownMessage(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    // handled reports whether the key was used; when it is FALSE, ATL passes the message on to
    // later handlers.
    handled = OnKeyDown(static_cast<UINT>(wParam)) ? TRUE : FALSE;
    return 0;
}

bool CImageView::OnKeyDown(UINT virtualKey)
{
    LastActivityCode = 606.0;
    // Arrow keys pan only in actual size, left zoom or the magnifier, and any other key is left
    // unhandled.
    if (!m_actualSize && !m_leftZoom && !m_magnifier) return false;
    const bool vertical = virtualKey == VK_UP || virtualKey == VK_DOWN;
    if (!vertical && virtualKey != VK_LEFT && virtualKey != VK_RIGHT) return false;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int extent = vertical ? client.bottom - client.top : client.right - client.left;
    // When the picture fits on this axis, the key is consumed without moving. For example, a
    // 900-high picture in a 1000-high client swallows up and down.
    if ((vertical ? m_imageHeight : m_imageWidth) <= extent) return true;
    const int step = ArrowKeyStep(extent, IsKeyDown(VK_CONTROL), IsKeyDown(VK_SHIFT));
    int& pan = vertical ? m_panY : m_panX;
    // Up and left subtract the step and down and right add it; ArrowKeyStep sizes the step from
    // the client extent and the Ctrl and Shift states.
    pan += virtualKey == VK_UP || virtualKey == VK_LEFT ? -step : step;
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return true;
}

// Alt in the view brings the control bar up; every other system key goes on to the menu.
LRESULT CImageView::OnSysKeyDown(UINT, WPARAM key, LPARAM, BOOL& handled)
{
    LastActivityCode = 607.0;
    if (key != VK_MENU) {
        handled = FALSE;
        return 0;
    }
    RestoreCursor();
    // Resetting the hover position and killing both rest timers keeps a pending timer from sending
    // a second toggle after this one.
    m_hoverPosition = CursorPosition();
    KillTimer(m_hWnd, TIMER_BAR_SHOW);
    KillTimer(m_hWnd, TIMER_USER_ACTIVITY);
    PostToFrame(WM_COMMAND, ID_TOGGLE_TASKBAR);
    return 1;
}

// The middle button keeps a copy of the picture, as the keep-copy key does.
LRESULT CImageView::OnMButtonDown(UINT, WPARAM, LPARAM, BOOL&)
{
    LastActivityCode = 613.0;
    PostToFrame(WM_APP_USER_ACTIVITY);
    // The second code replaces the first before the synchronous send, so it is the value seen
    // while the frame handles the command.
    LastActivityCode = 268.0;
    return m_frame && m_frame->IsWindow() ? SendMessageW(m_frame->m_hWnd, WM_COMMAND, ID_KEEP_COPY, 0) : 0;
}

void CImageView::OnFrameMouseLeave()
{
    // KillTimer needs a live window, but the rest of the reset runs either way.
    if (IsWindow()) KillTimer(m_hWnd, TIMER_BAR_SHOW);
    // Clearing the rest position lets the next move arm the hide timer again.
    m_restPosition = NoPosition;
    RestoreCursor();
    m_histogram.FadeToMinimum();
    m_shootingData.FadeToMinimum();
}

void CImageView::OnControlBarMouseEnter()
{
    // Entering the bar also cancels the activity timer and clears the hover position, then does
    // everything a frame leave does.
    if (IsWindow()) KillTimer(m_hWnd, TIMER_USER_ACTIVITY);
    m_hoverPosition = NoPosition;
    OnFrameMouseLeave();
}
