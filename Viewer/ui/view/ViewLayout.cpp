/*
 * Lays out the picture in one of three modes. LayoutView picks the magnifier when it is on with a
 * nonzero percent. It fits the picture to the client when the mode is not 1:1 and the picture is
 * larger than the client or may be stretched. Otherwise it centres or crops at 1:1. In magnifier
 * and 1:1 modes the caller's pan offsets, in picture pixels, move the source and are clamped in
 * place. CenterPanOnAnchor sets those offsets when a zoom state changes, reading and updating the
 * saved fit rectangle. PictureCanPan tells whether the result can be dragged.
 */
#include "Viewer/ui/view/ViewLayout.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Two ways of halving that differ at odd negative sizes, both part of where pictures land.
int ShiftHalf(int value) noexcept { return value >> 1; }
// ShiftHalf(-3) is -2 with an arithmetic shift while DivHalf(-3) is -1, so the two place odd
// negative sizes one pixel apart.
int DivHalf(int value) noexcept { return value / 2; }

int PercentOf(int scaled, int original) noexcept
{
    if (original == 0) return 100;
    // Rounds half up: 150 of 400 gives 37.5 + 0.5, which truncates to 38.
    return static_cast<int>(static_cast<float>(scaled) * 100.0f / static_cast<float>(original) + 0.5f);
}

// Keeps one axis of the source inside the picture, writing the correction back into the pan.
void ClampAxis(LONG& low, LONG& high, int& pan, int extent, bool overflows) noexcept
{
    // Example on an extent of 1000: a source of [-50, 750] with pan -100 becomes [0, 800] with pan
    // -50.
    if (pan == 0 || !overflows) return;
    if (low < 0) {
        pan -= low;
        high -= low;
        low = 0;
    }
    if (high > extent) {
        pan += extent - high;
        low -= high - extent;
        high = extent;
    }
}

void PanAndClamp(RECT& source, int width, int height, bool wide, bool tall, int& panX, int& panY) noexcept
{
    OffsetRect(&source, panX, panY);
    ClampAxis(source.left, source.right, panX, width, wide);
    ClampAxis(source.top, source.bottom, panY, height, tall);
}

void LayoutMagnifier(const ViewLayoutInput& in, ViewLayoutResult& out, int& panX, int& panY) noexcept
{
    const RECT& c = in.client;
    const int cw = c.right - c.left;
    const int ch = c.bottom - c.top;
    const float percent = static_cast<float>(in.magnifierPercent);
    const float zoomedWidth = static_cast<float>(in.width) * percent * 0.01f;
    const float zoomedHeight = static_cast<float>(in.height) * percent * 0.01f;
    out.zoomPercentage = static_cast<int>(in.magnifierPercent);

    // Example: a 1000 x 800 picture in a 500 x 400 client at 200 % zooms to 2000 x 1600. That is
    // offset by (-750, -600), and the destination becomes the whole client. The source is then 250
    // x 200, offset by (375, 300) to the picture's middle.
    RECT zoomed{0, 0, static_cast<LONG>(zoomedWidth), static_cast<LONG>(zoomedHeight)};
    OffsetRect(&zoomed, ShiftHalf(static_cast<int>(static_cast<float>(cw) - zoomedWidth)),
               ShiftHalf(static_cast<int>(static_cast<float>(ch) - zoomedHeight)));
    // A zoomed rectangle that misses the client leaves an empty destination, and so an empty
    // source.
    if (!IntersectRect(&out.destination, &c, &zoomed)) SetRectEmpty(&out.destination);

    const int sw = static_cast<int>(static_cast<float>(out.destination.right - out.destination.left) * 100.0f / percent);
    const int sh = static_cast<int>(static_cast<float>(out.destination.bottom - out.destination.top) * 100.0f / percent);
    RECT& s = out.source;
    s = {0, 0, sw, sh};
    OffsetRect(&s, ShiftHalf(in.width - sw), ShiftHalf(in.height - sh));
    // These clamps keep the centred source within the picture's bounds.
    if (s.left < 0) s.left = 0;
    if (s.top < 0) s.top = 0;
    if (s.right > in.width) s.right = in.width;
    if (s.bottom > in.height) s.bottom = in.height;

    const bool wide = zoomedWidth > static_cast<float>(cw);
    const bool tall = zoomedHeight > static_cast<float>(ch);
    // A pan on an axis that does not overflow the client is dropped, so it cannot shift a picture
    // that fits.
    if (!wide) panX = 0;
    if (!tall) panY = 0;
    PanAndClamp(s, in.width, in.height, wide, tall, panX, panY);
}

