/*
 * Tells whether an extension list holds an extension as a whole token, compared ordinally without
 * case.
 */
#include "Viewer/engine/list/ExtensionList.h"
#include <windows.h>

bool ExtensionListHolds(std::wstring_view list, std::wstring_view extension, wchar_t separator) noexcept
{
    if (extension.empty()) return false;
    bool found = false;
    ForEachExtension(list, [&](std::wstring_view token) {
        // Once a token matches, the remaining tokens are still visited but no longer compared.
        found = found || CompareStringOrdinal(token.data(), static_cast<int>(token.size()), extension.data(),
                                              static_cast<int>(extension.size()), TRUE) == CSTR_EQUAL;
    }, separator);
    return found;
}
