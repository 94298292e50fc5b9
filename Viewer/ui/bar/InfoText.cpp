/*
 * Measures and paints the slider preview's four text lines. ShowAt creates the two fonts on first
 * use, measures each line with GDI+ into stacked boxes in m_boxes, sizes and places the window
 * from those boxes, and then paints it at once. DoPaint fills a vertical grey gradient inside a
 * black frame on a memory bitmap, draws each non-empty line right-aligned in its box, and copies
 * the result to the target in one BitBlt. DoPaint does nothing until ShowAt has created the fonts.
 */
#include "Viewer/ui/bar/InfoText.h"
#include "Framework/PaintMessage.h"
#include "Framework/UniqueGdiObject.h"
#include <algorithm>
#include <cmath>

namespace {
constexpr int kMarginX = 5;
constexpr int kMarginY = 3;

// Uses GDI+'s generic sans-serif family when the Verdana family fails to construct, so a font is
// always returned; the size is 8.5 points in the given style.
std::unique_ptr<Gdiplus::Font> Verdana(int style)
{
    const Gdiplus::FontFamily family(L"Verdana");
    return std::make_unique<Gdiplus::Font>(
        family.GetLastStatus() == Gdiplus::Ok ? &family : Gdiplus::FontFamily::GenericSansSerif(), 8.5f, style,
        Gdiplus::UnitPoint);
}
}

CInfoText::CInfoText() = default;

CInfoText::~CInfoText() = default;

HWND CInfoText::CreateInfo(HWND parent)
{
    return Create(parent, nullptr, nullptr, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

void CInfoText::ShowAt(int x, int y)
{
    // The fonts are made once and kept for the window's life. DoPaint tests m_regular to know
    // whether ShowAt has run yet.
    if (!m_regular) {
        m_regular = Verdana(Gdiplus::FontStyleRegular);
        m_bold = Verdana(Gdiplus::FontStyleBold);
    }
    HDC dc = GetDC(m_hWnd);
    if (!dc) return;
    float widest = 0.0f;
    float top = 0.0f;
    {
        Gdiplus::Graphics graphics(dc);
        Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
        format.SetAlignment(Gdiplus::StringAlignmentNear);
        // Each box starts where the one above ended, shifted by the margins. An empty line keeps
        // its zero-sized bounds, so it takes no height and adds no width.
        for (size_t i = 0; i < m_lines.size(); ++i) {
            Gdiplus::RectF bounds;
            if (!m_lines[i].empty())
                graphics.MeasureString(m_lines[i].c_str(), static_cast<INT>(m_lines[i].size()),
                                       i == LinePosition ? m_bold.get() : m_regular.get(), Gdiplus::PointF(0, 0),
                                       &format, &bounds);
            m_boxes[i] = Gdiplus::RectF(kMarginX, top + kMarginY, 0.0f, bounds.Height);
            top += bounds.Height;
            widest = std::max(widest, bounds.Width);
        }
    }
    ReleaseDC(m_hWnd, dc);
    // The sizes are rounded up to whole pixels. For example, a widest line of 120.4 gives
    // floor(121.4) = 121, and a total height of 42.6 gives 43.
    const int width = static_cast<int>(std::floor(widest + 1.0f));
    const int height = static_cast<int>(top + 0.5f);
    // Every box gets the widest line's width, so the far-aligned lines in DoPaint end on one
    // common right edge.
    for (Gdiplus::RectF& box : m_boxes) box.Width = static_cast<float>(width);
    // A margin of 5 by 3 around the lines; the window's right edge lies on x, its middle near y.
    RECT place{0, 0, width, height};
    InflateRect(&place, kMarginX, kMarginY);
    // Worked example with width 121, height 43, x 500 and y 300. Inflating gives {-5,-3,126,46}.
    // The offset is (500-126, 300-23), which places the window at left 369, top 274, right 500 and
    // bottom 323, so its middle is at 298.5.
    OffsetRect(&place, x - (width + kMarginX), y - (height + kMarginY) / 2);
    SetWindowPos(m_hWnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // UpdateWindow paints synchronously, so the new text appears together with the move instead of
    // on a later WM_PAINT.
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
}

LRESULT CInfoText::OnPaint(UINT message, WPARAM wParam, LPARAM, BOOL&)
{
    // WM_PAINT and WM_PRINTCLIENT both go through DoPaint.
    PaintOrPrint(m_hWnd, message, wParam, [this](HDC dc) { DoPaint(dc); });
    return 0;
}

void CInfoText::DoPaint(HDC target)
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // Returns early when the window has no area or when ShowAt has not yet created the fonts.
    if (client.right <= 0 || client.bottom <= 0 || !m_regular) return;
    UniqueMemoryDc memory(CreateCompatibleDC(target));
    UniqueGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(target, client.right, client.bottom));
    if (!memory || !bitmap) return;
    HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    {
        Gdiplus::Graphics graphics(memory.get());
        const Gdiplus::RectF all(0.0f, 0.0f, static_cast<float>(client.right - 1), static_cast<float>(client.bottom - 1));
        Gdiplus::LinearGradientBrush shade(all, Gdiplus::Color(0xFF676D6D), Gdiplus::Color(0xFF353C3E),
                                           Gdiplus::LinearGradientModeVertical);
        graphics.FillRectangle(&shade, 0, 0, client.right, client.bottom);
        const Gdiplus::Pen frame(Gdiplus::Color(0xFF000000), 1.0f);
        // The frame uses right-1 and bottom-1 because a GDI+ rectangle outline covers width+1
        // pixels; this keeps the black edge on the client's last column and row.
        graphics.DrawRectangle(&frame, 0, 0, client.right - 1, client.bottom - 1);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        graphics.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
        // Far alignment makes every line end at the shared right edge of the boxes. The measuring
        // in ShowAt only needed the widths, so near alignment was used there.
        format.SetAlignment(Gdiplus::StringAlignmentFar);
        const Gdiplus::SolidBrush ink(Gdiplus::Color(0xFFFAFAFA));
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].empty()) continue;
            graphics.DrawString(m_lines[i].c_str(), static_cast<INT>(m_lines[i].size()),
                                i == LinePosition ? m_bold.get() : m_regular.get(), m_boxes[i], &format, &ink);
        }
    }
    BitBlt(target, 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
    // The old bitmap is selected back before the wrappers delete the DC and the bitmap, because
    // GDI cannot delete a bitmap that is still selected into a DC.
    SelectObject(memory.get(), previous);
}
