/*
 * Fake imaging objects that record what the metadata writer does, sharing one WritingFakes through
 * a reference. The factory hands out a stream decoder of BlockFrames built from the fakes'
 * settings, and keeps it so the fast encoder can reach its stream. The fast encoder's commit fails
 * as configured, or reports no room, or appends "!" to the picture's real stream. The full encoder
 * gives out frames that collect lines for palette, thumbnail, copied blocks and property writes.
 * Each frame commit appends its lines to fakes.record, and the encoder commit writes
 * ReencodedBytes followed by that record to its stream. CreateEncoder clears the record first, so
 * each re-encode starts empty.
 */
#include "tests/imaging/FakeMetadataWriting.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// The test texts are ASCII.
std::string Narrow(const std::wstring& text)
{
    // Each wide character is cast to char one for one, so L"app1" becomes "app1".
    return std::string(text.begin(), text.end());
}

std::string FormatName(const GUID& format)
{
    if (format == BlockFormatApp0) return "app0";
    if (format == BlockFormatApp1) return "app1";
    if (format == BlockFormatApp13) return "app13";
    if (format == BlockFormatXmp) return "xmp";
    if (format == BlockFormatIfd) return "ifd";
    // A block of any other format still yields a line, as "block other: ...".
    return "other";
}

std::string Hex(UINT value)
{
    char text[16];
    // Zero-padded to eight upper-case hex digits: 1 gives "00000001" and 0xFF808080 gives
    // "FF808080", as the expected lines spell them.
    snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The whole content of a stream, read from its start.
std::string ReadAll(IStream* stream)
{
    const LARGE_INTEGER start{};
    // Reading from the start makes the content visible even after a write left the position at the
    // end; a failed seek gives "", which Commit treats as having no padding.
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) return {};
    std::string content;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) content.append(buffer, read);
    return content;
}
}

// Each write is logged as "name=TYPE:value", for example "/xmp/xmp:Rating=LPWSTR:3", before the
// failure check. A failing name therefore still counts in the log, which is why a failure on the
// second JPEG write leaves two entries.
HRESULT FakeQueryWriter::SetMetadataByName(LPCWSTR name, const PROPVARIANT* value)
{
    std::wstring entry = std::wstring(name) + L"=";
    switch (value->vt) {
    case VT_LPWSTR: entry += std::wstring(L"LPWSTR:") + value->pwszVal; break;
    case VT_LPSTR: {
        entry += L"LPSTR:";
        // The narrow string is widened one character at a time.
        for (const char* c = value->pszVal; *c; ++c) entry += static_cast<wchar_t>(*c);
        break;
    }
    case VT_UI2: entry += L"UI2:" + std::to_wstring(value->uiVal); break;
    case VT_UI4: entry += L"UI4:" + std::to_wstring(value->ulVal); break;
    default: entry += L"?"; break;
    }
    m_log.push_back(entry);
    // Only frame-encode writers get a line list; in-place writes from the fast encoder stay in the
    // log alone.
    if (m_lines) m_lines->push_back(m_prefix + Narrow(entry));
    return name == m_failing ? E_FAIL : S_OK;
}

HRESULT FakeMetadataBlock::GetMetadataFormat(GUID* format)
{
    *format = m_content.format;
    return S_OK;
}

// One value per block, matching GetValueByIndex, which accepts index 0 only.
HRESULT FakeMetadataBlock::GetCount(UINT* count)
{
    *count = 1;
    return S_OK;
}

HRESULT FakeMetadataBlock::GetValueByIndex(UINT index, PROPVARIANT* schema, PROPVARIANT* id, PROPVARIANT* value)
{
    if (index != 0) return E_INVALIDARG;
    if (schema) PropVariantInit(schema);
    if (id) PropVariantInit(id);
    // A null value pointer is answered with success and nothing copied.
    if (!value) return S_OK;
    PropVariantInit(value);
    // The size counts the terminator, and CoTaskMemAlloc lets the caller free the copy with
    // PropVariantClear.
    const size_t bytes = (m_content.text.size() + 1) * sizeof(wchar_t);
    value->pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!value->pwszVal) return E_OUTOFMEMORY;
    memcpy(value->pwszVal, m_content.text.c_str(), bytes);
    value->vt = VT_LPWSTR;
    return S_OK;
}

