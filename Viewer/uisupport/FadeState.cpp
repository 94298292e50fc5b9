/*
 * Turns the cursor's distance from a window into an opacity. The distance to the window rectangle,
 * grown by the margin, maps linearly from full opacity at the window to the minimum at the radius.
 * StartFade, FadeTo and StartDelayedFade set the target and start the timer when none runs.
 * OnFadeTimer then moves currentOpacity toward the target by at most step per tick, and sets the
 * layered window's alpha only when its byte changes.
 */
#include "Viewer/uisupport/FadeState.h"
#include <algorithm>
#include <cmath>

namespace {
int CornerDistance(int dx, int dy) noexcept
{
    const long long squares = static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
    // The squares are summed in 64 bits and the root is truncated: dx 3 and dy 4 give 5.
    return static_cast<int>(std::sqrt(static_cast<double>(squares)));
}

void StopTimer(HWND window, FadeState& fade) noexcept
{
    fade.fadeRunning = false;
    fade.delayedFirstTick = false;
    KillTimer(window, fade.timerId);
}
}

int DistanceToRect(const RECT& r, POINT p) noexcept
{
    // A point within the horizontal span is measured straight up or down.
    if (p.x >= r.left && p.x <= r.right) {
        if (p.y < r.top) return r.top - p.y;
        if (p.y > r.bottom) return p.y - r.bottom;
        return 0;
    }
    const int edgeX = p.x < r.left ? r.left : r.right;
    const int dx = p.x < r.left ? r.left - p.x : p.x - r.right;
    if (p.y >= r.top && p.y <= r.bottom) return dx;
    const int edgeY = p.y < r.top ? r.top : r.bottom;
    return CornerDistance(p.x - edgeX, p.y - edgeY);
}

float FadeTarget(const FadeState& fade, int distance) noexcept
{
    if (distance <= 0) return fade.maxOpacity;
    // A radius below 1 counts as 1, which avoids a division by zero.
    const int radius = std::max(fade.radius, 1);
    if (distance >= radius) return fade.minOpacity;
    // With the defaults (1, 0.78, radius 64), a distance of 32 gives 0.89.
    return fade.maxOpacity -
           (fade.maxOpacity - fade.minOpacity) * (static_cast<float>(distance) / static_cast<float>(radius));
}

int CursorDistance(HWND window, const FadeState& fade) noexcept
{
    RECT rect{};
    GetWindowRect(window, &rect);
    InflateRect(&rect, fade.margin, fade.margin);
    POINT cursor{};
    GetCursorPos(&cursor);
    return DistanceToRect(rect, cursor);
}

void StartFade(HWND window, FadeState& fade) noexcept
{
    if (!IsWindow(window)) return;
    fade.targetOpacity = FadeTarget(fade, CursorDistance(window, fade));
    if (!fade.fadeRunning && fade.targetOpacity != fade.currentOpacity) {
        fade.fadeRunning = true;
        SetTimer(window, fade.timerId, fade.interval, nullptr);
    }
}

void FadeTo(HWND window, FadeState& fade, float value) noexcept
{
    if (value == fade.targetOpacity) return;
    fade.targetOpacity = value;
    if (!fade.fadeRunning && value != fade.currentOpacity) {
        fade.fadeRunning = true;
        SetTimer(window, fade.timerId, fade.interval, nullptr);
    }
}

void StartDelayedFade(HWND window, FadeState& fade) noexcept
{
    if (fade.fadeRunning) return;
    fade.fadeRunning = true;
    fade.delayedFirstTick = true;
    SetTimer(window, fade.timerId, 2 * fade.interval + 100, nullptr);
}

void OnFadeTimer(HWND window, FadeState& fade, UINT_PTR id) noexcept
{
    if (id != fade.timerId) return;
    const float old = fade.currentOpacity;
    float c = old;
    const float t = fade.targetOpacity;
    if (t > c) {
        c += std::min(fade.step, t - c);
        // The timer stops only at the maximum or minimum. A target in between is reached without
        // stopping, and the next tick takes the at-target branch.
        if (c >= fade.maxOpacity) {
            c = fade.maxOpacity;
            StopTimer(window, fade);
        }
    } else if (t < c) {
        c -= std::min(fade.step, c - t);
        if (c <= fade.minOpacity) {
            c = fade.minOpacity;
            StopTimer(window, fade);
        }
    } else {
        // At the target: look at the cursor again, which may have moved meanwhile.
        StopTimer(window, fade);
        // Restarts the timer only if the cursor now asks for a different opacity.
        StartFade(window, fade);
    }
    // After the delayed first tick, the timer is reset to the normal period.
    if (fade.delayedFirstTick) {
        fade.delayedFirstTick = false;
        KillTimer(window, fade.timerId);
        SetTimer(window, fade.timerId, fade.interval, nullptr);
    }
    if (c == old) return;
    fade.currentOpacity = c;
    // Steps of 1/32 change the truncated alpha by about 8 per tick.
    if (OpacityAlpha(c) != OpacityAlpha(old) && IsWindow(window))
        SetLayeredWindowAttributes(window, 0, OpacityAlpha(c), LWA_ALPHA);
}

BYTE OpacityAlpha(float opacity) noexcept
{
    // Truncates: 1.0 gives 255 and 0.78 gives 198.
    return static_cast<BYTE>(opacity * 255.0f);
}
