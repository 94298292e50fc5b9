/*
 * Carries out the frame's file and folder commands. Keep copy, move and delete first wait for the
 * rating writer to finish the current picture, then ask the engine to act, and finally show the
 * current entry again or the empty screen. Folder dialogs start from the folder in use, else the
 * one remembered in the registry, else a special folder; a successful choice is remembered under
 * HKEY_CURRENT_USER. Explorer is started with a command line built from the entry or folder and
 * cut to a fixed length.
 */
#include "Viewer/ui/frame/FrameFileCommands.h"
#include "Framework/ModalSeam.h"
#include "Framework/RegKey.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FolderNesting.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/engine/decode/DecodeEntry.h"
#include "Viewer/engine/list/ExtensionList.h"
#include "Viewer/engine/ImageEntry.h"
#include "Viewer/ui/frame/MainFrame.h"
#include <shlobj.h>
#include <shlwapi.h>

namespace {
// A command code that no sender uses, passed by OnKeepCopyAlt to make KeepCopy move instead of
// copy.
constexpr WORD kMoveCode = 0xFFFF;
constexpr DWORD kDecodeWaitMs = 60000;
// Beyond the writer's own bounds for a busy file and for a picture's copies still to be made.
constexpr DWORD kPendingWriteWaitMs = 60000;
constexpr size_t kCommandLineLimit = 519;
constexpr size_t kRememberedFolderLimit = 260;
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
constexpr wchar_t kLastPictureFolder[] = L"LastPictureFolder";
constexpr wchar_t kLastKeepCopyFolder[] = L"LastKeepCopyFolder";

constexpr UINT kTitleString = 100;
constexpr UINT kDeletionOffCaption = 10031;
constexpr UINT kDeletionOffText = 10032;
constexpr UINT kOpenAskedTitle = 10033;
constexpr UINT kOpenWithSubfoldersTitle = 10034;
constexpr UINT kOpenTitle = 10035;
constexpr UINT kKeepCopyTitle = 10037;
constexpr UINT kKeepCopyInsideText = 10038;
constexpr UINT kNoImageFolderCaption = 10039;
constexpr UINT kNoImageFolderText = 10040;
constexpr UINT kKeepCopyFolderCaption = 10041;
constexpr UINT kOpenKeepCopyQuestion = 10042;
constexpr UINT kNoKeepCopyFolderText = 10043;

std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// Finds out whether the folder can be entered by making it the current directory; the previous one
// is put back only when GetCurrentDirectoryW filled the buffer (a result of 0 is a failure, one of
// MAX_PATH or more is the size it needed).
bool CanBeCurrentDirectory(const std::wstring& folder)
{
    wchar_t previous[MAX_PATH]{};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, previous);
    const bool can = SetCurrentDirectoryW(folder.c_str()) != FALSE;
    if (length > 0 && length < MAX_PATH) SetCurrentDirectoryW(previous);
    return can;
}

// Where a folder dialog opens: the folder in use, else the one remembered under the value when it
// still exists; one that cannot be entered is passed over for the special folder.
std::wstring InitialFolder(const std::wstring& inUse, const wchar_t* rememberedValue, int specialFolder)
{
    std::wstring folder = inUse;
    if (folder.empty()) {
        RegKey key;
        if (key.Open(HKEY_CURRENT_USER, AppSettings::KeyPath, KEY_READ) == ERROR_SUCCESS) {
            // A missing value, or one no longer a directory, leaves the folder empty.
            const std::wstring remembered = key.QueryString(rememberedValue, kRememberedFolderLimit).value_or(L"");
            if (!remembered.empty() && PathIsDirectoryW(remembered.c_str())) folder = remembered;
        }
    }
    // Even the folder in use is dropped when it cannot be entered.
    if (!folder.empty() && !CanBeCurrentDirectory(folder)) folder.clear();
    if (folder.empty()) {
        wchar_t special[MAX_PATH]{};
        // When the special folder cannot be found either, the dialog gets an empty start.
        if (SHGetSpecialFolderPathW(nullptr, special, specialFolder, FALSE)) folder = special;
    }
    return folder;
}

void Remember(const wchar_t* value, const std::wstring& folder)
{
    RegKey key;
    if (key.Create(HKEY_CURRENT_USER, AppSettings::KeyPath, KEY_WRITE) == ERROR_SUCCESS) key.SetString(value, folder);
}

std::wstring FolderOfBase(const std::wstring& basePath)
{
    std::wstring folder = basePath;
    // PathRemoveFileSpecW writes a terminator inside the buffer; the resize trims the string to
    // it, so "C:\Pics\IMG_1" becomes "C:\Pics".
    PathRemoveFileSpecW(folder.data());
    folder.resize(wcslen(folder.c_str()));
    return folder;
}
}

