#include "Viewer/engine/files/KeepCopyFiles.h"
#include "Framework/FileSeam.h"
#include "Framework/UniqueHandle.h"
#include <shlobj.h>
#include <shlwapi.h>

namespace {
bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& information)
{
    UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file && GetFileInformationByHandle(file.Get(), &information);
}

std::wstring FolderOf(const std::wstring& path)
{
    std::wstring folder = path;
    PathRemoveFileSpecW(folder.data());
    folder.resize(wcslen(folder.c_str()));
    return folder;
}

DWORD CreateFolderOf(const std::wstring& target)
{
    const int created = SHCreateDirectory(nullptr, FolderOf(target).c_str());
    return created == ERROR_SUCCESS || created == ERROR_ALREADY_EXISTS ? ERROR_SUCCESS : static_cast<DWORD>(created);
}

// Only a target the user agreed to replace is replaced: a file that took the name since the job was
// queued (another program's, or another job's) stays, and the rename fails.
DWORD CopyThroughTemporary(const std::wstring& source, const std::wstring& target, bool replace)
{
    wchar_t temporary[MAX_PATH]{};
    if (!GetTempFileNameW(FolderOf(target).c_str(), L"lfk", 0, temporary)) return GetLastError();
    DWORD error = ERROR_SUCCESS;
    if (!CopyFileW(source.c_str(), temporary, FALSE)) error = GetLastError();
    if (error == ERROR_SUCCESS) error = FlushFileToDisk(temporary);
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (error == ERROR_SUCCESS && !RenameFile(temporary, target.c_str(), flags)) error = GetLastError();
    if (error != ERROR_SUCCESS) DeleteFileW(temporary);
    return error;
}

// A source opened for deleting: the mark set on it deletes the file once its last handle closes.
DWORD OpenForDeleting(const std::wstring& source, UniqueHandle& opened)
{
    opened = UniqueHandle(CreateFileW(source.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    return opened ? ERROR_SUCCESS : GetLastError();
}

bool MarkDeleted(HANDLE file, bool deleted)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

// One try at deleting every source: each is opened first, and marked only when all are open; a mark
// that fails takes the marks made before it back.
DWORD TryDeletingTogether(const std::vector<std::wstring>& sources, std::wstring& failed)
{
    std::vector<UniqueHandle> opened(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        if (const DWORD error = OpenForDeleting(sources[i], opened[i])) {
            failed = sources[i];
            return error;
        }
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        if (MarkDeleted(opened[i].Get(), true)) continue;
        const DWORD error = GetLastError();
        failed = sources[i];
        while (i-- > 0) MarkDeleted(opened[i].Get(), false);
        return error;
    }
    return ERROR_SUCCESS;
}
}

bool IsSameFile(const std::wstring& first, const std::wstring& second)
{
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return FileIdentity(first, a) && FileIdentity(second, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool FitsPathLimit(const std::wstring& target)
{
    // The temporary file's name: a backslash, the prefix, four hexadecimal digits and ".tmp".
    constexpr size_t TemporaryName = 12;
    return target.size() < MAX_PATH && FolderOf(target).size() + TemporaryName < MAX_PATH;
}

DWORD CopyToTarget(const std::wstring& source, const std::wstring& target, bool replace)
{
    if (const DWORD error = CreateFolderOf(target)) return error;
    // Copying a file onto itself through a temporary name would succeed, and a move would then
    // delete the only copy.
    if (IsSameFile(source, target)) return ERROR_SUCCESS;
    return CopyThroughTemporary(source, target, replace);
}

DWORD DeleteSourcesTogether(const std::vector<std::wstring>& sources, const std::function<void()>& pause,
                            std::wstring& failed)
{
    constexpr int Attempts = 50;
    for (int attempt = 1;; ++attempt) {
        const DWORD error = TryDeletingTogether(sources, failed);
        if (error != ERROR_SHARING_VIOLATION || attempt == Attempts) return error;
        pause();
    }
}
