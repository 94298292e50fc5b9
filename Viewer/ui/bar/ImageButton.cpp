/*
 * Draws a subclassed push button from a four-frame skin strip, fades between its resting looks,
 * and can repeat its command while held. SubclassAndInit must run first: it switches the control
 * to owner draw and makes its tooltip. Each paint reads the state, advances the fade, then layers
 * backdrop, strip frame and caption in a buffer. The fade timer only asks for repaints, while the
 * repeat timers send BN_CLICKED commands to the parent for as long as the button stays pressed.
 */
#include "Viewer/ui/bar/ImageButton.h"
#include "Framework/PaintMessage.h"
#include "Viewer/ui/render/SkinImages.h"
#include "Viewer/dialogs/DialogSkin.h"
#include "Viewer/dialogs/SkinPaintBuffer.h"
#include "Viewer/uisupport/ControlTooltip.h"
#include <commctrl.h>
#include <algorithm>

namespace {
// Milliseconds: a fade repaint every 20 ms, and the tooltip waits 2 seconds before it first shows.
constexpr UINT kFadePeriod = 20;
constexpr UINT kTooltipDelay = 2000;
// Caption alphas per state; a bold caption adds kBoldLift to each but the normal one, e.g. bold
// and pressed gives 0xC0 + 16 = 0xD0.
constexpr BYTE kCaptionNormal = 0xA0;
constexpr BYTE kCaptionDisabled = 0x80;
constexpr BYTE kCaptionPressed = 0xC0;
constexpr BYTE kCaptionHover = 0xE0;
constexpr BYTE kBoldLift = 16;

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}
}

CImageButton::CImageButton() : m_ignoreNextClickMessage(RegisterWindowMessageW(L"WM_IGNORE_NEXT_CLICK")) {}

CImageButton::~CImageButton()
{
    if (m_strip) DeleteObject(m_strip);
}

// Fails only when subclassing fails. The button type bits are replaced by BS_OWNERDRAW and the
// rest of the style kept; a tooltip text stored before this call is added now. A disabled control
// starts in StateDisabled so its first paint does not fade into it.
bool CImageButton::SubclassAndInit(HWND control)
{
    if (!SubclassWindow(control)) return false;
    const LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
    m_tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, nullptr, nullptr);
    if (m_tooltip) {
        if (!m_tooltipText.empty()) AddControlTooltip(m_tooltip, m_hWnd, m_tooltipText.c_str());
        SendMessageW(m_tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(kTooltipDelay, 0));
    }
    m_background = (m_style & StyleBlackBackground) ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOW);
    if (!::IsWindowEnabled(m_hWnd)) m_currentState = StateDisabled;
    return true;
}

// The backdrop is not owned; the strip bitmap is. The cached backdrop brush is dropped so the next
// paint makes a new one, and a strip that fails to load leaves m_stripSize zero, so PaintButton
// draws no strip.
void CImageButton::SetStripImage(Gdiplus::Bitmap* backdrop, UINT pngId, const wchar_t* type)
{
    m_backdrop = backdrop;
    if (m_strip) DeleteObject(m_strip);
    m_strip = LoadPngResourceHBitmap(pngId, type);
    m_backdropBrush.reset();
    m_stripSize = BITMAP{};
    if (m_strip) GetObjectW(m_strip, sizeof m_stripSize, &m_stripSize);
    if (IsWindow()) InvalidateRect(m_hWnd, nullptr, FALSE);
}

// A delay or interval under 1 is refused with E_FAIL and the previous settings stay; turning
// repeat off still stores both times.
HRESULT CImageButton::SetAutoRepeat(bool on, int delay, int interval) noexcept
{
    if (delay < 1 || interval < 1) return E_FAIL;
    m_autoRepeat = on;
    m_repeatDelay = delay;
    m_repeatInterval = interval;
    return S_OK;
}

BYTE CImageButton::CaptionAlpha(bool disabled, bool pressed, bool hovering, bool bold) noexcept
{
    const BYTE lift = bold ? kBoldLift : 0;
    if (disabled) return kCaptionDisabled + lift;
    if (pressed) return kCaptionPressed + lift;
    if (hovering) return kCaptionHover + lift;
    return kCaptionNormal;
}

