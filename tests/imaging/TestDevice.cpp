/*
 * Creates a small window, a Direct3D 9 object and a windowed HAL device, then puts the raw device
 * pointer and the adapter's current display format into the DecodeDisplay. Reset replays the
 * stored present parameters, and the destructor undoes Create in reverse order.
 */
#include "tests/imaging/TestDevice.h"

TestDevice::~TestDevice()
{
    // Cleared first, so the display holds no pointer to the device released next.
    m_display = {};
    m_device.Release();
    m_direct3D.Release();
    if (m_window) DestroyWindow(m_window);
}

HRESULT TestDevice::Create()
{
    m_window = CreateWindowExW(0, L"STATIC", L"decode", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                               nullptr, nullptr);
    if (!m_window) return HRESULT_FROM_WIN32(GetLastError());
    m_direct3D = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (!m_direct3D) return E_FAIL;
    D3DDISPLAYMODE mode = {};
    HRESULT hr = m_direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    if (FAILED(hr)) return hr;
    m_parameters.Windowed = TRUE;
    m_parameters.BackBufferCount = 1;
    m_parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_parameters.hDeviceWindow = m_window;
    // The device gets a copy because it may fill in fields left at zero, and Reset must ask for
    // exactly what Create asked for.
    D3DPRESENT_PARAMETERS parameters = m_parameters;
    hr = m_direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &parameters,
                                  &m_device);
    if (FAILED(hr)) return hr;
    m_display.device = m_device.Get();
    m_display.surfaceFormat = mode.Format;
    return S_OK;
}

HRESULT TestDevice::Reset()
{
    D3DPRESENT_PARAMETERS parameters = m_parameters;
    // E_UNEXPECTED when Create never produced a device.
    return m_device ? m_device->Reset(&parameters) : E_UNEXPECTED;
}
