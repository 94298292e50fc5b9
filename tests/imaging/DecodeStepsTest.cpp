// The pipeline's steps seen through a recording factory and fake frames, for what the platform here
// cannot show on real files: EXIF orientation (its metadata reader finds no EXIF in a JPEG) and the
// colour transform (its transformer leaves the pixels as they were).
#include "tests/imaging/DecodeFixture.h"
#include "tests/imaging/FakeBitmapSource.h"
#include "tests/imaging/RecordingWicFactory.h"
#include "tests/imaging/TestProfiles.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/imaging/ColourManagement.h"
#include "Viewer/imaging/WicFactory.h"
#include "Viewer/imaging/WriterMessage.h"
#include <gmock/gmock.h>
#include <cstring>
#include <tuple>

namespace {
// Width and height differ so that a quarter turn shows up as swapped sizes: a frame stored 7 wide
// and 5 high is shown 5 wide and 7 high for orientations 5 to 8.
constexpr UINT StoredWidth = 7;
constexpr UINT StoredHeight = 5;

// The asymmetric picture's stored pixel that shows at (x, y) of the upright picture.
Rgba StoredPixelShownAt(int orientation, UINT x, UINT y)
{
    // The stored size is passed, not the shown one, because x and y belong to the upright picture,
    // whose width and height swap for a quarter turn.
    const POINT stored = StoredPositionShownAt(orientation, x, y, StoredWidth, StoredHeight);
    return AsymmetricPixel(UINT(stored.x), UINT(stored.y));
}
}

// Each test starts with the recording factory in place, one 7 by 5 asymmetric bitmap of 24-bit BGR
// pixels, and a placeholder file; UseFrame then wraps that bitmap in a fake JPEG decoder that the
// factory hands out.
class DecodeSteps : public DecodeFixture {
protected:
    void SetUp() override
    {
        DecodeFixture::SetUp();
        // Installed before the bitmap is made, because the bitmap is created through this factory
        // and every decode in these tests gets its decoder from it.
        factory = RecordingWicFactory::InstallAroundProcessFactory();
        frame = AsymmetricFrame(StoredWidth, StoredHeight, GUID_WICPixelFormat24bppBGR);
        // The frames built by UseFrame and ColourStep::UseColourFrame all share this one bitmap.
        ASSERT_EQ(S_OK, factory->CreateBitmapFromMemory(frame.width, frame.height, frame.format, frame.stride,
                                                        UINT(frame.pixels.size()), frame.pixels.data(), &pixels));
        // The file only has to be there and long enough: the decoder comes from the factory.
        path = folder.File(L"stored.jpg");
        WriteBytes(path, std::vector<uint8_t>(64, 0xFF));
    }

    // A JPEG decoder of one frame whose metadata answers from the reader.
    FakeFrame* UseFrame(FakeQueryReader* reader)
    {
        // Attach takes over the reference that new gives, so no extra reference is left behind;
        // the decoder and its frame are freed once the factory lets go of them.
        auto decoder = ComPtr<FakeDecoder>::Attach(new FakeDecoder(GUID_ContainerFormatJpeg));
        auto fakeFrame = ComPtr<FakeFrame>::Attach(new FakeFrame(pixels.Get(), reader));
        decoder->AddFrame(fakeFrame.Get());
        // Each call replaces the factory's decoder, so a loop can build a fresh frame on every
        // pass.
        factory->decoder = ComPtr<IWICBitmapDecoder>(decoder.Get());
        return fakeFrame.Get();
    }

    ComPtr<RecordingWicFactory> factory;
    TestFrame frame;
    ComPtr<IWICBitmap> pixels;
    std::wstring path;
};

