/*
 * Tests the bookmark table and the quick slots on entries built by MakeEntry. Bookmarks loaded
 * from a file's key table attach their names to entries as the entries are checked. New bookmarks
 * take numbered names. Both classes report through Changed and their take methods what a save
 * would write. QuickSlotsTest puts SaveBookmarksAcrossSessions back after each test because one
 * test turns it off.
 */
#include "Viewer/core/AppSettings.h"
#include "Viewer/engine/marks/BookmarkStore.h"
#include "Viewer/engine/marks/QuickSlots.h"
#include <gtest/gtest.h>

namespace {
// Builds an entry from a base path alone, by default page 0 of 1. A later page's key carries the
// page in angle brackets, as C:\f\b<1> matches page 1 below.
EntryRef Entry(const wchar_t* base, uint16_t page = 0, uint16_t pages = 1)
{
    return MakeEntry(nullptr, std::wstring(base), nullptr, page, pages, L"tif", false);
}

std::wstring NameOf(const EntryRef& entry)
{
    // Copies the name into a std::wstring, so that EXPECT_EQ compares text rather than pointers.
    return entry->GetBookmarkName().c_str();
}

CBookmarkStore::KeyTable Keys(std::initializer_list<std::pair<const std::wstring, std::wstring>> lines)
{
    return CBookmarkStore::KeyTable(lines);
}

TEST(BookmarkStoreTest, ListedEntriesFindTheirBookmarksByKey)
{
    CBookmarkStore store;
    {
        CriticalSectionScope lock(store.Lock());
        // Load returns the number of lines taken, 3 here, and is called under the store's lock, as
        // every Load in these tests is.
        EXPECT_EQ(3u, store.Load(L"C:\\f\\Bookmarks.lmf",
                                 Keys({{L"C:\\f\\a", L"sunset"}, {L"C:\\f\\b<1>", L"page two"}, {L"C:\\f\\c", L"gone"}})));
    }
    EXPECT_TRUE(store.TakeRefresh());
    EntryRef a = Entry(L"c:\\F\\A");  // keys are compared without case
    // Page 1 of a three-page entry is found under the key with <1> appended.
    EntryRef page = Entry(L"C:\\f\\b", 1, 3);
    EntryRef other = Entry(L"C:\\f\\d");
    EXPECT_TRUE(store.IsEntryBookmarked(a.Get()));
    EXPECT_TRUE(store.IsEntryBookmarked(page.Get()));
    EXPECT_FALSE(store.IsEntryBookmarked(other.Get()));
    EXPECT_EQ(L"sunset", NameOf(a));
    EXPECT_EQ(L"page two", NameOf(page));
    // Matching entries to loaded bookmarks asks for another refresh, yet leaves nothing marked as
    // changed.
    EXPECT_TRUE(store.TakeRefresh());
    EXPECT_FALSE(store.Changed());

    // A save writes the names of listed pictures, in natural order of the names, under their keys now,
    // and the file's line of the bookmark that still waits for its picture.
    CriticalSectionScope lock(store.Lock());
    const CBookmarkStore::LinesToSave lines = store.TakeLinesToSave();
    ASSERT_EQ(2u, lines.listed.size());
    EXPECT_EQ(L"C:\\f\\b<1>", lines.listed[0].key);
    EXPECT_EQ(L"page two", lines.listed[0].name);
    // The key is taken from the entry as it was made (c:\F\A), not from the file's C:\f\a, which
    // matched only because keys compare without case.
    EXPECT_EQ(L"c:\\F\\A", lines.listed[1].key);
    EXPECT_EQ(L"sunset", lines.listed[1].name);
    // No entry for c was ever checked, so c's line is kept as waiting rather than dropped.
    ASSERT_EQ(1u, lines.waiting.size());
    EXPECT_EQ(L"C:\\f\\c", lines.waiting[0].key);
    EXPECT_EQ(L"gone", lines.waiting[0].name);
    EXPECT_FALSE(lines.fileUnread);
}

TEST(BookmarkStoreTest, WithoutABookmarkFileNothingIsBookmarked)
{
    CBookmarkStore store;
    {
        CriticalSectionScope lock(store.Lock());
        // With an empty file path, the loaded keys match no entry.
        store.Load(L"", Keys({{L"C:\\f\\a", L"x"}}));
    }
    EntryRef a = Entry(L"C:\\f\\a");
    EXPECT_FALSE(store.IsEntryBookmarked(a.Get()));
    EXPECT_FALSE(store.IsEntryBookmarked(nullptr));
}

TEST(BookmarkStoreTest, NewBookmarksTakeTheFirstFreeNumberedName)
{
    CBookmarkStore store;
    EntryRef a = Entry(L"C:\\f\\a");
    EntryRef b = Entry(L"C:\\f\\b");
    EntryRef c = Entry(L"C:\\f\\c");
    // A name is the given text, an underscore and the lowest number not in use: trip_1, then
    // trip_2, then trip_1 again once a's bookmark is gone.
    EXPECT_EQ(L"trip_1", std::wstring(store.AddBookmark(L"trip", a.Get()).c_str()));
    EXPECT_EQ(L"trip_2", std::wstring(store.AddBookmark(L"trip", b.Get()).c_str()));
    EXPECT_TRUE(store.Changed());
    store.RemoveEntryBookmark(a.Get());
    // Removing a bookmark also clears the name held on the entry itself.
    EXPECT_TRUE(a->GetBookmarkName().Empty());
    EXPECT_EQ(L"trip_1", std::wstring(store.AddBookmark(L"trip", c.Get()).c_str()));
    // A null entry gets an empty name.
    EXPECT_TRUE(store.AddBookmark(L"trip", nullptr).Empty());
    // A name too long for its number is cut, so that every number still makes another name.
    const std::wstring longName(400, L'x');
    EXPECT_NE(store.AddBookmark(longName.c_str(), a.Get()).View(), store.AddBookmark(longName.c_str(), a.Get()).View());
}

TEST(BookmarkStoreTest, ASecondEntryWithTheSameNameGetsAVariant)
{
    CBookmarkStore store;
    {
        CriticalSectionScope lock(store.Lock());
        store.Load(L"C:\\f\\Bookmarks.lmf", Keys({{L"C:\\f\\a", L"pick"}, {L"C:\\f\\b", L"pick"}}));
    }
    EntryRef a = Entry(L"C:\\f\\a");
    EntryRef b = Entry(L"C:\\f\\b");
    EXPECT_TRUE(store.IsEntryBookmarked(a.Get()));
    EXPECT_TRUE(store.IsEntryBookmarked(b.Get()));
    EXPECT_EQ(L"pick", NameOf(a));
    // a is checked first and keeps the bare name, so b gets the first numbered variant.
    EXPECT_EQ(L"pick_1", NameOf(b));
}

// A cleared table (a removed card, marks given up on leaving) has nothing to save: a save must not
// write it over the folder's file.
TEST(BookmarkStoreTest, ClearingTakesTheNamesOffTheEntriesAndLeavesNothingToSave)
{
    CBookmarkStore store;
    {
        CriticalSectionScope lock(store.Lock());
        store.Load(L"C:\\f\\Bookmarks.lmf", Keys({{L"C:\\f\\b", L"kept"}}));
    }
    EntryRef a = Entry(L"C:\\f\\a");
    // An unsaved change, so that the test shows the clear dropping it.
    store.AddBookmark(L"x", a.Get());
    ASSERT_TRUE(store.Changed());
    store.ClearBookmarks();
    EXPECT_TRUE(a->GetBookmarkName().Empty());
    EXPECT_TRUE(store.Names().empty());
    EXPECT_FALSE(store.Changed());
    // The file path is forgotten too, so lookups behave as with no file at all.
    EXPECT_TRUE(store.FilePath().empty());
    EXPECT_FALSE(store.IsEntryBookmarked(Entry(L"C:\\f\\b").Get())) << "no file, no bookmarks";
}

// Gives each test a fresh CQuickSlots. SaveBookmarksAcrossSessions is a global setting that one
// test sets to 0, so TearDown restores it.
class QuickSlotsTest : public testing::Test {
protected:
    void TearDown() override { AppSettings::SaveBookmarksAcrossSessions = 1; }
    CQuickSlots slots;
};

TEST_F(QuickSlotsTest, SettingASlotTakesTheEntryOutOfItsOtherSlot)
{
    EntryRef a = Entry(L"C:\\f\\a");
    EXPECT_TRUE(slots.SetQuickSlot(7, a.Get()));
    // Moving a to slot 3 empties slot 7, both its entry and its hash, so an entry holds one slot
    // at a time.
    EXPECT_TRUE(slots.SetQuickSlot(3, a.Get()));
    EXPECT_EQ(nullptr, slots.EntryAt(7));
    EXPECT_EQ(0u, slots.HashAt(7));
    EXPECT_EQ(a.Get(), slots.EntryAt(3));
    EXPECT_EQ(3, a->quickSlot);
    // A slot keeps the entry's key hash in the current form (argument false); true gives the old
    // form, as the conversion test uses it.
    EXPECT_EQ(a->GetEntryKeyHash(false), slots.HashAt(3));
    // Slot 10 is refused.
    EXPECT_FALSE(slots.SetQuickSlot(10, a.Get()));
    EXPECT_TRUE(slots.Changed());
}

TEST_F(QuickSlotsTest, SavedSlotsMatchTheirEntriesAsTheyAreListed)
{
    EntryRef a = Entry(L"C:\\f\\a");
    EntryRef b = Entry(L"C:\\f\\b");
    CQuickSlots::Hashes hashes = {};
    hashes[2] = b->GetEntryKeyHash(false);
    // Load returns the number of filled slots, 1 here; a second argument of 0 leaves nothing
    // pending.
    EXPECT_EQ(1, slots.Load(hashes, 0));
    // Entries are matched as they are listed. A's hash is in no slot. B fills slot 2 and its
    // quickSlot, and that counts as no change.
    EXPECT_FALSE(slots.MatchQuickSlots(a.Get()));
    EXPECT_TRUE(slots.MatchQuickSlots(b.Get()));
    EXPECT_EQ(b.Get(), slots.EntryAt(2));
    EXPECT_EQ(2, b->quickSlot);
    EXPECT_FALSE(slots.Changed());

    // With saving across sessions off, even a freshly made entry for b's path no longer matches
    // the slot.
    AppSettings::SaveBookmarksAcrossSessions = 0;
    EntryRef again = Entry(L"C:\\f\\b");
    EXPECT_FALSE(slots.MatchQuickSlots(again.Get()));
}

// Slots of the old registry form are converted as they match, and the conversion must be saved:
// before the fix they were deleted from the registry and never written in the new form.
TEST_F(QuickSlotsTest, OldFormSlotsAreConvertedAndMarkedForSaving)
{
    EntryRef a = Entry(L"C:\\f\\a");
    EntryRef b = Entry(L"C:\\f\\b");
    CQuickSlots::Hashes hashes = {};
    hashes[0] = a->GetEntryKeyHash(true);
    hashes[5] = b->GetEntryKeyHash(true);
    // 0x3FF sets one bit for each of the ten slots.
    EXPECT_EQ(2, slots.Load(hashes, 0x3FF));
    EXPECT_NE(0u, slots.PendingMask());
    EXPECT_TRUE(slots.MatchQuickSlots(b.Get()));
    // Matching b rewrites slot 5 to b's current-form hash and marks the slots changed.
    EXPECT_EQ(b->GetEntryKeyHash(false), slots.HashAt(5));
    EXPECT_TRUE(slots.Changed());

    CQuickSlots::Hashes saved = {};
    // TakeHashesToSave returns true and clears Changed. In the clearing test below, with every
    // slot emptied, it returns false.
    EXPECT_TRUE(slots.TakeHashesToSave(saved));
    EXPECT_FALSE(slots.Changed());
    // Only slots with a listed entry are saved; slot 0's picture was not listed.
    EXPECT_EQ(0u, saved[0]);
    EXPECT_EQ(b->GetEntryKeyHash(false), saved[5]);
}

TEST_F(QuickSlotsTest, ClearingSlotsEmptiesThemAndTheEntriesIndex)
{
    EntryRef a = Entry(L"C:\\f\\a");
    EntryRef b = Entry(L"C:\\f\\b");
    slots.SetQuickSlot(1, a.Get());
    slots.SetQuickSlot(4, b.Get());
    // Clearing by entry and clearing by number both set the entry's quickSlot back to -1.
    slots.ClearSlotsOfEntry(a.Get());
    EXPECT_EQ(nullptr, slots.EntryAt(1));
    EXPECT_EQ(-1, a->quickSlot);
    slots.ClearQuickSlot(4);
    EXPECT_EQ(-1, b->quickSlot);
    CQuickSlots::Hashes saved = {};
    EXPECT_FALSE(slots.TakeHashesToSave(saved));

    slots.SetQuickSlot(9, b.Get());
    // Clearing all slots also empties the pending mask.
    slots.ClearQuickSlots();
    EXPECT_EQ(nullptr, slots.EntryAt(9));
    EXPECT_EQ(-1, b->quickSlot);
    EXPECT_EQ(0u, slots.PendingMask());
}
}  // namespace
