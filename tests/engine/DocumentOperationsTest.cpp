/*
 * Tests CImageEngine's document operations on one listed folder: the group setters, the marked
 * count, the keep-copy folder, renaming entries, the folder identity text, list emptiness and the
 * slider preview text. SetUp starts COM and the WIC factory before it builds the engine, and
 * TearDown undoes these steps in reverse. The fixture keeps its own copy of the five entries. This
 * lets a test reach the same entry by index after the engine re-sorts its list. Each test changes
 * the engine only through its public methods and checks the entries and the messages the recorded
 * frame received.
 */
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/engine/FrameRecorder.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
// Passed to PrepareList. Four files are added but only five entries come out, so a.cr2 makes no
// entry of its own.
constexpr wchar_t Supported[] = L"*.jpg;*.cr2;*.png;*.tif";

// A list of a.jpg with its companion a.cr2, b.jpg and the three pages of scan.tif, named in order.
class DocumentOperationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, CreateWicFactory());
        // Turned on so that scan.tif lists as three page entries. It is a global setting, so
        // TearDown sets it back to 0.
        AppSettings::EnableMultiFrameSupport = 1;
        // The engine gets a pointer to this field, so the field must outlive the engine. TearDown
        // destroys the engine first.
        frameHandle = frame.Handle();
        engine = std::make_unique<CImageEngine>(&frameHandle, true, false);
        engine->PrepareList(Supported);
        // Only scan.tif is written to disk. The other names are added without being written.
        WriteTestPicture(folder.File(L"scan.tif"), GUID_ContainerFormatTiff,
                         {PlainFrame(4, 4, {1, 2, 3, 255}), PlainFrame(4, 4, {4, 5, 6, 255}),
                          PlainFrame(4, 4, {7, 8, 9, 255})});
        for (const wchar_t* name : {L"a.jpg", L"a.cr2", L"scan.tif", L"b.jpg"}) ASSERT_TRUE(Add(name));
        // A snapshot: renames later re-sort the engine's list, but this vector keeps its order, so
        // entries[2] is still the first page after A moves.
        entries = engine->GetEntries();
        ASSERT_EQ(5u, entries.size());
    }
    void TearDown() override
    {
        // The held references go before the engine does.
        entries.clear();
        engine.reset();
        AppSettings::EnableMultiFrameSupport = 0;
        ReleaseWicFactory();
        CoUninitialize();
    }
    bool Add(const std::wstring& name) { return engine->AddFileToList(folder.File(name).c_str(), FILETIME{}, false); }
    // Strips the folder path and its separator, so a base path like "<folder>\scan" becomes
    // "scan". Extensions are not part of the base path.
    std::vector<std::wstring> Names()
    {
        std::vector<std::wstring> names;
        for (const EntryRef& entry : engine->GetEntries())
            names.push_back(entry->CopyName().basePath.substr(folder.Path().size() + 1));
        return names;
    }
    // Sorted by name, the snapshot is a, b and then the three scan pages.
    CImageEntry* A() const { return entries[0].Get(); }
    CImageEntry* B() const { return entries[1].Get(); }
    CImageEntry* Page(int index) const { return entries[2 + index].Get(); }

    TempFolder folder;
    FrameRecorder frame;
    HWND frameHandle = nullptr;
    std::unique_ptr<CImageEngine> engine;
    std::vector<EntryRef> entries;
};

// Pairs a group setter with a check of its result, so one loop can test all five setters.
struct GroupSetterCase {
    const char* name;
    std::function<void(CImageEngine&, CImageEntry*)> set;
    std::function<bool(CImageEntry&)> isSet;
};

const GroupSetterCase GroupSetterCases[] = {
    {"copied", [](CImageEngine& e, CImageEntry* x) { e.SetCopiedForGroup(x, true); },
     [](CImageEntry& x) { return *x.GetCopiedFlag() == 1; }},
    {"marked", [](CImageEngine& e, CImageEntry* x) { e.SetMarkedForGroup(x, true); },
     [](CImageEntry& x) { return *x.GetMarkedFlag() == 1; }},
    {"rating", [](CImageEngine& e, CImageEntry* x) { e.SetRatingForGroup(x, 4); },
     [](CImageEntry& x) { return x.rating == 4; }},
    {"label", [](CImageEngine& e, CImageEntry* x) { e.SetLabelForGroup(x, 2, 1); },
     [](CImageEntry& x) { return x.label == 2 && x.labellingConvention == 1; }},
    {"urgency", [](CImageEngine& e, CImageEntry* x) { e.SetUrgencyForGroup(x, 3); },
     [](CImageEntry& x) { return x.urgency == 3; }},
};

