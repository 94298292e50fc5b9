#include "Framework/FileSeam.h"
#include "Framework/ModalSeam.h"
#include "Framework/RegKey.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/Hash64.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/engine/marks/BookmarkPrefix.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/engine/FileFixtures.h"
#include "tests/engine/FrameRecorder.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
// One engine with the pictures a..e of the folder's "trip" folder listed and its marks loaded; the
// prefix dialog, beeps and the Shift and Control keys are answered by the test.
class EngineBookmarksTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.Loaded());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, CreateWicFactory());
        ASSERT_EQ(ERROR_SUCCESS, settings.Create(HKEY_CURRENT_USER, AppSettings::KeyPath));
        frameHandle = frame.Handle();
        engine = std::make_unique<CImageEngine>(&frameHandle, true, false);
        engine->SetPrefixChooser([this](HWND owner, BookmarkPrefixRequest& request) {
            EXPECT_EQ(frameHandle, owner);
            dialogs.push_back({request.prefix, request.folder, request.picturePath});
            return dialogAnswer;
        });
        ASSERT_NO_FATAL_FAILURE(ListTheTrip());
    }
    void ListTheTrip()
    {
        engine->PrepareList(L"*.jpg");
        engine->LoadFolderMarks(folder.Path().c_str());
        for (const wchar_t* name : {L"a", L"b", L"c", L"d", L"e"}) {
            const std::wstring path = folder.File(std::wstring(L"trip\\") + name + L".jpg");
            CreateDirectoryW(folder.File(L"trip").c_str(), nullptr);
            WriteFileBytes(path, "");
            ASSERT_TRUE(engine->AddFileToList(path.c_str(), FILETIME{}, false));
        }
    }
    void TearDown() override
    {
        engine.reset();
        AppSettings::WrapImageList = 1;
        AppSettings::EnableMultiFrameSupport = 0;
        ReleaseWicFactory();
        CoUninitialize();
    }

    std::wstring NameAt(uint32_t position) const
    {
        return std::wstring(engine->GetEntryAtPosition(position)->GetBookmarkName().View());
    }
    static std::wstring Text(const Bstr& name) { return std::wstring(name.View()); }
    // The positions of the entries the frame was asked to show, in order.
    std::vector<uint32_t> GoToPositions()
    {
        frame.PumpFor(0);
        std::vector<uint32_t> positions;
        for (const FrameMessageRecord& record : frame.Of(WM_APP_GO_TO_ENTRY))
            for (uint32_t position = 1; position <= engine->GetEntryCount(); ++position)
                if (engine->GetEntryAtPosition(position) == reinterpret_cast<CImageEntry*>(record.wParam))
                    positions.push_back(position);
        frame.received.clear();
        return positions;
    }

    const ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    RegistrySandbox registry;
    RegKey settings;
    TempFolder folder;
    FrameRecorder frame;
    HWND frameHandle = nullptr;
    std::unique_ptr<CImageEngine> engine;

    std::vector<UINT> beeps;
    bool shift = false;
    bool control = false;
    INT_PTR dialogAnswer = IDOK;
    // What each dialog was asked, copied: the request's texts live only as long as the dialog.
    struct PrefixDialog {
        std::wstring prefix;
        std::wstring folder;
        std::wstring picturePath;
    };
    std::vector<PrefixDialog> dialogs;
    int boxAnswer = IDOK;
    std::vector<MessageBoxCall> boxes;
    ScopedModalSeam seam{{
        .messageBox = [this](HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
            boxes.push_back({owner, text, caption, type});
            return boxAnswer;
        },
        .messageBeep = [this](UINT type) {
            beeps.push_back(type);
            return TRUE;
        },
        .keyState = [this](int key) -> SHORT { return (key == VK_SHIFT && shift) || (key == VK_CONTROL && control) ? -128 : 0; },
    }};
};

TEST_F(EngineBookmarksTest, QuickSlotsTakeTheCurrentPictureOnce)
{
    EXPECT_FALSE(engine->SetQuickSlot(10));
    EXPECT_FALSE(engine->SetQuickSlot(-1));
    engine->GoToPosition(2);
    ASSERT_TRUE(engine->SetQuickSlot(7));
    ASSERT_TRUE(engine->SetQuickSlot(3));
    CQuickSlots& slots = engine->QuickSlots();
    EXPECT_EQ(nullptr, slots.EntryAt(7));
    EXPECT_EQ(engine->GetEntryAtPosition(2), slots.EntryAt(3));
    EXPECT_EQ(3, engine->GetEntryAtPosition(2)->quickSlot);
    EXPECT_TRUE(slots.Changed());

    engine->PrepareList(L"*.jpg");
    EXPECT_FALSE(engine->SetQuickSlot(3));
}

