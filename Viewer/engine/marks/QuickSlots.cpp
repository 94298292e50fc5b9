/*
 * Tracks ten slots, each an entry reference plus the entry's key hash, with a mask of slots whose
 * hash is still in the older form. Load fills hashes only; MatchQuickSlots later binds listed
 * entries to them, while SetQuickSlot and the clear calls edit slots directly and keep each
 * entry's quickSlot back-index in step. TakeHashesToSave gathers only slots that hold an entry.
 */
#include "Viewer/engine/marks/QuickSlots.h"
#include "Viewer/core/AppSettings.h"

void CQuickSlots::Empty(int n) noexcept
{
    // The entry's back-index is reset before the reference goes; the slot's hash is left for
    // callers to clear.
    if (m_entries[n]) m_entries[n]->quickSlot = -1;
    m_entries[n].Reset();
}

void CQuickSlots::ClearQuickSlots()
{
    CriticalSectionScope scope(m_lock);
    for (int n = 0; n < SlotCount; ++n) {
        // Slots holding only a hash are skipped and keep it; the pending mask is still cleared and
        // the changed flag is not set.
        if (!m_entries[n]) continue;
        Empty(n);
        m_hashes[n] = 0;
    }
    m_pending = 0;
}

void CQuickSlots::ClearSlotsOfEntry(const CImageEntry* entry)
{
    CriticalSectionScope scope(m_lock);
    for (int n = 0; n < SlotCount; ++n) {
        if (!entry || m_entries[n].Get() != entry) continue;
        Empty(n);
        m_hashes[n] = 0;
        m_pending &= ~(1u << n);
        m_changed = true;
    }
}

void CQuickSlots::ClearQuickSlot(int n)
{
    if (n < 0 || n >= SlotCount) return;
    CriticalSectionScope scope(m_lock);
    if (!m_entries[n]) return;
    Empty(n);
    m_hashes[n] = 0;
    m_pending &= ~(1u << n);
    m_changed = true;
}

bool CQuickSlots::SetQuickSlot(int n, CImageEntry* entry)
{
    if (n < 0 || n >= SlotCount) return false;
    CriticalSectionScope scope(m_lock);
    Empty(n);
    m_hashes[n] = 0;
    // A null entry just empties slot n and returns true, without marking a change.
    if (!entry) return true;
    // An entry sits in at most one slot, so any other slot holding it is emptied.
    for (int other = 0; other < SlotCount; ++other) {
        if (m_entries[other].Get() != entry) continue;
        Empty(other);
        m_hashes[other] = 0;
    }
    entry->quickSlot = static_cast<int16_t>(n);
    m_entries[n] = EntryRef(entry);
    m_hashes[n] = entry->GetEntryKeyHash(false);
    m_pending &= ~(1u << n);
    m_changed = true;
    return true;
}

bool CQuickSlots::MatchQuickSlots(CImageEntry* entry)
{
    if (!entry || !AppSettings::SaveBookmarksAcrossSessions) return false;
    CriticalSectionScope scope(m_lock);
    if (entry->quickSlot >= 0 && EntryAt(entry->quickSlot) == entry) return false;
    // While any slot is pending, the hash is made with the argument true; a pending slot that
    // matches takes the entry's hash made with false and counts as a change.
    const uint64_t hash = entry->GetEntryKeyHash(m_pending != 0);
    for (int n = 0; n < SlotCount; ++n) {
        if (m_hashes[n] != hash || hash == 0) continue;
        if (m_pending & (1u << n)) {
            m_hashes[n] = entry->GetEntryKeyHash(false);
            m_pending &= ~(1u << n);
            m_changed = true;
        }
        // An entry already in the slot loses its back-index before it is replaced.
        if (m_entries[n]) m_entries[n]->quickSlot = -1;
        m_entries[n] = EntryRef(entry);
        entry->quickSlot = static_cast<int16_t>(n);
        return true;
    }
    return false;
}

void CQuickSlots::FollowRename(uint64_t oldHash, uint64_t newHash)
{
    CriticalSectionScope scope(m_lock);
    for (int n = 0; n < SlotCount; ++n) {
        // A slot of the old form waits for an identity made otherwise.
        if (oldHash == 0 || m_hashes[n] != oldHash || (m_pending & (1u << n))) continue;
        // Slots take the new hash whether or not they hold an entry.
        m_hashes[n] = newHash;
        m_changed = true;
    }
}

int CQuickSlots::Load(const Hashes& hashes, uint32_t pendingMask)
{
    CriticalSectionScope scope(m_lock);
    int found = 0;
    m_pending = pendingMask;
    for (int n = 0; n < SlotCount; ++n) {
        // Entries from the previous folder are let go; the changed flag is left as it was.
        Empty(n);
        m_hashes[n] = hashes[n];
        if (hashes[n]) ++found;
    }
    return found;
}

bool CQuickSlots::TakeHashesToSave(Hashes& hashes)
{
    CriticalSectionScope scope(m_lock);
    m_changed = false;
    bool any = false;
    for (int n = 0; n < SlotCount; ++n) {
        // A slot holding only a hash saves 0, so slots not matched in this session drop out of the
        // stored value.
        hashes[n] = m_entries[n] ? m_hashes[n] : 0;
        any = any || hashes[n] != 0;
    }
    return any;
}
