#pragma once
// The sizes a picture file claims in its headers, checked before the platform's codec reads them:
// codecs compute their own buffers and offsets from these in 32 bits. A bitmap or icon size that
// wraps around makes them write past those buffers while the frame is still being opened; a PNG
// chunk length that wraps around sends a walk of the chunks back to a chunk it has read already,
// and it reads for ever. The walk over a PNG's chunks also tells what a query of its metadata would
// cost and could find.
#include <windows.h>
#include <wincodec.h>
#include <cstdint>

// S_OK for a container other than BMP or ICO, and for one whose every image claims a size whose
// rows and whole picture fit 32-bit sizes even widened to 32 bits per pixel;
// HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW) for a claim that does not; the HRESULT of seeking
// in the stream. Parts of the file too short to hold a header are left to the codec. The
// stream is the decoder's own: its position is the same afterwards.
HRESULT CheckClaimedSizes(IStream* stream, REFGUID container) noexcept;

// What the walk of a PNG's chunks saw. The platform's metadata reader walks the same chunks at a
// query, and makes a reader of its own for every ancillary chunk (a type that begins with a small
// letter) that the query passes: a file of many such chunks costs far more to query than to decode.
struct PngChunkWalk {
    bool png = false;
    uint32_t ancillaryChunks = 0;
    // An eXIf (EXIF) or iTXt (where XMP lives) chunk: what the decode's metadata queries read.
    bool exifOrXmp = false;
    // The walk met a chunk type that is not four letters, as in a file whose tail is zeros or other
    // foreign bytes: the chunks end there for the check, not for the platform's metadata walk.
    bool foreignType = false;

    // Whether the frame's metadata is worth a query: true for a file that is not a PNG; for a PNG,
    // only when it holds EXIF or XMP and its chunks can be walked in a decode's time.
    bool MetadataWorthReading() const noexcept;
};

// S_OK for a file that is not a PNG, and for a PNG whose chunks, from the signature to IEND, to the
// end of the file or to a chunk type that is not four letters, each claim a length within the
// format's limit (2^31 - 1) and end within 4 GB; HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW) for
// one that does not; else the HRESULT of rewinding the stream (E_ABORT from a decode's stream that was
// given up, whose reads end the walk). A chunk cut short by the end of the file is left to the codec.
// The stream is left at its start. walk (may be null) receives what the walk saw.
HRESULT CheckPngChunks(IStream* stream, PngChunkWalk* walk = nullptr) noexcept;
