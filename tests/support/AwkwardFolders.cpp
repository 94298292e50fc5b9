#include "tests/support/AwkwardFolders.h"
#include "Framework/UniqueHandle.h"
#include <string_view>

namespace {
constexpr DWORD kLinuxCommandWait = 30000;

bool IsFolderLink(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The Linux path of a Windows path under Wine; empty elsewhere, or when it has none.
std::wstring LinuxPath(const std::wstring& path)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixName ? unixName(path.c_str()) : nullptr;
    if (!name) return {};
    const std::string_view narrow(name);
    std::wstring wide(narrow.begin(), narrow.end());
    HeapFree(GetProcessHeap(), 0, name);
    return wide;
}

// Runs a Linux program of /bin on a name in the folder, and waits until done() holds: Wine starts a
// Linux program as it starts its own, but gives no handle to wait for its end, so the wait is for the
// change it makes in the folder (each change of the folder's names wakes it). False when the program
// did not start, or done() did not come to hold in time.
template <class Done>
bool RunLinuxCommand(const wchar_t* program, const std::wstring& arguments, const std::wstring& folder, Done done)
{
    const HANDLE change =
        FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    if (change == INVALID_HANDLE_VALUE) return false;
    const struct Closer {
        HANDLE change;
        ~Closer() { FindCloseChangeNotification(change); }
    } closer{change};
    const std::wstring path = std::wstring(L"Z:\\bin\\") + program;
    std::wstring commandLine = std::wstring(program) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    const UniqueHandle processHandle(process.hProcess);
    const UniqueHandle threadHandle(process.hThread);
    const ULONGLONG end = GetTickCount64() + kLinuxCommandWait;
    for (ULONGLONG now = GetTickCount64(); !done(); now = GetTickCount64()) {
        if (now >= end || WaitForSingleObject(change, DWORD(end - now)) != WAIT_OBJECT_0) return done();
        FindNextChangeNotification(change);
    }
    return true;
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring Extended(const std::wstring& path)
{
    return L"\\\\?\\" + path;
}
}

FolderLink::FolderLink(const std::wstring& link, const std::wstring& target) : m_link(link)
{
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && IsFolderLink(link)) return;
    const size_t slash = link.rfind(L'\\');
    const std::wstring linuxFolder = LinuxPath(link.substr(0, slash));
    const std::wstring linuxTarget = LinuxPath(target);
    if (linuxFolder.empty() || linuxTarget.empty()) return;
    const std::wstring linuxLink = linuxFolder + L"/" + link.substr(slash + 1);
    m_linux = RunLinuxCommand(L"ln", L"-s " + Quoted(linuxTarget) + L" " + Quoted(linuxLink), link.substr(0, slash),
                              [&] { return IsFolderLink(link); });
}

FolderLink::~FolderLink()
{
    if (!m_linux) {
        // A Windows link is removed as a folder; the folder it leads to stays.
        RemoveDirectoryW(m_link.c_str());
        return;
    }
    const size_t slash = m_link.rfind(L'\\');
    const std::wstring linuxFolder = LinuxPath(m_link.substr(0, slash));
    if (!linuxFolder.empty())
        RunLinuxCommand(L"rm", Quoted(linuxFolder + L"/" + m_link.substr(slash + 1)), m_link.substr(0, slash),
                        [&] { return GetFileAttributesW(m_link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

bool FolderLink::Made() const
{
    return IsFolderLink(m_link);
}

FolderThatCannotBeEntered::FolderThatCannotBeEntered(const std::wstring& folder, const std::wstring& fileName)
    : m_folder(folder), m_file(folder + L"\\" + fileName)
{
    if (!CreateDirectoryW(Extended(m_folder).c_str(), nullptr)) return;
    UniqueHandle file(CreateFileW(Extended(m_file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

FolderThatCannotBeEntered::~FolderThatCannotBeEntered()
{
    DeleteFileW(Extended(m_file).c_str());
    RemoveDirectoryW(Extended(m_folder).c_str());
}

bool FolderThatCannotBeEntered::Made() const
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((m_folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return GetFileAttributesW(Extended(m_file).c_str()) != INVALID_FILE_ATTRIBUTES && search == INVALID_HANDLE_VALUE;
}