TEST_F(EngineBookmarksTest, TheFirstBookmarkAsksForThePrefixThenNamesFollowTheStoredStyle)
{
    settings.SetDword(L"BookmarkPrefixesStyle", PrefixSecondFolder);
    engine->GoToPosition(1);
    dialogAnswer = IDCANCEL;
    EXPECT_TRUE(engine->ToggleBookmark().Empty());
    ASSERT_EQ(1u, dialogs.size());
    EXPECT_EQ(folder.Path(), dialogs[0].folder);
    EXPECT_EQ(folder.File(L"trip\\a"), dialogs[0].picturePath);
    EXPECT_EQ(L"", dialogs[0].prefix);
    EXPECT_EQ(L"", NameAt(1));
    frame.PumpFor(0);
    EXPECT_EQ(1u, frame.Of(WM_APP_SHOW_CURSOR).size());

    dialogAnswer = IDOK;
    EXPECT_EQ(L"trip_1", Text(engine->ToggleBookmark()));
    EXPECT_EQ(L"trip_1", NameAt(1));
    EXPECT_TRUE(engine->Bookmarks().Changed());
    engine->GoToPosition(2);
    EXPECT_EQ(L"trip_2", Text(engine->ToggleBookmark()));
    EXPECT_EQ(2u, dialogs.size()) << "a chosen prefix is not asked for again";

    // Shift asks again; a cancelled ask bookmarks nothing and keeps the prefix chosen before.
    engine->GoToPosition(3);
    shift = true;
    dialogAnswer = IDCANCEL;
    EXPECT_TRUE(engine->ToggleBookmark().Empty());
    EXPECT_EQ(3u, dialogs.size());
    EXPECT_EQ(L"", NameAt(3));
    shift = false;
    dialogAnswer = IDOK;
    EXPECT_EQ(L"trip_3", Text(engine->ToggleBookmark()));
    EXPECT_EQ(3u, dialogs.size()) << "the prefix chosen before still holds";

    // The file holds what the list shows.
    ASSERT_EQ(S_OK, engine->SaveBookmarkFile());
    BookmarkKeyTable saved;
    ASSERT_EQ(S_OK, ReadBookmarkFile(engine->Bookmarks().FilePath().c_str(), saved));
    EXPECT_EQ(L"trip_1", saved[folder.File(L"trip\\a")]);
    EXPECT_EQ(L"trip_2", saved[folder.File(L"trip\\b")]);
}

TEST_F(EngineBookmarksTest, ShiftRenamesAndControlRemovesAfterAsking)
{
    settings.SetDword(L"BookmarkPrefixesStyle", PrefixNone);
    engine->GoToPosition(3);
    // Control on a picture without a bookmark takes the prefix as it stands, without asking.
    control = true;
    EXPECT_EQ(L"1", Text(engine->ToggleBookmark()));
    EXPECT_TRUE(dialogs.empty());
    control = false;

    // Without a key a bookmarked picture stays as it is.
    EXPECT_TRUE(engine->ToggleBookmark().Empty());
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, beeps);

    shift = true;
    settings.SetDword(L"BookmarkPrefixesStyle", PrefixCustom);
    settings.SetString(L"CustomBookmarkPrefix", L"best");
    EXPECT_EQ(L"best_1", Text(engine->ToggleBookmark()));
    EXPECT_EQ(1u, dialogs.size()) << "Shift asks again";
    EXPECT_EQ(L"best_1", NameAt(3));
    EXPECT_EQ(1u, engine->Bookmarks().Names().size());
    shift = false;

    control = true;
    boxAnswer = IDCANCEL;
    EXPECT_TRUE(engine->ToggleBookmark().Empty());
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Remove this bookmark permanently?", boxes[0].text);
    EXPECT_EQ(L"Lumenfold - Remove Bookmark", boxes[0].caption);
    EXPECT_EQ(UINT(MB_OKCANCEL | MB_ICONQUESTION), boxes[0].type);
    EXPECT_EQ(frameHandle, boxes[0].owner);
    EXPECT_EQ(L"best_1", NameAt(3));
    boxAnswer = IDOK;
    EXPECT_TRUE(engine->ToggleBookmark().Empty());
    EXPECT_EQ(2u, boxes.size());
    EXPECT_EQ(L"", NameAt(3));
    EXPECT_TRUE(engine->Bookmarks().Names().empty());
}

