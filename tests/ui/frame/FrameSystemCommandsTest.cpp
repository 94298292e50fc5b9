/*
 * Tests the frame's file-manager and system commands: the drive-letter match, the file list and
 * DROPFILES block built for an entry, the Copy command, and WM_APPCOMMAND routing. ClipboardFiles
 * reads the clipboard back through CF_HDROP, so each test compares plain paths. The app-command
 * test swaps beeps and the folder browser through ScopedModalSeam. No dialog blocks, and the
 * browser titles asked for can be checked.
 */
#include "tests/ui/FrameTest.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/engine/ImageEntry.h"
#include <shlobj.h>
#include <shlwapi.h>

namespace {
using FrameSystemCommandsTest = FrameTest;

void Touch(const std::wstring& path)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
}

// The paths of the files that the clipboard holds for a file manager.
std::vector<std::wstring> ClipboardFiles(HWND owner)
{
    std::vector<std::wstring> files;
    // If the clipboard cannot be opened, the list comes back empty, and the caller's comparison
    // then fails.
    if (!OpenClipboard(owner)) return files;
    if (HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
        // Index 0xFFFFFFFF asks DragQueryFileW for the number of files rather than a name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            wchar_t name[MAX_PATH]{};
            DragQueryFileW(drop, i, name, MAX_PATH);
            files.emplace_back(name);
        }
    }
    CloseClipboard();
    return files;
}

