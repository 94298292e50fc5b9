// The menu panel and the navigation slider close before a command moves to another picture, acts on
// files or opens a window of its own; while a modal dialog of the frame runs, the panel starts no
// second command. (The clicks that close the menu panel are the real viewer's: PopupsProcessTest.)
#include "tests/ui/FrameTest.h"
#include "Framework/ModalSeam.h"
#include <string>
#include <vector>

namespace {
// Fixture with b.jpg shown as the middle of a three-file folder, so both the previous and the next
// commands have a picture to move to; file deletion is switched off for each test and put back
// afterwards.
class FramePopupsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The setting is saved here and put back in TearDown, so tests that run later see the
        // value this test found.
        m_deletion = AppSettings::EnableFileDeletion;
        AppSettings::EnableFileDeletion = 0;
        // ASSERT_NO_FATAL_FAILURE stops SetUp when the helper's own assertions fail, so no test
        // runs without the picture shown.
        ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"b.jpg", {L"a.jpg", L"b.jpg", L"c.jpg"}));
    }
    void TearDown() override
    {
        AppSettings::EnableFileDeletion = m_deletion;
        FrameTest::TearDown();
    }

    HWND Frame() const { return m_frame.m_hWnd; }
    CMenuPanelDlg& Panel() { return m_frame.ViewToggles().MenuPanel(); }
    CSliderPopup& Slider() { return m_frame.Slider().Popup(); }
    // IsWindow is checked first because a popup's window may not have been made yet, and then
    // neither it nor the slider can count as shown.
    bool PanelShown() { return Panel().IsWindow() && IsWindowVisible(Panel().m_hWnd); }
    bool SliderShown() { return Slider().IsWindow() && IsWindowVisible(Slider().m_hWnd); }
    bool AnyPopupShown() { return PanelShown() || SliderShown(); }

    // The slider opened by its command, then the menu panel by its own (which closes the slider),
    // and the slider shown again beside it.
    void OpenBothPopups()
    {
        // Each command is sent only while its popup is hidden, so popups left open by an earlier
        // case are not sent their command again.
        if (!SliderShown()) SendMessageW(Frame(), WM_COMMAND, ID_NAV_SLIDER, 0);
        if (!PanelShown()) SendMessageW(Frame(), WM_COMMAND, ID_MENU_PANEL, 0);
        ASSERT_TRUE(Slider().IsWindow());
        // The panel's command closes the slider, so the slider is shown again directly;
        // SW_SHOWNOACTIVATE does this without taking activation from the frame.
        ShowWindow(Slider().m_hWnd, SW_SHOWNOACTIVATE);
        ASSERT_TRUE(PanelShown());
        ASSERT_TRUE(SliderShown());
    }

private:
    DWORD m_deletion = 0;
};
}

TEST_F(FramePopupsTest, EveryCommandThatMovesActsOnFilesOrOpensAWindowClosesThePopupsFirst)
{
    // Sticky flag: once any seam call sees a popup shown it stays true until the loop clears it
    // for the next case.
    bool shownDuringBox = false;
    const auto noteShown = [&] { shownDuringBox = shownDuringBox || AnyPopupShown(); };
    // Every modal entry point is replaced and answers no or cancel (IDNO, IDCANCEL, FALSE, false),
    // so no real box, dialog, process or folder picker blocks the test, and each command stops
    // after asking.
    ScopedModalSeam seam{ModalSeam{
        .messageBox =
            [&](HWND, const wchar_t*, const wchar_t*, UINT) {
                noteShown();
                return IDNO;
            },
        .messageBeep = [](UINT) { return TRUE; },
        .modalDialog =
            [&](HINSTANCE, UINT, HWND, DLGPROC, LPARAM) -> INT_PTR {
                noteShown();
                return IDCANCEL;
            },
        .launchProcess =
            [&](const wchar_t*, const wchar_t*) {
                noteShown();
                return FALSE;
            },
        .browseForFolder =
            [&](HWND, const wchar_t*, UINT, const wchar_t*, std::wstring&) {
                noteShown();
                return false;
            }}};
    // Mostly menu commands, plus a wheel turn, a browser-forward app command and a private
    // message, since each of these can reach the frame without a command id.
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {"previous", WM_COMMAND, ID_NAV_PREVIOUS, 0},
        {"next", WM_COMMAND, ID_NAV_NEXT, 0},
        {"next or stop the slideshow", WM_COMMAND, ID_NEXT_OR_STOP_SLIDESHOW, 0},
        {"previous file", WM_COMMAND, ID_NAV_PREVIOUS_ALT, 0},
        {"next file", WM_COMMAND, ID_NAV_NEXT_ALT, 0},
        {"first", WM_COMMAND, ID_NAV_FIRST, 0},
        {"last", WM_COMMAND, ID_NAV_LAST, 0},
        {"folder start", WM_COMMAND, ID_GO_FOLDER_START, 0},
        {"folder end", WM_COMMAND, ID_GO_FOLDER_END, 0},
        {"previous folder", WM_COMMAND, ID_GO_PREVIOUS_FOLDER, 0},
        {"next folder", WM_COMMAND, ID_GO_NEXT_FOLDER, 0},
        {"ten back", WM_COMMAND, ID_BACK_10, 0},
        {"ten forward", WM_COMMAND, ID_FORWARD_10, 0},
        {"actual size", WM_COMMAND, ID_TOGGLE_ACTUAL_SIZE, 0},
        {"wheel forward", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0},
        {"wheel back", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0},
        {"forward key", WM_APPCOMMAND, 0, MAKELPARAM(0, APPCOMMAND_BROWSER_FORWARD)},
        {"keep copy", WM_COMMAND, ID_KEEP_COPY, 0},
        {"keep copy by moving", WM_COMMAND, ID_KEEP_COPY_ALT, 0},
        {"delete", WM_COMMAND, ID_DELETE, 0},
        {"show in Explorer", WM_COMMAND, ID_SHOW_IN_EXPLORER, 0},
        {"explore the keep-copy folder", WM_COMMAND, ID_OPEN_FOLDER_IN_EXPLORER, 0},
        {"open folder", WM_COMMAND, ID_BROWSE_FOLDER, 0},
        {"choose the keep-copy folder", WM_COMMAND, ID_CHOOSE_KEEP_COPY_FOLDER, 0},
        {"open the keep-copy folder", WM_COMMAND, ID_FOLDER_OPERATION, 0},
        {"rotate back", WM_COMMAND, ID_ROTATE_BACK, 0},
        {"rotate forward", WM_COMMAND, ID_ROTATE_FORWARD, 0},
        {"options", WM_COMMAND, ID_OPTIONS, 0},
        {"help", WM_COMMAND, ID_HELP_DIALOG, 0},
        {"about", WM_COMMAND, ID_ABOUT, 0},
        {"external editors", WM_COMMAND, ID_SHOW_EXTERNAL_EDITORS, 0},
        {"keywords", WM_COMMAND, ID_KEYWORDS_IPTC, 0},
        {"bar layout", WM_APP_APPLY_TASKBAR_LAYOUT, 0, 0},
    };
    // Both popups are reopened for each case, because the previous case was expected to close
    // them.
    for (const auto& c : cases) {
        OpenBothPopups();
        shownDuringBox = false;
        SendMessageW(Frame(), c.message, c.wParam, c.lParam);
        EXPECT_FALSE(PanelShown()) << c.name;
        EXPECT_FALSE(SliderShown()) << c.name;
        EXPECT_FALSE(shownDuringBox) << c.name << ": a popup was still open over its box or dialog";
    }
}

