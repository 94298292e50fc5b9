/*
 * Tests the text form of a window placement, the fitting of rectangles into a work area, and the
 * loading, restoring and saving of placements on real top-level windows. The text tests call
 * FormatPlacementText and ParsePlacementText on plain structures. The window tests use a fixture
 * that writes values under AppSettings::KeyPath in HKEY_CURRENT_USER, calls the load, restore or
 * save function, and reads the result back with GetWindowPlacement. The registry sandbox lives as
 * long as each fixture, so every value a test stores is in place before the call that reads it.
 */
#include "Viewer/core/WindowPlacement.h"
#include "Framework/RegKey.h"
#include "Viewer/core/AppSettings.h"
#include "tests/support/RegistrySandbox.h"
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <ostream>

namespace {
using Corners = std::array<LONG, 4>;

// Turns the four edges into one array, so a single EXPECT_EQ compares them all and prints all four
// on failure.
Corners CornersOf(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// One input text and the fields expected after parsing it. Fields left out here, such as flags and
// the min and max points, are not checked.
struct ParseCase {
    const wchar_t* text;
    UINT length;
    UINT showCmd;
    Corners normal;
    int dpiX;
    int dpiY;
};

// gtest finds this overload by name and uses it to label each parametrised case with its input
// text.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::wstring(c.text));
}

class PlacementTextParse : public testing::TestWithParam<ParseCase> {};

// The third row shows that numbers past the thirteenth are ignored (77 and 88 are dropped). The
// fourth shows that a length of 45 is read as it stands. In "44 0 1 x 5" the fields read before
// the first non-number are kept and the rest stay zero. Empty text gives all zeros.
const ParseCase kParseCases[] = {
    {L"44 0 1 -10 -10 -1 -1 100 100 900 700 96 96", 44, 1, {100, 100, 900, 700}, 96, 96},
    // Written before the DPI numbers existed: still a placement, at DPI 0.
    {L"44 2 3 -1 -1 -1 -1 10 20 30 40", 44, 3, {10, 20, 30, 40}, 0, 0},
    {L"44 0 1 -1 -1 -1 -1 1 2 3 4 120 144 77 88", 44, 1, {1, 2, 3, 4}, 120, 144},
    {L"45 0 1 -1 -1 -1 -1 1 2 3 4 96 96", 45, 1, {1, 2, 3, 4}, 96, 96},
    {L"44 0 1 x 5", 44, 1, {0, 0, 0, 0}, 0, 0},
    {L"", 0, 0, {0, 0, 0, 0}, 0, 0},
};
}

TEST(PlacementText, IsThirteenNumbersSeparatedByOneBlank)
{
    WINDOWPLACEMENT p{};
    p.length = 44;
    p.flags = 2;
    p.showCmd = 3;
    p.ptMinPosition = {-10, -11};
    p.ptMaxPosition = {-1, -2};
    p.rcNormalPosition = {100, 101, 900, 701};
    // The text follows the WINDOWPLACEMENT member order (length, flags, showCmd, min point, max
    // point, normal rectangle), then dpiX and dpiY; 120 then 96 shows the two DPI values keep
    // their argument order.
    EXPECT_EQ(L"44 2 3 -10 -11 -1 -2 100 101 900 701 120 96", FormatPlacementText(p, 120, 96));
}

TEST_P(PlacementTextParse, ReadsTheFieldsItHas)
{
    const ParseCase& c = GetParam();
    const ParsedPlacement parsed = ParsePlacementText(c.text);
    EXPECT_EQ(c.length, parsed.placement.length);
    EXPECT_EQ(c.showCmd, parsed.placement.showCmd);
    EXPECT_EQ(c.normal, CornersOf(parsed.placement.rcNormalPosition));
    EXPECT_EQ(c.dpiX, parsed.dpiX);
    EXPECT_EQ(c.dpiY, parsed.dpiY);
}
INSTANTIATE_TEST_SUITE_P(Cases, PlacementTextParse, testing::ValuesIn(kParseCases));

TEST(RectFit, ClampKeepsTheSizeAndSticksAnOversizedRectToTheLeftAndTop)
{
    const RECT area{0, 0, 1920, 1040};
    // Each case keeps width and height. 500..3500 is wider than 1920, so left sticks at 0.
    // 1900..2000 moves left by 80 and 1000..1100 up by 60. The negative rectangle moves to 0,0.
    // The rectangle taller than 1040 keeps its 2000 height from top 0.
    EXPECT_EQ((Corners{0, 10, 3000, 110}), CornersOf(ClampRectToArea(RECT{500, 10, 3500, 110}, area)));
    EXPECT_EQ((Corners{1820, 940, 1920, 1040}), CornersOf(ClampRectToArea(RECT{1900, 1000, 2000, 1100}, area)));
    EXPECT_EQ((Corners{0, 0, 100, 100}), CornersOf(ClampRectToArea(RECT{-50, -70, 50, 30}, area)));
    EXPECT_EQ((Corners{0, 0, 1920, 2000}), CornersOf(ClampRectToArea(RECT{0, 500, 1920, 2500}, area)));
}

