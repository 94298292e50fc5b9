/*
 * Checks how skin images are loaded from PNG resources, taken either from the test program's own
 * file or from a language library with or without fallback. The images come back as GDI+ bitmaps,
 * GDI bitmaps, Direct3D surfaces and textures. The fixture starts GDI+ and loads the English
 * language library as a data file. StartDevice makes a window and device only for the tests that
 * draw on one. TearDown releases the device before destroying the window, freeing the library and
 * stopping GDI+.
 */
#include "Viewer/ui/render/SkinImages.h"
#include "Framework/ComPtr.h"
#include "Viewer/core/GdiPlus.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/ui/render/RenderDevice.h"
#include <gmock/gmock.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Returns the folder of the running executable, where the language library is looked for.
std::wstring TestFolder()
{
    wchar_t path[MAX_PATH]{};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().wstring();
}

class SkinImagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        GdiPlusAcquire();
        // Loaded as a data file, the library gives up its resources without running any of its
        // code.
        language = LoadLibraryExW((TestFolder() + L"\\Lumenfold.Core.EN.dll").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, language);
    }
    void TearDown() override
    {
        ReleaseDirect3D();
        if (window) DestroyWindow(window);
        if (language) FreeLibrary(language);
        GdiPlusRelease();
    }
    void StartDevice()
    {
        window = CreateWindowExW(0, L"STATIC", L"view", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_EQ(S_OK, InitDirect3D(window, false));
    }
    // Wraps the returned bitmap so each test frees it. A null module means the program file
    // itself.
    static std::unique_ptr<Gdiplus::Bitmap> Load(UINT id, HMODULE module, bool fallBack = true)
    {
        return std::unique_ptr<Gdiplus::Bitmap>(LoadPngResource(MAKEINTRESOURCEW(id), SkinResourceType, module, fallBack));
    }
    HMODULE language = nullptr;
    HWND window = nullptr;
};

struct SkinSize {
    UINT id, width, height;
};

TEST_F(SkinImagesTest, TheProgramFileHoldsEverySkinImageAtItsSize)
{
    // Each entry pairs a resource id with the width and height its PNG must decode to. ASSERT
    // stops the loop at the first missing id, so no size is read through a null bitmap.
    const SkinSize sizes[] = {{200, 90, 28},  {201, 90, 28},  {219, 90, 28},  {202, 90, 28},  {203, 640, 30},
                              {204, 158, 28}, {205, 158, 28}, {206, 158, 28}, {207, 186, 245}, {218, 281, 185},
                              {221, 281, 185}, {220, 16, 30}, {222, 72, 100}, {223, 386, 96}, {224, 386, 96},
                              {225, 386, 96}, {239, 386, 96}, {226, 360, 28}, {243, 360, 28}, {227, 632, 28},
                              {228, 360, 28}, {230, 5, 9},    {231, 5, 9}};
    for (const SkinSize& s : sizes) {
        auto image = Load(s.id, nullptr);
        ASSERT_TRUE(image) << s.id;
        EXPECT_EQ(s.width, image->GetWidth()) << s.id;
        EXPECT_EQ(s.height, image->GetHeight()) << s.id;
    }
    // The two stamps are only checked to exist here; their decoded size is checked as textures
    // below.
    for (UINT stamp : {232u, 236u}) EXPECT_TRUE(Load(stamp, nullptr)) << stamp;
}

TEST_F(SkinImagesTest, AnImageMissingFromTheLanguageLibraryComesFromTheProgramFileOnlyWithFallBack)
{
    // Id 222 is missing from the language library, so it is found only through fallback to the
    // program file. Id 299 exists in neither.
    EXPECT_TRUE(Load(222, language));
    EXPECT_FALSE(Load(222, language, false));
    EXPECT_FALSE(Load(299, language));
    EXPECT_FALSE(Load(299, nullptr));
}

