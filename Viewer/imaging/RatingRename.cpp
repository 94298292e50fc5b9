#include "Viewer/imaging/RatingRename.h"
#include "Framework/FileSeam.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/imaging/BaseNameFiles.h"
#include "Viewer/imaging/WriterMessage.h"
#include <shlwapi.h>
#include <vector>

namespace {
constexpr UINT WriterCaptionStringId = 10174;
constexpr UINT TargetExistsStringId = 10182;
constexpr UINT MoveFailedStringId = 10183;
constexpr size_t MaxKeptCharacters = 519;

bool HasRatingPrefix(const std::wstring& name)
{
    return name.size() >= 3 && name[0] == L'{' && name[1] >= L'0' && name[1] <= L'9' && name[2] == L'}';
}

bool IsSidecar(const std::wstring& extension)
{
    return StrCmpIW(extension.c_str(), L"xmp") == 0;
}

// One file of the picture: where it is and where it goes; a shared sidecar is copied.
struct RenamedFile {
    std::wstring from;
    std::wstring to;
    bool picture;
    bool copied;
};

// The picture's files that exist, the list's extensions in order and the sidecar last.
std::vector<RenamedFile> FilesToRename(const std::wstring& basePath, const std::wstring& newBasePath,
                                       const std::wstring& extensions, bool sidecarShared)
{
    std::vector<std::wstring> renamed;
    size_t start = 0;
    while (start <= extensions.size()) {
        size_t end = extensions.find(L';', start);
        if (end == std::wstring::npos) end = extensions.size();
        if (end > start) renamed.push_back(extensions.substr(start, end - start));
        start = end + 1;
    }
    renamed.push_back(L"xmp");
    std::vector<RenamedFile> files;
    for (const std::wstring& extension : renamed) {
        const std::wstring from = basePath + L"." + extension;
        if (QueryFileAttributes(from.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        const bool sidecar = IsSidecar(extension);
        files.push_back({from, newBasePath + L"." + extension, !sidecar, sidecar && sidecarShared});
    }
    return files;
}

// Why the file cannot go to its new path now; 0 when it can. A file open without delete sharing
// (a raw editor, a sync client, a decode of this viewer's own) cannot be moved.
DWORD WhyNotMovable(const RenamedFile& file)
{
    if (file.to.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    if (file.copied) return 0;
    const UniqueHandle opened(CreateFileW(file.from.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
    return opened ? 0 : GetLastError();
}

bool Carry(const RenamedFile& file)
{
    return file.copied ? CopyFileW(file.from.c_str(), file.to.c_str(), TRUE) != FALSE
                       : RenameFile(file.from.c_str(), file.to.c_str(), 0) != FALSE;
}

// Puts a carried file back; false, with the message, when it stays under the new name.
bool Undo(const RenamedFile& file, const HWND* owner)
{
    if (file.copied) return DeleteFileW(file.to.c_str()) != FALSE;
    if (RenameFile(file.to.c_str(), file.from.c_str(), 0)) return true;
    const DWORD error = GetLastError();
    ShowWriterMessage(owner, WriterCaptionStringId, MB_ICONERROR, MoveFailedStringId, file.to.c_str(), file.from.c_str(),
                      error);
    return false;
}
}

std::wstring MakeRatingPrefixedName(const std::wstring& basePath, int rating)
{
    if (basePath.size() < 4) return {};
    const std::wstring kept = basePath.substr(0, MaxKeptCharacters);
    const size_t nameStart = PathFindFileNameW(kept.c_str()) - kept.c_str();
    if (nameStart >= kept.size()) return {};
    std::wstring name = kept.substr(nameStart);
    if (HasRatingPrefix(name)) name.erase(0, 3);
    if (rating >= 1 && rating <= 9) name = L"{" + std::to_wstring(rating) + L"}" + name;
    return kept.substr(0, nameStart) + name;
}

bool RenameWithRatingPrefix(const std::wstring& basePath, const std::wstring& newBasePath,
                            const std::wstring& extensions, const RatingRenameHooks& hooks)
{
    const std::vector<RenamedFile> files = FilesToRename(basePath, newBasePath, extensions, hooks.sidecarShared);
    if (files.empty()) return false;
    // Another picture's file of the new name, whatever its extension: the renamed files would join it.
    const std::wstring taken = FindFileOfBaseName(newBasePath, [](const std::wstring&) { return true; });
    if (!taken.empty()) {
        ShowWriterMessage(hooks.owner, WriterCaptionStringId, MB_ICONERROR, TargetExistsStringId, taken.c_str());
        return false;
    }
    for (const RenamedFile& file : files) {
        const DWORD error = WhyNotMovable(file);
        if (error == 0) continue;
        ShowWriterMessage(hooks.owner, WriterCaptionStringId, MB_ICONERROR, MoveFailedStringId, file.from.c_str(),
                          file.to.c_str(), error);
        return false;
    }
    // Whatever opens a file between the look and its move fails the move: the files moved so far go
    // back, so that the picture never lies under two names.
    for (size_t done = 0; done < files.size(); ++done) {
        const RenamedFile& file = files[done];
        if (file.picture && hooks.announce) hooks.announce(file.to);
        if (Carry(file)) continue;
        const DWORD error = GetLastError();
        if (file.picture && hooks.withdraw) hooks.withdraw(file.to);
        ShowWriterMessage(hooks.owner, WriterCaptionStringId, MB_ICONERROR, MoveFailedStringId, file.from.c_str(),
                          file.to.c_str(), error);
        while (done-- > 0) Undo(files[done], hooks.owner);
        return false;
    }
    return true;
}
