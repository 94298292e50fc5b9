#include "Viewer/core/StartPaths.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/CommandLine.h"
#include "Viewer/core/FullPath.h"
#include <windows.h>
#include <cwctype>
#include <set>

namespace {
// Every switch whose value the program reads, so that an argument taken as a value is not
// mistaken for a path to open.
constexpr const wchar_t* kValueSwitches[] = {L"oem",       L"lang",          L"c*olorProfile", L"a*utoMode",
                                             L"m*onitor", L"i*mageFolder", L"c*opyFolder"};

// A drive and a separator, or a share ("\\server\share", "\\?\..."): nothing left to resolve.
bool IsFullyQualified(const std::wstring& path) noexcept
{
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') return true;
    return path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

std::wstring AbsolutePath(const std::wstring& path)
{
    return path.empty() || IsFullyQualified(path) ? path : FullPathName(path);
}

// Blanks separate arguments and nothing escapes: an argument with a blank, or an empty one, goes in
// quotes, which no argument can hold.
void Append(std::wstring& tail, const std::wstring& argument)
{
    if (!tail.empty()) tail += L' ';
    if (argument.empty() || argument.find(L' ') != std::wstring::npos)
        tail += L'"' + argument + L'"';
    else
        tail += argument;
}
}  // namespace

std::wstring WithAbsoluteStartPaths(std::wstring_view commandTail)
{
    CommandLine line(commandTail, true);
    for (const wchar_t* name : kValueSwitches) line.GetOptionValue(name);
    std::set<int> pathSwitches;
    if (const int imageFolder = line.FindOption(L"i*mageFolder")) {
        pathSwitches.insert(imageFolder);
        const std::wstring keepCopy = line.GetOptionValue(L"c*opyFolder");
        if (AppSettings::FindColorProfileFile(keepCopy).empty()) pathSwitches.insert(line.FindOption(L"c*opyFolder"));
    }

    std::wstring tail;
    bool changed = false;
    for (int index = 1; index < line.ArgumentCount(); ++index) {
        const std::wstring given = line.GetArgument(index);
        std::wstring argument = given;
        if (line.IsSwitch(index)) {
            const size_t colon = argument.find(L':');
            if (pathSwitches.contains(index) && colon != std::wstring::npos)
                argument = argument.substr(0, colon + 1) + AbsolutePath(argument.substr(colon + 1));
        } else if (!line.IsConsumed(index) || pathSwitches.contains(index - 1)) {
            argument = AbsolutePath(argument);
        }
        changed = changed || argument != given;
        Append(tail, argument);
    }
    // A tail with nothing to resolve goes on as the user wrote it.
    return changed ? tail : std::wstring(commandTail);
}