TEST_F(EngineBookmarksTest, WithoutACurrentPictureOrADialogNothingIsBookmarked)
{
    EXPECT_TRUE(engine->ToggleBookmark().Empty());
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, beeps);
    engine->GoToPosition(1);
    engine->SetPrefixChooser(nullptr);
    EXPECT_TRUE(engine->ToggleBookmark().Empty());
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(engine->Bookmarks().Names().empty());
}

TEST_F(EngineBookmarksTest, NextAndPreviousBookmarkWalkTheListAndWrap)
{
    EXPECT_TRUE(engine->GoToNextBookmark().Empty());
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, beeps);
    beeps.clear();
    control = true;  // no prefix dialog
    for (uint32_t position : {2u, 4u}) {
        engine->GoToPosition(position);
        engine->ToggleBookmark();
    }
    control = false;
    frame.PumpFor(0);
    frame.received.clear();

    engine->GoToPosition(1);
    EXPECT_EQ(NameAt(2), Text(engine->GoToNextBookmark()));
    EXPECT_EQ(std::vector<uint32_t>{2}, GoToPositions());
    engine->GoToPosition(3);
    EXPECT_EQ(NameAt(4), Text(engine->GoToNextBookmark()));
    EXPECT_EQ(NameAt(2), Text(engine->GoToPreviousBookmark()));
    EXPECT_EQ((std::vector<uint32_t>{4, 2}), GoToPositions());

    engine->GoToPosition(5);
    EXPECT_EQ(NameAt(2), Text(engine->GoToNextBookmark()));
    engine->GoToPosition(1);
    EXPECT_EQ(NameAt(4), Text(engine->GoToPreviousBookmark()));
    EXPECT_EQ((std::vector<uint32_t>{2, 4}), GoToPositions());
    EXPECT_TRUE(beeps.empty());

    // The current picture's own bookmark is not a next one; without wrapping the end is the end.
    AppSettings::WrapImageList = 0;
    engine->GoToPosition(4);
    EXPECT_TRUE(engine->GoToNextBookmark().Empty());
    engine->GoToPosition(1);
    EXPECT_TRUE(engine->GoToPreviousBookmark().Empty());
    EXPECT_EQ((std::vector<UINT>{MB_ICONEXCLAMATION, MB_ICONEXCLAMATION}), beeps);
    EXPECT_TRUE(GoToPositions().empty());
}
}  // namespace

// A save writes the bookmarks of the pictures listed now and keeps the file's lines of pictures
// that are not: one in a folder the listing no longer reaches, and a page of a file listed now as one
// picture. Only the bookmark of a picture deleted meanwhile goes.
TEST_F(EngineBookmarksTest, ASaveKeepsTheBookmarksOfPicturesNotListedNow)
{
    CreateDirectoryW(folder.File(L"day2").c_str(), nullptr);
    WriteFileBytes(folder.File(L"day2\\x.jpg"), "");
    const std::wstring path = BookmarkFilePath(folder.Path().c_str(), L"");
    ASSERT_EQ(S_OK, WriteBookmarkFile(nullptr, path.c_str(),
                                      {{folder.File(L"trip\\a"), L"first"},
                                       {folder.File(L"day2\\x"), L"elsewhere"},
                                       {folder.File(L"trip\\c<1>"), L"a page"},
                                       {folder.File(L"trip\\gone"), L"deleted"}}));
    engine->LoadFolderMarks(folder.Path().c_str());
    ASSERT_EQ(L"first", NameAt(1));
    engine->GoToPosition(2);
    ASSERT_EQ(L"trip_1", Text(engine->ToggleBookmark()));

    ASSERT_EQ(S_OK, engine->SaveBookmarkFile());
    BookmarkKeyTable saved;
    ASSERT_EQ(S_OK, ReadBookmarkFile(path.c_str(), saved));
    EXPECT_EQ((BookmarkKeyTable{{folder.File(L"trip\\a"), L"first"},
                                {folder.File(L"trip\\b"), L"trip_1"},
                                {folder.File(L"day2\\x"), L"elsewhere"},
                                {folder.File(L"trip\\c<1>"), L"a page"}}),
              saved);
}

