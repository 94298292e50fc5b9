#pragma once
// PNG files damaged after their image data, as a worn card leaves them. The platform's encoder writes
// the image data and then the end; a text chunk is put between them first, where cameras and
// editors put theirs, and the damage falls on that chunk. Also files damaged elsewhere: cut off by
// an interrupted copy, or crowded with text chunks by a broken exporter; and the chunks to build
// such files from.
#include <windows.h>
#include <wincodec.h>
#include <cstdint>
#include <string>
#include <vector>

enum class PngDamage {
    RunOfFF,               // every byte after the image data overwritten with 0xFF
    LengthJustPastTheEnd,  // the chunk after the image data ends one byte after the file
    LengthNear2GB,         // within the format's limit, far past the end
    LengthOver2GB,         // beyond the format's limit
    LengthNear4GB,         // wraps a 32-bit offset a few bytes back
    LengthBackOntoItself,  // wraps a 32-bit offset onto the chunk's own start
    SumWrapsToTheStart,    // wraps a 32-bit offset onto the first chunk
    TruncatedImageData,    // the file ends within the image data
    ManyTextChunks,        // 100,000 small text chunks (1.5 MB) before the image data
};

// How many text chunks ManyTextChunks puts before the image data.
inline constexpr size_t ManyTextChunkCount = 100000;

// The bytes of a PNG of the asymmetric picture in the pixel format, with the damage.
std::vector<uint8_t> DamagedPngBytes(UINT width, UINT height, REFGUID format, PngDamage damage);
// Writes such a file; fails the test on error.
void WriteDamagedPng(const std::wstring& path, UINT width, UINT height, REFGUID format, PngDamage damage);

// A chunk of the type (four letters) around the data, with its length and check sum.
std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data);
// count text chunks of 15 bytes each, one after the other.
std::vector<uint8_t> PngTextChunks(size_t count);
// The data of an eXIf chunk: EXIF (big-endian) whose first directory holds only the orientation.
std::vector<uint8_t> ExifOrientationData(uint16_t orientation);
// The data of an iTXt chunk that holds an XMP packet with only the orientation.
std::vector<uint8_t> XmpOrientationData(uint16_t orientation);
// The PNG with the chunks put before its first image-data chunk.
std::vector<uint8_t> WithChunksBeforeImageData(std::vector<uint8_t> png, const std::vector<uint8_t>& chunks);
