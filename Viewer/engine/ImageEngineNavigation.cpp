// Moving the current position over the sorted list; every move recomputes the prefetch window so
// that the pictures around the new position are queued at once.
#include "Framework/ModalSeam.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/engine/decode/DecodeEntry.h"
#include "Viewer/engine/ImageEngine.h"
#include <shlwapi.h>

namespace {
// The time limit handed to WaitForDecode for each page that RemoveCurrentEntry takes out of the
// list.
constexpr DWORD RemovalDecodeWait = 60000;

// Called when a move cannot go on or a target name is not reached. It always records the activity
// code, but beeps only when message beeps are enabled in the settings.
void EndBeep(UINT type)
{
    LastActivityCode = 131.0;
    if (AppSettings::EnableMessageBeep) PlayMessageBeep(type);
}

// The string is first cut at its first NUL so its length matches the C string. The file name is
// then stripped in place, and the string is cut again to the shorter text left: "C:\a\b.jpg" gives
// "C:\a".
std::wstring FolderOf(const CImageEntry& entry)
{
    std::wstring folder = entry.GetBasePath();
    folder.resize(wcslen(folder.c_str()));
    PathRemoveFileSpecW(folder.data());
    folder.resize(wcslen(folder.c_str()));
    return folder;
}
}

// Device-watch mode turns wrapping off whatever the setting says.
bool CImageEngine::WrapAround() const noexcept
{
    return AppSettings::WrapImageList != 0 && !m_deviceWatchMode;
}

uint32_t CImageEngine::GetCurrentPosition()
{
    CriticalSectionScope list(m_listLock);
    if (!HasCurrent()) return 0;
    // std::distance walks the map from its start, so the position is recounted only after a change
    // has flagged it. It is 1-based: the first entry is 1, and 0 means there is no current entry.
    if (m_positionChanged) {
        m_position = static_cast<uint32_t>(std::distance(m_entries.begin(), m_current)) + 1;
        m_positionChanged = false;
    }
    return m_position;
}

EntryRef CImageEngine::GetCurrentEntry(bool noUpdate)
{
    CriticalSectionScope list(m_listLock);
    if (!HasCurrent()) return nullptr;
    if (!noUpdate) UpdatePrefetchWindow(false);
    return *m_current;
}

bool CImageEngine::IsCurrent(const CImageEntry* entry)
{
    CriticalSectionScope list(m_listLock);
    return entry && HasCurrent() && m_current->Get() == entry;
}

EntryRef CImageEngine::GetEntryAtPosition(uint32_t position)
{
    CriticalSectionScope list(m_listLock);
    // Positions are 1-based: position 3 of five gives next(begin, 2), and 0 or a position past the
    // size gives null.
    if (position == 0 || position > m_entries.size()) return nullptr;
    return *std::next(m_entries.begin(), position - 1);
}

// The caller holds the list lock and passes the position that matches the iterator, so the cached
// position is valid and its flag is cleared before the prefetch window moves.
EntryRef CImageEngine::MoveTo(EntryMap::iterator entry, uint32_t position)
{
    m_current = entry;
    m_position = position;
    m_positionChanged = false;
    UpdatePrefetchWindow(false);
    return *m_current;
}

EntryRef CImageEngine::GoFirst()
{
    CriticalSectionScope list(m_listLock);
    // An explicit jump to an end drops any name still being waited for.
    m_targetName.Free();
    if (m_entries.empty()) return nullptr;
    return MoveTo(m_entries.begin(), 1);
}

EntryRef CImageEngine::GoLast()
{
    CriticalSectionScope list(m_listLock);
    m_targetName.Free();
    if (m_entries.empty()) return nullptr;
    return MoveTo(std::prev(m_entries.end()), static_cast<uint32_t>(m_entries.size()));
}

EntryRef CImageEngine::AtEnd(bool forward, bool quiet)
{
    // Without wrapping, the move fails with a beep unless quiet. With wrapping, forward lands on
    // the first entry and backward on the last, beeping the asterisk sound when that succeeds.
    if (!WrapAround()) {
        if (!quiet) EndBeep(MB_ICONEXCLAMATION);
        return nullptr;
    }
    EntryRef reached = forward ? GoFirst() : GoLast();
    if (!quiet) EndBeep(reached ? MB_ICONASTERISK : MB_ICONEXCLAMATION);
    return reached;
}

EntryRef CImageEngine::GoNext(uint32_t steps, bool quiet)
{
    CriticalSectionScope list(m_listLock);
    // While a name is awaited, the step goes one past that name instead of moving from the current
    // entry.
    if (m_targetName.Get()) return GoToTargetName(1, !quiet);
    if (m_entries.empty()) return nullptr;
    const uint32_t count = static_cast<uint32_t>(m_entries.size());
    // With no current entry, the step lands on the first entry whatever the count of steps.
    if (!HasCurrent()) return GoFirst();
    uint32_t position = GetCurrentPosition();
    if (position >= count) return AtEnd(true, quiet);
    EntryMap::iterator entry = m_current;
    // Steps stop at the last entry: from position 8 of 10 with 5 steps, the loop advances twice
    // and lands on 10.
    for (uint32_t i = 0; i < steps && position < count; ++i, ++position) ++entry;
    return MoveTo(entry, position);
}

