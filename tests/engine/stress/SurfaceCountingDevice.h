/*
 * Wraps a real Direct3D 9 device so that every off-screen plain surface made through it carries a
 * counting token. The live count then falls only when the surface itself lets the token go.
 * Creation goes to the real device, and on success the real surface is tagged and handed back
 * unwrapped, so every other method can forward its arguments untouched and the real device still
 * knows the objects. The live count sits in a shared_ptr that the device and every token hold.
 * Each other method of the interface forwards its call straight to the real device.
 */
#pragma once
// The display device as the decodes see it, in front of the real one: it counts the off-screen
// surfaces made through it that still live, each followed to its release by a token it carries.
// Every other call goes to the real device.
#include "tests/imaging/FakeWic.h"
#include <d3d9.h>
#include <atomic>
#include <cstdint>
#include <memory>

// Only CreateOffscreenPlainSurface is counted. Surfaces from render targets, depth stencils, back
// buffers and textures are made or fetched through the real device with no token, so LiveSurfaces
// never includes them.
class SurfaceCountingDevice : public FakeComObject<IDirect3DDevice9> {
public:
    // The wrapper keeps the real device in m_real for its own lifetime, and each call below goes
    // through that pointer.
    explicit SurfaceCountingDevice(IDirect3DDevice9* real) : m_real(real) {}

    // Surfaces made through this device and not yet released.
    long LiveSurfaces() const noexcept { return *m_live; }
    // Rises once for each surface the real device made, including one whose tagging then failed
    // and which was released at once. It never falls, so comparing it with LiveSurfaces shows how
    // many surfaces have been released.
    uint64_t MadeSurfaces() const noexcept { return m_made; }