TEST(ImageFolderOnVolumeTest, OnlyTheFoldersOwnDriveLetterMatches)
{
    // As the cases show, bit n of the mask stands for the letter 'A' + n: A is bit 0, E is bit 4
    // and Z is bit 25. Letter case does not matter. A UNC path or an empty folder never matches,
    // even with every bit set.
    const struct {
        const wchar_t* folder;
        DWORD mask;
        bool expected;
    } cases[] = {
        {L"E:\\Pictures", 1u << 4, true},
        {L"e:\\pictures", 1u << 4, true},
        {L"E:\\Pictures", 1u << 3, false},
        {L"A:\\", 1u, true},
        {L"Z:\\x", 1u << 25, true},
        {L"\\\\server\\share", 0xFFFFFFFF, false},
        {L"", 0xFFFFFFFF, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, IsImageFolderOnVolume(c.folder, c.mask)) << c.mask;
}

TEST(FileDropBlockTest, AnEntryListsItsFileItsCompanionsAndThenItsSidecarInOneBlock)
{
    TempFolder folder;
    const std::wstring base = folder.File(L"a");
    // The base path has no extension. With jpg as the main extension and cr2 added as a companion,
    // the entry's files are base.jpg and then base.cr2.
    EntryRef entry = MakeEntry(nullptr, base, nullptr, 0, 1, L"jpg", false);
    ASSERT_TRUE(entry->AddCompanionExtension(L"cr2"));
    EXPECT_EQ((std::vector<std::wstring>{base + L".jpg", base + L".cr2"}), EntryFilesWithSidecar(*entry));
    // The sidecar is listed only once base.xmp exists, and it comes after the companions.
    Touch(base + L".xmp");
    const std::vector<std::wstring> paths = EntryFilesWithSidecar(*entry);
    ASSERT_EQ((std::vector<std::wstring>{base + L".jpg", base + L".cr2", base + L".xmp"}), paths);

    HGLOBAL block = MakeFileDropBlock(paths);
    ASSERT_TRUE(block);
    // The header, then every path with its terminator, then one extra null. For example, with a
    // six-character base each path has ten characters, so the size is 20 + 2 + 3 × 11 × 2 = 88
    // bytes.
    size_t expected = sizeof(DROPFILES) + sizeof(wchar_t);
    for (const std::wstring& path : paths) expected += (path.size() + 1) * sizeof(wchar_t);
    EXPECT_EQ(expected, GlobalSize(block));
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    // pFiles equals sizeof(DROPFILES), so the names start right after the header, which the names
    // pointer below relies on; fWide marks them as UTF-16.
    EXPECT_EQ(20u, header->pFiles);
    EXPECT_TRUE(header->fWide);
    const auto* names = reinterpret_cast<const wchar_t*>(header + 1);
    for (const std::wstring& path : paths) {
        EXPECT_EQ(path, names);
        names += path.size() + 1;
    }
    // A second null right after the last name ends the list.
    EXPECT_EQ(L'\0', *names);
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST_F(FrameSystemCommandsTest, CopyPutsTheCurrentPicturesFilesOnTheClipboardForAFileManager)
{
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg"}));
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_EDIT_COPY, 0);
    EXPECT_EQ(std::vector<std::wstring>{m_folder.File(L"a.jpg")}, ClipboardFiles(m_frame.m_hWnd));
}

// The command keys of keyboards, mice and remote controls: the back and forward keys step exactly as
// the wheel does, whichever device sent them; four others reach the frame's own commands.
TEST_F(FrameSystemCommandsTest, TheAppCommandKeysStepAsTheWheelAndReachTheirCommands)
{
    std::vector<std::wstring> browsed;
    // Beeps are swallowed, and each folder-browser request records its title and reports a cancel.
    ScopedModalSeam seam{ModalSeam{
        .messageBeep = [](UINT) { return TRUE; },
        .browseForFolder = [&browsed](HWND, const wchar_t* title, UINT, const wchar_t*, std::wstring&) {
            browsed.emplace_back(title);
            return false;
        }}};
    TempFolder keepCopy;
    // b.jpg is the second of three pictures, so the position starts at 2 and a step can move
    // either way.
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"b.jpg", {L"a.jpg", L"b.jpg", L"c.jpg"}));
    ASSERT_TRUE(m_frame.OpenRequests().SetSecondaryFolder(keepCopy.Path().c_str()));
    HWND frame = m_frame.m_hWnd;
    CImageEngine& engine = m_frame.Engine();
    // The command and device flags go in the high word of lParam; wParam is the frame itself.
    const auto appCommand = [frame](UINT command, UINT device) {
        return SendMessageW(frame, WM_APPCOMMAND, reinterpret_cast<WPARAM>(frame),
                            MAKELPARAM(0, static_cast<WORD>(command | device)));
    };

    // Positions trace 2→1→2→3→2 for back, forward, next track and previous track from any device.
    // After the bar's ignore-next-click message, back and forward leave the position at 2. In a
    // slideshow the track keys still step, and the slideshow must end up stopped. Command 0 and
    // APPCOMMAND_COPY + 1 change nothing.
    const struct {
        UINT command, device;
        bool afterBarClick, inSlideshow;
        uint32_t position;
    } steps[] = {
        {APPCOMMAND_BROWSER_BACKWARD, FAPPCOMMAND_MOUSE, false, false, 1},
        {APPCOMMAND_BROWSER_FORWARD, FAPPCOMMAND_MOUSE, false, false, 2},
        {APPCOMMAND_MEDIA_NEXTTRACK, FAPPCOMMAND_OEM, false, false, 3},
        {APPCOMMAND_MEDIA_PREVIOUSTRACK, FAPPCOMMAND_KEY, false, false, 2},
        {APPCOMMAND_BROWSER_FORWARD, FAPPCOMMAND_KEY, true, false, 2},
        {APPCOMMAND_BROWSER_BACKWARD, FAPPCOMMAND_KEY, true, false, 2},
        {APPCOMMAND_MEDIA_NEXTTRACK, FAPPCOMMAND_KEY, false, true, 3},
        {APPCOMMAND_MEDIA_PREVIOUSTRACK, FAPPCOMMAND_OEM, false, true, 2},
        {0, FAPPCOMMAND_KEY, false, false, 2},
        {APPCOMMAND_COPY + 1, FAPPCOMMAND_KEY, false, false, 2},
    };
    for (const auto& step : steps) {
        if (step.afterBarClick) SendMessageW(frame, RegisterWindowMessageW(L"WM_IGNORE_NEXT_CLICK"), 0, 0);
        if (step.inSlideshow) SendMessageW(frame, WM_COMMAND, ID_AUTO_MODE, 0);
        EXPECT_EQ(0, appCommand(step.command, step.device)) << step.command;
        EXPECT_EQ(step.position, engine.GetCurrentPosition()) << step.command;
        EXPECT_FALSE(m_frame.Modes().IsSlideshowRunning()) << step.command;
    }

    EXPECT_EQ(0, appCommand(APPCOMMAND_SAVE, FAPPCOMMAND_KEY));
    const std::wstring kept = keepCopy.File(L"b.jpg");
    // Polls for up to 500 × 10 ms, five seconds, because the saved copy may appear after the
    // command returns.
    for (int i = 0; i < 500 && !PathFileExistsW(kept.c_str()); ++i) PumpFor(10);
    EXPECT_TRUE(PathFileExistsW(kept.c_str())) << "a copy kept in the keep-copy folder";
    EXPECT_EQ(0, appCommand(APPCOMMAND_COPY, FAPPCOMMAND_KEY));
    EXPECT_EQ(std::vector<std::wstring>{m_folder.File(L"b.jpg")}, ClipboardFiles(frame));
    EXPECT_TRUE(browsed.empty());
    EXPECT_EQ(0, appCommand(APPCOMMAND_OPEN, FAPPCOMMAND_KEY));
    EXPECT_EQ(0, appCommand(APPCOMMAND_NEW, FAPPCOMMAND_KEY));
    // The vector's order pins that Open asked for its folder before New.
    EXPECT_EQ((std::vector<std::wstring>{LoadUiString(10034), LoadUiString(10037)}), browsed)
        << "the image folder's question, then the keep-copy folder's";
}
}