EntryRef CImageEngine::GoPrevious(uint32_t steps)
{
    CriticalSectionScope list(m_listLock);
    if (m_targetName.Get()) return GoToTargetName(-1, true);
    if (m_entries.empty()) return nullptr;
    if (!HasCurrent()) return GoLast();
    uint32_t position = GetCurrentPosition();
    // From the first position the step goes to AtEnd, and it is never quiet here.
    if (position < 2) return AtEnd(false, false);
    EntryMap::iterator entry = m_current;
    // Steps stop at the first entry: from position 3 with 5 steps, the loop goes back twice and
    // lands on 1.
    for (uint32_t i = 0; i < steps && position > 1; ++i, --position) --entry;
    return MoveTo(entry, position);
}

EntryRef CImageEngine::GoToPosition(uint32_t target)
{
    CriticalSectionScope list(m_listLock);
    if (target == 0 || target > m_entries.size()) return nullptr;
    const uint32_t position = GetCurrentPosition();
    // With no current entry the target is reached directly. Otherwise the move is made as steps,
    // so GoNext or GoPrevious apply the pending target name and the bounds.
    if (!HasCurrent()) return MoveTo(std::next(m_entries.begin(), target - 1), target);
    if (target > position) return GoNext(target - position, false);
    if (target < position) return GoPrevious(position - target);
    // The same position returns the current entry, and GetCurrentEntry recomputes the prefetch
    // window.
    return GetCurrentEntry();
}

bool CImageEngine::GoToEntry(CImageEntry* entry)
{
    CriticalSectionScope list(m_listLock);
    // The picture asked for is decoded before its neighbours, also when it is the current one
    // whose picture was just released to be read again.
    const auto decodeFirst = [this](CImageEntry* asked) {
        // A picture whose decode failed is not queued again.
        if (!asked->DecodeFailed()) QueueDecodeRequest(asked);
    };
    // When the entry is already current, only its decode is queued, and neither the position nor
    // the prefetch window moves.
    if (HasCurrent() && m_current->Get() == entry) {
        decodeFirst(entry);
        return true;
    }
    uint32_t position = 1;
    // The walk counts positions alongside the iterator, so MoveTo gets the number that matches the
    // entry found.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it, ++position) {
        if (it->Get() != entry) continue;
        decodeFirst(entry);
        MoveTo(it, position);
        return true;
    }
    return false;
}

void CImageEngine::SetCurrentName(const wchar_t* basePath)
{
    CriticalSectionScope list(m_listLock);
    // A null path clears the awaited name.
    m_targetName = basePath ? Bstr(basePath) : Bstr();
}

bool CImageEngine::HasTargetName()
{
    CriticalSectionScope list(m_listLock);
    return m_targetName.Get() != nullptr;
}

EntryRef CImageEngine::GoToTargetName(int direction, bool beep)
{
    CriticalSectionScope list(m_listLock);
    EntryRef reached;
    const auto named = m_targetName.Get() ? m_names.lower_bound(m_targetName.c_str()) : m_names.end();
    // Only the name itself ends the wait for it: a name after it can be listed first when its file
    // is older. Meanwhile the first such name stands in once, and a step of the user's own moves on
    // from the name.
    const bool exact = named != m_names.end() && lstrcmpiW(named->first, m_targetName.c_str()) == 0;
    const bool standIn = !exact && direction == 0 && !HasCurrent();
    if (named != m_names.end() && (exact || direction != 0 || standIn)) {
        // The named entry is found by pointer, and its position is recounted because m_current was
        // set directly.
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->Get() != named->second) continue;
            m_current = it;
            m_positionChanged = true;
            if (!standIn) m_targetName.Free();
            const uint32_t position = GetCurrentPosition();
            // With a direction, the move goes one entry past the named one unless that would pass
            // the list's end; otherwise it stays on the named entry.
            if (direction < 0 && position >= 2) reached = MoveTo(std::prev(it), position - 1);
            else if (direction > 0 && position < m_entries.size()) reached = MoveTo(std::next(it), position + 1);
            else reached = MoveTo(it, position);
            break;
        }
    }
    if (beep && !reached) EndBeep(MB_ICONEXCLAMATION);
    return reached;
}

// Called under the list lock. It walks from the current entry while neighbours share its folder,
// compared case-insensitively, and stops before the first one that differs or at the list's edge.
// Without any movement the current entry is returned without MoveTo, so the prefetch window is not
// recomputed.
EntryRef CImageEngine::GoFolderEdge(bool forward)
{
    if (!HasCurrent()) return nullptr;
    const std::wstring folder = FolderOf(**m_current);
    const uint32_t start = GetCurrentPosition();
    uint32_t position = start;
    EntryMap::iterator entry = m_current;
    for (;;) {
        EntryMap::iterator next = entry;
        if (forward) {
            if (++next == m_entries.end()) break;
        } else {
            if (next == m_entries.begin()) break;
            --next;
        }
        if (lstrcmpiW(FolderOf(**next).c_str(), folder.c_str()) != 0) break;
        entry = next;
        position = forward ? position + 1 : position - 1;
    }
    if (position == start) return *m_current;
    return MoveTo(entry, position);
}

