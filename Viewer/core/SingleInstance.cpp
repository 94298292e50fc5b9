#include "Viewer/core/SingleInstance.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/LastActivity.h"
#include <algorithm>

namespace {
constexpr UINT kRequestTooLongString = 10213;
constexpr UINT kRequestNotTakenString = 10350;
constexpr UINT kProgramNameString = 100;
// How often a start looks again for a frame that takes its request.
constexpr DWORD kLookAgainMs = 50;

void TellUser(UINT stringId)
{
    ShowMessageBox(nullptr, LoadUiString(stringId).c_str(), LoadUiString(kProgramNameString).c_str(),
                   MB_ICONEXCLAMATION);
}

std::wstring OwnInstanceEventName()
{
    return FormatInstanceEventName(CurrentUserName().c_str());
}

// Creates the marker; true when this process now holds it anew.
bool TakeMarker(const std::wstring& name)
{
    InstanceEvent = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    const DWORD createError = GetLastError();
    LastActivityCode = 115;
    if (!InstanceEvent || createError != ERROR_ALREADY_EXISTS) return true;
    CloseInstanceEvent();
    return false;
}
}

bool WakeRunningInstance(const wchar_t* commandTail, DWORD boundMs)
{
    LastActivityCode = 113;
    const std::wstring marker = OwnInstanceEventName();
    LastActivityCode = 114;
    WakeUpMessage = RegisterWindowMessageW(kWakeUpMessageName);
    if (TakeMarker(marker)) return false;

    LastActivityCode = 116;
    // An atom name cannot be empty: a start without arguments sends a blank, which brings the viewer
    // forward without asking it to open anything. A tail too long for an atom name reaches no viewer.
    const ATOM atom = GlobalAddAtomW(commandTail && *commandTail ? commandTail : L" ");
    if (atom == 0) {
        TellUser(kRequestTooLongString);
        return true;
    }
    // The marker is made before the frame that takes requests, and let go as the frame begins to
    // close: a frame not found or refusing is looked for again, until the marker is gone or the bound
    // is over. A frame that does not answer at all has the request in its queue.
    const ULONGLONG deadline = GetTickCount64() + boundMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        const WakeUpOffer offer = OfferWakeUp(marker, atom, 0, std::max<DWORD>(left, 1));
        if (offer == WakeUpOffer::Taken) break;
        if (offer == WakeUpOffer::Unanswered || left == 0) {
            if (offer == WakeUpOffer::NotTaken) GlobalDeleteAtom(atom);
            TellUser(kRequestNotTakenString);
            break;
        }
        Sleep(kLookAgainMs);
        if (TakeMarker(marker)) {
            GlobalDeleteAtom(atom);
            return false;
        }
    }
    LastActivityCode = 117;
    return true;
}

void CloseInstanceEvent() noexcept
{
    if (HANDLE event = InstanceEvent) {
        InstanceEvent = nullptr;
        CloseHandle(event);
    }
}

void MarkFrameTakesWakeUps(HWND frame, bool takes)
{
    const std::wstring property = OwnInstanceEventName();
    if (takes)
        SetPropW(frame, property.c_str(), reinterpret_cast<HANDLE>(1));
    else
        RemovePropW(frame, property.c_str());
}
