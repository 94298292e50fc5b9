#pragma once
// The running viewer as a starter meets it: the user's marker event and a frame on the calling thread
// that carries the property of a frame taking that user's requests. Offered a request by the wake-up
// message, it refuses the first ones it is told to, as a frame that closes does (the first refusal
// may let the marker go, as the closing viewer does), and takes the others: it reads and deletes the
// atom, as the viewer does, and answers that it took it. A starter on the calling thread reaches it
// by a direct call.
#include "Framework/UniqueHandle.h"
#include "Shared/WakeUpProtocol.h"
#include <windows.h>
#include <string>
#include <vector>

class FakeViewerFrame {
public:
    struct Offer {
        std::wstring text;  // empty for an atom that cannot be read
        LPARAM source;
        bool taken;
    };

    explicit FakeViewerFrame(const std::wstring& userName);
    FakeViewerFrame(const FakeViewerFrame&) = delete;
    FakeViewerFrame& operator=(const FakeViewerFrame&) = delete;
    ~FakeViewerFrame();

    // Offers refused before the first one taken; a number above the offers refuses them all.
    int refusals = 0;
    bool refusalLetsMarkerGo = false;
    std::vector<Offer> offers;
    bool MarkerHeld() const noexcept { return static_cast<bool>(m_marker); }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnWakeUp(ATOM atom, LPARAM source);

    UniqueHandle m_marker;
    std::wstring m_property;
    UINT m_wakeUpMessage;
    HWND m_window = nullptr;
};
