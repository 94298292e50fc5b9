// The import from image-acquisition cameras: the same copy, overwrite and failure rules as from
// portable devices, through the fake WIA cameras (the platform here creates no WIA device).
#include "tests/engine/devices/DeviceFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include <algorithm>

namespace {
// Gives each test one fake image-acquisition camera in the fixture's world. Each test starts the
// watch itself, so it can first change the fixture, for example by clearing the import folder.
class DeviceWiaImportTest : public DeviceFixture {
protected:
    // The base set-up runs first so the world exists before the camera "wia#1", named "Alpha",
    // joins its WIA camera list.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        camera = world.AddWiaCamera(L"wia#1", L"Alpha");
    }

    // A new picture appears on the camera; returns once its transfer has ended.
    void TakePicture(const std::wstring& fullItemName, const FakeWiaPicture& picture)
    {
        {
            // The item goes in under the world's lock because the fake items read the same map
            // from the watcher's threads. It must be present before the event, since
            // FindItemByName answers S_FALSE for a name it does not hold.
            std::lock_guard guard(world.lock);
            camera->items[fullItemName] = picture;
        }
        // RaiseItemCreated answers E_UNEXPECTED when no item-created callback is registered, so
        // this also checks that the watch registered one.
        ASSERT_EQ(S_OK, world.RaiseItemCreated(*camera, fullItemName));
        DrainTransfers();
    }

    // Counts every idtGetData call, failed or not, because each call records its target file
    // before it checks anything else.
    size_t Transfers()
    {
        std::lock_guard guard(world.lock);
        return camera->transferFiles.size();
    }

    std::shared_ptr<FakeWiaCamera> camera;
};

TEST_F(DeviceWiaImportTest, ANewItemIsCopiedUnderItsNameWithTheExtensionInLowerCase)
{
    const MessageBoxRecorder boxes;
    StartWatchingWia();
    TakePicture(L"0000\\Root\\IMG_0001", WiaPicture(L"IMG_0001", L"JPG", "wia bytes"));
    const std::wstring target = folder.File(L"IMG_0001.jpg");
    EXPECT_EQ("wia bytes", ReadAll(target));
    EXPECT_EQ(std::vector<std::wstring>{L"IMG_0001.jpg"}, FolderFiles());
    EXPECT_TRUE(boxes.calls.empty());
    // Written beside the target under a name of its own, then moved into place.
    ASSERT_EQ(1u, camera->transferFiles.size());
    const std::wstring temporary = camera->transferFiles[0];
    // The temporary name is the target, then a dot, then a suffix of 38 characters that opens with
    // "{" and closes with "}".
    ASSERT_EQ(target.size() + 1 + 38, temporary.size());
    EXPECT_EQ(target + L".{", temporary.substr(0, target.size() + 2));
    EXPECT_EQ(L'}', temporary.back());
}

// The camera needs a moment before a new item answers: finding it, reading its name and fetching it
// are each tried again every 100 ms.
TEST_F(DeviceWiaImportTest, AnItemThatAnswersLateIsAskedAgainEveryTenthOfASecond)
{
    StartWatchingWia();
    FakeWiaPicture picture = WiaPicture(L"IMG_0002", L"jpg", "late");
    // Each counter is a number of failures before success. The 3 + 2 + 4 failures give the 9
    // pauses of 100 ms (900 ms) checked below, and the 4 failed fetches plus the good one give 5
    // transfers.
    picture.findFailures = 3;
    picture.propertyFailures = 2;
    picture.transferFailures = 4;
    // Each failed fetch writes the first 2 bytes ("la") into its temporary file. The single full
    // file checked below shows that none of those partial writes stays.
    picture.partialBytes = 2;
    TakePicture(L"Root\\IMG_0002", picture);
    EXPECT_EQ("late", ReadAll(folder.File(L"IMG_0002.jpg")));
    EXPECT_EQ(std::vector<std::wstring>{L"IMG_0002.jpg"}, FolderFiles());
    EXPECT_EQ(9, world.pauses.load());
    EXPECT_EQ(900u, world.pausedMilliseconds.load());
    EXPECT_EQ(5u, Transfers());
}

