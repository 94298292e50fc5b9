/*
 * Base for the floating panels: a layered tool popup without activation, with a rounded-rectangle
 * shape and a vertical gradient background. Toggle creates or destroys the window and writes the
 * panel's show setting. OnCreate restores the saved placement and OnDestroy saves it again.
 * Painting goes through a buffered paint or a memory bitmap, and PaintLayers draws the background
 * before the derived class's Paint on the same Graphics. The picture record is held as a pointer
 * and checked for readability before each use. Moves are snapped to the monitor's work area and
 * clamped.
 */
#include "Viewer/ui/panels/PanelWindow.h"
#include "Framework/MemoryProbe.h"
#include "Framework/ModalSeam.h"
#include "Framework/PaintMessage.h"
#include "Framework/ResourceModule.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/core/OsVersion.h"
#include "Viewer/core/WindowPlacement.h"
#include "Viewer/dialogs/DialogSkin.h"
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <utility>

namespace {
constexpr Gdiplus::ARGB kBackgroundArgb = 0xFFFFFFFF;
constexpr int kCornerRadius = 5;
constexpr float kBorderWidth = 1.5f;
constexpr DWORD kPanelStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kPanelExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW;
constexpr int kDefaultSnap = 4;

int Scaled(int extent, int dpi)
{
    // Example: 283 at 144 DPI is 1.5 x 283 = 424.5, which becomes 425.
    return static_cast<int>(static_cast<float>(dpi) * (1.0f / 96.0f) * static_cast<float>(extent) + 0.5f);
}

int Snapped(int position, int extent, LONG low, LONG high, int snap)
{
    // Example with area 0 to 1920 and snap 4: x = 3 becomes 0, and a 300-wide window at x = 1618
    // ends at 1918, within 2 of 1920, so it becomes 1620.
    if (std::abs(position - low) <= snap) return low;
    if (std::abs(position + extent - high) <= snap) return high - extent;
    return position;
}
}

std::unique_ptr<Gdiplus::GraphicsPath> CreateRoundedRectPath(int x, int y, int width, int height, int radius)
{
    auto path = std::make_unique<Gdiplus::GraphicsPath>();
    // Width and height are shortened by one so the right and bottom edges lie on the last pixel
    // row and column.
    const int w = width - 1;
    const int h = height - 1;
    const int d = 2 * radius;
    // The four corner arcs have a diameter of twice the radius and run clockwise from the top
    // left, joined by straight edges.
    path->AddArc(x, y, d, d, 180.0f, 90.0f);
    path->AddLine(x + radius, y, x + w - radius, y);
    path->AddArc(x + w - d, y, d, d, 270.0f, 90.0f);
    path->AddLine(x + w, y + radius, x + w, y + h - radius);
    path->AddArc(x + w - d, y + h - d, d, d, 0.0f, 90.0f);
    path->AddLine(x + w - radius, y + h, x + radius, y + h);
    path->AddArc(x, y + h - d, d, d, 90.0f, 90.0f);
    path->CloseFigure();
    return path;
}

std::unique_ptr<Gdiplus::Font> CreatePanelFont(const wchar_t* family, float points, int style)
{
    const Gdiplus::FontFamily named(family);
    // Falls back to the generic sans-serif family when the named family cannot be made.
    if (named.GetLastStatus() == Gdiplus::Ok)
        return std::make_unique<Gdiplus::Font>(&named, points, style, Gdiplus::UnitPoint);
    return std::make_unique<Gdiplus::Font>(Gdiplus::FontFamily::GenericSansSerif(), points, style, Gdiplus::UnitPoint);
}

std::unique_ptr<Gdiplus::Font> CreatePanelHeadingFont()
{
    return CreatePanelFont(IsVistaOrLater() ? L"Segoe UI" : L"MS Shell Dlg", 16.0f, Gdiplus::FontStyleBold);
}

void SnapToArea(int& x, int& y, int width, int height, const RECT& area, int snap) noexcept
{
    x = Snapped(x, width, area.left, area.right, snap);
    y = Snapped(y, height, area.top, area.bottom, snap);
}

CPanelWindow::CPanelWindow(const Look& look)
    : m_look(look), m_borderPen(std::make_unique<Gdiplus::Pen>(Gdiplus::Color(kBackgroundArgb), kBorderWidth))
{
}

CPanelWindow::~CPanelWindow()
{
    if (m_menu) DestroyMenu(m_menu);
}

