/*
 * Tests device mode using fake devices that the ScopedDevicePlatform seam puts in place of the
 * platform. The tests cover switching between slideshow, track and device modes with their timers
 * and watch, and the poll countdown. They also cover a camera picture being copied into the open
 * folder, device removal, and the import folder query. The rest check the status line and bar, the
 * bar menu's checks, closing while the watch is stuck inside a camera call, and the real platform
 * failing. Poll ticks are sent to the frame directly instead of waiting for its timer.
 */
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/engine/devices/FakeDevices.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/CursorPlacement.h"
#include "tests/support/HangBound.h"
#include "tests/support/ScopedSetting.h"
#include "tests/ui/frame/ProcessEndStandIn.h"
#include "tests/ui/FrameTest.h"
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {
// Whether the frame's timer runs, leaving it running.
bool TimerRuns(HWND frame, UINT_PTR id)
{
    // KillTimer succeeds only if the timer existed. It is then restarted with a 60-second period
    // so it cannot fire mid-test, and the comma expression yields true.
    return KillTimer(frame, id) ? (SetTimer(frame, id, 60000, nullptr), true) : false;
}

std::string ReadAll(const std::wstring& path)
{
    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class FrameDeviceModeTest : public FrameTest {
protected:
    void TearDown() override
    {
        // The frame's own teardown stops the watch; transfers it started end before the fakes go.
        if (m_frame.Modes().IsDeviceMode()) SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_DEVICE_MODE, 0);
        for (int i = 0; i < 500 && m_frame.Modes().DeviceWatcher().PendingTransfers() > 0; ++i) PumpFor(10);
        FrameTest::TearDown();
    }

    // Device mode on, with the watch available and its devices connected.
    void StartDeviceMode()
    {
        SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_DEVICE_MODE, 0);
        ASSERT_TRUE(m_frame.Modes().IsDeviceMode());
        CDeviceWatcher& watcher = m_frame.Modes().DeviceWatcher();
        // Waits up to 5 seconds for the watch to become available, then sends one poll tick by
        // hand so the devices connect.
        for (int i = 0; i < 500 && !watcher.IsAvailable(); ++i) Sleep(10);
        SendMessageW(m_frame.m_hWnd, WM_TIMER, TIMER_FRAME_DEVICE_POLL, 0);
    }

    FakeDeviceWorld m_world;
    // Declared after m_world, so the seam is destroyed before the world it points into.
    ScopedDevicePlatform m_seam{m_world.Platform()};
};

TEST_F(FrameDeviceModeTest, EachSwitchLeavesAtMostOneModeWithItsTimersAndWatch)
{
    HWND frame = m_frame.m_hWnd;
    CFrameModes& modes = m_frame.Modes();
    const struct {
        WORD command;
        bool slideshow, track, device;
    } steps[] = {
        {ID_DEVICE_MODE, false, false, true}, {ID_AUTO_MODE, true, false, false},  {ID_DEVICE_MODE, false, false, true},
        {ID_TRACK_MODE, false, true, false},  {ID_DEVICE_MODE, false, false, true}, {ID_DEVICE_MODE, false, false, false},
        {ID_TRACK_MODE, false, true, false},  {ID_TRACK_MODE, false, false, false}, {ID_AUTO_MODE, true, false, false},
        {ID_TRACK_MODE, false, true, false},  {ID_AUTO_MODE, true, false, false},   {ID_AUTO_MODE, false, false, false},
    };
    // For each step the test checks three things. Only one mode may run. The slideshow and poll
    // timers run only with their modes. The device countdown is 90 in device mode and -1
    // otherwise. A mode's own command turns it off, and another mode's command replaces it.
    for (const auto& step : steps) {
        SendMessageW(frame, WM_COMMAND, step.command, 0);
        EXPECT_EQ(step.slideshow, modes.IsSlideshowRunning()) << step.command;
        EXPECT_EQ(step.track, modes.IsTrackMode()) << step.command;
        EXPECT_EQ(step.device, modes.IsDeviceMode()) << step.command;
        EXPECT_EQ(step.slideshow, TimerRuns(frame, TIMER_FRAME_SLIDESHOW)) << step.command;
        EXPECT_EQ(step.device, TimerRuns(frame, TIMER_FRAME_DEVICE_POLL)) << step.command;
        EXPECT_EQ(step.device, modes.DeviceWatcher().Running()) << step.command;
        EXPECT_EQ(step.device ? 90 : -1, modes.DeviceCountdown()) << step.command;
    }
}

