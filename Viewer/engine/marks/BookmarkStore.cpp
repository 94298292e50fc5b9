/*
 * Keeps the open folder's bookmarks in two tables: the key table from the bookmark file maps entry
 * keys to names, and the name table maps each existing name to the entry carrying it, or to an
 * empty reference while no listed entry does. Load seeds every name as waiting, and
 * IsEntryBookmarked hands names to entries as they are listed. The add, set, rename and remove
 * calls keep the entry's carried name, the name table and the key table in step. Each change
 * raises the refresh flag that Snapshot clears, and edits set the changed flag that
 * TakeLinesToSave clears when it gathers the lines to write.
 */
#include "Viewer/engine/marks/BookmarkStore.h"
#include <cwchar>

namespace {
// Long enough for any wanted name cut to 240 characters and its number, so that every number makes
// a different name.
constexpr size_t NameLength = 260;
}

size_t CBookmarkStore::Load(std::wstring path, KeyTable keys, bool unread)
{
    m_path = std::move(path);
    m_unread = unread;
    m_keys = std::move(keys);
    m_names.clear();
    // Several keys may name one bookmark, and emplace keeps a single waiting name for them, so the
    // returned key count can exceed the names: keys a and b both naming "X" return 2 with one
    // name.
    for (const auto& [key, name] : m_keys) m_names.emplace(name, EntryRef());
    MarkRefresh();
    return m_keys.size();
}

bool CBookmarkStore::IsEntryBookmarked(CImageEntry* entry)
{
    if (!entry) return false;
    CriticalSectionScope scope(m_lock);
    if (m_path.empty()) return false;
    const Bstr& carried = entry->GetBookmarkName();
    if (!carried.Empty()) {
        // An entry whose carried name already points back to it in the name table keeps that
        // bookmark and reports false, so a repeated call makes no second name.
        const auto name = m_names.find(carried.c_str());
        if (name != m_names.end() && name->second == entry) return false;
    }
    const auto key = m_keys.find(entry->GetBookmarkKey());
    if (key == m_keys.end()) return false;
    const auto name = m_names.find(key->second);
    // A waiting name goes to the first entry of its key without marking a change. A name held by
    // another entry, or one missing from the name table, gives this entry a numbered variant such
    // as "X_1" instead, and that does count as a change.
    if (name != m_names.end() && !name->second) {
        name->second = EntryRef(entry);
        entry->SwapBookmarkName(name->first.c_str());
        MarkRefresh();
    } else {
        AddUnique(key->second.c_str(), entry);
    }
    return true;
}

Bstr CBookmarkStore::AddBookmark(const wchar_t* wanted, CImageEntry* entry)
{
    if (!entry) return {};
    CriticalSectionScope scope(m_lock);
    return AddUnique(wanted, entry);
}

std::wstring CBookmarkStore::FirstFreeName(const wchar_t* prefix, const wchar_t* separator) const
{
    wchar_t name[NameLength];
    for (unsigned n = 1;; ++n) {
        // %.240ls cuts the prefix to 240 characters, and _snwprintf does not terminate a string
        // that fills the buffer, hence the explicit NUL below. Example: prefix "Beach" with "_"
        // tries "Beach_1", then "Beach_2" when that is taken.
        _snwprintf(name, NameLength - 1, L"%.240ls%ls%u", prefix ? prefix : L"", separator, n);
        name[NameLength - 1] = L'\0';
        if (m_names.find(name) == m_names.end()) return name;
    }
}

Bstr CBookmarkStore::AddUnique(const wchar_t* wanted, CImageEntry* entry)
{
    // The number is always appended, even when wanted itself is free: wanted "X" yields "X_1".
    const std::wstring name = FirstFreeName(wanted, L"_");
    m_names.emplace(name, EntryRef(entry));
    entry->SwapBookmarkName(name.c_str());
    MarkRefresh();
    m_changed = true;
    return Bstr(name);
}

void CBookmarkStore::SetEntryBookmark(CImageEntry* entry, const std::wstring& name)
{
    const Bstr old = entry->SwapBookmarkName(name.c_str());
    const auto found = old.Empty() ? m_names.end() : m_names.find(old.c_str());
    // The old name is dropped only while the table still ties it to this entry, so a name another
    // entry now holds stays. insert_or_assign then gives the new name to this entry even if
    // another entry held it.
    if (found != m_names.end() && found->second.Get() == entry) m_names.erase(found);
    m_names.insert_or_assign(name, EntryRef(entry));
    m_changed = true;
    MarkRefresh();
}

void CBookmarkStore::RemoveEntryBookmark(CImageEntry* entry)
{
    if (!entry) return;
    CriticalSectionScope scope(m_lock);
    // Taking the name off the entry first means an entry without a name returns with nothing else
    // touched.
    const Bstr name = entry->SwapBookmarkName(nullptr);
    if (name.Empty()) return;
    const auto found = m_names.find(name.c_str());
    if (found == m_names.end()) return;
    m_names.erase(found);
    m_changed = true;
    MarkRefresh();
}

