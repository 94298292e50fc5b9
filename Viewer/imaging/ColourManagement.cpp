/*
 * Brings a decoded frame from its own colour profile to the target profile in the settings, with
 * sRGB the target when none is set. The source profile comes from the frame's colour contexts,
 * else from an EXIF InterColorProfile tag; the preview path also falls back to a maker note's
 * colour space, using bundled Adobe RGB or ProPhoto RGB profiles. Every public transform runs
 * inside Guarded, so a thrown failure leaves the source unconverted. Warnings about bad profiles
 * go through WarnOnce.
 */
#include "Viewer/imaging/ColourManagement.h"
#include "Framework/HResultError.h"
#include "Framework/ModalSeam.h"
#include "Framework/ResourceModule.h"
#include "Framework/Variant.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/ProcessState.h"
#include "Viewer/imaging/IccProfile.h"
#include "Viewer/imaging/MakerNotes.h"
#include "Viewer/imaging/TextCompare.h"
#include "Viewer/imaging/WicFactory.h"
#include <shlwapi.h>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {
constexpr UINT WarningCaption = 10028;
constexpr UINT InvalidTargetProfileText = 10029;
constexpr UINT UnreadableProfileText = 10030;
// EXIF ColorSpace tag values: 1 is sRGB, 0xFFFF is uncalibrated.
constexpr UINT ExifSpaceSrgb = 1;
constexpr UINT ExifSpaceUncalibrated = 0xFFFF;
constexpr HRESULT InvalidProfile = HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE);

using ContextPtr = ComPtr<IWICColorContext>;

// Hands a profile name to the caller's optional out-string.
void SetProfileName(Bstr* out, Bstr name)
{
    if (out) *out = std::move(name);
}

bool HasTargetSetting()
{
    return !AppSettings::CustomTargetColorProfile.Empty();
}

void WarnOnce(UINT textId, HRESULT failure)
{
    // The counter rises on every call, so only the call that takes it from 0 to 1 shows a box;
    // later failures pass silently.
    if (++ProfileWarningCount != 1) return;
    wchar_t text[4096];
    // The resource text is a format string that takes the HRESULT; wnsprintfW cuts the result to
    // the 4096-character buffer.
    wnsprintfW(text, 4096, LoadResourceString(textId).c_str(), failure);
    ShowMessageBox(GetActiveWindow(), text, LoadResourceString(WarningCaption).c_str(),
                   MB_ICONWARNING | MB_TASKMODAL | MB_TOPMOST);
}

ContextPtr NewContext()
{
    ContextPtr context;
    ThrowIfFailed(g_WicFactory->CreateColorContext(&context));
    return context;
}

ContextPtr ExifSpaceContext(UINT space)
{
    ContextPtr context = NewContext();
    ThrowIfFailed(context->InitializeFromExifColorSpace(space));
    return context;
}

// The first name of the list that the frame's metadata answers with a blob.
bool ReadBlob(IWICBitmapFrameDecode* frame, std::initializer_list<const wchar_t*> names, PropVariant& value)
{
    ComPtr<IWICMetadataQueryReader> reader;
    if (FAILED(frame->GetMetadataQueryReader(&reader)) || !reader) return false;
    for (const wchar_t* name : names) {
        // Stops at the first name that answers at all: if that answer is not a blob, later names
        // are not tried.
        if (SUCCEEDED(reader->GetMetadataByName(name, &value))) return value.Type() == VT_BLOB;
    }
    return false;
}

// A profile kept in the EXIF InterColorProfile tag.
bool ReadExifProfile(IWICBitmapFrameDecode* frame, ContextPtr& context)
{
    PropVariant value;
    // The same tag, 34675, looked up at the root IFD, in the EXIF IFD, and in the EXIF IFD under
    // APP1.
    if (!ReadBlob(frame, {L"/ifd/{ushort=34675}", L"/ifd/exif/{ushort=34675}", L"/app1/ifd/exif/{ushort=34675}"}, value))
        return false;
    // Reuses a context the caller already made, such as one left from a failed colour-context
    // read.
    if (!context) context = NewContext();
    const BLOB& blob = value.Get().blob;
    return SUCCEEDED(context->InitializeFromMemory(blob.pBlobData, blob.cbSize));
}

