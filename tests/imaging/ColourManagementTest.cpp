/*
 * Tests the ICC profile helpers and the colour transforms built for decoded pictures. The first
 * group parses profile bytes directly: it reads descriptions and checks that the program's own
 * profiles are well-formed matrix profiles. The fixture then routes all platform imaging work
 * through a recording factory, which logs each colour transform's source, target and pixel format
 * and can be told to fail. Message boxes go to a seam that records their style and text. Fake
 * frames with a shared fake metadata reader let each test choose the profiles, EXIF blobs and
 * failures a picture offers. Real PNG and TIFF files test the platform decoder's own path.
 */
#include "Viewer/imaging/ColourManagement.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/imaging/IccProfile.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/imaging/FakeWic.h"
#include "tests/imaging/RecordingWicFactory.h"
#include "tests/imaging/TestPictures.h"
#include "tests/imaging/TestProfiles.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>

namespace {
// Reads a big-endian 32-bit field, as every ICC header and tag-table field is stored.
uint32_t BigEndian32(const ByteVector& b, size_t at)
{
    return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

std::wstring Description(const ByteVector& bytes)
{
    // A null Bstr means the reader rejected the profile. It becomes "(null)" so that rejections
    // can be compared as strings.
    Bstr text = ReadIccProfileDescription(bytes.data(), bytes.size());
    return text.Get() ? std::wstring(text.View()) : L"(null)";
}

// The XYZ value of a tag of a profile.
std::array<double, 3> TagXyz(const ByteVector& p, const char* signature)
{
    // The tag count sits at offset 128, and the 12-byte entries follow from 132: signature, data
    // offset, data size. An unmatched signature gives zeros.
    for (uint32_t i = 0; i < BigEndian32(p, 128); ++i) {
        size_t entry = 132 + 12 * i;
        if (memcmp(&p[entry], signature, 4) != 0) continue;
        size_t tag = BigEndian32(p, entry + 4);
        std::array<double, 3> v;
        // XYZ data starts 8 bytes into the tag, after its type and reserved fields. Each value is
        // s15Fixed16, so for example 63190 / 65536 ≈ 0.9642.
        for (int c = 0; c < 3; ++c) v[c] = static_cast<int32_t>(BigEndian32(p, tag + 8 + 4 * c)) / 65536.0;
        return v;
    }
    return {0, 0, 0};
}
}

TEST(IccProfile, DescriptionFromDescAndMlucTags)
{
    EXPECT_EQ(L"Wide Gamut", Description(ProfileWithDescription("desc", L"Wide Gamut")));
    EXPECT_EQ(L"sRGB IEC61966-2.1", Description(ProfileWithDescription("mluc", L"sRGB IEC61966-2.1")));
    EXPECT_EQ(L"(null)", Description(ProfileWithDescription("text", L"Other type")));

    ByteVector p = ProfileWithDescription("desc", L"Wide Gamut");
    ByteVector longer = p;
    // One extra byte makes the buffer's length differ from the size stored in the first four
    // bytes.
    longer.push_back(0);
    EXPECT_EQ(L"(null)", Description(longer)) << "size field differs from the length";
    // 131 bytes cannot hold the header plus the tag count that ends at byte 132.
    EXPECT_EQ(L"(null)", Description(ByteVector(p.begin(), p.begin() + 131))) << "shorter than 132 bytes";
    ByteVector noSignature = p;
    // Offset 36 holds the header's file signature.
    noSignature[36] = 'x';
    EXPECT_EQ(L"(null)", Description(noSignature));
    ByteVector noTags = p;
    // The low byte of the tag count at 128, so a profile with fewer than 256 tags reports none.
    noTags[131] = 0;
    EXPECT_EQ(L"(null)", Description(noTags));
    ByteVector textPastEnd = p;
    // Offset 144 is right after a one-entry tag table (132 + 12).
    textPastEnd[144 + 11] = 0x7F;  // ASCII count far beyond the data
    EXPECT_EQ(L"(null)", Description(textPastEnd));
    ByteVector mluc = ProfileWithDescription("mluc", L"Display");
    // In an mluc tag, the first record's string offset is a big-endian field. This writes its low
    // byte.
    mluc[144 + 27] = 0x70;  // string offset beyond the data
    EXPECT_EQ(L"(null)", Description(mluc));
}

TEST(IccProfile, ProgramProfilesParseBackAsDisplayProfiles)
{
    struct { UINT id; const wchar_t* name; double gamma; } profiles[] = {
        {238, L"Adobe RGB (1998)", 563.0 / 256}, {245, L"ProPhoto RGB", 1.8}};
    for (auto& expected : profiles) {
        ByteVector p = ProgramResource(expected.id);
        EXPECT_EQ(expected.name, Description(p));
        // The profile's stated size must equal its real length.
        EXPECT_EQ(p.size(), BigEndian32(p, 0));
        EXPECT_EQ(0x02100000u, BigEndian32(p, 8));
        EXPECT_EQ(0, memcmp(&p[12], "mntrRGB XYZ ", 12));
        // The colorants of a matrix profile add up to the D50 white of the connection space.
        auto r = TagXyz(p, "rXYZ"), g = TagXyz(p, "gXYZ"), b = TagXyz(p, "bXYZ");
        // The sums are checked against the D50 connection-space white, X 0.9642, Y 1.0, Z 0.8249,
        // within 0.0005.
        EXPECT_NEAR(0.9642, r[0] + g[0] + b[0], 0.0005) << expected.id;
        EXPECT_NEAR(1.0, r[1] + g[1] + b[1], 0.0005) << expected.id;
        EXPECT_NEAR(0.8249, r[2] + g[2] + b[2], 0.0005) << expected.id;
        EXPECT_GT(r[0], r[1]) << "red is red";
        // The tone curve: one gamma value, unsigned 8.8.
        for (uint32_t i = 0; i < BigEndian32(p, 128); ++i) {
            size_t entry = 132 + 12 * i;
            if (memcmp(&p[entry], "gTRC", 4) != 0) continue;
            size_t tag = BigEndian32(p, entry + 4);
            EXPECT_EQ(0, memcmp(&p[tag], "curv", 4));
            // A curve count of 1 means the next two bytes are a single gamma rather than a table.
            EXPECT_EQ(1u, BigEndian32(p, tag + 8));
            EXPECT_NEAR(expected.gamma, (p[tag + 12] << 8 | p[tag + 13]) / 256.0, 0.002);
        }
    }
}

namespace {
class ColourTransformTest : public WicFactoryTest {
protected:
    // The recorder wraps the process's factory, so every transform the code under test creates is
    // logged. The warning count is zeroed so that each test counts only its own warnings.
    void SetUp() override
    {
        WicFactoryTest::SetUp();
        m_recorder = RecordingWicFactory::InstallAroundProcessFactory();
        ProfileWarningCount = 0;
    }
    void TearDown() override
    {
        // The custom target is cleared so that a later test starts with no target set. The global
        // factory and the recorder are dropped before the base fixture's own teardown.
        AppSettings::CustomTargetColorProfile.Set(L"");
        g_WicFactory = nullptr;
        m_recorder = nullptr;
        WicFactoryTest::TearDown();
    }