TEST_F(DeviceWiaImportTest, AnItemThatNeverAnswersIsGivenUpQuietly)
{
    const MessageBoxRecorder boxes;
    StartWatchingWia();
    FakeWiaPicture picture = WiaPicture(L"IMG_0003", L"JPG", "never");
    // A negative count never runs down, so finding the item fails on every try.
    picture.findFailures = -1;
    TakePicture(L"Root\\IMG_0003", picture);
    EXPECT_EQ(100, world.pauses.load()) << "101 tries";
    EXPECT_EQ(0u, Transfers());
    EXPECT_TRUE(FolderFiles().empty());
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(DeviceWiaImportTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes)
{
    WriteAll(folder.File(L"IMG_0001.jpg"), "kept");
    StartWatchingWia();
    {
        // The box answers No. The existing file keeps its bytes and the picture is never fetched.
        const MessageBoxRecorder boxes(IDNO);
        TakePicture(L"Root\\IMG_0001", WiaPicture(L"IMG_0001", L"JPG", "new"));
        ASSERT_EQ(1u, boxes.calls.size());
        EXPECT_EQ(kOverwriteCaption, boxes.calls[0].caption);
        EXPECT_EQ(OverwriteQuestion(folder.File(L"IMG_0001.jpg")), boxes.calls[0].text);
        EXPECT_EQ(UINT(MB_YESNO | MB_ICONEXCLAMATION), boxes.calls[0].type);
        EXPECT_EQ("kept", ReadAll(folder.File(L"IMG_0001.jpg")));
        EXPECT_EQ(0u, Transfers()) << "nothing is fetched for a picture the user keeps";
    }
    {
        const MessageBoxRecorder boxes(IDYES);
        // A different full item name with the same item name aims at the same target file, so the
        // question comes again.
        TakePicture(L"Root\\IMG_0001b", WiaPicture(L"IMG_0001", L"JPG", "new"));
        EXPECT_EQ("new", ReadAll(folder.File(L"IMG_0001.jpg")));
    }
    EXPECT_EQ(std::vector<std::wstring>{L"IMG_0001.jpg"}, FolderFiles());
    EXPECT_EQ(2u, frame.Of(WM_APP_SHOW_CURSOR).size()) << "the cursor comes back before each box";
}

// A transfer that never succeeds (the camera gone, its card full) is a failure, even when the
// system wrote part of the picture on the way: the user is told, and nothing of it stays.
TEST_F(DeviceWiaImportTest, ATransferThatNeverSucceedsIsReportedAndLeavesNothingBehind)
{
    // With transferFailures at -1 every fetch fails, and each one writes 20000 of the 50000 bytes.
    FakeWiaPicture broken = WiaPicture(L"IMG_0004", L"JPG", std::string(50000, 'x'));
    broken.transferFailures = -1;
    broken.partialBytes = 20000;
    StartWatchingWia();
    {
        const MessageBoxRecorder boxes(IDYES);
        TakePicture(L"Root\\IMG_0004", broken);
        ASSERT_EQ(1u, boxes.calls.size());
        EXPECT_EQ(kFailureCaption, boxes.calls[0].caption);
        EXPECT_EQ(UINT(MB_ICONHAND), boxes.calls[0].type);
        EXPECT_EQ(ImportFailureText(L"0x80210005"), boxes.calls[0].text);
        EXPECT_EQ(frame.m_hWnd, boxes.calls[0].owner);
        // One first try plus 100 retries, the same count as the item that never answers.
        EXPECT_EQ(101u, Transfers());
        EXPECT_TRUE(FolderFiles().empty());
    }
    WriteAll(folder.File(L"IMG_0004.jpg"), "good");
    {
        const MessageBoxRecorder boxes(IDYES);
        // With a file in the way, the overwrite question comes first. After Yes, the failed fetch
        // must still leave the old file as it was.
        TakePicture(L"Root\\IMG_0004b", broken);
        ASSERT_EQ(2u, boxes.calls.size()) << "the overwrite question, then the failure";
        EXPECT_EQ(kOverwriteCaption, boxes.calls[0].caption);
        EXPECT_EQ(kFailureCaption, boxes.calls[1].caption);
    }
    EXPECT_EQ("good", ReadAll(folder.File(L"IMG_0004.jpg")));
    EXPECT_EQ(std::vector<std::wstring>{L"IMG_0004.jpg"}, FolderFiles());
}

TEST_F(DeviceWiaImportTest, UnsafeItemNamesLandInsideTheFolder)
{
    StartWatchingWia();
    TakePicture(L"Root\\a", WiaPicture(L"..\\up", L"JPG", "1"));
    TakePicture(L"Root\\b", WiaPicture(L"C:\\root", L"JPG", "2"));
    TakePicture(L"Root\\c", WiaPicture(L"a/b", L"JPG", "3"));
    TakePicture(L"Root\\d", WiaPicture(L"..", L"", "4"));
    TakePicture(L"Root\\e", WiaPicture(L"", L"", "5"));
    TakePicture(L"Root\\f", WiaPicture(L"NUL", L"JPG", "6"));
    TakePicture(L"Root\\g", WiaPicture(L"IMG_7", L"jpg:x", "7"));
    std::vector<std::wstring> files = FolderFiles();
    // Sorted so the comparison does not depend on the order in which the listing returns the
    // files.
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::wstring>{L"IMG_7.jpg_x", L"_NUL.jpg", L"b.jpg", L"d.jpg", L"e.jpg", L"root.jpg",
                                         L"up.jpg"}),
              files);
    EXPECT_EQ("4", ReadAll(folder.File(L"d.jpg")));
}

TEST_F(DeviceWiaImportTest, WithoutAFolderNothingIsFetched)
{
    // With no import folder the item-created event still arrives, but neither a question nor a
    // fetch follows it.
    frame.importFolder.clear();
    const MessageBoxRecorder boxes;
    StartWatchingWia();
    TakePicture(L"Root\\IMG_0001", WiaPicture(L"IMG_0001", L"JPG", "bytes"));
    EXPECT_EQ(0u, Transfers());
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(FolderFiles().empty());
}
}
