#pragma once
// The file of named bookmarks that travels with the pictures of a folder: UTF-16 little-endian with
// a byte-order mark, a header comment, then one "key;name" line per bookmark in the natural order
// of the names. The reader also takes ANSI, UTF-8 and big-endian files; every line that starts with
// ";" is a comment, and the first line of a key wins.
//
// The engine keeps the tables (which names exist now, which entry carries each); these functions
// only turn a file into the key table and a list of bookmarks into a file.
#include <windows.h>
#include <map>
#include <utility>
#include <string>
#include <vector>

// Keys are file paths: compared without case.
struct BookmarkKeyLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const noexcept;
};
// Names in the order the user reads them ("img2" before "img10").
struct NaturalNameLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const noexcept;
};

// Key (an entry's bookmark key) to bookmark name.
using BookmarkKeyTable = std::map<std::wstring, std::wstring, BookmarkKeyLess>;

struct BookmarkRecord {
    std::wstring key;
    std::wstring name;
};

// The folder's bookmark file: fileName appended to folder, the default name when fileName is empty.
// A path too long for the classic limit (with the temporary file's longer name beside it) comes in
// the "\\?\" form, so that a folder of any length keeps its marks.
std::wstring BookmarkFilePath(const wchar_t* folder, const wchar_t* fileName);

// The first line of a written file, without its byte-order mark and line end.
std::wstring BookmarkHeaderLine(const SYSTEMTIME& savedOnUtc);

// Reads the file into keys (emptied first).
// S_OK: read (possibly no bookmarks). S_FALSE: there is no such file.
// HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT): the file holds something that is not text (a NUL
// character, a broken UTF-8 sequence) and must not be overwritten; keys stays empty.
// Any other failure: the file exists but cannot be read now (shared, denied).
HRESULT ReadBookmarkFile(const wchar_t* path, BookmarkKeyTable& keys);

// Replaces the file with these bookmarks, in natural name order. Until the new file is complete the
// old one stays in place, and it is swapped in whole: the file on disk is always the old or the new
// one. A failure to open, create, write or swap in asks the user (owner's message box, Retry or
// Cancel); away from the owner's thread the box is handed to that thread as a notice, and the answer
// is Cancel.
// S_OK: written. HRESULT_FROM_WIN32(ERROR_CANCELLED): the user cancelled; old file untouched.
// HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT): the existing file is not a readable bookmark file and is
// left alone; the bookmarks (when there are any) went into a new file beside it, "name (2).ext" or
// the next free number, and a box told the user where, or that they could not be kept there (unless
// the user was asked about the new file and cancelled). Other failures: the save could not run; old
// file untouched.
// temporaryPath names the file the new content is written to first; empty: the path with a unique
// suffix.
HRESULT WriteBookmarkFile(HWND owner, const wchar_t* path, std::vector<BookmarkRecord> records,
                          const std::wstring& temporaryPath = {});

// Writes these bookmarks into the file as it is now, for a file that could not be read when its
// folder was opened: every line of the file whose key no record has stays, under a name made unique
// ("name_1", ...) when a record took its name. A file that cannot be read now asks the user (Retry or
// Cancel) and is never replaced unread; one that is not a bookmark file gets the bookmarks beside it,
// as WriteBookmarkFile does. Results as WriteBookmarkFile's.
HRESULT MergeIntoBookmarkFile(HWND owner, const wchar_t* path, std::vector<BookmarkRecord> records);

// After pictures were renamed while their folder's bookmarks were not in memory: the file's line of
// each old key (first) becomes the line of the new key (second). S_FALSE when the file has none of
// the old keys, or no file exists; a file that cannot be read now asks the user as MergeIntoBookmarkFile
// does. Results as WriteBookmarkFile's.
HRESULT RenameBookmarkKeys(HWND owner, const wchar_t* path,
                           const std::vector<std::pair<std::wstring, std::wstring>>& renames);

// Whether a file of the picture that the key names (its base path; of a page, without "<page>") is on
// disk, a sidecar aside: a bookmark of a picture not listed now (another folder of the listing, a
// setting that lists pages otherwise) is kept while its picture is there.
bool BookmarkedPictureExists(const std::wstring& key);
