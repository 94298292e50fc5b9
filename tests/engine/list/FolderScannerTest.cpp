#include <gmock/gmock.h>
#include <atomic>
#include <set>
#include <string>
#include <vector>
#include "Framework/Bstr.h"
#include "Framework/HResultError.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/engine/list/FolderScanner.h"
#include "tests/engine/CaughtCodec.h"
#include "tests/engine/FileFixtures.h"
#include "tests/support/AwkwardFolders.h"
#include "tests/support/TestPaths.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using Mode = CFolderScanner::StartMode;
using WatchStep = CFolderScanner::WatchStep;

// Long enough for a watcher under a busy Wine to report a change, short enough to fail quickly.
constexpr DWORD ChangeWait = 5000;

class FolderScannerTest : public testing::Test {
protected:
    std::wstring Make(const std::wstring& relative, std::string_view bytes = "x")
    {
        const std::wstring path = folder.File(relative);
        WriteFileBytes(path, bytes);
        return path;
    }
    std::wstring MakeFolder(const std::wstring& relative)
    {
        const std::wstring path = folder.File(relative);
        EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
        return path;
    }

    // Configures the scanner as the engine does.
    HRESULT Configure(const wchar_t* spec, BOOL recursive, DWORD options = 0)
    {
        HRESULT hr = spec ? scanner.SetFilterSpec(spec) : S_OK;
        if (SUCCEEDED(hr)) hr = scanner.SetFolder(folder.Path().c_str(), FALSE);
        if (SUCCEEDED(hr)) hr = scanner.SetRecursive(recursive);
        if (SUCCEEDED(hr)) hr = scanner.SetOptions(options);
        return hr;
    }

    // The queued paths relative to the folder, in the order they come out, until none comes within
    // the time-out or `most` have come.
    std::vector<std::wstring> Drain(DWORD timeout = 0, size_t most = SIZE_MAX)
    {
        std::vector<std::wstring> names;
        Bstr path;
        while (names.size() < most && scanner.GetNext(&path, timeout) == S_OK)
            names.emplace_back(path.View().substr(folder.Path().size() + 1));
        return names;
    }

    // A card writing pictures with long names into the folder, more than the watch's outstanding
    // requests can hold reports of, however the system shares the reports out among them: 32
    // requests of 2048 bytes hold at most 384 reports of these 77-character names (166 bytes each).
    // The names made, relative to the folder.
    std::set<std::wstring> MakeBurst()
    {
        std::set<std::wstring> names;
        for (int i = 0; i < 500; ++i)
            names.insert(L"Studio session for the autumn catalogue, tethered, camera two, frame " +
                         std::to_wstring(1000 + i) + L".jpg");
        for (const std::wstring& name : names) Make(name);
        return names;
    }

    std::vector<std::wstring> Scan(const wchar_t* spec, BOOL recursive, DWORD options = 0)
    {
        EXPECT_EQ(S_OK, Configure(spec, recursive, options));
        EXPECT_EQ(S_OK, scanner.Start(Mode::ScanOnCaller));
        std::vector<std::wstring> names = Drain();
        EXPECT_EQ(S_OK, scanner.Stop(TRUE));
        return names;
    }

    TempFolder folder;
    CFolderScanner scanner;
};

TEST_F(FolderScannerTest, EnumeratesTheFolderAloneOrWithItsSubfolders)
{
    Make(L"a.jpg");
    Make(L"b.png");
    MakeFolder(L"sub");
    Make(L"sub\\c.jpg");
    MakeFolder(L"sub\\deeper");
    Make(L"sub\\deeper\\d.tif");

    EXPECT_THAT(Scan(nullptr, FALSE), UnorderedElementsAre(L"a.jpg", L"b.png"));
    EXPECT_THAT(Scan(nullptr, TRUE),
                UnorderedElementsAre(L"a.jpg", L"b.png", L"sub\\c.jpg", L"sub\\deeper\\d.tif"));
}

