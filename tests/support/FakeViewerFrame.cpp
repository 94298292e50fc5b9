/*
 * Plays a running viewer for wake-up tests. Construction creates the user's named marker event and
 * a small popup window carrying the user's property. The window's user data holds this object,
 * which sends the registered wake-up message to OnWakeUp. Destruction removes the property before
 * destroying the window.
 */
#include "tests/support/FakeViewerFrame.h"

namespace {
constexpr wchar_t kClassName[] = L"LumenfoldTest_FakeViewerFrame";
}

FakeViewerFrame::FakeViewerFrame(const std::wstring& userName)
    : m_marker(CreateEventW(nullptr, TRUE, FALSE, FormatInstanceEventName(userName.c_str()).c_str())),
      m_property(FormatInstanceEventName(userName.c_str())),
      m_wakeUpMessage(RegisterWindowMessageW(kWakeUpMessageName))
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &FakeViewerFrame::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);
    m_window = CreateWindowExW(0, kClassName, L"fake viewer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetPropW(m_window, m_property.c_str(), reinterpret_cast<HANDLE>(1));
}

FakeViewerFrame::~FakeViewerFrame()
{
    RemovePropW(m_window, m_property.c_str());
    DestroyWindow(m_window);
}

LRESULT CALLBACK FakeViewerFrame::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive before the constructor stores the pointer, such as those sent during
    // CreateWindowExW, find null and go to DefWindowProcW.
    auto* frame = reinterpret_cast<FakeViewerFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (frame && message == frame->m_wakeUpMessage) return frame->OnWakeUp(static_cast<ATOM>(wParam), lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT FakeViewerFrame::OnWakeUp(ATOM atom, LPARAM source)
{
    wchar_t text[256]{};
    GlobalGetAtomNameW(atom, text, 256);
    // With refusals = 1, the first offer sees size 0 < 1 and is refused; the second sees 1 >= 1
    // and is taken.
    const bool take = static_cast<int>(offers.size()) >= refusals;
    offers.push_back({text, source, take});
    if (!take) {
        // A refused atom is left in place for the sender to handle; only a taken one is deleted
        // here.
        if (refusalLetsMarkerGo) m_marker.Close();
        return 0;
    }
    GlobalDeleteAtom(atom);
    return kWakeUpTaken;
}