TEST_F(DecodeSteps, EveryOrientationComesOutUprightOnBothRoadsWithItsHistogram)
{
    // The eight EXIF orientations: 1 is upright, 2 to 4 mirror or turn a half, and 5 to 8 involve
    // a quarter turn.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        auto reader = ComPtr<FakeQueryReader>::Attach(new FakeQueryReader);
        reader->SetUInt16(L"System.Photo.Orientation", USHORT(orientation));
        UseFrame(reader.Get());
        // For example, orientation 6 gives w = 5 and h = 7, and the expected row 0 holds the
        // stored pixels reached through StoredPixelShownAt(6, x, 0) for x from 0 to 4.
        const bool quarter = orientation >= 5;
        const UINT w = quarter ? StoredHeight : StoredWidth, h = quarter ? StoredWidth : StoredHeight;
        std::vector<Rgba> expected;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) expected.push_back(StoredPixelShownAt(orientation, x, y));

        std::unique_ptr<Gdiplus::Bitmap> bitmap;
        ImageInfo info;
        ASSERT_EQ(S_OK, ToBitmap(path, bitmap, &info));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(w, info.width);
        // Any orientation other than 1 counts as rotated, including 2 and 4, which only mirror.
        EXPECT_EQ(orientation == 1 ? 0 : 1, info.rotated);
        const std::vector<Rgba> shown = PixelsOf(bitmap.get());
        EXPECT_EQ(expected, shown);
        ASSERT_NE(0u, info.flags & ImageInfoHistogram);
        // The histogram is counted from the pixels as shown and compared byte for byte with
        // memcmp, so every byte of the record must match, not only the counts.
        const HistogramData counted = ShownHistogram(shown);
        EXPECT_EQ(0, std::memcmp(&counted, &info.histogram, sizeof(counted)));

        ComPtr<IDirect3DSurface9> surface;
        // The surface road is compared with the same expected pixels, using the width and height
        // that this second decode leaves in the fixture.
        ASSERT_EQ(S_OK, ToSurface(path, surface));
        EXPECT_EQ(expected, PixelsOf(surface.Get(), width, height));
    }
}

TEST_F(DecodeSteps, WithoutAutoRotateTheStoredOrientationIsKept)
{
    // Orientation 6 would turn the picture a quarter if autorotation were on.
    auto reader = ComPtr<FakeQueryReader>::Attach(new FakeQueryReader);
    reader->SetUInt16(L"System.Photo.Orientation", 6);
    UseFrame(reader.Get());
    Gdiplus::Bitmap* result = nullptr;
    ImageInfo info;
    // The record of an earlier decode that was turned and scaled.
    info.rotated = 1;
    info.downscaled = 1;
    // The third switch is true in the preview tests and false here, so orientation 6 is read but
    // not applied.
    ASSERT_EQ(S_OK, LoadToBitmap(context.get(), path.c_str(), 0, &result, &width, &height, false, false, false, &info,
                                 nullptr, 0));
    const std::unique_ptr<Gdiplus::Bitmap> bitmap(result);
    // A width of 7 rather than 5 shows the quarter turn was not made.
    EXPECT_EQ(StoredWidth, width);
    // Both fields are cleared even though the caller filled them in, so stale values from an
    // earlier decode never survive.
    EXPECT_EQ(0, info.rotated);
    EXPECT_EQ(0, info.downscaled);
}

TEST_F(DecodeSteps, TheFormatConverterTakesTheSourceAndMakesTheTarget)
{
    // A format that the histogram copy does not widen by itself.
    pixels = MakeNumberedBitmap(StoredWidth, StoredHeight);
    // The returned frame pointer is used only to check, by identity, what the converter was given.
    FakeFrame* fake = UseFrame(nullptr);
    ComPtr<IDirect3DSurface9> surface;
    ASSERT_EQ(S_OK, ToSurface(path, surface));
    // Exactly one Init is recorded, so the frame is converted once and not chained through another
    // converter.
    ASSERT_EQ(1u, factory->converterInits.size());
    EXPECT_EQ(static_cast<IWICBitmapSource*>(fake), factory->converterInits[0].source)
        << "the frame itself, no transform asked for";
    EXPECT_EQ(GUID_WICPixelFormat32bppPBGRA, factory->converterInits[0].format) << "the X8R8G8B8 display's target";
    // No colour management was asked for, so no transform may sit between the frame and the
    // converter.
    EXPECT_TRUE(factory->transforms.empty());
}