// One axis of a 1:1 layout: a picture narrower than the client is centred, a wider one is cut to
// the client from its middle.
void LayoutOneToOneAxis(int extent, LONG clientLow, int clientExtent, LONG& sourceLow, LONG& sourceHigh,
                        LONG& destinationLow, LONG& destinationHigh) noexcept
{
    if (extent <= clientExtent) {
        sourceLow = 0;
        sourceHigh = extent;
        destinationLow = clientLow + ShiftHalf(clientExtent - extent);
        destinationHigh = destinationLow + extent;
    } else {
        sourceLow = ShiftHalf(extent - clientExtent);
        sourceHigh = sourceLow + clientExtent;
    }
}

}  // namespace

int FitRectToBounds(const RECT& source, const RECT& bounds, RECT& destination, int& percentage) noexcept
{
    const int sw = source.right - source.left;
    const int sh = source.bottom - source.top;
    const int bw = bounds.right - bounds.left;
    const int bh = bounds.bottom - bounds.top;
    if (sw <= 0 || sh <= 0) {
        destination = {bounds.left, bounds.top, bounds.left, bounds.top};
        percentage = 100;
        return 1;
    }
    int left = bounds.left, top = bounds.top, width = bw, height = bh;
    // Compares aspect ratios by cross-multiplying in 64 bits, which needs no division. Example: a
    // 4000 x 3000 source in 800 x 500 bounds takes the else branch. The width is MulDiv(4000, 500,
    // 3000) = 667, left is (800 - 667) / 2 = 66, and the percentage is 17.
    if (static_cast<int64_t>(bw) * sh < static_cast<int64_t>(sw) * bh) {
        height = MulDiv(sh, bw, sw);
        if (std::abs(height - bh) == 1) height = bh;
        top = bounds.top + DivHalf(bh - height);
        percentage = PercentOf(height, sh);
    } else {
        width = MulDiv(sw, bh, sh);
        if (std::abs(width - bw) == 1) width = bw;
        left = bounds.left + DivHalf(bw - width);
        percentage = PercentOf(width, sw);
    }
    destination = {left, top, left + width, top + height};
    // The result is always 1.
    return 1;
}

ViewLayoutResult LayoutView(const ViewLayoutInput& in, int& panX, int& panY) noexcept
{
    ViewLayoutResult out;
    const RECT& c = in.client;
    // The client is the default destination; the 1:1 axes that crop rely on it.
    out.destination = c;
    const int cw = c.right - c.left;
    const int ch = c.bottom - c.top;

    if (in.magnifier && in.magnifierPercent != 0) {
        LayoutMagnifier(in, out, panX, panY);
        return out;
    }
    // A left zoom lays out as 1:1.
    const bool oneToOne = in.actualSize || in.leftZoom;
    const bool larger = in.width > cw || in.height > ch;
    // Small pictures are stretched only when the view does not own the picture and shows no
    // caption.
    const bool stretch = in.stretchSmall && !in.ownsPicture && !in.hasCaption;
    if (!oneToOne && (larger || stretch)) {
        out.source = {0, 0, in.width, in.height};
        FitRectToBounds(out.source, c, out.destination, out.zoomPercentage);
        if (!larger) {
            // upscaled is set only for a picture that fits but was stretched to the bounds.
            out.upscaled = out.destination.right - out.destination.left > in.width ||
                           out.destination.bottom - out.destination.top > in.height;
        }
        return out;
    }

    out.zoomPercentage = 100;
    LayoutOneToOneAxis(in.width, c.left, cw, out.source.left, out.source.right, out.destination.left,
                       out.destination.right);
    LayoutOneToOneAxis(in.height, c.top, ch, out.source.top, out.source.bottom, out.destination.top,
                       out.destination.bottom);
    // Reaching here outside 1:1 means the picture fits unstretched, so the pan is left untouched.
    if (!oneToOne) return out;
    if (in.width <= cw) panX = 0;
    if (in.height <= ch) panY = 0;
    PanAndClamp(out.source, in.width, in.height, in.width > cw, in.height > ch, panX, panY);
    return out;
}

