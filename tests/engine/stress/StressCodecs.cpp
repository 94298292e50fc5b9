/*
 * Puts the process's imaging factory behind a wrapper so that each decoder it makes first calls
 * StressCodecs::Arrive and then behaves by the letter before the extension of its stream's file
 * name. The StressCodecs constructor swaps g_WicFactory for a StressFactory over the previous
 * factory, and the destructor puts that factory back, so only codecs made in between behave this
 * way. Arrive waits at the muster, which is guarded by m_musterLock and released through the
 * m_mustered event, and then reports the out-of-memory flag. Hold sets m_caught and waits on
 * m_released, which LetHeldGo sets and HoldAgain clears.
 */
#include "tests/engine/stress/StressCodecs.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/imaging/ForwardingWicFactory.h"
#include <objbase.h>
#include <cwctype>
#include <string>

namespace {
// A slow codec reads its file this often, a byte at a time, for as many reads as its name's length
// asks: some tens of milliseconds.
constexpr DWORD SlowReadPause = 2;
// The read count is this plus the name's length modulo 20. For example, "pic7s.png" has 9
// characters, so it takes 19 reads with a pause of at least 2 ms after each.
constexpr int SlowReadsBase = 10;
// A held codec that the test forgets ends after this long, failing, so that a faulty test ends.
constexpr DWORD HoldLimit = 120000;
// A muster that does not fill lets its threads go after this long; the test then reports it.
constexpr DWORD MusterLimit = 15000;

// The behaviour letter of the file behind the stream: the last letter of its name before the dot.
wchar_t Behaviour(IStream* stream, size_t* nameLength)
{
    // If Stat fails or gives no name, the picture decodes for real and nameLength stays at its
    // caller's zero.
    STATSTG stat = {};
    if (FAILED(stream->Stat(&stat, STATFLAG_DEFAULT)) || !stat.pwcsName) return L'n';
    const std::wstring name(stat.pwcsName);
    // The name is copied into the wstring before this free, so freeing here is the only release of
    // the buffer Stat allocated.
    CoTaskMemFree(stat.pwcsName);
    const size_t dot = name.rfind(L'.');
    *nameLength = name.size();
    // A name with no dot, or one that starts with its dot, decodes for real. Otherwise the letter
    // is lowercased, so "3_photoS.png" gives 's'.
    return dot == std::wstring::npos || dot == 0 ? L'n' : std::towlower(name[dot - 1]);
}

// Returns the first failing read or seek. A read that comes back empty at the end of the stream is
// not a failure and keeps going.
HRESULT ReadSlowly(IStream* stream, int reads)
{
    for (int i = 0; i < reads; ++i) {
        BYTE byte = 0;
        ULONG read = 0;
        const HRESULT hr = stream->Read(&byte, 1, &read);
        if (FAILED(hr)) return hr;
        Sleep(SlowReadPause);
    }
    // Rewinds the stream so that the real decoder's Initialize parses the file from its first
    // byte.
    return stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
}

class BehavingDecoder : public FakeComObject<IWICBitmapDecoder> {
public:
    BehavingDecoder(IWICBitmapDecoder* real, StressCodecs& codecs) : m_real(real), m_codecs(codecs) {}

    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICDecodeOptions options) override
    {
        // Arrive comes before the switch, so the muster and a memory shortage apply to every
        // behaviour, including 'f' and 'h'.
        if (m_codecs.Arrive()) return E_OUTOFMEMORY;
        size_t nameLength = 0;
        switch (Behaviour(stream, &nameLength)) {
        case L'f':
            return WINCODEC_ERR_BADHEADER;
        case L'h':
            // Returns once the codecs are let go or HoldLimit passes. In either case the decode
            // then fails.
            m_codecs.Hold();
            return WINCODEC_ERR_BADIMAGE;
        case L's': {
            // A failed read means the stream was given up mid-decode, and that failure is returned
            // in place of a real decode.
            const HRESULT read = ReadSlowly(stream, SlowReadsBase + static_cast<int>(nameLength % 20));
            if (FAILED(read)) return read;
            break;
        }
        default:
            break;
        }
        return m_real->Initialize(stream, options);
    }
    HRESULT STDMETHODCALLTYPE QueryCapability(IStream* s, DWORD* c) override { return m_real->QueryCapability(s, c); }
    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* f) override { return m_real->GetContainerFormat(f); }
    HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo** i) override { return m_real->GetDecoderInfo(i); }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* p) override { return m_real->CopyPalette(p); }
    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** r) override
    {
        return m_real->GetMetadataQueryReader(r);
    }
    HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** p) override { return m_real->GetPreview(p); }
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT n, IWICColorContext** c, UINT* a) override
    {
        return m_real->GetColorContexts(n, c, a);
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** t) override { return m_real->GetThumbnail(t); }
    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* c) override { return m_real->GetFrameCount(c); }
    HRESULT STDMETHODCALLTYPE GetFrame(UINT i, IWICBitmapFrameDecode** f) override { return m_real->GetFrame(i, f); }

