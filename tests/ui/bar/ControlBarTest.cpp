/*
 * Tests the control bar against a plain window that stands in for its frame: FakeFrame's procedure
 * records every message with its wParam and answers the bar's queries for image count, marked
 * count, kiosk mode and filled quick slot from static fields. ControlBarTest creates that window,
 * puts the bar on it at 1000 by 30 and clears the record, so each test sees only what its own
 * steps cause; TearDown resets the answers and the auto-hide setting for the next case. The tests
 * drive the bar and its buttons with sent messages and the modal seam, then look up what reached
 * the frame in order and by count.
 */
#include "Viewer/ui/bar/ControlBar.h"
#include "Framework/ModalSeam.h"
#include "Framework/RegKey.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/core/GdiPlus.h"
#include "tests/support/CursorPlacement.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedResourceModule.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {
struct Recorded {
    UINT message;
    WPARAM wParam;
};

// A stand-in for the frame: it records what reaches it and answers the bar's queries.
struct FakeFrame {
    // These are static because the window procedure has no object; the procedure and the tests
    // share one record, which SetUp clears after the bar is made.
    static inline std::vector<Recorded> seen;
    static inline LRESULT imageCount = 0;
    static inline LRESULT markedCount = 0;
    static inline LRESULT kiosk = 0;
    // TearDown restores 99 after each case; a test sets another number to make that one slot read
    // as filled.
    static inline UINT filledSlot = 99;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        seen.push_back({message, wParam});
        switch (message) {
        case WM_APP_GET_IMAGE_COUNT: return imageCount;
        case WM_APP_GET_MARKED_COUNT: return markedCount;
        case WM_APP_GET_KIOSK_MODE: return kiosk;
        // Answers 1 only when the slot number in wParam equals filledSlot, so at most one slot
        // reads as filled.
        case WM_APP_QUERY_QUICK_SLOT: return wParam == filledSlot ? 1 : 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
        }
    }
    // Only the low word of wParam is compared, where WM_COMMAND carries the command id, so a
    // notification code in the high word does not hide a match; seen.size() means not found, and
    // tests compare against it.
    static size_t IndexOf(UINT message, WPARAM wParam, size_t from = 0)
    {
        for (size_t i = from; i < seen.size(); ++i)
            if (seen[i].message == message && LOWORD(seen[i].wParam) == wParam) return i;
        return seen.size();
    }
    static size_t Count(UINT message, WPARAM wParam)
    {
        return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [&](const Recorded& r) {
            return r.message == message && LOWORD(r.wParam) == wParam;
        }));
    }
};

class ControlBarTest : public testing::Test {
protected:
    // The buttons keep their GDI+ fonts as long as the bar object lives, which is past TearDown:
    // GDI+ stays up for the rest of the test program.
    static void SetUpTestSuite() { GdiPlusAcquire(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_library.Loaded());
        WNDCLASSW frameClass{};
        frameClass.lpfnWndProc = &FakeFrame::Procedure;
        frameClass.lpszClassName = L"LumenfoldBarTestFrame";
        // The class stays registered across cases, so a later registration fails while the earlier
        // class, with the same procedure, stays in use; the result is therefore not checked.
        RegisterClassW(&frameClass);
        m_frame = CreateWindowExW(0, frameClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 50, 50,
                                  1000, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_frame);
        ShowWindow(m_frame, SW_SHOWNOACTIVATE);
        ASSERT_TRUE(m_bar.CreateBar(m_frame, nullptr));
        // The owner is the window the bar sends its notices to; setting it to the fake frame is
        // what lets FakeFrame record them.
        m_bar.SetOwnerWindow(m_frame);
        SetWindowPos(m_bar.m_hWnd, nullptr, 0, 0, 1000, 30, SWP_NOZORDER | SWP_SHOWWINDOW);
        // Messages caused by creating and placing the bar are dropped, so every count in a test
        // starts at zero.
        FakeFrame::seen.clear();
    }
    void TearDown() override
    {
        m_bar.DestroyWindow();
        DestroyWindow(m_frame);
        FakeFrame::imageCount = FakeFrame::markedCount = FakeFrame::kiosk = 0;
        FakeFrame::filledSlot = 99;
        AppSettings::AutoHideTaskbar = 0;
    }

