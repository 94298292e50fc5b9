// Delete: the current picture with its companions and sidecar goes to the Recycle Bin, or is deleted
// for good, through the shell's file operation, which asks the user in its own words.
#include "Framework/ModalSeam.h"
#include "Framework/ResourceModule.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/engine/files/EntryFiles.h"
#include "Viewer/engine/ImageEngine.h"
#include <shellapi.h>
#include <shlwapi.h>
#include <algorithm>

namespace {
constexpr UINT IDS_COPIES_PENDING = 10139;
constexpr UINT IDS_DELETE_CAPTION = 10140;
constexpr DWORD PendingRetryPause = 500;

// The shell's list of paths: each ended by a NUL, and one more NUL at the end.
std::wstring ShellPathList(const std::vector<std::wstring>& paths)
{
    std::wstring list;
    for (const std::wstring& path : paths) {
        list += path;
        list += L'\0';
    }
    list += L'\0';
    return list;
}
}

bool CImageEngine::OwnFilesLeft(const CImageEntry& entry)
{
    const std::vector<std::wstring> files = EntryOwnFiles(entry);
    return std::ranges::any_of(files, [](const std::wstring& file) { return PathFileExistsW(file.c_str()) != FALSE; });
}

bool CImageEngine::DeleteOrMoveCurrent(bool recycle)
{
    EntryRef entry;
    {
        CriticalSectionScope list(m_listLock);
        if (HasCurrent()) entry = *m_current;
    }
    if (!entry) return false;
    const HWND frame = m_owner ? *m_owner : nullptr;
    // Asked without the list lock: the copy worker may need it to finish the very jobs waited for.
    // Jobs of other entries may read the files too: those of another page of a multi-page file, or
    // of the entry the file had before its folder was listed anew.
    while (entry->CopiesPending() || m_copyQueue.Reads(EntryFilesWithSidecar(*entry))) {
        PostToFrame(WM_APP_SHOW_CURSOR, 0, 0);
        if (ShowMessageBox(frame, LoadResourceString(IDS_COPIES_PENDING).c_str(),
                           LoadResourceString(IDS_DELETE_CAPTION).c_str(),
                           MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            return false;
        Sleep(PendingRetryPause);
    }

    // The files are named once, under the list lock, and the shell is given those names: the user is
    // asked about them, and nothing named after the question is deleted.
    std::vector<std::wstring> files;
    {
        CriticalSectionScope list(m_listLock);
        if (!HasCurrent() || *m_current != entry) return false;
        files = EntryOwnFiles(*entry);
        // A sidecar that another listed picture has too stays for that picture.
        if (std::wstring sidecar = ExistingSidecarOf(*entry); !sidecar.empty() && !SidecarClaimedByOther(*entry))
            files.push_back(std::move(sidecar));
    }
    std::erase_if(files, [](const std::wstring& file) { return !PathFileExistsW(file.c_str()); });
    if (files.empty()) return false;
    const std::wstring from = ShellPathList(files);
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = frame;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_WANTNUKEWARNING | (recycle ? FOF_ALLOWUNDO : 0);
    // The shell's questions are a modal loop that serves the frame's timers, posted commands and
    // sent messages (a slideshow step, a deferred open, a logoff), which take the list lock and wait
    // for decodes that need it: no lock is held across them.
    if (frame) EnableWindow(frame, FALSE);
    PostToFrame(WM_APP_SHOW_CURSOR, 0, 0);
    const int result = RunShellFileOperation(&operation);
    if (frame) EnableWindow(frame, TRUE);

    EntryRef going, shown;
    {
        CriticalSectionScope list(m_listLock);
        // Declined or failed: the entry stays while one of its picture files is still there, under
        // its name now (the rating writer may have renamed it meanwhile, and the shell then found
        // nothing at the names it was given); a sidecar left behind does not keep it.
        const bool gone = (result == 0 && !operation.fAnyOperationsAborted) || !OwnFilesLeft(*entry);
        if (!gone) return false;
        // The loop may also have emptied the list or listed a folder anew: the entry that leaves the
        // list is the one whose files went, or the one listed since for the same file, and the
        // picture the loop moved to stays current.
        going = entry;
        if (FindListed(entry.Get()) == m_entries.end()) {
            const std::vector<EntryRef> listedAgain = ListedEntriesOfFile(*entry);
            going = listedAgain.empty() || OwnFilesLeft(*listedAgain.front()) ? EntryRef() : listedAgain.front();
        }
        if (!going) return true;
        if (HasCurrent()) shown = *m_current;
        MakeCurrentAgain(going.Get());
    }
    // Outside the list lock: the removal waits for a decode of the entry that may need the lock.
    RemoveCurrentEntry();
    if (shown && shown != going) {
        CriticalSectionScope list(m_listLock);
        MakeCurrentAgain(shown.Get());
    }
    return true;
}
