/*
 * Routes each file-system step through a replacement held in one process-wide slot, and falls back
 * to the real Win32 call when that replacement is empty. ScopedFileSeam swaps a whole set in and
 * puts the previous set back.
 */
#include "Framework/FileSeam.h"
#include "Framework/SeamSlot.h"
#include "Framework/UniqueHandle.h"
#include <utility>

namespace {
SeamSlot<FileSeam>& Slot()
{
    static SeamSlot<FileSeam> slot{LockRank::FileSeam};
    return slot;
}
}

DWORD QueryFileAttributes(const wchar_t* path)
{
    if (auto replaced = Slot().Get(&FileSeam::attributes)) return replaced(path);
    return GetFileAttributesW(path);
}

BOOL WriteFileData(HANDLE file, const void* data, DWORD size)
{
    if (auto replaced = Slot().Get(&FileSeam::write)) return replaced(file, data, size);
    DWORD written = 0;
    if (!WriteFile(file, data, size, &written, nullptr)) return FALSE;
    // A short write becomes a failure with ERROR_WRITE_FAULT, so callers test a single BOOL.
    if (written == size) return TRUE;
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
}

DWORD FlushFileToDisk(const wchar_t* path)
{
    if (auto replaced = Slot().Get(&FileSeam::flush)) return replaced(path);
    const DWORD attributes = GetFileAttributesW(path);
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    // A read-only file cannot be opened for writing, so the attribute is lifted for the flush.
    // When the attributes cannot be read, CreateFileW reports that error instead.
    if (readOnly) SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    DWORD error = ERROR_SUCCESS;
    {
        const UniqueHandle file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file || !FlushFileBuffers(file.Get())) error = GetLastError();
    }
    if (readOnly) SetFileAttributesW(path, attributes);
    return error;
}

BOOL RenameFile(const wchar_t* from, const wchar_t* to, DWORD flags)
{
    if (auto replaced = Slot().Get(&FileSeam::rename)) return replaced(from, to, flags);
    return MoveFileExW(from, to, flags);
}

ScopedFileSeam::ScopedFileSeam(FileSeam replacement)
    : m_previous(Slot().Exchange(std::move(replacement)))
{
}

ScopedFileSeam::~ScopedFileSeam()
{
    // Each scope restores what it replaced, so nested scopes must end in reverse order to leave
    // the first set in place.
    Slot().Exchange(std::move(m_previous));
}
