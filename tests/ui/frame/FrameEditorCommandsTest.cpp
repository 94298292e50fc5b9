/*
 * Checks the frame's external-editor commands and its two tool windows, the editors window and the
 * bookmark list. A copy of editorprobe.exe is registered as editor 0; each run of it leaves a file
 * beside it with .args appended, and WaitForArguments polls that file while pumping messages.
 * Beeps go through a ModalSeam into m_beeps, so MB_ICONHAND beeps from failed launches can be
 * counted apart from other beeps. Further tests cover how the editors window's fade follows the
 * cursor, and how the ShowExternalEditors and ShowBookmarkList settings are toggled by their
 * commands, reopen the windows at start and are written at close.
 */
#include "tests/ui/FrameTest.h"
#include "tests/support/CursorPlacement.h"
#include "Framework/ModalSeam.h"
#include <algorithm>

namespace {
// The arguments the stand-in editor wrote, one a line; empty until it has run.
std::wstring ReadArguments(const std::wstring& probe)
{
    // OPEN_EXISTING makes a missing .args file a null handle, which reads as no run yet.
    UniqueHandle file(
        CreateFileW((probe + L".args").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return {};
    // At most 4096 wide characters are read in one call. The text is then cut to the bytes
    // actually read, so an existing but still empty file gives an empty string and the wait goes
    // on.
    std::wstring text(4096, L'\0');
    DWORD read = 0;
    ReadFile(file.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &read, nullptr);
    text.resize(read / sizeof(wchar_t));
    return text;
}

class FrameEditorCommandsTest : public FrameTest {
protected:
    void Command(WORD command) { SendMessageW(m_frame.m_hWnd, WM_COMMAND, command, 0); }
    void WriteEditor(const std::wstring& path)
    {
        RegKey key;
        // Editor slot 0 is the ExternalEditors\0 subkey of the settings key; its Editor string
        // holds the program's path.
        key.Create(HKEY_CURRENT_USER, (std::wstring(AppSettings::KeyPath) + L"\\ExternalEditors\\0").c_str());
        key.SetString(L"Editor", path);
    }

    // The launch's failure beeps; the listing may beep for its own reasons.
    size_t HandBeeps() const { return Beeps(MB_ICONHAND); }
    // Counts the recorded beeps of exactly the given type; beeps of other types are ignored.
    size_t Beeps(UINT type) const { return static_cast<size_t>(std::count(m_beeps.begin(), m_beeps.end(), type)); }

    // The stand-in editor, copied into a folder of the test's own and made editor 0; its path.
    std::wstring InstallProbe(const TempFolder& tools)
    {
        const std::wstring probe = tools.File(L"probe editor.exe");
        // FALSE lets the copy overwrite a probe already at that path.
        EXPECT_TRUE(CopyFileW((TestProgramFolder() + L"\\editorprobe.exe").c_str(), probe.c_str(), FALSE));
        WriteEditor(probe);
        return probe;
    }

    // Waits until the stand-in editor has written its arguments.
    static std::wstring WaitForArguments(const std::wstring& probe)
    {
        std::wstring arguments;
        // Up to 300 rounds of 100 ms, about 30 s. After that the result stays empty, which fails
        // the caller's comparison rather than hanging.
        for (int i = 0; i < 300 && arguments.empty(); ++i) {
            PumpFor(100);
            arguments = ReadArguments(probe);
        }
        return arguments;
    }

    static RECT WindowRect(HWND window)
    {
        RECT rect{};
        GetWindowRect(window, &rect);
        return rect;
    }

    std::vector<UINT> m_beeps;
    // Each MessageBeep the frame makes is handed to this lambda, which records its type and
    // reports success.
    ScopedModalSeam m_seam{ModalSeam{.messageBeep = [this](UINT type) {
        m_beeps.push_back(type);
        return TRUE;
    }}};
};

TEST_F(FrameEditorCommandsTest, CtrlF1StartsTheFirstEditorOnThePictureShown)
{
    // Three stages follow: no picture, then a picture but no registered editor, then the editor.
    // The first two each beep once with MB_ICONHAND, and the record is cleared before the next
    // stage.
    Command(ID_EXTERNAL_EDITOR_0);
    PumpFor(50);
    EXPECT_EQ(1u, HandBeeps()) << "no picture";
    m_beeps.clear();

    // The name holds non-ASCII characters and a subfolder, and it must reach the probe's arguments
    // unchanged.
    const std::wstring picture = L"Vacances d\u2019\u00E9t\u00E9 \u590F\\Plage \u00E0 midi.jpg";
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(picture, {picture}));
    TempFolder tools;
    const std::wstring probe = tools.File(L"probe editor.exe");
    // The program is copied but not yet written as editor 0, so the next command still finds no
    // editor.
    ASSERT_TRUE(CopyFileW((TestProgramFolder() + L"\\editorprobe.exe").c_str(), probe.c_str(), FALSE));
    Command(ID_EXTERNAL_EDITOR_0);
    PumpFor(50);
    EXPECT_EQ(1u, HandBeeps()) << "no editor yet";
    m_beeps.clear();

    WriteEditor(probe);
    Command(ID_EXTERNAL_EDITOR_0);
    // The picture's full path is the only argument, followed by the newline the probe writes after
    // each argument.
    EXPECT_EQ(m_folder.File(picture) + L"\n", WaitForArguments(probe));
    EXPECT_EQ(0u, HandBeeps());
}

TEST_F(FrameEditorCommandsTest, WithTheWindowOpenCtrlF1StartsTheFirstEditorOnTheSelectedFile)
{
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"Plage \u00E0 midi.jpg", {L"Plage \u00E0 midi.jpg"}));
    {
        // Its raw file, as the listing pairs them.
        const EntryRef current = m_frame.Engine().GetCurrentEntry();
        // The list lock is held only for this block while the entry gains its companion, and it is
        // released before any command runs.
        CriticalSectionScope list(m_frame.Engine().ListLock());
        current->AddCompanionExtension(L"cr2");
    }
    TempFolder tools;
    const std::wstring probe = InstallProbe(tools);
    Command(ID_SHOW_EXTERNAL_EDITORS);
    CExternalEditDialog& window = m_frame.EditorCommands().Dialog();
    // The companion gives the window two rows. Selecting row 1 makes the editor receive the .cr2
    // file rather than the shown picture, as the expectation below confirms.
    ASSERT_EQ(2, window.Files().RowCount());
    SendMessageW(window.Files().m_hWnd, LB_SETCURSEL, 1, 0);