TEST_F(DecodeSteps, TwentyFourBitColourIsWidenedByTheHistogramCopyOnBothRoads)
{
    // A frame with no metadata reader, holding the 24-bit BGR bitmap from SetUp.
    UseFrame(nullptr);
    std::vector<Rgba> expected;
    for (UINT y = 0; y < StoredHeight; ++y)
        for (UINT x = 0; x < StoredWidth; ++x) expected.push_back(AsymmetricPixel(x, y));
    ComPtr<IDirect3DSurface9> surface;
    ImageInfo info;
    ASSERT_EQ(S_OK, ToSurface(path, surface, &info));
    // The surface must match the stored pixels in order, because without orientation nothing is
    // turned.
    EXPECT_EQ(expected, PixelsOf(surface.Get(), width, height));
    const HistogramData counted = ShownHistogram(expected);
    EXPECT_EQ(0, std::memcmp(&counted, &info.histogram, sizeof(counted)));
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    ASSERT_EQ(S_OK, ToBitmap(path, bitmap));
    EXPECT_EQ(expected, PixelsOf(bitmap.get()));
    // Checked after both roads, so neither the surface decode nor the bitmap decode used a
    // converter for 24-bit colour.
    EXPECT_TRUE(factory->converterInits.empty());
}

TEST_F(DecodeSteps, ShootingDataAndBothGeometriesReachTheRecord)
{
    auto reader = ComPtr<FakeQueryReader>::Attach(new FakeQueryReader);
    reader->SetUInt16(L"System.Photo.Orientation", 6);
    // Flash and orientation are both read through the same metadata reader as the picture's
    // geometry.
    reader->SetUInt16(L"System.Photo.Flash", 9);
    UseFrame(reader.Get());
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    ImageInfo info;
    ASSERT_EQ(S_OK, ToBitmap(path, bitmap, &info));
    EXPECT_EQ(9, info.flash);
    EXPECT_EQ(6, info.orientation);
    // The flags must be exactly these three; for instance, no profile-name flag may be set for a
    // frame without colour contexts.
    EXPECT_EQ(ImageInfoFlash | ImageInfoOrientation | ImageInfoHistogram, info.flags);
    EXPECT_EQ(StoredWidth, info.sourceWidth) << "as stored in the file";
    EXPECT_EQ(StoredHeight, info.sourceHeight);
    EXPECT_EQ(StoredHeight, info.width) << "as shown, turned a quarter";
    EXPECT_EQ(StoredWidth, info.height);
    EXPECT_EQ(GUID_WICPixelFormat24bppBGR, info.pixelFormat) << "the frame's own format, not the target's";
    // The 24 bits follow the frame's 24-bit BGR format, not the 32-bit target.
    EXPECT_EQ(24u, info.bitsPerPixel);
    EXPECT_EQ(0, info.downscaled);
}

namespace {
// A camera file's decoder whose container also carries a preview picture of one colour.
class DecoderWithPreview : public FakeDecoder {
public:
    // The decoder keeps its own reference to the preview for as long as it lives.
    DecoderWithPreview(IWICBitmapSource* preview) : FakeDecoder(GUID_ContainerFormatJpeg), m_preview(preview) {}
    HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** preview) override
    {
        *preview = ComPtr<IWICBitmapSource>(m_preview.Get()).Detach();
        return S_OK;
    }

private:
    ComPtr<IWICBitmapSource> m_preview;
};
}

