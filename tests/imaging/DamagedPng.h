#pragma once
// PNG files damaged after their image data, as a worn card leaves them. The platform's encoder writes
// the image data and then the end; a text chunk is put between them first, where cameras and
// editors put theirs, and the damage falls on that chunk.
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
};

// The bytes of a PNG of the asymmetric picture in the pixel format, with the damage.
std::vector<uint8_t> DamagedPngBytes(UINT width, UINT height, REFGUID format, PngDamage damage);
// Writes such a file; fails the test on error.
void WriteDamagedPng(const std::wstring& path, UINT width, UINT height, REFGUID format, PngDamage damage);