// The bookmark file was held by another program when the folder was opened, and could not be read:
// the first bookmark set afterwards goes into the file as it is when saved, and none of its lines is
// lost. While it still cannot be read the user is asked, and Cancel leaves it as it is.
TEST_F(EngineBookmarksTest, ABookmarkFileThatCouldNotBeReadIsNeverReplacedUnread)
{
    const std::wstring path = BookmarkFilePath(folder.Path().c_str(), L"");
    ASSERT_EQ(S_OK, WriteBookmarkFile(nullptr, path.c_str(),
                                      {{folder.File(L"trip\\a"), L"first"}, {folder.File(L"trip\\c"), L"trip_1"}}));
    const std::string before = ReadFileBytes(path);
    {
        const UniqueHandle held(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        engine->LoadFolderMarks(folder.Path().c_str());
    }
    ASSERT_EQ(L"", NameAt(1)) << "nothing was read";
    engine->GoToPosition(2);
    ASSERT_EQ(L"trip_1", Text(engine->ToggleBookmark()));
    {
        const UniqueHandle held(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        boxAnswer = IDCANCEL;
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CANCELLED), engine->SaveBookmarkFile());
        ASSERT_EQ(1u, boxes.size());
        EXPECT_TRUE(boxes[0].text.starts_with(L"Cannot write to bookmark file or media."));
    }
    EXPECT_EQ(before, ReadFileBytes(path));

    // The file is free again when the next change is saved.
    engine->GoToPosition(4);
    ASSERT_EQ(L"trip_2", Text(engine->ToggleBookmark()));
    ASSERT_EQ(S_OK, engine->SaveBookmarkFile());
    BookmarkKeyTable saved;
    ASSERT_EQ(S_OK, ReadBookmarkFile(path.c_str(), saved));
    EXPECT_EQ((BookmarkKeyTable{{folder.File(L"trip\\a"), L"first"},
                                {folder.File(L"trip\\b"), L"trip_1"},
                                {folder.File(L"trip\\c"), L"trip_1_1"},
                                {folder.File(L"trip\\d"), L"trip_2"}}),
              saved)
        << "the file's line whose name a new bookmark took keeps its bookmark under a free name";
}

// The bookmark file was held by another program when the folder was opened, and a picture it has a
// bookmark for was renamed: the save as the user left the folder merges the memory's bookmarks into
// the file, whose line for the picture still names it by its old name, and the rename moves that line
// too, so that the bookmark is not dropped later as one of a picture that no longer exists.
TEST_F(EngineBookmarksTest, ARenameReachesTheLinesOfABookmarkFileThatCouldNotBeRead)
{
    const std::wstring path = BookmarkFilePath(folder.Path().c_str(), L"");
    ASSERT_EQ(S_OK, WriteBookmarkFile(nullptr, path.c_str(), {{folder.File(L"trip\\a"), L"first"}}));
    {
        const UniqueHandle held(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        engine->LoadFolderMarks(folder.Path().c_str());
    }
    engine->GoToPosition(2);
    ASSERT_EQ(L"trip_1", Text(engine->ToggleBookmark()));
    engine->GoToPosition(1);
    const EntryRef first = engine->GetCurrentEntry(true);
    const std::wstring renamed = folder.File(L"trip\\{4}a");
    ASSERT_TRUE(MoveFileW(folder.File(L"trip\\a.jpg").c_str(), (renamed + L".jpg").c_str()));
    engine->RenameEntry(first.Get(), renamed, engine->GetMarksHome());

    TempFolder other;
    ASSERT_TRUE(engine->OpenFolder(other.Path().c_str(), false, false, 6, nullptr));

    EXPECT_TRUE(boxes.empty());
    BookmarkKeyTable saved;
    ASSERT_EQ(S_OK, ReadBookmarkFile(path.c_str(), saved));
    EXPECT_EQ((BookmarkKeyTable{{renamed, L"first"}, {folder.File(L"trip\\b"), L"trip_1"}}), saved);
    // The engine watches the other folder, which goes first.
    engine.reset();
}

// The folder's bookmark file is not a bookmark file (a sync client mangled it): the folder opens
// without bookmarks, and the bookmark the user then sets is saved in a new file beside it, which a
// box tells the user of; the unreadable file stays as it is.
TEST_F(EngineBookmarksTest, ABookmarkFileThatIsNoBookmarkFileKeepsTheSessionsBookmarksBesideIt)
{
    const std::wstring path = BookmarkFilePath(folder.Path().c_str(), L"");
    const std::string mangled("\xFF\xFE;Lumenfold Bookmark File 1.0\0\0\0\0\0\0\0\0", 40);
    WriteFileBytes(path, mangled);
    engine->LoadFolderMarks(folder.Path().c_str());
    engine->GoToPosition(2);
    ASSERT_EQ(L"trip_1", Text(engine->ToggleBookmark()));
    frame.PumpFor(0);
    frame.received.clear();
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), engine->SaveBookmarkFile());

    EXPECT_EQ(mangled, ReadFileBytes(path));
    const std::wstring beside = folder.File(L"Bookmarks (2).lmf");
    BookmarkKeyTable saved;
    ASSERT_EQ(S_OK, ReadBookmarkFile(beside.c_str(), saved));
    EXPECT_EQ((BookmarkKeyTable{{folder.File(L"trip\\b"), L"trip_1"}}), saved);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(frameHandle, boxes[0].owner);
    EXPECT_NE(std::wstring::npos, boxes[0].text.find(path)) << boxes[0].text;
    EXPECT_NE(std::wstring::npos, boxes[0].text.find(beside)) << boxes[0].text;
    frame.PumpFor(0);
    EXPECT_FALSE(frame.Of(WM_APP_SHOW_CURSOR).empty()) << "the frame shows its cursor for the box";
}