TEST_F(FolderScannerTest, FilterSpecSelectsFilesAloneAndInSubfolders)
{
    Make(L"a.jpg");
    Make(L"b.png");
    Make(L"c.txt");
    Make(L"G.TAKEN.JPEG");
    MakeFolder(L"d.jpg");  // a folder never comes out of the scan, whatever its name
    Make(L"d.jpg\\e.jpg");
    Make(L"d.jpg\\f.txt");

    EXPECT_THAT(Scan(L"*.jpg", FALSE), ElementsAre(L"a.jpg"));
    EXPECT_THAT(Scan(L"*.jpg; *.png", FALSE), UnorderedElementsAre(L"a.jpg", L"b.png"));
    EXPECT_THAT(Scan(L"*.png;*.jpeg;*.t?t", FALSE), UnorderedElementsAre(L"b.png", L"c.txt", L"G.TAKEN.JPEG"));
    // With recursion the search takes every name, so subfolders are entered whatever the pattern.
    EXPECT_THAT(Scan(L"*.jpg", TRUE), UnorderedElementsAre(L"a.jpg", L"d.jpg\\e.jpg"));
}

struct SpecCase {
    const wchar_t* spec;
    HRESULT result;
    const wchar_t* stored;  // what GetFilterSpec gives back; null for an empty list
};

void PrintTo(const SpecCase& c, std::ostream* os)
{
    for (const wchar_t* p = c.spec; *p; ++p) *os << (*p < 128 && *p >= 32 ? char(*p) : '?');
}

class FilterSpecTest : public testing::TestWithParam<SpecCase> {};

TEST_P(FilterSpecTest, IsSplitTrimmedAndChecked)
{
    CFolderScanner scanner;
    EXPECT_EQ(S_OK, scanner.SetFilterSpec(L"*.old"));
    EXPECT_EQ(GetParam().result, scanner.SetFilterSpec(GetParam().spec));
    Bstr stored;
    EXPECT_EQ(S_OK, scanner.GetFilterSpec(&stored));
    if (GetParam().stored)
        EXPECT_EQ(GetParam().stored, stored.View());
    else
        EXPECT_EQ(nullptr, stored.Get());
}

INSTANTIATE_TEST_SUITE_P(
    Specs, FilterSpecTest,
    testing::Values(SpecCase{L"*.jpg; *.png", S_OK, L"*.jpg;*.png"},
                    SpecCase{L" \t*.jpg\r\n", S_OK, L"*.jpg"},
                    SpecCase{L"*.jpg,*.png|*.tif:*.gif", S_OK, L"*.jpg;*.png;*.tif;*.gif"},
                    SpecCase{L"*.jpg;;;*.png", S_OK, L"*.jpg;*.png"},
                    SpecCase{L";,:|", S_OK, nullptr},
                    // The colon separates, so a drive letter becomes a pattern of its own.
                    SpecCase{L"c:*.jpg", S_OK, L"c;*.jpg"},
                    SpecCase{L"*.jpg;sub\\*.png", E_INVALIDARG, nullptr},
                    SpecCase{L"*.jpg; ;*.png", E_INVALIDARG, nullptr},
                    SpecCase{L"", E_INVALIDARG, L"*.old"}));

