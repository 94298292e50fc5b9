#pragma once
// Writes one rating, colour label or urgency change, with the time of the change, into one picture
// file through the imaging component's metadata writers: in place when the file has room, else by
// re-encoding the picture without loss, with padding for later changes, into a file beside it, which
// is written through to the disk and then swapped with the picture. The picture file is only ever
// opened for writing as a stream that cannot truncate it; a picture that cannot be opened so, or is
// read-only, is not written at all.
#include "Framework/ComPtr.h"
#include <windows.h>
#include <wincodec.h>
#include <functional>
#include <string>

// What the metadata writer's thread keeps for every file it writes.
struct EmbeddedWriteContext {
    std::wstring softwareName;             // creator tool and software fields of a re-encoded file
    ComPtr<IWICImagingFactory> factory;    // the thread's own
    const HWND* owner = nullptr;           // the main window's handle member, for the one box of its own
};

// HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE): the file's format cannot hold the metadata.
inline constexpr HRESULT MetadataFormatUnsupported = HRESULT(0x8007065E);
// HRESULT_FROM_WIN32(ERROR_FILE_READ_ONLY): the picture is read-only, and is left as it is.
inline constexpr HRESULT PictureReadOnly = HRESULT(0x80071779);

// S_OK; E_UNEXPECTED without a factory; MetadataFormatUnsupported, leaving the file as it is, for a
// file whose extension does not name a JPEG, TIFF or HD Photo container (a camera's raw file is TIFF
// inside, whatever a decoder makes of it), whose content is not of that container, or an HD Photo
// picture that its encoder will not write without loss; PictureReadOnly for a read-only file; E_FAIL
// without a decoder or when the re-encoded file came out empty; otherwise the first failure (a
// sharing violation among them, which the caller retries). When the re-encoded file cannot take the
// picture's name the picture is put back, and when that fails too, a box tells the user the name it
// is kept under. The file's last-write time is kept unless "UpdateLastWriteTimeWhenRating" is set.
// onRewritten runs just before a re-encoded file takes the picture's name, so that the list can
// ignore the change report. A label-and-urgency change (both flags) is written as a label.
HRESULT WriteEmbeddedMetadata(const EmbeddedWriteContext& context, const wchar_t* path, int value, bool isLabel,
                              int convention, bool isUrgency, const SYSTEMTIME& time,
                              const std::function<void()>& onRewritten) noexcept;