// The metadata writer renames a picture after the user opened another folder: while the left
// folder's marks are being saved, before its list is emptied, or once it is. Its quick slot and its
// bookmark move in the stores of the folder it was rated in, where the next visit finds them.
TEST_F(EngineBookmarksTest, ARenameAfterTheFolderWasLeftMovesItsStoredMarks)
{
    TempFolder other;
    for (const bool whileLeaving : {true, false}) {
        SCOPED_TRACE(whileLeaving ? "while leaving" : "after leaving");
        ASSERT_NO_FATAL_FAILURE(ListTheTrip());
        engine->GoToPosition(2);
        ASSERT_TRUE(engine->SetQuickSlot(3));
        const Bstr name = engine->ToggleBookmark();
        ASSERT_FALSE(name.Empty());
        const EntryRef rated(engine->GetCurrentEntry(true));
        const MarksHome home = engine->GetMarksHome();
        const std::wstring renamed = folder.File(whileLeaving ? L"trip\\{4}b" : L"trip\\{5}b");
        if (whileLeaving) frame.onEntryReleased = [&] { engine->RenameEntry(rated.Get(), renamed, home); };
        ASSERT_TRUE(engine->OpenFolder(other.Path().c_str(), false, false, 6, nullptr));
        frame.onEntryReleased = nullptr;
        if (!whileLeaving) engine->RenameEntry(rated.Get(), renamed, home);

        ASSERT_EQ(renamed, rated->CopyName().basePath);
        BookmarkKeyTable saved;
        ASSERT_EQ(S_OK, ReadBookmarkFile(home.bookmarkFile.c_str(), saved));
        EXPECT_EQ(std::wstring(name.View()), saved[renamed]);
        EXPECT_EQ(0u, saved.count(folder.File(L"trip\\b")));
        CriticalSectionScope list(engine->ListLock());
        EXPECT_EQ(rated->GetEntryKeyHash(false), ReadQuickSlots(home.folderIdentity).hashes[3]);
    }
    // It watches the other folder, which goes first.
    engine.reset();
}

