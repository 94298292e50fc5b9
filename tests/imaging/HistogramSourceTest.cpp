/*
 * Checks a histogram-counting wrapper around a bitmap source: its copies must yield the wrapped
 * source's pixels unchanged while counting them. The expected counts come from an independent
 * count of the same bytes through ShownHistogram. The Copy helper creates the wrapper, initialises
 * it over a FakeBitmapSource and queries it as an IWICBitmapSource. Each test then reads back the
 * copied bytes, the inner copies the fake recorded, the progress reports and the histogram.
 * Initialize must come before any copy or query, or the wrapper answers E_UNEXPECTED.
 */
#include "Viewer/imaging/HistogramSource.h"
#include "Framework/ModuleLock.h"
#include "tests/imaging/FakeBitmapSource.h"
#include "tests/imaging/TestPictures.h"
#include <gmock/gmock.h>
#include <algorithm>
#include <random>

namespace {
// The histogram of pixels in blue, green, red byte order, counted independently.
HistogramData CountIndependently(const std::vector<uint8_t>& pixels, UINT bytesPerPixel)
{
    std::vector<Rgba> colours;
    // The bound stops before a partial pixel at the end, and stepping by bytesPerPixel skips a
    // fourth byte where there is one, so it never reaches the counted colour.
    for (size_t i = 0; i + bytesPerPixel <= pixels.size(); i += bytesPerPixel)
        colours.push_back({pixels[i + 2], pixels[i + 1], pixels[i], 255});
    return ShownHistogram(colours);
}

void FillRandom(FakeBitmapSource& source, unsigned seed)
{
    std::mt19937 random(seed);
    // Each 32-bit output is cut to its low byte; a fixed seed gives the same picture on every run,
    // so a failure can be repeated.
    for (uint8_t& byte : source.pixels) byte = uint8_t(random());
}

HistogramData HistogramOf(IHistogramSource* histogram)
{
    HistogramData h;
    EXPECT_EQ(S_OK, histogram->GetHistogram(&h, sizeof(h)));
    return h;
}

MATCHER_P(SameHistogram, expected, "")
{
    // Every byte of the two records must match, so any bin or maximum that differs fails the
    // match.
    return std::memcmp(&arg, &expected, sizeof(HistogramData)) == 0;
}

HRESULT WINAPI RecordProgress(LPVOID data, ULONG, WICProgressOperation operation, double progress)
{
    EXPECT_EQ(WICProgressOperationCopyPixels, operation);
    // Each report's percentage is kept in order, so a test can compare the whole sequence at once.
    static_cast<std::vector<double>*>(data)->push_back(progress);
    return S_OK;
}

HRESULT WINAPI AbortAtCall(LPVOID data, ULONG, WICProgressOperation, double)
{
    // The counter is decremented before the test, so a start of 1 lets one report pass and aborts
    // the second, and a start of 0 aborts the first.
    return --*static_cast<int*>(data) < 0 ? E_ABORT : S_OK;
}

struct Copy {
    ComPtr<IHistogramSource> histogram = CHistogramSource::Create();
    ComPtr<IWICBitmapSource> asSource;
    std::vector<uint8_t> buffer;

    explicit Copy(FakeBitmapSource& source, DWORD flags = 1)
    {
        EXPECT_EQ(S_OK, histogram->Initialize(&source, flags));
        EXPECT_EQ(S_OK, histogram.As(asSource));
        // 0xCD marks bytes no copy wrote, so a test can see where an aborted copy stopped.
        buffer.assign(source.pixels.size(), 0xCD);
    }
    HRESULT Run(FakeBitmapSource& source)
    {
        const WICRect rect = {0, 0, INT(source.width), INT(source.height)};
        // The stride is exactly one row of the fake, so the buffer size equals rows times stride
        // with no slack.
        return asSource->CopyPixels(&rect, source.RowBytes(), UINT(buffer.size()), buffer.data());
    }
};
}

// Every field is an expected value: the number of full bands, their height, and the rows of the
// short last band.
struct BandCase {
    INT height;
    INT bandRows;
    INT bands;
    INT remainder;
};

void PrintTo(const BandCase& c, std::ostream* out)
{
    *out << c.height << " rows: " << c.bands << " bands of " << c.bandRows << " + " << c.remainder;
}

class HistogramBands : public testing::TestWithParam<BandCase> {};

