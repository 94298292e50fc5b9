#include "Viewer/core/AppSettings.h"
#include "Viewer/engine/decode/DecodeTargetSet.h"
#include "Viewer/engine/ImageEngine.h"
#include "tests/engine/FrameRecorder.h"
#include "tests/imaging/DecodeFixture.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <set>

namespace {
constexpr UINT Width = 24;
constexpr UINT Height = 16;

class DecodeTargetSetTest : public DecodeFixture {
protected:
    void TearDown() override
    {
        // Only the engine's destruction, as the program's own: a test that needs the frame's
        // shutdown calls it itself.
        engine.reset();
        AppSettings::MemoryUsageGuideNumber = 32;
        DecodeFixture::TearDown();
    }

    static std::unique_ptr<Gdiplus::Bitmap> NewBitmap(UINT width, UINT height, Gdiplus::PixelFormat format)
    {
        return std::make_unique<Gdiplus::Bitmap>(INT(width), INT(height), format);
    }
    ComPtr<IDirect3DSurface9> NewSurface(UINT width, UINT height)
    {
        ComPtr<IDirect3DSurface9> surface;
        EXPECT_EQ(S_OK, device->Display().device->CreateOffscreenPlainSurface(
                            width, height, device->Display().surfaceFormat, D3DPOOL_DEFAULT, &surface, nullptr));
        return surface;
    }

    // An engine over a folder of `count` pictures of one size, each of its own colour, with its
    // workers started and a window of the current picture alone, which neither grows nor shrinks.
    void OpenEngine(int count, int workers)
    {
        for (int i = 1; i <= count; ++i)
            WriteTestPicture(folder.File(L"pic" + std::to_wstring(100 + i) + L".jpg"), GUID_ContainerFormatJpeg,
                             {PlainFrame(Width, Height, Rgba{uint8_t(i * 40), 80, 160, 255})});
        frameHandle = frame.Handle();
        engine = std::make_unique<CImageEngine>(&frameHandle, false, false);
        engine->SetWorkerStartDelay(0);
        engine->SetWorkerCount(workers);
        engine->SetMemoryProbe([this] { return memory; });
        // The display the viewer has: a case below changes one thing of it at a time.
        engine->SetDecodeDisplay(device->Display(), 0, false);
        engine->FlushCache(true);
        ASSERT_EQ(S_OK, engine->ListFolderMatching(L"*.jpg", folder.Path().c_str(), false));
        for (int i = 0; i < 500 && engine->GetEntryCount() < uint32_t(count); ++i) frame.PumpFor(20);
        ASSERT_EQ(uint32_t(count), engine->GetEntryCount());
        engine->SetCacheQuotas({0, 0});
    }
    // Waits until the entry's decode has ended; false when it has no picture then.
    bool Decoded(CImageEntry* entry)
    {
        for (int i = 0; i < 1000 && entry->IsLoading(); ++i) frame.PumpFor(10);
        return !entry->IsLoading() && entry->HasImage();
    }
    // The first picture decoded and then evicted: its bitmap is kept.
    void DecodeAndEvictFirst()
    {
        EntryRef first = engine->GoFirst();
        ASSERT_NE(nullptr, first);
        ASSERT_TRUE(Decoded(first.Get()));
        CriticalSectionScope list(engine->ListLock());
        EXPECT_TRUE(engine->EvictEntry(first.Get()));
        EXPECT_FALSE(first->HasImage());
    }