    static RECT RectIn(HWND child)
    {
        RECT rect{};
        GetWindowRect(child, &rect);
        // Both corners are mapped from screen coordinates into the parent's client coordinates, so
        // they compare directly with the layout's numbers.
        MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    HWND Control(int id) const { return GetDlgItem(m_bar.m_hWnd, id); }
    static void Pump()
    {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }

    const ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    RegistrySandbox m_sandbox;
    HWND m_frame = nullptr;
    CControlBar m_bar;
};

bool Checked(HMENU menu, UINT id)
{
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}
bool Grayed(HMENU menu, UINT id)
{
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}
}

TEST(ControlBarLayout, ScalesTheButtonsAndTextLinesWithTheDisplay)
{
    // Seven buttons, each 90 by 28; at scale 1 in a bar 30 high that gives y = 30 - 28 = 2, so the
    // buttons rest on the bottom edge.
    std::array<SIZE, 7> sizes{};
    sizes.fill(SIZE{90, 28});
    const ControlBarLayout at96 = LayOutControlBar(1000, 30, 1.0f, sizes, 13, 13);
    EXPECT_EQ(203, at96.buttons[2].x);
    EXPECT_EQ(2, at96.buttons[2].y);
    EXPECT_EQ(718, at96.nameLine.left);
    EXPECT_EQ(30 - 26 - 3, at96.nameLine.top);
    EXPECT_EQ(1000 - 6, at96.nameLine.right);
    EXPECT_EQ(30 - 13 - 1, at96.statusLine.top);
    EXPECT_EQ(1000 - 87, at96.hotArea.left);
    const ControlBarLayout at144 = LayOutControlBar(1600, 45, 1.5f, sizes, 13, 13);
    EXPECT_EQ(305, at144.buttons[2].x);
    EXPECT_EQ(1074, at144.nameLine.left);
}

TEST_F(ControlBarTest, TheTemplatesButtonsAndLinesSitAtTheirPlacesOnTheBottomEdge)
{
    // These are the left edges at scale 1, in the order of ids; the third, 203, matches the layout
    // function's result above.
    const int lefts[] = {4, 111, 203, 310, 417, 524, 616};
    const int ids[] = {1004, 1005, 1006, 1003, 1009, 1088, 1089};
    for (size_t i = 0; i < std::size(ids); ++i) {
        HWND button = Control(ids[i]);
        ASSERT_TRUE(button) << ids[i];
        const RECT r = RectIn(button);
        EXPECT_EQ(lefts[i], r.left) << ids[i];
        // The bottom of each button equals the bar's height of 30, so every button sits on the
        // bottom edge.
        EXPECT_EQ(30, r.bottom) << ids[i];
        EXPECT_EQ(BS_OWNERDRAW, GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK);
    }
    const RECT name = RectIn(Control(CControlBar::ID_NAME_LINE));
    const RECT status = RectIn(Control(CControlBar::ID_STATUS_LINE));
    EXPECT_EQ(718, name.left);
    EXPECT_EQ(994, name.right);
    EXPECT_EQ(29, status.bottom);
    // The name line ends two pixels above the top of the status line.
    EXPECT_EQ(status.top - 2, name.bottom);
    HWND hot = Control(CControlBar::ID_HOT_AREA);
    ASSERT_TRUE(hot);
    EXPECT_FALSE(IsWindowVisible(hot));
}

