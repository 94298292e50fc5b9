#include "tests/imaging/DamagedPng.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>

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
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::vector<uint8_t> WithTextAfterImageData(std::vector<uint8_t> png)
{
    const char text[] = "Comment\0shot on a worn card";
    std::vector<uint8_t> chunk(12 + sizeof(text) - 1);
    PutBig32(&chunk[0], uint32_t(sizeof(text) - 1));
    std::memcpy(&chunk[4], "tEXt", 4);
    std::memcpy(&chunk[8], text, sizeof(text) - 1);
    PutBig32(&chunk[chunk.size() - 4], Crc32(&chunk[4], chunk.size() - 8));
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
    case PngDamage::LengthJustPastTheEnd: PutBig32(length, uint32_t(png.size() - at - 12 + 1)); break;
    case PngDamage::LengthNear2GB: PutBig32(length, 0x7FFFFFF0); break;
    case PngDamage::LengthOver2GB: PutBig32(length, 0x80000000); break;
    case PngDamage::LengthNear4GB: PutBig32(length, 0xFFFFFFF0); break;
    case PngDamage::LengthBackOntoItself: PutBig32(length, 0xFFFFFFF4); break;
    case PngDamage::SumWrapsToTheStart: PutBig32(length, uint32_t(0x100000000ull - (at + 12) + 8)); break;
    case PngDamage::TruncatedImageData: png.resize(chunks.lastImageData + 8 + Big32(&png[chunks.lastImageData]) / 2); break;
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
