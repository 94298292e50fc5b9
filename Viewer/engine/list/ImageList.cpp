/*
 * Orders the list's entries and reads page counts, capture dates and the supported-extension list
 * through the imaging codecs. Both file reads go through OpenForReading. It opens the file, trying
 * again while it is busy, and wraps it in a stream that fails once control.givenUp is set. It then
 * checks the headers and picks the decoder by extension before probing every codec.
 * BuildSupportedList merges each codec's extensions through MergeCodecExtensions, platform
 * containers first.
 */
#include "Viewer/engine/list/ImageList.h"
#include "Framework/ComPtr.h"
#include "Framework/HResultError.h"
#include "Viewer/engine/list/ExtensionList.h"
#include "Viewer/engine/list/NaturalOrder.h"
#include "Viewer/imaging/AbortableStream.h"
#include "Viewer/imaging/ClaimedSizes.h"
#include "Viewer/imaging/DecodePipeline.h"
#include "Viewer/imaging/ImageFormats.h"
#include "Viewer/imaging/MetadataReader.h"
#include "Viewer/imaging/WicFactory.h"
#include <shlwapi.h>
#include <algorithm>
#include <cwchar>

namespace {
constexpr HRESULT SharingViolation = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
// Only a sharing violation is tried again, with a pause between tries, so this count bounds how
// long a busy file is waited for.
constexpr int SharingTries = 200;

// The platform's own codecs, whose lists come first and in this order.
const GUID* const PlatformContainers[] = {&GUID_ContainerFormatJpeg, &GUID_ContainerFormatWmp, &GUID_ContainerFormatBmp,
                                          &GUID_ContainerFormatPng,  &GUID_ContainerFormatIco, &GUID_ContainerFormatGif,
                                          &GUID_ContainerFormatTiff};

// The file, tried again while it is busy (a camera may still be writing it).
ComPtr<IStream> OpenBusyFile(const wchar_t* path, ListReadControl& control)
{
    ComPtr<IStream> file;
    // E_ABORT stands when the read was given up before the first try: the loop never runs and
    // ThrowIfFailed reports the abort.
    HRESULT hr = E_ABORT;
    for (int attempt = 0; attempt < SharingTries && !control.givenUp; ++attempt) {
        // Each try counts as progress, so a caller waiting on the read keeps waiting while the
        // file stays busy.
        ++control.progress;
        hr = SHCreateStreamOnFileW(path, STGM_READ | STGM_SHARE_DENY_WRITE, &file);
        if (hr != SharingViolation) break;
        control.clock->Pause(DecodeRetryPause);
    }
    // When the tries run out, or the read is given up between them, hr still holds the sharing
    // violation, which is thrown.
    ThrowIfFailed(hr);
    return file;
}

// A decoder for the file and its container. The codec reads the file through a stream that fails
// once the read is given up, and only after the headers that codecs trust have been checked. A known
// extension names its codec, which spares probing every codec.
HRESULT OpenForReading(const wchar_t* path, ListReadControl& control, ComPtr<IWICBitmapDecoder>& decoder,
                       GUID& container) noexcept
{
    return CatchAsHResult([&] {
        ThrowIfFailed(CreateWicFactoryIfMissing());
        const ComPtr<IStream> file = OpenBusyFile(path, control);
        const ComPtr<IStream> stream = CreateAbortableStream(file.Get(), &control.givenUp, nullptr, &control.progress);
        ThrowIfFailed(CheckPngChunks(stream.Get()));
        GUID vendor = {};
        // The fast path takes the codec that the extension names, and a GUID_NULL vendor passes
        // nullptr so that any vendor's decoder for the container may answer; any failure along it
        // falls back to probing.
        if (!GetImageFormatFromExtension(path, &container, &vendor) ||
            FAILED(g_WicFactory->CreateDecoder(container, vendor == GUID_NULL ? nullptr : &vendor, &decoder)) ||
            FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand))) {
            decoder = nullptr;
            // The failed attempt or the chunk check may have moved the stream, so probing starts
            // again at byte 0.
            ThrowIfFailed(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
            ThrowIfFailed(g_WicFactory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                                &decoder));
            ThrowIfFailed(decoder->GetContainerFormat(&container));
        }
        ThrowIfFailed(CheckClaimedSizes(stream.Get(), container));
        // A read given up answers nothing, whatever a codec made of the failing reads.
        return control.givenUp ? E_ABORT : S_OK;
    });
}

