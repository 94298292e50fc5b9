/*
 * Checks the view's mouse and keyboard handling. The helpers PanStep, KeepAnchorFromEdges and
 * ArrowKeyStep are checked against tables of cases. A fixture then builds the main frame with a
 * 600 x 300 view over one listed 2400 x 1200 picture, and installs a ViewInputSeam so that the
 * view reads cursor position and key state from test fields, while its cursor moves and show/hide
 * calls land in m_moves and m_shown. Tests drive the view with SendMessageW, OnKeyDown and
 * OnInputTimer, then read the view's state or drain the frame's queue with FrameGot to see what
 * the view posted.
 */
#include "Viewer/ui/view/ViewInput.h"
#include "Framework/MessageLoop.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/ui/frame/MainFrame.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedComApartment.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/support/TestPaths.h"
#include <gmock/gmock.h>
#include <map>
#include <vector>

namespace {

struct PanStepCase {
    int distance;
    float ratio;
    float acceleration;
    int step;
};

// Each row is a move of distance pixels, a picture-to-screen ratio and an acceleration factor; the
// {5, 3, 1} row follows the first row's rule: (4 x 2 x 1 x 0.1 + 1) x 5 + 0.5 truncates to 9, and
// acceleration 2 doubles the speed term to (5.4 + 1) x 10 = 64.
TEST(PanStepTest, GrowsWithTheRatioAndTheSpeedOfTheMove)
{
    const PanStepCase cases[] = {
        {10, 4.0f, 1.0f, 37},  // trunc((9 x 3 x 1 x 0.1 + 1) x 10 + 0.5)
        {1, 4.0f, 1.0f, 1},    // one-pixel moves are never accelerated
        {10, 1.0f, 1.0f, 10},  // Shift, or a picture shown at its size
        {20, 4.0f, 1.0f, 80},  // the speed term stops growing at 11 pixels
        {5, 3.0f, 1.0f, 9},
        {10, 4.0f, 0.0f, 10},  // no acceleration
        {10, 4.0f, 2.0f, 64},
    };
    for (const PanStepCase& c : cases) {
        EXPECT_EQ(c.step, PanStep(c.distance, c.ratio, c.acceleration)) << c.distance << " " << c.ratio << " " << c.acceleration;
    }
}

// On the 1920 x 1080 primary monitor, x 1900 is pulled to 1920 - 64 = 1856 and y 1070 to 1080 - 64
// = 1016, and a point already 64 or more inside is kept; the monitor to the left shows the rule
// holding at negative coordinates, with -1915 becoming -1920 + 64.
TEST(KeepAnchorFromEdgesTest, MovesTheAnchorAtLeast64PixelsInsideTheMonitor)
{
    const RECT primary{0, 0, 1920, 1080};
    const RECT left{-1920, 0, 0, 1080};
    const struct {
        POINT anchor;
        // A reference to one of the two local rectangles above, which outlive the loop.
        const RECT& monitor;
        POINT kept;
    } cases[] = {{{10, 300}, primary, {64, 300}},
                 {{1900, 1070}, primary, {1856, 1016}},
                 {{500, 500}, primary, {500, 500}},
                 {{-1915, 2}, left, {-1856, 64}}};
    for (const auto& c : cases) {
        const POINT kept = KeepAnchorFromEdges(c.anchor, c.monitor);
        EXPECT_EQ(c.kept.x, kept.x) << c.anchor.x;
        EXPECT_EQ(c.kept.y, kept.y) << c.anchor.y;
    }
}

// With a 1000-pixel extent, no modifier gives 1000 / 30 = 33, Shift a third, Control all 1000, and
// Control with Shift a third, so Shift wins over Control; a 20-pixel or empty extent still steps
// 1.
TEST(ArrowKeyStepTest, IsAThirtiethAThirdOrAllOfTheClientAndAtLeastOnePixel)
{
    const struct {
        int extent;
        bool control, shift;
        int step;
    } cases[] = {{1000, false, false, 33}, {1000, false, true, 333}, {1000, true, false, 1000},
                 {1000, true, true, 333},  {20, false, false, 1},    {0, true, false, 1}};
    for (const auto& c : cases) EXPECT_EQ(c.step, ArrowKeyStep(c.extent, c.control, c.shift)) << c.extent;
}

// The frame with its view over a list of one picture; the desktop's cursor and key state are this
// test's, and the view's show and hide calls are counted instead of reaching the real counter.
class ViewInputTest : public testing::Test {
protected:
    // The window must exist before it is sized and its screen rectangle taken, and the list holds
    // one file before the picture is shown, so presses in the tests act over a listed picture.
    void SetUp() override
    {
        ASSERT_TRUE(m_library.Loaded());
        RegisterMessageLoop(&m_loop);
        ASSERT_TRUE(m_frame.CreateMainWindow());
        // Positions are relative to the frame; m_viewScreen keeps the resulting screen rectangle
        // for ViewPoint.
        MoveWindow(View().m_hWnd, 0, 0, 600, 300, FALSE);
        GetWindowRect(View().m_hWnd, &m_viewScreen);
        m_frame.Engine().PrepareList(L"*.jpg");
        ASSERT_TRUE(m_frame.Engine().AddFileToList(m_folder.File(L"a.jpg").c_str(), FILETIME{}, false));
        // Tests change some of these again; only the magnifier and auto-hide settings are set back
        // in TearDown.
        AppSettings::RightClickMagnifier = 200;
        AppSettings::HideZoomMouseCursor = 1;
        AppSettings::AutoHideMouseCursor = 0;
        AppSettings::AutoHideTaskbar = 0;
        AppSettings::SmartMouseAcceleration = 100;
        // Not owned, so it counts as a listed picture; 2400 x 1200 in the 600 x 300 client gives a
        // fit ratio of four.
        ShowPicture(2400, 1200, false);
    }
    void TearDown() override
    {
        // Actual size is turned off before the frame is destroyed, because the arrow key test
        // leaves it on.
        View().SetActualSize(false);
        m_frame.DestroyWindow();
        UnregisterMessageLoop();
        AppSettings::RightClickMagnifier = 300;
        AppSettings::AutoHideMouseCursor = 1;
    }