TEST(RectFit, CentringDividesTowardZero)
{
    // Horizontally (1920-801)/2 = 559.5 becomes 559, and vertically (1040-601)/2 = 219.5 becomes
    // 219. In the second case, (1920-2000)/2 = -40, and the area -50..150 centres the 100-high
    // rectangle at -50 + 50 = 0.
    EXPECT_EQ((Corners{559, 219, 1360, 820}),
              CornersOf(FitRectToArea(RECT{0, 0, 801, 601}, RECT{0, 0, 1920, 1040}, true)));
    EXPECT_EQ((Corners{-40, 0, 1960, 100}),
              CornersOf(FitRectToArea(RECT{0, 0, 2000, 100}, RECT{0, -50, 1920, 150}, true)));
}

namespace {
// A plain top-level window whose placement the tests store and apply, in a private settings key.
class PlacementWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // STATIC is a system class, so no class registration is needed. Without WS_VISIBLE the
        // window starts hidden, which lets the tests see whether a load showed it.
        m_window = CreateWindowExW(0, L"STATIC", L"placement", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_window);
    }
    void TearDown() override { DestroyWindow(m_window); }

    // An ASSERT inside a void helper only returns from the helper, so the test is marked failed
    // but the caller carries on.
    void Store(const wchar_t* name, const wchar_t* text)
    {
        RegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, AppSettings::KeyPath));
        ASSERT_EQ(ERROR_SUCCESS, key.SetString(name, text));
    }
    // Writes any type and byte count, so the tests can store values that the string setter would
    // never produce.
    void StoreRaw(const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        RegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, AppSettings::KeyPath));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size));
    }
    WINDOWPLACEMENT Placement() const
    {
        WINDOWPLACEMENT p{};
        // GetWindowPlacement needs length set before the call.
        p.length = sizeof(p);
        GetWindowPlacement(m_window, &p);
        return p;
    }

    RegistrySandbox m_sandbox;
    HWND m_window = nullptr;
};
}

TEST_F(PlacementWindow, StoredValueRestoresANormalWindow)
{
    // With -1 as the show command, the stored 1 (SW_SHOWNORMAL) decides, and the hidden window
    // becomes visible.
    Store(L"AppWindow", L"44 0 1 -10 -10 -1 -1 100 100 900 700 96 96");
    EXPECT_TRUE(LoadWindowPlacement(m_window, -1, AppSettings::KeyPath, L"AppWindow"));
    EXPECT_EQ((Corners{100, 100, 900, 700}), CornersOf(Placement().rcNormalPosition));
    EXPECT_EQ(UINT{SW_SHOWNORMAL}, Placement().showCmd);
    EXPECT_TRUE(IsWindowVisible(m_window));
}

// Only a maximised window comes back as it was stored; any other show command (hidden, minimised, one
// that keeps the window as it is) brings it back normal and visible.
TEST_F(PlacementWindow, AStoredShowCommandButMaximizedComesBackNormalUnlessTheCallerGivesOne)
{
    for (const UINT stored : {SW_HIDE, SW_SHOWMINIMIZED, SW_SHOWNOACTIVATE, SW_MINIMIZE, SW_SHOWMINNOACTIVE, SW_SHOWNA,
                              SW_SHOWDEFAULT, SW_SHOWNORMAL, SW_SHOWMAXIMIZED}) {
        // A fresh window for each stored value, so no state from the previous pass carries over.
        HWND window = CreateWindowExW(0, L"STATIC", L"stored", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                                      nullptr, nullptr);
        Store(L"AppWindow", (L"44 0 " + std::to_wstring(stored) + L" -1 -1 -1 -1 100 100 900 700 96 96").c_str());
        EXPECT_TRUE(RestoreWindowPlacement(window, L"AppWindow"));
        WINDOWPLACEMENT p{};
        p.length = sizeof(p);
        GetWindowPlacement(window, &p);
        const UINT expected = stored == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        EXPECT_EQ(expected, p.showCmd) << "stored " << stored;
        EXPECT_TRUE(IsWindowVisible(window)) << "stored " << stored;
        EXPECT_FALSE(IsIconic(window)) << "stored " << stored;
        DestroyWindow(window);
    }

    HWND hidden = CreateWindowExW(0, L"STATIC", L"hidden", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    // The value left by the last pass holds SW_SHOWMAXIMIZED. The caller's SW_HIDE overrides it
    // and the window stays hidden.
    EXPECT_TRUE(LoadWindowPlacement(hidden, SW_HIDE, AppSettings::KeyPath, L"AppWindow"));
    EXPECT_FALSE(IsWindowVisible(hidden));
    DestroyWindow(hidden);
}

TEST_F(PlacementWindow, RectangleOffTheMonitorsIsMovedBackIntoTheWorkArea)
{
    // 50000 lies beyond any monitor. The nearest monitor's work area is used, the right and bottom
    // edges meet its edges, and the 800-pixel width is kept.
    Store(L"AppWindow", L"44 0 1 -1 -1 -1 -1 50000 50000 50800 50600 96 96");
    EXPECT_TRUE(RestoreWindowPlacement(m_window, L"AppWindow"));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT normal = Placement().rcNormalPosition;
    EXPECT_EQ(monitor.rcWork.right, normal.right);
    EXPECT_EQ(monitor.rcWork.bottom, normal.bottom);
    EXPECT_EQ(800, normal.right - normal.left);
}

TEST_F(PlacementWindow, RescaleAdaptsTheSizeToTheCurrentDpi)
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    wchar_t text[128]{};
    // The stored DPI is twice the screen's, so with rescaling requested by the last argument,
    // 800x400 from 100,100 becomes 400x200 and ends at 500,300. LOGPIXELSX is used for both axes.
    swprintf(text, std::size(text), L"44 0 1 -1 -1 -1 -1 100 100 900 500 %d %d", dpi * 2, dpi * 2);
    Store(L"HistogramWindow", text);
    EXPECT_TRUE(RestoreWindowPlacement(m_window, L"HistogramWindow", HKEY_CURRENT_USER, true));
    EXPECT_EQ((Corners{100, 100, 500, 300}), CornersOf(Placement().rcNormalPosition));
}