int CompareExtensionLists(const CImageEntry& a, const CImageEntry& b) noexcept
{
    return CompareNaturally(a.GetExtensions().c_str(), b.GetExtensions().c_str());
}

// Merges one codec's list into the supported list.
void AddCodecInfo(std::wstring& supported, IWICBitmapDecoderInfo* info)
{
    GUID container = {};
    UINT length = 0;
    if (FAILED(info->GetContainerFormat(&container)) || FAILED(info->GetFileExtensions(0, nullptr, &length)) ||
        length == 0)
        return;
    std::wstring extensions(length, L'\0');
    if (FAILED(info->GetFileExtensions(length, extensions.data(), &length))) return;
    extensions.resize(wcslen(extensions.c_str()));
    MergeCodecExtensions(supported, std::move(extensions), container);
}

bool IsPlatformContainer(REFGUID container) noexcept
{
    for (const GUID* platform : PlatformContainers)
        if (IsEqualGUID(container, *platform)) return true;
    return false;
}
}

DWORD SortModeFromSetting(DWORD setting) noexcept
{
    // Values above 4 read as names only: 7 gives 0, while 3 stays 3.
    return setting > 4 ? 0 : setting;
}

FILETIME SortFileTime(const WIN32_FILE_ATTRIBUTE_DATA& data, DWORD sortMode) noexcept
{
    // Only mode 2 sorts by creation time; modes 0, 1, 3 and 4 take the last-write time.
    return sortMode == 2 ? data.ftCreationTime : data.ftLastWriteTime;
}

bool CompareEntries(const CImageEntry& a, const CImageEntry& b, DWORD sortMode) noexcept
{
    // Names-only mode skips times, and equal times fall through to the names; otherwise the
    // difference, read as signed, puts the earlier time first.
    if (sortMode != 0 && a.GetSortTime() != b.GetSortTime())
        return static_cast<int64_t>(a.GetSortTime() - b.GetSortTime()) < 0;
    if (const int names = CompareNaturally(a.GetBasePath().c_str(), b.GetBasePath().c_str())) return names < 0;
    // Two pages of one base path compare by their extension lists first, so the pages of one file
    // stay together in page order.
    if (a.IsMultiPage() && b.IsMultiPage()) {
        if (const int extensions = CompareExtensionLists(a, b)) return extensions < 0;
        return a.GetPageIndex() < b.GetPageIndex();
    }
    // A single-page entry comes before a multi-page one of the same base path: true exactly when b
    // is the multi-page one.
    if (a.IsMultiPage() != b.IsMultiPage()) return b.IsMultiPage();
    return CompareExtensionLists(a, b) < 0;
}

FILETIME ReadCaptureDate(const wchar_t* path, FILETIME fileTime, bool gpsFirst, ListReadControl& control) noexcept
{
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICMetadataQueryReader> reader;
    GUID container = {};
    if (FAILED(OpenForReading(path, control, decoder, container)) || FAILED(decoder->GetFrame(0, &frame)) ||
        FAILED(frame->GetMetadataQueryReader(&reader)))
        return fileTime;
    FILETIME captured;
    // With gpsFirst the GPS date wins when the picture has one; otherwise the date-taken names are
    // tried.
    if (gpsFirst && ReadFrameDate(reader.Get(), container, {L"System.GPS.Date", L"/xmp/exif:GPSTimeStamp"}, &captured))
        return captured;
    if (ReadFrameDate(reader.Get(), container,
                      {L"System.Photo.DateTaken", L"/xmp/exif:DateTimeOriginal", L"/xmp/exif:DateTimeDigitized",
                       L"/ifd/exif/{ushort=36868}"},
                      &captured))
        return captured;
    return fileTime;
}

