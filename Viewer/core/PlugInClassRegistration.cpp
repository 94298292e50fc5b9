/*
 * Reads the InprocServer32 registration of a COM class from the user's or the machine's classes
 * and judges its threading model. ReadInprocServer builds the key path from the CLSID's braced
 * text. It reads the default value and ThreadingModel through StringValue, which accepts only a
 * whole, terminated string and expands REG_EXPAND_SZ values. ServerComLoads first follows any
 * TreatAs redirection, then prefers the user's entry over the machine's.
 */
#include "Viewer/core/PlugInClassRegistration.h"
#include "Framework/RegKey.h"
#include <iterator>

namespace {
// 520 bytes is room for MAX_PATH wide characters, terminator included.
constexpr DWORD kServerPathBytes = 520;

// The value as a whole string of at most bytes bytes (REG_SZ or REG_EXPAND_SZ, of even length and
// terminated), expanded; empty otherwise.
std::wstring StringValue(HKEY key, const wchar_t* name)
{
    wchar_t value[kServerPathBytes / sizeof(wchar_t)] = L"";
    DWORD type = 0, bytes = sizeof(value);
    const LONG read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    const size_t chars = bytes / sizeof(wchar_t);
    // A failed read, another type, an odd byte count, an empty value or one that fills the buffer
    // without a terminator all give an empty string.
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || bytes % sizeof(wchar_t) != 0 ||
        chars == 0 || value[chars - 1] != L'\0')
        return {};
    if (type == REG_SZ) return value;
    wchar_t expanded[MAX_PATH * 2] = L"";
    const DWORD length = ExpandEnvironmentStringsW(value, expanded, DWORD(std::size(expanded)));
    // The result counts the terminator; a result larger than the buffer means the expansion did
    // not fit, and an empty string is returned.
    if (length == 0 || length > std::size(expanded)) return {};
    return expanded;
}
}

std::optional<InprocServerEntry> ReadInprocServer(ClassesScope scope, const CLSID& clsid)
{
    wchar_t clsidText[40] = L"";
    if (!StringFromGUID2(clsid, clsidText, int(std::size(clsidText)))) return std::nullopt;
    const std::wstring keyPath = std::wstring(L"Software\\Classes\\CLSID\\") + clsidText + L"\\InprocServer32";
    RegKey key;
    if (key.Open(scope == ClassesScope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_READ) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return InprocServerEntry{StringValue(key.Get(), nullptr), StringValue(key.Get(), L"ThreadingModel")};
}

std::optional<InprocServerEntry> ServerComLoads(const CLSID& clsid)
{
    CLSID served = clsid;
    // When CoGetTreatAsClass fails, served is reset to the class itself.
    if (FAILED(CoGetTreatAsClass(clsid, &served))) served = clsid;
    if (std::optional<InprocServerEntry> user = ReadInprocServer(ClassesScope::User, served)) return user;
    return ReadInprocServer(ClassesScope::Machine, served);
}

bool StaysOffTheMainApartment(const std::wstring& threadingModel) noexcept
{
    // The comparison ignores case, so "both" matches "Both"; an empty model matches none.
    for (const wchar_t* model : {L"Apartment", L"Both", L"Free", L"Neutral"})
        if (CompareStringOrdinal(threadingModel.c_str(), -1, model, -1, TRUE) == CSTR_EQUAL) return true;
    return false;
}
