/*
 * Turns a picture entry's base path and its semicolon-separated extension list into its companion
 * files: full paths picked by index, or bare file names for display.
 */
#include "Viewer/dialogs/CompanionFiles.h"
#include "Viewer/engine/ImageEntry.h"
#include <algorithm>

namespace {
// Splits the list at each ';' and drops empty pieces, so "jpg;;nef" gives {jpg, nef}. The loop
// allows start to equal the size so the last piece is read; an empty list gives no tokens.
std::vector<std::wstring> Extensions(const EntryName& name)
{
    std::vector<std::wstring> tokens;
    const std::wstring_view list = name.extensions.View();
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(L';', start), list.size());
        if (end > start) tokens.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}
}

std::wstring CompanionFilePath(const CImageEntry* entry, size_t k)
{
    if (!entry) return {};
    const EntryName name = entry->CopyName();
    const std::vector<std::wstring> extensions = Extensions(name);
    // A null entry or an index past the tokens gives an empty path, which callers treat as no
    // file.
    if (k >= extensions.size()) return {};
    return name.basePath + L"." + extensions[k];
}

std::vector<std::wstring> CompanionFileNames(const CImageEntry* entry)
{
    std::vector<std::wstring> names;
    if (!entry) return names;
    const EntryName name = entry->CopyName();
    // With no backslash, find_last_of returns npos, and npos + 1 wraps to 0, so the whole base
    // path is kept.
    const std::wstring file = name.basePath.substr(name.basePath.find_last_of(L'\\') + 1);
    for (const std::wstring& extension : Extensions(name)) names.push_back(file + L"." + extension);
    return names;
}