void CPanelWindow::Toggle(HWND view)
{
    // An open panel is closed and its show setting cleared. Otherwise the panel is created, sized
    // to the view's DPI, and the setting is set to 1.
    if (IsWindow()) {
        DestroyWindow();
        *m_look.showSetting = 0;
        return;
    }
    HDC dc = GetDC(view);
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(view, dc);
    const int width = Scaled(m_look.size.cx, dpiX);
    const int height = Scaled(m_look.size.cy, dpiY);
    RECT viewRect{};
    GetWindowRect(view, &viewRect);
    // The initial rectangle is 8 pixels in from the view's right edge and from its top, or from
    // its bottom when the look asks for the bottom corner.
    const int left = viewRect.right - width - 8;
    const int top = m_look.bottomCorner ? viewRect.bottom - height - 8 : viewRect.top + 8;
    const RECT rect{left, top, left + width, top + height};
    const WindowClassInfo info{m_look.className, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                               reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), IDC_ARROW};
    // If the class cannot be registered or the window cannot be created, the function returns
    // before the show setting is touched.
    if (!RegisterWindowClass(info)) return;
    if (!CreateBound(info.name, view, &rect, m_look.title, kPanelStyle, kPanelExStyle, nullptr, nullptr)) return;
    // The size always comes back to this display's; the position stays where the placement put it.
    SetWindowPos(m_hWnd, nullptr, left, top, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
    RefreshImageInfo();
    StartFade();
    *m_look.showSetting = 1;
    // Activation goes back to the view's top-level window, so the panel never keeps the focus.
    SetActiveWindow(GetAncestor(view, GA_ROOT));
}

void CPanelWindow::SetImageInfo(const ImageInfo* information)
{
    LastActivityCode = m_look.activityCode;
    m_information = nullptr;
    // A null pointer is accepted silently. A non-null pointer that cannot be read is reported with
    // the activity code and dropped, so the panel paints as having no record.
    if (information && !IsReadableMemory(information, sizeof(ImageInfo))) {
        wchar_t text[64]{};
        swprintf(text, std::size(text), L"A bad pointer was passed. CheckPoint: %d",
                 static_cast<int>(m_look.activityCode));
        ShowMessageBox(m_hWnd, text, L"Lumenfold - Internal Error", MB_ICONHAND);
    } else {
        // Only the pointer is stored, so the record must stay valid while the panel may paint.
        m_information = information;
    }
    RefreshImageInfo();
}

const ImageInfo* CPanelWindow::ReadableInformation() const noexcept
{
    return IsReadableMemory(m_information, sizeof(ImageInfo)) ? m_information : nullptr;
}

void CPanelWindow::RefreshImageInfo()
{
    LastActivityCode = m_look.activityCode + 1;
    // Repaints only when there is a readable record; ClearImageInfo is the call that repaints the
    // empty state.
    if (!ReadableInformation() || !IsWindow()) return;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
}

void CPanelWindow::ClearImageInfo()
{
    m_information = nullptr;
    if (!IsWindow()) return;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
}

void CPanelWindow::SetOpacityLimits(float minimum)
{
    FadeState& fade = m_fade.State();
    fade.maxOpacity = 1.0f;
    fade.minOpacity = minimum;
    // A step of 1/32 of full opacity, restarted each time the limits are set.
    fade.step = 1.0f / 32.0f;
    StartFade();
}

void CPanelWindow::ActivateOwner() const noexcept
{
    if (HWND owner = Owner()) SetActiveWindow(owner);
}

// Painted whole into a buffer first, so the layered window never shows a half-drawn frame.
void CPanelWindow::PaintContent(HDC target, const CThemeHelper& theme)
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // A client area that is empty or inverted is not painted.
    if (client.right <= client.left || client.bottom <= client.top) return;
    if (IsVistaOrLater()) {
        BP_PAINTPARAMS parameters{sizeof parameters, 0, nullptr, nullptr};
        HDC buffer = nullptr;
        HPAINTBUFFER painting = theme.BeginBufferedPaint(target, &client, BPBF_COMPATIBLEBITMAP, &parameters, &buffer);
        if (painting && buffer) {
            PaintLayers(buffer, client);
            theme.EndBufferedPaint(painting, TRUE);
            return;
        }
        // A buffered paint that started without a usable buffer is ended without copying, and
        // painting falls back to the memory bitmap.
        if (painting) theme.EndBufferedPaint(painting, FALSE);
    }
    PaintThroughMemoryBitmap(target, client);
}

void CPanelWindow::PaintThroughMemoryBitmap(HDC target, const RECT& client)
{
    MemoryCanvas canvas(target, client.right - client.left, client.bottom - client.top);
    if (!canvas.Dc()) return;
    // Shifted so client coordinates land at the bitmap's origin, then reset before the copy.
    SetViewportOrgEx(canvas.Dc(), -client.left, -client.top, nullptr);
    PaintLayers(canvas.Dc(), client);
    SetViewportOrgEx(canvas.Dc(), 0, 0, nullptr);
    canvas.CopyTo(target, client.left, client.top);
}

// The background, then the panel's content over it.
void CPanelWindow::PaintLayers(HDC dc, const RECT& client)
{
    Gdiplus::Graphics graphics(dc);
    // If the Graphics object could not be made, nothing is drawn.
    if (graphics.GetLastStatus() != Gdiplus::Ok) return;
    PaintBackground(graphics, client);
    Paint(dc, graphics, client);
}