private:
    ComPtr<IWICBitmapDecoder> m_real;
    StressCodecs& m_codecs;
};

// The real factory, but for the decoders it makes, each behind a behaving one.
class StressFactory : public ForwardingWicFactory {
public:
    StressFactory(IWICImagingFactory* real, StressCodecs& codecs) : ForwardingWicFactory(real), m_codecs(codecs) {}

    HRESULT STDMETHODCALLTYPE CreateDecoder(REFGUID container, const GUID* vendor, IWICBitmapDecoder** out) override
    {
        const HRESULT made = m_real->CreateDecoder(container, vendor, out);
        if (FAILED(made)) return made;
        // The caller gets the wrapper in place of the decoder the real factory made and never sees
        // the real one.
        auto real = ComPtr<IWICBitmapDecoder>::Attach(*out);
        *out = new BehavingDecoder(real.Get(), m_codecs);
        return S_OK;
    }
    // Every picture of the stress is a PNG.
    HRESULT STDMETHODCALLTYPE CreateDecoderFromStream(IStream* stream, const GUID* vendor, WICDecodeOptions options,
                                                      IWICBitmapDecoder** out) override
    {
        ComPtr<IWICBitmapDecoder> decoder;
        // The call goes through this class's CreateDecoder so the wrapper applies. The container
        // is fixed at PNG rather than detected from the stream.
        HRESULT hr = CreateDecoder(GUID_ContainerFormatPng, vendor, &decoder);
        if (SUCCEEDED(hr)) hr = decoder->Initialize(stream, options);
        if (FAILED(hr)) return hr;
        *out = decoder.Detach();
        return S_OK;
    }

private:
    StressCodecs& m_codecs;
};
}  // namespace

StressCodecs::StressCodecs() : m_real(g_WicFactory)
{
    // m_real keeps the previous factory alive for as long as the wrapper forwards to it.
    g_WicFactory = ComPtr<IWICImagingFactory>::Attach(new StressFactory(m_real.Get(), *this));
}

StressCodecs::~StressCodecs()
{
    g_WicFactory = m_real;
}

void StressCodecs::LetHeldGo() noexcept
{
    SetEvent(m_released.Get());
}

void StressCodecs::HoldAgain() noexcept
{
    ResetEvent(m_released.Get());
}

void StressCodecs::Hold() noexcept
{
    SetEvent(m_caught.Get());
    // The wait is bounded, so a test that never calls LetHeldGo still sees the codec return after
    // HoldLimit.
    WaitForSingleObject(m_released.Get(), HoldLimit);
}

void StressCodecs::StartMuster(size_t threads, std::function<bool()> counts)
{
    const std::lock_guard<std::mutex> lock(m_musterLock);
    // The event is reset before the new size takes effect, so a release left set by the previous
    // muster cannot let the new arrivals through.
    ResetEvent(m_mustered.Get());
    m_musterThreads.clear();
    m_musterCounts = std::move(counts);
    m_musterSize = threads;
}

size_t StressCodecs::EndMuster()
{
    const std::lock_guard<std::mutex> lock(m_musterLock);
    // A size of zero stops later arrivals from joining, and setting the event frees those already
    // waiting. The count returned is of distinct threads, so a thread that arrived twice counts
    // once.
    m_musterSize = 0;
    SetEvent(m_mustered.Get());
    return m_musterThreads.size();
}

bool StressCodecs::Arrive()
{
    bool waits = false;
    {
        const std::lock_guard<std::mutex> lock(m_musterLock);
        // counts runs under the lock on the arriving thread itself, which is what lets it pick out
        // the threads it means.
        if (m_musterSize != 0 && m_musterCounts()) {
            m_musterThreads.insert(GetCurrentThreadId());
            // With a size of 3, the third distinct thread sets the manual-reset event and all
            // three wake. Later counted arrivals still join the set but pass at once, until
            // StartMuster resets the event.
            if (m_musterThreads.size() >= m_musterSize) SetEvent(m_mustered.Get());
            waits = true;
        }
    }
    // The wait happens outside the lock so that other threads can arrive. If the muster never
    // fills, MusterLimit ends the wait.
    if (waits) WaitForSingleObject(m_mustered.Get(), MusterLimit);
    if (!m_outOfMemory) return false;
    // Counts only the decodes that were failed for want of memory.
    ++m_outOfMemoryDecodes;
    return true;
}