// A checked or pushed button reads as pressed even when disabled; otherwise disabled, then the
// pressed flag from capture, then hovering decide. AdvanceFade counts states below StatePressed as
// resting, and the state also picks the strip frame.
UINT CImageButton::StateNow() const noexcept
{
    const LRESULT buttonState = SendMessageW(m_hWnd, BM_GETSTATE, 0, 0);
    if (buttonState & (BST_CHECKED | BST_PUSHED)) return StatePressed;
    if (!::IsWindowEnabled(m_hWnd)) return StateDisabled;
    if (m_pressed) return StatePressed;
    return m_hovering ? StateHot : StateNormal;
}

// Only the fades between resting states are shown; pressing and releasing switch at once.
BYTE CImageButton::AdvanceFade(UINT state, DWORD now) noexcept
{
    // A change between resting states restarts the fade from the mirror of how far the last one
    // got: a finished fade (255) restarts at 0, one at 200 at 110. Any change involving the
    // pressed state, or while hidden, jumps straight to full.
    if (state != m_currentState) {
        if (state < StatePressed && m_currentState != StatePressed && IsWindowVisible(m_hWnd)) {
            m_currentState = state;
            m_fadeOpacity = std::min(255u, 2 * (255 - m_fadeOpacity));
            m_fadeClock = now;
            SetTimer(m_hWnd, TIMER_FADE, kFadePeriod, nullptr);
        } else {
            m_currentState = state;
            m_fadeOpacity = 255;
            KillTimer(m_hWnd, TIMER_FADE);
        }
    }
    if (m_fadeOpacity < 255) {
        const DWORD step = static_cast<DWORD>(m_fadeStep < 1 ? kDefaultFadeStep : m_fadeStep);
        // Elapsed milliseconds times 10 over the step: with step 13, a 20 ms tick adds 200 / 13 =
        // 15.
        m_fadeOpacity += (now - m_fadeClock) * 10 / step;
        m_fadeClock = now;
        if (m_fadeOpacity >= 255) {
            m_fadeOpacity = 255;
            KillTimer(m_hWnd, TIMER_FADE);
        }
    }
    // The drawn alpha runs twice as fast as the count: count 0 gives 2, and from 127 on the frame
    // is fully opaque.
    return static_cast<BYTE>(std::min(255u, 2 * (m_fadeOpacity + 1)));
}

void CImageButton::PaintButton(HDC target)
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    CSkinPaintBuffer buffer(target, client);
    if (!buffer.Dc()) return;
    // The state advances only when the button paints; the fade timer just invalidates, so each
    // repaint moves the fade on.
    const BYTE frameAlpha = AdvanceFade(StateNow(), GetTickCount());
    DrawBackdrop(buffer, client);
    // The strip holds four equal frames side by side, and m_currentState picks the column; a strip
    // under 4 pixels wide has no frame to draw.
    if (m_strip && m_stripSize.bmWidth >= 4) {
        HDC stripDc = CreateCompatibleDC(target);
        HGDIOBJ previous = SelectObject(stripDc, m_strip);
        const int frameWidth = m_stripSize.bmWidth / 4;
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, frameAlpha, AC_SRC_ALPHA};
        ::AlphaBlend(buffer.Dc(), client.left, client.top, Width(client), Height(client), stripDc,
                     static_cast<int>(m_currentState) * frameWidth, 0, frameWidth, m_stripSize.bmHeight, blend);
        SelectObject(stripDc, previous);
        DeleteDC(stripDc);
    }
    {
        Gdiplus::Graphics graphics(buffer.Dc());
        DrawCaption(graphics, client);
    }
    buffer.AlphaBlit();
}

// Painted whole into a bitmap of its own first and then copied, so that the target never shows
// the layers one by one.
void CImageButton::PaintThroughBitmap(HDC target)
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    MemoryCanvas canvas(target, Width(client), Height(client));
    if (!canvas.Dc()) return;
    PaintButton(canvas.Dc());
    canvas.CopyTo(target, client.left, client.top);
}

