#include "Viewer/engine/devices/DeviceImport.h"
#include "Framework/FileSeam.h"
#include "tests/engine/devices/DeviceFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include <algorithm>

namespace {
class DeviceImportTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        camera = world.AddCamera(L"usb#1", L"Alpha");
    }

    // A new picture appears on the camera; returns once its transfer has ended.
    void TakePicture(const std::wstring& objectId, const FakePicture& picture, const std::wstring& originalName)
    {
        camera->objects[objectId] = picture;
        ASSERT_EQ(S_OK, world.RaiseObjectAdded(*camera, objectId, L"", originalName));
        DrainTransfers();
    }

    // Takes a picture under each of the names, the first with the bytes "1", the next "2" and so on;
    // returns the names of the files in the folder, in order.
    std::vector<std::wstring> ImportUnderNames(const std::vector<std::wstring>& names)
    {
        for (size_t i = 0; i < names.size(); ++i) {
            TakePicture(L"o" + std::to_wstring(i + 1), {std::to_string(i + 1)}, names[i]);
        }
        std::vector<std::wstring> files = FolderFiles();
        std::sort(files.begin(), files.end());
        return files;
    }

    std::shared_ptr<FakeCamera> camera;
};

TEST(DeviceImportName, ANameFromTheDeviceStaysInsideTheFolder)
{
    const struct {
        const wchar_t* name;
        const wchar_t* originalName;
        const wchar_t* expected;
    } cases[] = {
        {L"IMG_0001", L"IMG_0001.JPG", L"IMG_0001.JPG"},
        {L"IMG_0002", L"", L"IMG_0002"},
        {L"", L"", L"o42.jpg"},
        {L"", L"..\\x.jpg", L"x.jpg"},
        {L"", L"C:\\x.jpg", L"x.jpg"},
        {L"", L"C:x.jpg", L"x.jpg"},
        {L"", L"a/b.jpg", L"b.jpg"},
        {L"", L"..", L"o42.jpg"},
        {L"", L"photos\\", L"o42.jpg"},
        {L".", L"", L"o42.jpg"},
        // A stream of a file, a share, characters no file name may hold.
        {L"", L"IMG_0001.JPG:hidden", L"IMG_0001.JPG_hidden"},
        {L"", L"\\\\server\\share\\IMG_0002.JPG", L"IMG_0002.JPG"},
        {L"", L"a\x01" L"b?<>|\"*.jpg", L"a_b______.jpg"},
        {L"", L"\u00e9:x.jpg", L"\u00e9_x.jpg"},
        // Names the system reads as a device, in any case, with any extension, before a trailing
        // dot or space; and names that only look like one.
        {L"", L"NUL.jpg", L"_NUL.jpg"},
        {L"", L"CON.JPG", L"_CON.JPG"},
        {L"", L"aux.jpg", L"_aux.jpg"},
        {L"", L"PRN", L"_PRN"},
        {L"", L"COM1", L"_COM1"},
        {L"", L"lpt9.tar.gz", L"_lpt9.tar.gz"},
        {L"", L"COM\u00b9.jpg", L"_COM\u00b9.jpg"},
        {L"", L"CONOUT$.jpg", L"_CONOUT$.jpg"},
        {L"", L"nul. ", L"_nul"},
        {L"", L"CON .jpg", L"_CON .jpg"},
        {L"", L"DCIM\\AUX.JPG.", L"_AUX.JPG"},
        {L"NUL", L"", L"_NUL"},
        {L"", L"COM10.jpg", L"COM10.jpg"},
        {L"", L"CONSOLE.jpg", L"CONSOLE.jpg"},
        {L"", L"IMG_0003.JPG. .", L"IMG_0003.JPG"},
    };
    for (const auto& c : cases) {
        WpdObjectEvent object;
        object.objectId = L"o42";
        object.objectName = c.name;
        object.originalFileName = c.originalName;
        EXPECT_EQ(c.expected, WpdImportName(object)) << c.name << L"|" << c.originalName;
    }
    EXPECT_EQ(L"o1.jpg", SafeImportName(L"..", L"store\\..\\o1"));
    EXPECT_EQ(L"_NUL.jpg", SafeImportName(L"", L"NUL")) << "an identifier named like a device";
}

