/*
 * Tests the frame's answers to the control bar's WM_APP queries and a few simple commands:
 * clearing marks, checking for a current picture, Escape, kiosk mode, and focus. Each is driven by
 * a synchronous SendMessageW, so results are read as soon as the call returns.
 */
#include "tests/ui/FrameTest.h"
#include "Framework/ModalSeam.h"

namespace {
using FrameCommandsTest = FrameTest;

// PM_REMOVE takes the posted WM_CLOSE off the queue, so it is seen here and never reaches the
// frame.
bool ClosePosted(HWND frame)
{
    MSG close{};
    return PeekMessageW(&close, frame, WM_CLOSE, WM_CLOSE, PM_REMOVE);
}

TEST_F(FrameCommandsTest, TheControlBarsQuestionsAboutTheListAreAnsweredFromTheEngine)
{
    HWND frame = m_frame.m_hWnd;
    EXPECT_EQ(0, SendMessageW(frame, WM_APP_GET_IMAGE_COUNT, 0, 0));
    // With nothing listed and a slot number of 10, the query answers 0.
    EXPECT_EQ(0, SendMessageW(frame, WM_APP_QUERY_QUICK_SLOT, 10, 0)) << "no slot 10";
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"b.jpg", {L"a.jpg", L"b.jpg"}));
    EXPECT_EQ(2, SendMessageW(frame, WM_APP_GET_IMAGE_COUNT, 0, 0));

    CImageEngine& engine = m_frame.Engine();
    EXPECT_EQ(0, SendMessageW(frame, WM_APP_QUERY_QUICK_SLOT, 3, 0));
    {
        // The current entry is fetched before the list lock is taken, and the slot is set while
        // holding it.
        const EntryRef current = engine.GetCurrentEntry(true);
        CriticalSectionScope list(engine.ListLock());
        ASSERT_TRUE(engine.QuickSlots().SetQuickSlot(3, current.Get()));
    }
    EXPECT_EQ(1, SendMessageW(frame, WM_APP_QUERY_QUICK_SLOT, 3, 0));

    // Marking the current picture's group makes the marked count 1, and ID_CLEAR_MARKS takes it
    // back to 0.
    ASSERT_EQ(S_OK, engine.SetMarkedForGroup(engine.GetCurrentEntry(true).Get(), true));
    EXPECT_EQ(1, SendMessageW(frame, WM_APP_GET_MARKED_COUNT, 0, 0));
    SendMessageW(frame, WM_COMMAND, ID_CLEAR_MARKS, 0);
    EXPECT_EQ(0, SendMessageW(frame, WM_APP_GET_MARKED_COUNT, 0, 0));
}

TEST_F(FrameCommandsTest, CheckingForACurrentPictureBeepsOnlyWithoutOne)
{
    std::vector<UINT> beeps;
    ScopedModalSeam seam{ModalSeam{.messageBeep = [&](UINT type) {
        beeps.push_back(type);
        return TRUE;
    }}};
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_CHECK_CURRENT, 0);
    // Without a picture the check beeps with MB_ICONHAND. With one it stays silent, so the count
    // remains 1.
    EXPECT_EQ(std::vector<UINT>{MB_ICONHAND}, beeps);
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg"}));
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_CHECK_CURRENT, 0);
    EXPECT_EQ(1u, beeps.size());
}

TEST_F(FrameCommandsTest, EscapeClosesTheViewerOnlyWhenTheUserAllowsIt)
{
    HWND frame = m_frame.m_hWnd;
    AppSettings::EnableExitFromEscapeKey = 0;
    SendMessageW(frame, WM_COMMAND, ID_ESCAPE, 0);
    // With exit on Escape off, no close is posted. With it on, one is.
    EXPECT_FALSE(ClosePosted(frame));
    AppSettings::EnableExitFromEscapeKey = 1;
    SendMessageW(frame, WM_COMMAND, ID_ESCAPE, 0);
    EXPECT_TRUE(ClosePosted(frame));
    AppSettings::EnableExitFromEscapeKey = 0;
}

TEST_F(FrameCommandsTest, TheKioskQuestionFollowsTheModeAndFocusGoesOnToTheView)
{
    HWND frame = m_frame.m_hWnd;
    EXPECT_EQ(0, SendMessageW(frame, WM_APP_GET_KIOSK_MODE, 0, 0));
    m_frame.ToggleKioskMode();
    EXPECT_EQ(1, SendMessageW(frame, WM_APP_GET_KIOSK_MODE, 0, 0));
    m_frame.ToggleKioskMode();

    ShowWindow(frame, SW_SHOWNORMAL);
    SetFocus(frame);
    // Focus set on the frame ends up on the view window.
    EXPECT_EQ(m_frame.View().m_hWnd, GetFocus());
}
}
