/*
 * Exercises the frame's file commands: choosing the image and keep-copy folders, opening Explorer,
 * deleting, and keeping copies or moving them to the keep-copy folder. It also covers how keep and
 * delete wait for a pending rating write. The fixture routes message boxes, beeps, the Alt key
 * state, process launches, shell file operations and the folder browser through a ScopedModalSeam
 * whose lambdas record each call into vectors the tests inspect. m_boxAnswer sets what every box
 * returns and m_altDown what the Alt key reads. Pictures are written with the WIC test helpers,
 * and the tests pump messages in bounded loops until the engine lists them or copies appear.
 */
#include "tests/ui/FrameTest.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/engine/ImageEntry.h"
#include "Viewer/imaging/WicFactory.h"
#include "Viewer/ui/frame/FrameFileCommands.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/ScopedSetting.h"
#include <shlobj.h>
#include <shlwapi.h>
#include <atomic>
#include <functional>
#include <optional>

namespace {
// One folder-browser call as the seam saw it; a null initial folder is stored as an empty string.
struct BrowseCall {
    std::wstring title;
    UINT flags;
    std::wstring initialFolder;
};

// thread holds GetCurrentThreadId at the moment the box was asked for, which tells which thread
// showed it.
struct BoxCall {
    std::wstring text;
    std::wstring caption;
    UINT type;
    DWORD thread;
};

std::wstring ExplorerCommand(const std::wstring& argument)
{
    wchar_t explorer[MAX_PATH]{};
    // Builds the Windows directory plus Explorer.exe, then a space and the argument. This is the
    // command line the launch seam is expected to receive.
    GetWindowsDirectoryW(explorer, MAX_PATH);
    PathAppendW(explorer, L"Explorer.exe");
    return std::wstring(explorer) + L" " + argument;
}

// The frame with the folders Pics, Pics\Keep and Pics2 of its temporary folder; every dialog, box,
// beep and program start goes through the seam and is recorded. The folder browser answers with
// the next queued answer (none: cancel).
class FrameFileCommandsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Pics is created before Pics\Keep because CreateDirectoryW makes only the last level of a
        // path.
        for (const wchar_t* name : {L"Pics", L"Pics\\Keep", L"Pics2"}) CreateDirectoryW(m_folder.File(name).c_str(), nullptr);
    }

    std::wstring Pics() const { return m_folder.File(L"Pics"); }
    std::wstring Keep() const { return m_folder.File(L"Pics\\Keep"); }
    std::wstring Pics2() const { return m_folder.File(L"Pics2"); }

    void Command(WORD command, WORD code = 0, LPARAM lParam = 0)
    {
        SendMessageW(m_frame.m_hWnd, WM_COMMAND, MAKEWPARAM(command, code), lParam);
    }
    // The folder browser's next answer is the folder; it is chosen by the next folder command.
    void Choose(WORD command, const std::wstring& folder)
    {
        // Pushed to the back while the browser lambda takes from the front, so several queued
        // answers are used in order.
        m_answers.push_back(folder);
        Command(command);
    }
    // Reads the named string from the settings key; the optional is empty when the value is
    // absent.
    std::optional<std::wstring> Remembered(const wchar_t* value) const { return Settings().QueryString(value); }
    // A plain picture Pics\name listed and current, with Pics2 as the keep-copy folder.
    void ShowOnePictureWithKeepCopyFolder(const wchar_t* name, const GUID& format)
    {
        ASSERT_EQ(S_OK, CreateWicFactoryIfMissing());
        // An 8x8 picture of one opaque colour in the requested container format.
        WriteTestPicture(Pics() + L"\\" + name, format, {PlainFrame(8, 8, Rgba{1, 2, 3, 255})});
        ASSERT_TRUE(m_frame.OpenRequests().OpenPath(Pics().c_str(), nullptr));
        ASSERT_TRUE(m_frame.OpenRequests().SetSecondaryFolder(Pics2().c_str()));
        // Waits up to 500 rounds of 10 ms for a current entry; the ASSERT below then fails the
        // test if none arrived.
        for (int i = 0; i < 500 && !m_frame.Engine().GetCurrentEntry(true); ++i) PumpFor(10);
        ASSERT_TRUE(m_frame.Engine().GetCurrentEntry(true));
    }
    std::vector<std::wstring> BoxTexts() const
    {
        std::vector<std::wstring> texts;
        for (const BoxCall& box : m_boxes) texts.push_back(box.text);
        return texts;
    }

    std::vector<std::wstring> m_answers;
    std::vector<BrowseCall> m_browses;
    std::vector<BoxCall> m_boxes;
    // Every box returns this, IDOK by default; tests set IDYES or IDNO to answer questions.
    int m_boxAnswer = IDOK;
    bool m_altDown = false;
    std::vector<UINT> m_beeps;
    std::vector<std::wstring> m_launches;
    std::vector<SHFILEOPSTRUCTW> m_shellOperations;
    ScopedModalSeam m_seam{ModalSeam{
        .messageBox = [this](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
            m_boxes.push_back({text, caption, type, GetCurrentThreadId()});
            return m_boxAnswer;
        },
        .messageBeep = [this](UINT type) {
            m_beeps.push_back(type);
            return TRUE;
        },
        .keyState = [this](int key) { return key == VK_MENU && m_altDown ? SHORT(-0x8000) : SHORT(0); },
        .launchProcess = [this](const wchar_t*, const wchar_t* commandLine) {
            // Only records the command line and returns TRUE; this lambda creates no process.
            m_launches.emplace_back(commandLine);
            return TRUE;
        },
        .shellFileOperation = [this](SHFILEOPSTRUCTW* operation) {
            // The flags are recorded before they are changed, so tests see exactly what the frame
            // asked for.
            m_shellOperations.push_back(*operation);
            // The user's Yes, also to the warning that the file goes for good.
            SHFILEOPSTRUCTW confirmed = *operation;
            // For example, FOF_WANTNUKEWARNING alone becomes FOF_NOCONFIRMATION, so the real
            // SHFileOperationW runs without any prompt.
            confirmed.fFlags = (confirmed.fFlags | FOF_NOCONFIRMATION) & ~FOF_WANTNUKEWARNING;
            return SHFileOperationW(&confirmed);
        },
        .browseForFolder = [this](HWND, const wchar_t* title, UINT flags, const wchar_t* initial, std::wstring& chosen) {
            m_browses.push_back({title, flags, initial ? initial : L""});
            // An empty queue counts as Cancel: chosen is left untouched and false is returned.
            if (m_answers.empty()) return false;
            chosen = m_answers.front();
            m_answers.erase(m_answers.begin());
            return true;
        }}};
};

