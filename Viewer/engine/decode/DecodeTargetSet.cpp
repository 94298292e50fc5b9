/*
 * Keeps a bounded, oldest-first list of spent decode stores, each a Direct3D surface or a GDI+
 * bitmap with its width, height and format. A later decode of the same shape takes one back
 * instead of allocating a new one. A store is given back tagged with the generation read at that
 * moment. Empty raises the generation, so a give-back that started before it is dropped. Anything
 * removed is moved into a local container declared before the lock scope, so the surfaces and
 * bitmaps are released after the lock is left.
 */
#include "Viewer/engine/decode/DecodeTargetSet.h"
#include <utility>
#include <vector>

void CDecodeTargetSet::SetCapacity(size_t capacity) noexcept
{
    std::vector<Target> freed;
    CriticalSectionScope scope(m_lock);
    m_capacity = capacity;
    // Drops the oldest stores first; a capacity of 0 drops them all.
    while (m_kept.size() > m_capacity) {
        freed.push_back(std::move(m_kept.front()));
        m_kept.pop_front();
    }
}

size_t CDecodeTargetSet::Count() const noexcept
{
    CriticalSectionScope scope(m_lock);
    return m_kept.size();
}

void CDecodeTargetSet::Empty() noexcept
{
    std::deque<Target> freed;
    CriticalSectionScope scope(m_lock);
    // Raising the generation makes any Keep still carrying the old value free its stores instead
    // of keeping them.
    ++m_generation;
    freed.swap(m_kept);
}

uint64_t CDecodeTargetSet::Generation() const noexcept
{
    CriticalSectionScope scope(m_lock);
    return m_generation;
}

bool CDecodeTargetSet::Describe(DecodedStores& stores, Target& target) noexcept
{
    if (stores.surface) {
        D3DSURFACE_DESC description = {};
        // A surface without a readable description is not kept, and is freed when the caller's
        // stores go out of scope.
        if (FAILED(stores.surface->GetDesc(&description))) return false;
        target.width = description.Width;
        target.height = description.Height;
        target.format = DWORD(description.Format);
    } else if (stores.bitmap) {
        target.width = stores.bitmap->GetWidth();
        target.height = stores.bitmap->GetHeight();
        target.format = DWORD(stores.bitmap->GetPixelFormat());
        // The GDI+ status is read after the three queries, so a failure in any of them keeps the
        // bitmap out.
        if (stores.bitmap->GetLastStatus() != Gdiplus::Ok) return false;
    } else {
        return false;
    }
    target.stores = std::move(stores);
    return true;
}

void CDecodeTargetSet::Keep(DecodedStores stores, uint64_t generation) noexcept
{
    // Whatever is not kept is freed as these go out of scope, after the lock is left.
    Target target = {};
    std::vector<Target> freed;
    if (!Describe(stores, target)) return;
    CriticalSectionScope scope(m_lock);
    if (generation != m_generation || m_capacity == 0) {
        freed.push_back(std::move(target));
        return;
    }
    // For example, with a capacity of 3 and three stores kept, the oldest is freed before the new
    // one is appended.
    while (m_kept.size() >= m_capacity) {
        freed.push_back(std::move(m_kept.front()));
        m_kept.pop_front();
    }
    m_kept.push_back(std::move(target));
}

CDecodeTargetSet::Target CDecodeTargetSet::Take(bool surface, UINT width, UINT height, DWORD format) noexcept
{
    CriticalSectionScope scope(m_lock);
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        // The first match in oldest-first order is taken; the kind of store, width, height and
        // format must all match.
        if (bool(it->stores.surface) != surface || it->width != width || it->height != height || it->format != format)
            continue;
        Target taken = std::move(*it);
        m_kept.erase(it);
        return taken;
    }
    // With no match the returned Target is empty, so TakeBitmap and TakeSurface return null.
    return {};
}

std::unique_ptr<Gdiplus::Bitmap> CDecodeTargetSet::TakeBitmap(UINT width, UINT height, Gdiplus::PixelFormat format) noexcept
{
    return std::move(Take(false, width, height, DWORD(format)).stores.bitmap);
}

ComPtr<IDirect3DSurface9> CDecodeTargetSet::TakeSurface(UINT width, UINT height, D3DFORMAT format) noexcept
{
    return std::move(Take(true, width, height, DWORD(format)).stores.surface);
}

void CDecodeTargetSet::GiveBitmap(std::unique_ptr<Gdiplus::Bitmap> bitmap) noexcept
{
    DecodedStores stores;
    stores.bitmap = std::move(bitmap);
    // The generation is read before Keep takes the lock, so an Empty between the two makes Keep
    // drop this bitmap.
    Keep(std::move(stores), Generation());
}

void CDecodeTargetSet::GiveSurface(ComPtr<IDirect3DSurface9> surface) noexcept
{
    DecodedStores stores;
    stores.surface = std::move(surface);
    Keep(std::move(stores), Generation());
}