TEST_F(ControlBarTest, TheMenuChecksTheShownPanelsAndGraysWhatAnEmptyListCannotDo)
{
    AppSettings::AutoHideTaskbar = 1;
    FakeFrame::kiosk = 1;
    HMENU menu = nullptr;
    // The seam stands in for showing the popup: it keeps the menu, checks the alignment flag and
    // sends WM_INITMENUPOPUP to the owner as a shown menu would, so the bar sets checks and grays
    // with no menu waiting for a user.
    ScopedModalSeam seam(ModalSeam{.trackPopup = [&](HMENU shown, UINT flags, int, int, HWND owner) {
        menu = shown;
        EXPECT_EQ(static_cast<UINT>(TPM_BOTTOMALIGN), flags);
        SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(shown), 0);
        return TRUE;
    }});
    // The panel settings are globals; they are restored right after the menu is built, so later
    // cases see them unchanged.
    const DWORD shown[] = {AppSettings::ShowHistogram, AppSettings::ShowShootingData};
    AppSettings::ShowHistogram = 1;
    AppSettings::ShowShootingData = 0;
    SendMessageW(m_bar.m_hWnd, WM_CONTEXTMENU, 0, MAKELPARAM(300, 300));
    AppSettings::ShowHistogram = shown[0];
    AppSettings::ShowShootingData = shown[1];
    ASSERT_TRUE(menu);
    EXPECT_TRUE(Checked(menu, CControlBar::ID_AUTO_HIDE_TASKBAR));
    EXPECT_TRUE(Checked(menu, ID_KIOSK_MODE));
    EXPECT_TRUE(Checked(menu, ID_SHOW_HISTOGRAM));
    EXPECT_FALSE(Checked(menu, ID_SHOW_SHOOTING_DATA));
    // With the fake frame answering zero images and zero marks, every command that needs a list
    // entry is grayed.
    EXPECT_TRUE(Grayed(menu, ID_RELOAD_QUICK_SLOTS));
    EXPECT_TRUE(Grayed(menu, ID_TOGGLE_QUICK_SLOT_0 + 4));
    EXPECT_TRUE(Grayed(menu, ID_TOGGLE_MARK));
    EXPECT_TRUE(Grayed(menu, ID_GO_QUICK_SLOT_0));
    EXPECT_TRUE(Grayed(menu, ID_CLEAR_MARKS));
    // Pump delivers what the bar posted while building the menu, so its request to hide the slider
    // popup reaches the record.
    Pump();
    EXPECT_LT(FakeFrame::IndexOf(WM_APP_HIDE_SLIDER_POPUP, 0), FakeFrame::seen.size());

    // The second menu passes through the same seam, so menu names the new popup; five images, one
    // mark and filled slot 3 enable the list commands and check slot 3's toggle, while empty slot
    // 4 stays grayed.
    FakeFrame::imageCount = 5;
    FakeFrame::filledSlot = 3;
    FakeFrame::markedCount = 1;
    SendMessageW(m_bar.m_hWnd, WM_CONTEXTMENU, 0, MAKELPARAM(300, 300));
    EXPECT_FALSE(Grayed(menu, ID_RELOAD_QUICK_SLOTS));
    EXPECT_FALSE(Grayed(menu, ID_TOGGLE_MARK));
    EXPECT_FALSE(Grayed(menu, ID_GO_QUICK_SLOT_0 + 3));
    EXPECT_TRUE(Checked(menu, ID_TOGGLE_QUICK_SLOT_0 + 3));
    EXPECT_TRUE(Grayed(menu, ID_GO_QUICK_SLOT_0 + 4));
    EXPECT_FALSE(Checked(menu, ID_TOGGLE_QUICK_SLOT_0 + 4));
    EXPECT_FALSE(Grayed(menu, ID_PUBLISH));
}

TEST_F(ControlBarTest, AutoHideFlipsTheSettingWritesItAndAsksTheFrameForTheLayout)
{
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, AppSettings::KeyPath));
    SendMessageW(m_bar.m_hWnd, WM_COMMAND, CControlBar::ID_AUTO_HIDE_TASKBAR, 0);
    EXPECT_EQ(1u, AppSettings::AutoHideTaskbar);
    // value_or(7) yields a number the test never expects, so a missing value fails the check.
    EXPECT_EQ(1u, key.QueryDword(L"AutoHideTaskbar").value_or(7));
    Pump();
    // The bar handles the command itself: the frame gets one layout request and never the command.
    EXPECT_EQ(1u, FakeFrame::Count(WM_APP_APPLY_TASKBAR_LAYOUT, 0));
    EXPECT_EQ(0u, FakeFrame::Count(WM_COMMAND, CControlBar::ID_AUTO_HIDE_TASKBAR));
}

