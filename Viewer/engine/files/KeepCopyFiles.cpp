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

// A move's source may be open for a moment elsewhere (the viewer's own decode of it, a virus scanner):
// its delete is tried again for a while before the move is reported as not done.
DWORD DeleteSource(const std::wstring& source)
{
    constexpr int Attempts = 50;
    constexpr DWORD Pause = 100;
    for (int attempt = 1;; ++attempt) {
        if (DeleteFileW(source.c_str())) return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION || attempt == Attempts) return error;
        Sleep(Pause);
    }
}
}

bool IsSameFile(const std::wstring& first, const std::wstring& second)
{
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return FileIdentity(first, a) && FileIdentity(second, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

DWORD CopyOrMoveFile(const std::wstring& source, const std::wstring& target, bool move, bool replace)
{
    if (const DWORD error = CreateFolderOf(target)) return error;
    // Copying a file onto itself through a temporary name would succeed, and a move would then
    // delete the only copy.
    if (IsSameFile(source, target)) return ERROR_SUCCESS;
    if (const DWORD error = CopyThroughTemporary(source, target, replace)) return error;
    return move ? DeleteSource(source) : ERROR_SUCCESS;
}
