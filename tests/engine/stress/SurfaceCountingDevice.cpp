#include "tests/engine/stress/SurfaceCountingDevice.h"

namespace {
// {6B0E2B53-3C1A-4D5E-9B43-1F7C2A8E5D10}
constexpr GUID TokenKey = {0x6b0e2b53, 0x3c1a, 0x4d5e, {0x9b, 0x43, 0x1f, 0x7c, 0x2a, 0x8e, 0x5d, 0x10}};

// Carried by a surface as its private data: the surface releases it with itself.
class SurfaceToken : public FakeComObject<IUnknown> {
public:
    explicit SurfaceToken(std::shared_ptr<std::atomic<long>> live) : m_live(std::move(live)) { ++*m_live; }
    ~SurfaceToken() override { --*m_live; }

private:
    std::shared_ptr<std::atomic<long>> m_live;
};
}  // namespace

HRESULT SurfaceCountingDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                           IDirect3DSurface9** surface, HANDLE* shared)
{
    const HRESULT made = m_real->CreateOffscreenPlainSurface(width, height, format, pool, surface, shared);
    if (FAILED(made)) return made;
    ++m_made;
    auto token = ComPtr<IUnknown>::Attach(new SurfaceToken(m_live));
    // With this flag the data is the object itself, which the surface holds a reference to.
    const HRESULT tagged = (*surface)->SetPrivateData(TokenKey, token.Get(), sizeof(IUnknown*), D3DSPD_IUNKNOWN);
    if (FAILED(tagged)) {
        (*surface)->Release();
        *surface = nullptr;
        return tagged;
    }
    return made;
}
