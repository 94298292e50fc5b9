/*
 * Finds a file that shares a base path's name whatever its extension: a wildcard search lists
 * candidates, each is checked exactly against the base name, and accept has the last word.
 */
#include "Viewer/imaging/BaseNameFiles.h"
#include <windows.h>
#include <shlwapi.h>
#include <memory>

std::wstring FindFileOfBaseName(const std::wstring& basePath, const std::function<bool(const std::wstring& path)>& accept)
{
    WIN32_FIND_DATAW found{};
    const HANDLE first = FindFirstFileW((basePath + L".*").c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) return {};
    const std::unique_ptr<void, decltype(&FindClose)> search(first, &FindClose);
    const wchar_t* baseName = PathFindFileNameW(basePath.c_str());
    const std::wstring folder(basePath.c_str(), baseName);
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring name(found.cFileName, PathFindExtensionW(found.cFileName));
        // The wildcard also matches longer names: for base "photo", "photo.raw.jpg" strips to
        // "photo.raw" and is skipped.
        if (CompareStringOrdinal(name.c_str(), -1, baseName, -1, TRUE) != CSTR_EQUAL) continue;
        const std::wstring path = folder + found.cFileName;
        if (accept(path)) return path;
    } while (FindNextFileW(search.get(), &found));
    return {};
}
