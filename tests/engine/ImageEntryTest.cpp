#include "Viewer/core/Hash64.h"
#include "Viewer/engine/ImageEntry.h"
#include "tests/engine/EngineFixture.h"
#include "Framework/CriticalSection.h"
#include "Framework/FreedQuarantine.h"
#include "Viewer/engine/ViewImageHandoff.h"
#include "Viewer/engine/decode/DecodeEntry.h"
#include <gtest/gtest.h>
#include <string>

namespace {
EntryRef Entry(const wchar_t* base, const wchar_t* extensions, uint16_t page = 0, uint16_t pages = 1)
{
    EntryRef entry = MakeEntry(nullptr, std::wstring(base), nullptr, page, pages, nullptr, false);
    std::wstring list(extensions);
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        entry->AddCompanionExtension(list.substr(start, end - start).c_str());
        start = end + 1;
    }
    return entry;
}

struct CompanionCase {
    const wchar_t* list;
    const wchar_t* added;
    bool result;
    const wchar_t* after;
};

TEST(ImageEntryTest, CompanionExtensionsAreWholeExtensionsWithoutCase)
{
    const CompanionCase cases[] = {
        {L"cr2;jpg", L".JPG", false, L"cr2;jpg"},
        {L"cr2", L".JPG", true, L"cr2;JPG"},
        {L"", L"jpg", true, L"jpg"},
        // "tif" is not present because "tiff" is, nor "tiff" because "tif" is.
        {L"tiff", L".tif", true, L"tiff;tif"},
        {L"tif", L"tiff", true, L"tif;tiff"},
        {L"jpeg;xmp", L".PEG", true, L"jpeg;xmp;PEG"},
        {L"nef;xmp", L"XMP", false, L"nef;xmp"},
    };
    for (const CompanionCase& c : cases) {
        EntryRef entry = Entry(L"C:\\a\\IMG_1", c.list);
        EXPECT_EQ(c.result, entry->AddCompanionExtension(c.added)) << c.list << L" + " << c.added;
        EXPECT_EQ(std::wstring(c.after), entry->GetExtensions().c_str()) << c.list << L" + " << c.added;
    }
}

TEST(ImageEntryTest, KeysOfAFileAndOfAPage)
{
    EntryRef single = Entry(L"C:\\a\\b", L"jpg");
    EntryRef page = Entry(L"C:\\a\\b", L"tif", 2, 3);
    EXPECT_EQ(L"C:\\a\\b", single->GetBookmarkKey());
    EXPECT_EQ(L"C:\\a\\b<2>", page->GetBookmarkKey());
    EXPECT_EQ(Hash64String(L"C:\\a\\b", false), single->GetEntryKeyHash(false));
    EXPECT_EQ(Hash64String(L"C:\\a\\b", true), single->GetEntryKeyHash(true));
    EXPECT_EQ(Hash64String(L"C:\\a\\b.tif:2", false), page->GetEntryKeyHash(false));
    EXPECT_EQ(L"", Entry(L"", L"jpg")->GetBookmarkKey());
}

TEST(ImageEntryTest, ExtensionsTextStartsWithTheDecodedOne)
{
    EXPECT_EQ(L"???", Entry(L"C:\\a\\b", L"")->CopyName().ExtensionsText());
    EXPECT_EQ(L"nef+jpg+xmp", Entry(L"C:\\a\\b", L"NEF;JPG;xmp")->CopyName().ExtensionsText());
    EXPECT_EQ(L"jpg+nef+xmp", (EntryName{L"C:\\a\\b", Bstr(L"NEF;JPG;xmp"), Bstr(L"JPG")}.ExtensionsText()));
}

TEST(ImageEntryTest, BookmarkNameSwapHandsBackTheOldName)
{
    EntryRef entry = Entry(L"C:\\a\\b", L"jpg");
    EXPECT_TRUE(entry->SwapBookmarkName(L"first").Empty());
    EXPECT_EQ(L"first", std::wstring(entry->SwapBookmarkName(L"second").c_str()));
    Bstr same = entry->SwapBookmarkName(entry->GetBookmarkName().c_str());
    EXPECT_EQ(L"second", std::wstring(same.c_str()));
    EXPECT_EQ(L"second", std::wstring(entry->GetBookmarkName().c_str()));
    EXPECT_EQ(L"second", std::wstring(entry->SwapBookmarkName(nullptr).c_str()));
    EXPECT_TRUE(entry->GetBookmarkName().Empty());
}