TEST_F(DeviceImportTest, ANewPictureIsCopiedIntoTheFolderTheWindowNames)
{
    const MessageBoxRecorder boxes;
    StartWatching();
    TakePicture(L"o1", {"jpeg bytes"}, L"IMG_0001.JPG");
    EXPECT_EQ("jpeg bytes", ReadAll(folder.File(L"IMG_0001.JPG")));
    EXPECT_EQ(std::vector<std::wstring>{L"IMG_0001.JPG"}, FolderFiles());
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(1u, frame.Of(WM_APP_QUERY_IMPORT_FOLDER).size());
}

TEST_F(DeviceImportTest, UnsafeNamesLandInsideTheFolder)
{
    StartWatching();
    EXPECT_EQ((std::vector<std::wstring>{L"IMG_5.jpg_x", L"b.jpg", L"o4.jpg", L"root.jpg", L"up.jpg"}),
              ImportUnderNames({L"..\\up.jpg", L"C:\\root.jpg", L"a/b.jpg", L"..", L"D:..\\IMG_5.jpg:x"}));
}

// A camera may name a picture as the system names a device ("NUL.jpg" is the null device): each is
// imported under a name of its own with a leading "_", and the user is asked of no file that is not
// there.
TEST_F(DeviceImportTest, PicturesNamedLikeDevicesAreImportedUnderSafeNamesWithoutAQuestion)
{
    const MessageBoxRecorder boxes(IDYES);
    StartWatching();
    EXPECT_EQ((std::vector<std::wstring>{L"IMG_0006.JPG", L"_AUX.jpg", L"_COM1", L"_CON.JPG", L"_NUL.jpg",
                                         L"_PRN.jpg"}),
              ImportUnderNames({L"NUL.jpg", L"CON.JPG", L"AUX.jpg", L"COM1", L"PRN.jpg.", L"IMG_0006.JPG. "}));
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ("1", ReadAll(folder.File(L"_NUL.jpg")));
    EXPECT_EQ("4", ReadAll(folder.File(L"_COM1")));
    EXPECT_EQ("6", ReadAll(folder.File(L"IMG_0006.JPG")));
}

// A picture that replaces an existing file is whole on the disk before it takes the file's name: a
// power cut or a pulled card after the rename finds the new picture, and before it the old one.
TEST_F(DeviceImportTest, AReplacingPictureIsFlushedWholeBeforeItTakesTheName)
{
    struct Step {
        std::wstring path;
        std::string bytes;
        std::wstring renamedTo;
        DWORD flags;
    };
    std::vector<Step> steps;
    const ScopedFileSeam files(FileSeam{
        .flush = [&](const wchar_t* path) -> DWORD {
            steps.push_back({path, ReadAll(path), L"", 0});
            return ERROR_SUCCESS;
        },
        .rename = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
            steps.push_back({from, ReadAll(to), to, flags});
            return MoveFileExW(from, to, flags);
        }});
    const std::wstring target = folder.File(L"IMG_0001.JPG");
    WriteAll(target, "old");
    StartWatching();
    const MessageBoxRecorder boxes(IDYES);
    TakePicture(L"o1", {"new picture"}, L"IMG_0001.JPG");
    ASSERT_EQ(2u, steps.size());
    EXPECT_EQ(target + L".{", steps[0].path.substr(0, target.size() + 2)) << "the temporary file";
    EXPECT_EQ("new picture", steps[0].bytes) << "flushed whole";
    EXPECT_EQ(steps[0].path, steps[1].path);
    EXPECT_EQ(target, steps[1].renamedTo);
    EXPECT_EQ("old", steps[1].bytes) << "the old picture stays until the rename";
    EXPECT_EQ(DWORD(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), steps[1].flags);
    EXPECT_EQ("new picture", ReadAll(target));
    EXPECT_EQ(std::vector<std::wstring>{L"IMG_0001.JPG"}, FolderFiles());
}

