#include "Framework/ModalSeam.h"
#include "Framework/CheckFailure.h"
#include "Framework/LockRank.h"
#include "Framework/MessageLoop.h"
#include "Framework/SeamSlot.h"
#include "Framework/WorkerThread.h"
#include <shellapi.h>
#include <shlobj.h>
#include <cwchar>
#include <string>
#include <utility>

namespace {
SeamSlot<ModalSeam>& Slot()
{
    static SeamSlot<ModalSeam> slot{LockRank::ModalSeam};
    return slot;
}

#ifdef LUMENFOLD_CHECKS
// The thread of a top-level window of this process other than the calling thread's; 0 when the
// calling thread has one of its own, or when no thread has any.
DWORD OtherWindowThread() noexcept
{
    struct Search {
        DWORD self;
        DWORD other;
        bool own;
    } search{GetCurrentThreadId(), 0, false};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& found = *reinterpret_cast<Search*>(parameter);
            DWORD process = 0;
            const DWORD thread = GetWindowThreadProcessId(window, &process);
            if (process != GetCurrentProcessId()) return TRUE;
            if (thread == found.self) found.own = true;
            else if (!found.other) found.other = thread;
            return !found.own;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.own ? 0 : search.other;
}

// Only the window's thread shows a box: a box owned by another thread's window joins the two
// threads' input, so that a worker's box stalls the window while the window waits for that worker.
// A box with no owner is a worker's too once the program has a window, unless the thread runs the
// program's message loop (its window may be gone: the close tells what is left).
void CheckBoxThread(HWND owner) noexcept
{
    DWORD process = GetCurrentProcessId();
    const bool owned = owner && IsWindow(owner);
    // A box with no owner shown by a thread that is no worker (the program's own thread before its
    // window, a second start telling its user) joins no window's input either.
    if (!owned && (GetMessageLoop() || !WorkerThread::CurrentName())) return;
    const DWORD windowThread = owned ? GetWindowThreadProcessId(owner, &process) : OtherWindowThread();
    // Another program's window is no window of this one.
    if (windowThread == 0 || windowThread == GetCurrentThreadId() || process != GetCurrentProcessId()) return;
    const wchar_t* worker = WorkerThread::CurrentName();
    wchar_t text[256];
    _snwprintf(text, 255, L"a message box shown on thread %lu (%ls%ls), not on the thread of the window (%lu)",
               GetCurrentThreadId(), worker ? L"the worker " : L"a thread that is no worker", worker ? worker : L"",
               windowThread);
    text[255] = L'\0';
    FailCheck(text);
}
#else
void CheckBoxThread(HWND) noexcept {}
#endif
}

namespace {
int ShowReplaceableBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    if (auto replaced = Slot().Get(&ModalSeam::messageBox)) return replaced(owner, text, caption, type);
    return MessageBoxW(owner, text, caption, type);
}
}

int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    LockOrder::HoldingNone(L"showing a message box");
    CheckBoxThread(owner);
    return ShowReplaceableBox(owner, text, caption, type);
}

int ShowMessageBoxBeforeTheEnd(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    LockOrder::HoldingNone(L"showing a message box");
    return ShowReplaceableBox(owner, text, caption, type);
}

BOOL PlayMessageBeep(UINT type)
{
    if (auto replaced = Slot().Get(&ModalSeam::messageBeep)) return replaced(type);
    return MessageBeep(type);
}

SHORT QueryKeyState(int virtualKey)
{
    if (auto replaced = Slot().Get(&ModalSeam::keyState)) return replaced(virtualKey);
    return GetKeyState(virtualKey);
}

INT_PTR RunModalDialog(HINSTANCE module, UINT templateId, HWND owner, DLGPROC procedure, LPARAM initParam)
{
    LockOrder::HoldingNone(L"running a modal dialog");
    if (auto replaced = Slot().Get(&ModalSeam::modalDialog))
        return replaced(module, templateId, owner, procedure, initParam);
    return DialogBoxParamW(module, MAKEINTRESOURCEW(templateId), owner, procedure, initParam);
}

