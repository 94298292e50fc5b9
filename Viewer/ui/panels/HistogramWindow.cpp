/*
 * Draws the RGB histogram panel on top of CPanelWindow's background and fade. Paint reads the
 * picture record through ReadableInformation and works out one divisor per channel. It draws a
 * grid and frame, then DrawChannels fills and outlines one clipped path per channel, and
 * DrawMarkers adds the end markers. DrawTexts finishes with the caption and size line. With no
 * record, no histogram flag or all-zero maxima, Paint writes the "no histogram" message and uses a
 * lower minimum opacity. Fonts, pens, brushes and marker bitmaps are made once in DrawingObjects
 * and reused by every paint.
 */
#include "Viewer/ui/panels/HistogramWindow.h"
#include "Framework/ResourceModule.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/core/OsVersion.h"
#include "Viewer/ui/render/SkinImages.h"
#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {
constexpr UINT kNoHistogramString = 10090;
constexpr UINT kCompressedString = 10177;
constexpr UINT kLinearString = 10178;
constexpr UINT kPerChannelString = 10179;
constexpr UINT kRightMarkerPng = 230;
constexpr UINT kLeftMarkerPng = 231;
// Minimum opacity given to SetOpacityLimits: the shown value when a histogram is drawn, the empty
// value when the message is shown.
constexpr float kShownOpacity = 0.78f;
constexpr float kEmptyOpacity = 0.57f;
// Bins per channel: the channel arrays are indexed 0 to 255.
constexpr int kBins = 256;

// Rounds by adding 0.5 and truncating, which is correct only for values that are not negative,
// such as the DPI-scaled sizes here.
int Rounded(float value)
{
    return static_cast<int>(value + 0.5f);
}

// {283, 129} is the panel's size at 96 DPI, which Toggle scales to the view's DPI. 730.0 is the
// activity code that SetImageInfo records, with 731 on refresh.
const CPanelWindow::Look kHistogramLook{L"Lumenfold_Histogram",
                                        L"RGB Histogram",
                                        L"HistogramWindow",
                                        240,
                                        {283, 129},
                                        false,
                                        0xFFEBEBEB,
                                        0xFF9B9B9B,
                                        &AppSettings::ShowHistogram,
                                        730.0};

std::unique_ptr<Gdiplus::Pen> ChannelPen(Gdiplus::ARGB colour)
{
    auto pen = std::make_unique<Gdiplus::Pen>(Gdiplus::Color(colour), 1.8f);
    // A miter limit of 1 keeps joins at sharp peaks of the 1.8-wide outline from reaching far past
    // the points.
    pen->SetMiterLimit(1.0f);
    return pen;
}

const uint32_t* ChannelBins(const HistogramData& data, int channel)
{
    // Any channel other than 0 or 1 gives the blue bins.
    return channel == 0 ? data.red : channel == 1 ? data.green : data.blue;
}

// Text with the shadow one pixel down and right, then the ink.
void DrawShadowedText(Gdiplus::Graphics& graphics, const std::wstring& text, const Gdiplus::Font& font,
                      const Gdiplus::RectF& box, const Gdiplus::StringFormat& format, const Gdiplus::Brush& shadow,
                      const Gdiplus::Brush& ink)
{
    const Gdiplus::RectF shifted(box.X + 1.0f, box.Y + 1.0f, box.Width, box.Height);
    const INT length = static_cast<INT>(text.size());
    graphics.DrawString(text.c_str(), length, &font, shifted, &format, &shadow);
    graphics.DrawString(text.c_str(), length, &font, box, &format, &ink);
}
}

// Built once when the window object is constructed. A font or marker bitmap that is null is
// skipped at draw time.
struct CHistogramWindow::DrawingObjects {
    std::unique_ptr<Gdiplus::Font> captionFont = CreatePanelFont(L"Verdana", 8.5f, Gdiplus::FontStyleRegular);
    std::unique_ptr<Gdiplus::Font> messageFont = CreatePanelHeadingFont();
    Gdiplus::SolidBrush textBrush{Gdiplus::Color(0xFF000000)};
    Gdiplus::SolidBrush shadowBrush{Gdiplus::Color(0x60EBEBEB)};
    std::unique_ptr<Gdiplus::Pen> channelPens[3] = {ChannelPen(0xEEFF0011), ChannelPen(0xEE2FFF12), ChannelPen(0xEE0035FF)};
    Gdiplus::SolidBrush channelFills[3] = {Gdiplus::SolidBrush(Gdiplus::Color(0x76FF0011)),
                                           Gdiplus::SolidBrush(Gdiplus::Color(0x8600AE02)),
                                           Gdiplus::SolidBrush(Gdiplus::Color(0x660035FF))};
    Gdiplus::Pen gridPen{Gdiplus::Color(0x40646464), 1.0f};
    Gdiplus::Pen quarterPen{Gdiplus::Color(0x38646464), 1.0f};
    Gdiplus::Pen framePen{Gdiplus::Color(0xFF787878), 1.2f};
    std::unique_ptr<Gdiplus::Bitmap> rightMarker{
        LoadPngResource(MAKEINTRESOURCEW(kRightMarkerPng), SkinResourceType, GetResourceInstance(), true)};
    std::unique_ptr<Gdiplus::Bitmap> leftMarker{
        LoadPngResource(MAKEINTRESOURCEW(kLeftMarkerPng), SkinResourceType, GetResourceInstance(), true)};