UINT GetPageCount(const wchar_t* path, ListReadControl& control) noexcept
{
    ComPtr<IWICBitmapDecoder> decoder;
    GUID container = {};
    UINT count = 0;
    // Counts of 65536 and above read as one page; a count of 0 passes through, which the list
    // takes as a file with no page.
    if (FAILED(OpenForReading(path, control, decoder, container)) || FAILED(decoder->GetFrameCount(&count)) ||
        count >= 65536)
        return 1;
    return count;
}

bool IsNativeExtension(const wchar_t* extension) noexcept
{
    // The native list holds extensions without dots, so a leading dot is skipped: ".jpg" and "jpg"
    // both match.
    if (extension && *extension == L'.') ++extension;
    return extension && ExtensionListHolds(L"jpg;png;gif;jpeg;jpe;jfif;exif;bmp;dib;rle;ico;cur;tga", extension);
}

bool IsMultiPageExtension(const wchar_t* extension) noexcept
{
    return extension && ExtensionListHolds(L".tif;.tiff;.gif;.djvu", extension);
}

bool IsSupportedExtension(const std::wstring& supported, const wchar_t* extension)
{
    // The supported list holds patterns, so ".png" is looked up as "*.png"; a null or empty
    // extension is never supported.
    return extension && *extension && ExtensionListHolds(supported, std::wstring(L"*") + extension);
}

void MergeCodecExtensions(std::wstring& supported, std::wstring codecExtensions, REFGUID container)
{
    // Lowered so that the supported list holds one spelling, whatever case the codec reports.
    CharLowerBuffW(codecExtensions.data(), static_cast<DWORD>(codecExtensions.size()));
    std::replace(codecExtensions.begin(), codecExtensions.end(), L',', L';');
    if (IsEqualGUID(container, GUID_ContainerFormatWmp) && !ExtensionListHolds(codecExtensions, L".hdp"))
        codecExtensions += L";.hdp";
    if (IsEqualGUID(container, GUID_ContainerFormatIco) && !ExtensionListHolds(codecExtensions, L".cur"))
        codecExtensions += L";.cur";
    // Each token gains a "*" and is appended unless already present: supported "*.jpg" with
    // ".jpg;.jpeg" becomes "*.jpg;*.jpeg".
    ForEachExtension(codecExtensions, [&](std::wstring_view token) {
        const std::wstring pattern = L"*" + std::wstring(token);
        if (ExtensionListHolds(supported, pattern)) return;
        if (!supported.empty()) supported += L';';
        supported += pattern;
    });
}

std::wstring BuildSupportedList(IWICImagingFactory* factory, HANDLE codecsReady)
{
    std::wstring supported;
    for (const GUID* container : PlatformContainers) {
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapDecoderInfo> info;
        // The platform's own decoder for each container; a container without one is skipped and
        // adds nothing here.
        if (FAILED(factory->CreateDecoder(*container, &GUID_VendorMicrosoft, &decoder))) continue;
        // Set as soon as any platform codec can be created, before its list is read.
        SetEvent(codecsReady);
        if (SUCCEEDED(decoder->GetDecoderInfo(&info))) AddCodecInfo(supported, info.Get());
    }
    ComPtr<IEnumUnknown> codecs;
    if (FAILED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault, &codecs))) return supported;
    ComPtr<IUnknown> codec;
    while (codecs->Next(1, &codec, nullptr) == S_OK) {
        ComPtr<IWICBitmapDecoderInfo> info;
        GUID container = {};
        // Decoders of a platform container from any vendor are skipped here, so those containers
        // keep only the list merged above, if any.
        if (SUCCEEDED(codec.As(info)) && SUCCEEDED(info->GetContainerFormat(&container)) &&
            !IsPlatformContainer(container))
            AddCodecInfo(supported, info.Get());
    }
    return supported;
}