std::wstring ExplorerArgument(const CImageEntry* entry, const std::wstring& imageFolder)
{
    if (!entry) return L"/e,/root," + Quoted(imageFolder);
    const EntryName name = entry->CopyName();
    const std::wstring& base = name.basePath;
    std::wstring selected;
    // For base "C:\Pics\IMG_1" with no decoded extension and extensions "CR2;JPG" where only the
    // JPG exists, the loop picks "C:\Pics\IMG_1.JPG" and the result is /e,/select, with that path
    // quoted.
    if (!name.decodedExtension.Empty()) {
        selected = base + L"." + std::wstring(name.decodedExtension.View());
    } else {
        ForEachExtension(name.extensions.View(), [&](std::wstring_view extension) {
            const std::wstring file = base + L"." + std::wstring(extension);
            // Once a file is found, later extensions are still walked but change nothing, so the
            // first existing one wins.
            if (selected.empty() && PathFileExistsW(file.c_str())) selected = file;
        });
    }
    // With no file found the folder is opened as root instead of a file selected.
    if (selected.empty()) return L"/e,/root," + Quoted(FolderOfBase(base));
    return L"/e,/select," + Quoted(selected);
}

// Another folder takes the place of the pictures a slideshow shows; with no pictures none runs.
void CFrameFileCommands::StopSlideshowOverPictures()
{
    if (!m_frame.Engine().IsListEmpty()) m_frame.Modes().StopSlideshow();
}

void CFrameFileCommands::LaunchExplorer(const std::wstring& argument)
{
    wchar_t explorer[MAX_PATH]{};
    GetWindowsDirectoryW(explorer, MAX_PATH);
    PathAppendW(explorer, L"Explorer.exe");
    std::wstring commandLine = std::wstring(explorer) + L" " + argument;
    // A longer command line is cut at kCommandLineLimit characters.
    if (commandLine.size() > kCommandLineLimit) commandLine.resize(kCommandLineLimit);
    m_frame.ShowViewCursor();
    // A failed start is not reported: Explorer is only a convenience.
    LaunchProcess(nullptr, commandLine.c_str());
}

std::wstring CFrameFileCommands::BrowseFrom(const std::wstring& initialFolder, UINT titleString)
{
    // Without a frame window the dialog is owned by whatever window is active.
    HWND owner = m_frame.IsWindow() ? m_frame.m_hWnd : GetActiveWindow();
    std::wstring chosen;
    if (!BrowseForFolder(owner, LoadUiString(titleString).c_str(), kBrowseFlags, initialFolder.c_str(), chosen))
        chosen.clear();
    return chosen;
}

void CFrameFileCommands::ShowCurrentAfterChange(bool abortable, bool fromKeyboard)
{
    if (const EntryRef entry = m_frame.Engine().GetCurrentEntry()) {
        const HRESULT shown = m_frame.Navigation().ShowEntry(entry, abortable);
        // The bar's auto-hide is armed only for a keyboard command whose picture was shown with
        // S_OK.
        if (shown == S_OK && fromKeyboard) m_frame.ArmBarAutoHide(CMainFrame::kBarHideAfterKeyMs);
    } else {
        m_frame.SystemCommands().ShowEmptyViewScreen(false);
    }
}

// A rating just given may still be on its way into the files: a kept copy must carry it, and a moved
// or deleted picture must not have its sidecar made again at the old place. A write that outlasts the
// wait leaves the command undone, with a beep; a second start's request or a close ends the wait at
// once, and is handled from the message loop.
bool CFrameFileCommands::WaitForPendingWrites()
{
    const EntryRef entry = m_frame.Engine().GetCurrentEntry(true);
    if (!entry) return true;
    CFrameNavigation& navigation = m_frame.Navigation();
    // The predicate lets the wait stop early as soon as navigation has a request waiting.
    if (m_frame.RatingCommands().Writer().WaitForEntry(entry.Get(), kPendingWriteWaitMs,
                                                       [&navigation] { return navigation.RequestWaits(); }))
        return true;
    // The beep marks only a wait that ran out; one cut short by a waiting request stays silent.
    if (!navigation.RequestWaits()) PlayMessageBeep(MB_ICONEXCLAMATION);
    return false;
}

