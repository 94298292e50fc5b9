/*
 * Copies a rectangle of the screen into one colour value per pixel, row by row from the top, and
 * gives a window's client area in screen coordinates to copy from; an empty or inverted rectangle
 * gives no pixels.
 */
#include "tests/process/ScreenArea.h"

ScreenArea::ScreenArea(const RECT& area)
    : m_width(area.right > area.left ? area.right - area.left : 0),
      m_height(area.bottom > area.top ? area.bottom - area.top : 0),
      m_pixels(static_cast<size_t>(m_width) * m_height)
{
    if (m_pixels.empty()) return;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO format{};
    // The negative height makes the bitmap top-down, matching the pixel order; 32 bits per pixel
    // leaves rows unpadded.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), m_width, -m_height, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, m_width, m_height, screen, area.left, area.top, SRCCOPY);
    // Finishes the copy before the bits are read.
    GdiFlush();
    const auto* row = static_cast<const BYTE*>(bits);
    // Bytes are blue, green, red, unused; a failed bitmap leaves every pixel zero.
    for (size_t i = 0; bits && i < m_pixels.size(); ++i, row += 4) m_pixels[i] = RGB(row[2], row[1], row[0]);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

RECT ClientRectOnScreen(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    // The rectangle's two corners are mapped as two points.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}
