#include "Viewer/ui/frame/FramePlugInCommands.h"
#include "Framework/Bstr.h"
#include "Framework/ComPtr.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/engine/ImageEntry.h"
#include "Viewer/imaging/WriterMessage.h"
#include "Viewer/ui/frame/MainFrame.h"

namespace {
constexpr UINT kPlugInFailedString = 10165;

// The failing plug-in's own words, when it left any.
std::wstring FailureText()
{
    ComPtr<IErrorInfo> error;
    if (GetErrorInfo(0, &error) == S_OK && error) {
        Bstr description;
        if (SUCCEEDED(error->GetDescription(&description)) && !description.Empty())
            return std::wstring(description.View());
    }
    return LoadUiString(kPlugInFailedString);
}

// The parent the plug-in is given: a hidden window of the action's own thread, where the frame lies.
// A box or dialog of the plug-in owned by the frame, shown from this thread, would join the two
// threads' input, so that the window stalled while the plug-in asked and the plug-in while the window
// waited (the close waits for the action); owned by a window of its own thread the plug-in asks
// without holding up the viewer, and what it centres on its parent still comes up over the frame.
class ActionParent {
public:
    explicit ActionParent(HWND frame)
    {
        RECT place{};
        GetWindowRect(frame, &place);
        m_window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, place.left, place.top,
                                   place.right - place.left, place.bottom - place.top, nullptr, nullptr, nullptr,
                                   nullptr);
    }
    ActionParent(const ActionParent&) = delete;
    ActionParent& operator=(const ActionParent&) = delete;
    ~ActionParent()
    {
        if (m_window) DestroyWindow(m_window);
    }
    HWND Get() const noexcept { return m_window; }

private:
    HWND m_window = nullptr;
};
}

HRESULT RunPlugInAction(HWND frame, IImageStackActionPlugIn& plugIn, CImageEntry& entry)
{
    LastActivityCode = 282.0;
    PostMessageW(frame, WM_APP_SHOW_CURSOR, 0, 0);
    // Copies: a companion listed or a rename during the call replaces the entry's strings, and would
    // free them under the plug-in.
    const EntryName name = entry.CopyName();
    const Bstr path = name.basePath.empty() ? Bstr() : Bstr(name.basePath);
    LMFISAPPOSTACTIONBEHAVIOR behaviour = LMFISAP_POSTACTIONBEHAVIOR_DONOTHING;
    HRESULT hr = S_OK;
    {
        const ActionParent parent(frame);
        BeforePlugInCall();
        hr = plugIn.Process(parent.Get(), path.Get(), name.extensions.Get(), 0, &behaviour);
    }
    if (FAILED(hr)) {
        // Only the window's thread shows a box: the failure is told by the frame, when it is free.
        HandWriterMessage(frame, FailureText(), L"", MB_ICONERROR);
        return hr;
    }
    if (behaviour == LMFISAP_POSTACTIONBEHAVIOR_REFRESHSTACK ||
        behaviour == LMFISAP_POSTACTIONBEHAVIOR_REFRESHSTACKANDREPAINT) {
        // The picture may have changed on disk: decode it again and show it.
        if (CImageEngine* engine = entry.GetOwner()) engine->ReleaseForReload(&entry);
        PostMessageW(frame, WM_APP_GO_TO_ENTRY, reinterpret_cast<WPARAM>(&entry), 0);
    }
    return hr;
}

bool CFramePlugInCommands::EndActions(DWORD timeoutMs) noexcept
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (const auto& action : m_actions) {
        const ULONGLONG now = GetTickCount64();
        action->Join(now < deadline ? DWORD(deadline - now) : 0);
    }
    ForgetEndedActions();
    return m_actions.empty();
}

void CFramePlugInCommands::ForgetEndedActions()
{
    m_actions.remove_if([](const std::unique_ptr<WorkerThread>& action) { return !action->Running(); });
}

LRESULT CFramePlugInCommands::OnPlugInAction(WORD, WORD command, HWND, BOOL&)
{
    LastActivityCode = 280.0;
    ForgetEndedActions();
    CImageEngine& engine = m_frame.Engine();
    EntryRef entry(engine.GetEntryCount() ? engine.GetCurrentEntry(true) : nullptr);
    if (!entry) {
        PlayMessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    const size_t index = command - kFirstPlugInCommand;
    if (index >= g_ActionPlugIns.size() || !g_ActionPlugIns[index].PlugIn) return 0;
    // The action keeps its own references: the list may be emptied and the entry leave the list meanwhile.
    PlugInPtr plugIn = g_ActionPlugIns[index].PlugIn;
    HWND frame = m_frame.m_hWnd;
    LastActivityCode = 281.0;
    auto action = std::make_unique<WorkerThread>();
    const HRESULT started = action->Start(
        L"plug-in action",
        [frame, plugIn, entry](WorkerThread&) { return RunPlugInAction(frame, *plugIn.Get(), *entry.Get()); },
        WorkerApartment::MultiThreaded);
    if (SUCCEEDED(started)) m_actions.push_back(std::move(action));
    return 0;
}
