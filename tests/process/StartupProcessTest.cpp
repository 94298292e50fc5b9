// The viewer's start and end as a whole program: the imaging component check, the empty start,
// the window placement rules and the clean close.
#include "Framework/ResourceModule.h"
#include "Viewer/core/FrameMessages.h"
#include "tests/process/ViewerCopy.h"
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerWithoutSystemLibrary.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/ScopedComApartment.h"
#include "tests/support/ScopedResourceModule.h"
#include <gmock/gmock.h>
#include <array>
#include <map>
#include <utility>
#include <vector>

namespace {
using Corners = std::array<LONG, 4>;

Corners WindowCorners(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

RECT PrimaryWorkArea()
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return monitor.rcWork;
}

// Whether a window with that caption, owned by the frame, shows within timeoutMs.
bool OwnedWindowShows(HWND frame, const wchar_t* caption, DWORD timeoutMs)
{
    struct Search {
        HWND owner;
        const wchar_t* caption;
        bool found;
    } search{frame, caption, false};
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        EnumWindows(
            [](HWND window, LPARAM parameter) {
                auto& wanted = *reinterpret_cast<Search*>(parameter);
                wchar_t text[64]{};
                GetWindowTextW(window, text, 64);
                wanted.found = GetWindow(window, GW_OWNER) == wanted.owner && IsWindowVisible(window) &&
                               wcscmp(text, wanted.caption) == 0;
                return wanted.found ? FALSE : TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found || GetTickCount64() >= end) return search.found;
        Sleep(100);
    }
}

// What the main thread did from each step of the start's own (codes 37 to 98) to the next: the codes
// that the work it called stored, and "box" for a message box. Keyed by the step's code.
std::map<double, std::vector<std::wstring>> StartStepsWithTheirWork(const std::vector<std::wstring>& logLines,
                                                                    std::vector<double>& steps)
{
    std::map<double, std::vector<std::wstring>> work;
    for (const std::wstring& line : logLines) {
        if (line.rfind(L"messagebox\t", 0) == 0 && !steps.empty()) work[steps.back()].push_back(L"box");
        if (line.rfind(L"activity\t", 0) != 0) continue;
        const std::wstring code = line.substr(line.find(L'\t') + 1);
        const double value = _wtof(code.c_str());
        if (value >= 37 && value < 99)
            steps.push_back(value);
        else if (!steps.empty())
            work[steps.back()].push_back(code);
    }
    return work;
}

class StartupProcess : public ViewerFixture {
protected:
    void StoreValues(std::initializer_list<std::pair<const wchar_t*, DWORD>> flags)
    {
        RegKey key = SettingsKey(KEY_ALL_ACCESS);
        key.SetString(L"AppWindow", kStoredPlacement);
        for (const auto& [name, value] : flags) key.SetDword(name, value);
    }

    // Starts a viewer and waits for its window to have taken its place: the viewer places its window
    // before it tells the start path, and answers messages once it runs its message loop.
    HWND StartAndWaitForFrame(ViewerProcess& viewer, const std::wstring& logName = L"viewer.log")
    {
        if (!viewer.Started() || !Log(logName).WaitFor(L"status", std::nullopt, kStartTimeoutMs)) return nullptr;
        HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
        return ServedEarlierMessages(frame, kStartTimeoutMs) ? frame : nullptr;
    }
};
}

TEST_F(StartupProcess, MissingImagingComponentShowsTheDialogOnceAndEndsWithZero)
{
    ViewerWithoutSystemLibrary withoutImaging(L"windowscodecs");
    ASSERT_FALSE(withoutImaging.Program().empty());
    ViewerProcess viewer(L"", Environment(), withoutImaging.Program());
    ASSERT_TRUE(viewer.Started());
    EXPECT_EQ(0u, viewer.WaitForExit(kExitTimeoutMs).value_or(99));
    EXPECT_EQ(std::vector<std::wstring>{L"116"}, Log().Texts(L"dialog"));
    EXPECT_TRUE(Log().Texts(L"status").empty()) << "no window after the retry failed";
}

