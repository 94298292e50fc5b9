/*
 * Holds the view's panning arithmetic and four wrappers around the desktop's cursor and key calls.
 * Each wrapper calls the matching function of the installed seam when that function is set, and
 * the Win32 call otherwise. A ScopedViewInputSeam swaps its replacement into the file-wide seam
 * and puts the previous seam back when it is destroyed, so nested scopes unwind in reverse order.
 */
#include "Viewer/ui/view/ViewInput.h"
#include <algorithm>
#include <utility>

namespace {
// Main thread only, like the view.
ViewInputSeam Installed;
}  // namespace

int PanStep(int distance, float ratio, float acceleration) noexcept
{
    // The speed factor grows with the distance up to 11 pixels. With distance 5, ratio 3 and
    // acceleration 1 it is 4 * 2 * 0.1 + 1 = 1.8, so the pan is 1.8 * 5 + 0.5, which truncates to
    // 9. A ratio of 1 always gives speed 1.
    const float speed = static_cast<float>(std::min(distance, 11) - 1) * (ratio - 1.0f) * acceleration * 0.1f + 1.0f;
    return static_cast<int>(speed * static_cast<float>(distance) + 0.5f);
}

POINT KeepAnchorFromEdges(POINT anchor, const RECT& monitor) noexcept
{
    constexpr LONG Margin = 64;
    // The left and top clamps run first, so on a monitor narrower or shorter than 128 pixels the
    // right and bottom clamps win.
    anchor.x = std::max(anchor.x, monitor.left + Margin);
    anchor.y = std::max(anchor.y, monitor.top + Margin);
    anchor.x = std::min(anchor.x, monitor.right - Margin);
    anchor.y = std::min(anchor.y, monitor.bottom - Margin);
    return anchor;
}

int ArrowKeyStep(int extent, bool control, bool shift) noexcept
{
    // Shift gives a third with or without Ctrl. For an extent of 600: 20 plain, 200 with Shift,
    // 600 with Ctrl.
    const int step = control ? (shift ? extent / 3 : extent) : (shift ? extent / 3 : extent / 30);
    return std::max(step, 1);
}

bool IsNear(POINT centre, POINT p, int by) noexcept
{
    RECT around{centre.x, centre.y, centre.x, centre.y};
    // PtInRect leaves out the right and bottom edges. So a point exactly by pixels left of or
    // above centre counts as near, and one exactly by pixels right of or below it does not.
    InflateRect(&around, by, by);
    return PtInRect(&around, p) != 0;
}

POINT CursorPosition()
{
    if (Installed.cursorPosition) return Installed.cursorPosition();
    POINT position{};
    GetCursorPos(&position);
    return position;
}

void MoveCursorTo(POINT position)
{
    if (Installed.moveCursor) return Installed.moveCursor(position);
    SetCursorPos(position.x, position.y);
}

int ShowMouseCursor(bool show)
{
    if (Installed.showCursor) return Installed.showCursor(show);
    return ShowCursor(show ? TRUE : FALSE);
}

SHORT AsyncKeyState(int virtualKey)
{
    if (Installed.asyncKeyState) return Installed.asyncKeyState(virtualKey);
    return GetAsyncKeyState(virtualKey);
}

// std::exchange keeps the seam that was installed until now, for the destructor to restore.
ScopedViewInputSeam::ScopedViewInputSeam(ViewInputSeam replacement) : m_previous(std::exchange(Installed, std::move(replacement))) {}

ScopedViewInputSeam::~ScopedViewInputSeam() { Installed = std::move(m_previous); }
