/*
 * Turns requests to show pictures into the engine's image list and keep-copy folder. A
 * command-line or drop list goes through ResetImageList, then AddPath for each path, then
 * FinishPathList; m_pathCount, m_folderAdded, m_collectedFolder and m_openOptions carry state
 * between those calls, so the three must run in that order. A second start's text arrives in
 * OnWakeUp, is queued in m_notedWakeUps, and is applied later by HandleNotedWakeUp through
 * ApplyWakeUpText, which reuses OpenPath and OpenPathList. RefuseWakeUps and the restart handler
 * stop taking requests by closing the instance event and starting the program anew.
 */
#include "Viewer/ui/frame/FrameOpenRequests.h"
#include "Framework/ModalSeam.h"
#include "Framework/RegKey.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/CommandLine.h"
#include "Viewer/core/FullPath.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/core/MyPictures.h"
#include "Viewer/core/ProcessTestHooks.h"
#include "Viewer/core/ProcessState.h"
#include "Viewer/core/FolderNesting.h"
#include "Viewer/engine/list/FolderRecord.h"
#include "Viewer/ui/frame/MainFrame.h"
#include <shlwapi.h>

namespace {
constexpr UINT kWakeUpGuardMs = 4000;
constexpr DWORD kDefaultOpenOptions = 6;
constexpr DWORD kHiddenOption = 1u << 2;
constexpr DWORD kSystemOption = 1u << 4;
constexpr UINT kOpenCaptionString = 10085;
constexpr UINT kListRefusalString = 10086;
constexpr UINT kDropRefusalString = 10087;
constexpr UINT kMissingPathString = 10190;
constexpr UINT kKeepCopyInsideString = 10036;
constexpr UINT kTitleString = 100;
constexpr UINT kRestartString = 10077;

// Starts this program anew with the command-line tail.
void StartProgram(const wchar_t* parameters)
{
    // GetModuleFileNameW gives the path of this program's own executable, so the new start runs
    // the same binary with the given tail.
    wchar_t program[MAX_PATH]{};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    OpenWithShell(nullptr, L"open", program, parameters, nullptr, SW_SHOWNORMAL);
}
}

bool CFrameOpenRequests::OpenPath(const wchar_t* folder, const wchar_t* fileToSelect)
{
    // The folder path is cleared first, so any failure below leaves the frame with no folder
    // recorded rather than the previous one.
    m_frame.SetImageFolderPath(nullptr);
    if (!folder || !*folder) return false;
    const std::wstring longFolder = LongPathName(folder);
    // The long form is passed only when a file was given; a null fileToSelect reaches the engine
    // as null, not as an empty string.
    const std::wstring longFile = fileToSelect ? LongPathName(fileToSelect) : std::wstring();
    if (!m_frame.Engine().OpenFolder(longFolder.c_str(), AppSettings::SubFoldersBrowsing != 0, false,
                                     kDefaultOpenOptions, fileToSelect ? longFile.c_str() : nullptr))
        return false;
    m_frame.SetImageFolderPath(longFolder.c_str());
    RecordForTest(L"open", longFolder);
    return true;
}

bool CFrameOpenRequests::SetSecondaryFolder(const wchar_t* folder)
{
    // Same order as OpenPath: the path is cleared first and set only once the engine accepts the
    // folder.
    m_frame.SetKeepCopyFolderPath(nullptr);
    if (!folder) return false;
    const std::wstring longFolder = LongPathName(folder);
    if (!m_frame.Engine().SetKeepCopyFolder(longFolder.c_str())) return false;
    m_frame.SetKeepCopyFolderPath(longFolder.c_str());
    RecordForTest(L"keep-copy", longFolder);
    return true;
}

void CFrameOpenRequests::OpenPathList(const std::wstring& list)
{
    LastActivityCode = 278.0;
    ResetImageList();
    // Splits on "|" and skips empty pieces, so "a||b|" adds only "a" and "b". For "a|b" (size 3)
    // the first find gives end 1; then npos is clamped to 3, start becomes 4 and the loop ends. An
    // empty list runs once with end 0 and adds nothing.
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(L'|', start), list.size());
        if (end > start) AddPath(list.substr(start, end - start).c_str(), true);
        start = end + 1;
    }
    FinishPathList();
}