// Tries in order: a brush cut from the parent's own printing when the style is transparent, kept
// until a move or a new strip; the part of the backdrop bitmap under the button; a plain fill in
// m_background.
void CImageButton::DrawBackdrop(CSkinPaintBuffer& buffer, const RECT& client)
{
    if (m_style & StyleTransparent) {
        if (!m_backdropBrush) m_backdropBrush = MakeBackdropBrush();
        if (m_backdropBrush) {
            FillRect(buffer.Dc(), &client, m_backdropBrush.get());
            buffer.MakeOpaque();
            return;
        }
    }
    Gdiplus::Graphics graphics(buffer.Dc());
    if (!m_backdrop) {
        graphics.Clear(Gdiplus::Color(0xFF, GetRValue(m_background), GetGValue(m_background), GetBValue(m_background)));
        return;
    }
    // The part of the parent's background that lies under the button.
    POINT origin{0, 0};
    // The bar draws its background bitmap at its client origin, so the button's origin in parent
    // client coordinates indexes straight into the bitmap.
    MapWindowPoints(m_hWnd, GetParent(m_hWnd), &origin, 1);
    graphics.DrawImage(m_backdrop, Gdiplus::Rect(client.left, client.top, Width(client), Height(client)), origin.x,
                       origin.y, Width(client), Height(client), Gdiplus::UnitPixel);
}

// The parent prints itself into a bitmap of its window's size; the piece that lies under the button
// becomes the brush.
UniqueGdiObject<HBRUSH> CImageButton::MakeBackdropBrush() const
{
    // Returns null when any DC or bitmap cannot be made; m_backdropBrush then stays empty and the
    // next paint tries again.
    HWND parent = GetParent(m_hWnd);
    RECT parentWindow{};
    GetWindowRect(parent, &parentWindow);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    POINT origin{0, 0};
    MapWindowPoints(m_hWnd, parent, &origin, 1);
    HDC screen = GetDC(m_hWnd);
    UniqueMemoryDc printDc(CreateCompatibleDC(screen));
    UniqueMemoryDc pieceDc(CreateCompatibleDC(screen));
    UniqueGdiObject<HBITMAP> printed(CreateCompatibleBitmap(screen, Width(parentWindow), Height(parentWindow)));
    UniqueGdiObject<HBITMAP> piece(CreateCompatibleBitmap(screen, Width(client), Height(client)));
    ReleaseDC(m_hWnd, screen);
    if (!printDc || !pieceDc || !printed || !piece) return nullptr;
    HGDIOBJ previousPrinted = SelectObject(printDc.get(), printed.get());
    HGDIOBJ previousPiece = SelectObject(pieceDc.get(), piece.get());
    // PRF_ERASEBKGND makes the parent run its erase handler into the bitmap, which for the control
    // bar draws the picture and separators.
    SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(printDc.get()),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    BitBlt(pieceDc.get(), 0, 0, Width(client), Height(client), printDc.get(), origin.x, origin.y, SRCCOPY);
    SelectObject(pieceDc.get(), previousPiece);
    SelectObject(printDc.get(), previousPrinted);
    // The brush keeps a copy of the piece.
    return UniqueGdiObject<HBRUSH>(CreatePatternBrush(piece.get()));
}