// A picture that cannot be put on the disk whole does not take the name: the old picture stays, the
// user is told, and nothing of the new one is left.
TEST_F(DeviceImportTest, APictureThatCannotBeFlushedLeavesTheOldOne)
{
    const ScopedFileSeam files(FileSeam{.flush = [](const wchar_t*) -> DWORD { return ERROR_DISK_FULL; }});
    const std::wstring target = folder.File(L"IMG_0001.JPG");
    WriteAll(target, "old");
    StartWatching();
    const MessageBoxRecorder boxes(IDYES);
    TakePicture(L"o1", {"new picture"}, L"IMG_0001.JPG");
    ASSERT_EQ(2u, boxes.calls.size()) << "the overwrite question, then the failure";
    EXPECT_EQ(ImportFailureText(L"0x80070070"), boxes.calls[1].text);
    EXPECT_EQ("old", ReadAll(target));
    EXPECT_EQ(std::vector<std::wstring>{L"IMG_0001.JPG"}, FolderFiles());
}

TEST_F(DeviceImportTest, WithoutAFolderNothingIsWritten)
{
    frame.importFolder.clear();
    const MessageBoxRecorder boxes;
    StartWatching();
    TakePicture(L"o1", {"bytes"}, L"IMG_0001.JPG");
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(FolderFiles().empty());
}

TEST_F(DeviceImportTest, AFolderCreatedOnTheCameraIsNotImported)
{
    StartWatching();
    camera->objects[L"f1"] = {"folder"};
    ASSERT_EQ(S_OK, world.RaiseObjectAdded(*camera, L"f1", L"DCIM", L"", true));
    EXPECT_EQ(0, watcher.PendingTransfers());
    EXPECT_TRUE(FolderFiles().empty());
}

TEST_F(DeviceImportTest, ABusyCameraIsAskedAgainEveryQuarterSecond)
{
    camera->busyAnswers = 5;
    StartWatching();
    TakePicture(L"o1", {"late"}, L"IMG_0001.JPG");
    EXPECT_EQ("late", ReadAll(folder.File(L"IMG_0001.JPG")));
    EXPECT_EQ(5, world.pauses.load());
    EXPECT_EQ(1250u, world.pausedMilliseconds.load());
}