void CFrameOpenRequests::ResetImageList()
{
    LastActivityCode = 275.0;
    m_frame.Modes().StopSlideshow();
    if (m_frame.Modes().IsTrackMode()) {
        LastActivityCode = 244.0;
        m_frame.Modes().ToggleTrackMode();
    }
    // The state read by AddPath and FinishPathList starts over here, and the options return to 6
    // before any hidden or system file can clear bits from them.
    m_pathCount = 0;
    m_collecting = true;
    m_folderAdded = false;
    m_collectedFolder.clear();
    m_openOptions = kDefaultOpenOptions;
    m_frame.SetImageFolderPath(nullptr);
    // Opening no folder empties the list.
    m_frame.Engine().OpenFolder(nullptr, AppSettings::SubFoldersBrowsing != 0, false, kDefaultOpenOptions, nullptr);
    LastActivityCode = 275.99;
}

void CFrameOpenRequests::RefusePath(const wchar_t* path, bool fromList, bool missing)
{
    m_frame.ShowViewCursor();
    // A missing path puts the path itself after the text; otherwise the text only tells whether
    // the refused path came from a list or a drop.
    const std::wstring text = missing ? LoadUiString(kMissingPathString) + path
                                      : LoadUiString(fromList ? kListRefusalString : kDropRefusalString);
    ShowMessageBox(m_frame.m_hWnd, text.c_str(), LoadUiString(kOpenCaptionString).c_str(), MB_OK);
}

bool CFrameOpenRequests::AddPath(const wchar_t* givenPath, bool fromList)
{
    LastActivityCode = 276.0;
    if (!givenPath) return false;
    const std::wstring longPath = LongPathName(givenPath);
    const wchar_t* path = longPath.c_str();
    // The attributes tell a folder from a file also for a drive root or a path ending in "\",
    // which a search by name does not find.
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        RefusePath(path, fromList, true);
        return false;
    }
    // A hidden file clears kHiddenOption from the options that FinishPathList later passes to
    // OpenFolder: 6 becomes 2.
    if (attributes & FILE_ATTRIBUTE_HIDDEN) m_openOptions &= ~kHiddenOption;
    if (attributes & FILE_ATTRIBUTE_SYSTEM) m_openOptions &= ~kSystemOption;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A folder is taken only as the first path. After it, m_folderAdded refuses every later
        // path, and a folder after any file is refused, so a list is either one folder or files
        // only.
        if (m_pathCount != 0) {
            RefusePath(path, fromList, false);
            return false;
        }
        m_pathCount = 1;
        m_folderAdded = true;
        // The folder opens at once, and m_collectedFolder stays empty, so FinishPathList reopens
        // nothing and only stores the folder path.
        return OpenChosenFolder(CanonicalFolderPath(path).c_str(), false);
    }
    if (m_folderAdded) {
        RefusePath(path, fromList, false);
        return false;
    }
    ++m_pathCount;
    CImageEngine& engine = m_frame.Engine();
    // The first file decides the folder and the current name: for C:\Pics\a.jpg the folder is
    // C:\Pics and the name is C:\Pics\a.
    if (m_collectedFolder.empty()) {
        std::wstring folder(path);
        PathRemoveFileSpecW(folder.data());
        // The shlwapi call writes a terminator inside the buffer without changing the string's
        // length; assigning through c_str() cuts the copy at that terminator.
        m_collectedFolder = folder.c_str();
        std::wstring base(path);
        PathRemoveExtensionW(base.data());
        engine.SetCurrentName(base.c_str());
    }
    engine.AddFileToList(path, QueryFileData(path), true);
    return true;
}

void CFrameOpenRequests::FinishPathList()
{
    m_collecting = false;
    LastActivityCode = 277.0;
    CImageEngine& engine = m_frame.Engine();
    // With no entry at all, every path was refused or none was given, and the empty view is shown
    // instead.
    if (engine.GetEntryCount() != 0) {
        // The collected folder is opened with the options the files' attributes left, and the
        // folder path is set only when that open succeeds.
        if (!m_collectedFolder.empty() &&
            engine.OpenFolder(m_collectedFolder.c_str(), AppSettings::SubFoldersBrowsing != 0, true, m_openOptions,
                              nullptr))
            m_frame.SetImageFolderPath(m_collectedFolder.c_str());
        // The folder is stored whenever the frame holds one, whether it was set just above or by a
        // folder opened in AddPath.
        if (!m_frame.ImageFolderPath().Empty()) {
            RegKey key;
            if (key.Open(HKEY_CURRENT_USER, AppSettings::KeyPath, KEY_WRITE) == ERROR_SUCCESS)
                key.SetString(L"LastPictureFolder", std::wstring(m_frame.ImageFolderPath().View()));
        }
    } else {
        m_frame.SystemCommands().ShowEmptyViewScreen(false);
    }
    m_frame.Caption().UpdateStatusLine(nullptr);
}