ContextPtr TargetContext()
{
    Bstr path = GetTargetProfilePath();
    // No target setting, or an automatic one with no display profile found, means the target is
    // sRGB.
    if (!path.Get()) return ExifSpaceContext(ExifSpaceSrgb);
    ContextPtr context = NewContext();
    ThrowIfFailed(context->InitializeFromFilename(path.c_str()));
    return context;
}

// The transformer from the source context to the target; the source itself when WIC cannot make one.
// With allowProfileRetry, a target profile that the transformer rejects is replaced by sRGB once.
ComPtr<IWICBitmapSource> MakeTransformer(IWICBitmapSource* source, IWICColorContext* sourceContext,
                                         ContextPtr targetContext, REFWICPixelFormatGUID targetFormat, bool warn,
                                         bool allowProfileRetry)
{
    ComPtr<IWICBitmapSource> unchanged(source);
    WICPixelFormatGUID sourceFormat;
    ThrowIfFailed(source->GetPixelFormat(&sourceFormat));
    // Runs at most twice: on the second pass retried is true, and another invalid profile returns
    // the source.
    for (bool retried = false;; retried = true) {
        ComPtr<IWICColorTransform> transformer;
        ThrowIfFailed(g_WicFactory->CreateColorTransformer(&transformer));
        HRESULT hr = transformer->Initialize(source, sourceContext, targetContext.Get(), sourceFormat);
        // A pixel format the transformer rejects is first converted to targetFormat, unless the
        // source already has it, in which case a conversion would change nothing.
        if (hr == WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT) {
            if (IsEqualGUID(sourceFormat, targetFormat)) return unchanged;
            ComPtr<IWICFormatConverter> converter;
            ThrowIfFailed(g_WicFactory->CreateFormatConverter(&converter));
            ThrowIfFailed(converter->Initialize(source, targetFormat, WICBitmapDitherTypeNone, nullptr, 0.0,
                                                WICBitmapPaletteTypeCustom));
            ThrowIfFailed(g_WicFactory->CreateColorTransformer(&transformer));
            hr = transformer->Initialize(converter.Get(), sourceContext, targetContext.Get(), targetFormat);
        }
        if (hr == InvalidProfile && allowProfileRetry) {
            // Without a target setting the target already was sRGB, so a retry could not help.
            if (retried || !HasTargetSetting()) return unchanged;
            targetContext = ExifSpaceContext(ExifSpaceSrgb);
            if (warn) WarnOnce(InvalidTargetProfileText, InvalidProfile);
            continue;
        }
        // Any other failure leaves the picture as it is.
        if (FAILED(hr)) return unchanged;
        return ComPtr<IWICBitmapSource>(transformer.Get());
    }
}

