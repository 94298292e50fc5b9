/*
 * Checks how the monitor helpers fit a window into an area, cap the monitor list, and move a
 * window to a numbered monitor. MoveWindowToMonitor and GetMonitorPlacement both use the global
 * MonitorTable. The window fixture resets that table before each test. The placement test depends
 * on the table staying empty until a move fills it, so the order of its calls matters.
 */
#include "Viewer/ui/frame/MonitorTable.h"
#include <gtest/gtest.h>
#include <array>

namespace {
using Corners = std::array<LONG, 4>;

Corners CornersOf(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

Corners WindowCorners(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return CornersOf(rect);
}

class MonitorWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // Without this reset, monitors listed by an earlier test's move would let a later
        // GetMonitorPlacement succeed before any move.
        MonitorTable = MonitorTableData{};
        m_window = CreateWindowExW(0, L"STATIC", L"monitor", WS_POPUP, 10, 20, 1000, 700, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_TRUE(m_window);
    }
    void TearDown() override { DestroyWindow(m_window); }
    HWND m_window = nullptr;
};
}

TEST(MonitorFit, WindowIsCentredEvenAndTwoPixelsShortOfTheArea)
{
    // A 1000x700 window in the 1920x1040 area becomes 998x698. Left is 1920 + (1920 - 998) / 2 =
    // 2381 and top is (1040 - 698) / 2 = 171.
    EXPECT_EQ((Corners{2381, 171, 3379, 869}),
              CornersOf(FitWindowRectIntoArea(RECT{0, 0, 1000, 700}, RECT{1920, 0, 3840, 1040})));
    // A 2000x1200 window larger than the 1280x984 area is cut to 1278x982. It sits one pixel in
    // from each edge.
    EXPECT_EQ((Corners{1, 1, 1279, 983}),
              CornersOf(FitWindowRectIntoArea(RECT{0, 0, 2000, 1200}, RECT{0, 0, 1280, 984})));
}

TEST(MonitorEnumeration, ListsAtMostSixteenMonitors)
{
    MonitorTableData table;
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    // The first 15 calls return TRUE, asking for more monitors. The 16th fills the last slot and
    // returns FALSE.
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(MonitorEnumProc(primary, nullptr, nullptr, reinterpret_cast<LPARAM>(&table)));
    EXPECT_FALSE(MonitorEnumProc(primary, nullptr, nullptr, reinterpret_cast<LPARAM>(&table)));
    // Once the table is full, a further call is refused and the count stays at 16.
    EXPECT_FALSE(MonitorEnumProc(primary, nullptr, nullptr, reinterpret_cast<LPARAM>(&table)));
    EXPECT_EQ(16, table.count);
    // The last slot is still filled like the others, with cbSize set for the extended info
    // structure.
    EXPECT_EQ(sizeof(MONITORINFOEXW), table.monitors[15].cbSize);
}

TEST_F(MonitorWindow, NumberBeyondTheMonitorsLeavesTheWindowWhereItIs)
{
    const Corners before = WindowCorners(m_window);
    // Monitor numbers start at 1. Both 0 and one past the count return 0, and the window keeps its
    // corners.
    EXPECT_EQ(0, MoveWindowToMonitor(m_window, 0));
    EXPECT_EQ(0, MoveWindowToMonitor(m_window, GetSystemMetrics(SM_CMONITORS) + 1));
    EXPECT_EQ(before, WindowCorners(m_window));
    WINDOWPLACEMENT placement{};
    EXPECT_EQ(0, GetMonitorPlacement(GetSystemMetrics(SM_CMONITORS) + 1, &placement));
}

TEST_F(MonitorWindow, FirstMonitorTakesTheWindowIntoItsWorkArea)
{
    ASSERT_EQ(1, MoveWindowToMonitor(m_window, 1));
    // monitors[0] holds monitor 1. The expected rectangle is the window's creation rectangle
    // fitted into that monitor's work area.
    const RECT work = MonitorTable.monitors[0].rcWork;
    EXPECT_EQ(CornersOf(FitWindowRectIntoArea(RECT{10, 20, 1010, 720}, work)), WindowCorners(m_window));
}

TEST_F(MonitorWindow, PlacementForAMonitorMaximizesOnItsWholeRectangle)
{
    WINDOWPLACEMENT placement{};
    // The table starts empty, so without a move monitor 1 is not known.
    EXPECT_EQ(0, GetMonitorPlacement(1, &placement)) << "the table is filled by the move";
    ASSERT_EQ(1, MoveWindowToMonitor(m_window, 1));
    ASSERT_EQ(1, GetMonitorPlacement(1, &placement));
    // 44 is the byte size of WINDOWPLACEMENT.
    EXPECT_EQ(44u, placement.length);
    EXPECT_EQ(UINT{WPF_RESTORETOMAXIMIZED}, placement.flags);
    EXPECT_EQ(UINT{SW_SHOWNORMAL}, placement.showCmd);
    EXPECT_EQ(-1, placement.ptMinPosition.x);
    EXPECT_EQ(-1, placement.ptMaxPosition.y);
    // The normal position is the monitor's whole rectangle, not its work area.
    EXPECT_EQ(CornersOf(MonitorTable.monitors[0].rcMonitor), CornersOf(placement.rcNormalPosition));
}