bool CFrameOpenRequests::OpenChosenFolder(const wchar_t* chosenFolder, bool alwaysShowEmptyView)
{
    LastActivityCode = 230.0;
    const std::wstring longFolder = LongPathName(chosenFolder);
    const wchar_t* folder = longFolder.c_str();
    const std::wstring keepCopy(m_frame.KeepCopyFolderPath().View());
    // A chosen folder with the keep-copy folder below it is refused before anything is opened.
    if (!keepCopy.empty() && IsStrictlyInside(keepCopy, folder)) {
        m_frame.ShowViewCursor();
        ShowMessageBox(m_frame.m_hWnd, LoadUiString(kKeepCopyInsideString).c_str(), LoadUiString(kTitleString).c_str(),
                       MB_ICONHAND);
        return false;
    }
    const bool opened = OpenPath(folder, nullptr);
    if (!opened || alwaysShowEmptyView) m_frame.SystemCommands().ShowEmptyViewScreen(true);
    m_frame.Caption().SetTitleForEntry(m_frame.Engine().GetCurrentEntry(true).Get(), false, false);
    return opened;
}

void CFrameOpenRequests::ApplyStartMode()
{
    // Only one mode is applied, checked in the order auto, track, device; its flag is cleared, so
    // a second call changes nothing.
    if (StartModes.autoStart) {
        StartModes.autoStart = FALSE;
        m_frame.Modes().ToggleAutoMode();
    } else if (StartModes.trackMode) {
        StartModes.trackMode = FALSE;
        m_frame.Modes().ToggleTrackMode();
    } else if (StartModes.deviceMode) {
        StartModes.deviceMode = FALSE;
        m_frame.Modes().ToggleDeviceMode();
    }
}

void CFrameOpenRequests::TakeWakeUps()
{
    MarkFrameTakesWakeUps(m_frame.m_hWnd, true);
}

void CFrameOpenRequests::RefuseWakeUps()
{
    // The marker goes first; the flag then makes OnWakeUp refuse any wake-up still sent, and the
    // frame stops being marked as a taker.
    CloseInstanceEvent();
    m_refusingWakeUps = true;
    MarkFrameTakesWakeUps(m_frame.m_hWnd, false);
    // Their starters have ended: only a new start can take them on, and the first one becomes the
    // viewer now that the marker is gone.
    while (!m_notedWakeUps.empty()) {
        const std::wstring text = std::move(m_notedWakeUps.front());
        m_notedWakeUps.pop_front();
        // Each noted text starts its own new instance, oldest first; none is applied in this
        // frame.
        StartProgram(text.c_str());
    }
}

LRESULT CFrameOpenRequests::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    MarkFrameTakesWakeUps(m_frame.m_hWnd, false);
    // handled is FALSE so WM_DESTROY still reaches the frame's other handlers.
    handled = FALSE;
    return 0;
}

// The wake-up is a sent message: it arrives inside whatever this thread is waiting in while it serves
// sent messages (a decode, a join, a message box, the handling of another wake-up). It is only noted
// there, and handled from the message loop once that is over, in the order the wake-ups came: the
// posted message of no meaning wakes a loop asleep in its wait for messages. The answer tells the
// starter that this viewer took the request; a closing frame refuses it and leaves the atom to the
// starter, which then runs as the viewer itself.
LRESULT CFrameOpenRequests::OnWakeUp(UINT, WPARAM atomParam, LPARAM, BOOL&)
{
    LastActivityCode = 270.0;
    // A return of 0 tells the starter the request was not taken, and the atom is left to it.
    if (m_refusingWakeUps) return 0;
    const ATOM atom = static_cast<ATOM>(atomParam);
    wchar_t text[1040]{};
    // If the name cannot be read, 0 is returned and the atom is not deleted. The text is copied
    // out before the delete because the name is gone afterwards.
    if (!GlobalGetAtomNameW(atom, text, static_cast<int>(std::size(text)))) return 0;
    GlobalDeleteAtom(atom);
    RecordForTest(L"wake-up", text);
    m_notedWakeUps.emplace_back(text);
    PostMessageW(m_frame.m_hWnd, WM_NULL, 0, 0);
    return kWakeUpTaken;
}