// A PNG of the given size, encoded by GDI+.
std::vector<BYTE> PngOfSize(int width, int height)
{
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    ComPtr<IStream> stream;
    // TRUE makes releasing the stream free its memory block, so the bytes are copied out while the
    // stream still holds that block.
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    const CLSID pngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    EXPECT_EQ(Gdiplus::Ok, bitmap.Save(stream.Get(), &pngEncoder, nullptr));
    HGLOBAL block = nullptr;
    GetHGlobalFromStream(stream.Get(), &block);
    STATSTG stat{};
    // The copy is bounded by the stream's size rather than the block's, because the memory block
    // can be larger than the data written.
    stream->Stat(&stat, STATFLAG_NONAME);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> result(bytes, bytes + stat.cbSize.QuadPart);
    GlobalUnlock(block);
    return result;
}

TEST_F(SkinImagesTest, ALanguageLibraryImageReplacesTheProgramFilesOne)
{
    wchar_t temp[MAX_PATH]{};
    GetTempPathW(MAX_PATH, temp);
    // A copy in the temp folder is changed instead of the shipped library, and the copy is deleted
    // at the end.
    const std::wstring copy = std::wstring(temp) + L"SkinOverride.EN.dll";
    ASSERT_TRUE(CopyFileW((TestFolder() + L"\\Lumenfold.Core.EN.dll").c_str(), copy.c_str(), FALSE));
    std::vector<BYTE> png = PngOfSize(3, 5);
    HANDLE update = BeginUpdateResourceW(copy.c_str(), FALSE);
    ASSERT_NE(nullptr, update);
    // Id 222 is absent from the shipped library and is 72x100 in the program file. A 3-pixel width
    // therefore proves that the library's own image won.
    ASSERT_TRUE(UpdateResourceW(update, SkinResourceType, MAKEINTRESOURCEW(222), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                png.data(), static_cast<DWORD>(png.size())));
    // FALSE commits the update to the file before the file is loaded.
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
    HMODULE library = LoadLibraryExW(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, library);

    auto image = Load(222, library);
    ASSERT_TRUE(image);
    EXPECT_EQ(3u, image->GetWidth());
    EXPECT_EQ(5u, image->GetHeight());

    // LoadPngResourceHBitmap takes no module, so the global handle points at the copy for this one
    // call. It is restored before any ASSERT could return early and leave it changed.
    const HMODULE previous = LanguageResources::LibraryHandle;
    LanguageResources::LibraryHandle = library;
    HBITMAP handle = LoadPngResourceHBitmap(222, SkinResourceType);
    LanguageResources::LibraryHandle = previous;
    ASSERT_NE(nullptr, handle);
    BITMAP info{};
    GetObjectW(handle, sizeof info, &info);
    EXPECT_EQ(3, info.bmWidth);
    DeleteObject(handle);
    FreeLibrary(library);
    DeleteFileW(copy.c_str());
}

TEST_F(SkinImagesTest, TheControlBarStripBecomesAGdiBitmapFromTheProgramFile)
{
    const HMODULE previous = LanguageResources::LibraryHandle;
    LanguageResources::LibraryHandle = language;
    // With the English library current, 226 still decodes at its program-file size of 360x28, and
    // 299 gives a null handle.
    HBITMAP strip = LoadPngResourceHBitmap(226, SkinResourceType);
    HBITMAP missing = LoadPngResourceHBitmap(299, SkinResourceType);
    LanguageResources::LibraryHandle = previous;
    ASSERT_NE(nullptr, strip);
    EXPECT_EQ(nullptr, missing);
    BITMAP info{};
    GetObjectW(strip, sizeof info, &info);
    EXPECT_EQ(360, info.bmWidth);
    EXPECT_EQ(28, info.bmHeight);
    DeleteObject(strip);
}