// Each call to Decode builds a new preview, reader and decoder, so a test may decode several times
// with different preview sizes.
class PreviewRoad : public DecodeSteps {
protected:
    // Decodes with a preview of that size preferred; the frame is the small asymmetric picture,
    // stored with orientation 6 (to be turned a quarter).
    HRESULT Decode(UINT previewWidth, UINT previewHeight, std::unique_ptr<Gdiplus::Bitmap>& bitmap, ImageInfo& info,
                   bool preferPreview = true)
    {
        previewFrame = PlainFrame(previewWidth, previewHeight, previewColour);
        ComPtr<IWICBitmap> preview;
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void, and this one returns an HRESULT.
        EXPECT_EQ(S_OK, factory->CreateBitmapFromMemory(previewWidth, previewHeight, previewFrame.format,
                                                        previewFrame.stride, UINT(previewFrame.pixels.size()),
                                                        previewFrame.pixels.data(), &preview));
        auto reader = ComPtr<FakeQueryReader>::Attach(new FakeQueryReader);
        reader->SetUInt16(L"System.Photo.Orientation", 6);
        auto decoder = ComPtr<DecoderWithPreview>::Attach(new DecoderWithPreview(preview.Get()));
        decoder->AddFrame(ComPtr<FakeFrame>::Attach(new FakeFrame(pixels.Get(), reader.Get())).Get());
        factory->decoder = ComPtr<IWICBitmapDecoder>(decoder.Get());
        Gdiplus::Bitmap* result = nullptr;
        // Autorotation stays on; only the preference for the preview is varied.
        const HRESULT hr = LoadToBitmap(context.get(), path.c_str(), 0, &result, &width, &height, false,
                                        preferPreview, true, &info, nullptr, 0);
        bitmap.reset(result);
        return hr;
    }

    const Rgba previewColour = {90, 160, 220, 255};
    TestFrame previewFrame;
};

TEST_F(PreviewRoad, ALargeEnoughPreviewReplacesTheFrame)
{
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    ImageInfo info;
    // A 1024 by 768 preview, with orientation 6 applied, comes out 768 wide and 1024 high.
    ASSERT_EQ(S_OK, Decode(1024, 768, bitmap, info));
    // A landscape preview of a landscape frame is turned like the frame.
    EXPECT_EQ(768u, width);
    EXPECT_EQ(1024u, height);
    EXPECT_EQ(1, info.rotated);
    Gdiplus::Color c;
    // Pixel (100, 100) lies well outside the 5 by 7 frame, so it can only be read if the preview
    // was used.
    bitmap->GetPixel(100, 100, &c);
    EXPECT_EQ((Rgba{previewColour}), (Rgba{c.GetR(), c.GetG(), c.GetB(), 255}));
}

TEST_F(PreviewRoad, APortraitPreviewIsAlreadyUpright)
{
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    ImageInfo info;
    // A portrait preview of a landscape frame is taken as already turned, so it keeps its 768 by
    // 1024 size.
    ASSERT_EQ(S_OK, Decode(768, 1024, bitmap, info));
    EXPECT_EQ(768u, width);
    EXPECT_EQ(1024u, height);
    EXPECT_EQ(0, info.rotated);
}

TEST_F(PreviewRoad, APreviewBelow768PixelsEitherWayOrNotAskedForLeavesTheFrame)
{
    // The first two cases fall one pixel short of 768 on one side, and the third is large enough
    // but not preferred; in every case the frame is turned instead, giving 5 by 7.
    for (auto [w, h, prefer] : {std::tuple{767u, 1000u, true}, std::tuple{1000u, 767u, true}, std::tuple{1024u, 768u, false}}) {
        std::unique_ptr<Gdiplus::Bitmap> bitmap;
        ImageInfo info;
        ASSERT_EQ(S_OK, Decode(w, h, bitmap, info, prefer));
        EXPECT_EQ(StoredHeight, width) << w << "x" << h;
        EXPECT_EQ(StoredWidth, height);
        EXPECT_EQ(1, info.rotated);
    }
}

namespace {
// Pixels whose first copy is where the user gives up waiting.
class CancellingSource : public FakeBitmapSource {
public:
    // The fixed frame is 8 wide and 2000 high in 32-bit premultiplied BGRA.
    CancellingSource(volatile ULONG& cancel) : FakeBitmapSource(8, 2000, GUID_WICPixelFormat32bppPBGRA, 4), m_cancel(cancel) {}
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) override
    {
        // The flag is raised before the copy, so the band already asked for is still copied in
        // full and the cancel is only seen once it returns.
        m_cancel = 1;
        return FakeBitmapSource::CopyPixels(rect, stride, size, buffer);
    }

private:
    // A reference to the caller's flag, so the source must not outlive the variable it was built
    // with.
    volatile ULONG& m_cancel;
};
}

