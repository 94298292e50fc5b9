/*
 * Builds frames whose every byte is known, encodes them into files with the platform's WIC
 * encoders, opens them again through the process-wide factory, and counts an expected histogram
 * independently of the viewer. AsymmetricFrame and PlainFrame both start from EmptyFrame and fill
 * it through PutPixel. BytesPerPixel is the one place that ties each supported format to its
 * layout. A PlainFrame may hold fewer rows than its height, and WriteTestPicture repeats those
 * rows down the frame. The byte helpers read and write files without WIC.
 */
#include "tests/imaging/TestPictures.h"
#include "Framework/ComPtr.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/imaging/WicFactory.h"
#include <gtest/gtest.h>
#include <algorithm>

Rgba AsymmetricPixel(UINT x, UINT y, bool transparentCorner)
{
    // Only pixel (0, 0) can be transparent; all others stay opaque.
    const uint8_t alpha = transparentCorner && x == 0 && y == 0 ? 0 : 255;
    // Channels wrap modulo 256 through the uint8_t casts. For x = 1, y = 2 this gives r = 67, g =
    // 126, b = 250 - 23 - 22 = 205.
    return {uint8_t(30 + 37 * x), uint8_t(20 + 53 * y), uint8_t(250 - 23 * x - 11 * y), alpha};
}

// w and h are the stored picture's size. For orientation 6 with h = 2, upright (0, 0) is taken
// from stored (0, 1).
POINT StoredPositionShownAt(int orientation, UINT x, UINT y, UINT w, UINT h)
{
    UINT sx = x, sy = y;
    // Orientation 1, and any value outside 2..8, leaves the position unchanged.
    switch (orientation) {
    case 2: sx = w - 1 - x; break;
    case 3: sx = w - 1 - x, sy = h - 1 - y; break;
    case 4: sy = h - 1 - y; break;
    case 5: sx = y, sy = x; break;
    case 6: sx = y, sy = h - 1 - x; break;
    case 7: sx = w - 1 - y, sy = h - 1 - x; break;
    case 8: sx = w - 1 - y, sy = x; break;
    }
    return {LONG(sx), LONG(sy)};
}

namespace {
// 8bppIndexed, and any format not listed, counts as one byte per pixel.
UINT BytesPerPixel(REFGUID format)
{
    if (format == GUID_WICPixelFormat24bppBGR) return 3;
    if (format == GUID_WICPixelFormat32bppBGRA) return 4;
    if (format == GUID_WICPixelFormat48bppRGB) return 6;
    if (format == GUID_WICPixelFormat64bppRGBA) return 8;
    return 1;
}

void PutPixel(TestFrame& frame, UINT x, UINT y, Rgba c, uint8_t index)
{
    uint8_t* p = frame.pixels.data() + size_t(y) * frame.stride + size_t(x) * BytesPerPixel(frame.format);
    // Writing v to both bytes of a 16-bit channel gives v * 257, so 128 becomes 32896 and 255
    // becomes 65535, full scale.
    auto put16 = [&p](int i, uint8_t v) { p[2 * i] = v; p[2 * i + 1] = v; };  // v * 257, little-endian
    if (frame.format == GUID_WICPixelFormat24bppBGR || frame.format == GUID_WICPixelFormat32bppBGRA) {
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
        if (frame.format == GUID_WICPixelFormat32bppBGRA) p[3] = c.a;
    } else if (frame.format == GUID_WICPixelFormat48bppRGB || frame.format == GUID_WICPixelFormat64bppRGBA) {
        // The 16-bit formats are stored in RGB order, unlike the 8-bit ones, which are BGR.
        put16(0, c.r), put16(1, c.g), put16(2, c.b);
        if (frame.format == GUID_WICPixelFormat64bppRGBA) put16(3, c.a);
    } else {
        // Indexed frames store the palette index; any other format also lands here.
        p[0] = index;
    }
}

TestFrame EmptyFrame(UINT width, UINT height, REFGUID format)
{
    TestFrame frame;
    frame.width = width;
    frame.height = height;
    frame.format = format;
    // Rows are padded to a multiple of four bytes. A 5-pixel 24bpp row holds 15 bytes, and (15 +
    // 3) & ~3 makes a stride of 16.
    frame.stride = (width * BytesPerPixel(format) + 3) & ~3u;
    // Zero-filled, so the padding bytes at the end of each row are 0 in the encoded data.
    frame.pixels.assign(size_t(frame.stride) * height, 0);
    return frame;
}
}

TestFrame AsymmetricFrame(UINT width, UINT height, REFGUID format, bool transparentCorner)
{
    TestFrame frame = EmptyFrame(width, height, format);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            const Rgba c = AsymmetricPixel(x, y, transparentCorner);
            // Palette entries are pushed in the same row-major order, so entry y * width + x is
            // this pixel's colour; the 8-bit index covers frames of up to 256 pixels.
            const uint8_t index = uint8_t(y * width + x);
            PutPixel(frame, x, y, c, index);
            if (format == GUID_WICPixelFormat8bppIndexed)
                frame.palette.push_back((WICColor(c.a) << 24) | (WICColor(c.r) << 16) | (WICColor(c.g) << 8) | c.b);
        }
    return frame;
}

TestFrame PlainFrame(UINT width, UINT height, Rgba colour, UINT bandRows)
{
    // bandRows 0 stores every row; otherwise at most height rows are stored. For example, height
    // 10000 with bandRows 16 allocates 16 rows.
    const UINT rows = bandRows != 0 ? std::min(bandRows, height) : height;
    TestFrame frame = EmptyFrame(width, rows, GUID_WICPixelFormat24bppBGR);
    for (UINT y = 0; y < rows; ++y)
        for (UINT x = 0; x < width; ++x) PutPixel(frame, x, y, colour, 0);
    // Height is set back after allocation, so pixels may hold fewer rows than the frame has.
    // WriteTestPicture works out the band from pixels.size() / stride.
    frame.height = height;
    return frame;
}