namespace {

struct AnchorOffset {
    float dx, dy;  // the anchor from the rectangle's centre
    float rx, ry;  // picture pixels per destination pixel
};

AnchorOffset OffsetFrom(const RECT& r, POINT anchor, int width, int height) noexcept
{
    const int rw = r.right - r.left;
    const int rh = r.bottom - r.top;
    AnchorOffset o{};
    // dx and dy run from the rectangle's centre, found by halving the sum of its edges. A
    // zero-width or zero-height rectangle gives a ratio of 1.
    o.dx = static_cast<float>(anchor.x - DivHalf(r.left + r.right));
    o.dy = static_cast<float>(anchor.y - DivHalf(r.top + r.bottom));
    o.rx = rw != 0 ? static_cast<float>(width) / static_cast<float>(rw) : 1.0f;
    o.ry = rh != 0 ? static_cast<float>(height) / static_cast<float>(rh) : 1.0f;
    return o;
}

void MagnifyFrom(const RECT& r, const ZoomAnchorInput& in, int& panX, int& panY) noexcept
{
    const AnchorOffset o = OffsetFrom(r, in.anchor, in.width, in.height);
    const float q = static_cast<float>(in.magnifierPercent) * 0.01f;
    // At the anchor, the fit rectangle showed dx * rx picture pixels from the centre, and the
    // magnifier shows dx / q. The pan is their difference. With rx 2, dx 100 and q 2, the pan is
    // 200 - 50 = 150.
    panX = static_cast<int>(o.dx * o.rx - o.dx / q);
    panY = static_cast<int>(o.dy * o.ry - o.dy / q);
}

}  // namespace

void CenterPanOnAnchor(const ZoomAnchorInput& in, const RECT& destination, RECT& saved, int& panX,
                       int& panY) noexcept
{
    const bool oneToOne = in.actualSize || in.leftZoom;
    // A magnifier of 0 % cannot be on; the caller never sets it, and no division by zero follows.
    const bool magnifier = in.magnifier && in.magnifierPercent != 0;
    if (!magnifier) {
        if (!oneToOne) {
            // Fit mode never pans.
            panX = panY = 0;
            return;
        }
        // The destination is kept as the fit rectangle that later magnifier steps of a left zoom
        // measure against.
        saved = destination;
        if (in.leftZoom && !in.actualSize) {
            const AnchorOffset o = OffsetFrom(destination, in.anchor, in.width, in.height);
            // Each term is truncated on its own before the subtraction.
            panX = static_cast<int>(o.dx * o.rx) - static_cast<int>(o.dx);
            panY = static_cast<int>(o.dy * o.ry) - static_cast<int>(o.dy);
        }
        return;
    }
    if (in.actualSize) {
        saved = destination;
        const AnchorOffset o = OffsetFrom(destination, in.anchor, in.width, in.height);
        const float q = static_cast<float>(in.magnifierPercent) * 0.01f;
        // At 1:1 a picture pixel is a client pixel, so only the magnifier's part is added to the
        // existing pan. With dx 100 and q 2 the pan grows by 50.
        panX += static_cast<int>(o.dx - o.dx / q);
        panY += static_cast<int>(o.dy - o.dy / q);
    } else if (in.leftZoom) {
        // Measures from the kept fit rectangle, not from the present destination.
        MagnifyFrom(saved, in, panX, panY);
    } else {
        saved = destination;
        MagnifyFrom(destination, in, panX, panY);
    }
}

bool PictureCanPan(const ZoomAnchorInput& in, int clientWidth, int clientHeight) noexcept
{
    const auto cw = static_cast<unsigned>(clientWidth);
    const auto ch = static_cast<unsigned>(clientHeight);
    if ((in.actualSize || in.leftZoom) && (in.width > clientWidth || in.height > clientHeight)) return true;
    if (!in.magnifier) return false;
    const uint64_t p = in.magnifierPercent;
    // The magnified size is computed in 64 bits and truncated by the division. A width of 1000 at
    // 150 % is 1500, which can pan in a client narrower than that.
    return static_cast<uint64_t>(static_cast<unsigned>(in.width)) * p / 100 > cw ||
           static_cast<uint64_t>(static_cast<unsigned>(in.height)) * p / 100 > ch;
}