TEST_F(DecodeSteps, ACancelDuringTheCopyStopsItAfterTheBandAndStoresNothing)
{
    volatile ULONG cancel = 0;
    // The source lives on the stack and is handed to the frame as a raw pointer.
    CancellingSource source(cancel);
    auto decoder = ComPtr<FakeDecoder>::Attach(new FakeDecoder(GUID_ContainerFormatJpeg));
    decoder->AddFrame(ComPtr<FakeFrame>::Attach(new FakeFrame(&source, nullptr)).Get());
    factory->decoder = ComPtr<IWICBitmapDecoder>(decoder.Get());
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    // The fixture's ToBitmap passes the cancel flag through to the decode.
    EXPECT_EQ(E_ABORT, ToBitmap(path, bitmap, nullptr, 0, 0, &cancel));
    EXPECT_FALSE(bitmap);
    EXPECT_EQ(1u, source.copies.size()) << "one band, then the progress report saw the cancel";
    // The factory is a fixture member that outlives this test body, so it must drop the decoder,
    // and the frame that points at the stack source, before the source goes out of scope.
    factory->decoder = nullptr;
    decoder = nullptr;
}

namespace {
// Decode targets that make each store asked for (a surface on the device given) and keep every store
// given back.
class RecordingTargets final : public DecodeTargets {
public:
    // The device is borrowed, not owned; it comes from the fixture's display.
    explicit RecordingTargets(IDirect3DDevice9* device) : m_device(device) {}
    std::unique_ptr<Gdiplus::Bitmap> TakeBitmap(UINT width, UINT height, Gdiplus::PixelFormat format) noexcept override
    {
        auto bitmap = std::make_unique<Gdiplus::Bitmap>(INT(width), INT(height), format);
        // Each store is recorded by address, so a test can check that what came back is what went
        // out.
        handedOut.push_back(bitmap.get());
        return bitmap;
    }
    ComPtr<IDirect3DSurface9> TakeSurface(UINT width, UINT height, D3DFORMAT format) noexcept override
    {
        ComPtr<IDirect3DSurface9> surface;
        m_device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_DEFAULT, &surface, nullptr);
        handedOut.push_back(surface.Get());
        return surface;
    }
    void GiveBitmap(std::unique_ptr<Gdiplus::Bitmap> bitmap) noexcept override
    {
        givenBack.push_back(bitmap.get());
        // Stores that come back are kept alive here, so their addresses cannot be reused by a
        // later allocation and the identity comparison stays meaningful.
        bitmaps.push_back(std::move(bitmap));
    }
    void GiveSurface(ComPtr<IDirect3DSurface9> surface) noexcept override
    {
        givenBack.push_back(surface.Get());
        surfaces.push_back(std::move(surface));
    }

    std::vector<const void*> handedOut;
    std::vector<const void*> givenBack;
    std::vector<std::unique_ptr<Gdiplus::Bitmap>> bitmaps;
    std::vector<ComPtr<IDirect3DSurface9>> surfaces;

private:
    IDirect3DDevice9* m_device;
};
}

