/*
 * Helpers for the tests' files and folders: the running test program's folder, names made unique
 * by new GUIDs, deletion of whole folder trees through the shell, removal of a test user's profile
 * folder, and a temporary folder that deletes itself. TempFolder's path is the temporary path plus
 * a fixed prefix plus UniqueName. Its destructor deletes the tree with DeleteFolderTree, then
 * lists with FileNames whatever survived and fails the test with those names.
 */
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <shellapi.h>
#include <objbase.h>
#include <userenv.h>
#include <vector>

std::wstring TestProgramFolder()
{
    wchar_t path[MAX_PATH]{};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // The path is cut at its last backslash, so C:\bin\tests.exe gives C:\bin, with no trailing
    // separator.
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring UniqueName()
{
    GUID guid{};
    CoCreateGuid(&guid);
    wchar_t text[64]{};
    StringFromGUID2(guid, text, 64);
    // StringFromGUID2 writes the 38-character braced form; starting one past the opening brace and
    // taking 36 characters drops both braces.
    return std::wstring(text + 1, 36);
}

void DeleteFolderTree(const std::wstring& path)
{
    // pFrom takes a list of paths ended by an empty one, hence two terminators: the first ends the
    // path, the second ends the list.
    std::vector<wchar_t> from(path.begin(), path.end());
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.data();
    // With FOF_NO_UI no confirmation, progress or error window appears, so a deletion never waits
    // for a user.
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

void RemoveTestUserProfile(const std::wstring& userName)
{
    wchar_t profiles[MAX_PATH]{};
    DWORD size = MAX_PATH;
    // An empty name would make the profile path the profiles folder itself, so it returns at once,
    // as it does when the profiles folder cannot be found.
    if (userName.empty() || !GetProfilesDirectoryW(profiles, &size)) return;
    const std::wstring profile = std::wstring(profiles) + L"\\" + userName;
    if (GetFileAttributesW(profile.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFolderTree(profile);
}

TempFolder::TempFolder()
{
    wchar_t temp[MAX_PATH]{};
    GetTempPathW(MAX_PATH, temp);
    m_path = std::wstring(temp) + L"lumenfold-test-" + UniqueName();
    CreateDirectoryW(m_path.c_str(), nullptr);
}

TempFolder::~TempFolder()
{
    DeleteFolderTree(m_path);
    // A folder that cannot be removed is held by something the test left running or open (a watch, a
    // decoder, a file): the test fails, and the prefix keeps no folder of it.
    if (GetFileAttributesW(m_path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    std::wstring left;
    for (const std::wstring& name : FileNames()) left += L" " + name;
    ADD_FAILURE() << "the test folder could not be removed; files in it:" << testing::PrintToString(left);
}

std::vector<std::wstring> TempFolder::FileNames() const
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    // File(L"*") matches every entry of the folder; subfolders are skipped below, so only file
    // names are returned.
    HANDLE search = FindFirstFileW(File(L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}