    // On success the surface goes back tagged, and the live count has already risen. If tagging
    // fails, the surface is released and the failure is returned, so the caller gets no surface;
    // the token made for it drops the live count back when it is released.
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                          IDirect3DSurface9** surface, HANDLE* shared) override;

    // Passed through unchanged, so a lost device is reported to the engine just as the real device
    // reports it.
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override { return m_real->TestCooperativeLevel(); }
    // Reports the real device's memory, and that figure does not depend on the counting done here.
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override { return m_real->GetAvailableTextureMem(); }
    // Managed resources are evicted by the real device. Counted surfaces are whichever pool the
    // caller named, and their count does not move here.
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override { return m_real->EvictManagedResources(); }
    // Hands back the real device's parent rather than anything tied to this wrapper.
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** a0) override { return m_real->GetDirect3D(a0); }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* a0) override { return m_real->GetDeviceCaps(a0); }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT a0, D3DDISPLAYMODE* a1) override
    {
        return m_real->GetDisplayMode(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* a0) override
    {
        return m_real->GetCreationParameters(a0);
    }
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT a0, UINT a1, IDirect3DSurface9* a2) override
    {
        return m_real->SetCursorProperties(a0, a1, a2);
    }
    void STDMETHODCALLTYPE SetCursorPosition(int a0, int a1, DWORD a2) override
    {
        m_real->SetCursorPosition(a0, a1, a2);
    }
    BOOL STDMETHODCALLTYPE ShowCursor(BOOL a0) override { return m_real->ShowCursor(a0); }
    // Swap chains and their buffers come from the real device with no token, so they are never in
    // the live count.
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* a0, IDirect3DSwapChain9** a1) override
    {
        return m_real->CreateAdditionalSwapChain(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT a0, IDirect3DSwapChain9** a1) override
    {
        return m_real->GetSwapChain(a0, a1);
    }
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override { return m_real->GetNumberOfSwapChains(); }
    // Direct3D 9 needs default-pool resources released before Reset succeeds. This wrapper neither
    // frees nor holds any surface, so a reset succeeds only if the counted surfaces are already
    // gone.
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* a0) override { return m_real->Reset(a0); }
    // Presents through the real device. Nothing here depends on the counted surfaces.
    HRESULT STDMETHODCALLTYPE Present(const RECT* a0, const RECT* a1, HWND a2, const RGNDATA* a3) override
    {
        return m_real->Present(a0, a1, a2, a3);
    }
    // The back buffer is the real device's own surface and carries no token.
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT a0, UINT a1, D3DBACKBUFFER_TYPE a2, IDirect3DSurface9** a3) override
    {
        return m_real->GetBackBuffer(a0, a1, a2, a3);
    }
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT a0, D3DRASTER_STATUS* a1) override
    {
        return m_real->GetRasterStatus(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(BOOL a0) override { return m_real->SetDialogBoxMode(a0); }
    void STDMETHODCALLTYPE SetGammaRamp(UINT a0, DWORD a1, const D3DGAMMARAMP* a2) override
    {
        m_real->SetGammaRamp(a0, a1, a2);
    }
    void STDMETHODCALLTYPE GetGammaRamp(UINT a0, D3DGAMMARAMP* a1) override { m_real->GetGammaRamp(a0, a1); }
    // Texture levels are surfaces too, but they are made here with no token and so are not
    // counted.
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT a0, UINT a1, UINT a2, DWORD a3, D3DFORMAT a4, D3DPOOL a5,
                                            IDirect3DTexture9** a6, HANDLE* a7) override
    {
        return m_real->CreateTexture(a0, a1, a2, a3, a4, a5, a6, a7);
    }
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT a0, UINT a1, UINT a2, UINT a3, DWORD a4, D3DFORMAT a5,
                                                  D3DPOOL a6, IDirect3DVolumeTexture9** a7, HANDLE* a8) override
    {
        return m_real->CreateVolumeTexture(a0, a1, a2, a3, a4, a5, a6, a7, a8);
    }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT a0, UINT a1, DWORD a2, D3DFORMAT a3, D3DPOOL a4,
                                                IDirect3DCubeTexture9** a5, HANDLE* a6) override
    {
        return m_real->CreateCubeTexture(a0, a1, a2, a3, a4, a5, a6);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT a0, DWORD a1, DWORD a2, D3DPOOL a3, IDirect3DVertexBuffer9** a4,
                                                 HANDLE* a5) override
    {
        return m_real->CreateVertexBuffer(a0, a1, a2, a3, a4, a5);
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT a0, DWORD a1, D3DFORMAT a2, D3DPOOL a3, IDirect3DIndexBuffer9** a4,
                                                HANDLE* a5) override
    {
        return m_real->CreateIndexBuffer(a0, a1, a2, a3, a4, a5);
    }
    // Render targets are made by the real device with no token, so LiveSurfaces does not include
    // them.
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT a0, UINT a1, D3DFORMAT a2, D3DMULTISAMPLE_TYPE a3, DWORD a4,
                                                 BOOL a5, IDirect3DSurface9** a6, HANDLE* a7) override
    {
        return m_real->CreateRenderTarget(a0, a1, a2, a3, a4, a5, a6, a7);
    }
    // Depth-stencil surfaces go uncounted for the same reason as render targets.
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT a0, UINT a1, D3DFORMAT a2, D3DMULTISAMPLE_TYPE a3,
                                                        DWORD a4, BOOL a5, IDirect3DSurface9** a6, HANDLE* a7) override
    {
        return m_real->CreateDepthStencilSurface(a0, a1, a2, a3, a4, a5, a6, a7);
    }
    // The surfaces passed in may be counted ones. They are the real device's own objects, so it
    // accepts them as they are.
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* a0, const RECT* a1, IDirect3DSurface9* a2,
                                            const POINT* a3) override
    {
        return m_real->UpdateSurface(a0, a1, a2, a3);
    }
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* a0, IDirect3DBaseTexture9* a1) override
    {
        return m_real->UpdateTexture(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* a0, IDirect3DSurface9* a1) override
    {
        return m_real->GetRenderTargetData(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT a0, IDirect3DSurface9* a1) override
    {
        return m_real->GetFrontBufferData(a0, a1);
    }
    // Counted surfaces can be a source or a destination here, for the same reason as in
    // UpdateSurface.
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* a0, const RECT* a1, IDirect3DSurface9* a2, const RECT* a3,
                                          D3DTEXTUREFILTERTYPE a4) override
    {
        return m_real->StretchRect(a0, a1, a2, a3, a4);
    }
    // Fills whatever surface is given, counted or not, on the real device.
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* a0, const RECT* a1, D3DCOLOR a2) override
    {
        return m_real->ColorFill(a0, a1, a2);
    }
    // Setting a counted surface as the render target goes straight to the real device, and the
    // token's count is untouched.
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD a0, IDirect3DSurface9* a1) override
    {
        return m_real->SetRenderTarget(a0, a1);
    }
    // The surface returned comes from the real device and is not wrapped.
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD a0, IDirect3DSurface9** a1) override
    {
        return m_real->GetRenderTarget(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* a0) override
    {
        return m_real->SetDepthStencilSurface(a0);
    }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** a0) override
    {
        return m_real->GetDepthStencilSurface(a0);
    }
    // Scenes begin and end on the real device. Counting plays no part in drawing.
    HRESULT STDMETHODCALLTYPE BeginScene() override { return m_real->BeginScene(); }
    HRESULT STDMETHODCALLTYPE EndScene() override { return m_real->EndScene(); }
    HRESULT STDMETHODCALLTYPE Clear(DWORD a0, const D3DRECT* a1, DWORD a2, D3DCOLOR a3, float a4, DWORD a5) override
    {
        return m_real->Clear(a0, a1, a2, a3, a4, a5);
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE a0, const D3DMATRIX* a1) override
    {
        return m_real->SetTransform(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE a0, D3DMATRIX* a1) override
    {
        return m_real->GetTransform(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE a0, const D3DMATRIX* a1) override
    {
        return m_real->MultiplyTransform(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* a0) override { return m_real->SetViewport(a0); }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* a0) override { return m_real->GetViewport(a0); }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* a0) override { return m_real->SetMaterial(a0); }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* a0) override { return m_real->GetMaterial(a0); }
    HRESULT STDMETHODCALLTYPE SetLight(DWORD a0, const D3DLIGHT9* a1) override { return m_real->SetLight(a0, a1); }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD a0, D3DLIGHT9* a1) override { return m_real->GetLight(a0, a1); }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD a0, BOOL a1) override { return m_real->LightEnable(a0, a1); }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD a0, BOOL* a1) override { return m_real->GetLightEnable(a0, a1); }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD a0, const float* a1) override { return m_real->SetClipPlane(a0, a1); }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD a0, float* a1) override { return m_real->GetClipPlane(a0, a1); }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE a0, DWORD a1) override
    {
        return m_real->SetRenderState(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE a0, DWORD* a1) override
    {
        return m_real->GetRenderState(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE a0, IDirect3DStateBlock9** a1) override
    {
        return m_real->CreateStateBlock(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override { return m_real->BeginStateBlock(); }
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** a0) override { return m_real->EndStateBlock(a0); }
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9* a0) override { return m_real->SetClipStatus(a0); }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* a0) override { return m_real->GetClipStatus(a0); }
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD a0, IDirect3DBaseTexture9** a1) override
    {
        return m_real->GetTexture(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD a0, IDirect3DBaseTexture9* a1) override
    {
        return m_real->SetTexture(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD a0, D3DTEXTURESTAGESTATETYPE a1, DWORD* a2) override
    {
        return m_real->GetTextureStageState(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD a0, D3DTEXTURESTAGESTATETYPE a1, DWORD a2) override
    {
        return m_real->SetTextureStageState(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD a0, D3DSAMPLERSTATETYPE a1, DWORD* a2) override
    {
        return m_real->GetSamplerState(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD a0, D3DSAMPLERSTATETYPE a1, DWORD a2) override
    {
        return m_real->SetSamplerState(a0, a1, a2);
    }
    // Validation reports the real device's state for the states set through this wrapper.
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* a0) override { return m_real->ValidateDevice(a0); }
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT a0, const PALETTEENTRY* a1) override
    {
        return m_real->SetPaletteEntries(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT a0, PALETTEENTRY* a1) override
    {
        return m_real->GetPaletteEntries(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT a0) override
    {
        return m_real->SetCurrentTexturePalette(a0);
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* a0) override
    {
        return m_real->GetCurrentTexturePalette(a0);
    }
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* a0) override { return m_real->SetScissorRect(a0); }
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* a0) override { return m_real->GetScissorRect(a0); }
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(BOOL a0) override
    {
        return m_real->SetSoftwareVertexProcessing(a0);
    }
    BOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override { return m_real->GetSoftwareVertexProcessing(); }
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float a0) override { return m_real->SetNPatchMode(a0); }
    float STDMETHODCALLTYPE GetNPatchMode() override { return m_real->GetNPatchMode(); }
    // Draw calls use whatever state was set through this wrapper, because each setter above
    // forwarded to the same real device.
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE a0, UINT a1, UINT a2) override
    {
        return m_real->DrawPrimitive(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE a0, INT a1, UINT a2, UINT a3, UINT a4,
                                                   UINT a5) override
    {
        return m_real->DrawIndexedPrimitive(a0, a1, a2, a3, a4, a5);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE a0, UINT a1, const void* a2, UINT a3) override
    {
        return m_real->DrawPrimitiveUP(a0, a1, a2, a3);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE a0, UINT a1, UINT a2, UINT a3, const void* a4,
                                                     D3DFORMAT a5, const void* a6, UINT a7) override
    {
        return m_real->DrawIndexedPrimitiveUP(a0, a1, a2, a3, a4, a5, a6, a7);
    }
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT a0, UINT a1, UINT a2, IDirect3DVertexBuffer9* a3,
                                              IDirect3DVertexDeclaration9* a4, DWORD a5) override
    {
        return m_real->ProcessVertices(a0, a1, a2, a3, a4, a5);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9* a0,
                                                      IDirect3DVertexDeclaration9** a1) override
    {
        return m_real->CreateVertexDeclaration(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* a0) override
    {
        return m_real->SetVertexDeclaration(a0);
    }
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** a0) override
    {
        return m_real->GetVertexDeclaration(a0);
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD a0) override { return m_real->SetFVF(a0); }
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* a0) override { return m_real->GetFVF(a0); }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* a0, IDirect3DVertexShader9** a1) override
    {
        return m_real->CreateVertexShader(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* a0) override
    {
        return m_real->SetVertexShader(a0);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** a0) override
    {
        return m_real->GetVertexShader(a0);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT a0, const float* a1, UINT a2) override
    {
        return m_real->SetVertexShaderConstantF(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT a0, float* a1, UINT a2) override
    {
        return m_real->GetVertexShaderConstantF(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT a0, const int* a1, UINT a2) override
    {
        return m_real->SetVertexShaderConstantI(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT a0, int* a1, UINT a2) override
    {
        return m_real->GetVertexShaderConstantI(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT a0, const BOOL* a1, UINT a2) override
    {
        return m_real->SetVertexShaderConstantB(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT a0, BOOL* a1, UINT a2) override
    {
        return m_real->GetVertexShaderConstantB(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT a0, IDirect3DVertexBuffer9* a1, UINT a2, UINT a3) override
    {
        return m_real->SetStreamSource(a0, a1, a2, a3);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT a0, IDirect3DVertexBuffer9** a1, UINT* a2, UINT* a3) override
    {
        return m_real->GetStreamSource(a0, a1, a2, a3);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT a0, UINT a1) override
    {
        return m_real->SetStreamSourceFreq(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT a0, UINT* a1) override
    {
        return m_real->GetStreamSourceFreq(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* a0) override { return m_real->SetIndices(a0); }
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** a0) override { return m_real->GetIndices(a0); }
    // Shaders are made by the real device and are not counted.
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* a0, IDirect3DPixelShader9** a1) override
    {
        return m_real->CreatePixelShader(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* a0) override { return m_real->SetPixelShader(a0); }
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** a0) override { return m_real->GetPixelShader(a0); }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT a0, const float* a1, UINT a2) override
    {
        return m_real->SetPixelShaderConstantF(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT a0, float* a1, UINT a2) override
    {
        return m_real->GetPixelShaderConstantF(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT a0, const int* a1, UINT a2) override
    {
        return m_real->SetPixelShaderConstantI(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT a0, int* a1, UINT a2) override
    {
        return m_real->GetPixelShaderConstantI(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT a0, const BOOL* a1, UINT a2) override
    {
        return m_real->SetPixelShaderConstantB(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT a0, BOOL* a1, UINT a2) override
    {
        return m_real->GetPixelShaderConstantB(a0, a1, a2);
    }
    // Patches are drawn and deleted on the real device.
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT a0, const float* a1, const D3DRECTPATCH_INFO* a2) override
    {
        return m_real->DrawRectPatch(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT a0, const float* a1, const D3DTRIPATCH_INFO* a2) override
    {
        return m_real->DrawTriPatch(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT a0) override { return m_real->DeletePatch(a0); }
    // Queries are made by the real device and are not counted.
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE a0, IDirect3DQuery9** a1) override
    {
        return m_real->CreateQuery(a0, a1);
    }

private:
    // Every forwarded call goes through this pointer. The wrapper adds nothing to the device's
    // state beyond the two counters below.
    ComPtr<IDirect3DDevice9> m_real;
    // Shared with the tokens, which may outlive the device.
    std::shared_ptr<std::atomic<long>> m_live = std::make_shared<std::atomic<long>>(0);
    // Atomic because surfaces can be made from several threads at once.
    std::atomic<uint64_t> m_made{0};
};