TEST_P(HistogramBands, CopiesInTheBandsThatThePictureHeightGives)
{
    const BandCase c = GetParam();
    FakeBitmapSource source(1, c.height, GUID_WICPixelFormat32bppPBGRA, 4);
    FillRandom(source, c.height);
    Copy copy(source);
    ASSERT_EQ(S_OK, copy.Run(source));

    std::vector<WICRect> expected;
    // For 4000 rows the expected list is 7 bands of 512 rows at Y = 0, 512, ... 3072, then one
    // band of 416 rows at Y = 3584.
    for (INT i = 0; i < c.bands; ++i) expected.push_back({0, i * c.bandRows, 1, c.bandRows});
    // With no remainder (1024 rows), no empty band is expected after the full ones.
    if (c.remainder) expected.push_back({0, c.bands * c.bandRows, 1, c.remainder});
    ASSERT_EQ(expected.size(), source.copies.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].Y, source.copies[i].Y) << i;
        EXPECT_EQ(expected[i].Height, source.copies[i].Height) << i;
    }
    EXPECT_EQ(source.pixels, copy.buffer);
    EXPECT_THAT(HistogramOf(copy.histogram.Get()), SameHistogram(CountIndependently(source.pixels, 4)));
}

// The 100-row case is shorter than one band and is copied in one call of 100 rows; the 513-row
// case leaves a last band of a single row.
INSTANTIATE_TEST_SUITE_P(Layouts, HistogramBands,
                         testing::Values(BandCase{4000, 512, 7, 416}, BandCase{20000, 1280, 15, 800},
                                         BandCase{100, 128, 0, 100}, BandCase{1024, 512, 2, 0},
                                         BandCase{513, 256, 2, 1}),
                         [](const testing::TestParamInfo<BandCase>& info) {
                             return "Height" + std::to_string(info.param.height);
                         });

TEST(HistogramSource, CountsTheEightBitFormatsOnBothCopyRoads)
{
    struct Format {
        GUID guid;
        UINT bytes;
    };
    for (Format format : {Format{GUID_WICPixelFormat24bppBGR, 3}, Format{GUID_WICPixelFormat32bppPBGRA, 4}}) {
        for (DWORD flags : {0u, 1u}) {
            FakeBitmapSource source(37, 1500, format.guid, format.bytes);
            FillRandom(source, flags + format.bytes);
            Copy copy(source, flags);
            ASSERT_EQ(S_OK, copy.Run(source));
            EXPECT_EQ(source.pixels, copy.buffer);
            // A flags value of 0 copies the whole picture in one inner call; a flags value of 1
            // splits the 1500 rows into four inner calls.
            EXPECT_EQ(flags ? 4u : 1u, source.copies.size());
            EXPECT_THAT(HistogramOf(copy.histogram.Get()),
                        SameHistogram(CountIndependently(source.pixels, format.bytes)))
                << "bytes " << format.bytes << " flags " << flags;
        }
    }
}

TEST(HistogramSource, FormatsItDoesNotCountLeaveEveryBinAndMaximumZero)
{
    for (const GUID& format : {GUID_WICPixelFormat32bppBGRA, GUID_WICPixelFormat16bppBGR565, GUID_WICPixelFormat16bppBGR555}) {
        const UINT bytes = format == GUID_WICPixelFormat32bppBGRA ? 4 : 2;
        FakeBitmapSource source(16, 700, format, bytes);
        FillRandom(source, 7);
        Copy copy(source);
        ASSERT_EQ(S_OK, copy.Run(source));
        // The pixels are still copied, but these formats add nothing, so every bin and every
        // maximum stays zero.
        EXPECT_THAT(HistogramOf(copy.histogram.Get()), SameHistogram(HistogramData{}));
    }
}

TEST(HistogramSource, OnlyBlackAndWhitePixelsEndWithEveryBinZero)
{
    FakeBitmapSource source(10, 10, GUID_WICPixelFormat24bppBGR, 3);
    // (i / 3) % 2 gives each pixel a parity, so pixels alternate between all bytes 0x00 and all
    // bytes 0xFF.
    for (size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] = (i / 3) % 2 ? 0xFF : 0x00;
    Copy copy(source);
    ASSERT_EQ(S_OK, copy.Run(source));
    EXPECT_THAT(HistogramOf(copy.histogram.Get()), SameHistogram(HistogramData{}));
}

TEST(HistogramSource, ACopyOfOnePartialBandAddsToTheCountsAlreadyThere)
{
    FakeBitmapSource source(4, 100, GUID_WICPixelFormat24bppBGR, 3);
    std::fill(source.pixels.begin(), source.pixels.end(), 7);
    Copy copy(source);
    ASSERT_EQ(S_OK, copy.Run(source));
    // 4 × 100 pixels with every channel 7 put 400 in bin 7 of red.
    EXPECT_EQ(400u, HistogramOf(copy.histogram.Get()).red[7]);
    ASSERT_EQ(S_OK, copy.Run(source));
    const HistogramData twice = HistogramOf(copy.histogram.Get());
    // The second copy adds its 400 to the first's instead of starting again; blueMax follows the
    // largest blue bin, which is that same bin 7.
    EXPECT_EQ(800u, twice.red[7]);
    EXPECT_EQ(800u, twice.blueMax);
}

