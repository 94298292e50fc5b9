/*
 * Tests how the engine moves through its list: steps that stop, wrap or beep, jumps to positions
 * and entries, a pending name that waits to be listed, folder steps, and removal of the current
 * entry. Each test lists empty files through the fixture's engine, and every beep goes through a
 * modal seam into a vector the tests compare. The settings a test changes are put back in
 * TearDown.
 */
#include "Framework/ModalSeam.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/FileFixtures.h"
#include <string>
#include <vector>

namespace {
class EngineNavigationTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A fixed memory reading replaces the machine's own.
        engine->SetMemoryProbe([] { return MemoryReading{uint64_t(1) << 30, 10}; });
        // Workers run so that each current picture's decode (of an empty file) ends at once.
        engine->FlushCache(false);
        // Two pictures ahead of the current one and one behind.
        engine->SetCacheQuotas({2, 1});
        engine->PrepareList(L"*.jpg");
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        // These settings are process-wide, so they are put back to wrapping on and name order for
        // the next test.
        AppSettings::WrapImageList = 1;
        AppSettings::SortByDateTime = 0;
    }

    // Lists empty files of the given names, in that order of the list.
    void List(const std::vector<std::wstring>& names)
    {
        for (const std::wstring& name : names) {
            const std::wstring path = folder.File(name);
            // Creates the folder of a name such as "d1\\p1.jpg"; for a file in the test's folder
            // itself, the folder already exists and the failed call is ignored.
            CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
            WriteFileBytes(path, "");
            ASSERT_TRUE(engine->AddFileToList(path.c_str(), FILETIME{}, false));
        }
    }
    void ListTen()
    {
        std::vector<std::wstring> names;
        for (int i = 1; i <= 10; ++i) names.push_back(L"p" + std::to_wstring(i) + L".jpg");
        List(names);
    }
    std::wstring NameOf(const EntryRef& entry) const
    {
        // The path relative to the test's folder, without its extension, so folder\p3.jpg gives
        // "p3". A null entry gives "(none)", so a failed move shows in the expectation.
        return entry ? entry->CopyName().basePath.substr(folder.Path().size() + 1) : L"(none)";
    }

    std::vector<UINT> beeps;
    ScopedModalSeam seam{{.messageBeep = [this](UINT type) {
        beeps.push_back(type);
        return TRUE;
    }}};
};

TEST_F(EngineNavigationTest, StepsStopAtTheEndAndWrapWithABeep)
{
    ListTen();
    EXPECT_EQ(nullptr, engine->GetCurrentEntry(true));
    EXPECT_EQ(0u, engine->GetCurrentPosition());
    EXPECT_EQ(L"p1", NameOf(engine->GoFirst()));
    EXPECT_EQ(L"p8", NameOf(engine->GoToPosition(8)));
    // From p8, five steps stop at p10 without a beep; only a step taken from the end itself wraps.
    EXPECT_EQ(L"p10", NameOf(engine->GoNext(5)));
    EXPECT_TRUE(beeps.empty());
    EXPECT_EQ(L"p1", NameOf(engine->GoNext(1)));
    EXPECT_EQ(std::vector<UINT>{MB_ICONASTERISK}, beeps);
    EXPECT_EQ(L"p10", NameOf(engine->GoPrevious(1)));
    EXPECT_EQ(10u, engine->GetCurrentPosition());
    // Three steps back from p10 reach p7.
    EXPECT_EQ(L"p7", NameOf(engine->GoPrevious(3)));
    // Quiet steps never beep.
    engine->GoLast();
    beeps.clear();
    // The second argument asks for a quiet step, which still wraps from p10 to p1.
    EXPECT_EQ(L"p1", NameOf(engine->GoNext(1, true)));
    EXPECT_TRUE(beeps.empty());

    // With wrapping off, a step back from p1 returns null, beeps with an exclamation and stays at
    // position 1.
    AppSettings::WrapImageList = 0;
    EXPECT_EQ(nullptr, engine->GoPrevious(1));
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, beeps);
    EXPECT_EQ(1u, engine->GetCurrentPosition());
    AppSettings::WrapImageList = 1;
    // In this watch mode a step past the end does not wrap, even with wrapping on.
    engine->SetWatchModes(false, true);
    engine->GoLast();
    EXPECT_EQ(nullptr, engine->GoNext(1));
    EXPECT_EQ((std::vector<UINT>{MB_ICONEXCLAMATION, MB_ICONEXCLAMATION}), beeps);
    EXPECT_EQ(L"p10", NameOf(engine->GetCurrentEntry(true)));
}