// Reads at most 127 characters; an empty caption draws nothing. Both fonts are made on the first
// caption and kept, in Verdana or the generic sans serif family when Verdana is unavailable.
void CImageButton::DrawCaption(Gdiplus::Graphics& graphics, const RECT& client)
{
    wchar_t text[128]{};
    const int length = GetWindowTextW(m_hWnd, text, static_cast<int>(std::size(text)));
    if (length <= 0) return;
    if (!m_regularFont) {
        const Gdiplus::FontFamily family(L"Verdana");
        const Gdiplus::FontFamily* chosen =
            family.GetLastStatus() == Gdiplus::Ok ? &family : Gdiplus::FontFamily::GenericSansSerif();
        m_regularFont = std::make_unique<Gdiplus::Font>(chosen, 8.5f, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
        m_boldFont = std::make_unique<Gdiplus::Font>(chosen, 8.5f, Gdiplus::FontStyleBold, Gdiplus::UnitPoint);
    }
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const BYTE alpha = CaptionAlpha(!::IsWindowEnabled(m_hWnd), m_pressed, m_hovering, m_boldCaption);
    const Gdiplus::SolidBrush ink(Gdiplus::Color(alpha, 255, 255, 255));
    const Gdiplus::RectF box(static_cast<float>(client.left), static_cast<float>(client.top),
                             static_cast<float>(Width(client)), static_cast<float>(Height(client) - 2));
    graphics.DrawString(text, length, m_boldCaption ? m_boldFont.get() : m_regularFont.get(), box, &format, &ink);
}

// Every mouse message goes to the tooltip first. A double click is handled as a press.
LRESULT CImageButton::OnMouseMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    if (m_tooltip) {
        MSG relayed{m_hWnd, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
        SendMessageW(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    }
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnLButtonDown(message, wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(message, wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        if (!m_hovering) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
            TrackMouseEvent(&track);
            m_hovering = true;
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        break;
    default:
        break;
    }
    handled = FALSE;
    return 0;
}

// Default processing comes first so the button can take the capture; m_pressed is set only if it
// did. The delay timer starts regardless, and OnTimer checks m_pressed when it fires.
void CImageButton::OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam)
{
    DefWindowProc(message, wParam, lParam);
    if (GetCapture() == m_hWnd) m_pressed = true;
    m_repeatFired = false;
    if (m_autoRepeat) SetTimer(m_hWnd, TIMER_REPEAT_DELAY, static_cast<UINT>(m_repeatDelay), nullptr);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

// A release after repeats tells the parent first, so that the click it produces does not act once more.
void CImageButton::OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_repeatFired) {
        m_repeatFired = false;
        SendMessageW(GetParent(m_hWnd), m_ignoreNextClickMessage, static_cast<WPARAM>(GetDlgCtrlID(m_hWnd)),
                     reinterpret_cast<LPARAM>(m_hWnd));
    }
    DefWindowProc(message, wParam, lParam);
}

LRESULT CImageButton::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    if (m_tooltip) ::DestroyWindow(m_tooltip);
    m_tooltip = nullptr;
    return 0;
}

LRESULT CImageButton::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&)
{
    m_hovering = false;
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

LRESULT CImageButton::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&)
{
    m_pressed = false;
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

LRESULT CImageButton::OnFocus(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}

LRESULT CImageButton::OnEnable(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

// The space bar never presses these buttons; the frame's accelerators still see the key.
LRESULT CImageButton::OnKey(UINT, WPARAM key, LPARAM, BOOL& handled)
{
    // Space key messages are marked handled so the button's default processing never sees them;
    // every other key goes on.
    if (key != VK_SPACE) handled = FALSE;
    return 0;
}

void CImageButton::SendCommand() noexcept
{
    SendMessageW(GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_hWnd), BN_CLICKED),
                 reinterpret_cast<LPARAM>(m_hWnd));
}

// E.g. with a 750 ms delay and 500 ms interval, holding for 2 seconds sends commands at 750, 1250
// and 1750 ms, then the release sends the ignore message. A click shorter than the delay sends no
// repeat.
LRESULT CImageButton::OnTimer(UINT, WPARAM id, LPARAM, BOOL&)
{
    switch (id) {
    case TIMER_FADE:
        InvalidateRect(m_hWnd, nullptr, FALSE);
        break;
    case TIMER_REPEAT_DELAY:
        KillTimer(m_hWnd, TIMER_REPEAT_DELAY);
        if (!m_pressed) break;
        m_repeatFired = true;
        SendCommand();
        SetTimer(m_hWnd, TIMER_REPEAT_INTERVAL, static_cast<UINT>(m_repeatInterval), nullptr);
        break;
    case TIMER_REPEAT_INTERVAL:
        if (m_pressed) {
            m_repeatFired = true;
            SendCommand();
        } else if (GetCapture() != m_hWnd) {
            KillTimer(m_hWnd, TIMER_REPEAT_INTERVAL);
        }
        break;
    default:
        break;
    }
    return 0;
}

// A move puts another part of the parent under the button.
LRESULT CImageButton::OnWindowPosChanging(UINT, WPARAM, LPARAM, BOOL& handled)
{
    m_backdropBrush.reset();
    handled = FALSE;
    return 0;
}

LRESULT CImageButton::OnPaint(UINT message, WPARAM wParam, LPARAM, BOOL&)
{
    PaintOrPrint(m_hWnd, message, wParam, [this](HDC dc) {
        if (m_style & StyleDoubleBuffered)
            PaintThroughBitmap(dc);
        else
            PaintButton(dc);
    });
    return 0;
}
