/*
 * Turns a dialog's button into an owner-drawn control painted from the images given to
 * SetButtonImages. The mouse, focus and enable handlers only update m_pressed, m_mouseOver and
 * m_focused and invalidate. WM_PAINT then reaches Paint, which fills a CSkinPaintBuffer with the
 * backdrop, the current look's image, optional edges and the caption, and blends it onto the
 * target. A click reaches the parent as BN_CLICKED only when the release comes while the button
 * still counts as pressed.
 */
#include "Viewer/dialogs/SkinImageButton.h"
#include "Framework/PaintMessage.h"
#include "Viewer/dialogs/SkinPaintBuffer.h"
#include <commctrl.h>

namespace {
// The fill used when no backdrop is set, then the icon's place: 6 pixels in, 16 pixels square,
// with the caption box moved 12 right. In a 24-pixel-high client the icon's top is (24 - 16) / 2 -
// 1 = 3.
constexpr Gdiplus::ARGB kNoBackdropArgb = 0xC0292F30;
constexpr int kIconLeft = 6;
constexpr int kIconSize = 16;
constexpr int kIconShift = 12;

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}
}

CSkinImageButton::~CSkinImageButton() = default;

// Button types are values under BS_TYPEMASK, not flags, so the old type is cleared before
// BS_OWNERDRAW is set.
bool CSkinImageButton::SubclassButton(HWND control)
{
    if (!SubclassWindow(control)) return false;
    const LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
    return true;
}