TEST_F(EngineNavigationTest, PositionsOutsideTheListDoNotMove)
{
    ListTen();
    // Positions run from 1 to the count. Position 0 and position 11 return null and leave the
    // current entry where it is.
    EXPECT_EQ(nullptr, engine->GoToPosition(0));
    EXPECT_EQ(nullptr, engine->GoToPosition(11));
    EXPECT_EQ(L"p4", NameOf(engine->GoToPosition(4)));
    EXPECT_EQ(nullptr, engine->GoToPosition(11));
    EXPECT_EQ(4u, engine->GetCurrentPosition());
    EXPECT_EQ(L"p4", NameOf(engine->GoToPosition(4)));
    EXPECT_EQ(L"p2", NameOf(engine->GoToPosition(2)));
    // GetEntryAtPosition reads the list without moving the current position.
    EXPECT_EQ(L"p9", NameOf(engine->GetEntryAtPosition(9)));
    EXPECT_EQ(nullptr, engine->GetEntryAtPosition(0));
    EXPECT_EQ(2u, engine->GetCurrentPosition());
}

TEST_F(EngineNavigationTest, GoingToAnEntryFindsItOnlyWhenListed)
{
    ListTen();
    engine->GoFirst();
    EXPECT_TRUE(engine->GoToEntry(engine->GetEntryAtPosition(7).Get()));
    EXPECT_EQ(7u, engine->GetCurrentPosition());
    // An entry for the same path that is not in the list is not found, because GoToEntry looks for
    // the listed object, not its name.
    EntryRef stranger = MakeEntry(engine.get(), folder.File(L"p7"), nullptr, 0, 1, L"jpg", false);
    EXPECT_FALSE(engine->GoToEntry(stranger.Get()));
    EXPECT_EQ(7u, engine->GetCurrentPosition());
    // An insertion before the current entry moves its position.
    List({L"p0.jpg"});
    // p0 sorts before p7, so the current entry moves from position 7 to position 8.
    EXPECT_EQ(8u, engine->GetCurrentPosition());
}

// The picture the user moves to is decoded again after a decode that was given up when the user
// moved on (an abortable wait cancelled it), but not after a decode of the file that failed.
TEST_F(EngineNavigationTest, AMoveDecodesAPictureWhoseDecodeWasGivenUpButNotOneThatFailed)
{
    ListTen();
    // E_ABORT stands for a decode given up and E_FAIL for one that failed.
    for (const HRESULT ended : {E_ABORT, E_FAIL}) {
        engine->GoFirst();
        EntryRef next = engine->GetEntryAtPosition(2);
        while (next->IsLoading()) Sleep(1);
        next->SetDecodeResult(ended);
        ASSERT_EQ(next, engine->GoNext(1));
        // The picture was asked for again if it is loading again or its result has been
        // overwritten.
        const bool askedAgain = next->IsLoading() || next->GetDecodeResult() != ended;
        EXPECT_EQ(ended == E_ABORT, askedAgain) << std::hex << ended;
    }
}

TEST_F(EngineNavigationTest, APendingNameIsShownOnceListed)
{
    ListTen();
    engine->GoFirst();
    // The unlisted p5 becomes the place the next step starts from, so that step reaches p6.
    engine->SetCurrentName(folder.File(L"p5").c_str());
    EXPECT_EQ(L"p6", NameOf(engine->GoNext(1)));
    EXPECT_EQ(L"p7", NameOf(engine->GoNext(1)));
    // No listed name follows "zz", so the step finds nothing and beeps.
    engine->SetCurrentName(folder.File(L"zz").c_str());
    EXPECT_EQ(nullptr, engine->GoNext(1));
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, beeps);
    EXPECT_EQ(L"p1", NameOf(engine->GoFirst()));
}

