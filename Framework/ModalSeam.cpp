#include "Framework/ModalSeam.h"
#include "Framework/LockRank.h"
#include "Framework/SeamSlot.h"
#include <shellapi.h>
#include <shlobj.h>
#include <string>
#include <utility>

namespace {
SeamSlot<ModalSeam>& Slot()
{
    static SeamSlot<ModalSeam> slot{LockRank::ModalSeam};
    return slot;
}
}

int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    LockOrder::HoldingNone(L"showing a message box");
    if (auto replaced = Slot().Get(&ModalSeam::messageBox)) return replaced(owner, text, caption, type);
    return MessageBoxW(owner, text, caption, type);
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
