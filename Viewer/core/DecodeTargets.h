#pragma once
// Where a decode takes the memory it stores a picture in. Pictures of one folder are mostly of one
// size, and memory that an earlier picture has already touched is written far faster than fresh
// memory, whose every page the system must find and clear first; so the owner of the decoded
// pictures (the engine) keeps the stores of the pictures it let go and hands them out again.
#include <windows.h>
#include <d3d9.h>
#include <gdiplus.h>
#include <memory>
#include "Framework/ComPtr.h"

class DecodeTargets {
public:
    // A kept store of exactly this size and format, or null: the caller then makes a new one. What
    // it holds is another picture's pixels: the caller overwrites every pixel before it shows it.
    virtual std::unique_ptr<Gdiplus::Bitmap> TakeBitmap(UINT width, UINT height, Gdiplus::PixelFormat format) noexcept = 0;
    virtual ComPtr<IDirect3DSurface9> TakeSurface(UINT width, UINT height, D3DFORMAT format) noexcept = 0;
    // A store that holds no picture anyone shows any more; it may be kept or freed.
    virtual void GiveBitmap(std::unique_ptr<Gdiplus::Bitmap> bitmap) noexcept = 0;
    virtual void GiveSurface(ComPtr<IDirect3DSurface9> surface) noexcept = 0;

protected:
    ~DecodeTargets() = default;
};
