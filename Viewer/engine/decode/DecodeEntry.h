#pragma once
// Decoding one entry on a decode worker, and the user-interface thread's wait for that decode.
#include "Viewer/engine/ImageEntry.h"
#include <windows.h>
#include <functional>
#include <string>

class DecodeThreadContext;

// Decodes the file basePath + "." + extension (the entry's page of it) into a Direct3D surface
// (useSurface) or a GDI+ bitmap, or rebuilds the surface from the saved pixels without reading the
// file. Runs with the entry's lock held; basePath is the entry's, read under the list lock (a rename
// may change the entry's own meanwhile). Returns the HRESULT it also stores as the entry's decode
// result: E_ABORT once the entry's cancel flag is set; a stored failure other than
// D3DERR_OUTOFVIDEOMEMORY is kept and nothing is decoded. The loading flag is left to the caller,
// which clears it once it has let the entry go.
HRESULT DecodeEntry(CImageEntry& entry, DecodeThreadContext* context, const std::wstring& basePath,
                    const wchar_t* extension, bool useSurface, bool colourManage, bool raw, bool autoRotate) noexcept;

// Asked by a decode wait after every message it serves and before every poll: true when something
// that must not wait for the picture waits for the caller (a second start's request, a close).
using DecodeWaitEnd = std::function<bool()>;

// Waits up to timeoutMilliseconds while the entry is loading, keeping the calling thread's sent
// messages served. With notify the frame window is sent WM_APP_DECODE_WAIT_BEGIN before and
// WM_APP_DECODE_WAIT_END after the wait. Unless noAbort, a wheel turn or a navigation key waiting
// in the frame's input queue cancels the decode when "EnableAbortableImageLoading" is on, and the
// wait ends. Whatever the settings, the wait ends when endEarly answers true; the decode then goes
// on. S_OK with an image; S_FALSE when cancelled or ended early without one; else the stored
// failure, or E_FAIL. A wait that times out gives the decode up (sets the cancel flag) and ends as
// a failure.
HRESULT WaitForDecode(CImageEntry& entry, bool noAbort, bool notify, DWORD timeoutMilliseconds, HWND frame,
                      const DecodeWaitEnd& endEarly = {}) noexcept;

// True when the frame's input queue holds a wheel turn or a key that moves to another picture (the
// input that cancels an abortable wait). Only looks; nothing is taken from the queue.
bool NavigationInputWaiting(HWND frame) noexcept;
