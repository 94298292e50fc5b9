/*
 * Runs an action plug-in's Process on the current entry, on a worker thread for each hot-key
 * press, and keeps those threads in m_actions until they end. OnPlugInAction starts them and
 * ForgetEndedActions drops the ended ones on each press. At close, EndActions waits for the rest
 * under one shared deadline.
 */
#include "Viewer/ui/frame/FramePlugInCommands.h"
#include "Framework/Bstr.h"
#include "Framework/ComPtr.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/engine/ImageEntry.h"
#include "Viewer/ui/frame/MainFrame.h"

namespace {
constexpr UINT kPlugInFailedString = 10165;

// The failing plug-in's own words, when it left any.
std::wstring FailureText()
{
    ComPtr<IErrorInfo> error;
    // GetErrorInfo takes the error object the plug-in left on this thread; if there is none, or
    // its description is empty, the program's general text is used.
    if (GetErrorInfo(0, &error) == S_OK && error) {
        Bstr description;
        if (SUCCEEDED(error->GetDescription(&description)) && !description.Empty())
            return std::wstring(description.View());
    }
    return LoadUiString(kPlugInFailedString);
}

}

HRESULT RunPlugInAction(HWND frame, IImageStackActionPlugIn& plugIn, CImageEntry& entry)
{
    LastActivityCode = 282.0;
    PostMessageW(frame, WM_APP_SHOW_CURSOR, 0, 0);
    // Copies: a companion listed or a rename during the call replaces the entry's strings, and would
    // free them under the plug-in.
    const EntryName name = entry.CopyName();
    // An empty base path is passed as a null string, not an empty one.
    const Bstr path = name.basePath.empty() ? Bstr() : Bstr(name.basePath);
    LMFISAPPOSTACTIONBEHAVIOR behaviour = LMFISAP_POSTACTIONBEHAVIOR_DONOTHING;
    BeforePlugInCall();
    const HRESULT hr = plugIn.Process(frame, path.Get(), name.extensions.Get(), 0, &behaviour);
    if (FAILED(hr)) {
        ShowMessageBox(frame, FailureText().c_str(), L"", MB_ICONERROR);
        return hr;
    }
    if (behaviour == LMFISAP_POSTACTIONBEHAVIOR_REFRESHSTACK ||
        behaviour == LMFISAP_POSTACTIONBEHAVIOR_REFRESHSTACKANDREPAINT) {
        // The picture may have changed on disk: decode it again and show it.
        if (CImageEngine* engine = entry.GetOwner()) engine->ReleaseForReload(&entry);
        // The entry's address is posted to the frame, so the frame's thread shows it again instead
        // of this worker.
        PostMessageW(frame, WM_APP_GO_TO_ENTRY, reinterpret_cast<WPARAM>(&entry), 0);
    }
    return hr;
}

bool CFramePlugInCommands::EndActions(DWORD timeoutMs) noexcept
{
    // One deadline covers all actions. With 5000 ms and a first join that takes 3000, the second
    // waits at most 2000, and once the deadline has passed each later join gets 0.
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
    // Ended actions are dropped before a new one is added, so the list holds only threads that may
    // still be running.
    ForgetEndedActions();
    CImageEngine& engine = m_frame.Engine();
    EntryRef entry(engine.GetEntryCount() ? engine.GetCurrentEntry(true) : nullptr);
    if (!entry) {
        PlayMessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    const size_t index = command - kFirstPlugInCommand;
    // A command past the loaded plug-ins, or one whose slot has no plug-in, is ignored without a
    // sound.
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
    // If the thread cannot start, the action is destroyed here and nothing runs.
    if (SUCCEEDED(started)) m_actions.push_back(std::move(action));
    return 0;
}