    ComPtr<FakeFrame> Frame(std::vector<ByteVector> profiles = {})
    {
        // Every frame made here shares m_reader, so a test can plant metadata blobs before making
        // the frame and later see which queries were asked.
        auto frame = ComPtr<FakeFrame>::Attach(new FakeFrame(MakeNumberedBitmap(2, 2).Get(), m_reader.Get()));
        frame->profiles = std::move(profiles);
        return frame;
    }

    // A real picture file that carries one of the program's profiles, opened by the platform's decoder.
    OpenedPicture OpenWithProfile(const wchar_t* name, void (*write)(const std::wstring&, const ByteVector&),
                                  UINT profileResource)
    {
        const std::wstring path = m_folder.File(name);
        write(path, ProgramResource(profileResource));
        return OpenTestPicture(path);
    }

    // One of the program's profiles written to a file and chosen as the target; the file's path.
    std::wstring UseTargetProfileFile(UINT profileResource)
    {
        const std::wstring path = m_folder.File(L"display.icc");
        const ByteVector profile = ProgramResource(profileResource);
        std::ofstream(path.c_str(), std::ios::binary).write(reinterpret_cast<const char*>(profile.data()), profile.size());
        AppSettings::CustomTargetColorProfile.Set(path);
        return path;
    }

    // Only the object a transform produced answers to IWICColorTransform. A frame passed back
    // unchanged does not.
    static bool IsTransformer(const ComPtr<IWICBitmapSource>& result)
    {
        ComPtr<IWICColorTransform> transformer;
        return result && SUCCEEDED(result.As(transformer));
    }