void CSkinImageButton::SetToolTipText(const std::wstring& text)
{
    // The first call creates the tooltip and registers the button window itself as the tool, with
    // TTF_SUBCLASS so the tooltip watches its mouse. Later calls only change the text, naming the
    // same parent and window so the tooltip finds that tool.
    if (!m_tooltip) {
        m_tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, nullptr, nullptr);
        if (!m_tooltip) return;
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = GetParent(m_hWnd);
        tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
        tool.lpszText = const_cast<wchar_t*>(text.c_str());
        SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(m_tooltip, TTM_ACTIVATE, TRUE, 0);
        return;
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetParent(m_hWnd);
    tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CSkinImageButton::SetButtonImages(Gdiplus::Bitmap* backdrop, Gdiplus::Bitmap* normal, Gdiplus::Bitmap* pushed,
                                       Gdiplus::Bitmap* hot, Gdiplus::Bitmap* disabled)
{
    // Frees copies scaled by an earlier call; at 96 DPI the caller's bitmaps are used directly and
    // OwnsImage stays false.
    for (auto& owned : m_owned) owned.reset();
    m_backdrop = backdrop;
    m_images = {normal, pushed, hot, disabled};
    HDC dc = GetDC(m_hWnd);
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    // Scaled once to the button's size on a display that is not at 96 DPI.
    if (dpiX != 96 || dpiY != 96) {
        RECT client{};
        GetClientRect(m_hWnd, &client);
        Gdiplus::Graphics reference(dc);
        // Each non-null image is drawn once into a bitmap of the client size, which m_images then
        // points at and m_owned keeps alive at the same index. Paint draws at that same size, so
        // no scaling is left for painting.
        for (size_t i = 0; i < m_images.size(); ++i) {
            if (!m_images[i]) continue;
            auto copy = std::make_unique<Gdiplus::Bitmap>(Width(client), Height(client), &reference);
            Gdiplus::Graphics graphics(copy.get());
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            graphics.DrawImage(m_images[i], 0, 0, Width(client), Height(client));
            m_images[i] = copy.get();
            m_owned[i] = std::move(copy);
        }
    }
    ReleaseDC(m_hWnd, dc);
    // A scaled normal image already has the client size, so this resize changes the window only at
    // 96 DPI.
    if ((m_styles & StyleAutoSize) && m_images[ImageNormal])
        SetWindowPos(m_hWnd, nullptr, 0, 0, static_cast<int>(m_images[ImageNormal]->GetWidth()),
                     static_cast<int>(m_images[ImageNormal]->GetHeight()), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Redraw();
}

// Disabled wins over pressed, and pressed over hot: a disabled button held down gets ImageDisabled
// with caption alpha 0x80.
CSkinImageButton::Look CSkinImageButton::ChooseLook(bool disabled, bool pressed, bool hot) noexcept
{
    if (disabled) return {ImageDisabled, 0x80};
    if (pressed) return {ImagePushed, 0xC0};
    if (hot) return {ImageHot, 0xE0};
    return {ImageNormal, 0xA0};
}

CSkinImageButton::Look CSkinImageButton::CurrentLook() const noexcept
{
    // With StyleHover, hot means the mouse is over the button; otherwise it means the button has
    // the focus.
    const bool hot = (m_styles & StyleHover) ? m_mouseOver : m_focused;
    return ChooseLook(!::IsWindowEnabled(m_hWnd), m_pressed, hot);
}

void CSkinImageButton::Paint(HDC target)
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    CSkinPaintBuffer buffer(target, client);
    if (!buffer.Dc()) return;
    const Look look = CurrentLook();
    Gdiplus::Bitmap* image = m_images[look.image] ? m_images[look.image] : m_images[ImageNormal];
    const bool edged = (m_styles & (StyleEdge | StyleDoubleEdge)) != 0;
    // An edged button held down without a pushed image shows the press by drawing its image one
    // pixel right and down.
    const int offset = m_pressed && edged && !m_images[ImagePushed] ? 1 : 0;
    {
        Gdiplus::Graphics graphics(buffer.Dc());
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        DrawBackdrop(graphics, client);
        if (image) graphics.DrawImage(image, offset, offset, Width(client), Height(client));
    }
    // The first Graphics has ended, so its drawing is on the DC before GDI draws the edges; a
    // second one then draws the caption over them.
    if (edged) DrawEdges(buffer, client);
    {
        Gdiplus::Graphics graphics(buffer.Dc());
        DrawCaption(graphics, client, look.captionAlpha);
    }
    buffer.AlphaBlit();
}

void CSkinImageButton::DrawBackdrop(Gdiplus::Graphics& graphics, const RECT& client)
{
    if (!m_backdrop) {
        const Gdiplus::SolidBrush fill{Gdiplus::Color(kNoBackdropArgb)};
        graphics.FillRectangle(&fill, 0, 0, Width(client), Height(client));
        return;
    }
    // The backdrop is read in the parent's client coordinates: a 100 by 24 button at (10, 20)
    // copies 101 by 25 pixels starting at (10, 20).
    HWND parent = GetParent(m_hWnd);
    RECT place{};
    GetWindowRect(m_hWnd, &place);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    // Only the one-pixel ring around the button is left for the parent to repaint.
    RECT ring = place;
    InflateRect(&ring, 1, 1);
    InvalidateRect(parent, &ring, FALSE);
    ValidateRect(parent, &place);
    graphics.DrawImage(m_backdrop, Gdiplus::Rect(0, 0, Width(client) + 1, Height(client) + 1), place.left, place.top,
                       Width(client) + 1, Height(client) + 1, Gdiplus::UnitPixel);
}

// Drawn with GDI, whose pixels the buffer then makes opaque: the blend would take them for see-through.
void CSkinImageButton::DrawEdges(CSkinPaintBuffer& buffer, RECT client)
{
    // A pressed button gets a sunken edge; otherwise it gets a raised one, unless StyleHover is
    // set and the mouse is away. The focus rectangle shows only without StyleHover, when focused
    // and not pressed. Each opaque band is as thick as the edge drawn: 1 pixel for StyleEdge, 2
    // for StyleDoubleEdge.
    const bool single = (m_styles & StyleEdge) != 0;
    const int edgeWidth = single ? 1 : 2;
    bool edgeDrawn = false;
    if (m_pressed) {
        DrawEdge(buffer.Dc(), &client, single ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
        buffer.MakeFrameOpaque(client, edgeWidth);
        edgeDrawn = true;
    } else if (!(m_styles & StyleHover) || m_mouseOver) {
        DrawEdge(buffer.Dc(), &client, single ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
        buffer.MakeFrameOpaque(client, edgeWidth);
    }
    if (!(m_styles & StyleHover) && m_focused && !edgeDrawn) {
        InflateRect(&client, -2 * GetSystemMetrics(SM_CXEDGE), -2 * GetSystemMetrics(SM_CYEDGE));
        DrawFocusRect(buffer.Dc(), &client);
        buffer.MakeFrameOpaque(client, 1);
    }
}

void CSkinImageButton::DrawCaption(Gdiplus::Graphics& graphics, const RECT& client, BYTE alpha)
{
    // The box ends two pixels above the bottom, which lifts the centred text by one pixel.
    Gdiplus::RectF box(0.0f, 0.0f, static_cast<float>(Width(client)), static_cast<float>(Height(client) - 2));
    if (m_icon) {
        // The icon fades with the caption it leads.
        Gdiplus::ColorMatrix fade{};
        // An identity colour matrix whose alpha factor is the caption alpha, so 0xA0 scales the
        // icon's alpha to 160/255.
        for (int i = 0; i < 5; ++i) fade.m[i][i] = 1.0f;
        fade.m[3][3] = static_cast<float>(alpha) / 255.0f;
        Gdiplus::ImageAttributes attributes;
        attributes.SetColorMatrix(&fade);
        graphics.DrawImage(m_icon, Gdiplus::Rect(kIconLeft, (Height(client) - kIconSize) / 2 - 1, kIconSize, kIconSize),
                           0, 0, static_cast<INT>(m_icon->GetWidth()), static_cast<INT>(m_icon->GetHeight()),
                           Gdiplus::UnitPixel, &attributes);
        box.X += kIconShift;
        box.Width -= kIconShift;
    }
    // Captions past 127 characters are cut, and with no text only the icon is drawn.
    wchar_t text[128]{};
    const int length = GetWindowTextW(m_hWnd, text, static_cast<int>(std::size(text)));
    if (length <= 0) return;
    // The font is made once, on the first caption drawn: Verdana when that family loads, else the
    // generic sans serif.
    if (!m_font) {
        const Gdiplus::FontFamily family(L"Verdana");
        m_font = std::make_unique<Gdiplus::Font>(
            family.GetLastStatus() == Gdiplus::Ok ? &family : Gdiplus::FontFamily::GenericSansSerif(), 8.5f,
            Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    }
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const Gdiplus::SolidBrush ink(Gdiplus::Color(alpha, 255, 255, 255));
    graphics.DrawString(text, length, m_font.get(), box, &format, &ink);
}

// Also handles WM_LBUTTONDBLCLK, so a fast second click presses the button again. The capture
// keeps mouse moves and the release coming after the cursor leaves.
LRESULT CSkinImageButton::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&)
{
    SetCapture(m_hWnd);
    if (GetFocus() != m_hWnd) SetFocus(m_hWnd);
    m_pressed = true;
    Redraw();
    return 0;
}

// While held, the button looks pressed only with the cursor over it.
LRESULT CSkinImageButton::OnMouseMove(UINT, WPARAM, LPARAM point, BOOL&)
{
    // The short casts keep coordinates negative when the captured mouse is left of or above the
    // button.
    const POINT at{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const bool inside = PtInRect(&client, at) != FALSE;
    if (GetCapture() == m_hWnd && inside != m_pressed) {
        m_pressed = inside;
        Redraw();
    }
    // Leave tracking is asked for only on entry. Its one WM_MOUSELEAVE clears m_mouseOver, so the
    // next entry asks again.
    if (!m_mouseOver && inside) {
        m_mouseOver = true;
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&track);
        Redraw();
    }
    return 0;
}

LRESULT CSkinImageButton::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&)
{
    // Read before ReleaseCapture, whose WM_CAPTURECHANGED clears m_pressed. It is already false if
    // the mouse was moved off the button, so such a release sends no click.
    const bool click = m_pressed;
    if (GetCapture() == m_hWnd) ReleaseCapture();
    m_pressed = false;
    Redraw();
    if (click)
        SendMessageW(GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_hWnd), BN_CLICKED),
                     reinterpret_cast<LPARAM>(m_hWnd));
    return 0;
}

LRESULT CSkinImageButton::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&)
{
    m_mouseOver = false;
    Redraw();
    return 0;
}

LRESULT CSkinImageButton::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&)
{
    // Losing the capture to another window cancels the press without a click.
    m_pressed = false;
    Redraw();
    return 0;
}

LRESULT CSkinImageButton::OnFocus(UINT message, WPARAM, LPARAM, BOOL&)
{
    m_focused = message == WM_SETFOCUS;
    Redraw();
    return 0;
}

LRESULT CSkinImageButton::OnEnable(UINT, WPARAM, LPARAM, BOOL&)
{
    Redraw();
    return 0;
}

LRESULT CSkinImageButton::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    if (m_tooltip) ::DestroyWindow(m_tooltip);
    m_tooltip = nullptr;
    return 0;
}

LRESULT CSkinImageButton::OnPaint(UINT message, WPARAM wParam, LPARAM, BOOL&)
{
    return PaintOrPrint(m_hWnd, message, wParam, [this](HDC dc) { Paint(dc); });
}