TEST_F(FolderScannerTest, SkipsFilesAndFoldersWithMaskedAttributes)
{
    Make(L"shown.jpg");
    SetFileAttributesW(Make(L"hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(Make(L"system.jpg").c_str(), FILE_ATTRIBUTE_SYSTEM);
    MakeFolder(L"secret");
    Make(L"secret\\inside.jpg");
    SetFileAttributesW(folder.File(L"secret").c_str(), FILE_ATTRIBUTE_HIDDEN);

    EXPECT_THAT(Scan(nullptr, TRUE, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), ElementsAre(L"shown.jpg"));
    EXPECT_THAT(Scan(nullptr, TRUE, 0),
                UnorderedElementsAre(L"shown.jpg", L"hidden.jpg", L"system.jpg", L"secret\\inside.jpg"));
    EXPECT_EQ(E_INVALIDARG, scanner.SetOptions(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
}

// A link back to the folder, or to the one above it, is not followed: followed, it listed every
// picture again under a longer path at each round, and the scan ended where the paths passed a limit.
// The platform here makes the links Linux ones (FolderLink says how).
TEST_F(FolderScannerTest, ALinkBackIntoTheFolderIsNotFollowed)
{
    Make(L"a.jpg");
    MakeFolder(L"sub");
    Make(L"sub\\b.jpg");
    MakeFolder(L"zz");
    Make(L"zz\\c.jpg");
    const struct {
        const wchar_t* link;
        std::wstring target;
    } cases[] = {
        {L"itself", folder.Path()},
        {L"sub\\up", folder.Path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.link)));
        const FolderLink link(folder.File(c.link), c.target);
        ASSERT_TRUE(link.Made());
        EXPECT_THAT(Scan(nullptr, TRUE), UnorderedElementsAre(L"a.jpg", L"sub\\b.jpg", L"zz\\c.jpg"));
        EXPECT_FALSE(scanner.ListingIncomplete()) << "every folder was read";
    }
}

// A folder that cannot be read is passed over and the rest listed, and the listing says it is not
// whole: it had ended the whole scan, so that the folders after it were never listed. Here each of two
// folders holds one that cannot be entered, so that the scan meets one first whatever its order.
TEST_F(FolderScannerTest, AFolderThatCannotBeReadIsPassedOverAndTheListingSaysItIsNotWhole)
{
    Make(L"a.jpg");
    MakeFolder(L"one");
    Make(L"one\\b.jpg");
    MakeFolder(L"two");
    Make(L"two\\c.jpg");
    const FolderThatCannotBeEntered lostInOne(folder.File(L"one\\lost."), L"d.jpg");
    const FolderThatCannotBeEntered lostInTwo(folder.File(L"two\\lost."), L"e.jpg");
    ASSERT_TRUE(lostInOne.Made());
    ASSERT_TRUE(lostInTwo.Made());

    EXPECT_THAT(Scan(nullptr, TRUE), UnorderedElementsAre(L"a.jpg", L"one\\b.jpg", L"two\\c.jpg"));
    EXPECT_TRUE(scanner.ListingIncomplete());
    // Without subfolders the scan meets no folder it cannot read.
    EXPECT_THAT(Scan(nullptr, FALSE), ElementsAre(L"a.jpg"));
    EXPECT_FALSE(scanner.ListingIncomplete());
}

TEST_F(FolderScannerTest, RecordsComeOutOldestCreatedFirstWithTheirFileData)
{
    // Made in this order, with time between them: a Linux file system keeps no creation time that
    // could be set afterwards, so the order of making is the order of creation times.
    Make(L"old.jpg", "1");
    Sleep(30);
    Make(L"mid.jpg", "12");
    Sleep(30);
    Make(L"new.jpg", "12345");
    ASSERT_EQ(S_OK, Configure(nullptr, FALSE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::ScanOnCaller));
    DWORD count = 0;
    EXPECT_EQ(S_OK, scanner.GetRecordCount(&count));
    EXPECT_EQ(3u, count);

    Bstr path;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_EQ(S_OK, scanner.GetNextRecord(&path, &data, 0));
    EXPECT_EQ(folder.File(L"old.jpg"), path.View());
    EXPECT_EQ(1u, data.nFileSizeLow);
    EXPECT_EQ(0u, data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_THAT(Drain(), ElementsAre(L"mid.jpg", L"new.jpg"));
}

TEST_F(FolderScannerTest, QueryFileQueuesOnceAndAVanishedFileComesOutLast)
{
    ASSERT_EQ(S_OK, Configure(nullptr, FALSE, FILE_ATTRIBUTE_HIDDEN));
    const std::wstring shown = Make(L"shown.jpg", "first");
    EXPECT_EQ(S_OK, scanner.QueryFile(shown.c_str()));
    EXPECT_EQ(S_OK, scanner.QueryFile(folder.File(L"never-there.jpg").c_str()));
    WriteFileBytes(shown, "second, longer");
    EXPECT_EQ(S_OK, scanner.QueryFile(shown.c_str()));
    SetFileAttributesW(Make(L"hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(S_FALSE, scanner.QueryFile(folder.File(L"hidden.jpg").c_str()));

    Bstr path;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_EQ(S_OK, scanner.GetNextRecord(&path, &data, 0));
    EXPECT_EQ(shown, path.View());
    EXPECT_EQ(5u, data.nFileSizeLow);  // the first record of the path stayed
    ASSERT_EQ(S_OK, scanner.GetNextRecord(&path, &data, 0));
    EXPECT_EQ(folder.File(L"never-there.jpg"), path.View());
    EXPECT_EQ(0u, data.dwFileAttributes);
    EXPECT_EQ(0xffffffffu, data.ftCreationTime.dwHighDateTime);
    EXPECT_EQ(0xffffffffu, data.ftCreationTime.dwLowDateTime);
    EXPECT_EQ(0u, data.nFileSizeLow);

    EXPECT_EQ(S_FALSE, scanner.GetNextRecord(&path, &data, 20));
    EXPECT_EQ(nullptr, path.Get());
    EXPECT_EQ(E_INVALIDARG, scanner.GetNextRecord(nullptr, nullptr, 0));
}

TEST_F(FolderScannerTest, WatcherDeliversCreatedAndRenamedFilesOnce)
{
    ASSERT_EQ(S_OK, Configure(L"*.jpg", FALSE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::WatchOnly));
    BOOL scanning = TRUE;
    EXPECT_EQ(S_OK, scanner.IsScanning(&scanning));
    EXPECT_FALSE(scanning);

    Make(L"created.jpg");
    Make(L"ignored.txt");
    EXPECT_THAT(Drain(ChangeWait), ElementsAre(L"created.jpg"));
    Make(L"renamed.tmp");
    ASSERT_TRUE(MoveFileW(folder.File(L"renamed.tmp").c_str(), folder.File(L"renamed.jpg").c_str()));
    EXPECT_TRUE(DeleteFileW(folder.File(L"created.jpg").c_str()));
    EXPECT_THAT(Drain(ChangeWait), ElementsAre(L"renamed.jpg"));
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
}

// Wine reports no change below the watched folder itself (a file made in a subfolder is never
// reported), so only the folder's own changes are checked with the subtree watch on.
TEST_F(FolderScannerTest, WatchesWithSubfoldersWhenRecursive)
{
    MakeFolder(L"sub");
    ASSERT_EQ(S_OK, Configure(nullptr, TRUE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::WatchOnly));
    Make(L"top.jpg");
    EXPECT_THAT(Drain(ChangeWait), ElementsAre(L"top.jpg"));
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
    EXPECT_EQ(S_OK, scanner.WatchResult());
}

// A card reader writing a whole burst of pictures into the folder: the outstanding requests take
// them all.
TEST_F(FolderScannerTest, WatcherTakesABurstOfNewFilesWhole)
{
    ASSERT_EQ(S_OK, Configure(L"*.jpg", FALSE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::WatchOnly));
    constexpr int Burst = 500;
    for (int i = 0; i < Burst; ++i) Make(L"IMG_" + std::to_wstring(1000 + i) + L".jpg");
    const std::vector<std::wstring> names = Drain(ChangeWait, Burst);
    EXPECT_EQ(size_t(Burst), std::set<std::wstring>(names.begin(), names.end()).size());
    EXPECT_THAT(Drain(300), IsEmpty());
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
}

// Stops the scanner when a test that gave it hooks ends, however it ends: the hooks use what the test
// holds.
class StopAtEnd {
public:
    explicit StopAtEnd(CFolderScanner& scanner) noexcept : m_scanner(scanner) {}
    StopAtEnd(const StopAtEnd&) = delete;
    StopAtEnd& operator=(const StopAtEnd&) = delete;
    ~StopAtEnd() { m_scanner.Stop(TRUE); }

private:
    CFolderScanner& m_scanner;
};

// The system keeps only so many reports of changes that the watch has not taken: a busy machine, or
// a card writing hundreds of pictures at once, loses the rest, and the system says only that changes
// were lost (a request completes with nothing in it). The watch, held while a burst is made, then
// finds the burst by listing the folder once, when it has passed: each new file that matches and is
// not hidden comes once, and neither the file the scan found nor those the watch saw appear itself
// come again (a second record tells the list that the file changed). A file made just before the
// listing is listed, and its own report, which the watch takes only after the listing was taken out
// of the queue, does not bring it again.
TEST_F(FolderScannerTest, AWatchThatLostABurstFindsItByListingTheFolder)
{
    Make(L"before.jpg");
    CaughtCodec busyWatch;
    CaughtCodec aboutToList;
    CaughtCodec listed;
    std::atomic<int> listings{0};
    scanner.SetWatchHook([&](WatchStep step) {
        switch (step) {
        case WatchStep::Waiting:
            if (listings) listed.HoldFirst();
            else busyWatch.HoldFirst();
            break;
        case WatchStep::ListingAgain:
            aboutToList.HoldFirst();
            break;
        case WatchStep::ListedAgain:
            ++listings;
            break;
        }
    });
    const StopAtEnd stop(scanner);
    const ReleaseAtEnd releaseWatch(busyWatch);
    const ReleaseAtEnd releaseListing(aboutToList);
    const ReleaseAtEnd releaseListed(listed);
    ASSERT_EQ(S_OK, Configure(L"*.jpg", FALSE, FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(S_OK, scanner.Start(Mode::ScanOnCaller));
    EXPECT_THAT(Drain(), ElementsAre(L"before.jpg"));
    ASSERT_TRUE(busyWatch.WaitUntilCaught());

    std::set<std::wstring> burst = MakeBurst();
    Make(L"notes.txt");
    SetFileAttributesW(Make(L"hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
    busyWatch.Release();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(aboutToList.CaughtEvent(), ChangeWait)) << "no listing after the lost burst";
    burst.insert(Make(L"made as the listing starts.jpg").substr(folder.Path().size() + 1));
    aboutToList.Release();
    ASSERT_TRUE(listed.WaitUntilCaught());
    const std::vector<std::wstring> names = Drain();
    listed.Release();
    // Its report comes before that of a file made now.
    Make(L"made after the listing.jpg");
    EXPECT_THAT(Drain(ChangeWait, 1), ElementsAre(L"made after the listing.jpg"));
    EXPECT_EQ(burst.size(), names.size());
    EXPECT_EQ(burst, std::set<std::wstring>(names.begin(), names.end()));
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
    EXPECT_EQ(1, listings.load());
}

// A listing after lost changes is stopped as a scan is, at its next file. Held where the stop cannot
// reach it (a folder that stops answering), it holds a bounded stop only up to its time-out, and the
// next folder opens without waiting for it.
TEST_F(FolderScannerTest, AListingAfterLostChangesHoldsNeitherABoundedStopNorTheNextFolder)
{
    CaughtCodec busyWatch;
    CaughtCodec folderThatStopsAnswering;
    std::atomic<int> listed{0};
    scanner.SetWatchHook([&](WatchStep step) {
        if (step == WatchStep::Waiting) busyWatch.HoldFirst();
    });
    scanner.SetFoundHook([&](const wchar_t*) {
        ++listed;
        folderThatStopsAnswering.HoldFirst();
    });
    const StopAtEnd stop(scanner);
    const ReleaseAtEnd releaseWatch(busyWatch);
    const ReleaseAtEnd releaseListing(folderThatStopsAnswering);
    ASSERT_EQ(S_OK, Configure(L"*.jpg", FALSE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::WatchOnly));
    ASSERT_TRUE(busyWatch.WaitUntilCaught());
    MakeBurst();
    busyWatch.Release();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(folderThatStopsAnswering.CaughtEvent(), ChangeWait))
        << "the watch did not list";
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_TIMEOUT), scanner.Stop(TRUE, 100));

    scanner.SetWatchHook(nullptr);
    scanner.SetFoundHook(nullptr);
    TempFolder next;
    WriteFileBytes(next.File(L"next.jpg"), "x");
    EXPECT_EQ(S_OK, scanner.Abandon());
    ASSERT_EQ(S_OK, scanner.SetFolder(next.Path().c_str(), FALSE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::ScanOnCaller));
    Bstr path;
    ASSERT_EQ(S_OK, scanner.GetNext(&path, 0));
    EXPECT_EQ(next.File(L"next.jpg"), path.View());

    folderThatStopsAnswering.Release();
    EXPECT_EQ(S_OK, scanner.Stop(TRUE, ChangeWait));
    EXPECT_EQ(1, listed.load());
    EXPECT_FALSE(folderThatStopsAnswering.outlasted);
}

TEST_F(FolderScannerTest, StopsAndStartsAgainOnlyFromTheRightState)
{
    EXPECT_EQ(E_FAIL, scanner.Stop(TRUE));
    EXPECT_EQ(E_FAIL, scanner.Start(Mode::ScanOnThread));  // no folder yet
    Make(L"before.jpg");
    ASSERT_EQ(S_OK, Configure(nullptr, FALSE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::ScanOnThread));
    BOOL started = FALSE;
    EXPECT_EQ(S_OK, scanner.IsStarted(&started));
    EXPECT_TRUE(started);
    EXPECT_EQ(E_FAIL, scanner.Start(Mode::ScanOnThread));
    EXPECT_EQ(E_FAIL, scanner.SetRecursive(TRUE));
    EXPECT_EQ(E_FAIL, scanner.SetFilterSpec(L"*.png"));
    EXPECT_EQ(E_FAIL, scanner.SetFolder(folder.Path().c_str(), FALSE));
    EXPECT_EQ(S_OK, scanner.SetOptions(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_THAT(Drain(ChangeWait), ElementsAre(L"before.jpg"));
    EXPECT_EQ(S_OK, scanner.Stop(FALSE));

    // Stopped: nothing is watched; records still queued stay until a clearing stop.
    Make(L"while-stopped.jpg");
    Sleep(300);
    EXPECT_THAT(Drain(), IsEmpty());
    EXPECT_EQ(S_OK, scanner.QueryFile(folder.File(L"while-stopped.jpg").c_str()));

    // Scanned before anything is taken, so the file queued by hand is not queued a second time.
    ASSERT_EQ(S_OK, scanner.Start(Mode::ScanOnCaller));
    EXPECT_THAT(Drain(), UnorderedElementsAre(L"while-stopped.jpg", L"before.jpg"));
    Make(L"after.jpg");
    EXPECT_THAT(Drain(ChangeWait), ElementsAre(L"after.jpg"));
    EXPECT_EQ(S_OK, scanner.QueryFile(folder.File(L"after.jpg").c_str()));
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
    DWORD count = 1;
    EXPECT_EQ(S_OK, scanner.GetRecordCount(&count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(S_OK, scanner.IsStarted(&started));
    EXPECT_FALSE(started);
}

// The scan hands its records on in batches. A batch that is not full reaches the consumer all the
// same when the scan finds no next file for a while (a slow network folder), and a scan that fails
// queues what it found before.
TEST_F(FolderScannerTest, AScanThatWaitsForItsNextFileStillHandsOnWhatItFound)
{
    Make(L"a.jpg");
    Make(L"b.jpg");
    Make(L"c.jpg");
    const UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::wstring first;
    scanner.SetFoundHook([&](const wchar_t* name) {
        if (!first.empty()) return;
        first = name;
        WaitForSingleObject(release.Get(), INFINITE);
    });
    ASSERT_EQ(S_OK, Configure(nullptr, FALSE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::ScanOnThread));
    const std::vector<std::wstring> before = Drain(ChangeWait, 1);
    SetEvent(release.Get());
    ASSERT_THAT(before, ElementsAre(first)) << "the scan still waits for its second file";
    EXPECT_THAT(Drain(ChangeWait, 2), testing::SizeIs(2));
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
}

// A scan held where its stop cannot reach it (a folder that does not answer) holds a bounded stop
// only up to its time-out: the stop says so and the scanner stays stopping, so that it cannot start
// over the scan still running; a later stop finds the scan ended and clears the queue.
TEST_F(FolderScannerTest, AStopWithATimeOutLeavesAHeldScanStopping)
{
    Make(L"a.jpg");
    Make(L"b.jpg");
    CaughtCodec folderThatDoesNotAnswer;
    scanner.SetFoundHook([&](const wchar_t*) { folderThatDoesNotAnswer.HoldFirst(); });
    ASSERT_EQ(S_OK, Configure(nullptr, FALSE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::ScanOnThread));
    ASSERT_TRUE(folderThatDoesNotAnswer.WaitUntilCaught());
    const HRESULT bounded = scanner.Stop(TRUE, 100);
    folderThatDoesNotAnswer.Release();
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_TIMEOUT), bounded);
    EXPECT_FALSE(folderThatDoesNotAnswer.outlasted);
    BOOL started = TRUE;
    EXPECT_EQ(S_OK, scanner.IsStarted(&started));
    EXPECT_FALSE(started);
    EXPECT_EQ(E_FAIL, scanner.Start(Mode::ScanOnThread));
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
    EXPECT_THAT(Drain(), IsEmpty());
    EXPECT_EQ(S_OK, scanner.Start(Mode::ScanOnCaller));
    EXPECT_THAT(Drain(), UnorderedElementsAre(L"a.jpg", L"b.jpg"));
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
}

TEST_F(FolderScannerTest, AScanThatFailsQueuesWhatItFoundBefore)
{
    for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.jpg", L"d.jpg"}) Make(name);
    std::vector<std::wstring> found;
    scanner.SetFoundHook([&](const wchar_t* name) {
        found.emplace_back(name);
        if (found.size() == 2) throw HResultError(E_OUTOFMEMORY);
    });
    ASSERT_EQ(S_OK, Configure(nullptr, FALSE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::ScanOnCaller));
    ASSERT_EQ(2u, found.size());
    // Queued by the time the scan is over, not only once a waiting consumer finds them due.
    DWORD count = 0;
    EXPECT_EQ(S_OK, scanner.GetRecordCount(&count));
    EXPECT_EQ(2u, count);
    EXPECT_THAT(Drain(), testing::UnorderedElementsAreArray(found));
    EXPECT_TRUE(scanner.ListingIncomplete()) << "the listing does not look whole";
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
}

// Records handed out at once count as queued until the next take: a clearing stop drops them as it
// drops the queued ones, a stop that keeps the queue keeps them.
TEST_F(FolderScannerTest, RecordsHandedOutAtOnceGoOnlyWithAClearingStop)
{
    for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.jpg"}) Make(name);
    ASSERT_EQ(S_OK, Configure(nullptr, FALSE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::ScanOnCaller));
    std::vector<FolderRecord> records;
    uint64_t taken = 0;
    EXPECT_EQ(E_INVALIDARG, scanner.GetNextRecords(records, 2, 0, nullptr));
    ASSERT_EQ(S_OK, scanner.GetNextRecords(records, 2, 0, &taken));
    EXPECT_EQ(2u, records.size());
    DWORD count = 0;
    EXPECT_EQ(S_OK, scanner.GetRecordCount(&count));
    EXPECT_EQ(3u, count);

    EXPECT_EQ(S_OK, scanner.Stop(FALSE));
    EXPECT_FALSE(scanner.RecordsCleared(taken));
    ASSERT_EQ(S_OK, scanner.Start(Mode::WatchOnly));
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
    EXPECT_TRUE(scanner.RecordsCleared(taken));
    EXPECT_EQ(S_OK, scanner.GetRecordCount(&count));
    EXPECT_EQ(0u, count);
}

TEST_F(FolderScannerTest, AFolderDeletedWhileWatchedEndsTheWatchWithAnError)
{
    TempFolder outer;
    const std::wstring watched = outer.File(L"watched");
    ASSERT_TRUE(CreateDirectoryW(watched.c_str(), nullptr));
    ASSERT_EQ(S_OK, scanner.SetFolder(watched.c_str(), FALSE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::WatchOnly));
    ASSERT_TRUE(RemoveDirectoryW(watched.c_str())) << GetLastError();
    for (int i = 0; i < 100 && scanner.WatchResult() == E_PENDING; ++i) Sleep(50);
    EXPECT_TRUE(FAILED(scanner.WatchResult())) << std::hex << scanner.WatchResult();
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
}

TEST_F(FolderScannerTest, ChecksTheFolderItIsGiven)
{
    const std::wstring file = Make(L"a.jpg");
    EXPECT_EQ(E_INVALIDARG, scanner.SetFolder(nullptr, FALSE));
    EXPECT_EQ(E_INVALIDARG, scanner.SetFolder(L"", FALSE));
    EXPECT_EQ(E_INVALIDARG, scanner.SetFolder(file.c_str(), FALSE));
    EXPECT_EQ(E_INVALIDARG, scanner.SetFolder(folder.File(L"missing").c_str(), FALSE));

    MakeFolder(L"sub");
    EXPECT_EQ(S_OK, scanner.SetFolder((folder.Path() + L"\\sub\\..\\.\\").c_str(), TRUE));
    Bstr stored;
    EXPECT_EQ(S_OK, scanner.GetFolder(&stored));
    EXPECT_EQ(folder.Path() + L"\\", stored.View());
    // A scanner that may not watch has nothing to do without a scan.
    EXPECT_EQ(E_FAIL, scanner.Start(Mode::WatchOnly));
    EXPECT_EQ(S_OK, scanner.Start(Mode::ScanOnCaller));
    EXPECT_THAT(Drain(), ElementsAre(L"a.jpg"));
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
}

TEST_F(FolderScannerTest, ScanningLeavesTheProcessCurrentDirectoryAlone)
{
    for (int f = 0; f < 20; ++f) {
        const std::wstring sub = MakeFolder(L"f" + std::to_wstring(f));
        for (int i = 0; i < 20; ++i) Make(L"f" + std::to_wstring(f) + L"\\" + std::to_wstring(i) + L".jpg");
    }
    TempFolder elsewhere;
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.Path().c_str()));
    wchar_t expected[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, expected);

    ASSERT_EQ(S_OK, Configure(nullptr, TRUE));
    ASSERT_EQ(S_OK, scanner.Start(Mode::ScanOnThread));
    bool unchanged = true;
    for (BOOL scanning = TRUE; scanning && SUCCEEDED(scanner.IsScanning(&scanning));) {
        wchar_t now[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, now);
        unchanged = unchanged && !wcscmp(now, expected);
    }
    SetCurrentDirectoryW(before);
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(400u, Drain().size());
    EXPECT_EQ(S_OK, scanner.Stop(TRUE));
}

TEST_F(FolderScannerTest, DestroyingARunningScannerStopsIt)
{
    Make(L"a.jpg");
    auto running = std::make_unique<CFolderScanner>();
    ASSERT_EQ(S_OK, running->SetFolder(folder.Path().c_str(), FALSE));
    ASSERT_EQ(S_OK, running->Start(Mode::ScanOnThread));
    running.reset();
}

}  // namespace
