/*
 * Creates and releases the process's one Direct3D 9 device in RenderDevice, the global that holds
 * the Direct3D object, display mode, present parameters, caps and derived filters. InitDirect3D
 * runs Create, which loads the library, reads the display mode, chooses multisampling, creates a
 * windowed device, then reads the caps and derives and applies the stretch and sampler filters.
 * Any failure throws; InitDirect3D then releases what was made and turns the exception into an
 * HRESULT. ApplySamplerFilters can be called again later, and GetSurfacePixelFormat maps the
 * display format to a GDI+ format.
 */
#include "Viewer/ui/render/RenderDevice.h"
#include "Framework/HResultError.h"
#include "Viewer/core/AppSettings.h"

RenderDeviceValues RenderDevice;

namespace {
// The SDK version passed to Direct3DCreate9.
constexpr UINT Direct3DSdkVersion = 32;
// Free texture memory reported above this is stored as 0.
constexpr UINT TextureMemoryReportLimit = 4000000000u;

// d3d9.dll is bound only when hardware acceleration is asked for; a system without it ends in the
// same failure as one whose Direct3DCreate9 gives nothing.
IDirect3D9* CreateDirect3DObject()
{
    HMODULE library = LoadLibraryW(L"d3d9.dll");
    // A missing library returns null, which Create turns into E_FAIL.
    if (!library) return nullptr;
    using CreateFunction = IDirect3D9*(WINAPI*)(UINT);
    auto create = reinterpret_cast<CreateFunction>(reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate9")));
    return create ? create(Direct3DSdkVersion) : nullptr;
}

// The non-maskable type with its best quality where the adapter has one, else 4, 3 or 2 samples.
void ChooseMultiSampling(D3DPRESENT_PARAMETERS& parameters)
{
    const D3DMULTISAMPLE_TYPE types[] = {D3DMULTISAMPLE_NONMASKABLE, D3DMULTISAMPLE_4_SAMPLES,
                                         D3DMULTISAMPLE_3_SAMPLES, D3DMULTISAMPLE_2_SAMPLES};
    for (D3DMULTISAMPLE_TYPE type : types) {
        DWORD qualityLevels = 0;
        HRESULT hr = RenderDevice.Direct3DObject->CheckDeviceMultiSampleType(
            D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, RenderDevice.DisplayMode.Format, TRUE, type, &qualityLevels);
        // Types are tried in order, and the non-maskable type counts only with at least one
        // quality level; when none is supported the zeroed parameters keep no multisampling.
        if (FAILED(hr) || (type == D3DMULTISAMPLE_NONMASKABLE && qualityLevels == 0)) continue;
        parameters.MultiSampleType = type;
        // The highest quality index is levels - 1, so 4 levels give quality 3.
        parameters.MultiSampleQuality = qualityLevels ? qualityLevels - 1 : 0;
        return;
    }
}

void CreateDevice(HWND deviceWindow)
{
    HRESULT hr = RenderDevice.Direct3DObject->CreateDevice(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, deviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
        &RenderDevice.PresentParameters, &RenderDevice.Device);
    // Hardware vertex processing is tried first; when it fails, the device pointer is released and
    // software vertex processing is tried, and a failure there throws.
    if (SUCCEEDED(hr)) return;
    RenderDevice.Device.Release();
    ThrowIfFailed(RenderDevice.Direct3DObject->CreateDevice(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, deviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
        &RenderDevice.PresentParameters, &RenderDevice.Device));
}

void DeriveStretchFilters()
{
    const DWORD caps = RenderDevice.DeviceCaps.StretchRectFilterCaps;
    // Linear minifying is preferred over point, and with neither the filter is none.
    RenderDevice.MinifyFilter = (caps & D3DPTFILTERCAPS_MINFLINEAR)  ? D3DTEXF_LINEAR
                                : (caps & D3DPTFILTERCAPS_MINFPOINT) ? D3DTEXF_POINT
                                                                     : D3DTEXF_NONE;
    RenderDevice.MagnifyPointFilter = (caps & D3DPTFILTERCAPS_MAGFPOINT) ? D3DTEXF_POINT : D3DTEXF_NONE;
    // The smooth magnifier falls back to the point filter when linear magnification is missing.
    RenderDevice.MagnifySmoothFilter =
        (caps & D3DPTFILTERCAPS_MAGFLINEAR) ? DWORD(D3DTEXF_LINEAR) : RenderDevice.MagnifyPointFilter;
}

}

HRESULT ApplySamplerFilters() noexcept
{
    IDirect3DDevice9* device = RenderDevice.Device.Get();
    if (!device) return E_UNEXPECTED;
    DWORD current = 0;
    HRESULT hr = device->GetSamplerState(0, D3DSAMP_MINFILTER, &current);
    // Each state is read first and written only when it differs; the first failure stops the chain
    // and is returned.
    if (SUCCEEDED(hr) && current != RenderDevice.MinifyFilter)
        hr = device->SetSamplerState(0, D3DSAMP_MINFILTER, RenderDevice.MinifyFilter);
    if (SUCCEEDED(hr)) hr = device->GetSamplerState(0, D3DSAMP_MAGFILTER, &current);
    if (SUCCEEDED(hr) && current != RenderDevice.MagnifyPointFilter)
        hr = device->SetSamplerState(0, D3DSAMP_MAGFILTER, AppSettings::SmoothPixelsInZoomModes
                                                               ? RenderDevice.MagnifySmoothFilter
                                                               : RenderDevice.MagnifyPointFilter);
    return hr;
}

namespace {
void Create(HWND deviceWindow, bool multiSampling)
{
    RenderDevice.Direct3DObject = ComPtr<IDirect3D9>::Attach(CreateDirect3DObject());
    if (!RenderDevice.Direct3DObject) throw HResultError(E_FAIL);
    // The display mode is needed before ChooseMultiSampling, which checks each type against its
    // format.
    ThrowIfFailed(RenderDevice.Direct3DObject->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &RenderDevice.DisplayMode));