EntryRef CImageEngine::GoToFolderStart()
{
    CriticalSectionScope list(m_listLock);
    // With date-time sorting on, folder moves return null and leave the position and the target
    // name untouched.
    if (AppSettings::SortByDateTime != 0) return nullptr;
    m_targetName.Free();
    return GoFolderEdge(false);
}

EntryRef CImageEngine::GoToFolderEnd()
{
    CriticalSectionScope list(m_listLock);
    if (AppSettings::SortByDateTime != 0) return nullptr;
    m_targetName.Free();
    return GoFolderEdge(true);
}

// Called under the list lock. It walks to the first entry in a different folder; reaching either
// end returns null with the current entry unchanged. A backward move lands on the previous
// folder's last picture and then walks to its first: with folders A, A, B and position 3, it goes
// to 2 and then to 1.
EntryRef CImageEngine::GoOtherFolder(bool forward)
{
    if (AppSettings::SortByDateTime != 0) return nullptr;
    m_targetName.Free();
    if (!HasCurrent()) return nullptr;
    // Case-sensitive here, unlike the folder's edges: names differing in case are other folders.
    const std::wstring folder = FolderOf(**m_current);
    uint32_t position = GetCurrentPosition();
    EntryMap::iterator entry = m_current;
    for (;;) {
        if (forward) {
            if (std::next(entry) == m_entries.end()) return nullptr;
            ++entry;
            ++position;
        } else {
            if (entry == m_entries.begin()) return nullptr;
            --entry;
            --position;
        }
        if (FolderOf(**entry) != folder) break;
    }
    MoveTo(entry, position);
    return forward ? *m_current : GoFolderEdge(false);
}

EntryRef CImageEngine::GoPreviousFolder()
{
    CriticalSectionScope list(m_listLock);
    return GoOtherFolder(false);
}

EntryRef CImageEngine::GoNextFolder()
{
    CriticalSectionScope list(m_listLock);
    return GoOtherFolder(true);
}

// The caller holds the list lock. The result is true when the entry is or becomes current, and
// false when it is no longer listed; the position is flagged to be recounted.
bool CImageEngine::MakeCurrentAgain(CImageEntry* entry)
{
    if (HasCurrent() && m_current->Get() == entry) return true;
    const EntryMap::iterator listed = FindListed(entry);
    if (listed == m_entries.end()) return false;
    m_current = listed;
    m_positionChanged = true;
    return true;
}

void CImageEngine::RemoveCurrentEntry()
{
    uint32_t pages = 1;
    {
        CriticalSectionScope list(m_listLock);
        if (!HasCurrent()) return;
        // The position is recounted before the loop, so the decrements while stepping back to page
        // 0 and after removals adjust a valid value.
        GetCurrentPosition();
        if ((*m_current)->IsMultiPage()) {
            while ((*m_current)->GetPageIndex() != 0 && m_current != m_entries.begin()) {
                --m_current;
                --m_position;
            }
            // A multi-page file is removed from its first page: each erase leaves m_current on the
            // next page, so the page count of passes takes out the whole group.
            pages = (*m_current)->GetPageCount();
        }
    }
    m_removing = true;
    const HWND frame = m_owner ? *m_owner : nullptr;
    for (uint32_t page = 0; page < pages; ++page) {
        EntryRef entry;
        {
            CriticalSectionScope list(m_listLock);
            if (!HasCurrent()) break;
            entry = *m_current;
        }
        // The wait and the frame's release notice happen without the lock. Afterwards the entry is
        // checked to still be current, and the loop stops if anything else moved it.
        WaitForDecode(*entry, false, true, RemovalDecodeWait, frame);
        SendToFrame(WM_APP_ENTRY_RELEASED, reinterpret_cast<WPARAM>(entry.Get()), 0);
        CriticalSectionScope list(m_listLock);
        if (!HasCurrent() || *m_current != entry) break;
        GetCurrentPosition();
        // This is read before the erase. Erasing the final entry leaves end, so the current entry
        // steps back to the new last one and the position drops by one. Erasing any other entry
        // keeps the position, since the next entry takes its number.
        const bool last = std::next(m_current) == m_entries.end();
        RemoveFromCacheSet(entry.Get());
        m_slots.ClearSlotsOfEntry(entry.Get());
        m_bookmarks.RemoveEntryBookmark(entry.Get());
        const auto [first, end] = m_names.equal_range(entry->GetBasePath().c_str());
        for (auto it = first; it != end; ++it)
            if (it->second == entry.Get()) {
                m_names.erase(it);
                break;
            }
        m_current = m_entries.erase(m_current);
        if (last) {
            // An emptied list leaves no current entry and position 0.
            if (m_entries.empty()) {
                m_current = m_entries.end();
                m_position = 0;
                m_positionChanged = false;
                break;
            }
            --m_current;
            --m_position;
        }
    }
    m_removing = false;
}