    Command(ID_EXTERNAL_EDITOR_0);
    EXPECT_EQ(m_folder.File(L"Plage \u00E0 midi.cr2") + L"\n", WaitForArguments(probe));
    EXPECT_EQ(0u, HandBeeps());

    // Ctrl+F2 names no editor of the window's list: the window beeps and the frame is not asked.
    Command(ID_EXTERNAL_EDITOR_0 + 1);
    PumpFor(50);
    // The refusal comes as one exclamation beep from the window, and no hand beep from the frame
    // shows the frame made no launch attempt.
    EXPECT_EQ(1u, Beeps(MB_ICONEXCLAMATION));
    EXPECT_EQ(0u, HandBeeps());
}

TEST_F(FrameEditorCommandsTest, TheEditorsWindowFadesInAndTheFrameLooksAtItsFadeOnFloatingMoves)
{
    ASSERT_TRUE(PlaceCursor({0, 0}));
    Command(ID_SHOW_EXTERNAL_EDITORS);
    CExternalEditDialog& window = m_frame.EditorCommands().Dialog();
    // Checked right after the command returns, while the fade-in is still running.
    EXPECT_TRUE(window.Fade().fadeRunning) << "it opens transparent and fades in";
    EXPECT_NE(window.m_hWnd, GetActiveWindow()) << "the keys stay with the frame";

    const RECT r = WindowRect(window.m_hWnd);
    ASSERT_TRUE(PlaceCursor({r.left + 10, r.bottom + 1 + 32}));  // 32 below the rectangle grown by one
    SendMessageW(m_frame.m_hWnd, WM_APP_FLOATING_MOUSE_MOVE, reinterpret_cast<WPARAM>(m_frame.View().m_hWnd), 0);
    // At that distance the target opacity is 1 - 0.22 * 0.5 = 0.89, within 1e-5.
    EXPECT_NEAR(1.0f - 0.22f * 0.5f, window.Fade().targetOpacity, 1e-5f);
    ASSERT_TRUE(PlaceCursor({r.left + 10, r.top + 10}));
    // A null WPARAM still reaches the fade check. With the cursor inside the window, the target
    // returns to fully opaque.
    SendMessageW(m_frame.m_hWnd, WM_APP_FLOATING_MOUSE_MOVE, 0, 0);
    EXPECT_FLOAT_EQ(1.0f, window.Fade().targetOpacity);

    // A move over the frame's border or caption looks at it too.
    ASSERT_TRUE(PlaceCursor({r.left + 10, r.bottom + 1 + 32}));
    // lParam carries no coordinates here, so the cursor placed above is what decides the target,
    // which again comes to 0.89.
    SendMessageW(m_frame.m_hWnd, WM_NCMOUSEMOVE, HTCAPTION, 0);
    EXPECT_NEAR(1.0f - 0.22f * 0.5f, window.Fade().targetOpacity, 1e-5f);
}