void CBookmarkStore::FollowRename(const std::wstring& oldKey, const std::wstring& newKey)
{
    CriticalSectionScope scope(m_lock);
    // extract keeps the line's name while its key changes; an old key missing from the table moves
    // nothing.
    auto line = m_keys.extract(oldKey);
    if (line) {
        m_keys.insert_or_assign(newKey, std::move(line.mapped()));
        m_changed = true;
    }
    const BookmarkKeyLess less;
    // Keys count as equal when BookmarkKeyLess finds neither less; a listed entry already under
    // the new key marks the table changed, so the next save writes its current key.
    for (const auto& [name, entry] : m_names) {
        if (!entry) continue;
        const std::wstring key = entry->GetBookmarkKey();
        if (!less(key, newKey) && !less(newKey, key)) m_changed = true;
    }
}

void CBookmarkStore::ClearBookmarks()
{
    CriticalSectionScope scope(m_lock);
    for (auto& [name, entry] : m_names)
        if (entry) entry->SwapBookmarkName(nullptr);
    m_names.clear();
    // The folder's file is no longer this table's: a later save must not write the emptied table
    // over it (after a removed card, or after the user gave the marks up when leaving).
    m_path.clear();
    m_changed = false;
    MarkRefresh();
}

BookmarkSnapshot CBookmarkStore::Snapshot()
{
    CriticalSectionScope scope(m_lock);
    BookmarkSnapshot snapshot;
    snapshot.names.reserve(m_names.size());
    snapshot.entries.reserve(m_names.size());
    for (const auto& [name, entry] : m_names) {
        snapshot.names.push_back(name);
        snapshot.entries.push_back(entry);
        if (entry) ++snapshot.pictureCount;
    }
    // The refresh flag is cleared under the lock, which ties it to this copy: a later change
    // raises it again.
    InterlockedExchange(&m_refresh, 0);
    return snapshot;
}

bool CBookmarkStore::RenameBookmark(const std::wstring& oldName, const std::wstring& newName, CImageEntry* entry)
{
    if (!entry) return false;
    CriticalSectionScope scope(m_lock);
    // View compares exactly, while the name table's lookups use its natural ordering.
    if (entry->GetBookmarkName().View() != oldName) return false;
    if (newName == oldName) return true;
    const auto found = m_names.find(oldName);
    if (found == m_names.end()) return false;
    // Names are unique: taking one that another bookmark has would drop that bookmark.
    const auto taken = m_names.find(newName);
    if (taken != m_names.end() && taken != found) return false;
    // Map keys are constant, so the rename moves the entry reference out, erases the old node and
    // inserts the reference under the new name.
    EntryRef keep = std::move(found->second);
    m_names.erase(found);
    m_names.emplace(newName, std::move(keep));
    entry->SwapBookmarkName(newName.c_str());
    // Key-table lines naming the old bookmark follow it, so a picture listed later takes the new
    // name.
    RenameKeys(oldName, &newName);
    m_changed = true;
    MarkRefresh();
    return true;
}

void CBookmarkStore::RemoveBookmarkByName(const std::wstring& name)
{
    CriticalSectionScope scope(m_lock);
    const auto found = m_names.find(name);
    if (found == m_names.end()) return;
    // A bookmark without an entry was still waiting, so the unresolved count drops, never below
    // zero.
    if (found->second)
        found->second->SwapBookmarkName(nullptr);
    else if (unresolvedBookmarks > 0)
        --unresolvedBookmarks;
    // RenameKeys runs before the erase because found->first is no longer valid afterwards.
    RenameKeys(found->first, nullptr);
    m_names.erase(found);
    m_changed = true;
    MarkRefresh();
}

void CBookmarkStore::RenameKeys(const std::wstring& oldName, const std::wstring* newName)
{
    for (auto key = m_keys.begin(); key != m_keys.end();) {
        // Names match when the natural comparison finds them equal, as the name table orders them;
        // erase returns the next element, so the loop goes on.
        if (CompareNaturally(key->second.c_str(), oldName.c_str()) != 0) {
            ++key;
        } else if (newName) {
            key->second = *newName;
            ++key;
        } else {
            key = m_keys.erase(key);
        }
    }
}

CBookmarkStore::LinesToSave CBookmarkStore::TakeLinesToSave()
{
    m_changed = false;
    LinesToSave lines;
    lines.fileUnread = m_unread;
    // Listed lines use each entry's current key, so a renamed picture is written under its new
    // key.
    for (const auto& [name, entry] : m_names)
        if (entry) lines.listed.push_back({entry->GetBookmarkKey(), name});
    // A name that no entry carries was read from the file and is still there: its picture is in
    // another folder of the listing, or is listed by page or not as a setting now says.
    for (const auto& [key, name] : m_keys) {
        const auto found = m_names.find(name);
        // Only names still waiting are written from the key table; names an entry carries are
        // already in listed, and names missing from the name table are not written.
        if (found != m_names.end() && !found->second) lines.waiting.push_back({key, name});
    }
    return lines;
}
