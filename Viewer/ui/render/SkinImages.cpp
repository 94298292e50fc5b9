/*
 * Loads PNG resources into GDI+ bitmaps and turns them into GDI bitmaps or render-device surfaces
 * and textures. FindSkinResource looks in the given module and, when allowed, in the program's
 * own; BitmapFromResource copies the bytes into a global block and decodes them from a stream over
 * it. InFormat brings the image to the pixel format the target needs, and CopyInto moves its
 * pixels into a locked surface. The Load functions chain these steps and report the size through
 * ReportSize, and any failure on the way ends in a null result.
 */
#include "Viewer/ui/render/SkinImages.h"
#include "Framework/ComPtr.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/ui/render/RenderDevice.h"
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

HRSRC FindSkinResource(const wchar_t* name, const wchar_t* type, HMODULE& module, bool fallBack) noexcept
{
    // A hit in the given module wins, so a language library's image replaces the program's one by
    // one.
    if (HRSRC found = FindResourceW(module, name, type)) return found;
    HMODULE own = GetModuleHandleW(nullptr);
    // There is no second search when fall-back is off, when the module already is the program's
    // own (it would repeat the same search), or when it is null, since FindResourceW with a null
    // module already searches the program file.
    if (!fallBack || module == own || module == nullptr) return nullptr;
    // module is a reference so the caller loads from the module the handle was found in; an HRSRC
    // is only valid together with its own module.
    module = own;
    return FindResourceW(module, name, type);
}

// The stream owns a copy of the resource's bytes and the bitmap holds the stream for as long as it
// may decode from it, so the bytes live exactly as long as the bitmap.
Gdiplus::Bitmap* BitmapFromResource(HMODULE module, HRSRC resource) noexcept
{
    const DWORD size = SizeofResource(module, resource);
    // A resource of zero bytes counts as missing.
    if (size == 0) return nullptr;
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return nullptr;
    // The loaded resource stays the module's memory, so the bytes are copied into a movable global
    // block, the kind CreateStreamOnHGlobal takes.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return nullptr;
    void* target = GlobalLock(block);
    if (!target) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(target, bytes, size);
    GlobalUnlock(block);
    ComPtr<IStream> stream;
    // With TRUE the stream frees the block on its last release; if no stream was made the block
    // has no owner yet and is freed here.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return nullptr;
    }
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream.Get()));
    // FromStream may hand back an object whose status is a failure; the unique_ptr deletes it in
    // both failing cases.
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
    return bitmap.release();
}

// The image in the wanted format: itself, or a copy drawn at its own size in pixel units.
Gdiplus::Bitmap* InFormat(Gdiplus::Bitmap* image, Gdiplus::PixelFormat wanted, std::unique_ptr<Gdiplus::Bitmap>& copy)
{
    // No copy is made when the format already matches, and copy stays empty; otherwise the result
    // points into copy, which must outlive its use.
    if (image->GetPixelFormat() == wanted) return image;
    const int width = static_cast<int>(image->GetWidth());
    const int height = static_cast<int>(image->GetHeight());
    copy = std::make_unique<Gdiplus::Bitmap>(width, height, wanted);
    // A failed bitmap stays in copy, and the caller's unique_ptr deletes it.
    if (copy->GetLastStatus() != Gdiplus::Ok) return nullptr;
    Gdiplus::Graphics graphics(copy.get());
    // Pixel units make DrawImage use width and height as pixels, so the image's resolution setting
    // cannot scale the copy.
    graphics.SetPageUnit(Gdiplus::UnitPixel);
    if (graphics.DrawImage(image, 0, 0, width, height) != Gdiplus::Ok) return nullptr;
    return copy.get();
}

// Copies the image's pixels into a locked surface, row by row when the strides differ.
bool CopyInto(Gdiplus::Bitmap* image, Gdiplus::PixelFormat format, IDirect3DSurface9* surface)
{
    const UINT width = image->GetWidth();
    const UINT height = image->GetHeight();
    Gdiplus::Rect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData source{};
    if (image->LockBits(&all, Gdiplus::ImageLockModeRead, format, &source) != Gdiplus::Ok) return false;
    D3DLOCKED_RECT target{};
    const bool locked = SUCCEEDED(surface->LockRect(&target, nullptr, 0));
    if (locked) {
        const auto* from = static_cast<const BYTE*>(source.Scan0);
        auto* to = static_cast<BYTE*>(target.pBits);
        // Equal pitches allow one copy of height times pitch bytes.
        if (target.Pitch == source.Stride) {
            std::memcpy(to, from, static_cast<size_t>(height) * static_cast<size_t>(target.Pitch));
        } else {
            // Each row is cut to the smaller of the two: a stride of 400 bytes and a pitch of 512
            // copy 400 bytes per row.
            const size_t row = static_cast<size_t>(std::min(target.Pitch, source.Stride));
            for (UINT y = 0; y < height; ++y) std::memcpy(to + y * target.Pitch, from + y * source.Stride, row);
        }
        surface->UnlockRect();
    }
    // The bitmap is unlocked whether or not the surface could be; the result tells only whether
    // the surface was filled.
    image->UnlockBits(&source);
    return locked;
}