TEST_F(DeviceImportTest, ACameraBusyForTenMinutesLosesThePicture)
{
    const MessageBoxRecorder boxes;
    camera->busyAnswers = 3000;
    StartWatching();
    TakePicture(L"o1", {"never"}, L"IMG_0001.JPG");
    EXPECT_EQ(2400, world.pauses.load());
    EXPECT_TRUE(FolderFiles().empty());
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(DeviceImportTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes)
{
    WriteAll(folder.File(L"IMG_0001.JPG"), "kept");
    StartWatching();
    {
        const MessageBoxRecorder boxes(IDNO);
        TakePicture(L"o1", {"new"}, L"IMG_0001.JPG");
        ASSERT_EQ(1u, boxes.calls.size());
        EXPECT_EQ(kOverwriteCaption, boxes.calls[0].caption);
        EXPECT_EQ(OverwriteQuestion(folder.File(L"IMG_0001.JPG")), boxes.calls[0].text);
        EXPECT_EQ(UINT(MB_YESNO | MB_ICONEXCLAMATION), boxes.calls[0].type);
        EXPECT_EQ(frame.m_hWnd, boxes.calls[0].owner);
        EXPECT_EQ("kept", ReadAll(folder.File(L"IMG_0001.JPG")));
    }
    {
        const MessageBoxRecorder boxes(IDYES);
        TakePicture(L"o2", {"new"}, L"IMG_0001.JPG");
        EXPECT_EQ("new", ReadAll(folder.File(L"IMG_0001.JPG")));
    }
    EXPECT_EQ(std::vector<std::wstring>{L"IMG_0001.JPG"}, FolderFiles());
    EXPECT_EQ(2u, frame.Of(WM_APP_SHOW_CURSOR).size()) << "the cursor comes back before each box";
}

// The question whether to replace a file is asked on the window's thread, and only a yes given there
// while the watch runs replaces the file; the end of the watch (the user's stop, the close of the
// window, which stops its watch) before the window asks or while its box is up ends the transfer's
// wait at once and keeps the file.
TEST_F(DeviceImportTest, TheReplaceQuestionIsAskedByTheWindowAndTheEndOfTheWatchEndsItsWait)
{
    enum class Stop { Never, BeforeAsked, WhileAsked };
    const struct {
        const char* name;
        int answer;
        Stop stop;
        const char* expected;
        size_t boxes;
    } cases[] = {
        {"yes", IDYES, Stop::Never, "new", 1},
        {"no", IDNO, Stop::Never, "kept", 1},
        {"stopped before the window asks", IDYES, Stop::BeforeAsked, "kept", 0},
        {"stopped while the box is up", IDYES, Stop::WhileAsked, "kept", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(folder.File(L"IMG_0001.JPG"), "kept");
        StartWatching();
        std::vector<DWORD> askedOn;
        const ScopedModalSeam boxes(ModalSeam{[&](HWND owner, const wchar_t*, const wchar_t* caption, UINT) {
            EXPECT_EQ(frame.m_hWnd, owner);
            EXPECT_STREQ(kOverwriteCaption, caption);
            askedOn.push_back(GetCurrentThreadId());
            if (c.stop == Stop::WhileAsked) watcher.Stop();
            return c.answer;
        }});
        frame.onAskImportQuestions = [this, stop = c.stop] {
            if (stop == Stop::BeforeAsked) watcher.Stop();
            watcher.AskImportQuestions();
        };
        TakePicture(L"o1", {"new"}, L"IMG_0001.JPG");
        EXPECT_EQ(c.expected, ReadAll(folder.File(L"IMG_0001.JPG")));
        EXPECT_EQ(std::vector<DWORD>(c.boxes, GetCurrentThreadId()), askedOn);
        EXPECT_EQ(std::vector<std::wstring>{L"IMG_0001.JPG"}, FolderFiles());
        watcher.Stop();
    }
}

// The camera unplugged in the middle of a copy: the picture is not there, and neither is a part of it.
TEST_F(DeviceImportTest, APictureCutShortIsReportedAndLeavesNothingBehind)
{
    FakePicture cut{std::string(300000, 'x'), 100000};
    StartWatching();
    {
        const MessageBoxRecorder boxes(IDYES);
        TakePicture(L"o1", cut, L"IMG_0001.JPG");
        ASSERT_EQ(1u, boxes.calls.size());
        EXPECT_EQ(kFailureCaption, boxes.calls[0].caption);
        EXPECT_EQ(UINT(MB_ICONHAND), boxes.calls[0].type);
        EXPECT_EQ(ImportFailureText(L"0x8007048f"), boxes.calls[0].text);
        EXPECT_TRUE(FolderFiles().empty());
    }
    WriteAll(folder.File(L"IMG_0001.JPG"), "good");
    {
        const MessageBoxRecorder boxes(IDYES);
        TakePicture(L"o2", cut, L"IMG_0001.JPG");
        ASSERT_EQ(2u, boxes.calls.size()) << "the overwrite question, then the failure";
        EXPECT_EQ(kFailureCaption, boxes.calls[1].caption);
    }
    EXPECT_EQ("good", ReadAll(folder.File(L"IMG_0001.JPG")));
    EXPECT_EQ(std::vector<std::wstring>{L"IMG_0001.JPG"}, FolderFiles());
}

TEST_F(DeviceImportTest, SavingAStreamOverAnExistingFileAsksFirst)
{
    const std::wstring target = folder.File(L"a.jpg");
    WriteAll(target, "old");
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ULONG written = 0;
    stream->Write("fresh", 5, &written);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    const MessageBoxRecorder boxes(IDYES);
    DeviceWatchState watch(false, frame.m_hWnd, CurrentDevicePlatform());
    EXPECT_EQ(S_OK, SaveStreamToFile(watch, *stream.Get(), target, 0));
    EXPECT_EQ("fresh", ReadAll(target));
    EXPECT_EQ(1u, boxes.calls.size());
}
}

// A transfer that the thread pool starts only after the user ended the watch opens no device and
// asks the window nothing.
TEST_F(DeviceImportTest, ATransferStartedAfterTheWatchEndedDoesNothing)
{
    camera->objects[L"o1"] = {"late"};
    WpdObjectEvent object;
    object.deviceId = camera->id;
    object.objectId = L"o1";
    object.originalFileName = L"IMG_1.JPG";
    DeviceWatchState ended(false, frame.m_hWnd, CurrentDevicePlatform());
    ended.stopped = true;
    EXPECT_EQ(S_FALSE, TransferWpdObject(ended, object));
    EXPECT_EQ(0, camera->opens);
    EXPECT_TRUE(frame.received.empty());
    EXPECT_TRUE(FolderFiles().empty());
}