    // The quarter lines are dashed; the centre and third lines drawn with gridPen stay solid.
    DrawingObjects() { quarterPen.SetDashStyle(Gdiplus::DashStyleDash); }
};

// At 96 DPI the plot is left 13, top 9, width 256, height 100, bottom 109. At 144 DPI it is left
// 20 (19.5 rounded up), top 14, width 384, height 150, bottom 164.
HistogramGeometry MakeHistogramGeometry(int dpiX, int dpiY) noexcept
{
    const float sx = static_cast<float>(dpiX) * (1.0f / 96.0f);
    const float sy = static_cast<float>(dpiY) * (1.0f / 96.0f);
    HistogramGeometry plot{sx, Rounded(sx * 13.0f), Rounded(sy * 9.0f), Rounded(sx * 256.0f), Rounded(sy * 100.0f), 0};
    plot.bottom = plot.top + plot.height;
    return plot;
}

// The double square root can be off by one for large values, so the two loops correct it using
// 64-bit products. Example: 17 gives 4, because 16 <= 17 < 25.
uint32_t IntegerSquareRoot(uint32_t value) noexcept
{
    auto root = static_cast<uint32_t>(std::sqrt(static_cast<double>(value)));
    while (static_cast<uint64_t>(root) * root > value) --root;
    while (static_cast<uint64_t>(root + 1) * (root + 1) <= value) ++root;
    return root;
}

// Example with height 100 and bottom 109: linear count 50 over divisor 200 gives 25, so y is 84.
// Compressed count 400 gives root 20, over divisor 40 gives 50, so y is 59. A divisor of 0 is
// treated as 1.
int HistogramBarY(const HistogramGeometry& plot, uint32_t count, uint32_t divisor, bool compressed) noexcept
{
    const uint64_t scaled = compressed ? IntegerSquareRoot(count) : count;
    return plot.bottom - static_cast<int>(scaled * static_cast<uint64_t>(plot.height) / std::max(divisor, 1u));
}

std::wstring HistogramCaption(bool compressed, bool perChannel)
{
    std::wstring caption = L"R,G,B (" + LoadUiString(compressed ? kCompressedString : kLinearString);
    if (perChannel) caption += L", " + LoadUiString(kPerChannelString);
    caption += L")";
    // Cut to at most 127 characters.
    return caption.substr(0, 127);
}

std::wstring HistogramSizeLine(const ImageInfo& information)
{
    const double pixels = static_cast<double>(information.width) * information.height;
    // 100,000 pixels or more are shown in megapixels. Example: 3000x2000 gives "6.0MP", while
    // 200x300 gives "60.0KP".
    const bool mega = pixels >= 100000.0;
    wchar_t text[128]{};
    swprintf(text, std::size(text), mega ? L"%dbpp, %.1fMP%ls" : L"%dbpp, %.1fKP%ls",
             static_cast<int>(information.bitsPerPixel), pixels * (mega ? 0.000001 : 0.001),
             information.downscaled ? L"*" : L"");
    return text;
}

CHistogramWindow::CHistogramWindow() : CPanelWindow(kHistogramLook), m_objects(std::make_unique<DrawingObjects>()) {}

CHistogramWindow::~CHistogramWindow() = default;

