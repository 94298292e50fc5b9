#pragma once
// The sizes a picture file claims in its headers, checked before the platform's codec reads them:
// codecs compute their own buffers and offsets from these in 32 bits. A bitmap or icon size that
// wraps around makes them write past those buffers while the frame is still being opened; a PNG
// chunk length that wraps around sends a walk of the chunks back to a chunk it has read already,
// and it reads for ever.
#include <windows.h>
#include <wincodec.h>

// S_OK for a container other than BMP or ICO, and for one whose every image claims a size whose
// rows and whole picture fit 32-bit sizes even widened to 32 bits per pixel;
// HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW) for a claim that does not; the HRESULT of seeking
// in the stream. Parts of the file too short to hold a header are left to the codec. The
// stream is the decoder's own: its position is the same afterwards.
HRESULT CheckClaimedSizes(IStream* stream, REFGUID container) noexcept;

// S_OK for a file that is not a PNG, and for a PNG whose chunks, from the signature to IEND or to
// the end of the file, each claim a length within the format's limit (2^31 - 1) and end within
// 4 GB; HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW) for one that does not. A chunk cut short by
// the end of the file is left to the codec. The stream is left at its start.
HRESULT CheckPngChunks(IStream* stream) noexcept;