TEST_F(DocumentOperationsTest, GroupSettersReachEveryPageOfTheFileAndNothingElse)
{
    for (const GroupSetterCase& setter : GroupSetterCases) {
        SCOPED_TRACE(setter.name);
        // Each case starts from cleared values, so a value left by an earlier case cannot satisfy
        // its checks.
        engine->ClearMarks();
        for (const EntryRef& entry : entries) {
            *entry->GetCopiedFlag() = 0;
            entry->rating = entry->label = entry->labellingConvention = entry->urgency = -1;
        }
        // The middle page: the walk goes back to the first page and forward past the last.
        setter.set(*engine, Page(1));
        // A sits just before the pages and B just after them, so these checks show the walk stops
        // at the file's edges.
        EXPECT_FALSE(setter.isSet(*A()));
        for (int page = 0; page < 3; ++page) EXPECT_TRUE(setter.isSet(*Page(page))) << page;
        EXPECT_FALSE(setter.isSet(*B()));

        // A single-page file with a companion is one entry: nothing else changes.
        setter.set(*engine, B());
        EXPECT_TRUE(setter.isSet(*B()));
        EXPECT_FALSE(setter.isSet(*A()));
    }
}

TEST_F(DocumentOperationsTest, TheMarkedCountCountsMarkedGroups)
{
    engine->SetMarkedForGroup(Page(2), true);
    // Marking the last page marks all three, yet the count is 1: it counts groups, not entries.
    EXPECT_EQ(1u, engine->GetMarkedCount());
    // Marking a marked group again, or clearing a clear one, leaves the count as it is.
    engine->SetMarkedForGroup(Page(0), true);
    engine->SetMarkedForGroup(A(), false);
    EXPECT_EQ(1u, engine->GetMarkedCount());

    // Unmarking one page unmarks the three and lowers the count by one.
    engine->SetMarkedForGroup(Page(1), false);
    for (int page = 0; page < 3; ++page) EXPECT_EQ(0, *Page(page)->GetMarkedFlag());
    EXPECT_EQ(0u, engine->GetMarkedCount());

    for (const EntryRef& entry : entries) engine->SetMarkedForGroup(entry.Get(), true);
    // Marking each of the five entries gives a, b and the scan file: three groups.
    EXPECT_EQ(3u, engine->GetMarkedCount());
    engine->ClearMarks();
    EXPECT_EQ(0u, engine->GetMarkedCount());
    for (const EntryRef& entry : entries) EXPECT_EQ(0, *entry->GetMarkedFlag());
}

TEST_F(DocumentOperationsTest, AnEntryOfNoEngineIsSetAloneAndNotCounted)
{
    // It shares the scan pages' base path but belongs to no engine. It must change no listed page
    // and add nothing to the engine's count.
    EntryRef loose = MakeEntry(nullptr, folder.File(L"scan"), nullptr, 1, 3, L"tif", false);
    engine->SetRatingForGroup(loose.Get(), 5);
    engine->SetMarkedForGroup(loose.Get(), true);
    EXPECT_EQ(5, loose->rating);
    EXPECT_EQ(1, *loose->GetMarkedFlag());
    for (int page = 0; page < 3; ++page) EXPECT_EQ(-1, Page(page)->rating);
    EXPECT_EQ(0u, engine->GetMarkedCount());
}

