/*
 * Passes each IWICImagingFactory call, with its arguments unchanged, to the factory given at
 * construction and returns that factory's result as it is. A test derives from this class,
 * overrides only the methods it wants to fake, and uses the protected member whenever it needs the
 * real factory. Objects handed out through out-parameters go straight from the real factory to the
 * caller, so the caller owns their references. This object holds only its own reference to the
 * real factory.
 */
#pragma once
// The real imaging factory behind an object of a test's own: every call goes to the real factory,
// but those the test's factory overrides.
#include "tests/imaging/FakeWic.h"

class ForwardingWicFactory : public FakeComObject<IWICImagingFactory> {
public:
    // The real factory must not be null, because every forwarding method calls through it without
    // a check. The ComPtr takes its own reference, so the caller may release its pointer
    // afterwards.
    explicit ForwardingWicFactory(IWICImagingFactory* real) : m_real(real) {}

    HRESULT STDMETHODCALLTYPE CreateColorContext(IWICColorContext** a) override { return m_real->CreateColorContext(a); }
    HRESULT STDMETHODCALLTYPE CreateColorTransformer(IWICColorTransform** a) override
    {
        return m_real->CreateColorTransformer(a);
    }
    HRESULT STDMETHODCALLTYPE CreateFormatConverter(IWICFormatConverter** a) override
    {
        return m_real->CreateFormatConverter(a);
    }
    // The real factory picks the decoder from the file's content. A derived class that overrides
    // only CreateDecoder still gets real decoders from this path and from the stream and handle
    // paths below.
    HRESULT STDMETHODCALLTYPE CreateDecoderFromFilename(LPCWSTR a, const GUID* b, DWORD c, WICDecodeOptions d,
                                                        IWICBitmapDecoder** e) override
    {
        return m_real->CreateDecoderFromFilename(a, b, c, d, e);
    }
    HRESULT STDMETHODCALLTYPE CreateDecoder(REFGUID a, const GUID* b, IWICBitmapDecoder** c) override
    {
        return m_real->CreateDecoder(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE CreateDecoderFromStream(IStream* a, const GUID* b, WICDecodeOptions c,
                                                      IWICBitmapDecoder** d) override
    {
        return m_real->CreateDecoderFromStream(a, b, c, d);
    }
    HRESULT STDMETHODCALLTYPE CreateDecoderFromFileHandle(ULONG_PTR a, const GUID* b, WICDecodeOptions c,
                                                          IWICBitmapDecoder** d) override
    {
        return m_real->CreateDecoderFromFileHandle(a, b, c, d);
    }
    HRESULT STDMETHODCALLTYPE CreateComponentInfo(REFCLSID a, IWICComponentInfo** b) override
    {
        return m_real->CreateComponentInfo(a, b);
    }
    // Encoders, palettes, scalers and the other building blocks below come from the real factory
    // unless a derived class overrides that one method. This lets a fake mix real components with
    // its own.
    HRESULT STDMETHODCALLTYPE CreateEncoder(REFGUID a, const GUID* b, IWICBitmapEncoder** c) override
    {
        return m_real->CreateEncoder(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE CreatePalette(IWICPalette** a) override { return m_real->CreatePalette(a); }
    HRESULT STDMETHODCALLTYPE CreateBitmapScaler(IWICBitmapScaler** a) override { return m_real->CreateBitmapScaler(a); }
    HRESULT STDMETHODCALLTYPE CreateBitmapClipper(IWICBitmapClipper** a) override
    {
        return m_real->CreateBitmapClipper(a);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFlipRotator(IWICBitmapFlipRotator** a) override
    {
        return m_real->CreateBitmapFlipRotator(a);
    }
    HRESULT STDMETHODCALLTYPE CreateStream(IWICStream** a) override { return m_real->CreateStream(a); }
    HRESULT STDMETHODCALLTYPE CreateBitmap(UINT a, UINT b, REFWICPixelFormatGUID c, WICBitmapCreateCacheOption d,
                                           IWICBitmap** e) override
    {
        return m_real->CreateBitmap(a, b, c, d, e);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromSource(IWICBitmapSource* a, WICBitmapCreateCacheOption b,
                                                     IWICBitmap** c) override
    {
        return m_real->CreateBitmapFromSource(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromSourceRect(IWICBitmapSource* a, UINT b, UINT c, UINT d, UINT e,
                                                         IWICBitmap** f) override
    {
        return m_real->CreateBitmapFromSourceRect(a, b, c, d, e, f);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromMemory(UINT a, UINT b, REFWICPixelFormatGUID c, UINT d, UINT e, BYTE* f,
                                                     IWICBitmap** g) override
    {
        return m_real->CreateBitmapFromMemory(a, b, c, d, e, f, g);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromHBITMAP(HBITMAP a, HPALETTE b, WICBitmapAlphaChannelOption c,
                                                      IWICBitmap** d) override
    {
        return m_real->CreateBitmapFromHBITMAP(a, b, c, d);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromHICON(HICON a, IWICBitmap** b) override
    {
        return m_real->CreateBitmapFromHICON(a, b);
    }
    HRESULT STDMETHODCALLTYPE CreateComponentEnumerator(DWORD a, DWORD b, IEnumUnknown** c) override
    {
        return m_real->CreateComponentEnumerator(a, b, c);
    }
    // Both fast-metadata-encoder calls forward on their own. A fake that replaces only the
    // frame-decode form still reaches the real factory through the decoder form.
    HRESULT STDMETHODCALLTYPE CreateFastMetadataEncoderFromDecoder(IWICBitmapDecoder* a,
                                                                   IWICFastMetadataEncoder** b) override
    {
        return m_real->CreateFastMetadataEncoderFromDecoder(a, b);
    }
    HRESULT STDMETHODCALLTYPE CreateFastMetadataEncoderFromFrameDecode(IWICBitmapFrameDecode* a,
                                                                       IWICFastMetadataEncoder** b) override
    {
        return m_real->CreateFastMetadataEncoderFromFrameDecode(a, b);
    }
    HRESULT STDMETHODCALLTYPE CreateQueryWriter(REFGUID a, const GUID* b, IWICMetadataQueryWriter** c) override
    {
        return m_real->CreateQueryWriter(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE CreateQueryWriterFromReader(IWICMetadataQueryReader* a, const GUID* b,
                                                          IWICMetadataQueryWriter** c) override
    {
        return m_real->CreateQueryWriterFromReader(a, b, c);
    }

protected:
    // Protected so that a derived factory's overrides can call the real factory, for example to
    // build a real object and wrap it. Held as a ComPtr, it keeps the real factory alive for as
    // long as this object lives.
    ComPtr<IWICImagingFactory> m_real;
};