bool CFrameOpenRequests::HandleNotedWakeUp()
{
    // The flag keeps a nested call, made while one text is still being applied, from starting on
    // the next text out of order.
    if (m_handlingWakeUp || m_notedWakeUps.empty()) return false;
    LastActivityCode = 270.0;
    const std::wstring text = std::move(m_notedWakeUps.front());
    m_notedWakeUps.pop_front();
    m_handlingWakeUp = true;
    // The scope resets the flag on every way out of this method, including an exception, so one
    // stuck application cannot block all later wake-ups.
    struct HandlingScope {
        bool& handling;
        ~HandlingScope() { handling = false; }
    } scope{m_handlingWakeUp};
    // Within the guard the text is already off the queue, so this wake-up is dropped without
    // restoring or raising the frame.
    if (!m_recentlyWoken) {
        if (IsIconic(m_frame.m_hWnd)) PostMessageW(m_frame.m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        m_frame.RaiseAboveOthersOnce();
        ApplyWakeUpText(text.c_str());
    }
    LastActivityCode = 270.99;
    // True tells the loop to call again for the next noted text.
    return !m_notedWakeUps.empty();
}

void CFrameOpenRequests::ApplyWakeUpText(const wchar_t* text)
{
    CommandLine arguments(text, true);
    // Without the image-folder option, the free arguments joined by "|" become a path list as from
    // the command line; if there are none, nothing happens.
    if (!arguments.FindOption(L"i*mageFolder")) {
        const std::wstring free = arguments.GetPositionalArgument(false, false, L"|");
        if (!free.empty()) OpenPathList(free);
        return;
    }
    const std::wstring value = arguments.GetOptionValue(L"i*mageFolder");
    // The option given with no value opens the My Pictures folder.
    const std::wstring folder = value.empty() ? MyPicturesFolder() : value;
    if (!OpenPath(folder.c_str(), nullptr)) return;
    const std::wstring keepCopyFolder = arguments.GetOptionValue(L"c*opyFolder");
    // The keep-copy folder is set only after the image folder has opened.
    if (!keepCopyFolder.empty()) SetSecondaryFolder(keepCopyFolder.c_str());
    // The guard is set only when a folder was named explicitly, not for My Pictures.
    if (value.empty()) return;
    // Within the guard, further wake-ups only lose their atom: the shell may wake twice for one open.
    m_recentlyWoken = true;
    SetTimer(m_frame.m_hWnd, TIMER_FRAME_RECENTLY_WOKEN, kWakeUpGuardMs, nullptr);
}

LRESULT CFrameOpenRequests::OnRestartWithoutHardwareAcceleration(UINT, WPARAM, LPARAM, BOOL&)
{
    LastActivityCode = 266.0;
    HWND frame = m_frame.m_hWnd;
    // The box comes before anything else, so the user sees why the viewer restarts before it
    // closes.
    m_frame.ShowViewCursor();
    ShowMessageBox(frame, LoadUiString(kRestartString).c_str(), LoadUiString(kTitleString).c_str(), MB_ICONHAND);
    RegKey key;
    if (key.Open(HKEY_CURRENT_USER, AppSettings::KeyPath, KEY_WRITE) == ERROR_SUCCESS) key.SetDword(L"DisableHWA", 1);
    std::wstring parameters;
    // The open folders are passed on as quoted options: a folder C:\Pics gives  -i "C:\Pics".
    if (!m_frame.ImageFolderPath().Empty()) parameters += L" -i \"" + std::wstring(m_frame.ImageFolderPath().View()) + L"\"";
    if (!m_frame.KeepCopyFolderPath().Empty())
        parameters += L" -c \"" + std::wstring(m_frame.KeepCopyFolderPath().View()) + L"\"";
    // The instance event is closed before the new start, so the new start runs as the viewer
    // itself instead of handing its text to this closing frame. WM_CLOSE is only posted, so this
    // frame closes after the handler returns.
    CloseInstanceEvent();
    PostMessageW(frame, WM_CLOSE, 0, 0);
    StartProgram(parameters.c_str());
    return 0;
}
