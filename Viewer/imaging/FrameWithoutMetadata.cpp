/*
 * Wraps a decoded frame so that everything but its metadata passes straight through. Size, pixel
 * format, resolution, palette, pixels, colour contexts and thumbnail come from the wrapped frame,
 * while the metadata query reader is refused.
 */
#include "Viewer/imaging/FrameWithoutMetadata.h"
#include "Framework/ComObject.h"

ComPtr<IWICBitmapFrameDecode> CreateFrameWithoutMetadata(IWICBitmapFrameDecode* frame)
{
    ComPtr<IWICBitmapFrameDecode> created;
    // ComObject builds the object with frame as its constructor argument and returns it as
    // IWICBitmapFrameDecode; a failed creation throws.
    ThrowIfFailed(ComObject<CFrameWithoutMetadata>::Create(nullptr, IID_IWICBitmapFrameDecode,
                                                           reinterpret_cast<void**>(&created), frame));
    return created;
}

void* CFrameWithoutMetadata::FindInterface(REFIID iid) noexcept
{
    // Both interfaces resolve to the same pointer, since IWICBitmapFrameDecode derives from
    // IWICBitmapSource; any other interface yields null.
    if (iid == IID_IWICBitmapFrameDecode || iid == IID_IWICBitmapSource) return static_cast<IWICBitmapFrameDecode*>(this);
    return nullptr;
}

HRESULT CFrameWithoutMetadata::GetSize(UINT* width, UINT* height)
{
    return m_frame->GetSize(width, height);
}

HRESULT CFrameWithoutMetadata::GetPixelFormat(WICPixelFormatGUID* format)
{
    return m_frame->GetPixelFormat(format);
}

HRESULT CFrameWithoutMetadata::GetResolution(double* dpiX, double* dpiY)
{
    return m_frame->GetResolution(dpiX, dpiY);
}

HRESULT CFrameWithoutMetadata::CopyPalette(IWICPalette* palette)
{
    return m_frame->CopyPalette(palette);
}

HRESULT CFrameWithoutMetadata::CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer)
{
    return m_frame->CopyPixels(rect, stride, size, buffer);
}

HRESULT CFrameWithoutMetadata::GetMetadataQueryReader(IWICMetadataQueryReader** reader)
{
    if (!reader) return E_INVALIDARG;
    *reader = nullptr;
    // This is the error a decoder gives for a format without metadata, so callers take the frame
    // as having none; *reader is null whenever this returns.
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
}

HRESULT CFrameWithoutMetadata::GetColorContexts(UINT count, IWICColorContext** contexts, UINT* actual)
{
    return m_frame->GetColorContexts(count, contexts, actual);
}

HRESULT CFrameWithoutMetadata::GetThumbnail(IWICBitmapSource** thumbnail)
{
    return m_frame->GetThumbnail(thumbnail);
}