// A store taken for a decode that then fails goes back to where it came from, on both roads.
TEST_F(DecodeSteps, ACancelledCopyGivesBackTheStoreItTook)
{
    for (bool surfaces : {false, true}) {
        SCOPED_TRACE(surfaces ? "surface" : "bitmap");
        volatile ULONG cancel = 0;
        CancellingSource source(cancel);
        auto decoder = ComPtr<FakeDecoder>::Attach(new FakeDecoder(GUID_ContainerFormatJpeg));
        decoder->AddFrame(ComPtr<FakeFrame>::Attach(new FakeFrame(&source, nullptr)).Get());
        factory->decoder = ComPtr<IWICBitmapDecoder>(decoder.Get());
        RecordingTargets targets(device->Display().device);
        // The context is swapped for one that takes its stores from the recording targets.
        context = std::make_unique<DecodeThreadContext>(&device->Display(), &targets);
        if (surfaces) {
            IDirect3DSurface9* surface = nullptr;
            // No width or height pointers are given, since the decode is expected to fail.
            EXPECT_EQ(E_ABORT, LoadToSurface(context.get(), path.c_str(), 0, &surface, nullptr, nullptr, false, false,
                                             true, nullptr, &cancel, 0));
            EXPECT_EQ(nullptr, surface);
        } else {
            std::unique_ptr<Gdiplus::Bitmap> bitmap;
            EXPECT_EQ(E_ABORT, ToBitmap(path, bitmap, nullptr, 0, 0, &cancel));
            EXPECT_FALSE(bitmap);
        }
        ASSERT_EQ(1u, targets.handedOut.size());
        // The one store handed out must come back exactly once and be the same object.
        EXPECT_THAT(targets.givenBack, testing::ElementsAre(targets.handedOut.front()));
        // A context without targets is put back before targets goes out of scope at the end of the
        // pass, so the fixture never holds a dangling pointer to it.
        context = std::make_unique<DecodeThreadContext>(&device->Display());
        factory->decoder = nullptr;
        decoder = nullptr;
    }
}

// The colour settings are captured when the fixture is built and restored in TearDown, so tests
// may change them freely; message boxes are counted instead of shown.
class ColourStep : public DecodeSteps {
protected:
    void TearDown() override
    {
        AppSettings::WarnOnInvalidProfile = savedWarn;
        AppSettings::CustomTargetColorProfile.Set(savedTarget);
        // The warning counter is shared between tests, so it is reset here too.
        ProfileWarningCount = 0;
        DecodeSteps::TearDown();
    }

    // A frame of the container whose colour contexts are the profiles given, or fail with the result.
    FakeFrame* UseColourFrame(REFGUID container, std::vector<ByteVector> profiles, HRESULT contexts = S_OK)
    {
        auto decoder = ComPtr<FakeDecoder>::Attach(new FakeDecoder(container));
        auto fakeFrame = ComPtr<FakeFrame>::Attach(new FakeFrame(pixels.Get(), nullptr));
        fakeFrame->profiles = std::move(profiles);
        fakeFrame->colorContextsResult = contexts;
        decoder->AddFrame(fakeFrame.Get());
        factory->decoder = ComPtr<IWICBitmapDecoder>(decoder.Get());
        return fakeFrame.Get();
    }

    HRESULT Decode(bool colourManage, ImageInfo* info = nullptr)
    {
        IDirect3DSurface9* result = nullptr;
        const HRESULT hr = LoadToSurface(context.get(), path.c_str(), 0, &result, &width, &height, colourManage, false,
                                         true, info, nullptr, 0);
        // Attach takes the reference the decode returned, and the temporary releases it at the end
        // of the statement.
        ComPtr<IDirect3DSurface9>::Attach(result);
        return hr;
    }

    // Counts warnings instead of showing them.
    int boxes = 0;
    // The seam is in force for the fixture's whole lifetime; every box counts and answers IDOK.
    ScopedModalSeam seam{ModalSeam{.messageBox = [this](HWND, const wchar_t*, const wchar_t*, UINT) {
        ++boxes;
        return IDOK;
    }}};
    const DWORD savedWarn = AppSettings::WarnOnInvalidProfile;
    const Bstr savedTarget = AppSettings::CustomTargetColorProfile.Get();
};