    TempFolder m_folder;
    ComPtr<RecordingWicFactory> m_recorder;
    ComPtr<FakeQueryReader> m_reader = ComPtr<FakeQueryReader>::Attach(new FakeQueryReader);
    std::vector<UINT> m_boxes;
    std::vector<std::wstring> m_texts;
    // Loads the English strings, so the warnings' full texts can be compared.
    ScopedResourceModule m_strings{L"Lumenfold.Core.EN.dll"};
    // Boxes are answered at once and recorded as style, and as caption plus text.
    ScopedModalSeam m_seam{{.messageBox = [this](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
        m_boxes.push_back(type);
        m_texts.push_back(std::wstring(caption) + L": " + text);
        return IDOK;
    }}};
};
}

TEST_F(ColourTransformTest, EmbeddedProfileOfARealPngIsConvertedToSrgb)
{
    const auto [decoder, frame] = OpenWithProfile(L"adobe.png", WritePngWithProfile, AdobeRgbProfileResource);
    ASSERT_TRUE(frame);
    Bstr name;
    auto result = CreateColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, std::addressof(name), false);
    EXPECT_TRUE(IsTransformer(result));
    EXPECT_STREQ(L"Adobe RGB (1998)", name.c_str());
    ASSERT_EQ(1u, m_recorder->transforms.size());
    // The program's description of the embedded profile is given as the source, and the recorder's
    // "exif:1" as the target when no target file is set.
    EXPECT_EQ(L"memory:Adobe RGB (1998)", m_recorder->transforms[0].sourceOrigin);
    EXPECT_EQ(L"exif:1", m_recorder->transforms[0].targetOrigin);
    // The transform is built in the decoded source's format, not the requested 32bppPBGRA.
    EXPECT_TRUE(IsEqualGUID(GUID_WICPixelFormat24bppBGR, m_recorder->transforms[0].format)) << "the source's format";
    EXPECT_STREQ(L"Adobe RGB (1998)", GetFrameColorProfileName(frame.Get()).c_str());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ColourTransformTest, SrgbProfileNeedsNoConversionButIsNamed)
{
    auto frame = Frame({SrgbNamedProfile()});
    Bstr name;
    auto result = CreateColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, std::addressof(name), false);
    // An sRGB profile gives back the frame itself. The name is the profile's description, trailing
    // space and all.
    EXPECT_EQ(static_cast<IWICBitmapSource*>(frame.Get()), result.Get());
    EXPECT_STREQ(L"sRGB IEC61966-2 ", name.c_str());
    EXPECT_TRUE(m_recorder->transforms.empty());
}