BlockFrame::BlockFrame(IWICBitmapSource* pixels, std::vector<FakeBlockContent> blocks,
                       ComPtr<IWICBitmapSource> thumbnail, std::vector<WICColor> palette)
    : FakeFrame(pixels, nullptr), m_blocks(std::move(blocks)), m_thumbnail(std::move(thumbnail)),
      m_palette(std::move(palette))
{
}

HRESULT BlockFrame::QueryInterface(REFIID iid, void** out)
{
    // Answering the block reader is what lets a re-encode copy this frame's blocks.
    if (iid == __uuidof(IWICMetadataBlockReader)) {
        *out = static_cast<IWICMetadataBlockReader*>(this);
        AddRef();
        return S_OK;
    }
    return FakeFrame::QueryInterface(iid, out);
}

HRESULT BlockFrame::GetThumbnail(IWICBitmapSource** thumbnail)
{
    // The copy adds a reference that Detach hands to the caller; a frame without a thumbnail
    // answers CODECNOTHUMBNAIL, and no thumbnail line is written.
    if (!m_thumbnail) return WINCODEC_ERR_CODECNOTHUMBNAIL;
    *thumbnail = ComPtr<IWICBitmapSource>(m_thumbnail).Detach();
    return S_OK;
}

HRESULT BlockFrame::CopyPalette(IWICPalette* palette)
{
    // An empty palette answers PALETTEUNAVAILABLE, so no palette line is written.
    if (m_palette.empty()) return WINCODEC_ERR_PALETTEUNAVAILABLE;
    return palette->InitializeCustom(m_palette.data(), static_cast<UINT>(m_palette.size()));
}

HRESULT BlockFrame::GetContainerFormat(GUID* format)
{
    *format = GUID_ContainerFormatJpeg;
    return S_OK;
}

HRESULT BlockFrame::GetCount(UINT* count)
{
    *count = static_cast<UINT>(m_blocks.size());
    return S_OK;
}

HRESULT BlockFrame::GetReaderByIndex(UINT index, IWICMetadataReader** reader)
{
    if (index >= m_blocks.size()) return E_INVALIDARG;
    *reader = new FakeMetadataBlock(m_blocks[index]);
    return S_OK;
}

// Every option is logged before the configured result is returned, so a refused "Lossless" is
// still visible; values that are not VT_BOOL appear as "?".
HRESULT FakeEncoderOptions::Write(ULONG count, PROPBAG2* names, VARIANT* values)
{
    for (ULONG i = 0; i < count; ++i) {
        std::wstring value = L"?";
        if (values[i].vt == VT_BOOL) value = values[i].boolVal ? L"true" : L"false";
        m_fakes.options.push_back(std::wstring(names[i].pstrName) + L"=" + value);
    }
    return m_fakes.optionResult;
}

HRESULT FakeFastEncoder::Commit()
{
    // The checks run in order: the configured failure, then the stream, then the room.
    if (FAILED(m_fakes.fastCommitResult)) return m_fakes.fastCommitResult;
    // A real change of the picture through the stream it was opened on, as the platform's would be.
    if (!m_fakes.decoder || !m_fakes.decoder->stream) return E_UNEXPECTED;
    // With roomOnlyWithPadding, there is room only once an earlier re-encode wrote a padding line
    // into the file. This substring also matches the "/app1/ifd/..." and "/ifd/xmp/..." padding
    // writes.
    if (m_fakes.roomOnlyWithPadding &&
        ReadAll(m_fakes.decoder->stream.Get()).find("PaddingSchema:Padding=UI4:1024") == std::string::npos)
        return WINCODEC_ERR_TOOMUCHMETADATA;
    const LARGE_INTEGER end{};
    // The "!" goes at the end, so a picture reads back as its old bytes plus "!".
    m_fakes.decoder->stream->Seek(end, STREAM_SEEK_END, nullptr);
    ULONG written = 0;
    return m_fakes.decoder->stream->Write("!", 1, &written);
}

