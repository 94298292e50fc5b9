#pragma once
// The stores of released pictures (a GDI+ bitmap's pixel memory, a Direct3D off-screen surface),
// kept by the engine so that the next decode of a picture of the same size and format writes into
// memory that is already present instead of a fresh store. A camera folder is almost all one size,
// so almost every decode after the first few takes one.
//
// Rules:
// - An eviction gives the evicted picture's store to the set instead of freeing it; nothing else
//   changes in who releases what: the set is only where a release goes. A decode whose pixel copy
//   fails (a cancelled one too) gives back the store it took; one that cannot lock the store frees it.
// - The set holds at most as many stores as the engine has decode workers, plus one; a store given
//   to a full set pushes out the one kept longest.
// - Its stores count against the cache quotas as cached pictures, and the set frees them first when
//   the quotas shrink or the memory load rises.
// - A full flush, a device loss or reset (which flush the cache), a change of the display device, of
//   its format or of the road (surfaces or bitmaps), and the engine's shutdown empty it; a store
//   released for an earlier emptying (an eviction that was still waiting for its worker) is freed,
//   not kept.
// - A store is handed out only for exactly its size and format. That alone keeps a change of the
//   screen depth safe, which changes the format of the bitmaps the next decodes ask for and empties
//   nothing: the bitmaps of the old format are never taken again and leave the set as newer stores
//   push them out, or at the next emptying.
// - A store holds another picture's pixels: the decode that takes it overwrites every pixel of it
//   (exact sizes leave no border to clear).
// Every operation takes the set's own lock, which is taken inside every other lock of the engine;
// stores are freed outside it.
#include "Framework/ComPtr.h"
#include "Framework/CriticalSection.h"
#include "Viewer/core/DecodeTargets.h"
#include <windows.h>
#include <d3d9.h>
#include <gdiplus.h>
#include <cstdint>
#include <deque>
#include <memory>

// A released picture's stores, at most one of them set.
struct DecodedStores {
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    ComPtr<IDirect3DSurface9> surface;
};

class CDecodeTargetSet final : public DecodeTargets {
public:
    CDecodeTargetSet() = default;
    CDecodeTargetSet(const CDecodeTargetSet&) = delete;
    CDecodeTargetSet& operator=(const CDecodeTargetSet&) = delete;
    ~CDecodeTargetSet() { Empty(); }

    // How many stores the set keeps at most; stores beyond it are freed, the oldest first.
    void SetCapacity(size_t capacity) noexcept;
    size_t Count() const noexcept;
    // Frees every store and starts a new generation.
    void Empty() noexcept;
    // Stores released from now on belong to this generation.
    uint64_t Generation() const noexcept;
    // Keeps the stores released in the given generation; frees them when the set was emptied since.
    void Keep(DecodedStores stores, uint64_t generation) noexcept;

    std::unique_ptr<Gdiplus::Bitmap> TakeBitmap(UINT width, UINT height, Gdiplus::PixelFormat format) noexcept override;
    ComPtr<IDirect3DSurface9> TakeSurface(UINT width, UINT height, D3DFORMAT format) noexcept override;
    void GiveBitmap(std::unique_ptr<Gdiplus::Bitmap> bitmap) noexcept override;
    void GiveSurface(ComPtr<IDirect3DSurface9> surface) noexcept override;

private:
    struct Target {
        UINT width;
        UINT height;
        DWORD format;   // the GDI+ pixel format of a bitmap, the Direct3D format of a surface
        DecodedStores stores;
    };
    static bool Describe(DecodedStores& stores, Target& target) noexcept;
    // Takes the first kept store that matches; an empty Target when none does.
    Target Take(bool surface, UINT width, UINT height, DWORD format) noexcept;

    mutable CriticalSection m_lock{LockRank::DecodeTargets};
    std::deque<Target> m_kept;   // the longest kept first
    size_t m_capacity = 2;
    uint64_t m_generation = 0;
};