TEST_F(FrameFileCommandsTest, NeitherFolderMayLieInsideTheOther)
{
    // Opens Pics as the image folder, which is also remembered as LastPictureFolder.
    Choose(ID_BROWSE_FOLDER, Pics());
    ASSERT_EQ(Pics(), m_frame.ImageFolderPath().View());
    EXPECT_EQ(Pics(), Remembered(L"LastPictureFolder"));

    // Another drive than the temporary folder's, as the platform has one.
    std::wstring otherDrive;
    // The temporary folder's drive letter, upper-cased so that it compares with the letters tried
    // from Z down.
    const wchar_t tempDrive = static_cast<wchar_t>(towupper(m_folder.Path()[0]));
    // Tries Z down to D for a present drive other than the temporary folder's. GetLogicalDrives
    // sets bit 0 for A, so for E the bit is 'E' - 'A' = 4. If no such drive exists the case stays
    // empty and is skipped.
    for (wchar_t letter = L'Z'; letter > L'C' && otherDrive.empty(); --letter)
        if (letter != tempDrive && ((GetLogicalDrives() >> (letter - L'A')) & 1)) otherDrive = std::wstring(1, letter) + L":\\";

    // With Pics as the image folder, Pics\Keep lies inside it and is refused with box 10038.
    // Pics2, Pics itself and another drive are accepted.
    const struct {
        std::wstring chosen;
        bool kept;
    } keepCopyCases[] = {
        {Keep(), false}, {Pics2(), true}, {Pics(), true}, {otherDrive, !otherDrive.empty()},
    };
    for (const auto& c : keepCopyCases) {
        if (c.chosen.empty()) continue;
        m_boxes.clear();
        Choose(ID_CHOOSE_KEEP_COPY_FOLDER, c.chosen);
        EXPECT_EQ(c.kept ? c.chosen : L"", m_frame.KeepCopyFolderPath().View()) << std::string(c.chosen.begin(), c.chosen.end());
        // The refused first case shows exactly one box and leaves the keep-copy folder empty; an
        // accepted choice shows none.
        EXPECT_EQ(c.kept ? std::vector<std::wstring>{} : std::vector<std::wstring>{LoadUiString(10038)}, BoxTexts());
        if (c.kept) {
            EXPECT_EQ(c.chosen, Remembered(L"LastKeepCopyFolder"));
        }
    }

    // With Pics\Keep as the keep-copy folder, image-folder choices are checked against it. The
    // drive root and Pics contain Keep and are refused with box 10036, Pics2 is unrelated, and
    // Keep itself is accepted.
    ASSERT_TRUE(m_frame.OpenRequests().SetSecondaryFolder(Keep().c_str()));
    const std::wstring root = m_folder.Path().substr(0, 3);
    const struct {
        std::wstring chosen;
        bool opened;
    } imageFolderCases[] = {{root, false}, {Pics(), false}, {Pics2(), true}, {Keep(), true}};
    for (const auto& c : imageFolderCases) {
        m_boxes.clear();
        Choose(ID_BROWSE_FOLDER, c.chosen);
        EXPECT_EQ(c.opened ? std::vector<std::wstring>{} : std::vector<std::wstring>{LoadUiString(10036)}, BoxTexts())
            << std::string(c.chosen.begin(), c.chosen.end());
        if (c.opened) {
            EXPECT_EQ(c.chosen, Remembered(L"LastPictureFolder"));
        }
    }
    // Keep was the last folder opened, and the refused root and Pics never replaced the remembered
    // value.
    EXPECT_EQ(Keep(), Remembered(L"LastPictureFolder")) << "a refused folder is not remembered";
}

