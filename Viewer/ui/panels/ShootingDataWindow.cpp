/*
 * Paints the shooting-data panel. Each paint rebuilds the heading and block from the readable
 * record, sets the panel's lowest opacity from them, and draws both texts twice: a light shadow,
 * then black text over it. The panel's look fixes its class, title, placement value, menu, size,
 * corner, gradient and show setting, and the fonts and brushes are made once together with the
 * object.
 */
#include "Viewer/ui/panels/ShootingDataWindow.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/core/OsVersion.h"
#include "Viewer/ui/panels/ShootingDataText.h"

namespace {
// Size 365x73 at 96 DPI, default corner bottom right, and a gradient from the first colour at the
// top to the second at the bottom.
const CPanelWindow::Look kShootingDataLook{L"Lumenfold_ImageMetadata",
                                           L"Shooting Data",
                                           L"ShootingDataWindow",
                                           237,
                                           {365, 73},
                                           true,
                                           0xFFE6E6E6,
                                           0xFFA0A0A0,
                                           &AppSettings::ShowShootingData,
                                           830.0};

// The heading's height in its font, measured once for the process: every heading has the same.
float g_headingHeight = 0.0f;
}

// Either font may be null when creation fails; Paint then stops once it has set the opacity.
struct CShootingDataWindow::DrawingObjects {
    std::unique_ptr<Gdiplus::Font> headingFont = CreatePanelHeadingFont();
    std::unique_ptr<Gdiplus::Font> textFont = CreatePanelFont(L"Verdana", 8.5f, Gdiplus::FontStyleRegular);
    Gdiplus::SolidBrush textBrush{Gdiplus::Color(0xFF000000)};
    Gdiplus::SolidBrush shadowBrush{Gdiplus::Color(0x60EBEBEB)};
};

CShootingDataWindow::CShootingDataWindow()
    : CPanelWindow(kShootingDataLook), m_objects(std::make_unique<DrawingObjects>())
{
}

CShootingDataWindow::~CShootingDataWindow() = default;

void CShootingDataWindow::Paint(HDC, Gdiplus::Graphics& graphics, const RECT& client)
{
    // Each stage stores its own value in LastActivityCode, so the value left behind shows the last
    // stage reached.
    LastActivityCode = 800.0;
    DrawingObjects& o = *m_objects;
    const ShootingDataText text = BuildShootingDataText(ReadableInformation(), m_numbers);
    LastActivityCode = 820.0;
    // Set before the font check, so the fade follows the content even when nothing can be drawn.
    SetOpacityLimits(text.minOpacity);
    if (!o.headingFont || !o.textFont) return;

    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    // No wrapping and ellipsis trimming: each CR LF line of the block stays on one line, and a
    // long line ends in an ellipsis at the width.
    format.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap);
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    // Measured from whichever heading is painted first; zero means it has not been measured yet.
    if (g_headingHeight == 0.0f) {
        Gdiplus::RectF bounds;
        graphics.MeasureString(text.heading.c_str(), static_cast<INT>(text.heading.size()), o.headingFont.get(),
                               Gdiplus::PointF(0.0f, 0.0f), &format, &bounds);
        g_headingHeight = bounds.Height;
    }
    LastActivityCode = 825.0;
    const bool vista = IsVistaOrLater();
    float x = static_cast<float>(client.left + 5);
    // On Vista and later the heading sits 2 pixels above the client's top with its shadow 1 pixel
    // down and right; earlier systems draw the shadow at the position, the text 1 pixel up and
    // left, and move the block 3 pixels down and 1 pixel right.
    float headingTop = static_cast<float>(vista ? client.top - 2 : client.top + 3);
    // The block starts just below the heading's measured height.
    float blockTop = g_headingHeight;
    // The width leaves 5 pixels on the left and 7 on the right.
    const float width = static_cast<float>(client.right - client.left - 12);
    const INT headingLength = static_cast<INT>(text.heading.size());
    if (vista) {
        graphics.DrawString(text.heading.c_str(), headingLength, o.headingFont.get(),
                            Gdiplus::RectF(x + 1.0f, headingTop + 1.0f, width, g_headingHeight), &format, &o.shadowBrush);
        graphics.DrawString(text.heading.c_str(), headingLength, o.headingFont.get(),
                            Gdiplus::RectF(x, headingTop, width, g_headingHeight), &format, &o.textBrush);
    } else {
        graphics.DrawString(text.heading.c_str(), headingLength, o.headingFont.get(),
                            Gdiplus::RectF(x, headingTop, width, g_headingHeight), &format, &o.shadowBrush);
        graphics.DrawString(text.heading.c_str(), headingLength, o.headingFont.get(),
                            Gdiplus::RectF(x - 1.0f, headingTop - 1.0f, width, g_headingHeight), &format, &o.textBrush);
        x = static_cast<float>(client.left + 6);
        blockTop += 3.0f;
    }
    if (text.block.empty()) return;
    // The block takes the rest of the client's height, down to its bottom.
    const float height = static_cast<float>(client.bottom) - blockTop;
    const INT blockLength = static_cast<INT>(text.block.size());
    graphics.DrawString(text.block.c_str(), blockLength, o.textFont.get(),
                        Gdiplus::RectF(x + 1.0f, blockTop + 1.0f, width, height), &format, &o.shadowBrush);
    graphics.DrawString(text.block.c_str(), blockLength, o.textFont.get(), Gdiplus::RectF(x, blockTop, width, height),
                        &format, &o.textBrush);
    LastActivityCode = 828.0;
}
