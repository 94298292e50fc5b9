#include "Viewer/engine/ImageEngine.h"
#include "Framework/HResultError.h"
#include <strsafe.h>

bool CImageEngine::IsListEmpty()
{
    CriticalSectionScope list(m_listLock);
    return m_entries.empty();
}

BSTR CImageEngine::GetEntryTextAt(uint32_t position, FILETIME* sortTime, CImageEntry** entry)
{
    CriticalSectionScope list(m_listLock);
    // Under the list lock: the entry stays listed while the caller holds it.
    CImageEntry* found = GetEntryAtPosition(position).Get();
    if (!found) return nullptr;
    *entry = found;
    if (sortTime) {
        const uint64_t time = found->GetSortTime();
        sortTime->dwLowDateTime = static_cast<DWORD>(time);
        sortTime->dwHighDateTime = static_cast<DWORD>(time >> 32);
    }
    // The slider's preview has room for a path's length; a longer text is cut.
    const EntryName name = found->CopyName();
    wchar_t text[MAX_PATH];
    StringCchPrintfW(text, MAX_PATH, L"%ls.%ls", name.basePath.c_str(), name.ExtensionsText().c_str());
    BSTR result = SysAllocString(text);
    if (!result) throw HResultError(E_OUTOFMEMORY);
    return result;
}