TEST_F(StartupProcess, WithoutALanguageLibraryTheProgramSaysSoAndEndsWithMinusOne)
{
    ViewerCopy withoutLibrary(ViewerCopy::Library::Without);
    ASSERT_FALSE(withoutLibrary.Program().empty());
    ViewerProcess viewer(L"", Environment(), withoutLibrary.Program());
    ASSERT_TRUE(viewer.Started());
    EXPECT_EQ(static_cast<DWORD>(-1), viewer.WaitForExit(kExitTimeoutMs).value_or(99));
    const std::vector<std::wstring> boxes = Log().Texts(L"messagebox");
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(0u, boxes[0].rfind(L"Lumenfold|Lumenfold cannot start!", 0)) << testing::PrintToString(boxes[0]);
    EXPECT_TRUE(Log().Texts(L"dialog").empty());
    EXPECT_TRUE(Log().Texts(L"status").empty());
}

TEST_F(StartupProcess, NothingToOpenShowsTheEmptyViewTextAndCloseSavesTheViewState)
{
    ViewerProcess viewer(L"", Environment());
    HWND frame = StartAndWaitForFrame(viewer);
    ASSERT_TRUE(frame) << testing::PrintToString(Log().Lines());
    EXPECT_TRUE(IsWindowVisible(frame));
    const std::wstring emptyViewText = LanguageLibraryString(kEmptyViewStringId);
    ASSERT_FALSE(emptyViewText.empty());
    EXPECT_EQ(std::vector<std::wstring>{emptyViewText}, Log().Texts(L"status"));
    EXPECT_TRUE(Log().Texts(L"messagebox").empty()) << testing::PrintToString(Log().Lines());

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99));

    RegKey key = SettingsKey();
    EXPECT_EQ(1u, key.QueryDword(L"DisableHWA").value_or(0)) << "the first run wrote its defaults";
    const std::wstring placement = key.QueryString(L"AppWindow").value_or(L"");
    EXPECT_EQ(0u, placement.rfind(L"44 ", 0)) << "placement text: " << testing::PrintToString(placement);
    EXPECT_EQ(0u, key.QueryDword(L"Maximized").value_or(7));
    EXPECT_EQ(0u, key.QueryDword(L"KioskMode").value_or(7));
    EXPECT_EQ(0u, key.QueryDword(L"KioskMode.ExitMaximized").value_or(7));
}


TEST_F(StartupProcess, MonitorSwitchFitsTheWindowIntoThatMonitor)
{
    StoreValues({});
    ViewerProcess viewer(L"-m 1", Environment());
    HWND frame = StartAndWaitForFrame(viewer);
    ASSERT_TRUE(frame);
    const RECT work = PrimaryWorkArea();
    // 900 x 600 becomes 898 x 598, centred in the work area.
    const LONG x = work.left + (work.right - work.left) / 2 - 449;
    const LONG y = work.top + (work.bottom - work.top) / 2 - 299;
    EXPECT_EQ((Corners{x, y, x + 898, y + 598}), WindowCorners(frame));
}

// Command lines after which the window stands where the stored placement puts it: none at all, and
// a monitor switch beyond the monitors there are.
class StoredPlacementProcess : public StartupProcess, public testing::WithParamInterface<const wchar_t*> {};

TEST_P(StoredPlacementProcess, StoredPlacementIsRestored)
{
    StoreValues({});
    ViewerProcess viewer(GetParam(), Environment());
    HWND frame = StartAndWaitForFrame(viewer);
    ASSERT_TRUE(frame);
    EXPECT_EQ((Corners{100, 100, 1000, 700}), WindowCorners(frame));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, StoredPlacementProcess, testing::Values(L"", L"-monitor:3"));