    FrameRecorder frame;
    HWND frameHandle = nullptr;
    std::unique_ptr<CImageEngine> engine;
    // Enough memory, at a load that neither shrinks nor grows the window.
    MemoryReading memory = {uint64_t(2) << 30, 60};
};

TEST_F(DecodeTargetSetTest, KeepsAtMostItsCapacityTheLatestFirstAndHandsOutOnlyExactSizeAndFormat)
{
    CDecodeTargetSet set;
    set.SetCapacity(3);
    set.GiveBitmap(NewBitmap(8, 8, PixelFormat32bppPARGB));
    set.GiveBitmap(NewBitmap(8, 8, PixelFormat24bppRGB));
    set.GiveBitmap(NewBitmap(9, 8, PixelFormat32bppPARGB));
    ComPtr<IDirect3DSurface9> surface = NewSurface(8, 8);
    ASSERT_TRUE(surface);
    IDirect3DSurface9* given = surface.Get();
    set.GiveSurface(std::move(surface));
    EXPECT_EQ(3u, set.Count());

    EXPECT_EQ(nullptr, set.TakeBitmap(8, 8, PixelFormat32bppPARGB)) << "the one kept longest made room";
    EXPECT_EQ(nullptr, set.TakeBitmap(8, 9, PixelFormat24bppRGB));
    EXPECT_EQ(nullptr, set.TakeSurface(8, 8, D3DFMT_R5G6B5).Get());
    const std::unique_ptr<Gdiplus::Bitmap> rgb = set.TakeBitmap(8, 8, PixelFormat24bppRGB);
    ASSERT_NE(nullptr, rgb);
    EXPECT_EQ(UINT(PixelFormat24bppRGB), UINT(rgb->GetPixelFormat()));
    EXPECT_EQ(given, set.TakeSurface(8, 8, device->Display().surfaceFormat).Get());
    EXPECT_NE(nullptr, set.TakeBitmap(9, 8, PixelFormat32bppPARGB));
    EXPECT_EQ(0u, set.Count());

    set.SetCapacity(0);
    set.GiveBitmap(NewBitmap(8, 8, PixelFormat32bppPARGB));
    EXPECT_EQ(0u, set.Count());
}

TEST_F(DecodeTargetSetTest, EmptyingFreesEveryStoreAndThoseReleasedBeforeIt)
{
    CDecodeTargetSet set;
    set.GiveBitmap(NewBitmap(8, 8, PixelFormat32bppPARGB));
    const uint64_t before = set.Generation();
    set.Empty();
    EXPECT_EQ(0u, set.Count());
    DecodedStores late;
    late.bitmap = NewBitmap(8, 8, PixelFormat32bppPARGB);
    set.Keep(std::move(late), before);
    EXPECT_EQ(0u, set.Count()) << "released by an eviction that began before the set was emptied";
    DecodedStores now;
    now.bitmap = NewBitmap(8, 8, PixelFormat32bppPARGB);
    set.Keep(std::move(now), set.Generation());
    EXPECT_EQ(1u, set.Count());
}

// A picture decoded into the store of another picture of the same size shows its own pixels only:
// on both roads, and where the decode lays a transparent picture on the background.
TEST_F(DecodeTargetSetTest, AReusedStoreShowsOnlyTheNewPicture)
{
    const struct {
        const wchar_t* extension;
        GUID container;
        TestFrame first, second;
        bool laidOnBackground;
    } pictures[] = {
        {L"jpg", GUID_ContainerFormatJpeg, AsymmetricFrame(Width, Height, GUID_WICPixelFormat24bppBGR),
         PlainFrame(Width, Height, Rgba{30, 200, 90, 255}), false},
        {L"png", GUID_ContainerFormatPng, PlainFrame(Width, Height, Rgba{30, 200, 90, 255}),
         AsymmetricFrame(Width, Height, GUID_WICPixelFormat32bppBGRA, true), true},
    };
    for (const auto& picture : pictures) {
        const std::wstring first = folder.File(std::wstring(L"first.") + picture.extension);
        const std::wstring second = folder.File(std::wstring(L"second.") + picture.extension);
        WriteTestPicture(first, picture.container, {picture.first});
        WriteTestPicture(second, picture.container, {picture.second});
        device->Display().background[0] = 200;
        for (bool surfaces : {false, true}) {
            SCOPED_TRACE(std::wstring(picture.extension) + (surfaces ? L" on a surface" : L" in a bitmap"));
            // What the second picture looks like in a store of its own.
            std::vector<Rgba> fresh;
            if (surfaces) {
                ComPtr<IDirect3DSurface9> surface;
                ASSERT_EQ(S_OK, ToSurface(second, surface));
                fresh = PixelsOf(surface.Get(), width, height);
            } else {
                std::unique_ptr<Gdiplus::Bitmap> bitmap;
                ASSERT_EQ(S_OK, ToBitmap(second, bitmap));
                fresh = PixelsOf(bitmap.get());
            }

            CDecodeTargetSet set;
            context = std::make_unique<DecodeThreadContext>(&device->Display(), &set);
            if (surfaces) {
                ComPtr<IDirect3DSurface9> surface;
                ASSERT_EQ(S_OK, ToSurface(first, surface));
                set.GiveSurface(std::move(surface));
                ASSERT_EQ(1u, set.Count());
                ASSERT_EQ(S_OK, ToSurface(second, surface));
                EXPECT_EQ(0u, set.Count()) << "the second picture took the first one's surface";
                EXPECT_EQ(fresh, PixelsOf(surface.Get(), width, height));
            } else {
                // A picture laid on the background takes two stores and gives the decoded one back.
                const size_t spare = picture.laidOnBackground ? 1 : 0;
                std::unique_ptr<Gdiplus::Bitmap> bitmap;
                ASSERT_EQ(S_OK, ToBitmap(first, bitmap));
                set.GiveBitmap(std::move(bitmap));
                ASSERT_EQ(1 + spare, set.Count());
                ASSERT_EQ(S_OK, ToBitmap(second, bitmap));
                EXPECT_EQ(spare, set.Count()) << "the second picture took the first one's bitmap";
                EXPECT_EQ(fresh, PixelsOf(bitmap.get()));
            }
            context = std::make_unique<DecodeThreadContext>(&device->Display());
        }
    }
}

TEST_F(DecodeTargetSetTest, AnEvictedPictureGivesItsStoreToTheNextDecodeOfItsSize)
{
    OpenEngine(3, 2);
    DecodeAndEvictFirst();
    EXPECT_EQ(1u, engine->DecodeTargetSet().Count());
    EntryRef second = engine->GoNext();
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(Decoded(second.Get()));
    EXPECT_EQ(0u, engine->DecodeTargetSet().Count()) << "the decode took the kept bitmap";
    std::unique_ptr<Gdiplus::Bitmap> fresh;
    ASSERT_EQ(S_OK, ToBitmap(second->CopyName().basePath + L".jpg", fresh));
    EXPECT_EQ(PixelsOf(fresh.get()), PixelsOf(second->GetBitmap()));
}

TEST_F(DecodeTargetSetTest, HoldsAtMostOneStoreMoreThanTheEngineHasWorkers)
{
    for (int workers : {1, 3}) {
        OpenEngine(2, workers);
        for (int i = 0; i < workers + 3; ++i) engine->DecodeTargetSet().GiveBitmap(NewBitmap(8, 8, PixelFormat32bppPARGB));
        EXPECT_EQ(size_t(workers) + 1, engine->DecodeTargetSet().Count()) << workers << " workers";
        engine.reset();
    }
}

TEST_F(DecodeTargetSetTest, FlushesShutdownAndAnotherDisplayEmptyTheSet)
{
    const struct {
        const char* what;
        std::function<void(CImageEngine&)> act;
    } cases[] = {
        {"a full flush", [](CImageEngine& e) { e.FlushCache(true); }},
        {"a device reset's flush", [](CImageEngine& e) { e.FlushCache(false); }},
        {"another display format", [this](CImageEngine& e) {
             DecodeDisplay display = device->Display();
             display.surfaceFormat = D3DFMT_R5G6B5;
             e.SetDecodeDisplay(display, 0, false);
         }},
        {"the device gone", [this](CImageEngine& e) {
             DecodeDisplay display = device->Display();
             display.device = nullptr;
             e.SetDecodeDisplay(display, 0, false);
         }},
        {"the other road", [this](CImageEngine& e) { e.SetDecodeDisplay(device->Display(), 0, true); }},
        {"shutdown", [](CImageEngine& e) { e.ShutdownLoader(); }},
    };
    for (const auto& c : cases) {
        OpenEngine(2, 1);
        DecodeAndEvictFirst();
        ASSERT_EQ(1u, engine->DecodeTargetSet().Count()) << c.what;
        c.act(*engine);
        EXPECT_EQ(0u, engine->DecodeTargetSet().Count()) << c.what;
        engine.reset();
    }
}

// The kept bitmap counts as a cached picture, so the window does not grow into the memory it takes;
// and it is the first memory given back when the load rises or the quotas shrink.
TEST_F(DecodeTargetSetTest, KeptStoresCountAgainstTheCacheAndGoFirstWhenMemoryRunsShort)
{
    OpenEngine(3, 1);
    DecodeAndEvictFirst();
    ASSERT_EQ(1u, engine->DecodeTargetSet().Count());
    EntryRef second = engine->GoNext();
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(Decoded(second.Get()));
    engine->DecodeTargetSet().GiveBitmap(NewBitmap(Width, Height, PixelFormat32bppPARGB));
    ASSERT_EQ(1u, engine->DecodeTargetSet().Count());
    ASSERT_EQ(1u, engine->GetCachedEntries().size());

    // One more step of the window fits beside the cached picture, but not beside it and the kept one.
    const uint64_t mean = engine->GetMeanDecodedSize();
    ASSERT_NE(0u, mean);
    memory = {mean + mean / 20 + 2 * mean, 10};
    engine->SetCacheQuotas({0, 0});
    EXPECT_TRUE(engine->AdjustCacheWindow(S_OK, 0));
    EXPECT_EQ((CacheQuotas{0, 0}), engine->GetCacheQuotas());
    EXPECT_EQ(1u, engine->DecodeTargetSet().Count());

    memory = {uint64_t(2) << 30, 90};
    EXPECT_TRUE(engine->AdjustCacheWindow(S_OK, 0));
    EXPECT_EQ(0u, engine->DecodeTargetSet().Count()) << "a high load frees the kept stores";

    engine->DecodeTargetSet().GiveBitmap(NewBitmap(Width, Height, PixelFormat32bppPARGB));
    engine->SetCacheQuotas({20, 10});
    memory = {uint64_t(30) << 20, 10};
    engine->ComputeCacheSize(true);
    EXPECT_EQ(0u, engine->DecodeTargetSet().Count()) << "shrunk quotas free the kept stores";
}
}  // namespace