TEST_F(FramePopupsTest, ASuspendClosesThePopupsWithThePictureTheyBelongTo)
{
    // Both suspend notifications are checked, each starting with the popups open again.
    for (WPARAM event : {PBT_APMSUSPEND, PBT_APMSTANDBY}) {
        OpenBothPopups();
        SendMessageW(Frame(), WM_POWERBROADCAST, event, 0);
        EXPECT_FALSE(PanelShown()) << event;
        EXPECT_FALSE(SliderShown()) << event;
    }
}

TEST_F(FramePopupsTest, TheFrameShowsTheBarsSliderButtonOnceItHasMadeItsWindows)
{
    HWND button = m_frame.ControlBar().SliderButton().m_hWnd;
    ASSERT_TRUE(button);
    // The style bit is read rather than IsWindowVisible, so the button's own visibility is checked
    // apart from its parents'.
    EXPECT_NE(0, GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(FramePopupsTest, TheBookmarkListAndPublishLeaveThePopupsOpen)
{
    // Any box these commands show is answered with OK; only the menu panel is checked afterwards,
    // not the slider.
    ScopedModalSeam seam{ModalSeam{.messageBox = [](HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; }}};
    for (WORD command : {ID_SHOW_BOOKMARKS, ID_PUBLISH}) {
        OpenBothPopups();
        SendMessageW(Frame(), WM_COMMAND, command, 0);
        EXPECT_TRUE(PanelShown()) << command;
    }
}

TEST_F(FramePopupsTest, WhileAModalDialogOfTheFrameRunsTheMenuPanelStartsNoSecondCommand)
{
    SendMessageW(Frame(), WM_COMMAND, ID_MENU_PANEL, 0);
    ASSERT_TRUE(PanelShown());
    // The Options button's handle goes into lParam, as the control would send it with a real
    // BN_CLICKED.
    HWND options = GetDlgItem(Panel().m_hWnd, ID_OPTIONS);
    ASSERT_TRUE(options);
    const auto pressOptions = [&] {
        SendMessageW(Panel().m_hWnd, WM_COMMAND, MAKEWPARAM(ID_OPTIONS, BN_CLICKED), reinterpret_cast<LPARAM>(options));
    };
    std::vector<UINT> dialogs;
    // Records each dialog template; during the first dialog it presses Options again, which must
    // reach no second dialog while the owner is disabled.
    ScopedModalSeam seam{ModalSeam{.modalDialog = [&](HINSTANCE, UINT templateId, HWND owner, DLGPROC, LPARAM) -> INT_PTR {
        dialogs.push_back(templateId);
        // As the system's modal loop does, the owner takes no input while the dialog runs.
        const BOOL wasDisabled = EnableWindow(owner, FALSE);
        if (dialogs.size() == 1) pressOptions();
        if (!wasDisabled) EnableWindow(owner, TRUE);
        return IDCANCEL;
    }}};

    pressOptions();
    // One dialog only: the press made inside the running dialog started nothing.
    EXPECT_EQ(1u, dialogs.size());
    pressOptions();
    EXPECT_EQ(2u, dialogs.size()) << "once the dialog is over the panel's commands reach the frame again";
}