// A stored placement whose show command would hide or minimise the frame starts it normal: a hidden
// viewer would hold the single-instance marker, and every later start would only wake it.
TEST_F(StartupProcess, AStoredShowCommandThatHidesTheFrameStartsItNormal)
{
    for (const int showCommand : {SW_HIDE, SW_SHOWMINIMIZED, SW_MINIMIZE}) {
        SCOPED_TRACE(testing::Message() << "show command " << showCommand);
        StoreValues({});
        SettingsKey(KEY_ALL_ACCESS)
            .SetString(L"AppWindow", L"44 0 " + std::to_wstring(showCommand) + L" -1 -1 -1 -1 100 100 1000 700 96 96");
        const std::wstring logName = L"show" + std::to_wstring(showCommand) + L".log";
        ViewerProcess viewer(L"", Environment(logName));
        HWND frame = StartAndWaitForFrame(viewer, logName);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(IsWindowVisible(frame));
        EXPECT_FALSE(IsIconic(frame));
        EXPECT_EQ((Corners{100, 100, 1000, 700}), WindowCorners(frame));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99));
    }
}

TEST_F(StartupProcess, StoredKioskModeStartsBorderlessAndMaximizedAndIsKeptOnClose)
{
    StoreValues({{L"KioskMode", 1}});
    ViewerProcess viewer(L"", Environment());
    HWND frame = StartAndWaitForFrame(viewer);
    ASSERT_TRUE(frame);
    EXPECT_EQ(0, GetWindowLongPtrW(frame, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(IsZoomed(frame));

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99));
    EXPECT_EQ(1u, SettingsKey().QueryDword(L"KioskMode").value_or(0));
}

// A start in kiosk mode remembers the placement from before kiosk mode, which the settings hold: the
// close stores it again whether kiosk mode was left first (into a maximised window when it began from
// one) or not, and never the full monitor's.
TEST_F(StartupProcess, AKioskStartStoresThePlacementFromBeforeKioskModeAtTheClose)
{
    struct Case {
        const char* what;
        DWORD exitMaximized;
        bool leave;
        UINT showCommand;  // stored at the close
    };
    const Case cases[] = {
        {"left into a normal window", 0, true, SW_SHOWNORMAL},
        {"left into a maximised window", 1, true, SW_SHOWMAXIMIZED},
        {"closed in kiosk mode", 0, false, SW_SHOWNORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreValues({{L"KioskMode", 1}, {L"KioskMode.ExitMaximized", c.exitMaximized}});
        const std::wstring logName = std::wstring(c.what, c.what + strlen(c.what)) + L".log";
        ViewerProcess viewer(L"", Environment(logName));
        HWND frame = StartAndWaitForFrame(viewer, logName);
        ASSERT_TRUE(frame);
        if (c.leave) {
            DWORD_PTR answer = 0;
            ASSERT_TRUE(
                SendMessageTimeoutW(frame, WM_COMMAND, ID_KIOSK_MODE, 0, SMTO_NORMAL, kStartTimeoutMs, &answer));
            EXPECT_NE(0, GetWindowLongPtrW(frame, GWL_STYLE) & WS_CAPTION) << "kiosk mode left";
            EXPECT_EQ(c.exitMaximized != 0, IsZoomed(frame) != FALSE);
        }
        PostMessageW(frame, WM_CLOSE, 0, 0);
        ASSERT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99));

        RegKey key = SettingsKey();
        const std::wstring placement = key.QueryString(L"AppWindow").value_or(L"");
        unsigned length = 0, flags = 0, showCommand = 0;
        Corners normal{};
        int minimum[2]{}, maximum[2]{};
        ASSERT_EQ(11, swscanf(placement.c_str(), L"%u %u %u %d %d %d %d %ld %ld %ld %ld", &length, &flags,
                              &showCommand, &minimum[0], &minimum[1], &maximum[0], &maximum[1], &normal[0],
                              &normal[1], &normal[2], &normal[3]))
            << testing::PrintToString(placement);
        EXPECT_EQ(c.showCommand, showCommand) << testing::PrintToString(placement);
        EXPECT_EQ((Corners{100, 100, 1000, 700}), normal) << testing::PrintToString(placement);
        EXPECT_EQ(c.leave ? 0u : 1u, key.QueryDword(L"KioskMode").value_or(7));
    }
}