TEST_F(ColourTransformTest, PictureWithoutProfileIsLeftAloneOrSkipped)
{
    auto frame = Frame();
    Bstr name(L"stale");
    auto result = CreateColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, std::addressof(name), false);
    EXPECT_EQ(static_cast<IWICBitmapSource*>(frame.Get()), result.Get());
    // A name left from an earlier picture is cleared when no profile is found.
    EXPECT_EQ(nullptr, name.Get());
    // With the last argument true, a picture without a profile gives no source at all rather than
    // the frame.
    EXPECT_FALSE(CreateColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, nullptr, true));
    EXPECT_FALSE(CreateColorTransform(nullptr, frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, nullptr, false));
    // The EXIF profile tag 34675 is looked for at these three paths, in this order, before
    // anything else is asked.
    EXPECT_EQ((std::vector<std::wstring>{L"/ifd/{ushort=34675}", L"/ifd/exif/{ushort=34675}",
                                         L"/app1/ifd/exif/{ushort=34675}"}),
              std::vector<std::wstring>(m_reader->asked.begin(), m_reader->asked.begin() + 3));
}

TEST_F(ColourTransformTest, ProfileInTheExifTagIsUsedLikeAnEmbeddedOne)
{
    // Planted at the third of the paths above, so both earlier queries miss.
    m_reader->SetBlob(L"/app1/ifd/exif/{ushort=34675}", ProgramResource(ProPhotoRgbProfileResource));
    auto frame = Frame();
    Bstr name;
    auto result = CreateColorTransform(frame.Get(), frame.Get(), false, GUID_WICPixelFormat32bppPBGRA, std::addressof(name), false);
    EXPECT_TRUE(IsTransformer(result));
    EXPECT_STREQ(L"ProPhoto RGB", name.c_str());
    ASSERT_EQ(1u, m_recorder->transforms.size());
    EXPECT_EQ(L"memory:ProPhoto RGB", m_recorder->transforms[0].sourceOrigin);
}

TEST_F(ColourTransformTest, RejectedTargetProfileFallsBackToSrgbWarningOncePerProcess)
{
    const std::wstring target = UseTargetProfileFile(AdobeRgbProfileResource);
    auto frame = Frame({ProgramResource(ProPhotoRgbProfileResource)});
    for (int picture = 0; picture < 2; ++picture) {
        // Only the first transform fails. The fallback to sRGB then succeeds, so each picture
        // costs two transforms: four for the two pictures.
        m_recorder->transformResults = {HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE)};
        auto result = CreateColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, nullptr, false);
        EXPECT_TRUE(IsTransformer(result));
    }
    ASSERT_EQ(4u, m_recorder->transforms.size());
    EXPECT_EQ(L"file:" + target, m_recorder->transforms[0].targetOrigin);
    EXPECT_EQ(L"exif:1", m_recorder->transforms[1].targetOrigin);
    EXPECT_EQ(L"memory:ProPhoto RGB", m_recorder->transforms[1].sourceOrigin);
    // One box for two rejections: the warning is shown once per process, while ProfileWarningCount
    // still counts both. 0x800707DB is HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE).
    EXPECT_EQ(std::vector<UINT>{MB_ICONWARNING | MB_TASKMODAL | MB_TOPMOST}, m_boxes);
    EXPECT_EQ(std::vector<std::wstring>{L"Colour profile: The chosen display colour profile is not valid; sRGB is "
                                        L"used instead (error 0x800707DB)."},
              m_texts);
    EXPECT_EQ(2, ProfileWarningCount);

    // Without a target setting the rejection is final.
    AppSettings::CustomTargetColorProfile.Set(L"");
    m_recorder->transformResults = {HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE)};
    auto result = CreateColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, nullptr, false);
    // With no target file to fall back from, the failed transform leaves the frame unconverted.
    EXPECT_EQ(static_cast<IWICBitmapSource*>(frame.Get()), result.Get());
}

TEST_F(ColourTransformTest, TargetFileThatCannotBeLoadedLeavesThePictureUnconverted)
{
    AppSettings::CustomTargetColorProfile.Set(m_folder.File(L"missing.icc"));
    auto frame = Frame({ProgramResource(AdobeRgbProfileResource)});
    auto result = CreateColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, nullptr, false);
    EXPECT_EQ(static_cast<IWICBitmapSource*>(frame.Get()), result.Get());
    // A target that cannot be loaded stops the work before any transform is tried.
    EXPECT_TRUE(m_recorder->transforms.empty());
}

