#include "ShellIntegration/LaunchViewer.h"
#include "Framework/HResultError.h"
#include "Framework/RegKey.h"
#include "Framework/UniqueHandle.h"
#include "Shared/WakeUpProtocol.h"
#include <cwchar>
#include <string>

namespace {
// The bounds of the texts handed on: the argument text, the new viewer's command line and the
// install path (with its terminator).
constexpr size_t kArgumentChars = 780;
constexpr size_t kCommandLineChars = 520;
constexpr DWORD kAppPathChars = MAX_PATH;
// How long the shell's thread waits for the running viewer's frame to answer; a frame that does not
// has the request in its queue.
constexpr DWORD kFrameAnswerMs = 5000;

constexpr wchar_t kInstallKey[] = L"SOFTWARE\\Brenholt\\Lumenfold";
constexpr wchar_t kInstallKey32[] = L"SOFTWARE\\Wow6432Node\\Brenholt\\Lumenfold";

// A text cut to fit a buffer of that many characters with its terminator.
std::wstring Bounded(std::wstring text, size_t bufferChars)
{
    if (text.size() >= bufferChars) text.resize(bufferChars - 1);
    return text;
}

// Creating the running viewer's event fails with ERROR_ALREADY_EXISTS while that viewer holds it.
// The probe closes its own handle at once, so it leaves nothing behind when no viewer runs.
bool ViewerIsRunning(const std::wstring& markerName)
{
    SetLastError(ERROR_SUCCESS);
    const UniqueHandle probe(CreateEventW(nullptr, TRUE, FALSE, markerName.c_str()));
    return GetLastError() == ERROR_ALREADY_EXISTS;
}

// True when the running viewer has the request. The viewer that holds the marker may take no request
// yet (it is starting) or any more (it closes): the request is not lost then, but goes to a start of
// the viewer, which waits for the one starting or runs in place of the one closing. The shell's
// thread waits for neither. An argument text too long for an atom (255 characters) gives atom 0,
// which no viewer can read: nothing is handed over.
bool WakeRunningViewer(const std::wstring& markerName, const std::wstring& arguments, LaunchSource source)
{
    const ATOM atom = GlobalAddAtomW(arguments.c_str());
    if (!atom) return true;
    if (OfferWakeUp(markerName, atom, static_cast<LPARAM>(source), kFrameAnswerMs) != WakeUpOffer::NotTaken)
        return true;
    GlobalDeleteAtom(atom);
    return false;
}

// The install path; empty when the value is missing, not a string, too long or not terminated.
std::wstring ReadAppPath(const RegKey& key)
{
    wchar_t path[kAppPathChars]{};
    DWORD type = 0;
    DWORD bytes = sizeof(path);
    if (RegQueryValueExW(key.Get(), L"AppPath", nullptr, &type, reinterpret_cast<BYTE*>(path), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ || !wmemchr(path, L'\0', bytes / sizeof(wchar_t)))
        return {};
    return path;
}

HRESULT StartViewer(const std::wstring& arguments)
{
    RegKey key;
    LONG error = key.Open(HKEY_LOCAL_MACHINE, kInstallKey, KEY_READ);
    if (error != ERROR_SUCCESS) error = key.Open(HKEY_LOCAL_MACHINE, kInstallKey32, KEY_READ);
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);

    const std::wstring appPath = ReadAppPath(key);
    std::wstring commandLine = Bounded(L"\"" + appPath + L"\" " + arguments, kCommandLineChars);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_FORCEOFFFEEDBACK;
    PROCESS_INFORMATION process{};
    // The library is tested through its real exports with a stand-in program at the install path,
    // so the start is made here and not through the program's modal seam.
    if (!CreateProcessW(appPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return HResultFromLastError();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return S_OK;
}
}

HRESULT LaunchViewer(const wchar_t* folder, LaunchSource source)
{
    const std::wstring markerName = FormatInstanceEventName(CurrentUserName().c_str());
    const std::wstring arguments =
        Bounded(std::wstring(kImageFolderSwitch) + L" \"" + (folder ? folder : L"") + L"\"", kArgumentChars);
    if (ViewerIsRunning(markerName) && WakeRunningViewer(markerName, arguments, source)) return S_OK;
    return StartViewer(arguments);
}
