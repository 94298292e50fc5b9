// Keep copy: the current picture with its companions and sidecar goes to the keep-copy folder,
// copied or moved by the copy queue's worker while the user browses on.
#include "Framework/ModalSeam.h"
#include "Framework/ResourceModule.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/core/ProcessState.h"
#include "Viewer/engine/files/EntryFiles.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/engine/files/KeepCopyFiles.h"
#include "Viewer/engine/list/FolderRecord.h"
#include <shlwapi.h>
#include <cstdio>

namespace {
constexpr UINT IDS_MOVE_CAPTION = 10137;
constexpr UINT IDS_FILE_IN_USE = 10138;
constexpr UINT IDS_REPLACE_CAPTION = 10141;
constexpr UINT IDS_REPLACE_FILE = 10142;
constexpr UINT IDS_COPY_CAPTION = 10020;
constexpr UINT IDS_PATH_TOO_LONG = 10314;

// "20240305_140709_0000_": the process's start time and the action's number, shared by every file
// of one action.
std::wstring NextPrefix()
{
    const SYSTEMTIME& t = ProgramStartTime;
    wchar_t prefix[32]{};
    _snwprintf(prefix, std::size(prefix) - 1, L"%04u%02u%02u_%02u%02u%02u_%04u_", t.wYear, t.wMonth, t.wDay, t.wHour,
               t.wMinute, t.wSecond, KeepCopyPrefixCounter++);
    return prefix;
}

// Keeps an entry marked as still queueing copies for the scope.
class QueueingScope {
public:
    explicit QueueingScope(CImageEntry& entry) : m_entry(entry) { m_entry.SetQueueingCopies(true); }
    QueueingScope(const QueueingScope&) = delete;
    QueueingScope& operator=(const QueueingScope&) = delete;
    ~QueueingScope() { m_entry.SetQueueingCopies(false); }

private:
    CImageEntry& m_entry;
};
}

std::wstring CImageEngine::GetKeepCopyFolderFor(const wchar_t* source)
{
    const std::wstring keepCopy = GetKeepCopyFolder();
    if (keepCopy.empty() || !AppSettings::PreserveSourceFolderHierarchy || !source) return keepCopy;
    wchar_t folder[MAX_PATH]{};
    if (wcslen(source) >= MAX_PATH || keepCopy.size() >= MAX_PATH) return {};
    wcscpy(folder, source);
    PathRemoveFileSpecW(folder);
    Bstr opened;
    m_scanner.GetFolder(&opened);
    wchar_t common[MAX_PATH]{};
    const int shared = opened.Empty() ? 0 : PathCommonPrefixW(opened.c_str(), folder, common);
    // Below the open folder the file keeps its subfolders; from another drive its whole path.
    const wchar_t* below = shared > 0 ? folder + shared : PathSkipRootW(folder);
    wchar_t target[MAX_PATH]{};
    wcscpy(target, keepCopy.c_str());
    if (below && *below && !PathAppendW(target, below)) return {};
    return target;
}

bool CImageEngine::FilesAreFree(const std::vector<std::wstring>& files)
{
    for (const std::wstring& file : files) {
        UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!handle) return false;
    }
    return true;
}

