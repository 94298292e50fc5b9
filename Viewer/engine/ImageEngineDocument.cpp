#include "Viewer/engine/ImageEngine.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include <shlwapi.h>
#include <algorithm>
#include <atomic>
#include <vector>

template <class Set>
void CImageEngine::SetForGroup(CImageEntry* entry, const Set& set)
{
    CImageEngine* owner = entry->GetOwner();
    // A single byte or word: written without the lock, as the frame reads it.
    if (!entry->IsMultiPage() || !owner) {
        set(*entry);
        return;
    }
    CriticalSectionScope list(owner->m_listLock);
    auto it = owner->FindListed(entry);
    if (it == owner->m_entries.end()) return;
    // The pages of one file are adjacent in the list, by page.
    while (it != owner->m_entries.begin() && (*it)->GetPageIndex() > 0) --it;
    const std::wstring& basePath = entry->GetBasePath();
    for (; it != owner->m_entries.end() && StrCmpIW((*it)->GetBasePath().c_str(), basePath.c_str()) == 0; ++it)
        set(**it);
}

CImageEngine::EntryMap::iterator CImageEngine::FindListed(CImageEntry* entry)
{
    auto [it, last] = m_entries.equal_range(EntryRef(entry));
    while (it != last && *it != entry) ++it;
    return it == last ? m_entries.end() : it;
}

HRESULT CImageEngine::SetCopiedForGroup(CImageEntry* entry, bool value)
{
    SetForGroup(entry, [value](CImageEntry& page) { *page.GetCopiedFlag() = value; });
    return S_OK;
}

HRESULT CImageEngine::SetMarkedForGroup(CImageEntry* entry, bool value)
{
    const bool wasMarked = *entry->GetMarkedFlag() != 0;
    SetForGroup(entry, [value](CImageEntry& page) { *page.GetMarkedFlag() = value; });
    // Counted when the group's mark changes, so that marking a marked picture again, or clearing a
    // clear one, does not make the count drift from what is marked.
    CImageEngine* owner = entry->GetOwner();
    if (!owner || wasMarked == value) return S_OK;
    CriticalSectionScope list(owner->m_listLock);
    if (value)
        ++owner->m_markedCount;
    else if (owner->m_markedCount > 0)
        --owner->m_markedCount;
    return S_OK;
}

HRESULT CImageEngine::SetRatingForGroup(CImageEntry* entry, int32_t value)
{
    SetForGroup(entry, [value](CImageEntry& page) { page.rating = value; });
    return S_OK;
}

HRESULT CImageEngine::SetLabelForGroup(CImageEntry* entry, int32_t label, int32_t convention)
{
    SetForGroup(entry, [label, convention](CImageEntry& page) {
        page.label = label;
        page.labellingConvention = convention;
    });
    return S_OK;
}

HRESULT CImageEngine::SetUrgencyForGroup(CImageEntry* entry, int32_t value)
{
    SetForGroup(entry, [value](CImageEntry& page) { page.urgency = value; });
    return S_OK;
}

void CImageEngine::ResetValueForGroup(CImageEntry* entry, int32_t CImageEntry::*field, int32_t value)
{
    // The user-interface thread sets a new value without a lock: the look at the value and its reset
    // are one step.
    SetForGroup(entry, [field, value](CImageEntry& page) {
        int32_t expected = value;
        std::atomic_ref<int32_t>(page.*field).compare_exchange_strong(expected, -1);
    });
}

void CImageEngine::ClearCopiedAll()
{
    CriticalSectionScope list(m_listLock);
    for (const EntryRef& entry : m_entries) *entry->GetCopiedFlag() = 0;
}

void CImageEngine::ClearMarks()
{
    CriticalSectionScope list(m_listLock);
    for (const EntryRef& entry : m_entries) *entry->GetMarkedFlag() = 0;
    m_markedCount = 0;
}

uint32_t CImageEngine::GetMarkedCount()
{
    CriticalSectionScope list(m_listLock);
    return m_markedCount;
}