    CImageView& View() { return m_frame.View(); }
    void ShowPicture(int width, int height, bool owns)
    {
        // No pixel data is given: for input, only the size and the ownership flag matter.
        View().SetImage(width, height, nullptr, nullptr, 0, nullptr, nullptr, nullptr, owns, nullptr);
    }
    // Lays out the view as a paint would.
    void Layout()
    {
        RECT client{}, source{};
        bool upscaled = false;
        GetClientRect(View().m_hWnd, &client);
        View().LayoutImage(source, client, upscaled);
    }
    // Both parameters are zero: the view takes the position from the seam's cursor, not from
    // lParam.
    void Send(UINT message) { SendMessageW(View().m_hWnd, message, 0, 0); }
    void MoveTo(POINT p)
    {
        m_cursor = p;
        Send(WM_MOUSEMOVE);
    }
    // Whether the frame's queue held message (and takes it out).
    bool FrameGot(UINT message, WPARAM wParam = 0)
    {
        MSG msg{};
        bool got = false;
        while (PeekMessageW(&msg, m_frame.m_hWnd, message, message, PM_REMOVE)) got |= msg.wParam == wParam;
        return got;
    }
    // Converts a client point of the view to screen coordinates, which the seam's cursor uses.
    POINT ViewPoint(LONG x, LONG y) const { return {m_viewScreen.left + x, m_viewScreen.top + y}; }