TEST(ImageEntryTest, TheLockAdmitsOneThread)
{
    EntryRef entry = Entry(L"C:\\a\\b", L"jpg");
    EXPECT_EQ(S_OK, entry->EntryLockTryEnter());
    EXPECT_EQ(E_FAIL, entry->EntryLockTryEnter());
    EXPECT_EQ(S_OK, entry->EntryLockLeave());
    EXPECT_EQ(S_OK, entry->EntryLockEnter());
    EXPECT_EQ(S_OK, entry->EntryLockLeave());
}
}  // namespace

#ifdef LUMENFOLD_CHECKS
// Checked builds keep a freed entry in quarantine: the first touch after its last reference went ends
// the process at once, and the report names the entry.
TEST(FreedEntryQuarantineTest, ATouchOfAFreedEntryFaultsAtOnceNamingIt)
{
    EXPECT_DEATH(
        {
            const CImageEntry* freed = Entry(L"C:\\Pictures\\IMG_0042", L"cr2;jpg").Get();
            const volatile size_t length = freed->GetBasePath().size();
            (void)length;
        },
        "freed entry .*IMG_0042.* was touched");
}

TEST(FreedEntryQuarantineTest, AnEntryStaysWholeWhileAReferenceHoldsIt)
{
    EntryRef held;
    {
        EntryRef entry = Entry(L"C:\\Pictures\\IMG_0043", L"jpg");
        held = entry;
    }
    EXPECT_EQ(L"C:\\Pictures\\IMG_0043", held->GetBasePath());
    EXPECT_FALSE(FreedQuarantine::HoldsFreed(held.Get()));
}
#endif

#ifdef LUMENFOLD_CHECKS
// The entry's lock ranks below every other lock of the engine, since a worker holds it for a whole
// decode, in which it takes the list's: under another lock an entry is only ever tried.
TEST(EntryLockRankTest, AnEntryIsTriedUnderTheListLockAndNeverWaitedFor)
{
    EntryRef entry = Entry(L"C:\\Pictures\\IMG_0044", L"jpg");
    CriticalSection list(LockRank::List);
    {
        CriticalSectionScope listed(list);
        ASSERT_EQ(S_OK, entry->EntryLockTryEnter());
        entry->EntryLockLeave();
    }
    EXPECT_DEATH(
        {
            CriticalSectionScope listed(list);
            entry->EntryLockEnter();
        },
        "taking the entry lock .rank 100. while holding the list lock .rank 200.");
}

// A wait for a decode holds no lock: the decode takes the entry's, the list's and (releasing what
// it replaces) the view's, and the messages served meanwhile take whatever their handlers take.
TEST(EntryLockRankTest, AWaitForADecodeUnderTheViewLockFailsAtOnce)
{
    EntryRef entry = Entry(L"C:\\Pictures\\IMG_0045", L"jpg");
    entry->SetLoading(true);
    EXPECT_DEATH(
        {
            CriticalSectionScope shown(ViewLock);
            WaitForDecode(*entry, true, false, 60000, nullptr);
        },
        "waiting for a decode while holding the view lock");
    entry->SetLoading(false);
}
#endif

#ifdef LUMENFOLD_CHECKS
// An engine's entry has its name replaced on other threads (a rename, a companion listed) under the
// engine's list lock: the name is read under that lock, or copied by CopyName, which takes it.
class EntryNameLockTest : public EngineFixture {};

TEST_F(EntryNameLockTest, TheNameIsReadUnderTheListLockOrCopied)
{
    EntryRef entry = MakeEntry(engine.get(), std::wstring(L"C:\\Pictures\\IMG_0046"), nullptr, 0, 1, L"jpg", false);
    {
        CriticalSectionScope list(engine->ListLock());
        EXPECT_TRUE(entry->AddCompanionExtension(L"cr2"));
        EXPECT_EQ(L"C:\\Pictures\\IMG_0046", entry->GetBasePath());
    }
    const EntryName name = entry->CopyName();
    EXPECT_EQ(L"C:\\Pictures\\IMG_0046", name.basePath);
    EXPECT_EQ(L"jpg;cr2", std::wstring(name.extensions.View()));

    EXPECT_DEATH((void)entry->GetBasePath(), "entry's base path touched without the list lock");
    EXPECT_DEATH(entry->AddCompanionExtension(L"xmp"), "entry's extensions touched without the list lock");
    EXPECT_DEATH((void)entry->GetBookmarkKey(), "entry's name touched without the list lock");
    // The copy takes the list lock: not under a lock ranked above it.
    EXPECT_DEATH(
        {
            CriticalSectionScope shown(ViewLock);
            (void)entry->CopyName();
        },
        "taking the list lock .rank 200. while holding the view lock .rank 400.");
}
#endif