void ReportSize(Gdiplus::Bitmap* image, bool made, UINT* width, UINT* height) noexcept
{
    // A loaded image that could not be converted still reports 0 for both sizes.
    if (width) *width = made ? image->GetWidth() : 0;
    if (height) *height = made ? image->GetHeight() : 0;
}

}  // namespace

Gdiplus::Bitmap* LoadPngResource(const wchar_t* name, const wchar_t* type, HMODULE module, bool fallBack) noexcept
{
    try {
        // FindSkinResource may switch module to the program's own, and BitmapFromResource then
        // reads from that module.
        HRSRC resource = FindSkinResource(name, type, module, fallBack);
        return resource ? BitmapFromResource(module, resource) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

HBITMAP LoadPngResourceHBitmap(UINT id, const wchar_t* type) noexcept
{
    try {
        std::unique_ptr<Gdiplus::Bitmap> image(
            LoadPngResource(MAKEINTRESOURCEW(id), type, LanguageResources::LibraryHandle, true));
        HBITMAP handle = nullptr;
        // The GDI+ bitmap is deleted by the unique_ptr once the handle is made; only the HBITMAP
        // goes to the caller.
        if (!image || image->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &handle) != Gdiplus::Ok) return nullptr;
        return handle;
    } catch (...) {
        return nullptr;
    }
}

IDirect3DSurface9* ImageToSurface(Gdiplus::Bitmap* image, D3DPOOL pool) noexcept
{
    try {
        if (!RenderDevice.Device || !image) return nullptr;
        // Surfaces are made in the display's format, so the image is first brought to the GDI+
        // format with the same memory layout.
        const Gdiplus::PixelFormat format = GetSurfacePixelFormat();
        std::unique_ptr<Gdiplus::Bitmap> copy;
        Gdiplus::Bitmap* source = InFormat(image, format, copy);
        if (!source) return nullptr;
        ComPtr<IDirect3DSurface9> surface;
        if (FAILED(RenderDevice.Device->CreateOffscreenPlainSurface(source->GetWidth(), source->GetHeight(),
                                                                    RenderDevice.DisplayMode.Format, pool, &surface,
                                                                    nullptr))) {
            return nullptr;
        }
        CopyInto(source, format, surface.Get());  // an unlockable surface is still returned, unfilled
        // Detach hands the one reference to the caller without a release.
        return surface.Detach();
    } catch (...) {
        return nullptr;
    }
}

IDirect3DTexture9* ImageToTexture(Gdiplus::Bitmap* image, D3DPOOL pool) noexcept
{
    try {
        if (!RenderDevice.Device || !image) return nullptr;
        std::unique_ptr<Gdiplus::Bitmap> copy;
        Gdiplus::Bitmap* source = InFormat(image, PixelFormat32bppARGB, copy);
        if (!source) return nullptr;
        ComPtr<IDirect3DTexture9> texture;
        // Managed textures need no usage flag; textures in other pools are made dynamic, which
        // Direct3D 9 requires for locking a default-pool texture.
        const DWORD usage = pool == D3DPOOL_MANAGED ? 0 : D3DUSAGE_DYNAMIC;
        // One level only: no mipmaps, just the image at its own size.
        if (FAILED(RenderDevice.Device->CreateTexture(source->GetWidth(), source->GetHeight(), 1, usage,
                                                      D3DFMT_A8R8G8B8, pool, &texture, nullptr))) {
            return nullptr;
        }
        ComPtr<IDirect3DSurface9> level;
        if (FAILED(texture->GetSurfaceLevel(0, &level))) return nullptr;
        // Unlike a surface, a texture that could not be filled is dropped, released by its ComPtr.
        if (!CopyInto(source, PixelFormat32bppARGB, level.Get())) return nullptr;
        return texture.Detach();
    } catch (...) {
        return nullptr;
    }
}

IDirect3DSurface9* LoadPngSurface(UINT id, const wchar_t* type, D3DPOOL pool, UINT* width, UINT* height,
                                  HMODULE module) noexcept
{
    std::unique_ptr<Gdiplus::Bitmap> image(LoadPngResource(MAKEINTRESOURCEW(id), type, module, true));
    IDirect3DSurface9* surface = image ? ImageToSurface(image.get(), pool) : nullptr;
    // The loaded image's size is reported, and only when a surface was made.
    ReportSize(image.get(), surface != nullptr, width, height);
    return surface;
}

IDirect3DTexture9* LoadPngTexture(UINT id, D3DPOOL pool, UINT* width, UINT* height, HMODULE module) noexcept
{
    // Textures always come from the skin resource type, with fall-back to the program file.
    std::unique_ptr<Gdiplus::Bitmap> image(LoadPngResource(MAKEINTRESOURCEW(id), SkinResourceType, module, true));
    IDirect3DTexture9* texture = image ? ImageToTexture(image.get(), pool) : nullptr;
    ReportSize(image.get(), texture != nullptr, width, height);
    return texture;
}