void CPanelWindow::PaintBackground(Gdiplus::Graphics& graphics, const RECT& client)
{
    graphics.Clear(Gdiplus::Color(kBackgroundArgb));
    // These quality settings stay on the Graphics object, so the derived class's Paint draws with
    // them too.
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // Built once from the first client size: the panel's size never changes while it lives.
    if (!m_roundedPath) m_roundedPath = CreateRoundedRectPath(client.left, client.top, width, height, kCornerRadius);
    if (!m_roundedPath || !m_borderPen) return;
    const Gdiplus::RectF box(0.0f, 0.0f, static_cast<float>(width - 1), static_cast<float>(height - 1));
    Gdiplus::LinearGradientBrush shade(box, Gdiplus::Color(m_look.topColour), Gdiplus::Color(m_look.bottomColour),
                                       Gdiplus::LinearGradientModeVertical);
    graphics.FillPath(&shade, m_roundedPath.get());
    graphics.DrawPath(m_borderPen.get(), m_roundedPath.get());
}

LRESULT CPanelWindow::OnPaint(UINT message, WPARAM wParam, LPARAM, BOOL&)
{
    PaintOrPrint(m_hWnd, message, wParam, [this](HDC dc) { PaintContent(dc); });
    return 0;
}

LRESULT CPanelWindow::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    m_fade.Reset(m_hWnd);
    RestoreWindowPlacement(m_hWnd, m_look.placementValue, HKEY_CURRENT_USER, true);
    // The panel starts fully transparent, and the fade raises its opacity.
    SetLayeredWindowAttributes(m_hWnd, 0, 0, LWA_ALPHA);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    constexpr int kRegionCorner = kCornerRadius + 2;
    // CreateRoundRectRgn leaves out the right and bottom edges, hence the +1. The corner ellipse
    // size is the drawing radius plus 2.
    SetWindowRgn(m_hWnd,
                 CreateRoundRectRgn(client.left, client.top, client.right + 1, client.bottom + 1, kRegionCorner,
                                    kRegionCorner),
                 FALSE);
    LoadContextMenu();
    ActivateOwner();
    return 0;
}

void CPanelWindow::LoadContextMenu()
{
    HMENU menu = LoadMenuW(GetResourceInstance(), MAKEINTRESOURCEW(m_look.menuId));
    // Loading the same handle again changes nothing; any other handle replaces the old menu, which
    // is destroyed.
    if (menu == m_menu) return;
    if (m_menu) DestroyMenu(m_menu);
    m_menu = menu;
}

LRESULT CPanelWindow::OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
{
    m_fade.Reset(m_hWnd);
    SaveWindowPlacement(m_hWnd, m_look.placementValue);
    ActivateOwner();
    return 0;
}

LRESULT CPanelWindow::OnWindowPosChanging(UINT, WPARAM, LPARAM position, BOOL& handled)
{
    // Left unhandled so default processing continues with the changed position.
    handled = FALSE;
    auto* pos = reinterpret_cast<WINDOWPOS*>(position);
    RECT current{};
    GetWindowRect(m_hWnd, &current);
    // A move alone carries no size: the window keeps the one it has.
    const int width = (pos->flags & SWP_NOSIZE) ? current.right - current.left : pos->cx;
    const int height = (pos->flags & SWP_NOSIZE) ? current.bottom - current.top : pos->cy;
    MONITORINFO monitor{sizeof monitor};
    GetMonitorInfoW(MonitorFromRect(&current, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT area = monitor.rcWork;
    // Edges snap to the work area shrunk by one pixel. The snap distance is the sizing frame minus
    // 1, capped at 4; for example, a frame of 4 gives 3.
    InflateRect(&area, -1, -1);
    const int frame = GetSystemMetrics(SM_CXSIZEFRAME) - 1;
    const int snap = frame < kDefaultSnap ? frame : kDefaultSnap;
    SnapToArea(pos->x, pos->y, width, height, area, snap);
    const RECT clamped = ClampRectToMonitor(RECT{pos->x, pos->y, pos->x + width, pos->y + height});
    pos->x = clamped.left;
    pos->y = clamped.top;
    // Snapped again after clamping so a clamped position still sticks to an edge it has come near.
    SnapToArea(pos->x, pos->y, width, height, area, snap);
    return 0;
}

LRESULT CPanelWindow::OnMouseWheel(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // The wheel is passed to the owner; with no owner the message is left to default processing.
    HWND owner = Owner();
    if (!owner) {
        handled = FALSE;
        return 0;
    }
    return SendMessageW(owner, WM_MOUSEWHEEL, wParam, lParam);
}

LRESULT CPanelWindow::OnContextMenu(UINT, WPARAM, LPARAM point, BOOL&)
{
    const POINT at = ContextMenuPoint(point);
    // Shows the menu resource's first submenu, or passes null when no menu was loaded.
    TrackPopup(m_menu ? GetSubMenu(m_menu, 0) : nullptr, 0, at.x, at.y, Owner());
    return 0;
}