// A named file older than its neighbours comes later from the scan: the name after it stands in,
// and the timer's look-ups go to the named file once it is listed, not before.
TEST_F(EngineNavigationTest, APendingNameWaitsForItsOwnFileWhenALaterNameIsListedFirst)
{
    engine->SetCurrentName(folder.File(L"b").c_str());
    List({L"d.jpg", L"c.jpg"});
    // "b" is not listed yet, so "c", the first listed name after it, is shown while the name keeps
    // waiting.
    EXPECT_EQ(L"c", NameOf(engine->GoToTargetName(0, false))) << "the first name after it stands in";
    EXPECT_TRUE(engine->HasTargetName());
    EXPECT_EQ(nullptr, engine->GoToTargetName(0, false)) << "nothing moves while the name waits";
    List({L"b.jpg"});
    EXPECT_EQ(L"b", NameOf(engine->GoToTargetName(0, false)));
    EXPECT_FALSE(engine->HasTargetName());
    EXPECT_EQ(L"c", NameOf(engine->GoNext(1)));

    // A step of the user's own moves on from a name that has not come.
    engine->SetCurrentName(folder.File(L"bb").c_str());
    // A step with "bb" pending goes past it from c to d and drops the pending name.
    EXPECT_EQ(L"d", NameOf(engine->GoNext(1)));
    EXPECT_FALSE(engine->HasTargetName());
    EXPECT_TRUE(beeps.empty());
}

TEST_F(EngineNavigationTest, FolderMovesCompareFoldersWithAndWithoutCase)
{
    // The first two files share the folder "d1", and the third is in "D1".
    List({L"d1\\p1.jpg", L"d1\\p2.jpg", L"D1\\p3.jpg", L"d2\\p4.jpg", L"d2\\p5.jpg"});
    engine->GoToPosition(2);
    EXPECT_EQ(L"d1\\p1", NameOf(engine->GoToFolderStart()));
    // Folder start and end ignore case, so D1\p3 ends the folder of d1\p2.
    EXPECT_EQ(L"D1\\p3", NameOf(engine->GoToFolderEnd()));
    engine->GoFirst();
    // "d1" and "D1" are two folders to the folder steps.
    EXPECT_EQ(L"D1\\p3", NameOf(engine->GoNextFolder()));
    EXPECT_EQ(L"d2\\p4", NameOf(engine->GoNextFolder()));
    EXPECT_EQ(nullptr, engine->GoNextFolder());
    engine->GoLast();
    EXPECT_EQ(L"d1\\p1", NameOf(engine->GoPreviousFolder()));
    EXPECT_EQ(nullptr, engine->GoPreviousFolder());

    // In date order every folder move returns null and the position stays at 2.
    AppSettings::SortByDateTime = 1;
    engine->GoToPosition(2);
    EXPECT_EQ(nullptr, engine->GoToFolderStart());
    EXPECT_EQ(nullptr, engine->GoToFolderEnd());
    EXPECT_EQ(nullptr, engine->GoNextFolder());
    EXPECT_EQ(nullptr, engine->GoPreviousFolder());
    EXPECT_EQ(2u, engine->GetCurrentPosition());
}

TEST_F(EngineNavigationTest, RemovingTheCurrentEntryMovesToTheNextOrTheNewLast)
{
    List({L"p1.jpg", L"p2.jpg", L"p3.jpg"});
    EntryRef second = engine->GoToPosition(2);
    engine->RemoveCurrentEntry();
    EXPECT_EQ(2u, engine->GetEntryCount());
    // p3 takes the removed entry's place at position 2.
    EXPECT_EQ(L"p3", NameOf(engine->GetCurrentEntry(true)));
    EXPECT_EQ(2u, engine->GetCurrentPosition());
    const auto released = frame.Of(WM_APP_ENTRY_RELEASED);
    ASSERT_FALSE(released.empty());
    // The frame is told which entry was released through the entry's pointer in wParam.
    EXPECT_EQ(reinterpret_cast<WPARAM>(second.Get()), released.back().wParam);
    for (const EntryRef& cached : engine->GetCachedEntries()) EXPECT_NE(second, cached.Get());

    // Removing p3, the last entry, moves to the new last entry, p1.
    engine->RemoveCurrentEntry();
    EXPECT_EQ(L"p1", NameOf(engine->GetCurrentEntry(true)));
    EXPECT_EQ(1u, engine->GetCurrentPosition());
    engine->RemoveCurrentEntry();
    EXPECT_EQ(0u, engine->GetEntryCount());
    EXPECT_EQ(nullptr, engine->GetCurrentEntry());
    EXPECT_EQ(0u, engine->GetCurrentPosition());
    // Removing from the empty list changes nothing and leaves no removal in progress.
    engine->RemoveCurrentEntry();
    EXPECT_FALSE(engine->IsRemovingEntry());
}
}
