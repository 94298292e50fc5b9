/*
 * Wraps the platform's colour contexts, colour transformers and format converters in recording
 * objects, and answers decoder requests from queued results or a chosen decoder before falling
 * back to the real factory. Each wrapper writes into the factory's public vectors and counters, so
 * a test reads afterwards what the imaging code asked for. Queued HRESULTs are taken front first,
 * one per call. Only code that reads g_WicFactory after InstallAroundProcessFactory goes through
 * the recorder.
 */
#include "tests/imaging/RecordingWicFactory.h"
#include "Viewer/imaging/ColourManagement.h"
#include "Viewer/imaging/WicFactory.h"

namespace {
// The cast holds only for contexts made by this factory's CreateColorContext; a null context stays
// null.
IWICColorContext* RealContext(IWICColorContext* context)
{
    return context ? static_cast<RecordingColorContext*>(context)->Real() : nullptr;
}

// "(none)" marks an absent context, apart from an uninitialised one, whose origin is empty.
std::wstring Origin(IWICColorContext* context)
{
    return context ? static_cast<RecordingColorContext*>(context)->origin : L"(none)";
}

// The platform's transformer, with its Initialize calls written down and, when the test chose one,
// answered by the test.
class RecordingColorTransform : public ForwardingBitmapSource<IWICColorTransform> {
public:
    RecordingColorTransform(IWICColorTransform* platform, RecordingWicFactory& factory)
        : ForwardingBitmapSource(platform), m_factory(factory)
    {
    }
    HRESULT STDMETHODCALLTYPE Initialize(IWICBitmapSource* source, IWICColorContext* from, IWICColorContext* to,
                                         REFWICPixelFormatGUID format) override
    {
        // Written down before any queued answer, so an Initialize that is made to fail still
        // appears in transforms.
        m_factory.transforms.push_back({Origin(from), Origin(to), format, source});
        // A queued success falls through to the platform: with {S_OK, E_FAIL} queued, the first
        // Initialize runs for real and the second returns E_FAIL.
        if (!m_factory.transformResults.empty()) {
            const HRESULT hr = m_factory.transformResults.front();
            m_factory.transformResults.pop_front();
            if (FAILED(hr)) return hr;
        }
        // The platform's transformer is given the wrapped contexts, since it cannot use the
        // recording objects.
        return m_inner->Initialize(source, RealContext(from), RealContext(to), format);
    }
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) override
    {
        ++m_factory.transformerCopies;
        return m_inner->CopyPixels(rect, stride, size, buffer);
    }

private:
    RecordingWicFactory& m_factory;
};

// The platform's format converter, with its Initialize calls written down.
class RecordingFormatConverter : public ForwardingBitmapSource<IWICFormatConverter> {
public:
    RecordingFormatConverter(IWICFormatConverter* platform, std::vector<ConverterInit>& log)
        : ForwardingBitmapSource(platform), m_log(log)
    {
    }
    HRESULT STDMETHODCALLTYPE Initialize(IWICBitmapSource* source, REFWICPixelFormatGUID format,
                                         WICBitmapDitherType dither, IWICPalette* palette, double alpha,
                                         WICBitmapPaletteType type) override
    {
        m_log.push_back({source, format});
        return m_inner->Initialize(source, format, dither, palette, alpha, type);
    }
    HRESULT STDMETHODCALLTYPE CanConvert(REFWICPixelFormatGUID from, REFWICPixelFormatGUID to, BOOL* can) override
    {
        return m_inner->CanConvert(from, to, can);
    }

private:
    std::vector<ConverterInit>& m_log;
};
}

ComPtr<RecordingWicFactory> RecordingWicFactory::InstallAroundProcessFactory()
{
    // The previous process factory becomes the recorder's real one, so every call still ends at
    // the platform.
    auto recorder = ComPtr<RecordingWicFactory>::Attach(new RecordingWicFactory(g_WicFactory.Get()));
    g_WicFactory = ComPtr<IWICImagingFactory>(recorder.Get());
    return recorder;
}

HRESULT RecordingColorContext::InitializeFromFilename(LPCWSTR name)
{
    origin = std::wstring(L"file:") + name;
    return m_real->InitializeFromFilename(name);
}

