#pragma once
// Fakes of the WIC writing side, which the platform here does not carry (its fast metadata encoder
// and SetMetadataByName answer E_NOTIMPL): a query writer that records each name, type and value and
// fails a chosen name, a fast encoder, a frame and container encoder that write into the real
// temporary stream what they were given (so the re-encoded file on disk tells what it kept), frames
// that carry metadata blocks, a thumbnail and a palette, and a factory that hands them out around the
// real one.
#include "tests/imaging/RecordingWicFactory.h"
#include <wincodecsdk.h>
#include <string>
#include <vector>

// "name=TYPE:value", TYPE one of LPWSTR, LPSTR, UI2, UI4.
using WriteLog = std::vector<std::wstring>;

class FakeQueryWriter : public FakeComObject<IWICMetadataQueryWriter> {
public:
    // Each write goes into log, and also, after prefix, into lines when they are given.
    FakeQueryWriter(WriteLog& log, std::wstring failing, std::vector<std::string>* lines = nullptr,
                    std::string prefix = {})
        : m_log(log), m_failing(std::move(failing)), m_lines(lines), m_prefix(std::move(prefix))
    {
    }

    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLocation(UINT, WCHAR*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMetadataByName(LPCWSTR, PROPVARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEnumerator(IEnumString**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMetadataByName(LPCWSTR name, const PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE RemoveMetadataByName(LPCWSTR) override { return E_NOTIMPL; }

protected:
    bool Answers(REFIID iid) const override { return iid == __uuidof(IWICMetadataQueryReader); }

private:
    WriteLog& m_log;
    std::wstring m_failing;
    std::vector<std::string>* m_lines;
    std::string m_prefix;
};

// The bytes a fake encoder writes first into the re-encoded picture; after them, one line for each
// thing a frame was given: "frame <n> block <format>: <text>", "frame <n> thumbnail <w>x<h> <first
// pixel>", "frame <n> palette <colours>" and "frame <n> <name>=<TYPE:value>" for each query write.
inline constexpr char ReencodedBytes[] = "re-encoded picture";

// The platform's metadata block formats that the fakes hand out, by their documented values (the
// cross toolchain's libraries do not define them).
inline constexpr GUID BlockFormatApp0 = {0x79007028, 0x268d, 0x45d6, {0xa3, 0xc2, 0x35, 0x4e, 0x6a, 0x50, 0x4b, 0xc9}};
inline constexpr GUID BlockFormatApp1 = {0x8fd3dfc3, 0xf951, 0x492b, {0x81, 0x7f, 0x69, 0xc2, 0xe6, 0xd9, 0xa5, 0xb0}};
inline constexpr GUID BlockFormatApp13 = {0x326556a2, 0xf502, 0x4354, {0x9c, 0xc0, 0x8e, 0x3f, 0x48, 0xea, 0xf6, 0xb5}};
inline constexpr GUID BlockFormatXmp = {0xbb5acc38, 0xf216, 0x4cec, {0xa6, 0xc5, 0x5f, 0x6e, 0x73, 0x97, 0x63, 0xa9}};
inline constexpr GUID BlockFormatIfd = {0x537396c6, 0x2d8a, 0x4bb6, {0x9b, 0xf8, 0x2f, 0x0a, 0x8e, 0x2a, 0x3a, 0xdf}};

// One metadata block of a fake frame: its format and one text item that tells it apart.
struct FakeBlockContent {
    GUID format;
    std::wstring text;
};

// A metadata block as the block reader hands it out: its format and its one item.
class FakeMetadataBlock : public FakeComObject<IWICMetadataReader> {
public:
    explicit FakeMetadataBlock(FakeBlockContent content) : m_content(std::move(content)) {}
    HRESULT STDMETHODCALLTYPE GetMetadataFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetMetadataHandlerInfo(IWICMetadataHandlerInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetValueByIndex(UINT index, PROPVARIANT* schema, PROPVARIANT* id,
                                              PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE GetValue(const PROPVARIANT*, const PROPVARIANT*, PROPVARIANT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetEnumerator(IWICEnumMetadataItem**) override { return E_NOTIMPL; }

private:
    FakeBlockContent m_content;
};

// A frame over real pixels that also answers as a metadata block reader of the given blocks, and
// hands out a thumbnail and a palette when it has them.
class BlockFrame : public FakeFrame, public IWICMetadataBlockReader {
public:
    BlockFrame(IWICBitmapSource* pixels, std::vector<FakeBlockContent> blocks, ComPtr<IWICBitmapSource> thumbnail,
               std::vector<WICColor> palette);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeFrame::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeFrame::Release(); }

    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override;
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* palette) override;

    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetReaderByIndex(UINT index, IWICMetadataReader** reader) override;
    HRESULT STDMETHODCALLTYPE GetEnumerator(IEnumUnknown**) override { return E_NOTIMPL; }

private:
    std::vector<FakeBlockContent> m_blocks;
    ComPtr<IWICBitmapSource> m_thumbnail;
    std::vector<WICColor> m_palette;
};

struct WritingFakes;

// The encoder options of a new frame: each write is recorded as "<name>=<value>" in the fakes'
// options, and answered with their option result.
class FakeEncoderOptions : public FakeComObject<IPropertyBag2> {
public:
    explicit FakeEncoderOptions(WritingFakes& fakes) : m_fakes(fakes) {}
    HRESULT STDMETHODCALLTYPE Read(ULONG, PROPBAG2*, IErrorLog*, VARIANT*, HRESULT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Write(ULONG count, PROPBAG2* names, VARIANT* values) override;
    HRESULT STDMETHODCALLTYPE CountProperties(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyInfo(ULONG, ULONG, PROPBAG2*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LoadObject(LPCOLESTR, DWORD, IUnknown*, IErrorLog*) override { return E_NOTIMPL; }

private:
    WritingFakes& m_fakes;
};

class FakeFastEncoder : public FakeComObject<IWICFastMetadataEncoder> {
public:
    explicit FakeFastEncoder(WritingFakes& fakes) : m_fakes(fakes) {}
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE GetMetadataQueryWriter(IWICMetadataQueryWriter** writer) override;

private:
    WritingFakes& m_fakes;
};

// A new frame of the fake encoder. What it is given (blocks through its block writer, the
// thumbnail, the palette, the query writes) goes into the encoder's record when it is committed.
class FakeFrameEncode : public FakeComObject<IWICBitmapFrameEncode>, public IWICMetadataBlockWriter {
public:
    FakeFrameEncode(WritingFakes& fakes, int index) : m_fakes(fakes), m_index(index) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject::Release(); }

    // Recorded as "initialize" in the fakes' options.
    HRESULT STDMETHODCALLTYPE Initialize(IPropertyBag2* options) override;
    HRESULT STDMETHODCALLTYPE SetSize(UINT, UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetResolution(double, double) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetPixelFormat(WICPixelFormatGUID*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetColorContexts(UINT, IWICColorContext**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetPalette(IWICPalette* palette) override;
    HRESULT STDMETHODCALLTYPE SetThumbnail(IWICBitmapSource* thumbnail) override;
    HRESULT STDMETHODCALLTYPE WritePixels(UINT, UINT, UINT, BYTE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE WriteSource(IWICBitmapSource* source, WICRect*) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE GetMetadataQueryWriter(IWICMetadataQueryWriter** writer) override;

    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetReaderByIndex(UINT, IWICMetadataReader**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEnumerator(IEnumUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InitializeFromBlockReader(IWICMetadataBlockReader* reader) override;
    HRESULT STDMETHODCALLTYPE GetWriterByIndex(UINT, IWICMetadataWriter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddWriter(IWICMetadataWriter*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetWriterByIndex(UINT, IWICMetadataWriter*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveWriterByIndex(UINT) override { return E_NOTIMPL; }

private:
    std::string Prefix() const;

    WritingFakes& m_fakes;
    int m_index;
    std::vector<std::string> m_lines;  // in the order given
};

class FakeEncoder : public FakeComObject<IWICBitmapEncoder> {
public:
    explicit FakeEncoder(WritingFakes& fakes) : m_fakes(fakes) {}
    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICBitmapEncoderCacheOption) override;
    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEncoderInfo(IWICBitmapEncoderInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetColorContexts(UINT, IWICColorContext**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPalette(IWICPalette*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetThumbnail(IWICBitmapSource*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPreview(IWICBitmapSource*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateNewFrame(IWICBitmapFrameEncode** frame, IPropertyBag2** options) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE GetMetadataQueryWriter(IWICMetadataQueryWriter**) override { return E_NOTIMPL; }

private:
    WritingFakes& m_fakes;
    ComPtr<IStream> m_stream;
    int m_frames = 0;
};

// A decoder of real frames with a chosen container that remembers the stream it reads.
class StreamDecoder : public FakeDecoder {
public:
    using FakeDecoder::FakeDecoder;
    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICDecodeOptions) override
    {
        this->stream = ComPtr<IStream>(stream);
        return S_OK;
    }
    ComPtr<IStream> stream;
};

// What the fakes record and how they answer.
struct WritingFakes {
    WriteLog log;
    std::wstring failingName;              // SetMetadataByName of this name fails
    HRESULT fastEncoderResult = S_OK;      // of CreateFastMetadataEncoderFromFrameDecode
    HRESULT fastCommitResult = S_OK;       // of the fast encoder's Commit
    // When set, the fast encoder's Commit finds room only in a file that a re-encode gave padding
    // (and answers WINCODEC_ERR_TOOMUCHMETADATA otherwise), as the platform's does.
    bool roomOnlyWithPadding = false;
    int framesWritten = 0;
    std::string record;                    // the committed frames' lines, written after ReencodedBytes
    std::vector<std::wstring> options;     // the new frames' option writes and initialisations, in order
    HRESULT optionResult = S_OK;           // of each option write
    // Each decoder request gets a new decoder of this container with this many frames over real
    // pixels, so that the picture's stream closes when the writer lets the decoder go; each frame
    // carries these blocks, a 3 x 2 thumbnail when asked for, and this palette when not empty.
    GUID container{};
    // When set, each decoder is of the container asked for (a picture with companions of other
    // formats) instead.
    bool containerAsked = false;
    // Codecs that are not installed: asking for their decoder fails as the platform's factory does.
    std::vector<GUID> missingCodecs;
    // When set, a decoder made from the file name, which the platform chooses by the file's content,
    // is of this container (the platform's TIFF decoder answering for a camera's raw file). It has
    // no stream to write through: the fast encoder's commit fails on it.
    GUID containerByContent{};
    int frames = 1;
    std::vector<FakeBlockContent> blocks;
    bool thumbnail = false;
    std::vector<WICColor> palette;
    StreamDecoder* decoder = nullptr;  // the latest, while the writer holds it
};

// The real factory with the writing fakes handed out: a fake decoder for every decoder request, a
// fake fast encoder, and a fake encoder on the real temporary stream.
class WritingWicFactory : public RecordingWicFactory {
public:
    WritingWicFactory(IWICImagingFactory* real, WritingFakes& fakes) : RecordingWicFactory(real), m_fakes(fakes) {}
    HRESULT STDMETHODCALLTYPE CreateDecoder(REFGUID container, const GUID* vendor, IWICBitmapDecoder** out) override;
    HRESULT STDMETHODCALLTYPE CreateDecoderFromFilename(LPCWSTR name, const GUID* vendor, DWORD access,
                                                        WICDecodeOptions options, IWICBitmapDecoder** out) override;
    HRESULT STDMETHODCALLTYPE CreateEncoder(REFGUID container, const GUID* vendor, IWICBitmapEncoder** out) override;
    HRESULT STDMETHODCALLTYPE CreateFastMetadataEncoderFromFrameDecode(IWICBitmapFrameDecode* frame,
                                                                       IWICFastMetadataEncoder** out) override;

private:
    HRESULT MakeDecoder(const GUID& container, IWICBitmapDecoder** out);

    WritingFakes& m_fakes;
};
