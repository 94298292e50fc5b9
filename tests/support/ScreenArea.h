#pragma once
// A rectangle of the screen as the display server holds it: what a user sees there, whichever
// window's painting put it there.
#include <windows.h>
#include <vector>

class ScreenArea {
public:
    // area: screen coordinates.
    explicit ScreenArea(const RECT& area);

    int Width() const noexcept { return m_width; }
    int Height() const noexcept { return m_height; }
    // The pixel at (x, y) from the area's top-left corner.
    COLORREF At(int x, int y) const noexcept { return m_pixels[static_cast<size_t>(y) * m_width + x]; }
    bool operator==(const ScreenArea&) const = default;

private:
    int m_width;
    int m_height;
    std::vector<COLORREF> m_pixels;
};

// A window's client area in screen coordinates.
RECT ClientRectOnScreen(HWND window);