TEST_F(PlacementWindow, UnusableValuesOnlyShowTheWindow)
{
    const wchar_t unterminated[] = {L'4', L'4', L' ', L'0'};
    const char oddSize[] = "44 0 1";
    const DWORD number = 44;
    struct Case {
        const wchar_t* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {L"WrongLength", REG_SZ, L"45 0 1 -1 -1 -1 -1 100 100 900 700 96 96", 84},
        {L"WrongType", REG_DWORD, &number, sizeof(number)},
        {L"Unterminated", REG_SZ, unterminated, sizeof(unterminated)},
        {L"OddSize", REG_SZ, oddSize, 5},
    };
    for (const Case& c : cases) {
        StoreRaw(c.name, c.type, c.data, c.size);
        // Hiding before each case means the visibility check proves the failed restore showed the
        // window; it was not just left visible by the previous case.
        ShowWindow(m_window, SW_HIDE);
        const WINDOWPLACEMENT before = Placement();
        EXPECT_FALSE(RestoreWindowPlacement(m_window, c.name)) << testing::PrintToString(std::wstring(c.name));
        EXPECT_TRUE(IsWindowVisible(m_window));
        // A refused value must leave the normal rectangle where it was.
        EXPECT_EQ(CornersOf(before.rcNormalPosition), CornersOf(Placement().rcNormalPosition));
    }
    EXPECT_FALSE(RestoreWindowPlacement(m_window, L"Missing"));
}

TEST_F(PlacementWindow, MissingKeyOnlyShowsTheWindow)
{
    EXPECT_FALSE(LoadWindowPlacement(m_window, -1, L"SOFTWARE\\NoSuchKey", L"AppWindow"));
    EXPECT_TRUE(IsWindowVisible(m_window));
}

TEST_F(PlacementWindow, SavedPlacementReadsBackTheSame)
{
    // 640x480 placed at 120,130 gives right 760 and bottom 610. Formatting the parsed result again
    // must reproduce the stored text exactly.
    SetWindowPos(m_window, nullptr, 120, 130, 640, 480, SWP_NOZORDER);
    ASSERT_TRUE(SaveWindowPlacement(m_window, L"AppWindow"));
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, AppSettings::KeyPath));
    const std::wstring text = key.QueryString(L"AppWindow").value_or(L"");
    const ParsedPlacement parsed = ParsePlacementText(text);
    EXPECT_EQ(44u, parsed.placement.length);
    EXPECT_EQ((Corners{120, 130, 760, 610}), CornersOf(parsed.placement.rcNormalPosition));
    EXPECT_GT(parsed.dpiX, 0);
    EXPECT_EQ(text, FormatPlacementText(parsed.placement, parsed.dpiX, parsed.dpiY));
}

TEST(PlacementSave, KeyThatCannotBeCreatedWritesNothing)
{
    WINDOWPLACEMENT p{};
    p.length = 44;
    // An arbitrary number cast to HKEY serves as the root. Creating the key under it fails, so the
    // save reports false.
    EXPECT_FALSE(SaveGivenWindowPlacement(p, L"AppWindow", reinterpret_cast<HKEY>(INT_PTR{0x12345})));
}