HRESULT FakeFastEncoder::GetMetadataQueryWriter(IWICMetadataQueryWriter** writer)
{
    *writer = new FakeQueryWriter(m_fakes.log, m_fakes.failingName);
    return S_OK;
}

HRESULT FakeFrameEncode::QueryInterface(REFIID iid, void** out)
{
    // IWICMetadataBlockWriter derives from IWICMetadataBlockReader, so one pointer serves both
    // interfaces.
    if (iid == __uuidof(IWICMetadataBlockWriter) || iid == __uuidof(IWICMetadataBlockReader)) {
        *out = static_cast<IWICMetadataBlockWriter*>(this);
        AddRef();
        return S_OK;
    }
    return FakeComObject::QueryInterface(iid, out);
}

std::string FakeFrameEncode::Prefix() const
{
    return "frame " + std::to_string(m_index) + " ";
}

HRESULT FakeFrameEncode::Initialize(IPropertyBag2*)
{
    // Logged after any option writes, giving the order "Lossless=true" then "initialize".
    m_fakes.options.push_back(L"initialize");
    return S_OK;
}

HRESULT FakeFrameEncode::SetPalette(IWICPalette* palette)
{
    UINT count = 0;
    if (!palette || FAILED(palette->GetColorCount(&count))) return E_INVALIDARG;
    std::vector<WICColor> colours(count);
    UINT actual = 0;
    if (FAILED(palette->GetColors(count, colours.data(), &actual))) return E_INVALIDARG;
    std::string line = "palette";
    // Only the colours actually returned are listed.
    for (UINT i = 0; i < actual; ++i) line += " " + Hex(colours[i]);
    m_lines.push_back(Prefix() + line);
    return S_OK;
}

HRESULT FakeFrameEncode::SetThumbnail(IWICBitmapSource* thumbnail)
{
    UINT width = 0, height = 0;
    if (!thumbnail || FAILED(thumbnail->GetSize(&width, &height))) return E_INVALIDARG;
    // The line records the size and the first pixel; the tests expect "thumbnail 3x2 00000001".
    const std::vector<UINT> pixels = ReadPixels32(thumbnail);
    m_lines.push_back(Prefix() + "thumbnail " + std::to_string(width) + "x" + std::to_string(height) + " " +
                      Hex(pixels.at(0)));
    return S_OK;
}

HRESULT FakeFrameEncode::InitializeFromBlockReader(IWICMetadataBlockReader* reader)
{
    UINT count = 0;
    if (!reader || FAILED(reader->GetCount(&count))) return E_INVALIDARG;
    // Blocks become lines in reader order, ahead of any later metadata writes, which is the order
    // the kept-data test checks. A value that is not a string leaves the text empty.
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IWICMetadataReader> block;
        if (FAILED(reader->GetReaderByIndex(i, &block))) return E_INVALIDARG;
        GUID format{};
        block->GetMetadataFormat(&format);
        PROPVARIANT value;
        PropVariantInit(&value);
        std::string text;
        if (SUCCEEDED(block->GetValueByIndex(0, nullptr, nullptr, &value)) && value.vt == VT_LPWSTR)
            text = Narrow(value.pwszVal);
        PropVariantClear(&value);
        m_lines.push_back(Prefix() + "block " + FormatName(format) + ": " + text);
    }
    return S_OK;
}

HRESULT FakeFrameEncode::WriteSource(IWICBitmapSource* source, WICRect*)
{
    // Pixels are accepted but never recorded.
    return source ? S_OK : E_INVALIDARG;
}