TEST(HistogramSource, ReportsProgressAtBeginAfterEachBandAndAtTheEnd)
{
    FakeBitmapSource source(2, 4000, GUID_WICPixelFormat32bppPBGRA, 4);
    Copy copy(source);
    std::vector<double> progress;
    const DWORD everything = DWORD(WICProgressNotificationAll) | DWORD(WICProgressOperationCopyPixels);
    ASSERT_EQ(S_OK, copy.histogram->RegisterProgressNotification(RecordProgress, &progress, everything));
    ASSERT_EQ(S_OK, copy.Run(source));
    std::vector<double> expected = {0.0};
    // Band 1 of 512 rows out of 4000 reports 512 × 100 / 4000 = 12.8, up to band 7 at 89.6; the
    // 416-row remainder gets no report of its own, only the closing 100.
    for (int band = 1; band <= 7; ++band) expected.push_back(band * 512 * 100.0 / 4000);
    expected.push_back(100.0);
    EXPECT_EQ(expected, progress);
}

TEST(HistogramSource, AnAbortStopsTheCopyWhereTheCallbackAskedForIt)
{
    FakeBitmapSource source(3, 2000, GUID_WICPixelFormat32bppPBGRA, 4);
    FillRandom(source, 3);
    {
        Copy copy(source);
        int callsBeforeAbort = 1;  // begin passes, the first band's report aborts
        ASSERT_EQ(S_OK, copy.histogram->RegisterProgressNotification(AbortAtCall, &callsBeforeAbort, 0xFFFF0001));
        EXPECT_EQ(E_ABORT, copy.Run(source));
        // The begin report passed and the first band's report aborted, so exactly one inner copy
        // ran.
        ASSERT_EQ(1u, source.copies.size());
        const size_t bandBytes = size_t(source.copies[0].Height) * source.RowBytes();
        EXPECT_TRUE(std::equal(copy.buffer.begin(), copy.buffer.begin() + bandBytes, source.pixels.begin()));
        // Bytes past the first band keep the 0xCD fill: nothing is written after the abort.
        EXPECT_TRUE(std::all_of(copy.buffer.begin() + bandBytes, copy.buffer.end(), [](uint8_t b) { return b == 0xCD; }));
    }
    source.copies.clear();
    {
        Copy copy(source);
        int callsBeforeAbort = 0;
        ASSERT_EQ(S_OK, copy.histogram->RegisterProgressNotification(AbortAtCall, &callsBeforeAbort, 0xFFFF0001));
        EXPECT_EQ(E_ABORT, copy.Run(source));
        // The begin report aborts, so the codec is never asked for pixels.
        EXPECT_TRUE(source.copies.empty());
    }
}

TEST(HistogramSource, AFailingInnerCopyEndsTheCopyWithItsResult)
{
    FakeBitmapSource source(3, 2000, GUID_WICPixelFormat32bppPBGRA, 4);
    source.failAtCopy = 1;
    Copy copy(source);
    EXPECT_EQ(E_FAIL, copy.Run(source));
    // Only two inner copies are made, and the call returns the failing copy's E_FAIL unchanged.
    EXPECT_EQ(2u, source.copies.size());
}

TEST(HistogramSource, RefusesABufferShorterThanTheRectangle)
{
    FakeBitmapSource source(3, 300, GUID_WICPixelFormat32bppPBGRA, 4);
    Copy copy(source);
    const WICRect rect = {0, 0, 3, 300};
    // The buffer is one byte short of 300 rows, and the call is refused before any inner copy.
    EXPECT_EQ(E_INVALIDARG, copy.asSource->CopyPixels(&rect, source.RowBytes(), UINT(copy.buffer.size() - 1), copy.buffer.data()));
    EXPECT_TRUE(source.copies.empty());
}

TEST(HistogramSource, ANullRectangleCopiesTheWholePicture)
{
    FakeBitmapSource source(5, 9, GUID_WICPixelFormat24bppBGR, 3);
    FillRandom(source, 9);
    Copy copy(source);
    // With no rectangle given, the whole 5 × 9 picture is copied, as a rectangle covering the
    // picture would be.
    ASSERT_EQ(S_OK, copy.asSource->CopyPixels(nullptr, source.RowBytes(), UINT(copy.buffer.size()), copy.buffer.data()));
    EXPECT_EQ(source.pixels, copy.buffer);
}