ComPtr<IWICBitmapSource> TransformFromFrame(IWICBitmapSource* source, IWICBitmapFrameDecode* frame, bool warn,
                                            REFWICPixelFormatGUID targetFormat, Bstr* profileNameOut,
                                            bool skipWithoutProfile)
{
    ComPtr<IWICBitmapSource> unchanged(source);
    const bool hasTarget = HasTargetSetting();

    ContextPtr sourceContext;
    UINT count = 0;
    HRESULT contextError = frame->GetColorContexts(0, nullptr, &count);
    if (SUCCEEDED(contextError) && count > 0) {
        sourceContext = NewContext();
        IWICColorContext* first = sourceContext.Get();
        // Only the first context is fetched, so a frame with several uses its first.
        contextError = frame->GetColorContexts(1, &first, &count);
    }
    if (FAILED(contextError)) {
        count = 0;
        // Without warnings and with a target set, an unreadable profile counts as none, so the
        // picture still goes to the target as uncalibrated.
        if (!warn && hasTarget) contextError = S_OK;
    }
    if (count == 0 && ReadExifProfile(frame, sourceContext)) {
        count = 1;
        contextError = S_OK;
    }
    // Null rather than the source, so the preview path can tell that no profile was found and try
    // the maker note.
    if (count == 0 && skipWithoutProfile) return {};
    if (FAILED(contextError)) {
        if (warn) WarnOnce(UnreadableProfileText, contextError);
        return unchanged;
    }
    // No profile and no target: the picture is taken as sRGB already.
    if (count == 0 && !hasTarget) return unchanged;

    UINT exifSpace = ExifSpaceUncalibrated;
    if (count > 0) {
        if (FAILED(sourceContext->GetExifColorSpace(&exifSpace))) exifSpace = ExifSpaceUncalibrated;
    } else {
        // No profile but a target: the source is treated as uncalibrated.
        sourceContext = ExifSpaceContext(ExifSpaceUncalibrated);
    }
    WICColorContextType type = WICColorContextUninitialized;
    ThrowIfFailed(sourceContext->GetType(&type));
    if (type == WICColorContextProfile) {
        Bstr description = GetColorContextDescription(sourceContext.Get());
        // Example: a description of "sRGB IEC61966-2.1" holds "sRGB " and so counts as sRGB, as
        // does a bare "sRGB".
        if (description.View().find(L"sRGB ") != std::wstring_view::npos || SameText(description.View(), L"sRGB"))
            exifSpace = ExifSpaceSrgb;
        SetProfileName(profileNameOut, std::move(description));
    }
    // The default target is sRGB: nothing to convert.
    if (!hasTarget && (type != WICColorContextProfile || exifSpace == ExifSpaceSrgb)) return unchanged;
    // With retry allowed, a target profile the transformer rejects falls back to sRGB with a
    // warning.
    return MakeTransformer(source, sourceContext.Get(), TargetContext(), targetFormat, warn, true);
}

ContextPtr ResourceProfileContext(UINT id)
{
    // The bundled profile is an RCDATA resource of the program; a missing or empty one throws
    // E_UNEXPECTED, which Guarded turns into an unconverted picture.
    HMODULE program = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(program, MAKEINTRESOURCEW(id), RT_RCDATA);
    DWORD size = resource ? SizeofResource(program, resource) : 0;
    HGLOBAL loaded = size ? LoadResource(program, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) throw HResultError(E_UNEXPECTED);
    ContextPtr context = NewContext();
    ThrowIfFailed(context->InitializeFromMemory(static_cast<const BYTE*>(bytes), size));
    return context;
}

int MakerNoteColorSpace(IWICBitmapFrameDecode* frame)
{
    PropVariant value;
    // 37500 is the EXIF MakerNote tag, asked for first through its property name.
    if (!ReadBlob(frame, {L"System.Photo.MakerNote", L"/ifd/exif/{ushort=37500}", L"/app1/ifd/exif/{ushort=37500}"},
                  value))
        return ColorSpaceNone;
    const BLOB& blob = value.Get().blob;
    int space = ReadNikonColorSpace(blob.cbSize, blob.pBlobData);
    // A reader's result below 1 means the note is not one it knows, so the next maker's reader is
    // tried in turn.
    if (space < 1) space = ReadCanonColorSpace(blob.cbSize, blob.pBlobData);
    if (space < 1) space = ReadOlympusColorSpace(blob.cbSize, blob.pBlobData);
    return space;
}

ComPtr<IWICBitmapSource> TransformPreview(IWICBitmapSource* source, IWICBitmapFrameDecode* frame, bool warn,
                                          REFWICPixelFormatGUID targetFormat, Bstr* profileNameOut)
{
    // A platform step that fails on the frame's own profile leaves the maker note to try.
    ComPtr<IWICBitmapSource> made = CreateColorTransform(source, frame, warn, targetFormat, profileNameOut, true);
    ComPtr<IWICColorTransform> transformer;
    // Only a real transformer is kept; the source itself or null falls through to the maker note.
    if (made && SUCCEEDED(made.As(transformer))) return made;

    ComPtr<IWICBitmapSource> unchanged(source);
    int space = MakerNoteColorSpace(frame);
    ContextPtr sourceContext;
    const wchar_t* name = nullptr;
    if (space == ColorSpaceAdobeRgb || space == ColorSpaceProPhotoRgb) {
        bool adobe = space == ColorSpaceAdobeRgb;
        sourceContext = ResourceProfileContext(adobe ? AdobeRgbProfileResource : ProPhotoRgbProfileResource);
        name = adobe ? L"Adobe RGB" : L"ProPhoto RGB";
    } else if (space < 1 || space == ColorSpaceSrgb) {
        if (!HasTargetSetting()) return unchanged;
        sourceContext = ExifSpaceContext(ExifSpaceSrgb);
        name = L"sRGB IEC61966-2.1";
    } else {
        return unchanged;
    }
    ComPtr<IWICBitmapSource> result =
        MakeTransformer(source, sourceContext.Get(), TargetContext(), targetFormat, warn, false);
    // The name is reported only when a transform replaced the source.
    if (result.Get() != source) SetProfileName(profileNameOut, Bstr(name));
    return result;
}

