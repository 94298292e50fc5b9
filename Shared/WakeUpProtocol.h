#pragma once
// The wake-up protocol between a starter (a second viewer, the shell integration) and the running
// viewer of the same user.
#include <windows.h>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

// Named manual-reset event of the running viewer; %ls is the user name.
inline constexpr wchar_t kInstanceEventFormat[] = L"Lumenfold.%ls.10180562_7e73_4c55_a206_da359ccedfdf";
// Registered message broadcast to the top-level windows; wParam carries a global atom with the argument text.
inline constexpr wchar_t kWakeUpMessageName[] = L"WM_LUMENFOLD_WAKEUP";
// The viewer's switch that opens the folder following it in double quotation marks.
inline constexpr wchar_t kImageFolderSwitch[] = L"-i";
// A frame's answer to the wake-up message when it has taken the request: the atom is its own then.
// Any other answer leaves the atom with the starter. A broadcast learns of no answer, so a starter
// that must know offers its request to each frame in turn.
inline constexpr LRESULT kWakeUpTaken = 0x4C465755;

// The marker's name for a user.
inline std::wstring FormatInstanceEventName(const wchar_t* userName)
{
    wchar_t name[520]{};
    swprintf(name, std::size(name), kInstanceEventFormat, userName);
    return name;
}

// The logon name of the process's user (up to 260 characters); empty when it cannot be read.
inline std::wstring CurrentUserName()
{
    wchar_t user[260]{};
    DWORD length = static_cast<DWORD>(std::size(user));
    if (!GetUserNameW(user, &length)) user[0] = L'\0';
    return user;
}

// What became of a request offered to the frames of the running viewer.
enum class WakeUpOffer {
    // A frame took it, and its atom.
    Taken,
    // No frame took it: none takes requests yet (the viewer is starting) or any more (it closes). The
    // atom is still the starter's.
    NotTaken,
    // A frame did not answer in time. The request waits in that frame's queue, and the atom is that
    // frame's if it takes the request later: the starter neither offers it again nor deletes it.
    Unanswered,
};

// Offers the request (the atom of its argument text) to each frame that takes requests for the
// viewer with that marker: while it does, the frame carries a window property named after the
// marker, so the viewers of other users sharing the desktop are never asked. Each frame is given
// timeoutMs to answer.
inline WakeUpOffer OfferWakeUp(const std::wstring& markerName, ATOM atom, LPARAM source, DWORD timeoutMs)
{
    struct Search {
        const wchar_t* property;
        std::vector<HWND> frames;
    } search{markerName.c_str(), {}};
    EnumWindows(
        [](HWND window, LPARAM parameter) {
            auto& found = *reinterpret_cast<Search*>(parameter);
            if (GetPropW(window, found.property)) found.frames.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    const UINT message = RegisterWindowMessageW(kWakeUpMessageName);
    for (HWND frame : search.frames) {
        DWORD_PTR answer = 0;
        SetLastError(ERROR_SUCCESS);
        if (SendMessageTimeoutW(frame, message, atom, source, SMTO_NORMAL, timeoutMs, &answer)) {
            if (static_cast<LRESULT>(answer) == kWakeUpTaken) return WakeUpOffer::Taken;
        } else if (GetLastError() == ERROR_TIMEOUT) {
            return WakeUpOffer::Unanswered;
        }
    }
    return WakeUpOffer::NotTaken;
}
