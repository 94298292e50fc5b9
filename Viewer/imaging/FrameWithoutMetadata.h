#pragma once
// A frame decoded without its metadata: its pixels, colour contexts and thumbnail are the frame's
// own, and its metadata query reader is refused as for a format that keeps none. The decode hands it
// to every step that would query the metadata of a picture whose metadata costs more to read than the
// picture to decode.
#include "Framework/ComPtr.h"
#include <wincodec.h>

ComPtr<IWICBitmapFrameDecode> CreateFrameWithoutMetadata(IWICBitmapFrameDecode* frame);

class CFrameWithoutMetadata : public IWICBitmapFrameDecode {
public:
    explicit CFrameWithoutMetadata(IWICBitmapFrameDecode* frame) noexcept : m_frame(frame) {}
    CFrameWithoutMetadata(const CFrameWithoutMetadata&) = delete;
    CFrameWithoutMetadata& operator=(const CFrameWithoutMetadata&) = delete;
    virtual ~CFrameWithoutMetadata() = default;

    void* FindInterface(REFIID iid) noexcept;

    // IWICBitmapSource
    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override;
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override;
    HRESULT STDMETHODCALLTYPE GetResolution(double* dpiX, double* dpiY) override;
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* palette) override;
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) override;
    // IWICBitmapFrameDecode
    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override;
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT count, IWICColorContext** contexts, UINT* actual) override;
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override;

private:
    ComPtr<IWICBitmapFrameDecode> m_frame;
};