TEST_F(FrameDeviceModeTest, TurningDeviceModeOffEndsThePollAndNoBoxFollows)
{
    const MessageBoxRecorder boxes;
    // The fake manager fails to be created, but device mode is turned off at once. Pumping for 1.3
    // seconds then shows no box arrives late.
    m_world.managerFailure = REGDB_E_CLASSNOTREG;
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_DEVICE_MODE, 0);
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_DEVICE_MODE, 0);
    EXPECT_FALSE(TimerRuns(m_frame.m_hWnd, TIMER_FRAME_DEVICE_POLL));
    EXPECT_EQ(-1, m_frame.Modes().DeviceCountdown());
    PumpFor(1300);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(FrameDeviceModeTest, AWatchThatNeverBecomesAvailableEndsDeviceModeAfterItsCountdown)
{
    const MessageBoxRecorder boxes;
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_DEVICE_MODE, 0);
    // A watch that is not available and has no failure to report: only the countdown decides.
    m_frame.Modes().DeviceWatcher().Stop();
    for (int tick = 0; tick <= 90; ++tick) {
        ASSERT_TRUE(m_frame.Modes().IsDeviceMode()) << tick;
        SendMessageW(m_frame.m_hWnd, WM_TIMER, TIMER_FRAME_DEVICE_POLL, 0);
    }
    EXPECT_FALSE(m_frame.Modes().IsDeviceMode());
    ASSERT_EQ(1u, boxes.calls.size());
    // Exactly one box is shown, with text string 10057 and caption string 10055.
    EXPECT_EQ(LoadUiString(10057), boxes.calls[0].text) << "Windows 6 and later";
    EXPECT_EQ(LoadUiString(10055), boxes.calls[0].caption);
}

TEST_F(FrameDeviceModeTest, ANewPictureOnTheCameraIsCopiedListedAndShown)
{
    const MessageBoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg"}));
    const TempFolder elsewhere;
    const std::wstring source = elsewhere.File(L"source.png");
    // The camera object holds a real PNG's bytes, so the copied file can be compared byte for
    // byte.
    WriteTestPicture(source, GUID_ContainerFormatPng, {PlainFrame(8, 8, Rgba{1, 2, 3, 255})});
    const std::string picture = ReadAll(source);
    const auto camera = m_world.AddCamera(L"usb#1", L"Alpha");
    camera->objects[L"o1"] = {picture};
    StartDeviceMode();
    ASSERT_EQ(1u, m_frame.Modes().DeviceWatcher().CountDevicesWithContent());
    // The copy is named after the object's file name, and the entry's base path leaves out the
    // extension.
    ASSERT_EQ(S_OK, m_world.RaiseObjectAdded(*camera, L"o1", L"", L"IMG_0001.PNG"));
    CImageEngine& engine = m_frame.Engine();
    const std::wstring expected = m_folder.File(L"IMG_0001");
    // Polls for up to 5 seconds until the new picture is current.
    for (int i = 0; i < 500; ++i) {
        PumpFor(10);
        EntryRef current = engine.GetCurrentEntry(true);
        if (current && current->CopyName().basePath == expected) break;
    }
    EXPECT_EQ(picture, ReadAll(m_folder.File(L"IMG_0001.PNG")));
    // The copy is listed beside a.jpg, giving two entries.
    EXPECT_EQ(2u, engine.GetEntryCount());
    EntryRef current = engine.GetCurrentEntry(true);
    ASSERT_TRUE(current);
    EXPECT_EQ(expected, current->CopyName().basePath);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(FrameDeviceModeTest, ARemovedDeviceLosesItsRecord)
{
    const auto camera = m_world.AddCamera(L"usb#1", L"Alpha");
    StartDeviceMode();
    ASSERT_EQ(1u, m_frame.Modes().DeviceWatcher().CountDevicesWithContent());
    SendMessageW(m_frame.m_hWnd, WM_APP_DEVICE_REMOVED, 0, reinterpret_cast<LPARAM>(SysAllocString(L"usb#1")));
    EXPECT_EQ(0u, m_frame.Modes().DeviceWatcher().CountDevicesWithContent());
    // Every cookie the camera handed out on advise was given back on removal.
    EXPECT_EQ(camera->adviseCookies, camera->unadvisedCookies);
}

TEST_F(FrameDeviceModeTest, TheImportFolderIsTheOpenFolderOrOneTheUserChooses)
{
    BSTR answer = nullptr;
    std::vector<std::wstring> browses;
    bool choose = false;
    const ScopedModalSeam seam(ModalSeam{
        .browseForFolder = [&](HWND, const wchar_t*, UINT, const wchar_t*, std::wstring& chosen) {
            browses.emplace_back(L"asked");
            if (!choose) return false;
            chosen = m_folder.Path();
            return true;
        }});
    // First query: no folder is open and the browse is cancelled, so the answer stays null.
    SendMessageW(m_frame.m_hWnd, WM_APP_QUERY_IMPORT_FOLDER, 0, reinterpret_cast<LPARAM>(&answer));
    EXPECT_EQ(nullptr, answer) << "no folder open and the browse cancelled";
    EXPECT_EQ(1u, browses.size());
    choose = true;
    // Second query: the browse chooses m_folder, and the answer is a BSTR freed here.
    SendMessageW(m_frame.m_hWnd, WM_APP_QUERY_IMPORT_FOLDER, 0, reinterpret_cast<LPARAM>(&answer));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(m_folder.Path(), answer);
    SysFreeString(answer);
    answer = nullptr;
    // Third query: the answer is m_folder again, but the browse count stays at 2, so no further
    // browse was made.
    SendMessageW(m_frame.m_hWnd, WM_APP_QUERY_IMPORT_FOLDER, 0, reinterpret_cast<LPARAM>(&answer));
    EXPECT_EQ(2u, browses.size()) << "an open folder is answered at once";
    EXPECT_EQ(m_folder.Path(), answer);
    SysFreeString(answer);
}

TEST_F(FrameDeviceModeTest, TheStatusLineNamesTheCamerasAndTheBarComesUpWhenTheyOrTheImportChange)
{
    const DWORD autoHide = AppSettings::AutoHideTaskbar;
    // Auto-hide is turned on so the bar's visibility shows each change. The setting is restored at
    // the end.
    AppSettings::AutoHideTaskbar = 1;
    HWND frame = m_frame.m_hWnd;
    SetWindowPos(frame, nullptr, 100, 100, 900, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(frame, SW_SHOWNOACTIVATE);
    SendMessageW(frame, WM_APP_APPLY_TASKBAR_LAYOUT, 0, 0);
    ASSERT_TRUE(PlaceCursor({5, 5}));
    HWND bar = m_frame.ControlBar().m_hWnd;
    // The switch itself brought the bar; it is sent away before each change is looked at.
    const auto sendBarAway = [&] {
        // The bar-hide timer message is sent directly to take the bar down.
        SendMessageW(frame, WM_TIMER, TIMER_FRAME_BAR_HIDE, 0);
        ASSERT_FALSE(IsWindowVisible(bar));
    };
    const auto tick = [&] {
        // Each tick rebuilds the status line, and its result is read right away.
        SendMessageW(frame, WM_TIMER, TIMER_FRAME_TICK, 0);
        return std::wstring(m_frame.Caption().StatusLine().View());
    };
    const auto endsWith = [](const std::wstring& line, const std::wstring& suffix) {
        return line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
    };

    SendMessageW(frame, WM_COMMAND, ID_DEVICE_MODE, 0);
    sendBarAway();
    std::wstring line = tick();
    // Before any device is found, the line ends with the waiting text, and the bar stays down.
    EXPECT_TRUE(endsWith(line, L"  " + LoadUiString(10061))) << line;
    EXPECT_FALSE(IsWindowVisible(bar)) << "no device before and none now";

    m_world.AddCamera(L"usb#1", L"Alpha");
    CDeviceWatcher& watcher = m_frame.Modes().DeviceWatcher();
    for (int i = 0; i < 500 && !watcher.IsAvailable(); ++i) Sleep(10);
    SendMessageW(frame, WM_TIMER, TIMER_FRAME_DEVICE_POLL, 0);
    // Waits up to 5 seconds for the camera to count as a device with content.
    for (int i = 0; i < 500 && watcher.CountDevicesWithContent() == 0; ++i) PumpFor(10);
    line = tick();
    EXPECT_TRUE(endsWith(line, L"  [Alpha]")) << line;
    EXPECT_TRUE(IsWindowVisible(bar)) << "a camera came";
    EXPECT_TRUE(m_frame.IsBarVisible());

    sendBarAway();
    line = tick();
    // A tick that finds the same devices does not bring the bar back.
    EXPECT_FALSE(IsWindowVisible(bar)) << "nothing changed";

    // After this flag message the line ends with string 10063, and the bar comes up.
    SendMessageW(frame, WM_APP_SET_FRAME_FLAG, 1, 0);
    line = tick();
    EXPECT_TRUE(endsWith(line, L"  " + LoadUiString(10063))) << line;
    EXPECT_TRUE(IsWindowVisible(bar)) << "an import began";
    AppSettings::AutoHideTaskbar = autoHide;
}

TEST_F(FrameDeviceModeTest, TheBarMenuChecksTheModeThatRuns)
{
    HMENU menu = nullptr;
    // The seam records the menu and sends WM_INITMENUPOPUP, so the frame sets its check marks
    // without showing a menu.
    const ScopedModalSeam seam(ModalSeam{.trackPopup = [&](HMENU shown, UINT, int, int, HWND owner) {
        menu = shown;
        SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(shown), 0);
        return TRUE;
    }});
    const auto checked = [&](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    const struct {
        WORD command;
        bool slideshow, track, device;
    } steps[] = {
        {ID_DEVICE_MODE, false, false, true},
        {ID_TRACK_MODE, false, true, false},
        {ID_AUTO_MODE, true, false, false},
        {ID_AUTO_MODE, false, false, false},
    };
    for (const auto& step : steps) {
        SendMessageW(m_frame.m_hWnd, WM_COMMAND, step.command, 0);
        // A context menu on the bar at (300, 300) builds the menu fresh after each mode step.
        SendMessageW(m_frame.ControlBar().m_hWnd, WM_CONTEXTMENU, 0, MAKELPARAM(300, 300));
        ASSERT_TRUE(menu);
        EXPECT_EQ(step.device, checked(ID_DEVICE_MODE)) << step.command;
        EXPECT_EQ(step.track, checked(ID_TRACK_MODE)) << step.command;
        EXPECT_EQ(step.slideshow, checked(ID_AUTO_MODE)) << step.command;
    }
}

// An image-acquisition camera whose driver never returns from a call holds the device watch's thread
// in it: the close saves what the user did and then ends the process where it stands (here the seam
// that ends it), where the frame's teardown waited for that thread for ever.
class FrameStuckCameraTest : public FrameSurroundingsTest {
protected:
    // The fake camera is registered through the settings key. Its enumeration signals m_inCall and
    // then blocks until m_letGo is set, holding the watch thread. The frame is created last, after
    // the callback is in place.
    void SetUp() override
    {
        FrameSurroundingsTest::SetUp();
        ASSERT_EQ(S_OK, CreateWicFactoryIfMissing());
        WriteTestPicture(m_folder.File(L"p1.png"), GUID_ContainerFormatPng,
                         {PlainFrame(16, 16, Rgba{40, 80, 120, 255})});
        RegKey settings;
        ASSERT_EQ(ERROR_SUCCESS, settings.Create(HKEY_CURRENT_USER, AppSettings::KeyPath));
        settings.SetDword(L"ForceWIAOnWin6x", 1);
        m_world.AddWiaCamera(L"wia#1", L"Alpha");
        m_world.onEnumerate = [this] {
            SetEvent(m_inCall.Get());
            WaitForSingleObject(m_letGo.Get(), INFINITE);
        };
        m_frame.emplace(false, false);
        ASSERT_TRUE(m_frame->CreateMainWindow());
    }

    void TearDown() override
    {
        // The camera is released before the frame is destroyed, so the watch thread can leave its
        // call.
        SetEvent(m_letGo.Get());
        m_frame.reset();
        FrameSurroundingsTest::TearDown();
    }

    FakeDeviceWorld m_world;
    ScopedDevicePlatform m_seam{m_world.Platform()};
    // Manual-reset events that start unsignaled, so once set they stay set for every waiter.
    const UniqueHandle m_inCall{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const UniqueHandle m_letGo{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Optional, so the test can destroy the frame inside the hang bound.
    std::optional<CMainFrame> m_frame;
};

TEST_F(FrameStuckCameraTest, TheCloseSavesAndEndsWhileTheWatchIsCaughtInACamera)
{
    const ScopedSetting<DWORD> acrossSessions(AppSettings::SaveBookmarksAcrossSessions, 1);
    ASSERT_TRUE(m_frame->OpenRequests().OpenPath(m_folder.Path().c_str(), nullptr));
    ASSERT_TRUE(ViewShows(*m_frame, m_folder.File(L"p1.png")));
    // A quick slot is stored so the close has something to save.
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, ID_TOGGLE_QUICK_SLOT_0 + 4, 0);
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, ID_DEVICE_MODE, 0);
    CDeviceWatcher& watcher = m_frame->Modes().DeviceWatcher();
    for (int i = 0; i < 500 && !watcher.IsAvailable(); ++i) Sleep(10);
    ASSERT_TRUE(watcher.IsAvailable());
    SendMessageW(m_frame->m_hWnd, WM_TIMER, TIMER_FRAME_DEVICE_POLL, 0);
    // Waits up to 5 seconds for the enumeration to be blocked inside the camera.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_inCall.Get(), 5000)) << "the enumeration is in the camera";

    ProcessEndStandIn processEnd(*m_frame, m_folder.Path(), [this] { SetEvent(m_letGo.Get()); });
    {
        // The close and the destruction together must finish within 30 seconds.
        const HangBound bound("the close of a frame whose device watch is caught in a camera", 30000);
        SendMessageW(m_frame->m_hWnd, WM_CLOSE, 0, 0);
        m_frame.reset();
    }
    // Exactly one ending, with code 1, and the quick slots were saved before it.
    EXPECT_EQ(std::vector<UINT>{1}, processEnd.endings) << "the exit code of a normal close";
    EXPECT_TRUE(processEnd.slotsSavedFirst);
}

// Under this platform there are no portable devices: the first poll reports the failure and device
// mode ends. This frame meets the platform's own device classes.
using FrameDevicePlatformTest = FrameTest;

TEST_F(FrameDevicePlatformTest, WithoutPortableDevicesThePollReportsTheFailureAndEndsDeviceMode)
{
    const MessageBoxRecorder boxes;
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_DEVICE_MODE, 0);
    // Waits up to 5 seconds for the watch to leave S_OK, then sends the poll that reports the
    // failure.
    for (int i = 0; i < 500 && m_frame.Modes().DeviceWatcher().GetStatus() == S_OK; ++i) Sleep(10);
    SendMessageW(m_frame.m_hWnd, WM_TIMER, TIMER_FRAME_DEVICE_POLL, 0);
    EXPECT_FALSE(m_frame.Modes().IsDeviceMode());
    EXPECT_FALSE(TimerRuns(m_frame.m_hWnd, TIMER_FRAME_DEVICE_POLL));
    ASSERT_EQ(1u, boxes.calls.size());
    wchar_t expected[256]{};
    // The expected text is string 10056 formatted with 0x80040154, the value of
    // REGDB_E_CLASSNOTREG.
    swprintf_s(expected, LoadUiString(10056).c_str(), 0x80040154u);
    EXPECT_EQ(expected, boxes.calls[0].text);
    EXPECT_EQ(LoadUiString(10055), boxes.calls[0].caption);
    EXPECT_EQ(UINT(MB_ICONHAND), boxes.calls[0].type);
}
}
