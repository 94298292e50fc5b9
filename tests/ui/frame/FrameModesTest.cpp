#include "tests/ui/FrameTest.h"
#include "Viewer/core/LanguageLibrary.h"
#include "tests/support/MessageBoxRecorder.h"

namespace {
using FrameModesTest = FrameTest;

// Whether the frame's timer runs, leaving it running.
bool TimerRuns(HWND frame, UINT_PTR id)
{
    // Setting a running timer again restarts it; a timer that was not running is set and killed again.
    return KillTimer(frame, id) ? (SetTimer(frame, id, 60000, nullptr), true) : false;
}

TEST_F(FrameModesTest, AtMostOneModeRunsAndEachSwitchKeepsItsTimers)
{
    HWND frame = m_frame.m_hWnd;
    CFrameModes& modes = m_frame.Modes();
    const struct {
        WORD command;
        bool slideshow, track;
    } steps[] = {
        {ID_AUTO_MODE, true, false},  {ID_AUTO_MODE, false, false}, {ID_TRACK_MODE, false, true},
        {ID_AUTO_MODE, true, false},  {ID_TRACK_MODE, false, true}, {ID_TRACK_MODE, false, false},
    };
    for (const auto& step : steps) {
        SendMessageW(frame, WM_COMMAND, step.command, 0);
        EXPECT_EQ(step.slideshow, modes.IsSlideshowRunning()) << step.command;
        EXPECT_EQ(step.track, modes.IsTrackMode()) << step.command;
        EXPECT_EQ(step.slideshow, TimerRuns(frame, TIMER_FRAME_SLIDESHOW)) << step.command;
    }
}

TEST_F(FrameModesTest, TheScreenSaverWaitsWhileAModeShowsPictures)
{
    HWND frame = m_frame.m_hWnd;
    EXPECT_NE(-1, SendMessageW(frame, WM_SYSCOMMAND, SC_SCREENSAVE, 0)) << "no mode runs";
    for (const WORD command : {ID_AUTO_MODE, ID_TRACK_MODE, ID_DEVICE_MODE}) {
        SendMessageW(frame, WM_COMMAND, command, 0);
        ASSERT_TRUE(m_frame.Modes().AnyModeRunning()) << command;
        EXPECT_EQ(-1, SendMessageW(frame, WM_SYSCOMMAND, SC_SCREENSAVE, 0)) << command;
        SendMessageW(frame, WM_COMMAND, command, 0);
        ASSERT_FALSE(m_frame.Modes().AnyModeRunning()) << command;
        EXPECT_NE(-1, SendMessageW(frame, WM_SYSCOMMAND, SC_SCREENSAVE, 0)) << command;
    }
}

TEST_F(FrameModesTest, EndingTrackModeForgetsTheFileWaitingForItsOpen)
{
    HWND frame = m_frame.m_hWnd;
    SendMessageW(frame, WM_COMMAND, ID_TRACK_MODE, 0);
    SendMessageW(frame, WM_APP_OPEN_FILE_DEFERRED, 1, reinterpret_cast<LPARAM>(SysAllocString(L"C:\\shoot\\a")));
    SendMessageW(frame, WM_COMMAND, ID_AUTO_MODE, 0);
    EXPECT_FALSE(TimerRuns(frame, TIMER_FRAME_DEFERRED_OPEN));
    SendMessageW(frame, WM_TIMER, TIMER_FRAME_DEFERRED_OPEN, 0);
    // The slideshow may post its own commands; none of them is the open by the waiting name.
    constexpr LPARAM kByPendingName = -2;
    MSG posted{};
    while (PeekMessageW(&posted, frame, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        EXPECT_FALSE(LOWORD(posted.wParam) == ID_NAV_NEXT && posted.lParam == kByPendingName) << "nothing is opened";
    m_frame.Modes().StopSlideshow();
    EXPECT_FALSE(m_frame.Modes().AnyModeRunning());
}

// A network share does not report its new files reliably enough to follow a camera: track mode does
// not start there, and the mode that runs goes on. Track mode that runs ends there all the same.
TEST_F(FrameModesTest, TrackModeIsRefusedOnANetworkFolderAndEndsThereAsAnywhere)
{
    HWND frame = m_frame.m_hWnd;
    HWND view = m_frame.View().m_hWnd;
    CFrameModes& modes = m_frame.Modes();
    MessageBoxRecorder boxes;
    const std::wstring share = L"\\\\server\\pictures\\shoot";
    SendMessageW(frame, WM_COMMAND, ID_AUTO_MODE, 0);
    m_frame.SetImageFolderPath(share.c_str());
    SetTimer(view, CImageView::TIMER_CURSOR_HIDE, 60000, nullptr);  // a resting cursor about to be hidden
    SendMessageW(frame, WM_COMMAND, ID_TRACK_MODE, 0);
    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_EQ(frame, boxes.calls[0].owner);
    EXPECT_EQ(LoadUiString(10089), boxes.calls[0].text);
    EXPECT_EQ(LoadUiString(10088), boxes.calls[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK), boxes.calls[0].type);
    EXPECT_FALSE(TimerRuns(view, CImageView::TIMER_CURSOR_HIDE)) << "the cursor is shown for the box";
    EXPECT_FALSE(modes.IsTrackMode());
    EXPECT_TRUE(modes.IsSlideshowRunning()) << "the slideshow goes on";
    EXPECT_TRUE(TimerRuns(frame, TIMER_FRAME_SLIDESHOW));

    m_frame.SetImageFolderPath(m_folder.Path().c_str());
    SendMessageW(frame, WM_COMMAND, ID_TRACK_MODE, 0);
    ASSERT_TRUE(modes.IsTrackMode());
    m_frame.SetImageFolderPath(share.c_str());
    SendMessageW(frame, WM_COMMAND, ID_TRACK_MODE, 0);
    EXPECT_FALSE(modes.IsTrackMode());
    EXPECT_EQ(1u, boxes.calls.size()) << "no box for the end";
}
}