    const ScopedComApartment m_apartment;
    const ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    RegistrySandbox m_sandbox;
    TempFolder m_folder;
    MessageLoop m_loop;
    // Members are built in declaration order and destroyed in reverse, so the frame goes before
    // the message loop and resources it relies on.
    CMainFrame m_frame{false, false};
    RECT m_viewScreen{};
    POINT m_cursor{};
    std::vector<POINT> m_moves;
    int m_shown = 0;  // net ShowCursor count of the view
    // operator[] inserts false for a key never set, so such a key reads as not held.
    std::map<int, bool> m_keys;
    // Declared last, so the fields its lambdas capture are built before it and destroyed after it.
    // The callbacks read the cursor, set it (recorded, and stored so the next read sees it), add
    // to the show count and return the running total, and report a held key with the high bit
    // 0x8000.
    ScopedViewInputSeam m_seam{ViewInputSeam{
        [this] { return m_cursor; },
        [this](POINT p) {
            m_moves.push_back(p);
            m_cursor = p;
        },
        [this](bool show) { return m_shown += show ? 1 : -1; },
        [this](int key) -> SHORT { return m_keys[key] ? SHORT(0x8000) : SHORT(0); }}};
};

TEST_F(ViewInputTest, HoldingTheLeftButtonZoomsOneToOneAroundTheCursorAndDraggingPansTheHiddenCursor)
{
    Layout();  // fit: 600 x 300, four picture pixels to one
    m_cursor = ViewPoint(450, 150);
    Send(WM_LBUTTONDOWN);
    // The press also tells the frame the user is active.
    EXPECT_TRUE(FrameGot(WM_APP_USER_ACTIVITY));
    EXPECT_TRUE(View().IsDragging());
    EXPECT_TRUE(View().IsLeftZoom());
    // One hide call for the drag, since HideZoomMouseCursor is on.
    EXPECT_EQ(-1, m_shown);
    EXPECT_EQ(450, View().PanX());  // trunc(150 x 4) - 150: the picture point under the cursor stays
    EXPECT_EQ(0, View().PanY());

    const POINT anchor = m_cursor;
    // Ten pixels right at ratio 4 with acceleration 1: PanStep(10, 4, 1) = 37, taken off PanX.
    MoveTo({anchor.x + 10, anchor.y});
    EXPECT_EQ(450 - 37, View().PanX());
    EXPECT_EQ(anchor.x, m_cursor.x);  // put back on the anchor
    // Shift makes the ratio 1: ten pixels left adds 10, and one pixel down gives PanStep(1, ...) =
    // 1, taken off PanY.
    m_keys[VK_SHIFT] = true;
    MoveTo({anchor.x - 10, anchor.y + 1});
    EXPECT_EQ(450 - 37 + 10, View().PanX());
    EXPECT_EQ(-1, View().PanY());

    // Releasing ends the zoom, shows the cursor again and returns to fit with the pan cleared.
    Send(WM_LBUTTONUP);
    EXPECT_FALSE(View().IsDragging());
    EXPECT_FALSE(View().IsLeftZoom());
    EXPECT_EQ(0, m_shown);
    EXPECT_EQ(0, View().PanX());
}

TEST_F(ViewInputTest, InvertedScrollingMovesThePictureTheOtherWay)
{
    // The visible cursor keeps the move under the test's control, since the view does not put it
    // back on the anchor.
    AppSettings::EnableInvertedZoomScrolling = 1;
    AppSettings::HideZoomMouseCursor = 0;
    Layout();
    m_cursor = ViewPoint(300, 150);
    Send(WM_LBUTTONDOWN);
    const int start = View().PanX();
    MoveTo({m_cursor.x + 10, m_cursor.y});
    // Set back before the checks, so a failed expectation cannot leave inverted scrolling on for
    // later tests.
    AppSettings::EnableInvertedZoomScrolling = 0;
    EXPECT_EQ(start + 37, View().PanX());
    EXPECT_TRUE(m_moves.empty());  // a visible cursor is never moved
    Send(WM_LBUTTONUP);
    EXPECT_EQ(0, m_shown);
}

TEST_F(ViewInputTest, APressWithoutAListedPictureOnlyTellsTheFrameTheUserIsActive)
{
    ShowPicture(72, 100, true);  // the placeholder
    Send(WM_LBUTTONDOWN);
    EXPECT_TRUE(FrameGot(WM_APP_USER_ACTIVITY));
    EXPECT_FALSE(View().IsDragging());
    EXPECT_FALSE(View().IsLeftZoom());

    // A listed picture, but with the magnifier set to 0 a right press only reports activity and
    // leaves the cursor count alone.
    ShowPicture(2400, 1200, false);
    AppSettings::RightClickMagnifier = 0;
    Send(WM_RBUTTONDOWN);
    EXPECT_TRUE(FrameGot(WM_APP_USER_ACTIVITY));
    EXPECT_FALSE(View().IsMagnifier());
    EXPECT_FALSE(View().IsDragging());
    EXPECT_EQ(0, m_shown);
}

TEST_F(ViewInputTest, ARightPressDuringALeftZoomKeepsTheDragAndItsReleaseReturnsToTheLeftZoom)
{
    Layout();
    m_cursor = ViewPoint(300, 150);
    Send(WM_LBUTTONDOWN);
    Send(WM_RBUTTONDOWN);
    EXPECT_TRUE(View().IsMagnifier());
    EXPECT_EQ(-1, m_shown);  // one drag, one hidden cursor
    // The key-state seam reports the left button held, under whichever virtual key the system's
    // button swap maps to the logical left button.
    m_keys[GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON] = true;
    // Releasing the right button while the left is still held returns to the left zoom without
    // ending the drag.
    Send(WM_RBUTTONUP);
    EXPECT_FALSE(View().IsMagnifier());
    EXPECT_TRUE(View().IsLeftZoom());
    EXPECT_TRUE(View().IsDragging());
    Send(WM_LBUTTONUP);
    EXPECT_FALSE(View().IsDragging());
    EXPECT_EQ(0, m_shown);
}

TEST_F(ViewInputTest, AnAnchorNearTheScreenEdgeIsMovedInsideAndTheCursorComesBackAfterTheDrag)
{
    MONITORINFO monitor{sizeof monitor};
    GetMonitorInfoW(MonitorFromWindow(View().m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
    // Ten pixels in from the monitor's left edge: the press moves the cursor once, to left + 64,
    // and the release moves it back to the start.
    const POINT start{monitor.rcMonitor.left + 10, monitor.rcMonitor.top + 100};
    m_cursor = start;
    Send(WM_LBUTTONDOWN);
    ASSERT_EQ(1u, m_moves.size());
    EXPECT_EQ(monitor.rcMonitor.left + 64, m_moves[0].x);
    EXPECT_EQ(start.y, m_moves[0].y);
    Send(WM_LBUTTONUP);
    ASSERT_EQ(2u, m_moves.size());
    EXPECT_EQ(start.x, m_moves[1].x);
}

TEST_F(ViewInputTest, ArrowKeysPanOnlyInTheZoomStatesByAThirtiethAThirdOrAWholeClient)
{
    // In fit, the arrow is not handled, which leaves it to the frame's navigation.
    EXPECT_FALSE(View().OnKeyDown(VK_RIGHT));  // fit: the frame's navigation keys
    View().SetActualSize(true);
    EXPECT_FALSE(View().OnKeyDown(VK_SPACE));
    // At actual size, the step is a thirtieth of the 600-pixel client width: 20.
    EXPECT_TRUE(View().OnKeyDown(VK_RIGHT));
    EXPECT_EQ(20, View().PanX());
    m_keys[VK_SHIFT] = true;
    EXPECT_TRUE(View().OnKeyDown(VK_LEFT));
    EXPECT_EQ(20 - 200, View().PanX());
    m_keys[VK_SHIFT] = false;
    m_keys[VK_CONTROL] = true;
    // Control steps a whole client height: 300.
    EXPECT_TRUE(View().OnKeyDown(VK_DOWN));
    EXPECT_EQ(300, View().PanY());
    // A 1200-pixel picture in a 300-pixel client can pan (1200 - 300) / 2 = 450 from centre, so
    // 300 stays, while the second step's 600 is cut back to 450 by the next layout.
    Layout();  // the next layout keeps the pan inside the picture
    EXPECT_EQ(300, View().PanY());
    EXPECT_TRUE(View().OnKeyDown(VK_DOWN));
    Layout();
    EXPECT_EQ(450, View().PanY());

    // A 500 x 200 picture fits the client at actual size, so the key is handled but the pan stays
    // 0.
    ShowPicture(500, 200, false);  // fits: handled, nothing moves
    EXPECT_TRUE(View().OnKeyDown(VK_UP));
    EXPECT_EQ(0, View().PanY());
}

TEST_F(ViewInputTest, AStillCursorIsHiddenAfterItsRestAndShownByTheNextMove)
{
    AppSettings::AutoHideMouseCursor = 1;
    MoveTo(ViewPoint(100, 100));
    // The cursor is one pixel off in each axis when the timer fires, which still counts as
    // resting.
    m_cursor = ViewPoint(101, 101);
    View().OnInputTimer(CImageView::TIMER_CURSOR_HIDE);
    EXPECT_TRUE(View().IsCursorHidden());
    EXPECT_EQ(-1, m_shown);
    MoveTo(ViewPoint(102, 100));  // within 2 pixels: stays hidden
    EXPECT_TRUE(View().IsCursorHidden());
    MoveTo(ViewPoint(105, 100));
    EXPECT_FALSE(View().IsCursorHidden());
    EXPECT_EQ(0, m_shown);

    // The cursor has moved 10 pixels by the time the timer fires, so the cursor stays shown.
    MoveTo(ViewPoint(200, 100));  // moved away before the timer: not hidden
    m_cursor = ViewPoint(210, 100);
    View().OnInputTimer(CImageView::TIMER_CURSOR_HIDE);
    EXPECT_FALSE(View().IsCursorHidden());
}

TEST_F(ViewInputTest, RestInTheBottomBandShowsTheControlBarAndRestElsewhereIsUserActivity)
{
    AppSettings::AutoHideTaskbar = 1;
    // Five pixels above the bottom of the 300-pixel view, inside the band that brings up the
    // control bar.
    MoveTo(ViewPoint(100, 295));
    View().OnInputTimer(CImageView::TIMER_BAR_SHOW);
    // The bar is asked for as a WM_COMMAND to the frame, with ID_TOGGLE_TASKBAR in wParam.
    EXPECT_TRUE(FrameGot(WM_COMMAND, ID_TOGGLE_TASKBAR));

    MoveTo(ViewPoint(100, 100));
    m_cursor = ViewPoint(102, 100);  // more than a pixel away when the timer fires
    View().OnInputTimer(CImageView::TIMER_USER_ACTIVITY);
    EXPECT_FALSE(FrameGot(WM_APP_USER_ACTIVITY));
    // The cursor stays at 150, 100 when the timer fires, so the rest counts as user activity.
    MoveTo(ViewPoint(150, 100));
    View().OnInputTimer(CImageView::TIMER_USER_ACTIVITY);
    // Set back before the last check, so a failure cannot leave the setting on.
    AppSettings::AutoHideTaskbar = 0;
    EXPECT_TRUE(FrameGot(WM_APP_USER_ACTIVITY));
}

// The context menus asked for on this thread while a hook is installed.
struct ContextMenuRecorder {
    static inline int asked = 0;
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        // A WH_CALLWNDPROC hook sees each message sent on the thread before the window procedure
        // does; lParam points to a CWPSTRUCT.
        if (code == HC_ACTION && reinterpret_cast<const CWPSTRUCT*>(lParam)->message == WM_CONTEXTMENU) ++asked;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};

TEST_F(ViewInputTest, ARightReleaseNeverAsksForAContextMenuWhateverTheMagnifierSetting)
{
    // A thread hook on the test's own thread needs no module handle.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &ContextMenuRecorder::Hook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    for (DWORD magnifier : {0u, 200u}) {
        AppSettings::RightClickMagnifier = magnifier;
        ContextMenuRecorder::asked = 0;
        m_cursor = ViewPoint(300, 150);
        Send(WM_RBUTTONDOWN);
        // The release carries the client point in lParam, as a real right-button release would.
        SendMessageW(View().m_hWnd, WM_RBUTTONUP, 0, MAKELPARAM(300, 150));
        EXPECT_EQ(0, ContextMenuRecorder::asked) << magnifier;
        EXPECT_FALSE(View().IsMagnifier()) << magnifier;
    }
    UnhookWindowsHookEx(hook);
}

}  // namespace

// Leaving the frame or entering the control bar gives the hidden cursor back, and no rest noted
// before either hides it again.
TEST_F(ViewInputTest, LeavingTheFrameOrEnteringTheBarShowsTheCursorAndForgetsTheRest)
{
    AppSettings::AutoHideMouseCursor = 1;
    // Each pass first rests and hides the cursor, then sends the message to the frame rather than
    // to the view.
    for (UINT message : {UINT(WM_NCMOUSELEAVE), UINT(WM_APP_CONTROLBAR_MOUSE_ENTER)}) {
        MoveTo(ViewPoint(100, 100));
        View().OnInputTimer(CImageView::TIMER_CURSOR_HIDE);
        ASSERT_TRUE(View().IsCursorHidden());
        SendMessageW(m_frame.m_hWnd, message, 0, 0);
        EXPECT_FALSE(View().IsCursorHidden()) << message;
        EXPECT_EQ(0, m_shown) << message;
        // With the rest forgotten, the timer firing again finds nothing to hide.
        View().OnInputTimer(CImageView::TIMER_CURSOR_HIDE);
        EXPECT_FALSE(View().IsCursorHidden()) << "the rest position was forgotten: " << message;
    }
}
