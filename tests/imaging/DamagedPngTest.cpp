// Damaged PNG files through the pipeline as the decode workers call it (orientation on): each ends,
// with the picture or with a failure. Chunk lengths that 32-bit offsets cannot follow are refused
// before a codec reads the file: the platform's own metadata walk here follows such a chain back to a
// chunk it has read and reads for ever. A file crowded with text chunks shows its picture without a
// query of its metadata: the platform's reader here takes a few milliseconds per chunk for each query,
// minutes for the file. (A hang of the test, which its time-out ends, is the fault these cases guard
// against.)
#include "tests/imaging/DamagedPng.h"
#include "tests/imaging/DecodeFixture.h"
#include "Viewer/imaging/GuardedCopyPixels.h"
#include <gtest/gtest.h>

namespace {
constexpr UINT PictureWidth = 40;
constexpr UINT PictureHeight = 30;

struct PngKind {
    const char* name;
    GUID format;
};

enum class Outcome { Refused, Decoded, EitherEnds };

struct DamageCase {
    const char* name;
    PngDamage damage;
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const PngKind& kind)
{
    return out << kind.name;
}

std::ostream& operator<<(std::ostream& out, const DamageCase& damage)
{
    return out << damage.name;
}
}

class DamagedPng : public DecodeFixture, public testing::WithParamInterface<std::tuple<PngKind, DamageCase>> {
protected:
    std::wstring Write()
    {
        const std::wstring path = folder.File(L"damaged.png");
        WriteDamagedPng(path, PictureWidth, PictureHeight, std::get<0>(GetParam()).format,
                        std::get<1>(GetParam()).damage);
        return path;
    }

    // What the case expects, then a picture of the file's size or a failure that leaves nothing behind.
    void ExpectOutcome(HRESULT hr, bool stored)
    {
        switch (std::get<1>(GetParam()).outcome) {
        case Outcome::Refused: EXPECT_EQ(WicValueOverflow, hr) << std::hex << hr; break;
        case Outcome::Decoded: EXPECT_EQ(S_OK, hr) << std::hex << hr; break;
        case Outcome::EitherEnds: break;
        }
        if (SUCCEEDED(hr)) {
            EXPECT_TRUE(stored);
            EXPECT_EQ(PictureWidth, width);
            EXPECT_EQ(PictureHeight, height);
        } else {
            EXPECT_FALSE(stored);
            EXPECT_EQ(0u, width);
            EXPECT_EQ(0u, height);
        }
    }
};

TEST_P(DamagedPng, EndsWithThePictureOrAFailure)
{
    const std::wstring path = Write();
    ASSERT_FALSE(HasFailure());

    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    ImageInfo info;
    const HRESULT toBitmap = ToBitmap(path, bitmap, &info);
    ExpectOutcome(toBitmap, bitmap != nullptr);

    ComPtr<IDirect3DSurface9> surface;
    ImageInfo surfaceInfo;
    const HRESULT toSurface = ToSurface(path, surface, &surfaceInfo);
    ExpectOutcome(toSurface, surface.Get() != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPng,
    testing::Combine(
        testing::Values(PngKind{"Palette", GUID_WICPixelFormat8bppIndexed},
                        PngKind{"SixteenBit", GUID_WICPixelFormat48bppRGB},
                        PngKind{"Rgba", GUID_WICPixelFormat32bppBGRA}),
        testing::Values(DamageCase{"RunOfFF", PngDamage::RunOfFF, Outcome::Refused},
                        DamageCase{"LengthJustPastTheEnd", PngDamage::LengthJustPastTheEnd, Outcome::EitherEnds},
                        DamageCase{"LengthNear2GB", PngDamage::LengthNear2GB, Outcome::EitherEnds},
                        DamageCase{"LengthOver2GB", PngDamage::LengthOver2GB, Outcome::Refused},
                        DamageCase{"LengthNear4GB", PngDamage::LengthNear4GB, Outcome::Refused},
                        DamageCase{"LengthBackOntoItself", PngDamage::LengthBackOntoItself, Outcome::Refused},
                        DamageCase{"SumWrapsToTheStart", PngDamage::SumWrapsToTheStart, Outcome::Refused},
                        DamageCase{"TruncatedImageData", PngDamage::TruncatedImageData, Outcome::EitherEnds},
                        DamageCase{"ManyTextChunks", PngDamage::ManyTextChunks, Outcome::Decoded})),
    [](const testing::TestParamInfo<std::tuple<PngKind, DamageCase>>& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });
