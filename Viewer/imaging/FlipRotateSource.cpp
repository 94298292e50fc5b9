/*
 * Presents a picture turned and flipped by the platform's flip rotator. Size, format, resolution
 * and palette come from the platform, and the pixel copy is done here only when the platform's
 * CopyPixels answers E_NOTIMPL. In that case the whole untransformed source is read once, under a
 * lock, into a cached buffer of whole-byte pixels. Each requested output pixel is then copied from
 * the source pixel that the transform maps to it. The object's single starting reference goes to
 * the caller of CreateFlipRotateSource.
 */
#include "Viewer/imaging/FlipRotateSource.h"
#include "Framework/CriticalSection.h"
#include "Framework/HResultError.h"
#include "Viewer/imaging/PixelFormatBits.h"
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {
class FlipRotateSource final : public IWICBitmapSource {
public:
    FlipRotateSource(IWICBitmapFlipRotator* platform, IWICBitmapSource* source, WICBitmapTransformOptions transform)
        : m_platform(platform), m_source(source), m_transform(transform)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        // Only IUnknown and IWICBitmapSource are answered; any other interface clears *out.
        if (iid != IID_IUnknown && iid != IID_IWICBitmapSource) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IWICBitmapSource*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count starts at 1, which is the reference handed out by CreateFlipRotateSource; the
        // object deletes itself when the last reference goes.
        ULONG refs = --m_refs;
        if (refs == 0) delete this;
        return refs;
    }

    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override { return m_platform->GetSize(width, height); }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override
    {
        return m_platform->GetPixelFormat(format);
    }
    HRESULT STDMETHODCALLTYPE GetResolution(double* dpiX, double* dpiY) override
    {
        return m_platform->GetResolution(dpiX, dpiY);
    }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* palette) override { return m_platform->CopyPalette(palette); }

    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) override
    {
        HRESULT hr = m_platform->CopyPixels(rect, stride, size, buffer);
        // Any result but E_NOTIMPL, success or failure, is returned as the platform gave it; only
        // E_NOTIMPL falls back to the copy here, whose thrown errors become an HRESULT.
        if (hr != E_NOTIMPL) return hr;
        return CatchAsHResult([&] { return CopyTransformed(rect, stride, size, buffer); });
    }

private:
    struct Pixels {
        UINT width = 0;
        UINT height = 0;
        UINT bytesPerPixel = 0;
        UINT stride = 0;
        std::vector<BYTE> bytes;
    };

    // The whole source, read once on first need.
    const Pixels& SourcePixels()
    {
        CriticalSectionScope guard(m_lock);
        // An empty buffer marks the source as not yet read, so a source with no pixels is read
        // again on each call.
        if (m_pixels.bytes.empty()) {
            Pixels pixels;
            ThrowIfFailed(m_source->GetSize(&pixels.width, &pixels.height));
            WICPixelFormatGUID format;
            ThrowIfFailed(m_source->GetPixelFormat(&format));
            UINT bits = 0;
            ThrowIfFailed(GetPixelFormatBitsPerPixel(format, &bits));
            // Pixels packed below a byte, or of no known size, cannot be moved one at a time with
            // memcpy, so such formats are refused.
            if (bits == 0 || bits % 8 != 0) throw HResultError(WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
            pixels.bytesPerPixel = bits / 8;
            // Rows are packed with no padding: a 100-pixel row of 4-byte pixels has a stride of
            // 400.
            pixels.stride = pixels.width * pixels.bytesPerPixel;
            pixels.bytes.resize(static_cast<size_t>(pixels.stride) * pixels.height);
            ThrowIfFailed(m_source->CopyPixels(nullptr, pixels.stride, static_cast<UINT>(pixels.bytes.size()),
                                               pixels.bytes.data()));
            m_pixels = std::move(pixels);
        }
        return m_pixels;
    }

    HRESULT CopyTransformed(const WICRect* rect, UINT stride, UINT size, BYTE* buffer)
    {
        if (!buffer) return E_INVALIDARG;
        const Pixels& source = SourcePixels();
        // The two low bits of the options hold the rotation; masking them drops the flip bits.
        const UINT rotation = m_transform & WICBitmapTransformRotate270;
        const bool quarterTurn = rotation == WICBitmapTransformRotate90 || rotation == WICBitmapTransformRotate270;
        // A quarter turn swaps width and height: a 4 by 3 source gives a 3 by 4 output.
        const INT outWidth = quarterTurn ? source.height : source.width;
        const INT outHeight = quarterTurn ? source.width : source.height;
        WICRect area = rect ? *rect : WICRect{0, 0, outWidth, outHeight};
        if (area.X < 0 || area.Y < 0 || area.Width < 0 || area.Height < 0 || area.X + area.Width > outWidth ||
            area.Y + area.Height > outHeight)
            return E_INVALIDARG;
        const UINT rowBytes = area.Width * source.bytesPerPixel;
        // The last row needs only rowBytes, not a full stride: a 10-pixel-wide area of 4-byte
        // pixels with stride 48 and 3 rows needs 48*2+40 = 136 bytes.
        if (area.Height > 0 && (stride < rowBytes || static_cast<uint64_t>(stride) * (area.Height - 1) + rowBytes > size))
            return WINCODEC_ERR_INSUFFICIENTBUFFER;

        for (INT y = 0; y < area.Height; ++y) {
            BYTE* target = buffer + static_cast<size_t>(stride) * y;
            for (INT x = 0; x < area.Width; ++x) {
                // Undo the flips, then the rotation, to find the source pixel of this output pixel.
                INT rx = area.X + x, ry = area.Y + y;
                if (m_transform & WICBitmapTransformFlipHorizontal) rx = outWidth - 1 - rx;
                if (m_transform & WICBitmapTransformFlipVertical) ry = outHeight - 1 - ry;
                INT sx = rx, sy = ry;
                // For Rotate90 of a 4 by 3 source, output pixel (0,0) takes source (0, 3-1-0) =
                // (0,2), so the bottom-left source pixel becomes the output's top-left.
                if (rotation == WICBitmapTransformRotate90) { sx = ry; sy = source.height - 1 - rx; }
                if (rotation == WICBitmapTransformRotate180) { sx = source.width - 1 - rx; sy = source.height - 1 - ry; }
                if (rotation == WICBitmapTransformRotate270) { sx = source.width - 1 - ry; sy = rx; }
                memcpy(target + static_cast<size_t>(x) * source.bytesPerPixel,
                       source.bytes.data() + static_cast<size_t>(sy) * source.stride +
                           static_cast<size_t>(sx) * source.bytesPerPixel,
                       source.bytesPerPixel);
            }
        }
        return S_OK;
    }

    std::atomic<ULONG> m_refs{1};
    ComPtr<IWICBitmapFlipRotator> m_platform;
    ComPtr<IWICBitmapSource> m_source;
    WICBitmapTransformOptions m_transform;
    CriticalSection m_lock{LockRank::FlipRotateSource};
    Pixels m_pixels;
};
}

ComPtr<IWICBitmapSource> CreateFlipRotateSource(IWICBitmapFlipRotator* platform, IWICBitmapSource* source,
                                                WICBitmapTransformOptions transform)
{
    // Owned from here on by its COM reference.
    auto object = std::make_unique<FlipRotateSource>(platform, source, transform);
    // Attach takes over the one reference the object was created with, without adding another.
    return ComPtr<IWICBitmapSource>::Attach(object.release());
}