HRESULT RecordingColorContext::InitializeFromMemory(const BYTE* bytes, UINT size)
{
    HRESULT hr = m_real->InitializeFromMemory(bytes, size);
    // The description is read from the real context after it is initialised; when it has none, the
    // byte count is written instead, so 3144 bytes give "memory:3144".
    Bstr description = GetColorContextDescription(m_real.Get());
    origin = L"memory:" + std::wstring(description.Get() ? description.View() : std::to_wstring(size));
    return hr;
}

HRESULT RecordingColorContext::InitializeFromExifColorSpace(UINT value)
{
    origin = L"exif:" + std::to_wstring(value);
    return m_real->InitializeFromExifColorSpace(value);
}

HRESULT RecordingWicFactory::CreateColorContext(IWICColorContext** context)
{
    // As for transformers, a failing answer returns without making a platform context, and a
    // success lets one be made.
    if (!contextResults.empty()) {
        const HRESULT hr = contextResults.front();
        contextResults.pop_front();
        if (FAILED(hr)) return hr;
    }
    ComPtr<IWICColorContext> real;
    if (HRESULT hr = m_real->CreateColorContext(&real); FAILED(hr)) return hr;
    *context = new RecordingColorContext(real.Get());
    return S_OK;
}

HRESULT RecordingWicFactory::CreateColorTransformer(IWICColorTransform** transformer)
{
    ComPtr<IWICColorTransform> real;
    if (HRESULT hr = m_real->CreateColorTransformer(&real); FAILED(hr)) return hr;
    *transformer = new RecordingColorTransform(real.Get(), *this);
    // Kept without a reference of its own.
    transformers.push_back(*transformer);
    return S_OK;
}

HRESULT RecordingWicFactory::CreateFormatConverter(IWICFormatConverter** converter)
{
    ComPtr<IWICFormatConverter> real;
    if (HRESULT hr = m_real->CreateFormatConverter(&real); FAILED(hr)) return hr;
    *converter = new RecordingFormatConverter(real.Get(), converterInits);
    return S_OK;
}

std::optional<HRESULT> RecordingWicFactory::ChosenDecoderAnswer(IWICBitmapDecoder** out)
{
    // Counted before any answer, so requests that fail still count.
    ++decoderRequests;
    if (onDecoderRequest) onDecoderRequest(decoderRequests);
    if (!decoderResults.empty()) {
        const HRESULT hr = decoderResults.front();
        decoderResults.pop_front();
        // A queued answer is returned as it is, success included, and neither the chosen decoder
        // nor the real factory is asked.
        return hr;
    }
    // nullopt sends the caller on to the real factory.
    if (!decoder) return std::nullopt;
    *out = ComPtr<IWICBitmapDecoder>(decoder).Detach();
    return S_OK;
}

HRESULT RecordingWicFactory::CreateDecoderFromFilename(LPCWSTR name, const GUID* vendor, DWORD access,
                                                       WICDecodeOptions options, IWICBitmapDecoder** out)
{
    if (const std::optional<HRESULT> chosen = ChosenDecoderAnswer(out)) return *chosen;
    return m_real->CreateDecoderFromFilename(name, vendor, access, options, out);
}

HRESULT RecordingWicFactory::CreateDecoderFromStream(IStream* stream, const GUID* vendor, WICDecodeOptions options,
                                                     IWICBitmapDecoder** out)
{
    if (const std::optional<HRESULT> chosen = ChosenDecoderAnswer(out)) return *chosen;
    return m_real->CreateDecoderFromStream(stream, vendor, options, out);
}

HRESULT RecordingWicFactory::CreateDecoder(REFGUID container, const GUID* vendor, IWICBitmapDecoder** out)
{
    // Runs before ChosenDecoderAnswer counts the request and calls onDecoderRequest.
    if (onContainerDecoderRequest) onContainerDecoderRequest(container);
    if (const std::optional<HRESULT> chosen = ChosenDecoderAnswer(out)) return *chosen;
    return m_real->CreateDecoder(container, vendor, out);
}