TEST_F(DocumentOperationsTest, AKeepCopyFolderMustExistAndClearsTheCopiedMarks)
{
    engine->SetCopiedForGroup(A(), true);
    engine->SetCopiedForGroup(Page(0), true);
    // A missing path, a file and an empty string are refused. Each refusal leaves the copied marks
    // as they were.
    for (const std::wstring& notFolder : {folder.File(L"missing"), folder.File(L"a.jpg"), std::wstring()}) {
        EXPECT_FALSE(engine->SetKeepCopyFolder(notFolder.c_str()));
        EXPECT_EQ(1, *A()->GetCopiedFlag());
    }
    EXPECT_FALSE(engine->SetKeepCopyFolder(nullptr));
    EXPECT_EQ(L"", engine->GetKeepCopyFolder());

    // An existing folder is accepted and clears every copied mark.
    EXPECT_TRUE(engine->SetKeepCopyFolder(folder.Path().c_str()));
    EXPECT_EQ(folder.Path(), engine->GetKeepCopyFolder());
    for (const EntryRef& entry : entries) EXPECT_EQ(0, *entry->GetCopiedFlag());

    engine->SetCopiedForGroup(Page(2), true);
    engine->ClearCopiedAll();
    for (const EntryRef& entry : entries) EXPECT_EQ(0, *entry->GetCopiedFlag());
}

TEST_F(DocumentOperationsTest, ARenamedEntryTakesItsNewPlaceAndTheFrameIsTold)
{
    CImageEntry* renamed = A();
    // RenameEntry takes the new base path without extension.
    engine->RenameEntry(renamed, folder.File(L"c"));
    EXPECT_EQ(folder.File(L"c"), renamed->CopyName().basePath);
    // Listed by name: the entry moved to the place of its new name.
    EXPECT_EQ((std::vector<std::wstring>{L"b", L"c", L"scan", L"scan", L"scan"}), Names());
    // One insertion message is sent, with wParam 0 and lParam the renamed entry.
    const std::vector<FrameMessageRecord> told = frame.Of(WM_APP_ENTRY_INSERTED);
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(0u, told[0].wParam);
    EXPECT_EQ(reinterpret_cast<LPARAM>(renamed), told[0].lParam);

    // Found under the new name: a companion joins it; the old name is a new picture.
    EXPECT_TRUE(Add(L"c.png"));
    {
        // The entry's extensions are read under the list lock.
        CriticalSectionScope list(engine->ListLock());
        EXPECT_TRUE(renamed->HasExtension(L"png"));
    }
    // c.png joins the renamed entry, so the count stays at 5. a.jpg is then a new entry, making 6.
    EXPECT_EQ(5u, engine->GetEntryCount());
    EXPECT_TRUE(Add(L"a.jpg"));
    EXPECT_EQ(6u, engine->GetEntryCount());
    // The group setters still find it.
    engine->SetRatingForGroup(Page(0), 2);
    EXPECT_EQ(2, Page(2)->rating);
}

// The rating of one page renames the whole file: a page left under the old name would be read from a
// file that is gone, and a page set would no longer reach it.
TEST_F(DocumentOperationsTest, ARenamedMultiPageFileTakesEveryPageAlong)
{
    // Page(2) is made current, so it must stay current after the rename, now at position 5 of a,
    // b, c, c, c.
    ASSERT_TRUE(engine->GoToEntry(Page(2)));
    engine->RenameEntry(Page(1), folder.File(L"c"));
    for (int page = 0; page < 3; ++page) EXPECT_EQ(folder.File(L"c"), Page(page)->CopyName().basePath) << page;
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c", L"c", L"c"}), Names());
    EXPECT_EQ(Page(2), engine->GetCurrentEntry(true)) << "the page shown stays current";
    EXPECT_EQ(5u, engine->GetCurrentPosition());
    // The frame hears of each page, so that its title follows whichever page it shows.
    std::vector<LPARAM> told;
    for (const FrameMessageRecord& message : frame.Of(WM_APP_ENTRY_INSERTED)) told.push_back(message.lParam);
    std::sort(told.begin(), told.end());
    std::vector<LPARAM> pages;
    for (int page = 0; page < 3; ++page) pages.push_back(reinterpret_cast<LPARAM>(Page(page)));
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, told);

    engine->SetRatingForGroup(Page(1), 3);
    for (int page = 0; page < 3; ++page) EXPECT_EQ(3, Page(page)->rating) << page;
    // The old name is free: a file of that name is a new picture.
    EXPECT_TRUE(Add(L"scan.tif"));
    // The file on disk keeps its old name, so its three pages come back as new entries: 5 + 3 = 8.
    EXPECT_EQ(8u, engine->GetEntryCount());
}