// The editors window is open on a first run; afterwards each tool window opens as it was left.
TEST_F(StartupProcess, TheToolWindowsOpenAsTheLastCloseLeftThem)
{
    constexpr DWORD kToolWindowTimeoutMs = 10000;
    struct Run {
        const char* what;
        std::vector<std::pair<const wchar_t*, DWORD>> stored;  // written before the start
        const wchar_t* shown;
        const wchar_t* notShown;
    };
    const Run runs[] = {
        {"first run", {}, L"External editors", L"Bookmarks"},
        {"bookmarks left open, editors closed", {{L"ShowBookmarkList", 1}, {L"ShowExternalEditors", 0}},
         L"Bookmarks", L"External editors"},
    };
    for (const Run& run : runs) {
        RegKey key = SettingsKey(KEY_ALL_ACCESS);
        for (const auto& [name, value] : run.stored) key.SetDword(name, value);
        ViewerProcess viewer(L"", Environment());
        HWND frame = StartAndWaitForFrame(viewer);
        ASSERT_TRUE(frame) << run.what;
        EXPECT_TRUE(OwnedWindowShows(frame, run.shown, kToolWindowTimeoutMs)) << run.what;
        EXPECT_FALSE(OwnedWindowShows(frame, run.notShown, 0)) << run.what;
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99)) << run.what;
    }
    // Closing the viewer closes the bookmark list with it, but it was open: it comes back next time.
    EXPECT_EQ(1u, SettingsKey().QueryDword(L"ShowBookmarkList").value_or(7));
    EXPECT_EQ(0u, SettingsKey().QueryDword(L"ShowExternalEditors").value_or(7));
}

// Each step of the start stores its last-activity code before it runs, so that the check point of a
// crash report names the step that died. Started on a picture with a slideshow on a system without
// Direct3D, the start goes through every step that opens, says or starts something.
TEST_F(StartupProcess, EachStepOfTheStartStoresItsActivityCodeBeforeItRuns)
{
    TempFolder pictures;
    {
        const ScopedComApartment apartment;
        WriteTestPicture(pictures.File(L"a.png"), GUID_ContainerFormatPng, {PlainFrame(64, 48, Rgba{90, 60, 30, 255})});
    }
    StoreEarlierRun(true);
    ViewerWithoutSystemLibrary withoutDirect3D(L"d3d9");
    ASSERT_FALSE(withoutDirect3D.Program().empty());
    ViewerProcess viewer(L"-a:500 " + Quoted(pictures.File(L"a.png")), Environment(), withoutDirect3D.Program());
    ASSERT_TRUE(viewer.Started());
    ASSERT_TRUE(Log().WaitFor(L"activity", L"93", kStartTimeoutMs)) << "the message loop runs";

    std::vector<double> steps;
    std::map<double, std::vector<std::wstring>> work = StartStepsWithTheirWork(Log().Lines(), steps);
    const std::vector<double> expected = {37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 48.1, 48.2, 49, 51, 52, 53, 54, 55, 56, 57, 59, 61, 62, 63,
                                          64, 65, 66, 67, 68, 69, 70, 71, 72, 75, 76, 81, 85, 86, 87, 89, 90,
                                          91, 92, 93};
    EXPECT_EQ(expected, steps);
    // Direct3D (68) and the cache size (71) store nothing of their own: the next step follows at once.
    EXPECT_TRUE(work[68].empty()) << testing::PrintToString(work[68]);
    EXPECT_TRUE(work[71].empty()) << testing::PrintToString(work[71]);
    ASSERT_FALSE(work[70].empty());
    EXPECT_EQ(L"253", work[70].front()) << "the empty-view screen runs after 70";
    ASSERT_FALSE(work[75].empty());
    EXPECT_EQ(L"278", work[75].front()) << "the free arguments are opened after 75";
    EXPECT_THAT(work[75], testing::Contains(L"277")) << "76 follows their opening";
    EXPECT_EQ(std::vector<std::wstring>{L"box"}, work[86]) << "the Direct3D message comes after 86";
    ASSERT_FALSE(work[92].empty());
    EXPECT_EQ(L"289", work[92].front()) << "the slideshow starts after 92";
}