void CHistogramWindow::Paint(HDC dc, Gdiplus::Graphics& graphics, const RECT& client)
{
    LastActivityCode = 700.0;
    DrawingObjects& o = *m_objects;
    const HistogramGeometry plot = MakeHistogramGeometry(GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY));
    const bool compressed = AppSettings::EnableHistogramDataCompression != 0;
    const bool perChannel = AppSettings::EnablePerChannelHistogramNormalization != 0;

    LastActivityCode = 701.0;
    // A record that cannot be read any more counts as none.
    const ImageInfo* info = ReadableInformation();
    // Histogram data counts only when the record's flag says it was computed.
    const HistogramData* data = info && (info->flags & ImageInfoHistogram) ? &info->histogram : nullptr;
    const uint32_t largest = data ? std::max({data->redMax, data->greenMax, data->blueMax}) : 0;
    // All-zero maxima are treated like no histogram, which also keeps every divisor at least 1.
    const bool hasHistogram = largest != 0;
    uint32_t divisors[3] = {1, 1, 1};
    // Example: maxima 900, 400 and 100 without per-channel scaling give 900 for all three
    // channels, or 30 when compressed. With per-channel scaling they give 900, 400 and 100, or 30,
    // 20 and 10.
    if (hasHistogram) {
        const uint32_t maxima[3] = {data->redMax, data->greenMax, data->blueMax};
        for (int c = 0; c < 3; ++c) {
            const uint32_t divisor = std::max(perChannel ? maxima[c] : largest, 1u);
            divisors[c] = compressed ? std::max(IntegerSquareRoot(divisor), 1u) : divisor;
        }
    }

    LastActivityCode = 705.0;
    const int w = plot.width;
    const int h = plot.height;
    const auto line = [&graphics](Gdiplus::Pen* pen, int x1, int y1, int x2, int y2) {
        graphics.DrawLine(pen, x1, y1, x2, y2);
    };
    // Dashed lines at a quarter and three quarters of the height, solid lines at half the height
    // and at each third of the width.
    line(&o.quarterPen, plot.left, plot.top + h / 4, plot.left + w - 1, plot.top + h / 4);
    line(&o.gridPen, plot.left, plot.top + h / 2, plot.left + w - 1, plot.top + h / 2);
    line(&o.quarterPen, plot.left, plot.top + 3 * h / 4, plot.left + w - 1, plot.top + 3 * h / 4);
    line(&o.gridPen, plot.left + w / 3, plot.top, plot.left + w / 3, plot.bottom - 1);
    line(&o.gridPen, plot.left + 2 * w / 3, plot.top, plot.left + 2 * w / 3, plot.bottom - 1);

    int frameTop = plot.top;
    int frameHeight = h;
    if (hasHistogram) {
        LastActivityCode = 707.0;
        DrawChannels(graphics, *data, plot, divisors);
        // Grown by a pixel above and below so it surrounds the clip region DrawChannels used, top
        // - 1 to bottom + 1.
        frameTop = plot.top - 1;
        frameHeight = h + 2;
    }
    LastActivityCode = 710.0;
    graphics.DrawRectangle(&o.framePen, plot.left - 1, frameTop, w + 1, frameHeight);
    const int frameBottom = frameTop + frameHeight;

    if (hasHistogram) {
        // The markers are drawn after the frame so they sit over its edges.
        DrawMarkers(graphics, *data, plot, divisors, compressed);
        SetOpacityLimits(kShownOpacity);
    } else {
        LastActivityCode = 713.0;
        Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        const int messageTop = IsVistaOrLater() ? plot.top - 3 : plot.top - 1;
        const Gdiplus::RectF box(static_cast<float>(plot.left - 1), static_cast<float>(messageTop),
                                 static_cast<float>(w + 1), static_cast<float>(h));
        if (o.messageFont)
            DrawShadowedText(graphics, LoadUiString(kNoHistogramString), *o.messageFont, box, format, o.shadowBrush,
                             o.textBrush);
        SetOpacityLimits(kEmptyOpacity);
    }
    // The caption is drawn in both cases, below wherever the frame ended.
    DrawTexts(graphics, info, plot, client, frameBottom, compressed, perChannel);
    LastActivityCode = 719.0;
}

