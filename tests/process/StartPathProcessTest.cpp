// What the viewer opens at start: the image folder of the command line, the last session's folders
// when the settings ask for them, or nothing (and then it says so).
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerSteps.h"
#include "tests/process/ViewerUserProfile.h"
#include "tests/support/ScopedComApartment.h"
#include <gmock/gmock.h>
#include "tests/support/ColorDirectoryEntries.h"

namespace {
class StartPathProcess : public ViewerFixture {
protected:
    // Settings of an earlier run (ten values or more, so they are loaded) that reuse the last folders.
    void StoreLastFolders(const std::wstring& pictureFolder, const std::wstring& keepCopyFolder)
    {
        RegKey key = SettingsKey(KEY_ALL_ACCESS);
        for (const wchar_t* name : {L"DisableHWA", L"SubFoldersBrowsing", L"ReuseLastPictureFolder",
                                    L"ReuseLastKeepCopyFolder", L"EnableRating", L"EnableLabelling",
                                    L"EnableUrgency", L"WrapImageList"})
            key.SetDword(name, 1);
        key.SetString(L"LastPictureFolder", pictureFolder);
        key.SetString(L"LastKeepCopyFolder", keepCopyFolder);
        key.SetString(L"LastImageViewed", L"missing.jpg");
    }
};

Rgba Colour(int n)
{
    return Rgba{BYTE(n * 60), 90, 160, 255};
}

// Pictures p1.png and p2.png, each of its own colour, in the folder.
void WriteTwoPictures(const std::wstring& folder)
{
    const ScopedComApartment apartment;
    for (int n = 1; n <= 2; ++n)
        WriteTestPicture(folder + L"\\p" + std::to_wstring(n) + L".png", GUID_ContainerFormatPng,
                         {PlainFrame(64, 48, Colour(n))});
}

// A folder below a test folder whose path is exactly length characters long. It is made and removed
// through the form of path that has no length limit: the test folder's own removal stops at it.
class FolderOfLength {
public:
    explicit FolderOfLength(size_t length)
    {
        std::wstring path = m_base.Path();
        while (path.size() < length) {
            const size_t room = length - path.size() - 1;
            // Each name at most 100 characters, and never one character left over for the last.
            const size_t name = room > 100 ? (room - 100 < 2 ? 98 : 100) : room;
            path += L"\\" + std::wstring(name, L'd');
            CreateDirectoryW(Extended(path).c_str(), nullptr);
            m_made.push_back(path);
        }
    }
    FolderOfLength(const FolderOfLength&) = delete;
    FolderOfLength& operator=(const FolderOfLength&) = delete;
    ~FolderOfLength()
    {
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(Extended(Path() + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileW(Extended(Path() + L"\\" + found.cFileName).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        for (auto folder = m_made.rbegin(); folder != m_made.rend(); ++folder)
            RemoveDirectoryW(Extended(*folder).c_str());
    }

    const std::wstring& Path() const { return m_made.back(); }

private:
    static std::wstring Extended(const std::wstring& path) { return L"\\\\?\\" + path; }

    TempFolder m_base;
    std::vector<std::wstring> m_made;
};
}

TEST_F(StartPathProcess, ImageFolderSwitchOpensItWithItsKeepCopyFolder)
{
    TempFolder pictures;
    TempFolder keepCopy;
    ViewerProcess viewer(L"-i \"" + pictures.Path() + L"\" -c \"" + keepCopy.Path() + L"\"", Environment());
    ASSERT_TRUE(Log().WaitFor(L"keep-copy", keepCopy.Path(), kStartTimeoutMs));
    EXPECT_EQ(std::vector<std::wstring>{pictures.Path()}, Log().Texts(L"open"));
    EXPECT_THAT(Log().Texts(L"status"), testing::Not(testing::Contains(LanguageLibraryString(kEmptyViewStringId))));
    EXPECT_TRUE(Log().Texts(L"colour-profile").empty()) << "a folder after -c is the keep-copy folder";
}

// The switch with no folder stands for the user's own pictures; the keep-copy folder after it is
// still taken.
TEST_F(StartPathProcess, ImageFolderSwitchWithoutAFolderOpensTheUsersMyPictures)
{
    const ViewerUserProfile profile(Environment().userName);
    ASSERT_FALSE(profile.MyPictures().empty());
    TempFolder keepCopy;
    ViewerProcess viewer(L"-i -c \"" + keepCopy.Path() + L"\"", Environment());
    ASSERT_TRUE(Log().WaitFor(L"keep-copy", keepCopy.Path(), kStartTimeoutMs)) << testing::PrintToString(Log().Lines());
    EXPECT_EQ(std::vector<std::wstring>{profile.MyPictures()}, Log().Texts(L"open"));
}

TEST_F(StartPathProcess, ColourProfileSwitchTurnsColourManagementOnWithThatProfile)
{
    TempFolder pictures;
    ColorDirectoryEntries colourDirectory;
    ViewerProcess viewer(L"-i \"" + pictures.Path() + L"\" -c \"" + colourDirectory.fileName + L"\"", Environment());
    ASSERT_TRUE(Log().WaitFor(L"open", pictures.Path(), kStartTimeoutMs));
    EXPECT_EQ(std::vector<std::wstring>{colourDirectory.filePath}, Log().Texts(L"colour-profile"));
}

TEST_F(StartPathProcess, LastFoldersAreOpenedAgainWhenTheSettingsAskForIt)
{
    TempFolder pictures;
    TempFolder keepCopy;
    StoreLastFolders(pictures.Path(), keepCopy.Path());
    ViewerProcess viewer(L"", Environment());
    ASSERT_TRUE(Log().WaitFor(L"keep-copy", keepCopy.Path(), kStartTimeoutMs));
    EXPECT_EQ(std::vector<std::wstring>{pictures.Path()}, Log().Texts(L"open"));
    EXPECT_THAT(Log().Texts(L"status"), testing::Not(testing::Contains(LanguageLibraryString(kEmptyViewStringId))));
}

TEST_F(StartPathProcess, LastFolderThatIsGoneShowsTheEmptyViewText)
{
    StoreLastFolders(Temp().File(L"gone"), Temp().Path());
    ViewerProcess viewer(L"", Environment());
    ASSERT_TRUE(Log().WaitFor(L"status", std::nullopt, kStartTimeoutMs));
    EXPECT_TRUE(Log().Texts(L"open").empty());
    EXPECT_TRUE(Log().Texts(L"keep-copy").empty()) << "the keep-copy folder only comes with the picture folder";
}

// A folder whose path leaves no room for the bookmark file's name within the classic limit opens
// like any other: its picture shows, and a bookmark set there is found again after a restart.
TEST_F(StartPathProcess, ALongFolderOpensAndKeepsItsBookmarkAcrossARestart)
{
    for (const size_t length : {240u, 250u}) {
        SCOPED_TRACE(testing::Message() << "a folder of " << length << " characters");
        const FolderOfLength longFolder(length);
        const std::wstring& folder = longFolder.Path();
        ASSERT_EQ(length, folder.size());
        WriteTwoPictures(folder);
        const std::wstring logName = L"long" + std::to_wstring(length);
        {
            ViewerProcess viewer(L"-i " + Quoted(folder), Environment(logName + L".log"));
            const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
            ASSERT_NE(nullptr, frame) << "exit code " << viewer.WaitForExit(0).value_or(0);
            ASSERT_TRUE(Shows(frame, Log(logName + L".log"), folder + L"\\p1", L"p1.png"));
            EXPECT_TRUE(ScreenShows(FindViewWindow(frame), Colour(1)));
            ASSERT_TRUE(Listed(frame, 2));
            Press(frame, {VK_NEXT});
            ASSERT_TRUE(Shows(frame, Log(logName + L".log"), folder + L"\\p2", L"p2.png"));
            Press(frame, {'B'});
            Press(frame, {VK_HOME});
            ASSERT_TRUE(Shows(frame, Log(logName + L".log"), folder + L"\\p1", L"p1.png"));
            PostMessageW(frame, WM_CLOSE, 0, 0);
            ASSERT_EQ(std::optional<DWORD>(1), viewer.WaitForExit(kExitTimeoutMs));
        }
        EXPECT_EQ(std::vector<std::wstring>{folder + L"\\p2"}, BookmarkedPaths(folder));
        EXPECT_TRUE(Log(logName + L".log").Texts(L"messagebox").empty());

        ViewerProcess viewer(L"-i " + Quoted(folder), Environment(logName + L"-again.log"));
        const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
        ASSERT_NE(nullptr, frame);
        const ViewerLog again = Log(logName + L"-again.log");
        ASSERT_TRUE(Shows(frame, again, folder + L"\\p1", L"p1.png"));
        ASSERT_TRUE(Listed(frame, 2));
        Press(frame, {VK_CONTROL, 'N'});
        EXPECT_TRUE(Shows(frame, again, folder + L"\\p2", L"p2.png")) << "Ctrl+N reaches the bookmark";
        EXPECT_TRUE(ScreenShows(FindViewWindow(frame), Colour(2)));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(std::optional<DWORD>(1), viewer.WaitForExit(kExitTimeoutMs));
    }
}

// A path given relative, as from a console, means the folder the start was made in: the picture's
// folder opens around it, and the folder stored for the next start is the whole path.
TEST_F(StartPathProcess, ARelativePictureArgumentOpensItsFolder)
{
    const TempFolder base;
    const std::wstring folder = base.File(L"shoot");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    WriteTwoPictures(folder);
    ViewerEnvironment environment = Environment();
    environment.workingFolder = base.Path();
    ViewerProcess viewer(L"shoot\\p2.png", environment);
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, Log(), folder + L"\\p2", L"p2.png"));
    EXPECT_TRUE(Listed(frame, 2)) << "its folder is listed around it";
    EXPECT_TRUE(ScreenShows(FindViewWindow(frame), Colour(2)));
    EXPECT_EQ(folder, SettingsKey().QueryString(L"LastPictureFolder").value_or(L""));
}

// The woken viewer runs in a folder of its own: a start from another folder hands it the folder it
// named relative to its own, made whole.
TEST_F(StartPathProcess, ARelativeFolderHandedToTheRunningViewerIsTheStartersFolder)
{
    const TempFolder first;
    const TempFolder base;
    const std::wstring folder = base.File(L"shoot");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    WriteTwoPictures(folder);
    ViewerProcess viewer(L"-i " + Quoted(first.Path()), Environment());
    ASSERT_TRUE(Log().WaitFor(L"open", first.Path(), kStartTimeoutMs));
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);

    ViewerEnvironment starter = Environment(L"starter.log");
    starter.workingFolder = base.Path();
    ViewerProcess second(L"-i shoot", starter);
    EXPECT_EQ(std::optional<DWORD>(0), second.WaitForExit(kStartTimeoutMs));
    ASSERT_TRUE(Log().WaitFor(L"open", folder, kStartTimeoutMs)) << testing::PrintToString(Log().Texts(L"open"));
    EXPECT_TRUE(Shows(frame, Log(), folder + L"\\p1", L"p1.png"));
}