TEST_F(FrameFileCommandsTest, ACancelledKeepCopyFolderLeavesNoneAndTheNextKeepCopyAsksAgain)
{
    Choose(ID_BROWSE_FOLDER, Pics());
    m_browses.clear();
    // Notification code 1 with no keep-copy folder opens the browser. The empty answer queue
    // cancels it and leaves none, so the second command asks again.
    Command(ID_KEEP_COPY, 1);
    Command(ID_KEEP_COPY, 1);
    ASSERT_EQ(2u, m_browses.size());
    for (const BrowseCall& call : m_browses) {
        EXPECT_EQ(LoadUiString(10037), call.title);
        EXPECT_EQ(UINT(BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE), call.flags);
    }
    EXPECT_TRUE(m_frame.KeepCopyFolderPath().Empty());
    EXPECT_FALSE(Remembered(L"LastKeepCopyFolder"));

    // Without an image folder there is nothing to keep copies of.
    m_frame.SetImageFolderPath(nullptr);
    m_browses.clear();
    Command(ID_CHOOSE_KEEP_COPY_FOLDER);
    EXPECT_TRUE(m_browses.empty());
    EXPECT_EQ(std::vector<std::wstring>{LoadUiString(10040)}, BoxTexts());
}

TEST_F(FrameFileCommandsTest, TheImageFolderDialogStartsAtTheRememberedFolderWithItsTitle)
{
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, AppSettings::KeyPath, KEY_WRITE));
    key.SetString(L"LastPictureFolder", Pics2());
    const struct {
        DWORD subFolders;
        LPARAM lParam;
        UINT title;
    } cases[] = {{0, 0, 10035}, {1, 0, 10034}, {0, -1, 10033}};
    // Saved here and restored after the loop.
    const DWORD subFolders = AppSettings::SubFoldersBrowsing;
    for (const auto& c : cases) {
        AppSettings::SubFoldersBrowsing = c.subFolders;
        m_browses.clear();
        Command(ID_BROWSE_FOLDER, 0, c.lParam);
        ASSERT_EQ(1u, m_browses.size());
        EXPECT_EQ(LoadUiString(c.title), m_browses[0].title);
        // The initial folder comes from the LastPictureFolder value written above, whatever the
        // case.
        EXPECT_EQ(Pics2(), m_browses[0].initialFolder);
    }
    AppSettings::SubFoldersBrowsing = subFolders;
    // No answer was queued, so every browse was cancelled.
    EXPECT_TRUE(m_frame.ImageFolderPath().Empty()) << "cancelled: nothing opened";
    EXPECT_EQ(Pics2(), Remembered(L"LastPictureFolder"));
}