TEST_F(ColourStep, AnEmbeddedProfileIsTransformedFromTheFrameBeforeTheConversion)
{
    // A JPEG frame with one embedded profile whose description reads "Camera RGB".
    FakeFrame* fake = UseColourFrame(GUID_ContainerFormatJpeg, {ProfileWithDescription("desc", L"Camera RGB")});
    ImageInfo info;
    ASSERT_EQ(S_OK, Decode(true, &info));
    ASSERT_EQ(1u, factory->transforms.size());
    EXPECT_EQ(static_cast<IWICBitmapSource*>(fake), factory->transforms[0].source) << "the frame's own pixels";
    // The origins are the recording factory's labels: "memory:" for a profile read from bytes in
    // memory, followed by the profile's description.
    EXPECT_EQ(L"memory:Camera RGB", factory->transforms[0].sourceOrigin);
    EXPECT_EQ(L"exif:1", factory->transforms[0].targetOrigin) << "towards sRGB";
    // Whatever the transformer makes is what the later steps take: its 24-bit colour is widened to
    // the display's format by the histogram copy, not by a converter.
    EXPECT_TRUE(factory->converterInits.empty());
    // At least one copy pulled pixels out of the transformer, so its output really was used
    // downstream.
    EXPECT_LT(0, factory->transformerCopies);
    EXPECT_EQ(L"Camera RGB", info.profileName.View());
    EXPECT_NE(0u, info.flags & ImageInfoProfileName);
}

TEST_F(ColourStep, WithoutColourManagementOnlyTheProfileNameIsRead)
{
    UseColourFrame(GUID_ContainerFormatJpeg, {ProfileWithDescription("desc", L"Camera RGB")});
    ImageInfo info;
    // The name is read even though colour management is off, and the flag in the record is set the
    // same way.
    ASSERT_EQ(S_OK, Decode(false, &info));
    EXPECT_TRUE(factory->transforms.empty());
    EXPECT_EQ(L"Camera RGB", info.profileName.View());
}

TEST_F(ColourStep, OtherFormatsAreTransformedOnlyTowardsAChosenProfile)
{
    // A BMP with an embedded profile, but no custom target profile set.
    UseColourFrame(GUID_ContainerFormatBmp, {ProfileWithDescription("desc", L"Scanner RGB")});
    ASSERT_EQ(S_OK, Decode(true));
    EXPECT_TRUE(factory->transforms.empty());

    // Setting any target, here "<Automatic>", makes the BMP frame transformed; TearDown puts the
    // saved value back.
    AppSettings::CustomTargetColorProfile.Set(L"<Automatic>");
    ASSERT_EQ(S_OK, Decode(true));
    EXPECT_EQ(1u, factory->transforms.size());
}

TEST_F(ColourStep, AnUnreadableProfileWarnsOnlyForTheFamiliesThatCarryProfilesAndOnlyWhenAsked)
{
    struct Case {
        GUID container;
        DWORD warnSetting;
        bool customTarget;
        int boxes;
    };
    // The cases are: JPEG with warnings on gives one box, JPEG with warnings off gives none, TIFF
    // with warnings on gives one, and BMP with a target set gives none although it is transformed.
    for (const Case& c : {Case{GUID_ContainerFormatJpeg, 1, false, 1}, Case{GUID_ContainerFormatJpeg, 0, false, 0},
                          Case{GUID_ContainerFormatTiff, 1, false, 1}, Case{GUID_ContainerFormatBmp, 1, true, 0}}) {
        boxes = 0;
        // Reset on every pass, as in TearDown, so the cases do not share it.
        ProfileWarningCount = 0;
        AppSettings::WarnOnInvalidProfile = c.warnSetting;
        AppSettings::CustomTargetColorProfile.Set(c.customTarget ? L"<Automatic>" : L"");
        // No profiles are given, and reading the colour contexts fails with a bad-header result.
        UseColourFrame(c.container, {}, WINCODEC_ERR_BADHEADER);
        EXPECT_EQ(S_OK, Decode(true)) << "a transform never fails a decode";
        // The decode's thread hands its warning over; the window's thread shows it.
        ShowHandedWriterMessages(nullptr);
        EXPECT_EQ(c.boxes, boxes) << c.warnSetting << c.customTarget;
    }
}