    D3DPRESENT_PARAMETERS& parameters = RenderDevice.PresentParameters;
    // Zeroed before multisampling is chosen, so both the choice and the fields set after it
    // survive; every other field stays zero.
    parameters = {};
    if (multiSampling) ChooseMultiSampling(parameters);
    parameters.Windowed = TRUE;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = deviceWindow;
    CreateDevice(deviceWindow);

    // Caps are read after the device exists; the filters are then derived from them and applied to
    // the new device.
    ThrowIfFailed(RenderDevice.Direct3DObject->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &RenderDevice.DeviceCaps));
    DeriveStretchFilters();
    ThrowIfFailed(ApplySamplerFilters());

    const UINT available = RenderDevice.Device->GetAvailableTextureMem();
    RenderDevice.StartFreeTextureMemory = available > TextureMemoryReportLimit ? 0 : available;
}
}

HRESULT InitDirect3D(HWND deviceWindow, bool multiSampling)
{
    // A null window fails at once without touching RenderDevice.
    if (!deviceWindow) return E_UNEXPECTED;
    try {
        Create(deviceWindow, multiSampling);
        return S_OK;
    } catch (...) {
        // An exception from any step of Create releases both objects, so no half-made device
        // remains.
        ReleaseDirect3D();
        return HResultFromCaughtException();
    }
}

int ReleaseDirect3D()
{
    // The device is released before the Direct3D object that created it; the result is always 0.
    RenderDevice.Device.Release();
    RenderDevice.Direct3DObject.Release();
    return 0;
}

Gdiplus::PixelFormat GetSurfacePixelFormat() noexcept
{
    // Without a Direct3D object, or with a display format not listed, 32-bit premultiplied ARGB is
    // used.
    if (!RenderDevice.Direct3DObject) return PixelFormat32bppPARGB;
    switch (RenderDevice.DisplayMode.Format) {
    case D3DFMT_R8G8B8: return PixelFormat24bppRGB;
    case D3DFMT_A8R8G8B8: return PixelFormat32bppARGB;
    case D3DFMT_R5G6B5: return PixelFormat16bppRGB565;
    case D3DFMT_X1R5G5B5: return PixelFormat16bppRGB555;
    default: return PixelFormat32bppPARGB;
    }
}
