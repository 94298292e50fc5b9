/*
 * Builds a picture's path lists from one copy of its name: each extension is joined to the base
 * path, and the ".xmp" sidecar is added only when it exists on disk at the time of the call.
 */
#include "Viewer/engine/files/EntryFiles.h"
#include "Viewer/engine/list/ExtensionList.h"
#include <shlwapi.h>

std::vector<std::wstring> EntryOwnFiles(const CImageEntry& entry)
{
    const EntryName name = entry.CopyName();
    std::vector<std::wstring> paths;
    ForEachExtension(name.extensions.View(), [&](std::wstring_view extension) {
        paths.push_back(name.basePath + L"." + std::wstring(extension));
    });
    return paths;
}

std::wstring ExistingSidecarOf(const CImageEntry& entry)
{
    std::wstring sidecar = entry.CopyName().basePath + L".xmp";
    return PathFileExistsW(sidecar.c_str()) ? sidecar : std::wstring();
}

std::vector<std::wstring> EntryFilesWithSidecar(const CImageEntry& entry)
{
    std::vector<std::wstring> paths = EntryOwnFiles(entry);
    if (std::wstring sidecar = ExistingSidecarOf(entry); !sidecar.empty()) paths.push_back(std::move(sidecar));
    return paths;
}
