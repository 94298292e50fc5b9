// What a PNG's chunks let the decode ask of its metadata. The platform's metadata reader walks the
// chunks at every query and makes a reader for each ancillary one (here about 1 ms per chunk and
// query): the chunk check before the codec sees every chunk, and the colour and orientation steps ask
// for metadata only where it can hold EXIF or XMP and can be walked in a decode's time. Wine's PNG
// reader reads no eXIf and no XMP (every orientation query of such a file fails): the decisions are
// seen through a fake frame whose metadata answers, decoded from the real file's chunks.
#include "Viewer/core/AppSettings.h"
#include "Viewer/imaging/ClaimedSizes.h"
#include "Viewer/imaging/ColourManagement.h"
#include "Viewer/imaging/GuardedCopyPixels.h"
#include "tests/imaging/DamagedPng.h"
#include "tests/imaging/DecodeFixture.h"
#include "tests/imaging/RecordingWicFactory.h"
#include "tests/imaging/TestProfiles.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <algorithm>
#include <atomic>
#include <functional>

namespace {
constexpr BYTE Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// A PNG's chunks around the given ones: a header, the given chunks, image data and the end. Only the
// chunk structure is right; no codec is asked to decode it.
std::vector<uint8_t> Png(const std::vector<uint8_t>& chunks)
{
    return Joined({std::vector<uint8_t>(std::begin(Signature), std::end(Signature)),
                   PngChunk("IHDR", {0, 0, 0, 8, 0, 0, 0, 8, 8, 2, 0, 0, 0}), chunks,
                   PngChunk("IDAT", std::vector<uint8_t>(64, 0x55)), PngChunk("IEND", {})});
}

std::vector<uint8_t> Exif()
{
    return PngChunk("eXIf", ExifOrientationData(6));
}

std::vector<uint8_t> WithZeroFilledTail(std::vector<uint8_t> bytes)
{
    std::fill(bytes.begin() + bytes.size() / 2, bytes.end(), 0);
    return bytes;
}

ComPtr<IStream> MemoryStream(const std::vector<uint8_t>& bytes)
{
    return ComPtr<IStream>::Attach(SHCreateMemStream(bytes.data(), UINT(bytes.size())));
}

// What the decode does after the walk: queries the metadata, decodes without it, or refuses the file.
enum class Walked { Query, NoQuery, Refused };

struct WalkCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    Walked outcome;
};

std::ostream& operator<<(std::ostream& out, const WalkCase& walk)
{
    return out << walk.name;
}

// A chunk header whose length and type are both out of place.
std::vector<uint8_t> ForeignChunkClaiming(uint32_t length)
{
    return {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0, 0, 0, 0};
}
}

class PngChunkWalkCase : public testing::TestWithParam<WalkCase> {};

