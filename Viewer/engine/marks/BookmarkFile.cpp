#include "Viewer/engine/marks/BookmarkFile.h"
#include <shlwapi.h>
#include <algorithm>
#include <cstdio>
#include <set>
#include "Framework/FileSeam.h"
#include "Framework/HResultError.h"
#include "Framework/ModalSeam.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/core/FullPath.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/engine/list/NaturalOrder.h"
#include "Viewer/engine/marks/TextFileReader.h"
#include "Viewer/imaging/BaseNameFiles.h"
#include "Viewer/imaging/SiblingPath.h"
#include "Viewer/imaging/WriterMessage.h"

namespace {

constexpr wchar_t DefaultFileName[] = L"Bookmarks.lmf";
constexpr wchar_t SaveCaption[] = L"Lumenfold - Save Bookmarks";
constexpr wchar_t CannotHoldText[] =
    L"Cannot write to bookmark file or media. Make sure that no other user has the same folder open, that the media "
    L"is writable and that you have the proper write credentials.";
constexpr wchar_t CannotCreateText[] =
    L"Cannot write to media. Make sure the media is writable and that you have the proper write credentials.";
constexpr wchar_t CannotWriteText[] = L"Cannot write to media. Make sure there is enough free space.";
// "The bookmark file %ls cannot be read ... saved in %ls ...": the unreadable file, the new one.
constexpr UINT SavedBesideText = 10330;
// "The bookmark file %ls cannot be read ... could not be saved beside it (error 0x%08X)."
constexpr UINT NotSavedBesideText = 10331;
// How many numbered names beside an unreadable file are tried for its bookmarks.
constexpr unsigned BesideNames = 1000;

const HRESULT Corrupt = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
const HRESULT Cancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// The main window shows its mouse cursor again first, so that the box never appears under a hidden
// cursor. Only the window's thread shows a box: the rating writer moves a renamed picture's bookmark
// from its own thread, where a box owned by the window would join the two threads' input while the
// window may be waiting for the writer. From there the text is handed to the window's thread, and
// the answer is Cancel.
int ShowSaveBox(HWND owner, const wchar_t* text, UINT type)
{
    const bool window = owner && IsWindow(owner);
    if (window && GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId()) {
        HandWriterMessage(owner, text, SaveCaption, type & MB_ICONMASK);
        return IDCANCEL;
    }
    if (window) PostMessageW(owner, WM_APP_SHOW_CURSOR, 0, 0);
    return ShowMessageBox(owner, text, SaveCaption, type);
}

bool AskRetry(HWND owner, const wchar_t* text)
{
    return ShowSaveBox(owner, text, MB_RETRYCANCEL | MB_ICONHAND) == IDRETRY;
}

std::wstring FileContent(const std::vector<BookmarkRecord>& records)
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    std::wstring content = L"\xFEFF" + BookmarkHeaderLine(now) + L"\r\n";
    for (const BookmarkRecord& record : records) content += record.key + L";" + record.name + L"\r\n";
    return content;
}

// Writes the whole content from the start of the file, asking again after every failure.
bool WriteAll(HWND owner, HANDLE file, const std::wstring& content)
{
    const DWORD bytes = DWORD(content.size() * sizeof(wchar_t));
    for (;;) {
        DWORD written = 0;
        LARGE_INTEGER start{};
        // A retry starts over, so that a half-written first try leaves nothing behind.
        if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file) &&
            WriteFile(file, content.data(), bytes, &written, nullptr) && written == bytes && FlushFileBuffers(file))
            return true;
        if (!AskRetry(owner, CannotWriteText)) return false;
    }
}

// The file's lines as they are now, asking the user while the file exists but cannot be read.
HRESULT ReadNow(HWND owner, const wchar_t* path, BookmarkKeyTable& keys)
{
    for (;;) {
        const HRESULT hr = ReadBookmarkFile(path, keys);
        if (hr == S_OK || hr == S_FALSE || hr == Corrupt) return hr;
        if (!AskRetry(owner, CannotHoldText)) return Cancelled;
    }
}