TEST_F(FrameFileCommandsTest, ExplorerSelectsTheFirstFileThatExistsOrOpensTheFolder)
{
    const std::wstring base = m_folder.File(L"a");
    // The entry is built with cr2 and given jpg as a companion. The cases show that cr2 is tried
    // first and jpg only when no cr2 file exists.
    const EntryRef entry = MakeEntry(nullptr, base, nullptr, 0, 1, L"cr2", false);
    entry->AddCompanionExtension(L"jpg");
    const struct {
        std::vector<const wchar_t*> files;
        std::wstring argument;
    } cases[] = {
        {{L"a.cr2", L"a.jpg"}, L"/e,/select,\"" + base + L".cr2\""},
        {{L"a.jpg"}, L"/e,/select,\"" + base + L".jpg\""},
        {{}, L"/e,/root,\"" + m_folder.Path() + L"\""},
    };
    for (const auto& c : cases) {
        // Both files are deleted and only the case's own files are created, so each case starts
        // from exactly its listed files.
        for (const wchar_t* name : {L"a.cr2", L"a.jpg"}) DeleteFileW(m_folder.File(name).c_str());
        // The temporary UniqueHandle closes at once, leaving an empty file behind.
        for (const wchar_t* name : c.files) UniqueHandle(CreateFileW(m_folder.File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        // With no file present, the entry's own folder is opened with /root, so the folder
        // argument is not used when an entry is given.
        EXPECT_EQ(c.argument, ExplorerArgument(entry.Get(), L"unused"));
    }
    // Without an entry, the given folder is opened with /root.
    EXPECT_EQ(L"/e,/root,\"" + Pics() + L"\"", ExplorerArgument(nullptr, Pics()));
}

TEST_F(FrameFileCommandsTest, ExplorerShowsTheDecodedPictureAndTheKeepCopyFolder)
{
    // Before any picture or keep-copy folder exists, both commands beep with an exclamation and
    // launch nothing.
    Command(ID_SHOW_IN_EXPLORER);
    Command(ID_OPEN_FOLDER_IN_EXPLORER);
    EXPECT_EQ((std::vector<UINT>{MB_ICONEXCLAMATION, MB_ICONEXCLAMATION}), m_beeps) << "nothing to show";
    EXPECT_TRUE(m_launches.empty());

    ASSERT_EQ(S_OK, CreateWicFactoryIfMissing());
    WriteTestPicture(Pics() + L"\\p.png", GUID_ContainerFormatPng, {PlainFrame(8, 8, Rgba{1, 2, 3, 255})});
    ASSERT_TRUE(m_frame.OpenRequests().OpenPath(Pics().c_str(), nullptr));
    for (int i = 0; i < 500 && !m_frame.Engine().GetCurrentEntry(true); ++i) PumpFor(10);
    EntryRef entry = m_frame.Engine().GetCurrentEntry(true);
    ASSERT_TRUE(entry);
    // Waits until the entry's decoded extension is known before the Explorer commands are sent.
    for (int i = 0; i < 500 && entry->CopyName().decodedExtension.Empty(); ++i) PumpFor(10);
    ASSERT_TRUE(m_frame.OpenRequests().SetSecondaryFolder(Pics2().c_str()));

    Command(ID_SHOW_IN_EXPLORER);
    Command(ID_OPEN_FOLDER_IN_EXPLORER);
    // The first launch selects p.png in Pics and the second opens the keep-copy folder Pics2 as
    // root, in command order.
    EXPECT_EQ((std::vector<std::wstring>{ExplorerCommand(L"/e,/select,\"" + Pics() + L"\\p.png\""),
                                         ExplorerCommand(L"/e,/root,\"" + Pics2() + L"\"")}),
              m_launches);
}

TEST_F(FrameFileCommandsTest, DeleteAsksTheShellOnlyWhenDeletingIsSwitchedOn)
{
    const std::wstring picture = Pics() + L"\\a.jpg";
    // An empty a.jpg is enough for the listing to have a current entry to delete.
    UniqueHandle(CreateFileW(picture.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(m_frame.OpenRequests().OpenPath(Pics().c_str(), nullptr));
    for (int i = 0; i < 500 && !m_frame.Engine().GetCurrentEntry(true); ++i) PumpFor(10);
    const DWORD deletion = AppSettings::EnableFileDeletion;
    const DWORD recycle = AppSettings::EnableMoveToRecycleBin;

    // With deletion off, the command shows only an MB_OK box (text 10032, caption 10031) and
    // leaves both the shell and the file alone.
    AppSettings::EnableFileDeletion = 0;
    Command(ID_DELETE);
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ(LoadUiString(10032), m_boxes[0].text);
    EXPECT_EQ(LoadUiString(10031), m_boxes[0].caption);
    EXPECT_EQ(UINT(MB_OK), m_boxes[0].type);
    EXPECT_TRUE(m_shellOperations.empty());
    EXPECT_TRUE(PathFileExistsW(picture.c_str()));

    AppSettings::EnableFileDeletion = 1;
    // With the recycle bin off, the flags are exactly FOF_WANTNUKEWARNING. The seam's confirmed
    // copy then deletes the file for good, which empties the list.
    AppSettings::EnableMoveToRecycleBin = 0;
    Command(ID_DELETE);
    ASSERT_EQ(1u, m_shellOperations.size());
    EXPECT_EQ(FILEOP_FLAGS(FOF_WANTNUKEWARNING), m_shellOperations[0].fFlags);
    EXPECT_FALSE(PathFileExistsW(picture.c_str()));
    EXPECT_EQ(0u, m_frame.Engine().GetEntryCount());

    // With the list now empty, the command only beeps.
    Command(ID_DELETE);
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, m_beeps) << "an empty list beeps";
    // Restores the two settings changed above.
    AppSettings::EnableFileDeletion = deletion;
    AppSettings::EnableMoveToRecycleBin = recycle;
}

TEST_F(FrameFileCommandsTest, KeepCopyMovesWithAltOrItsMoveCommandAndShowsWhatComesNext)
{
    ASSERT_EQ(S_OK, CreateWicFactoryIfMissing());
    for (const wchar_t* name : {L"\\p1.png", L"\\p2.png"})
        WriteTestPicture(Pics() + name, GUID_ContainerFormatPng, {PlainFrame(8, 8, Rgba{1, 2, 3, 255})});
    ASSERT_TRUE(m_frame.OpenRequests().OpenPath(Pics().c_str(), nullptr));
    ASSERT_TRUE(m_frame.OpenRequests().SetSecondaryFolder(Pics2().c_str()));
    CImageEngine& engine = m_frame.Engine();
    // Waits until both pictures are listed, then pumps 100 ms more before checking for a current
    // entry.
    for (int i = 0; i < 500 && engine.GetEntryCount() < 2; ++i) PumpFor(10);
    PumpFor(100);
    ASSERT_TRUE(engine.GetCurrentEntry(true));
    // Polls up to 500 rounds of 10 ms for the named file to appear in Pics2, then reports whether
    // it did.
    const auto arrived = [&](const wchar_t* name) {
        for (int i = 0; i < 500 && !PathFileExistsW((Pics2() + name).c_str()); ++i) PumpFor(10);
        return PathFileExistsW((Pics2() + name).c_str()) != FALSE;
    };

    // A plain keep copy: p1 is copied to Pics2 and the list still holds two entries.
    Command(ID_KEEP_COPY, 1);
    EXPECT_TRUE(arrived(L"\\p1.png"));
    EXPECT_EQ(2u, engine.GetEntryCount()) << "a copy";
    // With boxes answered Yes, ID_KEEP_COPY_ALT moves p1: the list drops to one and p2 becomes
    // current.
    m_boxAnswer = IDYES;
    Command(ID_KEEP_COPY_ALT);
    EXPECT_EQ(1u, engine.GetEntryCount());
    EXPECT_EQ(Pics() + L"\\p2", engine.GetCurrentEntry(true)->CopyName().basePath);
    // With Alt held, ID_KEEP_COPY moves too: p2 arrives in Pics2 and the list becomes empty.
    m_altDown = true;
    Command(ID_KEEP_COPY, 1);
    EXPECT_TRUE(arrived(L"\\p2.png"));
    EXPECT_EQ(0u, engine.GetEntryCount());
    // Waits until the source p2 is gone before checking that neither picture is left in Pics.
    for (int i = 0; i < 500 && PathFileExistsW((Pics() + L"\\p2.png").c_str()); ++i) PumpFor(10);
    EXPECT_FALSE(PathFileExistsW((Pics() + L"\\p1.png").c_str()));
    EXPECT_FALSE(PathFileExistsW((Pics() + L"\\p2.png").c_str()));
}

TEST_F(FrameFileCommandsTest, TheMiddleButtonOverTheFrameKeepsACopyAsOverTheView)
{
    ASSERT_NO_FATAL_FAILURE(ShowOnePictureWithKeepCopyFolder(L"p1.png", GUID_ContainerFormatPng));
    // The codes recorded during the click must start with 268.
    const std::vector<double> codes =
        ActivityCodesDuring([&] { SendMessageW(m_frame.m_hWnd, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(5, 5)); });
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(268.0, codes.front());
    const std::wstring copy = Pics2() + L"\\p1.png";
    for (int i = 0; i < 500 && !PathFileExistsW(copy.c_str()); ++i) PumpFor(10);
    EXPECT_TRUE(PathFileExistsW(copy.c_str()));
    // The entry count stays at 1 after the copy appears.
    EXPECT_EQ(1u, m_frame.Engine().GetEntryCount()) << "a copy, not a move";
}

TEST_F(FrameFileCommandsTest, OpeningTheKeepCopyFolderAsksAndThenMakesItTheImageFolder)
{
    // With no image or keep-copy folder, the command shows only box 10043.
    Command(ID_FOLDER_OPERATION);
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ(LoadUiString(10043), m_boxes[0].text);

    ASSERT_TRUE(m_frame.OpenRequests().OpenPath(Pics().c_str(), nullptr));
    ASSERT_TRUE(m_frame.OpenRequests().SetSecondaryFolder(Pics2().c_str()));
    // Answered No, the image folder stays Pics.
    m_boxAnswer = IDNO;
    Command(ID_FOLDER_OPERATION);
    EXPECT_EQ(Pics(), m_frame.ImageFolderPath().View());
    m_boxAnswer = IDYES;
    // Answered Yes to the MB_YESNO question 10042, Pics2 becomes the image folder and the
    // keep-copy folder is cleared. That question is the third box, after 10043 and the one
    // answered No.
    Command(ID_FOLDER_OPERATION);
    ASSERT_EQ(3u, m_boxes.size());
    EXPECT_EQ(LoadUiString(10042), m_boxes[2].text);
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), m_boxes[2].type);
    EXPECT_EQ(Pics2(), m_frame.ImageFolderPath().View());
    EXPECT_TRUE(m_frame.KeepCopyFolderPath().Empty());
}

TEST_F(FrameFileCommandsTest, ChoosingAnImageFolderOrOpeningTheKeepCopyFolderStopsTheSlideshow)
{
    UniqueHandle(CreateFileW((Pics() + L"\\a.jpg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    m_boxAnswer = IDYES;
    // Each command runs after reopening Pics with Pics2 as the keep-copy folder and starting the
    // slideshow. For ID_BROWSE_FOLDER no answer is queued, so the browser cancels, yet the
    // slideshow still stops.
    for (WORD command : {ID_BROWSE_FOLDER, ID_FOLDER_OPERATION}) {
        ASSERT_TRUE(m_frame.OpenRequests().OpenPath(Pics().c_str(), nullptr));
        ASSERT_TRUE(m_frame.OpenRequests().SetSecondaryFolder(Pics2().c_str()));
        // Up to 500 rounds of 20 ms until the engine lists a.jpg.
        for (int i = 0; i < 500 && m_frame.Engine().IsListEmpty(); ++i) PumpFor(20);
        ASSERT_FALSE(m_frame.Engine().IsListEmpty());
        m_frame.Modes().ToggleAutoMode();
        ASSERT_TRUE(m_frame.Modes().IsSlideshowRunning());
        Command(command);
        EXPECT_FALSE(m_frame.Modes().IsSlideshowRunning()) << command;
    }
}
}

// A rating still on its way into the picture (held up by a program that has the file open) is
// written before the copy is taken: the keep command returns only once the writer is done.
TEST_F(FrameFileCommandsTest, KeepCopyWaitsForTheRatingStillBeingWritten)
{
    ASSERT_NO_FATAL_FAILURE(ShowOnePictureWithKeepCopyFolder(L"p1.jpg", GUID_ContainerFormatJpeg));
    EntryRef entry = m_frame.Engine().GetCurrentEntry(true);

    const DWORD embed = AppSettings::EmbedMetadata;
    // With EmbedMetadata on, the rating is written into the picture itself, so the writer must
    // open the file.
    AppSettings::EmbedMetadata = 1;
    // This handle keeps the picture open, so the writer's attempts are retried. Each retry pause
    // sleeps 20 ms, and the fifth one closes the handle, which lets the write through.
    UniqueHandle other(CreateFileW((Pics() + L"\\p1.jpg").c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(other);
    std::atomic<int> pauses{0};
    m_frame.RatingCommands().Writer().SetSharingRetryPause([&] {
        Sleep(20);
        if (++pauses == 5) other.Close();
    });
    ASSERT_EQ(S_OK, m_frame.RatingCommands().Writer().QueueMetadataWrite(entry.Get(), 4, false, false));
    Command(ID_KEEP_COPY, 1);
    // Exactly 5 pauses by the time the command returns shows it waited for the writer to finish
    // rather than returning earlier.
    EXPECT_EQ(5, pauses.load()) << "the copy was taken after the writer let the picture go";
    for (int i = 0; i < 500 && !PathFileExistsW((Pics2() + L"\\p1.jpg").c_str()); ++i) PumpFor(10);
    EXPECT_TRUE(PathFileExistsW((Pics2() + L"\\p1.jpg").c_str()));
    // Restores the setting changed above.
    AppSettings::EmbedMetadata = embed;
}

// A write that fails while the frame waits for the writer (to keep a copy of the picture just rated)
// is handed over: the writer goes on, the frame's wait ends, and the frame shows the box on its own
// thread. A box the writer showed itself, owned by the frame, would join the two threads' input
// while the frame waits for that very writer.
TEST_F(FrameFileCommandsTest, AWriteFailureWhileTheFrameWaitsForTheWriterIsShownByTheFrameAfterTheWait)
{
    ASSERT_NO_FATAL_FAILURE(ShowOnePictureWithKeepCopyFolder(L"p1.jpg", GUID_ContainerFormatJpeg));
    const EntryRef entry = m_frame.Engine().GetCurrentEntry(true);
    const ScopedSetting embed(AppSettings::EmbedMetadata, DWORD(1));
    const ScopedSetting sidecars(AppSettings::CreateSidecarFiles, DWORD(0));
    const std::wstring picture = Pics() + L"\\p1.jpg";
    // Another program holds the picture, and the writer tries it again until the frame waits for it;
    // the platform here then refuses the write itself.
    UniqueHandle other(CreateFileW(picture.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(other);
    const HWND frame = m_frame.m_hWnd;
    std::atomic<bool> servedInTheWait{false};
    m_frame.RatingCommands().Writer().SetSharingRetryPause([&] {
        // Once the handle has been closed, later pauses return at once.
        if (!other) return;
        // Served once the frame's thread waits for the writer, and not before.
        SendMessageW(frame, WM_NULL, 0, 0);
        servedInTheWait = true;
        other.Close();
    });
    ASSERT_EQ(S_OK, m_frame.RatingCommands().Writer().QueueMetadataWrite(entry.Get(), 4, false, false));

    Command(ID_KEEP_COPY, 1);

    EXPECT_TRUE(servedInTheWait) << "the keep waited for the writer";
    const std::wstring copy = Pics2() + L"\\p1.jpg";
    // Waits for both the box and the copy, since either may come last.
    for (int i = 0; i < 500 && (m_boxes.empty() || !PathFileExistsW(copy.c_str())); ++i) PumpFor(10);
    EXPECT_TRUE(PathFileExistsW(copy.c_str()));
    ASSERT_EQ(1u, m_boxes.size());
    // The test runs on the frame's thread, so the same thread id shows the box was not shown by
    // the writer's thread.
    EXPECT_EQ(GetCurrentThreadId(), m_boxes[0].thread) << "shown by the frame";
    // The box's text must name the picture's path; the full text is printed if it does not.
    EXPECT_NE(std::wstring::npos, m_boxes[0].text.find(picture)) << testing::PrintToString(m_boxes[0].text);
    // The caption is string 10174.
    EXPECT_EQ(LoadUiString(10174), m_boxes[0].caption);
}

// A keep copy or a delete waits for the writer to finish the picture's rating, and a second start's
// request or a close that comes meanwhile ends that wait at once: the command is left undone (the
// rating is not in the file yet), and the request or the close is handled from the message loop. The
// writer here holds the write until the test lets it go, after the command has returned.
TEST_F(FrameFileCommandsTest, ARequestOrACloseEndsTheWaitForAPendingWriteAndLeavesTheCommandUndone)
{
    ASSERT_NO_FATAL_FAILURE(ShowOnePictureWithKeepCopyFolder(L"p1.jpg", GUID_ContainerFormatJpeg));
    const EntryRef entry = m_frame.Engine().GetCurrentEntry(true);
    const ScopedSetting embed(AppSettings::EmbedMetadata, DWORD(1));
    const ScopedSetting sidecars(AppSettings::CreateSidecarFiles, DWORD(0));
    const ScopedSetting deletion(AppSettings::EnableFileDeletion, DWORD(1));
    const std::wstring picture = Pics() + L"\\p1.jpg";
    const HWND frame = m_frame.m_hWnd;
    // One scenario: the command to send, what the writer's thread does while it holds the write,
    // and the message expected to be left queued.
    struct Case {
        const char* what;
        WORD command;
        std::function<void()> act;  // on the writer's thread, while it holds the write
        UINT left;                  // the message the loop is left to handle, or 0 for a noted wake-up
    };
    const Case cases[] = {
        {"keep copy, a close", ID_KEEP_COPY, [frame] { PostMessageW(frame, WM_CLOSE, 0, 0); }, WM_CLOSE},
        {"delete, a close", ID_DELETE, [frame] { PostMessageW(frame, WM_CLOSE, 0, 0); }, WM_CLOSE},
        {"keep copy, a second start's request", ID_KEEP_COPY,
         [frame] { SendMessageW(frame, WakeUpMessage, GlobalAddAtomW(L" "), 0); }, 0},
    };
    int rating = 1;  // another at each case, so that each is written
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh handle for each case keeps the picture open until the pause closes it after the
        // release.
        UniqueHandle other(CreateFileW(picture.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(other);
        // A manual-reset event that starts unset; the pause waits on it, and SetEvent below lets
        // the writer go on.
        const UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        m_frame.RatingCommands().Writer().SetSharingRetryPause([&] {
            if (!other) return;
            // Posts a close, or sends the wake-up message with an atom, from the writer's thread
            // while the frame waits.
            c.act();
            // Bounded, so that a command that waits for the write anyway fails the test, not hangs it.
            WaitForSingleObject(release.Get(), 30000);
            other.Close();
        });
        ASSERT_EQ(S_OK, m_frame.RatingCommands().Writer().QueueMetadataWrite(entry.Get(), rating++, false, false));

        Command(c.command, 1);

        // The event is still unset, so the command returned while the writer was still inside the
        // pause.
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(release.Get(), 0)) << "returned while the write was held";
        EXPECT_FALSE(PathFileExistsW((Pics2() + L"\\p1.jpg").c_str())) << "no copy kept";
        EXPECT_TRUE(PathFileExistsW(picture.c_str())) << "not deleted";
        EXPECT_TRUE(m_boxes.empty()) << "nothing asked";
        MSG left{};
        // For the close cases, the posted WM_CLOSE must still be queued for the frame. Removing it
        // here keeps the frame open for the next case.
        if (c.left) {
            EXPECT_TRUE(PeekMessageW(&left, frame, c.left, c.left, PM_REMOVE)) << "left for the loop";
        }
        RunIdleLoop();
        // Let go, the write is refused by the platform here, which the frame then tells.
        SetEvent(release.Get());
        // INFINITE: waits for this case's write to finish before its box is counted.
        EXPECT_TRUE(m_frame.RatingCommands().Writer().WaitForEntry(entry.Get(), INFINITE, {}));
        for (int i = 0; i < 500 && m_boxes.empty(); ++i) PumpFor(10);
        // The refused write yields exactly one box, cleared so that the next case starts with
        // none.
        EXPECT_EQ(1u, m_boxes.size());
        m_boxes.clear();
    }
}
