/*
 * Builds the menu panel dialog. When the dialog initialises, it stretches the skin background to
 * the client area once and loads three state images. Those images are shared by all six buttons,
 * each of which is subclassed from its kControls entry and given a tooltip. Background erasing
 * paints the pre-scaled bitmap. Static controls draw grey text transparently over it. Messages
 * chosen by IsPassedToParent are forwarded to the parent frame, and the frame's result is
 * returned.
 */
#include "Viewer/ui/bar/MenuPanelDlg.h"
#include "Framework/ResourceModule.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/ui/render/SkinImages.h"

namespace {
constexpr UINT kBackgroundPng = 207;
constexpr UINT kStatePngs[3] = {206, 205, 204};  // normal, hot, pushed
constexpr UINT kFirstTooltipString = 10155;

// The caller owns the returned bitmap; each caller here wraps it in a unique_ptr.
Gdiplus::Bitmap* LoadSkin(UINT id)
{
    return LoadPngResource(MAKEINTRESOURCEW(id), SkinResourceType, GetResourceInstance(), true);
}
}

CMenuPanelDlg::CMenuPanelDlg()
    : m_buttons{CSkinImageButton(CSkinImageButton::StyleHover | CSkinImageButton::StyleAutoSize),
                CSkinImageButton(CSkinImageButton::StyleHover | CSkinImageButton::StyleAutoSize),
                CSkinImageButton(CSkinImageButton::StyleHover | CSkinImageButton::StyleAutoSize),
                CSkinImageButton(CSkinImageButton::StyleHover | CSkinImageButton::StyleAutoSize),
                CSkinImageButton(CSkinImageButton::StyleHover | CSkinImageButton::StyleAutoSize),
                CSkinImageButton(CSkinImageButton::StyleHover | CSkinImageButton::StyleAutoSize)}
{
}

CMenuPanelDlg::~CMenuPanelDlg() = default;

LRESULT CMenuPanelDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    // The skin's background, stretched once to the panel's size.
    if (std::unique_ptr<Gdiplus::Bitmap> image{LoadSkin(kBackgroundPng)}) {
        RECT client{};
        GetClientRect(m_hWnd, &client);
        HDC dc = GetDC(m_hWnd);
        {
            Gdiplus::Graphics reference(dc);
            // The bitmap takes its format from the window's DC and already has the client's size,
            // so each erase draws it 1:1 with no bicubic scaling. If creation fails, m_background
            // stays null.
            auto background = std::make_unique<Gdiplus::Bitmap>(client.right, client.bottom, &reference);
            if (background->GetLastStatus() == Gdiplus::Ok) {
                Gdiplus::Graphics graphics(background.get());
                graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
                graphics.DrawImage(image.get(), 0, 0, client.right, client.bottom);
                m_background = std::move(background);
            }
        }
        ReleaseDC(m_hWnd, dc);
    }
    for (size_t i = 0; i < m_states.size(); ++i) m_states[i].reset(LoadSkin(kStatePngs[i]));
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        HWND control = GetDlgItem(m_hWnd, kControls[i]);
        if (!control || !m_buttons[i].SubclassButton(control)) continue;
        // All buttons share the dialog's background and state bitmaps, which the dialog keeps
        // owning. A control that is missing or fails to subclass gets neither images nor a
        // tooltip.
        m_buttons[i].SetButtonImages(m_background.get(), m_states[0].get(), m_states[2].get(), m_states[1].get(),
                                     nullptr);
        // Tooltip string ids follow the order of kControls. For example, the sixth control, 57665,
        // uses string 10160.
        m_buttons[i].SetToolTipText(LoadUiString(kFirstTooltipString + static_cast<UINT>(i)));
    }
    return TRUE;
}

LRESULT CMenuPanelDlg::OnEraseBackground(UINT, WPARAM dc, LPARAM, BOOL&)
{
    // Returning 1 even with no background tells the system the erase is done, so no default fill
    // is drawn.
    if (!m_background) return 1;
    Gdiplus::Graphics graphics(reinterpret_cast<HDC>(dc));
    graphics.DrawImage(m_background.get(), 0, 0, static_cast<INT>(m_background->GetWidth()),
                       static_cast<INT>(m_background->GetHeight()));
    return 1;
}

LRESULT CMenuPanelDlg::OnCtlColorStatic(UINT, WPARAM dc, LPARAM control, BOOL&)
{
    const bool enabled = IsWindowEnabled(reinterpret_cast<HWND>(control)) != FALSE;
    // Enabled statics get light grey text (192) and disabled ones a darker grey (160). Transparent
    // mode and the null brush let the skin show behind the text.
    SetTextColor(reinterpret_cast<HDC>(dc), enabled ? RGB(192, 192, 192) : RGB(160, 160, 160));
    SetBkMode(reinterpret_cast<HDC>(dc), TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

LRESULT CMenuPanelDlg::OnForward(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    HWND frame = GetParent(m_hWnd);
    // Only WM_COMMAND is dropped while the frame is disabled. Notifications and colour queries
    // still reach the frame, and its reply becomes this dialog's result.
    if (message == WM_COMMAND && !IsWindowEnabled(frame)) return 0;
    return SendMessageW(frame, message, wParam, lParam);
}