// The writer renames a picture after the user left its folder and came back before the writer ran:
// the folder was listed again (other entries, the picture still under its old name) and its marks
// read from the stores. The listed entry takes the new name with its quick slot and its bookmark, and
// the next save of the folder's marks writes them under the name the file has.
TEST_F(EngineBookmarksTest, ARenameAfterTheUserCameBackToTheFolderMovesTheMarksListedNow)
{
    engine->GoToPosition(2);
    ASSERT_TRUE(engine->SetQuickSlot(3));
    const std::wstring name = Text(engine->ToggleBookmark());
    ASSERT_FALSE(name.empty());
    const EntryRef rated = engine->GetCurrentEntry(true);
    const MarksHome home = engine->GetMarksHome();
    TempFolder other;
    ASSERT_TRUE(engine->OpenFolder(other.Path().c_str(), false, false, 6, nullptr));
    ASSERT_NO_FATAL_FAILURE(ListTheTrip());
    const EntryRef listed = engine->GetEntryAtPosition(2);
    ASSERT_NE(rated.Get(), listed.Get());
    ASSERT_EQ(3, listed->quickSlot);
    ASSERT_EQ(name, std::wstring(listed->GetBookmarkName().View()));

    const std::wstring renamed = folder.File(L"trip\\{4}b");
    ASSERT_TRUE(MoveFileW(folder.File(L"trip\\b.jpg").c_str(), (renamed + L".jpg").c_str()));
    engine->RenameEntry(rated.Get(), renamed, home);

    EXPECT_EQ(renamed, rated->CopyName().basePath);
    EXPECT_EQ(renamed, listed->CopyName().basePath) << "the listed entry of the old name takes the new one";
    for (const EntryRef& entry : engine->GetEntries()) EXPECT_NE(folder.File(L"trip\\b"), entry->CopyName().basePath);
    EXPECT_EQ(5u, engine->GetEntryCount());
    EXPECT_EQ(listed.Get(), engine->QuickSlots().EntryAt(3));
    EXPECT_EQ(name, std::wstring(listed->GetBookmarkName().View()));

    // Another change saves the folder's marks from memory.
    for (const EntryRef& entry : engine->GetEntries()) {
        if (entry->CopyName().basePath == folder.File(L"trip\\d")) {
            ASSERT_TRUE(engine->GoToEntry(entry.Get()));
        }
    }
    ASSERT_FALSE(engine->ToggleBookmark().Empty());
    ASSERT_TRUE(engine->SetQuickSlot(5));
    ASSERT_EQ(S_OK, engine->SaveBookmarkFile());
    ASSERT_EQ(ERROR_SUCCESS, engine->SaveQuickSlots());
    BookmarkKeyTable saved;
    ASSERT_EQ(S_OK, ReadBookmarkFile(home.bookmarkFile.c_str(), saved));
    EXPECT_EQ(name, saved[renamed]);
    EXPECT_EQ(0u, saved.count(folder.File(L"trip\\b")));
    EXPECT_EQ(Hash64String(renamed.c_str(), false), ReadQuickSlots(home.folderIdentity).hashes[3]);
    engine.reset();
}

// The picture was rated twice while its folder's marks were in memory, both renames after their last
// save, and then the folder's card was pulled: the marks in memory go unsaved, but the stores take
// both renames in order, so that the next visit finds the quick slot and the bookmark on the picture
// under its last name.
TEST_F(EngineBookmarksTest, RenamesOfMarksDroppedWithAPulledCardReachTheStores)
{
    engine->GoToPosition(2);
    ASSERT_TRUE(engine->SetQuickSlot(3));
    const std::wstring name = Text(engine->ToggleBookmark());
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(S_OK, engine->SaveBookmarkFile());
    ASSERT_EQ(ERROR_SUCCESS, engine->SaveQuickSlots());
    const EntryRef rated = engine->GetCurrentEntry(true);
    const MarksHome home = engine->GetMarksHome();
    std::wstring from = folder.File(L"trip\\b");
    for (const wchar_t* to : {L"trip\\{4}b", L"trip\\{2}b"}) {
        const std::wstring renamed = folder.File(to);
        ASSERT_TRUE(MoveFileW((from + L".jpg").c_str(), (renamed + L".jpg").c_str()));
        engine->RenameEntry(rated.Get(), renamed, home);
        from = renamed;
    }
    engine->FlushCache(true);

    BookmarkKeyTable saved;
    ASSERT_EQ(S_OK, ReadBookmarkFile(home.bookmarkFile.c_str(), saved));
    EXPECT_EQ((BookmarkKeyTable{{from, name}}), saved);
    EXPECT_EQ(Hash64String(from.c_str(), false), ReadQuickSlots(home.folderIdentity).hashes[3]);
    // A rename once the marks are dropped moves them in the stores alone.
    const std::wstring last = folder.File(L"trip\\{5}b");
    ASSERT_TRUE(MoveFileW((from + L".jpg").c_str(), (last + L".jpg").c_str()));
    engine->RenameEntry(rated.Get(), last, home);
    ASSERT_EQ(S_OK, ReadBookmarkFile(home.bookmarkFile.c_str(), saved));
    EXPECT_EQ((BookmarkKeyTable{{last, name}}), saved);
}

