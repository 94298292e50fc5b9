#include "Viewer/imaging/ClaimedSizes.h"
#include "Viewer/imaging/GuardedCopyPixels.h"
#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <cstdlib>

namespace {
constexpr size_t FileHeaderBytes = 14;
// The sizes of the bitmap headers whose width and height are 32-bit (the oldest, of 12 bytes, has
// 16-bit ones that cannot wrap).
constexpr uint32_t WideHeaderBytes[] = {40, 52, 56, 64, 108, 124};
constexpr size_t IconEntryBytes = 16;
constexpr uint16_t MostIconImages = 256;
constexpr BYTE PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t LongestPngChunk = 0x7FFFFFFF;
// The length, type and check sum around a chunk's data.
constexpr uint64_t PngChunkFrameBytes = 12;
// Ancillary chunks beyond which a PNG's metadata is not asked for. Wine's reader takes about 1 ms
// per ancillary chunk for each query, and a decode asks a few: a picture's own chunks (text, time,
// colour, EXIF, XMP) stay well below this, while an animation's frames or a broken exporter's text
// chunks can run to thousands.
constexpr uint32_t MostMetadataChunks = 64;

uint32_t Little32(const BYTE* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

uint32_t Big32(const BYTE* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t Little16(const BYTE* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Reads size bytes at offset; false when the file holds fewer.
bool ReadAt(IStream* stream, uint64_t offset, void* bytes, ULONG size)
{
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    ULONG read = 0;
    return SUCCEEDED(stream->Seek(to, STREAM_SEEK_SET, nullptr)) && SUCCEEDED(stream->Read(bytes, size, &read)) &&
           read == size;
}

// A device-independent bitmap header at offset; an icon's holds twice the image's height (colours,
// then the transparency mask).
HRESULT CheckBitmapHeader(IStream* stream, uint64_t offset)
{
    BYTE header[16];
    if (!ReadAt(stream, offset, header, sizeof(header))) return S_OK;
    // Only the headers with 32-bit sizes; an icon's image may also be a PNG, which starts otherwise.
    const uint32_t headerBytes = Little32(header);
    if (std::find(std::begin(WideHeaderBytes), std::end(WideHeaderBytes), headerBytes) == std::end(WideHeaderBytes))
        return S_OK;
    const int64_t width = int32_t(Little32(header + 4));
    const int64_t height = int32_t(Little32(header + 8));
    const uint64_t bits = std::max<uint64_t>(Little16(header + 14), 32);
    const uint64_t rowBytes = (uint64_t(std::llabs(width)) * bits + 31) / 32 * 4;
    if (height == INT32_MIN || rowBytes > INT32_MAX || rowBytes * uint64_t(std::llabs(height)) > UINT32_MAX)
        return WicValueOverflow;
    return S_OK;
}

HRESULT CheckIconDirectory(IStream* stream)
{
    BYTE directory[6];
    if (!ReadAt(stream, 0, directory, sizeof(directory))) return S_OK;
    const uint16_t count = std::min(Little16(directory + 4), MostIconImages);
    for (uint16_t i = 0; i < count; ++i) {
        BYTE entry[IconEntryBytes];
        if (!ReadAt(stream, sizeof(directory) + uint64_t(i) * IconEntryBytes, entry, sizeof(entry))) break;
        if (HRESULT hr = CheckBitmapHeader(stream, Little32(entry + 12)); FAILED(hr)) return hr;
    }
    return S_OK;
}

bool IsAsciiLetter(BYTE c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The chunk headers of a PNG, read through a window of the file: one read of the stream serves every
// header of a run of small chunks, where a read per header costs a broken exporter's file of 100,000
// text chunks as long as decoding it.
class ChunkHeaders {
public:
    explicit ChunkHeaders(IStream* stream) : m_stream(stream) {}

    // The length and type at offset; false when the file holds fewer bytes or the stream fails.
    bool Read(uint64_t offset, BYTE (&header)[8])
    {
        if (offset < m_start || offset - m_start + sizeof(header) > m_filled) {
            m_start = offset;
            m_filled = 0;
            LARGE_INTEGER to;
            to.QuadPart = LONGLONG(offset);
            if (FAILED(m_stream->Seek(to, STREAM_SEEK_SET, nullptr)) ||
                FAILED(m_stream->Read(m_window, sizeof(m_window), &m_filled)) || m_filled < sizeof(header))
                return false;
        }
        std::memcpy(header, m_window + (offset - m_start), sizeof(header));
        return true;
    }

private:
    IStream* m_stream;
    BYTE m_window[4096];
    uint64_t m_start = 0;
    ULONG m_filled = 0;
};

// Every step moves at least a chunk's frame forward, a chain that would pass 4 GB is refused, and the
// walk stops at a chunk type that is not four letters: it ends after at most one step per chunk.
HRESULT WalkPngChunks(IStream* stream, PngChunkWalk& walk)
{
    BYTE signature[sizeof(PngSignature)];
    if (!ReadAt(stream, 0, signature, sizeof(signature)) ||
        std::memcmp(signature, PngSignature, sizeof(PngSignature)) != 0)
        return S_OK;
    walk.png = true;
    ChunkHeaders headers(stream);
    for (uint64_t offset = sizeof(PngSignature);;) {
        BYTE header[8];
        if (!headers.Read(offset, header)) return S_OK;
        const uint32_t length = Big32(header);
        const uint64_t next = offset + PngChunkFrameBytes + length;
        if (length > LongestPngChunk || next > UINT32_MAX) return WicValueOverflow;
        const BYTE* type = header + 4;
        if (!std::all_of(type, type + 4, IsAsciiLetter)) {
            walk.foreignType = true;
            return S_OK;
        }
        if (std::memcmp(type, "IEND", 4) == 0) return S_OK;
        if (type[0] >= 'a') {
            ++walk.ancillaryChunks;
            walk.exifOrXmp = walk.exifOrXmp || std::memcmp(type, "eXIf", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
        }
        offset = next;
    }
}
}

bool PngChunkWalk::MetadataWorthReading() const noexcept
{
    return !png || (exifOrXmp && !foreignType && ancillaryChunks <= MostMetadataChunks);
}

HRESULT CheckPngChunks(IStream* stream, PngChunkWalk* walk) noexcept
{
    PngChunkWalk seen;
    const HRESULT hr = WalkPngChunks(stream, seen);
    if (walk) *walk = seen;
    const HRESULT rewound = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return FAILED(hr) ? hr : rewound;
}

HRESULT CheckClaimedSizes(IStream* stream, REFGUID container) noexcept
{
    const bool bitmap = container == GUID_ContainerFormatBmp;
    if (!bitmap && container != GUID_ContainerFormatIco) return S_OK;
    // The decoder reads the same stream: it finds it where it left it.
    ULARGE_INTEGER position = {};
    if (HRESULT hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position); FAILED(hr)) return hr;
    const HRESULT hr = bitmap ? CheckBitmapHeader(stream, FileHeaderBytes) : CheckIconDirectory(stream);
    LARGE_INTEGER back;
    back.QuadPart = LONGLONG(position.QuadPart);
    const HRESULT restored = stream->Seek(back, STREAM_SEEK_SET, nullptr);
    return FAILED(hr) ? hr : restored;
}