// The first free name beside the file: "Bookmarks (2).lmf", "Bookmarks (3).lmf", ...; empty when
// none is.
std::wstring FreeNameBeside(const std::wstring& path)
{
    const size_t extension = PathFindExtensionW(path.c_str()) - path.c_str();
    for (unsigned n = 2; n < BesideNames; ++n) {
        const std::wstring name =
            path.substr(0, extension) + L" (" + std::to_wstring(n) + L")" + path.substr(extension);
        if (QueryFileAttributes(name.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
            return name;
    }
    return {};
}

HRESULT WriteBookmarks(HWND owner, const wchar_t* path, std::vector<BookmarkRecord> records,
                       const std::wstring& temporaryPath, bool askAtReplace);

// The file at path holds something that is not a bookmark file, and is never overwritten: the
// session's bookmarks go into a new file beside it, and the user is told where, or that they could
// not be kept. Nothing is written, and nothing said, when there are no bookmarks to keep; nothing
// more is said when the user was asked about the new file and cancelled.
void SaveBeside(HWND owner, const std::wstring& path, std::vector<BookmarkRecord> records)
{
    if (records.empty()) return;
    const std::wstring beside = FreeNameBeside(path);
    const HRESULT saved = beside.empty() ? HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)
                                         : WriteBookmarks(owner, beside.c_str(), std::move(records), {}, false);
    if (saved == Cancelled) return;
    wchar_t text[2048] = L"";
    if (saved == S_OK)
        swprintf(text, std::size(text), LoadUiString(SavedBesideText).c_str(), path.c_str(), beside.c_str());
    else
        swprintf(text, std::size(text), LoadUiString(NotSavedBesideText).c_str(), path.c_str(), unsigned(saved));
    ShowSaveBox(owner, text, saved == S_OK ? MB_ICONEXCLAMATION : MB_ICONERROR);
}

// askAtReplace: a replace that fails asks Retry or Cancel as every other step does; else its error
// is returned.
HRESULT WriteBookmarks(HWND owner, const wchar_t* path, std::vector<BookmarkRecord> records,
                       const std::wstring& temporaryPath, bool askAtReplace)
{
    return CatchAsHResult([&] {
        BookmarkKeyTable existing;
        if (ReadBookmarkFile(path, existing) == Corrupt) {
            SaveBeside(owner, path, std::move(records));
            return Corrupt;
        }
        std::stable_sort(records.begin(), records.end(),
                         [](const BookmarkRecord& a, const BookmarkRecord& b) { return NaturalNameLess()(a.name, b.name); });
        const std::wstring content = FileContent(records);

        // Held without sharing while the new file is written, so that nobody else changes it meanwhile.
        UniqueHandle held;
        for (;;) {
            const HANDLE opened = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            const DWORD error = GetLastError();
            held = UniqueHandle(opened);
            if (held || error == ERROR_FILE_NOT_FOUND) break;
            if (!AskRetry(owner, CannotHoldText)) return Cancelled;
        }
        const std::wstring temporary = temporaryPath.empty() ? MakeSiblingPath(path) : temporaryPath;
        UniqueHandle file;
        for (;;) {
            file = UniqueHandle(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file) break;
            if (!AskRetry(owner, CannotCreateText)) return Cancelled;
        }
        const bool written = WriteAll(owner, file.Get(), content);
        file.Close();
        held.Close();
        if (!written) {
            DeleteFileW(temporary.c_str());
            return Cancelled;
        }
        // Another program may open the old file once it is let go: the new one waits for it as the
        // hold did, while the user retries. A new file beside an unreadable one is told of with its
        // error by the save beside instead.
        while (!RenameFile(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const HRESULT hr = HResultFromLastError();
            if (!askAtReplace || !AskRetry(owner, CannotHoldText)) {
                DeleteFileW(temporary.c_str());
                return askAtReplace ? Cancelled : hr;
            }
        }
        return S_OK;
    });
}

}  // namespace

bool BookmarkKeyLess::operator()(const std::wstring& a, const std::wstring& b) const noexcept
{
    return NoCaseLess()(a, b);
}

bool NaturalNameLess::operator()(const std::wstring& a, const std::wstring& b) const noexcept
{
    return NaturalLess()(a, b);
}

std::wstring BookmarkFilePath(const wchar_t* folder, const wchar_t* fileName)
{
    std::wstring path(folder ? folder : L"");
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += fileName && *fileName ? fileName : DefaultFileName;
    // The new file is written beside the old one under a longer name first: both must fit the
    // classic path limit, or the file is named in the extended form, which has none.
    if (path.size() + SiblingSuffixLength < MAX_PATH) return path;
    return ExtendedLengthPath(path);
}

std::wstring BookmarkHeaderLine(const SYSTEMTIME& t)
{
    wchar_t stamp[64];
    swprintf(stamp, 64, L"%04d-%02d-%02d %02d:%02d:%02d.%d UTC", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, t.wMilliseconds);
    return std::wstring(L";Lumenfold Bookmark File 1.0 - Saved on ") + stamp + L" - Encoding: UTF-16";
}

HRESULT ReadBookmarkFile(const wchar_t* path, BookmarkKeyTable& keys)
{
    keys.clear();
    CTextFileReader reader(CTextFileReader::SkipEmptyLines | CTextFileReader::DropLeadingBlanks |
                               CTextFileReader::DropTrailingBlanks,
                           GetACP());
    if (!reader.Open(path)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return S_FALSE;
        return error == ERROR_FILE_TOO_LARGE ? Corrupt : HRESULT_FROM_WIN32(error);
    }
    while (reader.ReadLine()) {
        const std::wstring& line = reader.Line();
        if (line.find(L'\0') != std::wstring::npos) {
            keys.clear();
            return Corrupt;
        }
        const size_t separator = line.find(L';');
        if (separator == std::wstring::npos || separator == 0 || separator + 1 == line.size()) continue;
        keys.emplace(line.substr(0, separator), line.substr(separator + 1));
    }
    if (reader.Failed()) {
        keys.clear();
        return Corrupt;
    }
    return S_OK;
}

HRESULT WriteBookmarkFile(HWND owner, const wchar_t* path, std::vector<BookmarkRecord> records,
                          const std::wstring& temporaryPath)
{
    return WriteBookmarks(owner, path, std::move(records), temporaryPath, true);
}

HRESULT MergeIntoBookmarkFile(HWND owner, const wchar_t* path, std::vector<BookmarkRecord> records)
{
    return CatchAsHResult([&] {
        BookmarkKeyTable existing;
        const HRESULT read = ReadNow(owner, path, existing);
        if (FAILED(read) && read != Corrupt) return read;
        BookmarkKeyTable written;
        std::set<std::wstring, NaturalNameLess> names;
        for (const BookmarkRecord& record : records) {
            written.emplace(record.key, record.name);
            names.insert(record.name);
        }
        for (const auto& [key, name] : existing) {
            if (written.count(key)) continue;
            std::wstring kept = name;
            for (unsigned n = 1; names.count(kept); ++n) kept = name + L"_" + std::to_wstring(n);
            names.insert(kept);
            records.push_back({key, std::move(kept)});
        }
        return WriteBookmarkFile(owner, path, std::move(records));
    });
}

HRESULT RenameBookmarkKeys(HWND owner, const wchar_t* path,
                           const std::vector<std::pair<std::wstring, std::wstring>>& renames)
{
    return CatchAsHResult([&] {
        BookmarkKeyTable keys;
        const HRESULT read = ReadNow(owner, path, keys);
        if (read != S_OK) return read;
        bool moved = false;
        for (const auto& [from, to] : renames) {
            auto line = keys.extract(from);
            if (!line) continue;
            keys.insert_or_assign(to, std::move(line.mapped()));
            moved = true;
        }
        if (!moved) return S_FALSE;
        std::vector<BookmarkRecord> records;
        for (auto& [key, name] : keys) records.push_back({key, name});
        return WriteBookmarkFile(owner, path, std::move(records));
    });
}

bool BookmarkedPictureExists(const std::wstring& key)
{
    std::wstring basePath = key;
    const size_t page = basePath.rfind(L'<');
    if (!basePath.empty() && basePath.back() == L'>' && page != std::wstring::npos) basePath.resize(page);
    return !FindFileOfBaseName(basePath, [](const std::wstring& path) {
                return StrCmpIW(PathFindExtensionW(path.c_str()), L".xmp") != 0;
            }).empty();
}