TEST_F(ColourTransformTest, UnreadableEmbeddedProfileWarnsUnlessATargetIsSet)
{
    auto frame = Frame();
    frame->colorContextsResult = WINCODEC_ERR_BADHEADER;
    // The fourth argument is the warn flag: off here, on in the second call.
    auto result = CreateColorTransform(frame.Get(), frame.Get(), false, GUID_WICPixelFormat32bppPBGRA, nullptr, false);
    EXPECT_EQ(static_cast<IWICBitmapSource*>(frame.Get()), result.Get());
    EXPECT_TRUE(m_boxes.empty()) << "warn flag off";
    result = CreateColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, nullptr, false);
    EXPECT_EQ(static_cast<IWICBitmapSource*>(frame.Get()), result.Get());
    // 0x88982F61 is WINCODEC_ERR_BADHEADER, the failure set on the frame's colour contexts.
    EXPECT_EQ(std::vector<std::wstring>{L"Colour profile: The colour profile embedded in this picture cannot be read "
                                        L"(error 0x88982F61)."},
              m_texts);
}

TEST_F(ColourTransformTest, UnsupportedFormatIsConvertedToTheTargetFormatFirst)
{
    auto frame = Frame({ProgramResource(AdobeRgbProfileResource)});
    // Only the first transform fails, in the source's 32bppBGRA. The retry is made after
    // conversion to the 24bppBGR target format.
    m_recorder->transformResults = {WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT};
    auto result = CreateColorTransform(frame.Get(), frame.Get(), false, GUID_WICPixelFormat24bppBGR, nullptr, false);
    EXPECT_TRUE(IsTransformer(result));
    ASSERT_EQ(2u, m_recorder->transforms.size());
    EXPECT_TRUE(IsEqualGUID(GUID_WICPixelFormat32bppBGRA, m_recorder->transforms[0].format));
    EXPECT_TRUE(IsEqualGUID(GUID_WICPixelFormat24bppBGR, m_recorder->transforms[1].format));

    m_recorder->transformResults = {WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT};
    result = CreateColorTransform(frame.Get(), frame.Get(), false, GUID_WICPixelFormat32bppBGRA, nullptr, false);
    // The source already has the target format, so converting first cannot help and no retry is
    // made.
    EXPECT_EQ(static_cast<IWICBitmapSource*>(frame.Get()), result.Get()) << "already in the target format: give up";
}

// The maker note's colour space converts an embedded preview whose frame has no profile of its own,
// and one whose own profile the platform fails on: a failing platform step (here the making of the
// profile's colour context) ends only the try with the frame's profile.
TEST_F(ColourTransformTest, PreviewUsesTheMakerNoteColourSpace)
{
    // Big-endian Nikon note: colour space entry (tag 0x1E) = 2, Adobe RGB.
    m_reader->SetBlob(L"System.Photo.MakerNote", {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0,
                                                  8, 0, 1, 0, 0x1E, 0, 3, 0, 0, 0, 1, 0, 2, 0, 0});
    const struct {
        const char* name;
        std::vector<ByteVector> profiles;
        std::deque<HRESULT> contextResults;
    } cases[] = {
        {"no profile of its own", {}, {}},
        {"the platform fails on its own profile", {ProgramResource(ProPhotoRgbProfileResource)}, {E_OUTOFMEMORY}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder->transforms.clear();
        // The second case fails the first context the recorder makes, the one for the frame's own
        // profile. The maker note's profile then gets a working context.
        m_recorder->contextResults = c.contextResults;
        auto frame = Frame(c.profiles);
        Bstr name;
        auto result = CreatePreviewColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, std::addressof(name));
        EXPECT_TRUE(IsTransformer(result));
        // The name comes from the maker note's colour space, while the transform's source is the
        // program's Adobe RGB (1998) profile.
        EXPECT_STREQ(L"Adobe RGB", name.c_str());
        ASSERT_EQ(1u, m_recorder->transforms.size());
        EXPECT_EQ(L"memory:Adobe RGB (1998)", m_recorder->transforms[0].sourceOrigin);
        EXPECT_EQ(L"exif:1", m_recorder->transforms[0].targetOrigin);
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ColourTransformTest, PreviewWithoutColourSpaceConvertsOnlyForATargetSetting)
{
    auto frame = Frame();
    Bstr name;
    auto result = CreatePreviewColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, std::addressof(name));
    // No profile and no maker note colour space: the frame is given back unchanged and the name
    // stays null.
    EXPECT_EQ(static_cast<IWICBitmapSource*>(frame.Get()), result.Get());
    EXPECT_EQ(nullptr, name.Get());

    const std::wstring target = UseTargetProfileFile(ProPhotoRgbProfileResource);
    result = CreatePreviewColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA, std::addressof(name));
    EXPECT_TRUE(IsTransformer(result));
    EXPECT_STREQ(L"sRGB IEC61966-2.1", name.c_str());
    ASSERT_FALSE(m_recorder->transforms.empty());
    // For the preview, sRGB is taken as the source and converted to the target file, named with
    // the program's sRGB description.
    EXPECT_EQ(L"exif:1", m_recorder->transforms.back().sourceOrigin);
    EXPECT_EQ(L"file:" + target, m_recorder->transforms.back().targetOrigin);
}