// A picture with a bookmark was renamed while its folder's marks were in memory, and the save as the
// marks were left (the user went to another folder, or closed the viewer) failed: another program took
// the bookmark file as it was being replaced, and the user cancelled. The rename still reaches the
// file, so that the bookmark is not dropped at a later save as one of a picture that no longer exists.
class EngineBookmarksSaveFailedTest : public EngineBookmarksTest {
protected:
    void ExpectTheRenameInTheFileAfter(const std::function<void()>& leave)
    {
        engine->GoToPosition(2);
        const std::wstring name = Text(engine->ToggleBookmark());
        ASSERT_FALSE(name.empty());
        ASSERT_EQ(S_OK, engine->SaveBookmarkFile());
        const EntryRef rated = engine->GetCurrentEntry(true);
        const MarksHome home = engine->GetMarksHome();
        const std::wstring renamed = folder.File(L"trip\\{4}b");
        ASSERT_TRUE(MoveFileW(folder.File(L"trip\\b.jpg").c_str(), (renamed + L".jpg").c_str()));
        engine->RenameEntry(rated.Get(), renamed, home);

        int refusedReplaces = 0;
        const ScopedFileSeam files({.rename = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
            if (home.bookmarkFile == to && refusedReplaces++ == 0) {
                SetLastError(ERROR_SHARING_VIOLATION);
                return FALSE;
            }
            return MoveFileExW(from, to, flags);
        }});
        boxAnswer = IDCANCEL;
        leave();

        EXPECT_EQ(1u, boxes.size()) << "the failed save was told";
        BookmarkKeyTable saved;
        ASSERT_EQ(S_OK, ReadBookmarkFile(home.bookmarkFile.c_str(), saved));
        EXPECT_EQ((BookmarkKeyTable{{renamed, name}}), saved);
    }
};

TEST_F(EngineBookmarksSaveFailedTest, AsTheFolderWasLeft)
{
    TempFolder other;
    ExpectTheRenameInTheFileAfter(
        [&] { ASSERT_TRUE(engine->OpenFolder(other.Path().c_str(), false, false, 6, nullptr)); });
    // The engine watches the other folder, which goes first.
    engine.reset();
}

TEST_F(EngineBookmarksSaveFailedTest, AtTheClose)
{
    ExpectTheRenameInTheFileAfter([&] {
        ASSERT_TRUE(engine->ConfirmExitWithPendingWrites());
        engine->ShutdownLoader();
    });
}

