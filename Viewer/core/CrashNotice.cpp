/*
 * Builds the crash message from UI strings, shows it on the crashing thread and then starts
 * Explorer with the written dump or report selected.
 */
#include "Viewer/core/CrashNotice.h"
#include <windows.h>
#include <shlwapi.h>
#include "Framework/ModalSeam.h"
#include "Viewer/core/LanguageLibrary.h"

namespace {
constexpr size_t MaxNoticeChars = 1039;
}

std::wstring ComposeCrashNotice(bool dumpWritten, bool reportWritten, const wchar_t* dumpPath,
                                const wchar_t* reportPath)
{
    std::wstring text = LoadUiString(10011);
    // Each written file adds its label and path on a line of its own; a blank line separates the
    // two when both were written.
    if (dumpWritten) text += LoadUiString(10013) + dumpPath + L"\r\n";
    if (reportWritten) {
        if (dumpWritten) text += L"\r\n";
        text += LoadUiString(10014) + reportPath + L"\r\n";
    }
    if (dumpWritten || reportWritten) {
        text += LoadUiString(10015);
        // The closing wording depends on whether one file or both were written.
        text += LoadUiString(dumpWritten && reportWritten ? 10016 : 10017);
        text += L" " + LoadUiString(10018) + LoadUiString(10019);
    }
    // The cut can drop the end of a long path.
    if (text.size() > MaxNoticeChars) text.resize(MaxNoticeChars);
    return text;
}

std::wstring ExplorerSelectCommandLine(const wchar_t* explorerPath, const wchar_t* filePath)
{
    // The file path is quoted so that spaces in it stay within one argument.
    return std::wstring(explorerPath) + L" /e,/select,\"" + filePath + L"\"";
}

void ShowCrashNotice(bool dumpWritten, bool reportWritten, const wchar_t* dumpPath, const wchar_t* reportPath)
{
    // On the thread that crashed, whichever it is: the process ends once the notice is answered.
    ShowMessageBoxBeforeTheEnd(GetActiveWindow(),
                               ComposeCrashNotice(dumpWritten, reportWritten, dumpPath, reportPath).c_str(),
                               LoadUiString(10012).c_str(), MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
    if (!dumpWritten && !reportWritten) return;
    wchar_t explorer[MAX_PATH]{};
    // Explorer is taken from the Windows directory; if that path cannot be built, no launch
    // happens.
    if (!GetWindowsDirectoryW(explorer, MAX_PATH) || !PathAppendW(explorer, L"explorer.exe")) return;
    // The dump is selected when one was written, the report otherwise.
    LaunchProcess(explorer, ExplorerSelectCommandLine(explorer, dumpWritten ? dumpPath : reportPath).c_str());
}