void WriteTestPicture(const std::wstring& path, REFGUID container, const std::vector<TestFrame>& frames,
                      float jpegQuality)
{
    ComPtr<IWICImagingFactory> factory;
    // An ASSERT failure here returns only from this helper, so a caller that goes on must check
    // for fatal failures itself.
    ASSERT_EQ(S_OK, factory.CoCreate(CLSID_WICImagingFactory));
    ComPtr<IWICStream> stream;
    ASSERT_EQ(S_OK, factory->CreateStream(&stream));
    ASSERT_EQ(S_OK, stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE));
    ComPtr<IWICBitmapEncoder> encoder;
    ASSERT_EQ(S_OK, factory->CreateEncoder(container, nullptr, &encoder));
    ASSERT_EQ(S_OK, encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache));
    for (const TestFrame& frame : frames) {
        ComPtr<IWICBitmapFrameEncode> frameEncoder;
        ComPtr<IPropertyBag2> options;
        // The property bag returned alongside the frame carries encoder options and must be passed
        // to Initialize.
        ASSERT_EQ(S_OK, encoder->CreateNewFrame(&frameEncoder, &options));
        // Only the JPEG encoder gets a quality option; every other container keeps its defaults.
        if (container == GUID_ContainerFormatJpeg) {
            PROPBAG2 option = {};
            option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
            VARIANT quality;
            VariantInit(&quality);
            quality.vt = VT_R4;
            quality.fltVal = jpegQuality;
            options->Write(1, &option, &quality);
        }
        ASSERT_EQ(S_OK, frameEncoder->Initialize(options.Get()));
        ASSERT_EQ(S_OK, frameEncoder->SetSize(frame.width, frame.height));
        // SetPixelFormat may swap in the nearest format the encoder takes, so it gets a copy and
        // the result is compared with the frame's own format.
        WICPixelFormatGUID format = frame.format;
        ASSERT_EQ(S_OK, frameEncoder->SetPixelFormat(&format));
        ASSERT_EQ(frame.format, format) << "the encoder does not take this pixel format";
        if (!frame.palette.empty()) {
            ComPtr<IWICPalette> palette;
            ASSERT_EQ(S_OK, factory->CreatePalette(&palette));
            ASSERT_EQ(S_OK, palette->InitializeCustom(const_cast<WICColor*>(frame.palette.data()), UINT(frame.palette.size())));
            ASSERT_EQ(S_OK, frameEncoder->SetPalette(palette.Get()));
        }
        // The pixels' rows, repeated down the frame when they are fewer than its height.
        const UINT band = std::max(1u, UINT(frame.pixels.size() / std::max(1u, frame.stride)));
        for (UINT row = 0; row < frame.height; row += band) {
            const UINT rows = std::min(band, frame.height - row);
            // Each call passes the buffer from its start, so every band repeats the same stored
            // rows.
            ASSERT_EQ(S_OK, frameEncoder->WritePixels(rows, frame.stride, rows * frame.stride,
                                                      const_cast<BYTE*>(frame.pixels.data())));
        }
        // Each frame is committed before the next is created, and the encoder is committed only
        // after the last frame.
        ASSERT_EQ(S_OK, frameEncoder->Commit());
    }
    ASSERT_EQ(S_OK, encoder->Commit());
}

OpenedPicture OpenTestPicture(const std::wstring& path)
{
    OpenedPicture picture;
    // EXPECT rather than ASSERT, so the picture is still returned; a null decoder skips GetFrame
    // and leaves frame null.
    EXPECT_EQ(S_OK, g_WicFactory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                            WICDecodeMetadataCacheOnDemand, &picture.decoder));
    if (picture.decoder) {
        EXPECT_EQ(S_OK, picture.decoder->GetFrame(0, &picture.frame));
    }
    return picture;
}

HistogramData ShownHistogram(const std::vector<Rgba>& pixels)
{
    HistogramData h = {};
    for (const Rgba& p : pixels) ++h.red[p.r], ++h.green[p.g], ++h.blue[p.b];
    auto finish = [](uint32_t (&bins)[256]) {
        // bins + 255 is the exclusive end, so the maximum covers bins 1..254 only. If every pixel
        // is pure black or pure white, the maximum is 0 and the end bins are cut to 0.
        const uint32_t maximum = *std::max_element(bins + 1, bins + 255);
        bins[0] = std::min(bins[0], maximum);
        bins[255] = std::min(bins[255], maximum);
        return maximum;
    };
    // The comma operator runs the three channels in order, red first.
    h.redMax = finish(h.red), h.greenMax = finish(h.green), h.blueMax = finish(h.blue);
    return h;
}

void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    // CREATE_ALWAYS truncates any existing file; sharing 0 keeps others out while it is being
    // written.
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    WriteFile(file.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
    // WriteFile's own result goes unchecked; the byte count is what the test compares.
    ASSERT_EQ(bytes.size(), written);
}

std::vector<uint8_t> ReadBytes(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    const UniqueHandle file(
        // Writers may hold the file open (a log another process appends to).
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    // A missing or unopenable file gives an empty vector rather than a failure.
    if (!file) return bytes;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file.Get(), &size);
    bytes.resize(size_t(size.QuadPart));
    DWORD read = 0;
    ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr);
    // Trimmed to the bytes actually read, in case the file shrank after its size was taken or the
    // read stopped early.
    bytes.resize(read);
    return bytes;
}