TEST(ColourTargets, TargetProfilePathFollowsTheSetting)
{
    // An empty setting gives a null path.
    EXPECT_EQ(nullptr, GetTargetProfilePath().Get());
    AppSettings::CustomTargetColorProfile.Set(L"C:\\Profiles\\Display.icc");
    EXPECT_STREQ(L"C:\\Profiles\\Display.icc", GetTargetProfilePath().c_str());
    // The display's profile, whatever case the setting is written in: never the setting's text itself.
    AppSettings::CustomTargetColorProfile.Set(L"<automatic>");
    Bstr display = GetTargetProfilePath();
    EXPECT_STRNE(L"<automatic>", display.c_str());
    // The display may have no profile, so only a returned path is checked to exist as a file.
    if (display.Get()) {
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(display.c_str())) << display.c_str();
    }
    AppSettings::CustomTargetColorProfile.Set(L"");
}

// A real TIFF whose profile sits in tag 34675: the frame's own contexts, and (with the contexts
// hidden) the raw tag through the real metadata reader.
TEST_F(ColourTransformTest, ProfileOfARealTiffIsUsedThroughItsContextsOrItsTag)
{
    const auto [decoder, frame] = OpenWithProfile(L"scan.tif", WriteTiffWithProfile, ProPhotoRgbProfileResource);
    ASSERT_TRUE(frame);
    Bstr name;
    EXPECT_TRUE(IsTransformer(CreateColorTransform(frame.Get(), frame.Get(), true, GUID_WICPixelFormat32bppPBGRA,
                                                   std::addressof(name), false)));
    EXPECT_STREQ(L"ProPhoto RGB", name.c_str());

    ComPtr<IWICMetadataQueryReader> realReader;
    ASSERT_EQ(S_OK, frame->GetMetadataQueryReader(&realReader));
    // The fake frame hides the real frame's colour contexts but passes on the real metadata
    // reader, so the profile can only come from tag 34675.
    auto tagOnly = ComPtr<FakeFrame>::Attach(new FakeFrame(frame.Get(), realReader.Get()));
    // Cleared so that the count below covers only the tag-only call.
    m_recorder->transforms.clear();
    EXPECT_TRUE(IsTransformer(CreateColorTransform(tagOnly.Get(), tagOnly.Get(), true, GUID_WICPixelFormat32bppPBGRA,
                                                   std::addressof(name), false)));
    ASSERT_EQ(1u, m_recorder->transforms.size());
    EXPECT_EQ(L"memory:ProPhoto RGB", m_recorder->transforms[0].sourceOrigin);
    EXPECT_TRUE(m_boxes.empty());
}
