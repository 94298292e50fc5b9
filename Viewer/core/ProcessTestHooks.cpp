#include "Viewer/core/ProcessTestHooks.h"
#include "Framework/ModalSeam.h"
#include "Framework/RegKey.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/LastActivity.h"
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>

namespace {
std::wstring EnvironmentValue(const wchar_t* name)
{
    // GetEnvironmentVariableW returns 0 when the variable is unset, and the needed size when the
    // buffer is too small. A value of 1500 characters returns 1501, which is at least 1024, so it
    // is treated as empty, the same as unset.
    wchar_t value[1024]{};
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return length && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

// Empty means no log, and then every RecordForTest call returns at once.
std::wstring g_logPath;
std::unique_ptr<ScopedModalSeam> g_answeringSeam;
// A box answer that is not a number gives 0 from _wtoi, which matches no button, so such boxes get
// IDOK.
int g_boxAnswer = IDOK;

// Whether a message box of that type has the answer's button.
bool HasButton(UINT type, int answer)
{
    // MB_TYPEMASK keeps only the button set, so icon and default-button flags do not matter. For
    // example, MB_YESNO|MB_ICONWARNING with IDNO gives true. MB_OK and unknown sets accept only
    // IDOK.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return answer == IDOK || answer == IDCANCEL;
    case MB_ABORTRETRYIGNORE:
        return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
    case MB_YESNOCANCEL:
        return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO:
        return answer == IDYES || answer == IDNO;
    case MB_RETRYCANCEL:
        return answer == IDRETRY || answer == IDCANCEL;
    case MB_CANCELTRYCONTINUE:
        return answer == IDCANCEL || answer == IDTRYAGAIN || answer == IDCONTINUE;
    default:
        return answer == IDOK;
    }
}

std::string ToUtf8(std::wstring_view text)
{
    // The first call only measures; the second fills. Because the length is explicit, no
    // terminator is converted.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

// Stays open while the process runs: it is the process's HKEY_CURRENT_USER.
RegKey g_currentUserStandIn;

void RedirectCurrentUserKey(const std::wstring& path)
{
    // If the key cannot be created, HKEY_CURRENT_USER is left pointing at the real settings.
    if (g_currentUserStandIn.Create(HKEY_CURRENT_USER, path.c_str(), KEY_ALL_ACCESS) == ERROR_SUCCESS)
        RegOverridePredefKey(HKEY_CURRENT_USER, g_currentUserStandIn.Get());
}

void AnswerModalCallsIntoLog()
{
    ModalSeam seam;
    seam.messageBox = [](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
        RecordForTest(L"messagebox", std::wstring(caption ? caption : L"") + L"|" + (text ? text : L""));
        return HasButton(type, g_boxAnswer) ? g_boxAnswer : IDOK;
    };
    seam.messageBeep = [](UINT type) {
        RecordForTest(L"beep", std::to_wstring(type));
        return TRUE;
    };
    // The dialog procedure never runs; the dialog counts as confirmed.
    seam.modalDialog = [](HINSTANCE, UINT templateId, HWND, DLGPROC, LPARAM) -> INT_PTR {
        RecordForTest(L"dialog", std::to_wstring(templateId));
        return IDOK;
    };
    // Explorer windows on a test's files would outlive the test.
    seam.launchProcess = [](const wchar_t*, const wchar_t* commandLine) {
        RecordForTest(L"launch", commandLine ? commandLine : L"");
        return TRUE;
    };
    g_answeringSeam = std::make_unique<ScopedModalSeam>(std::move(seam));
}

// The steps of the start and of the end, as the main thread stores their codes: while its message
// loop runs (from 93 until the end begins with 94) every handler stores codes of its own, which
// nobody needs to follow.
constexpr double kMessageLoopCode = 93.0;
constexpr double kEndCode = 94.0;
DWORD g_mainThreadId = 0;
// Written and read by the main thread alone.
bool g_messageLoopRuns = false;

void RecordMainThreadActivity(double code)
{
    // Only main-thread codes are logged; other threads' codes are dropped.
    if (GetCurrentThreadId() != g_mainThreadId) return;
    // The end code clears the flag before the check so that 94 itself is logged. 93 is logged
    // before the flag is set. The codes 24, 93, 5, 94, 96 log as 24, 93, 94, 96.
    if (code == kEndCode) g_messageLoopRuns = false;
    if (g_messageLoopRuns) return;
    wchar_t text[32];
    swprintf(text, std::size(text), L"%g", code);
    RecordForTest(L"activity", text);
    if (code == kMessageLoopCode) g_messageLoopRuns = true;
}
}

void InstallProcessTestHooks()
{
    const std::wstring settingsKey = EnvironmentValue(L"LUMENFOLD_TEST_SETTINGS_KEY");
    if (!settingsKey.empty()) RedirectCurrentUserKey(settingsKey);
    const std::wstring userName = EnvironmentValue(L"LUMENFOLD_TEST_USER_NAME");
    if (!userName.empty()) SetEnvironmentVariableW(L"WINEUSERNAME", userName.c_str());
    g_logPath = EnvironmentValue(L"LUMENFOLD_TEST_LOG");
    const std::wstring boxAnswer = EnvironmentValue(L"LUMENFOLD_TEST_BOX_ANSWER");
    if (!boxAnswer.empty()) g_boxAnswer = _wtoi(boxAnswer.c_str());
    // Without a log, the key redirect, user name and box answer still apply, but no seam or
    // watcher is installed.
    if (g_logPath.empty()) return;
    AnswerModalCallsIntoLog();
    // This is stored before Watch so that the first callback already knows the main thread.
    g_mainThreadId = GetCurrentThreadId();
    LastActivityCode.Watch(RecordMainThreadActivity);
}

void RecordForTest(std::wstring_view what, std::wstring_view text)
{
    if (g_logPath.empty()) return;
    // The file is opened for each record and opened in append mode. OPEN_ALWAYS creates it, and
    // the share flags let the test read it meanwhile. If the open fails, the line is lost.
    const UniqueHandle file(CreateFileW(g_logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const std::string line = ToUtf8(std::wstring(what) + L"\t" + std::wstring(text) + L"\n");
    DWORD written = 0;
    WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::wstring UpdateFeedAddress(std::wstring_view feed)
{
    // This is read again on each call, so a set variable always wins over the given feed.
    const std::wstring served = EnvironmentValue(L"LUMENFOLD_TEST_UPDATE_FEED");
    return served.empty() ? std::wstring(feed) : served;
}
