#pragma once
// The XMP sidecar beside a picture: its star rating, colour label, urgency and the time of the last
// change. Read on the decode workers; created from a fixed one-line text when missing and updated
// through an XML document object (keeping everything else in it) on the metadata writer's thread.
// Both write a new file beside the sidecar, through to the disk, before it takes the sidecar's name:
// a write cut short leaves no sidecar, or the old one whole. A new sidecar never replaces a file.
#include "Viewer/imaging/ImageInfo.h"
#include <windows.h>
#include <functional>
#include <string>

// What the sidecar creator needs of the metadata writer.
struct SidecarWriterContext {
    const HWND* owner;            // the main window's handle member; a zero handle means no window
    const wchar_t* softwareName;  // "Lumenfold a.b.c.d (web address)", for x:xmptk
};

// MicrosoftPhoto:Rating percent of a star rating: 1, 25, 50, 75, 99 for 1-5 stars, else 0.
int RatingToPercent(int rating) noexcept;

// The picture path with its extension replaced by ".xmp" (appended when it has none); empty for an empty path.
std::wstring SidecarPathFor(const wchar_t* picturePath);

// xmp:MetadataDate text of a UTC time, with hundredths of a second.
std::wstring FormatMetadataDate(const SYSTEMTIME& time);

// S_OK when at least one word was set, S_FALSE without sidecar or properties, E_FAIL for an empty
// path, E_UNEXPECTED when the file is no XML, the failure to read the file, or the XML object's
// failure. A word is written only when its property is found. The file is read by its name, whatever
// characters it holds.
HRESULT ReadXmpSidecar(const wchar_t* picturePath, RatingWords& words) noexcept;

// HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS): CreateXmpSidecar's answer when a file has the sidecar's
// name; it was left as it is, and nothing was shown.
inline constexpr HRESULT SidecarExists = HRESULT(0x800700B7);

// Whether a sidecar is there. Unknown when the file system could not say (a network that went away,
// access refused): such a file is there as far as a writer is concerned, which must not make a new
// one over it.
enum class SidecarPresence { Present, Absent, Unknown };
SidecarPresence FindSidecar(const wchar_t* sidecarPath) noexcept;

// Writes a new sidecar for one request. S_OK when the whole text was written; SidecarExists when a
// file has the name; otherwise shows the failure to the user and returns the system error as an
// HRESULT.
HRESULT CreateXmpSidecar(const SidecarWriterContext& writer, const wchar_t* sidecarPath, int value, bool isLabel,
                         int convention, bool isUrgency, const SYSTEMTIME& time) noexcept;

// HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION): another program has the sidecar open (a sync client
// writing it, a reader keeping it open) and it can be neither read nor replaced for now.
inline constexpr HRESULT SidecarBusy = HRESULT(0x80070020);

// How a sidecar that another program holds for a moment is waited for: attempts in all, the pause
// between two of them. The default tries once.
struct BusyFileRetry {
    int attempts = 1;
    std::function<void()> pause;
};

// Changes one request's properties in an existing sidecar, in the form and with the prefixes the file
// already uses; a busy sidecar is read and changed again after each pause of retry. Returns the
// result of replacing the sidecar, or the first failure (E_UNEXPECTED: not XML, or no x:xmpmeta;
// SidecarBusy: still busy at the last attempt); a file that cannot be read as XML is never written.
HRESULT UpdateXmpSidecar(const wchar_t* sidecarPath, int value, bool isLabel, int convention, bool isUrgency,
                         const SYSTEMTIME& time, const BusyFileRetry& retry = {}) noexcept;