void CImageEngine::RenameEntry(CImageEntry* entry, const std::wstring& newBasePath, const MarksHome& home)
{
    std::vector<EntryRef> listed;
    std::vector<PageMarkKeys> old, now;
    MarksHome stores = home;
    bool marksHere = false;
    uint64_t loads = 0;
    {
        // The base path changes under the list lock alone: a decode worker reads it under that lock
        // too, so that a decode caught in a codec holds up no rename.
        CriticalSectionScope list(m_listLock);
        if (!stores.Known()) stores = GetMarksHome();
        // The folder may have been listed again since the rename was asked for: the file's entries are
        // then other objects, under the old name until here.
        listed = ListedEntriesOfFile(*entry);
        old = MarkKeysOf(*entry, listed);
        for (const EntryRef& page : listed) {
            const auto found = FindListed(page.Get());
            const auto [first, last] = m_names.equal_range(page->GetBasePath().c_str());
            for (auto it = first; it != last; ++it) {
                if (it->second != page.Get()) continue;
                m_names.erase(it);
                break;
            }
            // The list may be ordered by name: the entry moves to the place of its new name, or the
            // list's order would no longer hold and lookups in it would miss.
            const bool current = m_current == found;
            auto node = m_entries.extract(found);
            page->SetBasePath(newBasePath);
            const auto placed = m_entries.insert(std::move(node));
            if (current) m_current = placed;
            m_names.emplace(page->GetBasePath().c_str(), page.Get());
            m_positionChanged = true;
        }
        // The name map points into a listed entry's path: that one is given its new path once only.
        if (std::find(listed.begin(), listed.end(), entry) == listed.end()) entry->SetBasePath(newBasePath);
        now = MarkKeysOf(*entry, listed);
        // Moved here, under the list lock, the marks either reach a save for leaving the folder, or
        // that save came first and the rename goes to the stores after it.
        marksHere = MarksLoadedOf(stores);
        if (!m_marksLeft) MoveMarksInMemory(old, now, newBasePath);
        loads = m_marksLoads;
    }
    if (!marksHere) {
        // Outside the lock: the stores may be on a slow card or share.
        MoveStoredMarks(stores, old, now);
        CriticalSectionScope list(m_listLock);
        ++m_storedMarkMoves;
        // The folder's marks were read again meanwhile, perhaps before the stores changed: they follow
        // in memory too.
        if (m_marksLoads != loads && MarksLoadedOf(stores)) MoveMarksInMemory(old, now, newBasePath);
    }
    // Each page, so that the frame rebuilds its title whichever page it shows.
    const HWND frame = m_owner ? *m_owner : nullptr;
    if (!frame || !IsWindow(frame)) return;
    for (const EntryRef& page : listed)
        SendMessageW(frame, WM_APP_ENTRY_INSERTED, 0, reinterpret_cast<LPARAM>(page.Get()));
}

MarksHome CImageEngine::GetMarksHome()
{
    CriticalSectionScope list(m_listLock);
    CriticalSectionScope bookmarks(m_bookmarks.Lock());
    return {m_folderIdentity, m_bookmarks.FilePath(), AppSettings::SaveBookmarksAcrossSessions != 0};
}

bool CImageEngine::SetKeepCopyFolder(const wchar_t* path)
{
    if (!path || !PathIsDirectoryW(path)) return false;
    CriticalSectionScope list(m_listLock);
    m_keepCopyFolder = path;
    for (const EntryRef& entry : m_entries) *entry->GetCopiedFlag() = 0;
    return true;
}

std::wstring CImageEngine::GetKeepCopyFolder()
{
    CriticalSectionScope list(m_listLock);
    return m_keepCopyFolder;
}

std::wstring CImageEngine::GetFolderIdentityText(const wchar_t* folder) const
{
    if (!folder || !*folder) return {};
    return ::GetFolderIdentityText(m_volume, folder);
}