HRESULT FakeFrameEncode::Commit()
{
    // Frames append in commit order, and each line starts with "\n", so the file reads one line
    // per entry.
    ++m_fakes.framesWritten;
    for (const std::string& line : m_lines) m_fakes.record += "\n" + line;
    return S_OK;
}

HRESULT FakeFrameEncode::GetMetadataQueryWriter(IWICMetadataQueryWriter** writer)
{
    *writer = new FakeQueryWriter(m_fakes.log, m_fakes.failingName, &m_lines, Prefix());
    return S_OK;
}

HRESULT FakeEncoder::Initialize(IStream* stream, WICBitmapEncoderCacheOption)
{
    // The stream is kept for Commit, which writes the whole file at once.
    m_stream = ComPtr<IStream>(stream);
    return S_OK;
}

HRESULT FakeEncoder::CreateNewFrame(IWICBitmapFrameEncode** frame, IPropertyBag2** options)
{
    *frame = new FakeFrameEncode(m_fakes, m_frames++);
    if (options) *options = new FakeEncoderOptions(m_fakes);
    return S_OK;
}

HRESULT FakeEncoder::Commit()
{
    const std::string content = ReencodedBytes + m_fakes.record;
    ULONG written = 0;
    return m_stream->Write(content.data(), static_cast<ULONG>(content.size()), &written);
}

HRESULT WritingWicFactory::CreateDecoder(REFGUID container, const GUID*, IWICBitmapDecoder** out)
{
    ++decoderRequests;
    // A codec listed as missing answers COMPONENTNOTFOUND.
    if (std::ranges::find(m_fakes.missingCodecs, container) != m_fakes.missingCodecs.end())
        return WINCODEC_ERR_COMPONENTNOTFOUND;
    // containerAsked picks the requested container; otherwise the configured one is used.
    return MakeDecoder(m_fakes.containerAsked ? container : m_fakes.container, out);
}

HRESULT WritingWicFactory::CreateDecoderFromFilename(LPCWSTR, const GUID*, DWORD, WICDecodeOptions,
                                                     IWICBitmapDecoder** out)
{
    ++decoderRequests;
    // A non-null containerByContent overrides the configured container, as a content-sniffing open
    // would.
    return MakeDecoder(m_fakes.containerByContent != GUID_NULL ? m_fakes.containerByContent : m_fakes.container, out);
}

HRESULT WritingWicFactory::MakeDecoder(const GUID& container, IWICBitmapDecoder** out)
{
    auto* made = new StreamDecoder(container);
    // Every frame carries the same blocks, thumbnail setting and palette.
    for (int i = 0; i < m_fakes.frames; ++i) {
        ComPtr<IWICBitmapSource> thumbnail;
        if (m_fakes.thumbnail) thumbnail = ComPtr<IWICBitmapSource>(MakeNumberedBitmap(3, 2).Get());
        auto frame = ComPtr<FakeFrame>::Attach(
            new BlockFrame(MakeNumberedBitmap(2, 2).Get(), m_fakes.blocks, thumbnail, m_fakes.palette));
        made->AddFrame(frame.Get());
    }
    // Kept so the fast encoder's Commit can change the stream the picture was opened on.
    m_fakes.decoder = made;
    *out = made;
    return S_OK;
}

HRESULT WritingWicFactory::CreateEncoder(REFGUID, const GUID*, IWICBitmapEncoder** out)
{
    m_fakes.record.clear();
    *out = new FakeEncoder(m_fakes);
    return S_OK;
}

HRESULT WritingWicFactory::CreateFastMetadataEncoderFromFrameDecode(IWICBitmapFrameDecode*,
                                                                    IWICFastMetadataEncoder** out)
{
    // A failing fastEncoderResult makes the fast path unavailable before any write.
    if (FAILED(m_fakes.fastEncoderResult)) return m_fakes.fastEncoderResult;
    *out = new FakeFastEncoder(m_fakes);
    return S_OK;
}
