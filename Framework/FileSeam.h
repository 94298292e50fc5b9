#pragma once
// The one seam for the file-system steps by which the program creates, replaces and moves a user's
// files: whether a file is there, writing its bytes, flushing them to the disk and renaming. The
// program calls these functions; a test replaces them for its scope to record the steps or to make
// one fail as a full disk, a network that goes away or another program would, which the platform
// here cannot be made to do on a real file (the tests may run as the administrator, whom no
// attribute or permission stops).
#include <windows.h>
#include <functional>

// GetFileAttributesW; INVALID_FILE_ATTRIBUTES with the last error set when the file cannot be asked.
DWORD QueryFileAttributes(const wchar_t* path);
// WriteFile of the whole buffer at the file's position; FALSE with the last error when it failed
// or wrote less.
BOOL WriteFileData(HANDLE file, const void* data, DWORD size);
// Writes the file's data through to the disk, so that a power cut or a pulled card after the next
// rename finds it whole. A read-only file is opened for writing for that moment only. ERROR_SUCCESS
// or the Win32 error.
DWORD FlushFileToDisk(const wchar_t* path);
// MoveFileExW with the flags.
BOOL RenameFile(const wchar_t* from, const wchar_t* to, DWORD flags);

// Replacements; an empty one leaves the real call in place.
struct FileSeam {
    std::function<DWORD(const wchar_t* path)> attributes;
    std::function<BOOL(HANDLE file, const void* data, DWORD size)> write;
    std::function<DWORD(const wchar_t* path)> flush;
    std::function<BOOL(const wchar_t* from, const wchar_t* to, DWORD flags)> rename;
};

// Installs replacements for its lifetime and puts the previous ones back after.
class ScopedFileSeam {
public:
    explicit ScopedFileSeam(FileSeam replacement);
    ScopedFileSeam(const ScopedFileSeam&) = delete;
    ScopedFileSeam& operator=(const ScopedFileSeam&) = delete;
    ~ScopedFileSeam();

private:
    FileSeam m_previous;
};