// The bar's buttons read frame 0 as disabled, 1 at rest, 2 under the cursor and 3 pressed: a strip
// drawn in another order shows a button at rest as hot, and a pressed one as disabled.
TEST_F(SkinImagesTest, TheButtonStripsHoldTheirFacesInTheOrderTheButtonsReadThem)
{
    const HMODULE previous = LanguageResources::LibraryHandle;
    LanguageResources::LibraryHandle = language;
    HBITMAP strip = LoadPngResourceHBitmap(226, SkinResourceType);
    LanguageResources::LibraryHandle = previous;
    ASSERT_NE(nullptr, strip);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, strip);
    int brightness[4]{};
    for (int frame = 0; frame < 4; ++frame) {
        // The 360-pixel strip holds four 90-pixel frames. The x values 45, 135, 225 and 315 are
        // the frame centres, and 14 is the middle row of 28. Brightness is the sum of the three
        // channels, from 0 to 765.
        const COLORREF face = GetPixel(memory, frame * 90 + 45, 14);
        brightness[frame] = GetRValue(face) + GetGValue(face) + GetBValue(face);
    }
    // The previous bitmap goes back into the DC so the strip can be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(strip);
    EXPECT_GT(brightness[2], brightness[1]) << "hot lighter than at rest";
    EXPECT_GT(brightness[1], brightness[0]) << "at rest lighter than disabled";
    EXPECT_GT(brightness[1], brightness[3]) << "pressed darker than at rest";
}

TEST_F(SkinImagesTest, WithoutADeviceNothingIsMadeAndTheSizesAreZero)
{
    // The sizes start at 7, so the test can see that a failed load writes 0 instead of leaving
    // them as they were.
    UINT width = 7, height = 7;
    EXPECT_EQ(nullptr, LoadPngSurface(222, SkinResourceType, D3DPOOL_SYSTEMMEM, &width, &height, language));
    EXPECT_EQ(0u, width);
    EXPECT_EQ(0u, height);
    width = height = 7;
    EXPECT_EQ(nullptr, LoadPngTexture(232, D3DPOOL_MANAGED, &width, &height, language));
    EXPECT_EQ(0u, width + height);
}

TEST_F(SkinImagesTest, StampsBecomeTexturesThatKeepTheirTransparency)
{
    StartDevice();
    UINT width = 0, height = 0;
    ComPtr<IDirect3DTexture9> texture =
        ComPtr<IDirect3DTexture9>::Attach(LoadPngTexture(232, D3DPOOL_MANAGED, &width, &height, language));
    ASSERT_TRUE(texture);
    EXPECT_EQ(96u, width);
    EXPECT_EQ(96u, height);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(S_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    const auto pixel = [&](int x, int y) {
        // Each pixel is 4 bytes, rows are Pitch bytes apart, and shifting by 24 leaves the alpha
        // byte.
        return *reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 4);
    };
    EXPECT_EQ(0u, pixel(0, 0) >> 24);  // the corner outside the round stamp
    EXPECT_GT(pixel(20, 48) >> 24, 150u);
    texture->UnlockRect(0);

    ComPtr<IDirect3DTexture9> dynamic =
        ComPtr<IDirect3DTexture9>::Attach(LoadPngTexture(236, D3DPOOL_DEFAULT, nullptr, nullptr, language));
    EXPECT_TRUE(dynamic);
}

TEST_F(SkinImagesTest, AnImageOfAnotherFormatIsConvertedToTheDisplayFormatRowByRow)
{
    StartDevice();
    // 5 pixels of 3 bytes: a stride of 16 that no 32-bit surface row matches.
    Gdiplus::Bitmap image(5, 3, PixelFormat24bppRGB);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.SetPixel(x, y, Gdiplus::Color(255, BYTE(x * 50), BYTE(y * 100), 7));
    ComPtr<IDirect3DSurface9> surface = ComPtr<IDirect3DSurface9>::Attach(ImageToSurface(&image, D3DPOOL_SYSTEMMEM));
    ASSERT_TRUE(surface);
    D3DSURFACE_DESC description{};
    surface->GetDesc(&description);
    EXPECT_EQ(5u, description.Width);
    EXPECT_EQ(3u, description.Height);
    EXPECT_EQ(RenderDevice.DisplayMode.Format, description.Format);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(S_OK, surface->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    // Row 2 is reached through the surface's own pitch. Pixel 4 there has red 200 (0xc8), green
    // 200 (0xc8) and blue 7, which makes 0x00c8c807 once the top byte is masked off.
    const auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + 2 * locked.Pitch);
    EXPECT_EQ(0x00c8c807u, row[4] & 0x00ffffffu);
    surface->UnlockRect();
}

}  // namespace