// Runs a transform step; any failure raised inside leaves the picture unconverted.
template <class Step>
ComPtr<IWICBitmapSource> Guarded(IWICBitmapSource* source, IWICBitmapFrameDecode* frame, Bstr* profileNameOut,
                                 Step&& step)
{
    // A missing source or frame gives null, not the source.
    if (!source || !frame) return {};
    ComPtr<IWICBitmapSource> unchanged(source);
    if (!g_WicFactory) return unchanged;
    // Cleared first, so a failed or skipped step leaves no earlier name behind.
    if (profileNameOut) profileNameOut->Free();
    try {
        return step();
    } catch (...) {
        return unchanged;
    }
}
}

ComPtr<IWICBitmapSource> CreateColorTransform(IWICBitmapSource* source, IWICBitmapFrameDecode* frame, bool warn,
                                              REFWICPixelFormatGUID targetFormat, Bstr* profileNameOut,
                                              bool skipWithoutProfile)
{
    return Guarded(source, frame, profileNameOut, [&] {
        return TransformFromFrame(source, frame, warn, targetFormat, profileNameOut, skipWithoutProfile);
    });
}

ComPtr<IWICBitmapSource> CreatePreviewColorTransform(IWICBitmapSource* source, IWICBitmapFrameDecode* frame, bool warn,
                                                     REFWICPixelFormatGUID targetFormat, Bstr* profileNameOut)
{
    return Guarded(source, frame, profileNameOut,
                   [&] { return TransformPreview(source, frame, warn, targetFormat, profileNameOut); });
}

Bstr GetFrameColorProfileName(IWICBitmapFrameDecode* frame)
{
    if (!frame || !g_WicFactory) return {};
    try {
        UINT count = 0;
        // Any failure here throws to the catch below and gives an empty name, as does a frame
        // without a colour context.
        ThrowIfFailed(frame->GetColorContexts(0, nullptr, &count));
        if (count == 0) return {};
        ContextPtr context = NewContext();
        IWICColorContext* first = context.Get();
        ThrowIfFailed(frame->GetColorContexts(1, &first, &count));
        WICColorContextType type = WICColorContextUninitialized;
        ThrowIfFailed(context->GetType(&type));
        return type == WICColorContextProfile ? GetColorContextDescription(context.Get()) : Bstr();
    } catch (...) {
        return {};
    }
}

Bstr GetColorContextDescription(IWICColorContext* context)
{
    UINT size = 0;
    // An ICC profile's header alone takes 128 bytes, so anything shorter has no description to
    // read.
    if (!context || FAILED(context->GetProfileBytes(0, nullptr, &size)) || size < 128) return {};
    std::vector<BYTE> bytes(size);
    if (FAILED(context->GetProfileBytes(size, bytes.data(), &size))) return {};
    return ReadIccProfileDescription(bytes.data(), bytes.size());
}

Bstr GetTargetProfilePath()
{
    // One copy: the options may choose another profile meanwhile.
    Bstr setting = AppSettings::CustomTargetColorProfile.Get();
    if (setting.Empty()) return {};
    // The automatic setting asks for the profile of the display that the main window's device
    // context belongs to.
    if (StrCmpIW(setting.c_str(), AppSettings::AutomaticProfile) != 0) return setting;
    HDC dc = GetWindowDC(MainFrameHandle);
    if (!dc) return {};
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    BOOL found = GetICMProfileW(dc, &length, path);
    ReleaseDC(MainFrameHandle, dc);
    // An empty result makes TargetContext use sRGB.
    return found ? Bstr(path) : Bstr();
}