TEST(HistogramSource, InterfaceContract)
{
    ComPtr<IHistogramSource> histogram = CHistogramSource::Create();
    ComPtr<IWICBitmapSource> asSource;
    ASSERT_EQ(S_OK, histogram.As(asSource));
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, histogram.As(unknown));
    // Both queries return the same IUnknown pointer, as COM requires of one object.
    EXPECT_EQ(static_cast<IUnknown*>(asSource.Get()), unknown.Get());
    ComPtr<IWICBitmapFrameDecode> frame;
    EXPECT_EQ(E_NOINTERFACE, histogram.As(frame));

    UINT w, h;
    WICPixelFormatGUID format;
    // Before Initialize, every method that needs a source answers E_UNEXPECTED.
    EXPECT_EQ(E_UNEXPECTED, asSource->GetSize(&w, &h));
    EXPECT_EQ(E_UNEXPECTED, asSource->GetPixelFormat(&format));
    EXPECT_EQ(E_UNEXPECTED, asSource->CopyPixels(nullptr, 4, 4, reinterpret_cast<BYTE*>(&w)));
    EXPECT_EQ(E_UNEXPECTED, histogram->Initialize(nullptr, 1));

    // A callback with no data, no callback, or a null histogram buffer are each refused with
    // E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, histogram->RegisterProgressNotification(AbortAtCall, nullptr, WICProgressNotificationBegin));
    EXPECT_EQ(E_INVALIDARG, histogram->RegisterProgressNotification(nullptr, nullptr, 0xFFFF0001));
    EXPECT_EQ(E_INVALIDARG, histogram->GetHistogram(nullptr, 3084));

    FakeBitmapSource source(2, 2, GUID_WICPixelFormat24bppBGR, 3);
    ASSERT_EQ(S_OK, histogram->Initialize(&source, 1));
    // Initialize takes a reference of its own on the source, so the count goes from 1 to 2.
    EXPECT_EQ(2u, source.refs);
    EXPECT_EQ(E_INVALIDARG, asSource->GetPixelFormat(nullptr));
    EXPECT_EQ(S_OK, asSource->GetPixelFormat(&format));
    EXPECT_EQ(GUID_WICPixelFormat24bppBGR, format);
    histogram = nullptr;
    asSource = nullptr;
    unknown = nullptr;
    // The source's extra reference is released only after all three interface pointers are
    // released.
    EXPECT_EQ(1u, source.refs);
}

// Each object holds the module from its making to its last release, whichever interface that comes
// through; references to it take no further hold.
TEST(HistogramSource, EachObjectHoldsTheModuleForItsWholeLife)
{
    using Maker = ComPtr<IHistogramSource> (*)();
    const struct {
        const char* name;
        Maker make;
    } makers[] = {
        {"counting", [] { return CHistogramSource::Create(); }},
        {"expanding", [] { return CHistogramSource::CreateExpanding(GUID_WICPixelFormat32bppPBGRA); }},
    };
    for (const auto& maker : makers) {
        SCOPED_TRACE(maker.name);
        const LONG before = ModuleLockCount();
        ComPtr<IHistogramSource> first = maker.make();
        // Creating an object takes one hold on the module.
        EXPECT_EQ(before + 1, ModuleLockCount());
        ComPtr<IWICBitmapSource> firstAsSource;
        ASSERT_EQ(S_OK, first.As(firstAsSource));
        ComPtr<IHistogramSource> second = maker.make();
        EXPECT_EQ(before + 2, ModuleLockCount());
        first = nullptr;
        // Releasing one interface pointer leaves the hold while the object is still referenced
        // through another.
        EXPECT_EQ(before + 2, ModuleLockCount()) << "the first is still held as a bitmap source";
        firstAsSource = nullptr;
        EXPECT_EQ(before + 1, ModuleLockCount());
        second = nullptr;
        EXPECT_EQ(before, ModuleLockCount());
    }
}

TEST(HistogramSource, GetHistogramCopiesNoMoreThanItIsAskedFor)
{
    FakeBitmapSource source(16, 16, GUID_WICPixelFormat24bppBGR, 3);
    FillRandom(source, 16);
    Copy copy(source);
    ASSERT_EQ(S_OK, copy.Run(source));
    const HistogramData full = HistogramOf(copy.histogram.Get());
    std::vector<uint8_t> part(200, 0xEE);
    // Only the first 100 bytes are written, and they equal the start of the red bins, so red comes
    // first in the record.
    ASSERT_EQ(S_OK, copy.histogram->GetHistogram(part.data(), 100));
    EXPECT_EQ(0, std::memcmp(part.data(), full.red, 100));
    // The bytes past the requested size keep their 0xEE fill.
    EXPECT_TRUE(std::all_of(part.begin() + 100, part.end(), [](uint8_t b) { return b == 0xEE; }));
}
