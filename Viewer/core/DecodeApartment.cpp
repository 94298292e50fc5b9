/*
 * Decides once per process whether image decoding runs in a multithreaded COM apartment, and keeps
 * the answer. UseMtaForDecoding takes a ranked lock, calls DecideMtaForDecoding only while the
 * answer is NotAsked, and stores Sta or Mta in a function static, so later callers get the same
 * answer without reading the registry. The decision lets a per-user WICForceSTA value force the
 * single-threaded answer, says multithreaded when win7OrLater is true, and otherwise follows the
 * ThreadingModel registered under the server key.
 */
#include "Viewer/core/DecodeApartment.h"
#include <cwchar>
#include "Framework/RegKey.h"
#include "Viewer/core/AppSettings.h"
#include "Framework/CriticalSection.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/core/OsVersion.h"

namespace {
enum class Apartment { NotAsked, Sta, Mta };

constexpr wchar_t ImagingFactoryServerKey[] = L"CLSID\\{CACAF262-9370-4615-A13B-9F5539DA4C0A}\\InProcServer32";

bool ForcedSta()
{
    RegKey settings;
    settings.Open(HKEY_CURRENT_USER, AppSettings::KeyPath);
    return settings.QueryDword(L"WICForceSTA").value_or(0) != 0;
}

// Only a well-formed string counts: a text type, whole characters, and its own terminator.
bool RegistrationAllowsFreeThreading(HKEY classesRoot)
{
    RegKey server;
    if (server.Open(classesRoot, ImagingFactoryServerKey) != ERROR_SUCCESS) return false;
    wchar_t model[64]{};
    DWORD type = 0, bytes = sizeof(model);
    if (RegQueryValueExW(server.Get(), L"ThreadingModel", nullptr, &type, reinterpret_cast<BYTE*>(model), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || bytes % sizeof(wchar_t) != 0)
        return false;
    // The byte count includes the terminator when one is stored: "Both" with its terminator is 10
    // bytes, so model[4] must be L'\0'; a string without one is refused.
    if (bytes > 0 && model[bytes / sizeof(wchar_t) - 1] != L'\0') return false;
    return _wcsicmp(model, L"Both") == 0 || _wcsicmp(model, L"Free") == 0;
}
}

bool DecideMtaForDecoding(bool win7OrLater, HKEY classesRoot)
{
    // The forced setting wins even when win7OrLater is true.
    if (ForcedSta()) return false;
    if (win7OrLater) return true;
    return RegistrationAllowsFreeThreading(classesRoot);
}

bool UseMtaForDecoding()
{
    LastActivityCode = 1.3;
    static CriticalSection decisionLock{LockRank::DecodeApartment};
    static Apartment answer = Apartment::NotAsked;
    bool mta = false;
    {
        CriticalSectionScope scope(decisionLock);
        // Only the first caller reads the registry; the lock keeps two first callers from deciding
        // at once.
        if (answer == Apartment::NotAsked)
            answer = DecideMtaForDecoding(IsWin7OrLater(), HKEY_CLASSES_ROOT) ? Apartment::Mta : Apartment::Sta;
        mta = answer == Apartment::Mta;
    }
    LastActivityCode = 2.3;
    return mta;
}
