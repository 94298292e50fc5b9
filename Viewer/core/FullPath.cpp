#include "Viewer/core/FullPath.h"
#include <windows.h>

namespace {
// The path a system function makes of path, asked first for the room it needs (ask(buffer, size)
// returns the length written, or the room needed when the buffer is too small); path as it is when
// the function cannot make it.
template <class Ask>
std::wstring MadeBySystem(const std::wstring& path, Ask ask)
{
    const DWORD needed = ask(nullptr, 0);
    if (needed == 0) return path;
    std::wstring made(needed, L'\0');
    const DWORD length = ask(made.data(), needed);
    if (length == 0 || length >= needed) return path;
    made.resize(length);
    return made;
}
}

std::wstring FullPathName(const std::wstring& path)
{
    return MadeBySystem(path, [&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
}

std::wstring ExtendedLengthPath(const std::wstring& path)
{
    if (path.rfind(L"\\\\?\\", 0) == 0) return path;
    const std::wstring full = FullPathName(path);
    if (full.rfind(L"\\\\.\\", 0) == 0) return L"\\\\?\\" + full.substr(4);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring LongPathName(const std::wstring& path)
{
    if (path.find(L'~') == std::wstring::npos) return path;
    return MadeBySystem(path, [&](wchar_t* buffer, DWORD size) {
        return GetLongPathNameW(path.c_str(), buffer, size);
    });
}
