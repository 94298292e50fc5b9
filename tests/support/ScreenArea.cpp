/*
 * Copies a screen rectangle into a grid of COLORREF. A 32-bit DIB section is selected into a
 * memory device context, the screen is blitted into it, and each pixel's blue, green and red bytes
 * become an RGB value. An empty or inverted rectangle gives a 0×0 area, and a failed GDI step
 * leaves every pixel zero.
 */
#include "tests/support/ScreenArea.h"
#include "Framework/UniqueGdiObject.h"
#include <memory>
#include <type_traits>

namespace {
// The screen's device context, released on destruction.
struct ScreenDcReleaser {
    void operator()(HDC dc) const noexcept { ReleaseDC(nullptr, dc); }
};
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcReleaser>;

// An object selected into a device context until the end of the scope, which selects the earlier
// one back (so that the object can be deleted).
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) noexcept : m_dc(dc), m_previous(SelectObject(dc, object)) {}
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() { SelectObject(m_dc, m_previous); }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};
}

ScreenArea::ScreenArea(const RECT& area)
    : m_width(area.right > area.left ? area.right - area.left : 0),
      m_height(area.bottom > area.top ? area.bottom - area.top : 0),
      m_pixels(static_cast<size_t>(m_width) * m_height)
{
    if (m_pixels.empty()) return;
    const ScreenDc screen(GetDC(nullptr));
    const UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO format{};
    // The negative height makes the rows top-down, so index y * width + x matches At.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), m_width, -m_height, 1, 32, BI_RGB};
    void* bits = nullptr;
    const UniqueGdiObject<HBITMAP> bitmap(CreateDIBSection(screen.get(), &format, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!screen || !memory || !bitmap || !bits) return;
    const Selection selected(memory.get(), bitmap.get());
    BitBlt(memory.get(), 0, 0, m_width, m_height, screen.get(), area.left, area.top, SRCCOPY);
    // GDI may batch the blit, so it is flushed before the bits are read.
    GdiFlush();
    const auto* row = static_cast<const BYTE*>(bits);
    for (size_t i = 0; i < m_pixels.size(); ++i, row += 4) m_pixels[i] = RGB(row[2], row[1], row[0]);
}

RECT ClientRectOnScreen(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    // Maps both corners, the two POINTs that make up the RECT, from client to screen coordinates.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}