TEST_F(ControlBarTest, AHeldNextButtonRepeatsAndTheFrameHearsToIgnoreTheReleasingClick)
{
    HWND next = Control(ID_NAV_NEXT);
    SendMessageW(next, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    ASSERT_TRUE(m_bar.Button(2).IsPressed());
    EXPECT_EQ(0u, FakeFrame::Count(WM_COMMAND, ID_NAV_NEXT));
    // The timers are sent by hand instead of being waited for: the delay timer sends one command
    // and each interval timer one more, three in all before the release.
    SendMessageW(next, WM_TIMER, CImageButton::TIMER_REPEAT_DELAY, 0);
    EXPECT_EQ(1u, FakeFrame::Count(WM_COMMAND, ID_NAV_NEXT));
    SendMessageW(next, WM_TIMER, CImageButton::TIMER_REPEAT_INTERVAL, 0);
    SendMessageW(next, WM_TIMER, CImageButton::TIMER_REPEAT_INTERVAL, 0);
    EXPECT_EQ(3u, FakeFrame::Count(WM_COMMAND, ID_NAV_NEXT));
    SendMessageW(next, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    // The notice is a registered message, so registering the same name gives the test its number.
    const UINT ignore = RegisterWindowMessageW(L"WM_IGNORE_NEXT_CLICK");
    const size_t ignored = FakeFrame::IndexOf(ignore, ID_NAV_NEXT);
    ASSERT_LT(ignored, FakeFrame::seen.size());
    // Searching from the notice's index skips the three repeat commands sent before it.
    const size_t click = FakeFrame::IndexOf(WM_COMMAND, ID_NAV_NEXT, ignored);
    EXPECT_LT(click, FakeFrame::seen.size());  // the click comes after the notice
}

TEST_F(ControlBarTest, AHeldBookmarkStepKeepsItsReleasingClickAndAShortPressClicksOnce)
{
    HWND bookmarkNext = Control(ID_NEXT_BOOKMARK);
    SendMessageW(bookmarkNext, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageW(bookmarkNext, WM_TIMER, CImageButton::TIMER_REPEAT_DELAY, 0);
    SendMessageW(bookmarkNext, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    const UINT ignore = RegisterWindowMessageW(L"WM_IGNORE_NEXT_CLICK");
    // For a bookmark step the release sends its click without a notice: the one repeat from the
    // timer plus the releasing click make two.
    EXPECT_EQ(0u, FakeFrame::Count(ignore, ID_NEXT_BOOKMARK));
    EXPECT_EQ(2u, FakeFrame::Count(WM_COMMAND, ID_NEXT_BOOKMARK));

    HWND previous = Control(ID_NAV_PREVIOUS);
    SendMessageW(previous, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageW(previous, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(1u, FakeFrame::Count(WM_COMMAND, ID_NAV_PREVIOUS));
    EXPECT_EQ(0u, FakeFrame::Count(ignore, ID_NAV_PREVIOUS));

    // Space pressed on the button adds no command, so the count stays at the one from the short
    // press.
    SetFocus(previous);
    SendMessageW(previous, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(previous, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(1u, FakeFrame::Count(WM_COMMAND, ID_NAV_PREVIOUS));
}

TEST_F(ControlBarTest, FadesResumeFromTwiceWhatWasLeftAndTheFrameIsNeverDrawnInvisible)
{
    CImageButton& button = m_bar.Button(3);
    const DWORD t = 100000;
    button.AdvanceFade(CImageButton::StateHot, t);
    EXPECT_EQ(0u, button.FadeOpacity());
    EXPECT_EQ(255, button.AdvanceFade(CImageButton::StateHot, t + 166));  // 127 draws at full alpha
    EXPECT_EQ(127u, button.FadeOpacity());
    button.AdvanceFade(CImageButton::StateHot, t + 166 + 95);  // 127 + 73 = 200
    EXPECT_EQ(200u, button.FadeOpacity());
    // Turning back to normal starts from twice what the hot fade had left: 255 - 200 = 55, doubled
    // to 110.
    button.AdvanceFade(CImageButton::StateNormal, t + 261);
    EXPECT_EQ(110u, button.FadeOpacity());
    button.AdvanceFade(CImageButton::StateHot, t + 261 + 0);
    EXPECT_EQ(255u, button.FadeOpacity());  // from 110: 2 x 145 is past the top
    button.AdvanceFade(CImageButton::StatePressed, t + 300);
    EXPECT_EQ(CImageButton::StatePressed, button.CurrentState());
    EXPECT_EQ(255u, button.FadeOpacity());  // pressing switches at once
    EXPECT_EQ(0x80 + 16, CImageButton::CaptionAlpha(true, false, false, true));
    EXPECT_EQ(0xA0, CImageButton::CaptionAlpha(false, false, false, true));
    EXPECT_EQ(E_FAIL, button.SetAutoRepeat(true, 750, 0));
}

TEST_F(ControlBarTest, MovesOverTheBarAndItsLinesTellTheFrame)
{
    POINT onBar{100, 5};
    ClientToScreen(m_bar.m_hWnd, &onBar);
    ASSERT_TRUE(PlaceCursor({onBar.x, onBar.y}));
    // Without an owner window the bar tells nobody.
    m_bar.SetOwnerWindow(nullptr);
    SendMessageW(m_bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 5));
    SendMessageW(m_bar.m_hWnd, WM_MOUSELEAVE, 0, 0);
    // Without an owner, even a move over the status line tells the frame nothing.
    SendMessageW(Control(CControlBar::ID_STATUS_LINE), WM_MOUSEMOVE, 0, 0);
    Pump();
    EXPECT_EQ(0u, FakeFrame::Count(WM_APP_CONTROLBAR_MOUSE_ENTER, 0));
    EXPECT_EQ(0u, FakeFrame::Count(WM_APP_CONTROLBAR_MOUSE_LEAVE, 0));

    m_bar.SetOwnerWindow(m_frame);
    SendMessageW(m_bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 5));
    SendMessageW(m_bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(101, 5));
    SendMessageW(m_bar.m_hWnd, WM_MOUSELEAVE, 0, 0);
    SendMessageW(Control(CControlBar::ID_STATUS_LINE), WM_MOUSEMOVE, 0, 0);
    Pump();
    EXPECT_EQ(2u, FakeFrame::Count(WM_APP_CONTROLBAR_MOUSE_ENTER, 0));
    EXPECT_GE(FakeFrame::Count(WM_APP_CONTROLBAR_MOUSE_LEAVE, 0), 1u);
}

TEST_F(ControlBarTest, TheSliderButtonShowsWhenAskedTakesTheHandAndItsClickAsksForTheSlider)
{
    HWND area = Control(CControlBar::ID_HOT_AREA);
    ASSERT_TRUE(area);
    EXPECT_EQ(0, GetWindowLongPtrW(area, GWL_STYLE) & WS_VISIBLE) << "made hidden";
    // The sequence repeats equal calls, so showing twice or hiding twice must leave the same state
    // as a single call.
    for (bool show : {true, true, false, false, true}) {
        m_bar.ShowInfoWindow(show);
        EXPECT_EQ(show, IsWindowVisible(area) != FALSE) << show;
    }
    // Over the end of the status line it overlaps, the press is the slider button's.
    const RECT place = RectIn(area);
    const RECT status = RectIn(Control(CControlBar::ID_STATUS_LINE));
    ASSERT_LT(place.left, status.right);
    const POINT overBoth{(place.left + status.right) / 2, (status.top + status.bottom) / 2};
    // CWP_SKIPINVISIBLE ignores hidden children; with the area shown last, a point over both must
    // find the area rather than the status line.
    EXPECT_EQ(area, ChildWindowFromPointEx(m_bar.m_hWnd, overBoth, CWP_SKIPINVISIBLE));

    SetCursor(nullptr);
    // The cursor was cleared first, so the hand can only come from the area's own WM_SETCURSOR
    // handling, which returns nonzero once it has set the cursor.
    EXPECT_TRUE(SendMessageW(area, WM_SETCURSOR, reinterpret_cast<WPARAM>(area), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), GetCursor());
    HDC dc = GetDC(area);
    EXPECT_EQ(1, SendMessageW(area, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0)) << "nothing of its own is drawn";
    ReleaseDC(area, dc);

    // The record is cleared, so messages from the show and hide calls above cannot match in
    // IndexOf.
    FakeFrame::seen.clear();
    SendMessageW(area, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(area, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    const size_t click = FakeFrame::IndexOf(WM_COMMAND, ID_NAV_SLIDER);
    ASSERT_LT(click, FakeFrame::seen.size());
    EXPECT_EQ(BN_CLICKED, HIWORD(FakeFrame::seen[click].wParam)) << "a click, which the frame's slider command takes";
}