TEST_F(FrameEditorCommandsTest, ToolWindowsOpenAtCloseComeBackAtTheNextStart)
{
    EXPECT_FALSE(m_frame.EditorCommands().Dialog().IsWindow()) << "their settings are off in this fixture";
    EXPECT_FALSE(m_frame.BookmarkList().Dialog().IsWindow());
    AppSettings::ShowBookmarkList = 1;
    AppSettings::ShowExternalEditors = 1;
    // The toggles take effect only once the pump below has run; the windows are checked after it.
    m_frame.ViewToggles().PostStartToggles();
    PumpFor(50);
    EXPECT_TRUE(m_frame.BookmarkList().Dialog().IsWindow());
    EXPECT_TRUE(m_frame.EditorCommands().Dialog().IsWindow());

    // Closing the frame destroys them with it, but what is written is that they were open.
    SendMessageW(m_frame.m_hWnd, WM_CLOSE, 0, 0);
    MSG quit{};
    // Removes the WM_QUIT the close may have posted, so no later pump in this test sees it.
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    EXPECT_FALSE(m_frame.EditorCommands().Dialog().IsWindow());
    const RegKey key = Settings();
    // value_or(7) makes a missing value differ from both 0 and 1.
    EXPECT_EQ(1u, key.QueryDword(L"ShowBookmarkList").value_or(7));
    EXPECT_EQ(1u, key.QueryDword(L"ShowExternalEditors").value_or(7));
}

TEST_F(FrameEditorCommandsTest, TheToolWindowsComeAndGoWithTheirCommands)
{
    // Each command flips both the window and its setting: a first send opens the window and stores
    // 1, and a second closes it and stores 0.
    Command(ID_SHOW_EXTERNAL_EDITORS);
    EXPECT_TRUE(m_frame.EditorCommands().Dialog().IsWindow());
    EXPECT_EQ(1u, AppSettings::ShowExternalEditors);
    Command(ID_SHOW_EXTERNAL_EDITORS);
    EXPECT_FALSE(m_frame.EditorCommands().Dialog().IsWindow());
    EXPECT_EQ(0u, AppSettings::ShowExternalEditors);

    Command(ID_SHOW_BOOKMARKS);
    EXPECT_TRUE(m_frame.BookmarkList().Dialog().IsWindow());
    EXPECT_EQ(1u, AppSettings::ShowBookmarkList);
    Command(ID_SHOW_BOOKMARKS);
    EXPECT_FALSE(m_frame.BookmarkList().Dialog().IsWindow());
    EXPECT_EQ(0u, AppSettings::ShowBookmarkList);
}
}
