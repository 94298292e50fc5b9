/*
 * Builds the file data a folder record keeps: a lookup made now, a marker for files that vanished,
 * and a canonical path.
 */
#include "Viewer/engine/list/FolderRecord.h"
#include <shlwapi.h>

WIN32_FILE_ATTRIBUTE_DATA VanishedFileData() noexcept
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.ftCreationTime.dwLowDateTime = 0xffffffff;
    data.ftCreationTime.dwHighDateTime = 0xffffffff;
    return data;
}

WIN32_FILE_ATTRIBUTE_DATA QueryFileData(const wchar_t* path) noexcept
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return VanishedFileData();
    return data;
}

Bstr CanonicalPath(const wchar_t* path)
{
    // PathCanonicalizeW writes into this MAX_PATH buffer; a path that fails is kept as given.
    wchar_t canonical[MAX_PATH];
    if (PathCanonicalizeW(canonical, path)) return Bstr(canonical);
    return Bstr(path);
}