TEST_F(DocumentOperationsTest, AFlushedEntryIsRenamedWithoutTheList)
{
    // This reference keeps the entry alive after both the snapshot and the list drop it.
    EntryRef held = entries[0];
    entries.clear();
    engine->ClearList();
    engine->RenameEntry(held.Get(), folder.File(L"c"));
    EXPECT_EQ(folder.File(L"c"), held->CopyName().basePath);
    EXPECT_EQ(0u, engine->GetEntryCount());
    // The name map holds no pointer to it: a file of the same name is a new entry.
    engine->PrepareList(Supported);
    EXPECT_TRUE(Add(L"c.jpg"));
    EXPECT_EQ(1u, engine->GetEntryCount());
    EXPECT_NE(held.Get(), engine->GetEntries()[0].Get());
}

TEST_F(DocumentOperationsTest, TheFolderIdentityUsesTheVolumeOfTheLoadedFolder)
{
    RegistrySandbox registry;
    // A null or empty folder gives empty text.
    EXPECT_EQ(L"", engine->GetFolderIdentityText(nullptr));
    EXPECT_EQ(L"", engine->GetFolderIdentityText(L""));
    // Loading the marks sets the folder whose volume every identity text uses.
    engine->LoadFolderMarks(folder.Path().c_str());
    const VolumeIdentity volume = GetVolumeIdentity(folder.Path().c_str());
    const std::wstring text = engine->GetFolderIdentityText(L"X:\\Other\\Folder");
    EXPECT_EQ(GetFolderIdentityText(volume, L"X:\\Other\\Folder"), text);
    // The folder part is written in lower case after a '|'.
    EXPECT_NE(std::wstring::npos, text.find(L"|x:\\other\\folder"));
}
}  // namespace

namespace {
TEST_F(DocumentOperationsTest, TheListIsEmptyFromItsClearingUntilTheFirstFile)
{
    EXPECT_FALSE(engine->IsListEmpty());
    // PrepareList empties the five-entry list even before any file is added.
    engine->PrepareList(Supported);
    EXPECT_TRUE(engine->IsListEmpty());
    ASSERT_TRUE(Add(L"b.jpg"));
    EXPECT_FALSE(engine->IsListEmpty());
}
}  // namespace

namespace {
TEST_F(DocumentOperationsTest, TheSliderPreviewNamesAnEntryWithoutMoving)
{
    // Positions start at 1: a, b, then the pages at 3 to 5.
    ASSERT_NE(nullptr, engine->GoToPosition(3));
    const size_t cached = engine->GetCachedEntries().size();
    // 0 and 6 lie outside 1..5. For them the method returns null and leaves both outputs
    // untouched.
    for (const uint32_t outside : {0u, 6u}) {
        CImageEntry* entry = A();
        FILETIME time{7, 7};
        EXPECT_EQ(nullptr, engine->GetEntryTextAt(outside, &time, &entry));
        EXPECT_EQ(A(), entry);
        EXPECT_EQ(7u, time.dwLowDateTime);
    }
    for (const uint32_t position : {1u, 2u, 5u}) {
        CImageEntry* entry = nullptr;
        FILETIME time{7, 7};
        Bstr text = Bstr::Attach(engine->GetEntryTextAt(position, &time, &entry));
        ASSERT_NE(nullptr, text.Get());
        EXPECT_EQ(entries[position - 1].Get(), entry);
        // The time is 0 because Add lists every file with a zero FILETIME.
        EXPECT_EQ(0u, time.dwLowDateTime);
        const EntryName name = entry->CopyName();
        // The text is the base path, a dot and the entry's extension text.
        EXPECT_EQ(name.basePath + L"." + name.ExtensionsText(), text.c_str());
    }
    // No sort time asked for: the text and the entry still come.
    CImageEntry* entry = nullptr;
    Bstr text = Bstr::Attach(engine->GetEntryTextAt(2, nullptr, &entry));
    EXPECT_EQ(B(), entry);
    EXPECT_EQ(folder.File(L"b.jpg"), text.c_str());
    // The preview must not move the current position or load anything into the cache.
    EXPECT_EQ(3u, engine->GetCurrentPosition());
    EXPECT_EQ(cached, engine->GetCachedEntries().size());
}
}  // namespace
