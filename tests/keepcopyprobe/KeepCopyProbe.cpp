// keepcopyprobe <source> <target> copy|move: one keep-copy job, onto a target that is not there; the
// exit code is its Win32 error.
#include "Viewer/engine/files/KeepCopyFiles.h"
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) return ERROR_BAD_ARGUMENTS;
    DWORD error = CopyToTarget(argv[1], argv[2], false);
    std::wstring failed;
    if (error == ERROR_SUCCESS && std::wcscmp(argv[3], L"move") == 0)
        error = DeleteSourcesTogether({argv[1]}, [] { Sleep(100); }, failed);
    return static_cast<int>(error);
}
