/*
 * Decides at start-up whether an update check is due and records its outcome in the settings key.
 * It also runs a check on a thread-pool thread that a stop event can abandon. Times are whole
 * minutes since a fixed UTC epoch. A first start of a new version only records the installation
 * and skips the check. Otherwise the check runs once LastUpdateCheck plus UpdateCheckInterval is
 * reached, and the feed's time-to-live then becomes the next interval.
 */
#include "Viewer/core/UpdateSchedule.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/core/UpdateChecker.h"
#include "Viewer/core/VersionInfo.h"
#include "Framework/HResultError.h"
#include "Framework/UniqueHandle.h"
#include <memory>
#include <cwchar>
#include <iterator>

namespace {
constexpr size_t InstalledVersionChars = 59;  // 120 bytes with the terminator

ULONGLONG Ticks(const FILETIME& time) noexcept
{
    // FILETIME counts 100-nanosecond ticks split into two 32-bit halves.
    return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

ULONGLONG ClockEpochTicks() noexcept
{
    SYSTEMTIME epoch{2007, 11, 0, 30, 2, 1, 36, 0};
    FILETIME time{};
    SystemTimeToFileTime(&epoch, &time);
    return Ticks(time);
}

VersionParts RunningVersion() noexcept
{
    VersionParts running{};
    GetAppVersion(&running[0], &running[1], &running[2], &running[3], nullptr, 0, nullptr);
    return running;
}

std::wstring VersionText(const VersionParts& version)
{
    wchar_t text[64] = L"";
    std::swprintf(text, std::size(text), L"%d.%d.%d.%d", version[0], version[1], version[2], version[3]);
    return text;
}

// The version that last ran is this one: all four parts stored and equal.
bool IsInstalledVersion(const RegKey& settings, const VersionParts& running)
{
    const auto stored = settings.QueryString(L"InstalledVersion", InstalledVersionChars);
    if (!stored) return false;
    int parts[4] = {-1, -1, -1, -1};
    if (swscanf(stored->c_str(), L"%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) != 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (parts[i] != int(running[i])) return false;
    return true;
}

void RecordNewInstallation(RegKey& settings, DWORD now, const VersionParts& running)
{
    settings.SetString(L"InstalledVersion", VersionText(running));
    settings.SetDword(L"LastUpdateCheck", now);
    settings.SetDword(L"UpdateCheckInterval",
                      settings.QueryDword(L"UpdateCheckInterval").value_or(kDefaultUpdateCheckInterval));
    settings.DeleteValue(L"NewVersionAvailable");
    settings.DeleteValue(L"NewVersionDescription");
}
}  // namespace

DWORD UpdateClockFrom(const FILETIME& utc) noexcept
{
    constexpr ULONGLONG TicksPerMinute = 600000000ull;
    // There are 600,000,000 ticks in 60 seconds at 10,000,000 ticks per second, so the clock
    // counts whole minutes after the epoch.
    return DWORD((Ticks(utc) - ClockEpochTicks()) / TicksPerMinute);
}

DWORD UpdateClockNow() noexcept
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return UpdateClockFrom(now);
}

StartupUpdateResult RunDueUpdateCheck(RegKey& settings, DWORD now, std::wstring_view feedAddress)
{
    const std::wstring feed(feedAddress);
    // Start-up checks are automatic (manualCheck false) and leave the revision out (ignoreRevision
    // true).
    return RunDueUpdateCheck(settings, now, [&feed](UINT& ttl, Bstr& version, Bstr& description) {
        CUpdateChecker checker(feed);
        return checker.CheckForUpdate(&ttl, &version, false, true, &description);
    });
}

StartupUpdateResult RunDueUpdateCheck(RegKey& settings, DWORD now, const UpdateCheckFunction& check)
{
    StartupUpdateResult result;
    LastActivityCode = 24.0;
    const VersionParts running = RunningVersion();
    // A missing, malformed or different InstalledVersion counts as a new installation. The check
    // waits a full interval from now, and any earlier new-version notice is dropped.
    if (!IsInstalledVersion(settings, running)) {
        RecordNewInstallation(settings, now, running);
        LastActivityCode = 24.1;
        return result;
    }
    const DWORD last = settings.QueryDword(L"LastUpdateCheck").value_or(0);
    const DWORD interval = settings.QueryDword(L"UpdateCheckInterval").value_or(kDefaultUpdateCheckInterval);
    // An interval of 0 turns checks off. The sum is widened so that last plus interval cannot
    // wrap. With last 1000 and interval 1440, a check is due once now reaches 2440.
    if (interval == 0 || ULONGLONG(last) + interval > now) {
        LastActivityCode = 24.2;
        return result;
    }

    LastActivityCode = 25.0;
    // Seeding ttl with the interval means that a 304, which leaves ttl alone, writes the same
    // interval back.
    UINT ttl = interval;
    Bstr version, description;
    const HRESULT hr = check(ttl, version, description);
    LastActivityCode = 25.1;
    // An abandoned check records nothing, so the next start tries again. Any other failure still
    // stamps LastUpdateCheck below and is retried after one interval.
    if (hr == E_ABORT) return result;
    if (SUCCEEDED(hr)) {
        settings.SetDword(L"UpdateCheckInterval", ttl);
        if (hr == S_OK) {
            result.newVersionAvailable = true;
            result.description = description;
            settings.SetString(L"NewVersionAvailable", std::wstring(version.View()));
            settings.SetString(L"NewVersionDescription", std::wstring(description.View()));
        }
    }
    settings.SetDword(L"LastUpdateCheck", now);
    LastActivityCode = 25.2;
    return result;
}

namespace {
// What a thread-pool check and its waiter share; whoever lets go last frees it.
struct AbandonableCheck {
    std::wstring feed;
    bool manualCheck = false;
    bool ignoreRevision = true;
    // This is a manual-reset event, unsignalled until the pool thread has written every result
    // field.
    UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // It stays E_PENDING until the pool thread stores the outcome.
    HRESULT result = E_PENDING;
    UINT ttl = 0;
    Bstr version;
    Bstr description;
};

DWORD WINAPI RunCheckOnPool(void* parameter)
{
    // This takes over the heap copy of the shared pointer. The local copy keeps the shared state
    // alive even after the waiter has returned.
    const std::unique_ptr<std::shared_ptr<AbandonableCheck>> handedOver(
        static_cast<std::shared_ptr<AbandonableCheck>*>(parameter));
    const std::shared_ptr<AbandonableCheck> check = *handedOver;
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    check->result = CatchAsHResult([&] {
        CUpdateChecker checker(check->feed);
        return checker.CheckForUpdate(&check->ttl, &check->version, check->manualCheck, check->ignoreRevision,
                                      &check->description);
    });
    // It uninitializes only when this call initialized COM, including S_FALSE for an apartment
    // that was already set up.
    if (SUCCEEDED(apartment)) CoUninitialize();
    // The event is set after the fields are written, so a waiter woken by done sees complete
    // results.
    SetEvent(check->done.Get());
    return 0;
}
}  // namespace

// The platform's synchronous XML HTTP send cannot be interrupted, and a silent server holds it for
// minutes. So the send runs on a thread-pool thread that owns a copy of everything it touches, and the
// start-up thread only waits for it: a stop request (the frame closing) ends the wait at once and
// leaves the check to finish, or to be ended with the process, on its own.
HRESULT RunAbandonableUpdateCheck(std::wstring_view feedAddress, bool manualCheck, bool ignoreRevision, HANDLE stop,
                                  UINT& ttl, Bstr& version, Bstr& description)
{
    auto check = std::make_shared<AbandonableCheck>();
    // If the event could not be made, the call fails before any work is queued.
    if (!check->done) return HResultFromLastError();
    check->feed = feedAddress;
    check->manualCheck = manualCheck;
    check->ignoreRevision = ignoreRevision;
    // ttl goes in so that a 304 hands the caller's value back unchanged.
    check->ttl = ttl;
    auto handedOver = std::make_unique<std::shared_ptr<AbandonableCheck>>(check);
    // If queuing fails, handedOver still owns the copy and frees it on return.
    if (!QueueUserWorkItem(&RunCheckOnPool, handedOver.get(), WT_EXECUTELONGFUNCTION)) return HResultFromLastError();
    handedOver.release();  // the work item owns it now
    const HANDLE handles[] = {check->done.Get(), stop};
    // A null stop waits only on done. Any outcome other than done being signalled, whether stop or
    // a failed wait, returns E_ABORT without reading the results the pool thread may still be
    // writing.
    const DWORD waited = WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, INFINITE);
    if (waited != WAIT_OBJECT_0) return E_ABORT;
    ttl = check->ttl;
    version = check->version;
    description = check->description;
    return check->result;
}