bool CImageEngine::AskToReplace(const std::wstring& target) const
{
    wchar_t text[2048];
    wnsprintfW(text, static_cast<int>(std::size(text)), LoadResourceString(IDS_REPLACE_FILE).c_str(), target.c_str());
    PostToFrame(WM_APP_SHOW_CURSOR, 0, 0);
    return ShowMessageBox(m_owner ? *m_owner : nullptr, text, LoadResourceString(IDS_REPLACE_CAPTION).c_str(),
                          MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

std::wstring CImageEngine::KeepCopyTargetFor(const std::wstring& file, const std::wstring& prefix)
{
    std::wstring target = GetKeepCopyFolderFor(file.c_str());
    if (target.empty()) return target;
    if (target.back() != L'\\') target += L'\\';
    return target + prefix + PathFindFileNameW(file.c_str());
}

void CImageEngine::TellPathTooLong(const std::wstring& path, bool move) const
{
    wchar_t text[2048];
    wnsprintfW(text, static_cast<int>(std::size(text)), LoadResourceString(IDS_PATH_TOO_LONG).c_str(), path.c_str());
    PostToFrame(WM_APP_SHOW_CURSOR, 0, 0);
    const std::wstring caption = LoadResourceString(move ? IDS_MOVE_CAPTION : IDS_COPY_CAPTION);
    ShowMessageBox(m_owner ? *m_owner : nullptr, text, caption.c_str(), MB_ICONHAND);
}

bool CImageEngine::KeepCopy(bool overwrite, bool move)
{
    EntryRef entry;
    std::vector<std::wstring> files;
    std::wstring sidecar;
    bool sidecarShared = false;
    uint64_t generation = 0;
    {
        CriticalSectionScope list(m_listLock);
        generation = m_generation;
        if (HasCurrent()) {
            entry = *m_current;
            files = EntryOwnFiles(*entry);
            sidecar = ExistingSidecarOf(*entry);
            sidecarShared = !sidecar.empty() && SidecarClaimedByOther(*entry);
        }
    }
    if (!entry) {
        PlayMessageBeep(MB_ICONEXCLAMATION);
        return false;
    }
    if (!sidecar.empty()) files.push_back(sidecar);
    const std::wstring prefix = AppSettings::EnableFilePrefixes ? NextPrefix() : std::wstring();
    if (move && !FilesAreFree(files)) {
        PostToFrame(WM_APP_SHOW_CURSOR, 0, 0);
        ShowMessageBox(m_owner ? *m_owner : nullptr, LoadResourceString(IDS_FILE_IN_USE).c_str(),
                       LoadResourceString(IDS_MOVE_CAPTION).c_str(), MB_ICONHAND);
        return false;
    }

    std::vector<std::wstring> targets;
    for (const std::wstring& file : files) {
        std::wstring target = KeepCopyTargetFor(file, prefix);
        // Without a target while a keep-copy folder is set, the file's own path or the folder made
        // from it passed the limit.
        if (target.empty() && GetKeepCopyFolder().empty()) return false;
        if (target.empty() || !FitsPathLimit(target)) {
            TellPathTooLong(target.empty() ? file : target, move);
            return false;
        }
        targets.push_back(std::move(target));
    }

    EntryRef going;
    {
        const QueueingScope queueing(*entry);
        // Every question is answered before anything is queued: the picture's files go together or
        // not at all. Only its sidecar may be left out, and the picture is still kept.
        std::vector<CopyJob> jobs;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::wstring& file = files[i];
            const std::wstring& target = targets[i];
            const bool isSidecar = file == sidecar;
            // A file that is its own target (the keep-copy folder is its folder) is kept already,
            // but a move must not delete the only copy.
            if (IsSameFile(file, target)) {
                if (move && !isSidecar) return false;
                continue;
            }
            // A target that a queued job is still to write is there as much as one on the disk.
            const bool exists = PathFileExistsW(target.c_str()) || m_copyQueue.Claims(target);
            const bool agreed = overwrite || (exists && AskToReplace(target));
            if (exists && !agreed) {
                if (isSidecar) continue;
                return false;
            }
            // A sidecar that another listed picture has too stays for that picture.
            jobs.push_back(CopyJob{.source = file,
                                   .target = target,
                                   .move = move && !(isSidecar && sidecarShared),
                                   .replace = agreed,
                                   .listGeneration = generation});
        }
        if (move) {
            // The replace question's modal loop serves the frame's timers and deferred opens, which
            // may have listed the folder anew meanwhile: the entry that leaves the list is the one
            // listed now for the files that go, and a failed job lists them again in that list.
            CriticalSectionScope list(m_listLock);
            going = entry;
            if (FindListed(entry.Get()) == m_entries.end()) {
                const std::vector<EntryRef> listedAgain = ListedEntriesOfFile(*entry);
                going = listedAgain.empty() ? EntryRef() : listedAgain.front();
            }
            if (going)
                for (CopyJob& job : jobs) job.listGeneration = m_generation;
        }
        if (FAILED(m_copyQueue.EnqueuePicture(entry.Get(), std::move(jobs)))) return false;
    }
    if (!move) return true;
    EntryRef shown;
    bool listed = false;
    if (going) {
        // The loop may also have moved to another picture: that one stays current.
        CriticalSectionScope list(m_listLock);
        if (HasCurrent()) shown = *m_current;
        listed = MakeCurrentAgain(going.Get());
    }
    if (listed) {
        RemoveCurrentEntry();
        if (shown && shown != going) {
            CriticalSectionScope list(m_listLock);
            MakeCurrentAgain(shown.Get());
        }
    }
    // A job that failed before the picture had left the list left its file where it was.
    ListAgainMovesFailedWhileListed();
    return true;
}

void CImageEngine::ListAgainAfterFailedMove(CImageEntry* entry, const std::wstring& source, uint64_t generation)
{
    {
        CriticalSectionScope list(m_listLock);
        if (generation != m_generation) return;
        // Not yet out of the list: the move takes it out after this, and then lists the file again.
        if (!ListedEntriesOfFile(*entry).empty()) {
            m_movesFailedWhileListed.emplace_back(EntryRef(entry), source);
            return;
        }
    }
    ListFileAgain(source, generation);
}

void CImageEngine::ListAgainMovesFailedWhileListed()
{
    std::vector<std::wstring> sources;
    uint64_t generation = 0;
    {
        CriticalSectionScope list(m_listLock);
        generation = m_generation;
        std::erase_if(m_movesFailedWhileListed, [&](const std::pair<EntryRef, std::wstring>& failed) {
            if (!ListedEntriesOfFile(*failed.first).empty()) return false;
            sources.push_back(failed.second);
            return true;
        });
    }
    for (const std::wstring& source : sources) ListFileAgain(source, generation);
}

void CImageEngine::ListFileAgain(const std::wstring& path, uint64_t generation)
{
    const WIN32_FILE_ATTRIBUTE_DATA data = QueryFileData(path.c_str());
    if (data.dwFileAttributes == INVALID_FILE_ATTRIBUTES) return;
    ListFile(path.c_str(), data, false, nullptr, generation);
}
