/*
 * Builds damaged PNG files for tests by encoding the asymmetric picture through the platform,
 * reading the bytes back, inserting a text chunk after the last image-data chunk, then damaging
 * that chunk or the file. FindImageData walks the chunk chain by its big-endian lengths, so both
 * the insertion and each damage work from chunk offsets rather than fixed positions. The text
 * chunk has to go in before Damaged runs, because Damaged finds its target again from the file it
 * is given.
 */
#include "tests/imaging/DamagedPng.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>

namespace {
uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void PutBig32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// The offset of the first chunk after the last image-data chunk, and of the last image-data chunk.
struct ChunkOffsets {
    size_t lastImageData = 0;
    size_t afterImageData = 0;
};

ChunkOffsets FindImageData(const std::vector<uint8_t>& png)
{
    ChunkOffsets found;
    // Skips the 8-byte signature; each chunk takes 12 bytes (length, type, check sum) plus its
    // data, so an IHDR of length 13 at offset 8 puts the next chunk at 33.
    for (size_t offset = 8; offset + 8 <= png.size(); offset += 12 + Big32(&png[offset])) {
        if (std::memcmp(&png[offset + 4], "IDAT", 4) == 0) {
            found.lastImageData = offset;
        } else if (found.lastImageData) {
            found.afterImageData = offset;
            break;
        }
    }
    return found;
}

uint32_t Crc32(const uint8_t* bytes, size_t count)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::vector<uint8_t> WithTextAfterImageData(std::vector<uint8_t> png)
{
    // The keyword, its null separator and the text; sizeof - 1 drops the literal's terminating
    // null.
    const char text[] = "Comment\0shot on a worn card";
    const std::vector<uint8_t> chunk = PngChunk("tEXt", std::vector<uint8_t>(text, text + sizeof(text) - 1));
    png.insert(png.begin() + FindImageData(png).afterImageData, chunk.begin(), chunk.end());
    return png;
}

std::vector<uint8_t> Damaged(std::vector<uint8_t> png, PngDamage damage)
{
    const ChunkOffsets chunks = FindImageData(png);
    EXPECT_NE(0u, chunks.afterImageData) << "no chunk after the image data";
    const size_t at = chunks.afterImageData;
    uint8_t* length = &png[at];
    switch (damage) {
    case PngDamage::RunOfFF: std::fill(png.begin() + at, png.end(), 0xFF); break;
    // size - at - 12 is the data length that would end exactly at the end of the file. For a
    // 100-byte file with the chunk at 70, that is 18, and 19 is written.
    case PngDamage::LengthJustPastTheEnd: PutBig32(length, uint32_t(png.size() - at - 12 + 1)); break;
    case PngDamage::LengthNear2GB: PutBig32(length, 0x7FFFFFF0); break;
    case PngDamage::LengthOver2GB: PutBig32(length, 0x80000000); break;
    // With 12 added, 0xFFFFFFF0 becomes 2^32 - 4, which wraps a 32-bit offset to 4 bytes before
    // this chunk.
    case PngDamage::LengthNear4GB: PutBig32(length, 0xFFFFFFF0); break;
    case PngDamage::LengthBackOntoItself: PutBig32(length, 0xFFFFFFF4); break;
    // at + 12 + length equals 2^32 + 8, which wraps to 8, the first chunk. For at = 200, the
    // length is 0xFFFFFF34.
    case PngDamage::SumWrapsToTheStart: PutBig32(length, uint32_t(0x100000000ull - (at + 12) + 8)); break;
    // Keeps the last image-data chunk's length, type and half its data, cutting off its check sum
    // and everything after it.
    case PngDamage::TruncatedImageData: png.resize(chunks.lastImageData + 8 + Big32(&png[chunks.lastImageData]) / 2); break;
    case PngDamage::ManyTextChunks: png = WithChunksBeforeImageData(std::move(png), PngTextChunks(ManyTextChunkCount)); break;
    }
    return png;
}
}

std::vector<uint8_t> DamagedPngBytes(UINT width, UINT height, REFGUID format, PngDamage damage)
{
    TempFolder folder;
    const std::wstring whole = folder.File(L"whole.png");
    WriteTestPicture(whole, GUID_ContainerFormatPng, {AsymmetricFrame(width, height, format)});
    return Damaged(WithTextAfterImageData(ReadBytes(whole)), damage);
}

void WriteDamagedPng(const std::wstring& path, UINT width, UINT height, REFGUID format, PngDamage damage)
{
    WriteBytes(path, DamagedPngBytes(width, height, format, damage));
}

std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> chunk(12 + data.size());
    PutBig32(&chunk[0], uint32_t(data.size()));
    std::memcpy(&chunk[4], type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // The check sum covers the type and data but not the length, which is 4 + data.size() bytes.
    PutBig32(&chunk[chunk.size() - 4], Crc32(&chunk[4], chunk.size() - 8));
    return chunk;
}

std::vector<uint8_t> PngTextChunks(size_t count)
{
    // Three data bytes make a 15-byte chunk, which is the size the header states.
    const std::vector<uint8_t> one = PngChunk("tEXt", {'c', 0, 'x'});
    std::vector<uint8_t> chunks;
    chunks.reserve(one.size() * count);
    for (size_t i = 0; i < count; ++i) chunks.insert(chunks.end(), one.begin(), one.end());
    return chunks;
}

std::vector<uint8_t> ExifOrientationData(uint16_t orientation)
{
    // Byte order, 42, the directory at 8; one entry: tag 274, SHORT, count 1, the value; no next directory.
    return {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
            uint8_t(orientation >> 8), uint8_t(orientation), 0, 0, 0, 0, 0, 0};
}

std::vector<uint8_t> XmpOrientationData(uint16_t orientation)
{
    // Keyword, then no compression, no language and no translated keyword before the text.
    const std::string keyword("XML:com.adobe.xmp\0\0\0\0\0", 22);
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"" +
        std::to_string(orientation) + "\"/></rdf:RDF></x:xmpmeta>";
    const std::string data = keyword + packet;
    return std::vector<uint8_t>(data.begin(), data.end());
}

std::vector<uint8_t> WithChunksBeforeImageData(std::vector<uint8_t> png, const std::vector<uint8_t>& chunks)
{
    size_t at = 8;
    while (at + 8 <= png.size() && std::memcmp(&png[at + 4], "IDAT", 4) != 0) at += 12 + Big32(&png[at]);
    EXPECT_LT(at, png.size()) << "no image data";
    // The clamp makes a file without image data get the chunks appended at its end.
    png.insert(png.begin() + std::min(at, png.size()), chunks.begin(), chunks.end());
    return png;
}