TEST_P(PngChunkWalkCase, DecidesWhetherTheMetadataIsWorthAQuery)
{
    const std::vector<uint8_t> bytes = GetParam().bytes();
    const ComPtr<IStream> stream = MemoryStream(bytes);
    ASSERT_TRUE(stream);
    PngChunkWalk walk;
    const HRESULT hr = CheckPngChunks(stream.Get(), &walk);
    if (GetParam().outcome == Walked::Refused) {
        EXPECT_EQ(WicValueOverflow, hr);
    } else {
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(GetParam().outcome == Walked::Query, walk.MetadataWorthReading());
    }
    ULARGE_INTEGER position = {};
    ASSERT_EQ(S_OK, stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position));
    EXPECT_EQ(0u, position.QuadPart) << "the stream is left at its start";
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngChunkWalkCase,
    testing::Values(
        WalkCase{"NotAPng", [] { return std::vector<uint8_t>(64, 0xFF); }, Walked::Query},
        WalkCase{"NothingThatHoldsExifOrXmp", [] { return Png(PngChunk("tEXt", {'c', 0, 'x'})); }, Walked::NoQuery},
        WalkCase{"Exif", [] { return Png(Exif()); }, Walked::Query},
        WalkCase{"Xmp", [] { return Png(PngChunk("iTXt", XmpOrientationData(6))); }, Walked::Query},
        // 64 ancillary chunks are a picture's own; one more, and its chunks cost more than its picture.
        WalkCase{"ExifAmongSixtyFourChunks", [] { return Png(Joined({Exif(), PngTextChunks(63)})); }, Walked::Query},
        WalkCase{"ExifAmongSixtyFiveChunks", [] { return Png(Joined({Exif(), PngTextChunks(64)})); }, Walked::NoQuery},
        WalkCase{"ExifAmongManyTextChunks",
                 [] { return Png(Joined({Exif(), PngTextChunks(ManyTextChunkCount)})); }, Walked::NoQuery},
        // Critical chunks (image data, palette) are no metadata, however many.
        WalkCase{"ExifAndManyImageDataChunks",
                 [] {
                     std::vector<uint8_t> data;
                     for (int i = 0; i < 1000; ++i) {
                         const std::vector<uint8_t> chunk = PngChunk("IDAT", {0x55});
                         data.insert(data.end(), chunk.begin(), chunk.end());
                     }
                     return Png(Joined({Exif(), data}));
                 },
                 Walked::Query},
        // The walk stops at the zeros and leaves the file to the codec; the platform's walk would
        // step through them twelve bytes at a time.
        WalkCase{"ExifWithAZeroFilledTail",
                 [] { return WithZeroFilledTail(Png(Joined({Exif(), PngChunk("IDAT", std::vector<uint8_t>(4096, 0x55))}))); },
                 Walked::NoQuery},
        // The lengths are checked before the type: a foreign type does not hide a length that wraps.
        WalkCase{"ForeignTypeOfAWrappingLength", [] { return Png(Joined({Exif(), ForeignChunkClaiming(0xFFFFFFF0)})); },
                 Walked::Refused},
        WalkCase{"ForeignTypeOfAnOverlongLength", [] { return Png(Joined({Exif(), ForeignChunkClaiming(0x80000000)})); },
                 Walked::Refused}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// The walk reads the file a window at a time: every chunk counts, those whose header the window cuts
// in two as well.
TEST(PngChunkWalk, SeesEveryChunkOfACrowdedFile)
{
    const ComPtr<IStream> stream = MemoryStream(Png(Joined({PngTextChunks(ManyTextChunkCount), Exif()})));
    ASSERT_TRUE(stream);
    PngChunkWalk walk;
    ASSERT_EQ(S_OK, CheckPngChunks(stream.Get(), &walk));
    EXPECT_EQ(ManyTextChunkCount + 1, walk.ancillaryChunks);
    EXPECT_TRUE(walk.exifOrXmp) << "the EXIF after the text chunks";
    EXPECT_FALSE(walk.foreignType);
}

namespace {
constexpr UINT StoredWidth = 7;
constexpr UINT StoredHeight = 5;

// The chunks a real PNG of the picture gets before its image data.
struct ChunkCase {
    const char* name;
    std::function<std::vector<uint8_t>()> chunks;
    bool zeroFilledTail;
    bool asked;
};

std::ostream& operator<<(std::ostream& out, const ChunkCase& chunks)
{
    return out << chunks.name;
}
}

// The real file's chunks, decoded by a PNG decoder whose frame's metadata says "turn a quarter" and
// holds no colour profile, with colour management towards a profile of the user's own (so that the
// colour step asks for an EXIF profile too).
class PngMetadataRead : public DecodeFixture, public testing::WithParamInterface<ChunkCase> {
protected:
    void SetUp() override
    {
        DecodeFixture::SetUp();
        factory = RecordingWicFactory::InstallAroundProcessFactory();
        TestFrame stored = AsymmetricFrame(StoredWidth, StoredHeight, GUID_WICPixelFormat24bppBGR);
        ComPtr<IWICBitmap> pixels;
        ASSERT_EQ(S_OK, factory->CreateBitmapFromMemory(stored.width, stored.height, stored.format, stored.stride,
                                                        UINT(stored.pixels.size()), stored.pixels.data(), &pixels));
        reader = ComPtr<FakeQueryReader>::Attach(new FakeQueryReader);
        reader->SetUInt16(L"System.Photo.Orientation", 6);
        auto decoder = ComPtr<FakeDecoder>::Attach(new FakeDecoder(GUID_ContainerFormatPng));
        decoder->AddFrame(ComPtr<FakeFrame>::Attach(new FakeFrame(pixels.Get(), reader.Get())).Get());
        factory->decoder = ComPtr<IWICBitmapDecoder>(decoder.Get());

        const std::wstring whole = folder.File(L"whole.png");
        WriteTestPicture(whole, GUID_ContainerFormatPng, {stored});
        std::vector<uint8_t> bytes = WithChunksBeforeImageData(ReadBytes(whole), GetParam().chunks());
        if (GetParam().zeroFilledTail) bytes = WithZeroFilledTail(std::move(bytes));
        path = folder.File(L"picture.png");
        WriteBytes(path, bytes);

        profile = folder.File(L"target.icc");
        WriteBytes(profile, ProgramResource(AdobeRgbProfileResource));
        savedTarget = AppSettings::CustomTargetColorProfile.Get();
        AppSettings::CustomTargetColorProfile.Set(profile.c_str());
    }
    void TearDown() override
    {
        AppSettings::CustomTargetColorProfile.Set(savedTarget);
        factory->decoder = nullptr;
        factory = nullptr;
        DecodeFixture::TearDown();
    }

    ComPtr<RecordingWicFactory> factory;
    ComPtr<FakeQueryReader> reader;
    std::wstring path;
    std::wstring profile;
    Bstr savedTarget;
};

TEST_P(PngMetadataRead, IsAskedForOnlyWhereItCanTellTheOrientationInADecodesTime)
{
    Gdiplus::Bitmap* result = nullptr;
    ImageInfo info;
    ASSERT_EQ(S_OK, LoadToBitmap(context.get(), path.c_str(), 0, &result, &width, &height, true, false, true, &info,
                                 nullptr, 0));
    const std::unique_ptr<Gdiplus::Bitmap> bitmap(result);
    if (GetParam().asked) {
        EXPECT_EQ(1, info.rotated);
        EXPECT_EQ(StoredHeight, width) << "shown upright, turned a quarter";
        EXPECT_EQ(StoredWidth, height);
        EXPECT_NE(reader->asked.end(), std::find(reader->asked.begin(), reader->asked.end(), L"/ifd/{ushort=34675}"))
            << "the colour step looks for an EXIF profile";
    } else {
        EXPECT_EQ(0, info.rotated);
        EXPECT_EQ(StoredWidth, width) << "shown as stored";
        EXPECT_EQ(StoredHeight, height);
        EXPECT_EQ(std::vector<std::wstring>{}, reader->asked) << "neither the colour step nor the orientation asks";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngMetadataRead,
    testing::Values(ChunkCase{"Exif", [] { return Exif(); }, false, true},
                    ChunkCase{"Xmp", [] { return PngChunk("iTXt", XmpOrientationData(6)); }, false, true},
                    ChunkCase{"ExifAmongAPicturesOwnChunks", [] { return Joined({Exif(), PngTextChunks(20)}); }, false,
                              true},
                    ChunkCase{"NoExifOrXmp", [] { return PngTextChunks(3); }, false, false},
                    ChunkCase{"ExifAmongManyTextChunks",
                              [] { return Joined({Exif(), PngTextChunks(ManyTextChunkCount)}); }, false, false},
                    ChunkCase{"ExifWithAZeroFilledTail", [] { return Exif(); }, true, false}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

// Once the decode workers are stopping, a decode reads no more of its file and asks no codec for it:
// the chunk check, the first to read the file, reads through the decode's stream and ends there. (A
// file of no known extension, whose codec is asked for only after the check.)
TEST_F(DecodeFixture, AStoppedDecodeEndsInTheChunkCheck)
{
    const std::wstring path = folder.File(L"many.pic");
    WriteDamagedPng(path, 8, 8, GUID_WICPixelFormat24bppBGR, PngDamage::ManyTextChunks);
    auto factory = RecordingWicFactory::InstallAroundProcessFactory();
    std::atomic<bool> stopping{true};
    DecodeThreadContext worker(&device->Display(), nullptr, &stopping);
    Gdiplus::Bitmap* result = nullptr;
    EXPECT_EQ(E_ABORT, LoadToBitmap(&worker, path.c_str(), 0, &result, &width, &height, false, false, true, nullptr,
                                    nullptr, 0));
    const std::unique_ptr<Gdiplus::Bitmap> bitmap(result);
    EXPECT_EQ(0, factory->decoderRequests);
}
