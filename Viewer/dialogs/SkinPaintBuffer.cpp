/*
 * Holds an offscreen 32-bit top-down bitmap for one rectangle of a target DC. Callers draw into
 * Dc() in the target's coordinates and set the alpha where GDI drew. They then call AlphaBlit
 * once, which blends the bitmap onto the target and frees everything.
 */
#include "Viewer/dialogs/SkinPaintBuffer.h"
#include <algorithm>

CSkinPaintBuffer::CSkinPaintBuffer(HDC target, const RECT& area) noexcept : m_target(target), m_area(area)
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // An empty or inverted area leaves Dc() null, so callers skip painting.
    if (width <= 0 || height <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top row, the order in which MakeFrameOpaque indexes
    // m_bits.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_dc = CreateCompatibleDC(target);
    m_bitmap = CreateDIBSection(target, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
    if (!m_dc || !m_bitmap) {
        Release();
        return;
    }
    m_previous = SelectObject(m_dc, m_bitmap);
    // Shifts drawing so the area's top-left corner lands on the bitmap's origin.
    SetViewportOrgEx(m_dc, -area.left, -area.top, nullptr);
}

CSkinPaintBuffer::~CSkinPaintBuffer()
{
    Release();
}

void CSkinPaintBuffer::MakeOpaque() noexcept
{
    // A band as thick as the larger side covers everything. For a 0,0 to 100,20 area, inside
    // becomes left 100, top 100, right 0, bottom -80, so no row counts as inside.
    MakeFrameOpaque(m_area, std::max(m_area.right - m_area.left, m_area.bottom - m_area.top));
}

void CSkinPaintBuffer::MakeFrameOpaque(const RECT& frame, int thickness) noexcept
{
    RECT covered{};
    if (!m_bits || thickness <= 0 || !IntersectRect(&covered, &frame, &m_area)) return;
    RECT inside = frame;
    InflateRect(&inside, -thickness, -thickness);
    // Pending GDI drawing must reach the bits before their alpha bytes are set.
    GdiFlush();
    const LONG width = m_area.right - m_area.left;
    for (LONG y = covered.top; y < covered.bottom; ++y) {
        DWORD* row = m_bits + static_cast<size_t>(y - m_area.top) * width;
        const bool insideRow = y >= inside.top && y < inside.bottom;
        for (LONG x = covered.left; x < covered.right; ++x)
            if (!insideRow || x < inside.left || x >= inside.right) row[x - m_area.left] |= 0xFF000000u;
    }
}

void CSkinPaintBuffer::AlphaBlit() noexcept
{
    if (!m_dc) return;
    const int width = m_area.right - m_area.left;
    const int height = m_area.bottom - m_area.top;
    // Returns to the bitmap's own coordinates for the blit source.
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (!::AlphaBlend(m_target, m_area.left, m_area.top, width, height, m_dc, 0, 0, width, height, blend))
        BitBlt(m_target, m_area.left, m_area.top, width, height, m_dc, 0, 0, SRCCOPY);
    Release();
}

void CSkinPaintBuffer::Release() noexcept
{
    // The bitmap is deselected before it is deleted. The nulls make later calls do nothing, such
    // as the destructor's call after AlphaBlit.
    if (m_dc && m_previous) SelectObject(m_dc, m_previous);
    if (m_bitmap) DeleteObject(m_bitmap);
    if (m_dc) DeleteDC(m_dc);
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_bits = nullptr;
    m_previous = nullptr;
}