// Two pictures were rated while their folder's marks were in memory, the second taking the name the
// first left, and then the folder's card was pulled. A store that already has a rename (the frame
// saved the quick slots for the pulled card; a rename that lands while the flush moves the stores
// has them moved again) must not take it twice: moved again, the first rename took the second
// picture's marks onto the first one's new name, where its bookmark replaced the first one's.
TEST_F(EngineBookmarksTest, ARenameTheStoresHaveIsNotMovedInThemAgain)
{
    const struct {
        const char* what;
        bool slotsSavedForThePulledCard;
        bool renameWhileTheStoresMove;
    } cases[] = {
        {"the frame saved the quick slots before the flush", true, false},
        {"a rename lands while the flush moves the stores", false, true},
    };
    const MarksHome home = engine->GetMarksHome();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(home.bookmarkFile.c_str());
        DeleteQuickSlots(home.folderIdentity);
        DeleteFolderTree(folder.File(L"trip"));
        ASSERT_NO_FATAL_FAILURE(ListTheTrip());
        const std::wstring b = folder.File(L"trip\\b"), c4 = folder.File(L"trip\\{4}b");
        const EntryRef first = engine->GetEntryAtPosition(2), second = engine->GetEntryAtPosition(3),
                       third = engine->GetEntryAtPosition(4);
        std::wstring names[2];
        for (const uint32_t position : {2u, 3u}) {
            engine->GoToPosition(position);
            ASSERT_TRUE(engine->SetQuickSlot(static_cast<int>(position + 1)));
            names[position - 2] = Text(engine->ToggleBookmark());
            ASSERT_FALSE(names[position - 2].empty());
        }
        ASSERT_EQ(S_OK, engine->SaveBookmarkFile());
        ASSERT_EQ(ERROR_SUCCESS, engine->SaveQuickSlots());
        const auto rename = [&](const EntryRef& entry, const std::wstring& to) {
            const std::wstring from = entry->CopyName().basePath;
            ASSERT_TRUE(MoveFileW((from + L".jpg").c_str(), (to + L".jpg").c_str()));
            engine->RenameEntry(entry.Get(), to, home);
        };
        ASSERT_NO_FATAL_FAILURE(rename(first, c4));
        ASSERT_NO_FATAL_FAILURE(rename(second, b));
        if (c.slotsSavedForThePulledCard) {
            ASSERT_EQ(ERROR_SUCCESS, engine->SaveQuickSlots());
            CriticalSectionScope list(engine->ListLock());
            engine->QuickSlots().ClearQuickSlots();
        }
        bool renamedWhileMoving = !c.renameWhileTheStoresMove;
        const ScopedFileSeam files({.rename = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
            const BOOL moved = MoveFileExW(from, to, flags);
            if (!renamedWhileMoving && home.bookmarkFile == to) {
                renamedWhileMoving = true;
                rename(third, folder.File(L"trip\\{1}d"));
            }
            return moved;
        }});
        engine->FlushCache(true);

        EXPECT_TRUE(renamedWhileMoving);
        BookmarkKeyTable saved;
        ASSERT_EQ(S_OK, ReadBookmarkFile(home.bookmarkFile.c_str(), saved));
        EXPECT_EQ((BookmarkKeyTable{{c4, names[0]}, {b, names[1]}}), saved);
        const QuickSlotsRead slots = ReadQuickSlots(home.folderIdentity);
        EXPECT_EQ(Hash64String(c4.c_str(), false), slots.hashes[3]);
        EXPECT_EQ(Hash64String(b.c_str(), false), slots.hashes[4]);
    }
}

// A multi-page file rated on one page and renamed after its folder was left: the marks of every page
// move in the folder's stores, not only the rated page's.
TEST_F(EngineBookmarksTest, AMultiPageFileRenamedAfterTheFolderWasLeftTakesTheMarksOfEveryPage)
{
    AppSettings::EnableMultiFrameSupport = 1;
    const std::wstring scan = folder.File(L"trip\\scan");
    WriteTestPicture(scan + L".tif", GUID_ContainerFormatTiff,
                     {PlainFrame(4, 4, {1, 2, 3, 255}), PlainFrame(4, 4, {4, 5, 6, 255}),
                      PlainFrame(4, 4, {7, 8, 9, 255})});
    engine->PrepareList(L"*.jpg;*.tif");
    engine->LoadFolderMarks(folder.Path().c_str());
    ASSERT_TRUE(engine->AddFileToList((scan + L".tif").c_str(), FILETIME{}, false));
    const std::vector<EntryRef> pages = engine->GetEntries();
    ASSERT_EQ(3u, pages.size());
    std::wstring names[2];
    for (int marked = 0; marked < 2; ++marked) {
        ASSERT_TRUE(engine->GoToEntry(pages[marked * 2].Get()));
        ASSERT_TRUE(engine->SetQuickSlot(marked + 1));
        names[marked] = Text(engine->ToggleBookmark());
        ASSERT_FALSE(names[marked].empty());
    }
    const MarksHome home = engine->GetMarksHome();
    TempFolder other;
    ASSERT_TRUE(engine->OpenFolder(other.Path().c_str(), false, false, 6, nullptr));

    const std::wstring renamed = folder.File(L"trip\\{3}scan");
    ASSERT_TRUE(MoveFileW((scan + L".tif").c_str(), (renamed + L".tif").c_str()));
    engine->RenameEntry(pages[1].Get(), renamed, home);

    BookmarkKeyTable saved;
    ASSERT_EQ(S_OK, ReadBookmarkFile(home.bookmarkFile.c_str(), saved));
    EXPECT_EQ((BookmarkKeyTable{{renamed + L"<0>", names[0]}, {renamed + L"<2>", names[1]}}), saved);
    const auto slots = ReadQuickSlots(home.folderIdentity).hashes;
    for (int marked = 0; marked < 2; ++marked) {
        const std::wstring page = renamed + L".tif:" + std::to_wstring(marked * 2);
        EXPECT_EQ(Hash64String(page.c_str(), false), slots[marked + 1]) << marked;
    }
    engine.reset();
}