void CFrameFileCommands::KeepCopy(WORD code)
{
    LastActivityCode = 225.0;
    m_frame.DismissPopups();
    // Either the move code or the Alt key reading as down turns the copy into a move.
    const bool move = code == kMoveCode || QueryKeyState(VK_MENU) < 0;
    // Without a keep-copy folder the user is asked for one; on cancel or refusal it stays empty
    // and nothing is done.
    if (m_frame.KeepCopyFolderPath().Empty()) ChooseKeepCopyFolder();
    if (m_frame.KeepCopyFolderPath().Empty()) return;
    if (!WaitForPendingWrites()) return;
    // An existing file at the target is overwritten only when the setting allows it.
    if (!m_frame.Engine().KeepCopy(AppSettings::EnableFileOwerwrite != 0, move)) return;
    // Shown again so that the copied mark is drawn, or the next picture after a move.
    if (move || AppSettings::EnableCopiedStampOverlay)
        ShowCurrentAfterChange(false, code == CMainFrame::kFromKeyboard);
}

LRESULT CFrameFileCommands::OnKeepCopy(WORD code, WORD, HWND, BOOL&)
{
    KeepCopy(code);
    return 0;
}

LRESULT CFrameFileCommands::OnKeepCopyAlt(WORD, WORD, HWND, BOOL&)
{
    LastActivityCode = 224.0;
    KeepCopy(kMoveCode);
    return 0;
}

// The middle button keeps a copy wherever it is pressed, over the frame as over the view.
LRESULT CFrameFileCommands::OnMButtonDown(UINT, WPARAM, LPARAM, BOOL&)
{
    LastActivityCode = 268.0;
    // Code 0 is neither the move code nor the keyboard code, so only Alt makes the middle button
    // move.
    KeepCopy(0);
    return 0;
}