void CHistogramWindow::DrawChannels(Gdiplus::Graphics& graphics, const HistogramData& data,
                                    const HistogramGeometry& plot, const uint32_t (&divisors)[3])
{
    DrawingObjects& o = *m_objects;
    const bool compressed = AppSettings::EnableHistogramDataCompression != 0;
    int xs[kBins];
    xs[0] = plot.left;
    // The bin x positions are computed once and shared by all three channels. Bin 0 sits at the
    // plot's left edge.
    for (int i = 1; i < kBins; ++i) xs[i] = static_cast<int>(static_cast<float>(i) * plot.scaleX + plot.left + 0.5f);
    // The path's bottom corners lie below the clip region, so its closing edge is cut away and
    // only the filled area and the upper outline show.
    const int below = plot.bottom + 3;
    // Clipped to the plot plus one pixel above and below, so tall bins cannot spill over the
    // panel.
    graphics.SetClip(Gdiplus::Rect(plot.left, plot.top - 1, plot.width, plot.height + 2));
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    for (int c = 0; c < 3; ++c) {
        const uint32_t* bins = ChannelBins(data, c);
        Gdiplus::GraphicsPath path;
        int previousY = HistogramBarY(plot, bins[0], divisors[c], compressed);
        // The path starts one pixel left of the plot and climbs to bin 0's height before tracing
        // across, so the leftmost bin shows as a flat step.
        path.AddLine(plot.left - 1, below, plot.left - 1, previousY);
        path.AddLine(plot.left - 1, previousY, plot.left, previousY);
        for (int i = 1; i < kBins; ++i) {
            const int y = HistogramBarY(plot, bins[i], divisors[c], compressed);
            path.AddLine(xs[i - 1], previousY, xs[i], y);
            previousY = y;
        }
        // After the last bin, the path runs flat to the plot's right edge, then drops outside the
        // clip to close.
        path.AddLine(xs[kBins - 1], previousY, plot.left + plot.width, previousY);
        path.AddLine(plot.left + plot.width, previousY, plot.left + plot.width + 1, below);
        path.CloseFigure();
        // A channel whose path failed to build is skipped, and the other channels are still drawn.
        if (path.GetLastStatus() != Gdiplus::Ok) continue;
        graphics.FillPath(&o.channelFills[c], &path);
        graphics.DrawPath(o.channelPens[c].get(), &path);
    }
    // Restored so the frame, markers and text drawn later are neither clipped nor offset.
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeDefault);
    graphics.ResetClip();
}

void CHistogramWindow::DrawMarkers(Gdiplus::Graphics& graphics, const HistogramData& data,
                                   const HistogramGeometry& plot, const uint32_t (&divisors)[3], bool compressed)
{
    LastActivityCode = 711.0;
    DrawingObjects& o = *m_objects;
    // Starting at the bottom and taking the minimum picks the highest point among the three
    // channels' first bins, and then their last bins.
    int firstY = plot.bottom;
    int lastY = plot.bottom;
    for (int c = 0; c < 3; ++c) {
        const uint32_t* bins = ChannelBins(data, c);
        firstY = std::min(firstY, HistogramBarY(plot, bins[0], divisors[c], compressed));
        lastY = std::min(lastY, HistogramBarY(plot, bins[kBins - 1], divisors[c], compressed));
    }
    if (Gdiplus::Bitmap* marker = o.leftMarker.get()) {
        const int width = static_cast<int>(marker->GetWidth());
        const int height = static_cast<int>(marker->GetHeight());
        // The left marker sits just outside the frame's left edge, centred one pixel above that
        // height.
        graphics.DrawImage(marker, plot.left - 1 - width, firstY - height / 2 - 1, width, height);
    }
    if (Gdiplus::Bitmap* marker = o.rightMarker.get()) {
        const int width = static_cast<int>(marker->GetWidth());
        const int height = static_cast<int>(marker->GetHeight());
        graphics.DrawImage(marker, plot.left + plot.width + 1, lastY - height / 2 - 1, width, height);
    }
}

void CHistogramWindow::DrawTexts(Gdiplus::Graphics& graphics, const ImageInfo* info, const HistogramGeometry& plot,
                                 const RECT& client, int frameBottom, bool compressed, bool perChannel)
{
    LastActivityCode = 715.0;
    DrawingObjects& o = *m_objects;
    // Without the caption font, neither line is drawn.
    if (!o.captionFont) return;
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    // One box under the frame holds both lines: the caption aligned near and the size aligned far,
    // each trimmed with an ellipsis when it overflows.
    const Gdiplus::RectF box(static_cast<float>(plot.left - 1), static_cast<float>(frameBottom + 3),
                             static_cast<float>(plot.width + 1),
                             static_cast<float>(client.bottom - client.top - frameBottom));
    DrawShadowedText(graphics, HistogramCaption(compressed, perChannel), *o.captionFont, box, format, o.shadowBrush,
                     o.textBrush);
    // The size needs no histogram: a picture without one still shows it.
    if (!info || info->width == 0 || info->height == 0) return;
    format.SetAlignment(Gdiplus::StringAlignmentFar);
    DrawShadowedText(graphics, HistogramSizeLine(*info), *o.captionFont, box, format, o.shadowBrush, o.textBrush);
}