void EndProcess(UINT exitCode)
{
    if (auto replaced = Slot().Get(&ModalSeam::endProcess)) return replaced(exitCode);
    ExitProcess(exitCode);
}

void EndCurrentThread(DWORD exitCode)
{
    if (auto replaced = Slot().Get(&ModalSeam::endCurrentThread)) return replaced(exitCode);
    TerminateThread(GetCurrentThread(), exitCode);
}

void EndProcessAtOnce(UINT exitCode)
{
    if (auto replaced = Slot().Get(&ModalSeam::endProcessAtOnce)) return replaced(exitCode);
    TerminateProcess(GetCurrentProcess(), exitCode);
}

HINSTANCE OpenWithShell(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* directory, int showCommand)
{
    LockOrder::HoldingNone(L"opening with the shell");
    if (auto replaced = Slot().Get(&ModalSeam::openWithShell))
        return replaced(owner, verb, file, parameters, directory, showCommand);
    return ShellExecuteW(owner, verb, file, parameters, directory, showCommand);
}

BOOL ExecuteWithShell(SHELLEXECUTEINFOW* info)
{
    LockOrder::HoldingNone(L"executing with the shell");
    if (auto replaced = Slot().Get(&ModalSeam::executeWithShell)) return replaced(info);
    return ShellExecuteExW(info);
}

BOOL ChooseFileToOpen(OPENFILENAMEW* request)
{
    LockOrder::HoldingNone(L"choosing a file to open");
    if (auto replaced = Slot().Get(&ModalSeam::chooseFileToOpen)) return replaced(request);
    return GetOpenFileNameW(request);
}

BOOL LaunchProcess(const wchar_t* application, const wchar_t* commandLine)
{
    if (auto replaced = Slot().Get(&ModalSeam::launchProcess)) return replaced(application, commandLine);
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring writable(commandLine ? commandLine : L"");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return FALSE;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return TRUE;
}

int RunShellFileOperation(SHFILEOPSTRUCTW* operation)
{
    LockOrder::HoldingNone(L"running a shell file operation");
    if (auto replaced = Slot().Get(&ModalSeam::shellFileOperation)) return replaced(operation);
    return SHFileOperationW(operation);
}

namespace {
// Selects and opens the initial folder once the browser's window exists.
int CALLBACK SelectInitialFolder(HWND browser, UINT message, LPARAM, LPARAM initialFolder)
{
    if (message == BFFM_INITIALIZED && initialFolder) {
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, initialFolder);
        SendMessageW(browser, BFFM_SETEXPANDED, TRUE, initialFolder);
    }
    return 0;
}
}

bool BrowseForFolder(HWND owner, const wchar_t* title, UINT flags, const wchar_t* initialFolder, std::wstring& chosen)
{
    LockOrder::HoldingNone(L"browsing for a folder");
    if (auto replaced = Slot().Get(&ModalSeam::browseForFolder))
        return replaced(owner, title, flags, initialFolder, chosen);
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = title;
    info.ulFlags = flags;
    info.lpfn = &SelectInitialFolder;
    info.lParam = reinterpret_cast<LPARAM>(initialFolder && *initialFolder ? initialFolder : nullptr);
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (!item) return false;
    wchar_t path[MAX_PATH]{};
    const bool fileSystem = SHGetPathFromIDListW(item, path) != FALSE;
    CoTaskMemFree(item);
    if (fileSystem) chosen = path;
    return fileSystem;
}

BOOL TrackPopup(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    LockOrder::HoldingNone(L"tracking a popup menu");
    if (auto replaced = Slot().Get(&ModalSeam::trackPopup)) return replaced(menu, flags, x, y, owner);
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

ScopedModalSeam::ScopedModalSeam(ModalSeam replacement)
    : m_previous(Slot().Exchange(std::move(replacement)))
{
}

ScopedModalSeam::~ScopedModalSeam()
{
    Slot().Exchange(std::move(m_previous));
}