LRESULT CFrameFileCommands::OnDeleteImage(WORD code, WORD, HWND, BOOL&)
{
    LastActivityCode = 226.0;
    m_frame.DismissPopups();
    // With deletion switched off the user only gets a message; no file is touched.
    if (!AppSettings::EnableFileDeletion) {
        m_frame.ShowViewCursor();
        ShowMessageBox(m_frame.m_hWnd, LoadUiString(kDeletionOffText).c_str(),
                       LoadUiString(kDeletionOffCaption).c_str(), MB_OK);
        return 0;
    }
    CImageEngine& engine = m_frame.Engine();
    if (engine.IsListEmpty()) {
        PlayMessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    if (!WaitForPendingWrites()) return 0;
    // Unlike a keep copy, the redisplay after a delete may be aborted.
    if (engine.DeleteOrMoveCurrent(AppSettings::EnableMoveToRecycleBin != 0))
        ShowCurrentAfterChange(true, code == CMainFrame::kFromKeyboard);
    return 0;
}

LRESULT CFrameFileCommands::OnShowInExplorer(WORD, WORD, HWND, BOOL&)
{
    LastActivityCode = 227.0;
    m_frame.DismissPopups();
    CImageEngine& engine = m_frame.Engine();
    const std::wstring imageFolder(m_frame.ImageFolderPath().View());
    std::wstring argument;
    {
        // The lock is held while the entry's name is read into the argument, and released before
        // Explorer starts.
        CriticalSectionScope list(engine.ListLock());
        const EntryRef entry = engine.GetCurrentEntry(true);
        // The argument stays empty only when there is neither an entry nor an image folder, which
        // gives the beep.
        if (entry || !imageFolder.empty()) argument = ExplorerArgument(entry.Get(), imageFolder);
    }
    if (argument.empty()) {
        PlayMessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    LaunchExplorer(argument);
    return 0;
}

LRESULT CFrameFileCommands::OnExploreKeepCopyFolder(WORD, WORD, HWND, BOOL&)
{
    LastActivityCode = 228.0;
    m_frame.DismissPopups();
    const std::wstring keepCopy(m_frame.KeepCopyFolderPath().View());
    if (keepCopy.empty()) {
        PlayMessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    LaunchExplorer(L"/e,/root," + Quoted(keepCopy));
    return 0;
}

void CFrameFileCommands::ChooseImageFolder(bool asked)
{
    LastActivityCode = 229.0;
    m_frame.DismissPopups();
    StopSlideshowOverPictures();
    m_frame.ShowViewCursor();
    // Clearing the current name before the dialog means the old picture is not looked for in the
    // new folder.
    m_frame.Engine().SetCurrentName(nullptr);
    // The asked title wins; otherwise the title tells whether subfolders are browsed too.
    const UINT title = asked ? kOpenAskedTitle : AppSettings::SubFoldersBrowsing ? kOpenWithSubfoldersTitle : kOpenTitle;
    const std::wstring initial =
        InitialFolder(std::wstring(m_frame.ImageFolderPath().View()), kLastPictureFolder, CSIDL_MYPICTURES);
    const std::wstring chosen = BrowseFrom(initial, title);
    // A cancel or a folder that fails to open leaves the remembered folder unchanged.
    if (chosen.empty() || !m_frame.OpenRequests().OpenChosenFolder(chosen.c_str(), true)) return;
    // What is remembered is the frame's image folder after opening, not the string the dialog
    // returned.
    Remember(kLastPictureFolder, std::wstring(m_frame.ImageFolderPath().View()));
    // Track mode waits for files that a network folder does not report.
    if (PathIsNetworkPathW(chosen.c_str()) && m_frame.Modes().IsTrackMode()) m_frame.Modes().ToggleTrackMode();
}

LRESULT CFrameFileCommands::OnOpenFolder(WORD, WORD, HWND control, BOOL&)
{
    // A control handle of -1 marks the call made because an image folder was needed.
    ChooseImageFolder(reinterpret_cast<LPARAM>(control) == -1);
    return 0;
}

void CFrameFileCommands::ChooseKeepCopyFolder()
{
    LastActivityCode = 231.0;
    m_frame.DismissPopups();
    const std::wstring imageFolder(m_frame.ImageFolderPath().View());
    bool chosenOk = false;
    // Without an image folder there is nothing to compare a choice with, so no dialog is shown and
    // the keep-copy folder ends up cleared.
    if (imageFolder.empty()) {
        m_frame.ShowViewCursor();
        ShowMessageBox(m_frame.m_hWnd, LoadUiString(kNoImageFolderText).c_str(),
                       LoadUiString(kNoImageFolderCaption).c_str(), MB_ICONEXCLAMATION);
    } else {
        const std::wstring initial =
            InitialFolder(std::wstring(m_frame.KeepCopyFolderPath().View()), kLastKeepCopyFolder, CSIDL_PERSONAL);
        m_frame.ShowViewCursor();
        const std::wstring chosen = BrowseFrom(initial, kKeepCopyTitle);
        // A folder strictly inside the image folder is refused with a message.
        if (!chosen.empty() && IsStrictlyInside(chosen, imageFolder)) {
            m_frame.ShowViewCursor();
            ShowMessageBox(m_frame.m_hWnd, LoadUiString(kKeepCopyInsideText).c_str(),
                           LoadUiString(kTitleString).c_str(), MB_ICONHAND);
        } else if (!chosen.empty()) {
            chosenOk = m_frame.OpenRequests().SetSecondaryFolder(chosen.c_str());
        }
    }
    // Only an accepted folder is remembered; every other path through the method ends with no
    // keep-copy folder.
    if (chosenOk)
        Remember(kLastKeepCopyFolder, std::wstring(m_frame.KeepCopyFolderPath().View()));
    else
        m_frame.SetKeepCopyFolderPath(nullptr);  // no copies are kept until a folder is chosen again
}

LRESULT CFrameFileCommands::OnChooseKeepCopyFolder(WORD, WORD, HWND, BOOL&)
{
    ChooseKeepCopyFolder();
    return 0;
}

LRESULT CFrameFileCommands::OnOpenKeepCopyFolder(WORD, WORD, HWND, BOOL&)
{
    LastActivityCode = 232.0;
    m_frame.DismissPopups();
    m_frame.ShowViewCursor();
    const std::wstring keepCopy(m_frame.KeepCopyFolderPath().View());
    const std::wstring caption = LoadUiString(kKeepCopyFolderCaption);
    if (keepCopy.empty()) {
        ShowMessageBox(m_frame.m_hWnd, LoadUiString(kNoKeepCopyFolderText).c_str(), caption.c_str(),
                       MB_ICONEXCLAMATION);
        return 0;
    }
    if (ShowMessageBox(m_frame.m_hWnd, LoadUiString(kOpenKeepCopyQuestion).c_str(), caption.c_str(),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    // The order matters: the slideshow stops and the screen empties before the keep-copy folder is
    // opened as the image folder.
    StopSlideshowOverPictures();
    m_frame.SystemCommands().ShowEmptyViewScreen(false);
    m_frame.OpenRequests().OpenPath(keepCopy.c_str(), nullptr);
    // The folder now open as the image folder can no longer be the keep-copy folder, so it is
    // cleared.
    m_frame.SetKeepCopyFolderPath(nullptr);
    // The title follows whatever entry the opened folder made current, possibly none.
    m_frame.Caption().SetTitleForEntry(m_frame.Engine().GetCurrentEntry(true).Get(), false, false);
    return 0;
}
