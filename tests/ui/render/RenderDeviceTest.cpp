#include "Viewer/ui/render/RenderDevice.h"
#include <gmock/gmock.h>
#include <memory>

namespace {
class RenderDeviceOnWindow : public testing::Test {
protected:
    void SetUp() override
    {
        window = CreateWindowExW(0, L"STATIC", L"view", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override
    {
        ReleaseDirect3D();
        DestroyWindow(window);
    }
    HWND window = nullptr;
};

// Checks, when it is released, that the holder that released it no longer points at it.
class WatchedObject : public IUnknown {
public:
    const ComPtr<IUnknown>* holder = nullptr;
    bool heldWhenReleased = true;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        heldWhenReleased = bool(*holder);
        return 1;
    }
};
}

TEST_F(RenderDeviceOnWindow, MakesTheObjectAndAMultithreadedDeviceForTheWindow)
{
    ASSERT_EQ(S_OK, InitDirect3D(window, false));
    ASSERT_TRUE(RenderDevice.Direct3DObject);
    ASSERT_TRUE(RenderDevice.Device);
    EXPECT_EQ(D3DFMT_X8R8G8B8, RenderDevice.DisplayMode.Format);
    const D3DPRESENT_PARAMETERS& p = RenderDevice.PresentParameters;
    EXPECT_TRUE(p.Windowed);
    EXPECT_EQ(1u, p.BackBufferCount);
    EXPECT_EQ(D3DSWAPEFFECT_DISCARD, p.SwapEffect);
    EXPECT_EQ(window, p.hDeviceWindow);
    EXPECT_EQ(D3DMULTISAMPLE_NONE, p.MultiSampleType);
    EXPECT_EQ(0u, p.MultiSampleQuality);

    D3DDEVICE_CREATION_PARAMETERS creation = {};
    ASSERT_EQ(S_OK, RenderDevice.Device->GetCreationParameters(&creation));
    EXPECT_NE(0u, creation.BehaviorFlags & D3DCREATE_MULTITHREADED);
    // The platform here reports about 4.29 GB unless told otherwise, and is told 1 GB by the test
    // prefix: a report above 4,000,000,000 is kept as 0, any other as it is.
    const UINT reported = RenderDevice.Device->GetAvailableTextureMem();
    EXPECT_EQ(reported > 4000000000u ? 0u : reported, RenderDevice.StartFreeTextureMemory) << reported;

    DWORD minify = 99, magnify = 99;
    RenderDevice.Device->GetSamplerState(0, D3DSAMP_MINFILTER, &minify);
    RenderDevice.Device->GetSamplerState(0, D3DSAMP_MAGFILTER, &magnify);
    EXPECT_EQ(RenderDevice.MinifyFilter, minify);
    EXPECT_THAT(magnify, testing::AnyOf(RenderDevice.MagnifyPointFilter, RenderDevice.MagnifySmoothFilter));

    // Off-screen surfaces of decoded pictures are made in the display format in the default pool.
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(S_OK, RenderDevice.Device->CreateOffscreenPlainSurface(16, 8, RenderDevice.DisplayMode.Format,
                                                                     D3DPOOL_DEFAULT, &surface, nullptr));
    surface->Release();

    EXPECT_EQ(0, ReleaseDirect3D());
    EXPECT_FALSE(RenderDevice.Device);
    EXPECT_FALSE(RenderDevice.Direct3DObject);
    EXPECT_EQ(0, ReleaseDirect3D()) << "a second release finds nothing to do";
}

TEST_F(RenderDeviceOnWindow, MultisamplingIsChosenWhenAskedForAndNeverFailsTheStart)
{
    ASSERT_EQ(S_OK, InitDirect3D(window, true));
    // What this adapter answers for each type, asked in the order of preference: the non-maskable
    // type with its best quality, else 4, 3 or 2 samples, else none.
    IDirect3D9* adapter = RenderDevice.Direct3DObject.Get();
    D3DMULTISAMPLE_TYPE expectedType = D3DMULTISAMPLE_NONE;
    DWORD expectedQuality = 0;
    for (D3DMULTISAMPLE_TYPE type : {D3DMULTISAMPLE_NONMASKABLE, D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_3_SAMPLES,
                                     D3DMULTISAMPLE_2_SAMPLES}) {
        DWORD levels = 0;
        const HRESULT hr = adapter->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                                RenderDevice.DisplayMode.Format, TRUE, type, &levels);
        if (FAILED(hr) || (type == D3DMULTISAMPLE_NONMASKABLE && levels == 0)) continue;
        expectedType = type;
        expectedQuality = levels ? levels - 1 : 0;
        break;
    }
    const D3DPRESENT_PARAMETERS& p = RenderDevice.PresentParameters;
    EXPECT_EQ(expectedType, p.MultiSampleType);
    EXPECT_EQ(expectedQuality, p.MultiSampleQuality);
}

TEST(RenderDevice, ANullWindowTouchesNothing)
{
    EXPECT_EQ(E_UNEXPECTED, InitDirect3D(nullptr, false));
    EXPECT_FALSE(RenderDevice.Direct3DObject);
    EXPECT_FALSE(RenderDevice.Device);
}

// The device and the object are released through their holders, which empty themselves before the
// release, so that a decode worker never finds a released interface there.
TEST(RenderDevice, ReleasingAHolderEmptiesItFirst)
{
    WatchedObject object;
    ComPtr<IUnknown> held(&object);
    object.holder = std::addressof(held);
    held.Release();
    EXPECT_FALSE(held);
    EXPECT_FALSE(object.heldWhenReleased);
    held.Release();
}
