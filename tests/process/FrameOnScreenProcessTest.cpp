// What the user sees of the frame's own parts, read from the screen of the real viewer: the bar's
// text lines after a change, the menu button's face, the floating windows above the frame, and the
// options, help and about dialogs' texts clear of the skin's drawing.
#include "Shared/Version.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/ScreenArea.h"
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerInput.h"
#include "tests/support/ScopedComApartment.h"
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr DWORD kShowTimeoutMs = 30000;
constexpr wchar_t kLongName[] = L"a picture whose name runs over the whole line of the bar.png";
constexpr Rgba kPictureColour{150, 20, 40, 255};
constexpr int kMenuButton = 1004;
constexpr int kMenuPanelOptions = 1012;
constexpr int kNameLine = 1000;
constexpr int kStatusLine = 1001;
constexpr int kPageChooser = 1056;
constexpr int kPageHost = 1057;
constexpr int kHelpHeading = 1040;
constexpr WPARAM kOptionsCommand = 1012;
constexpr WPARAM kHelpCommand = 1013;
constexpr WPARAM kAboutCommand = 1014;
constexpr int kAboutTitle = 1018;
constexpr int kAboutVersionLine = 1017;

int Lightness(COLORREF pixel)
{
    return std::min({GetRValue(pixel), GetGValue(pixel), GetBValue(pixel)});
}

// The skin's accent: a blue well above the red.
bool Accent(COLORREF pixel)
{
    return GetBValue(pixel) - GetRValue(pixel) >= 60;
}

int Brightness(COLORREF pixel)
{
    return (GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel)) / 3;
}

// A child of the frame's control bar, found by its control id.
HWND BarChild(HWND frame, int id)
{
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        frame,
        [](HWND child, LPARAM parameter) {
            auto& wanted = *reinterpret_cast<Search*>(parameter);
            if (GetDlgCtrlID(child) != wanted.id || !GetDlgItem(GetParent(child), kMenuButton)) return TRUE;
            wanted.found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The visible window of the frame's with that caption, waiting for it to show.
HWND WaitForOwnedWindow(HWND frame, const std::wstring& caption)
{
    struct Search {
        HWND owner;
        const std::wstring& caption;
        HWND found;
    } search{frame, caption, nullptr};
    const ULONGLONG end = GetTickCount64() + kShowTimeoutMs;
    do {
        EnumWindows(
            [](HWND window, LPARAM parameter) {
                auto& wanted = *reinterpret_cast<Search*>(parameter);
                wchar_t text[128]{};
                GetWindowTextW(window, text, 128);
                if (GetWindow(window, GW_OWNER) != wanted.owner || !IsWindowVisible(window) || wanted.caption != text)
                    return TRUE;
                wanted.found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(50);
    } while (GetTickCount64() < end);
    return nullptr;
}

// Whether the menu panel shows, waiting for it to.
bool MenuPanelShows(HWND frame)
{
    const ULONGLONG end = GetTickCount64() + kShowTimeoutMs;
    do {
        const HWND panel = OwnedDialogWithControl(frame, kMenuPanelOptions);
        if (panel && IsWindowVisible(panel)) return true;
        Sleep(50);
    } while (GetTickCount64() < end);
    return false;
}

// Keeps a window of the viewer above the windows of tests running beside this one.
void KeepAbove(HWND window)
{
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Returns once the viewer has painted what it was asked before and gone back to wait for input,
// which is when its window contents reach the screen. The cursor is out of the way.
bool Settled(HWND frame)
{
    return PlaceCursor({0, 0}) && ServedEarlierMessages(frame, kShowTimeoutMs) &&
           ServedEarlierMessages(frame, kShowTimeoutMs);
}

// The number of runs of light rows in a column of the area.
int LightRuns(const ScreenArea& area, int x, int floor)
{
    int runs = 0;
    bool inRun = false;
    for (int y = 0; y < area.Height(); ++y) {
        const bool light = Lightness(area.At(x, y)) >= floor;
        if (light && !inRun) ++runs;
        inRun = light;
    }
    return runs;
}

int LightPixels(const ScreenArea& area, int floor)
{
    int count = 0;
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x) count += Lightness(area.At(x, y)) >= floor;
    return count;
}

// What the screen shows of a text line once it shows a text and stops changing (the display takes
// the window's painting a moment later); the last look when that does not happen in time.
ScreenArea ShownText(HWND line)
{
    const ULONGLONG end = GetTickCount64() + kShowTimeoutMs;
    ScreenArea previous(ClientRectOnScreen(line));
    for (;;) {
        Sleep(100);
        ScreenArea seen(ClientRectOnScreen(line));
        if ((seen == previous && LightPixels(seen, 150) > 0) || GetTickCount64() >= end) return seen;
        previous = std::move(seen);
    }
}

// The first row at which the background under a text jumps, as a line drawn across it does, or
// -1. A row's darkest fifth is its background: a text's ink never covers that much of a row, a
// line across the control does.
int RowWhereTheBackgroundJumps(const ScreenArea& area)
{
    int previous = -1;
    for (int y = 0; y < area.Height(); ++y) {
        std::vector<int> row;
        for (int x = 0; x < area.Width(); ++x) row.push_back(Brightness(area.At(x, y)));
        std::nth_element(row.begin(), row.begin() + row.size() / 5, row.end());
        const int background = row[row.size() / 5];
        if (previous >= 0 && std::abs(background - previous) > 20) return y;
        previous = background;
    }
    return -1;
}

// The visible children of a window that show a text of their own, of that class ("Static", or
// "Button" for an option page's check boxes, skinned or not).
std::vector<HWND> TextControls(HWND parent, const wchar_t* className)
{
    struct Search {
        const wchar_t* className;
        std::vector<HWND> found;
    } search{className, {}};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM parameter) {
            auto& wanted = *reinterpret_cast<Search*>(parameter);
            wchar_t name[32]{};
            GetClassNameW(child, name, 32);
            if (_wcsicmp(name, wanted.className) == 0 && IsWindowVisible(child) && GetWindowTextLengthW(child) > 0)
                wanted.found.push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring ControlName(HWND control)
{
    wchar_t text[128]{};
    GetWindowTextW(control, text, 128);
    return text;
}

// The visible window of the frame's of that window class, waiting for it to show.
HWND WaitForOwnedWindowOfClass(HWND frame, const wchar_t* className)
{
    struct Search {
        HWND owner;
        const wchar_t* className;
        HWND found;
    } search{frame, className, nullptr};
    const ULONGLONG end = GetTickCount64() + kShowTimeoutMs;
    do {
        EnumWindows(
            [](HWND window, LPARAM parameter) {
                auto& wanted = *reinterpret_cast<Search*>(parameter);
                wchar_t name[64]{};
                GetClassNameW(window, name, 64);
                if (GetWindow(window, GW_OWNER) != wanted.owner || !IsWindowVisible(window) ||
                    wcscmp(name, wanted.className) != 0)
                    return TRUE;
                wanted.found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(50);
    } while (GetTickCount64() < end);
    return nullptr;
}

// No line of the skin runs through a text of the window's controls of that class, and there are at
// least that many of them.
void ExpectNoLineThroughTheTexts(HWND parent, const wchar_t* className, size_t atLeast)
{
    const std::vector<HWND> texts = TextControls(parent, className);
    EXPECT_GE(texts.size(), atLeast);
    for (HWND text : texts)
        EXPECT_EQ(-1, RowWhereTheBackgroundJumps(ScreenArea(ClientRectOnScreen(text)))) << testing::PrintToString(ControlName(text));
}

int AccentPixels(const ScreenArea& area)
{
    int count = 0;
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x) count += Accent(area.At(x, y));
    return count;
}

class FrameOnScreenProcess : public ViewerFixture {
protected:
    void SetUp() override
    {
        const ScopedComApartment apartment;
        WriteTestPicture(m_pictures.File(kLongName), GUID_ContainerFormatPng, {PlainFrame(1600, 1200, kPictureColour)});
        WriteTestPicture(m_pictures.File(L"b.png"), GUID_ContainerFormatPng, {PlainFrame(1600, 1200, kPictureColour)});
        StoreEarlierRun(false);
        SettingsKey(KEY_ALL_ACCESS).SetDword(L"ShowExternalEditors", 0);
    }

    // A viewer on the folder once it names its first picture.
    HWND StartOnTheFolder(ViewerProcess& viewer) const
    {
        HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
        if (!frame || !Log().WaitFor(L"name", m_pictures.File(kLongName), kShowTimeoutMs)) return nullptr;
        return frame;
    }

    // A viewer with no log answers no modal call itself: its dialogs show as they do for a user. It
    // is on its first picture's folder once it answers messages.
    HWND StartWithRealDialogs(std::unique_ptr<ViewerProcess>& viewer) const
    {
        ViewerEnvironment environment = Environment();
        environment.logPath.clear();
        viewer = std::make_unique<ViewerProcess>(Quoted(m_pictures.Path()), environment);
        HWND frame = viewer->WaitForFrame(kStartTimeoutMs);
        return frame && ServedEarlierMessages(frame, kStartTimeoutMs) ? frame : nullptr;
    }

    // A viewer with its real dialogs, the dialog that the command opens shown above the other tests'
    // windows, once the viewer has painted it.
    void OpenDialogOnScreen(std::unique_ptr<ViewerProcess>& viewer, WPARAM command, const wchar_t* caption,
                            HWND& dialog) const
    {
        const HWND frame = StartWithRealDialogs(viewer);
        ASSERT_NE(nullptr, frame);
        PostMessageW(frame, WM_COMMAND, command, 0);
        dialog = WaitForOwnedWindow(frame, caption);
        ASSERT_NE(nullptr, dialog);
        KeepAbove(dialog);
        ASSERT_TRUE(Settled(frame));
    }

    TempFolder m_pictures;
};
}  // namespace

// The lines' texts are transparent: each paint has to bring back the bar's picture under them first.
TEST_F(FrameOnScreenProcess, AShorterTextOnEitherBarLineLeavesNothingOfTheLongerOne)
{
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = StartOnTheFolder(viewer);
    ASSERT_NE(nullptr, frame);
    PostMessageW(frame, WM_KEYDOWN, VK_NEXT, 0);
    ASSERT_TRUE(Log().WaitFor(L"name", m_pictures.File(L"b.png"), kShowTimeoutMs));
    KeepAbove(frame);
    ASSERT_TRUE(Settled(frame));
    for (int id : {kNameLine, kStatusLine}) {
        const HWND line = BarChild(frame, id);
        ASSERT_NE(nullptr, line) << id;
        const ScreenArea changed = ShownText(line);
        // A fresh paint: the bar repaints where the line was, then the line over it.
        ShowWindow(line, SW_HIDE);
        RedrawWindow(GetParent(line), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        ShowWindow(line, SW_SHOWNA);
        RedrawWindow(line, nullptr, nullptr, RDW_UPDATENOW);
        ASSERT_TRUE(Settled(frame));
        const ScreenArea fresh = ShownText(line);
        EXPECT_GT(LightPixels(fresh, 150), 0) << id << ": the line shows a text";
        EXPECT_TRUE(changed == fresh) << id;
    }
}

// The menu button's three bars stand clean (no letter over them), and the caption beside them.
TEST_F(FrameOnScreenProcess, TheMenuButtonShowsItsBarsBesideItsCaption)
{
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = StartOnTheFolder(viewer);
    ASSERT_NE(nullptr, frame);
    const HWND button = BarChild(frame, kMenuButton);
    ASSERT_NE(nullptr, button);
    KeepAbove(frame);
    ASSERT_TRUE(Settled(frame));
    const ScreenArea face(ClientRectOnScreen(button));
    constexpr int kInk = 110;
    std::vector<int> runs(static_cast<size_t>(face.Width()));
    for (int x = 0; x < face.Width(); ++x) runs[static_cast<size_t>(x)] = LightRuns(face, x, kInk);
    const auto firstInk = std::find_if(runs.begin(), runs.end(), [](int n) { return n > 0; });
    ASSERT_NE(runs.end(), firstInk) << "nothing light on the button";
    const auto gap = std::find(firstInk, runs.end(), 0);
    EXPECT_GE(gap - firstInk, 6) << "the bars are as wide as a few letters";
    EXPECT_TRUE(std::all_of(firstInk, gap, [](int n) { return n == 3; })) << "only the three bars in their columns";
    EXPECT_TRUE(std::any_of(gap, runs.end(), [](int n) { return n > 0; })) << "the caption right of them";
}

// The floating panels and the editors window are the frame's: they stand above it on screen, also
// after the frame's raise once it has started.
TEST_F(FrameOnScreenProcess, ThePanelsAndTheEditorsWindowShowAboveTheFrame)
{
    {
        RegKey key = SettingsKey(KEY_ALL_ACCESS);
        key.SetDword(L"ShowHistogram", 1);
        key.SetDword(L"ShowShootingData", 1);
        key.SetDword(L"ShowExternalEditors", 1);
    }
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = StartOnTheFolder(viewer);
    ASSERT_NE(nullptr, frame);
    const HWND histogram = WaitForOwnedWindowOfClass(frame, L"Lumenfold_Histogram");
    const HWND shootingData = WaitForOwnedWindowOfClass(frame, L"Lumenfold_ImageMetadata");
    const HWND editors = WaitForOwnedWindow(frame, L"External editors");
    ASSERT_NE(nullptr, histogram);
    ASSERT_NE(nullptr, shootingData);
    ASSERT_NE(nullptr, editors);
    // Under them the view shows the dark picture or the black around it; each shows its light ground,
    // and none stays on top of the other programs' windows.
    const auto expectAbove = [&](const char* when) {
        ASSERT_TRUE(Settled(frame));
        for (HWND window : {histogram, shootingData, editors}) {
            const ScreenArea seen(ClientRectOnScreen(window));
            EXPECT_GT(LightPixels(seen, 150), seen.Width() * seen.Height() / 2) << when << ": " << testing::PrintToString(ControlName(window));
            EXPECT_EQ(0, GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) << testing::PrintToString(ControlName(window));
        }
    };
    // The raise comes a moment after the start: look once it has passed.
    Sleep(1000);
    expectAbove("after the start");
    // The menu panel takes the activation; when Page Down closes it the frame is active again.
    Press(frame, {VK_RETURN});
    ASSERT_TRUE(MenuPanelShows(frame));
    Press(frame, {VK_NEXT});
    ASSERT_TRUE(Log().WaitFor(L"name", m_pictures.File(L"b.png"), kShowTimeoutMs));
    Sleep(1000);
    expectAbove("after the menu panel closed");
}

// Every page's name shows in the chooser, the selected first one too; no line of the skin runs
// through a text of the dialog or of its page.
TEST_F(FrameOnScreenProcess, TheOptionsDialogShowsEveryPageNameAndNoLineThroughItsTexts)
{
    std::unique_ptr<ViewerProcess> viewer;
    HWND dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDialogOnScreen(viewer, kOptionsCommand, L"Options", dialog));

    const HWND chooser = GetDlgItem(dialog, kPageChooser);
    const auto rows = static_cast<int>(SendMessageW(chooser, LB_GETCOUNT, 0, 0));
    const auto rowHeight = static_cast<int>(SendMessageW(chooser, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GE(rows, 6);
    ASSERT_EQ(0, SendMessageW(chooser, LB_GETCURSEL, 0, 0));
    const RECT list = ClientRectOnScreen(chooser);
    for (int row = 0; row < rows && list.top + (row + 1) * rowHeight <= list.bottom; ++row) {
        const ScreenArea seen(RECT{list.left, list.top + row * rowHeight, list.right, list.top + (row + 1) * rowHeight});
        EXPECT_GT(LightPixels(seen, 170), 20) << "row " << row;
    }

    HWND page = nullptr;
    for (HWND child = GetWindow(GetDlgItem(dialog, kPageHost), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child)) page = child;
    ASSERT_NE(nullptr, page);
    ExpectNoLineThroughTheTexts(page, L"Button", 1);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// The help dialog's mark stands beside its heading, and no line runs through its texts.
TEST_F(FrameOnScreenProcess, TheHelpDialogsMarkStandsBesideItsHeadingAndNoLineThroughItsTexts)
{
    std::unique_ptr<ViewerProcess> viewer;
    HWND dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDialogOnScreen(viewer, kHelpCommand, L"Lumenfold Help", dialog));

    const RECT client = ClientRectOnScreen(dialog);
    const RECT heading = ClientRectOnScreen(GetDlgItem(dialog, kHelpHeading));
    const ScreenArea besideHeading(RECT{client.left, heading.top, heading.left, heading.bottom});
    const ScreenArea underHeading(heading);
    EXPECT_GT(AccentPixels(besideHeading), 20) << "the mark left of the heading";
    EXPECT_EQ(0, AccentPixels(underHeading)) << "and none of it under the heading";
    EXPECT_GT(LightPixels(underHeading, 150), 20) << "the heading shows";
    ExpectNoLineThroughTheTexts(dialog, L"Static", 4);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// The about dialog's texts stand clear of the skin's drawing: no line through them, no mark under
// them, and its title shows, with the version the program file carries.
TEST_F(FrameOnScreenProcess, TheAboutDialogsTextsStandClearOfTheSkin)
{
    std::unique_ptr<ViewerProcess> viewer;
    HWND dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDialogOnScreen(viewer, kAboutCommand, L"About Lumenfold", dialog));

    EXPECT_GT(LightPixels(ScreenArea(ClientRectOnScreen(GetDlgItem(dialog, kAboutTitle))), 150), 20) << "the title shows";
    wchar_t version[128]{};
    GetDlgItemTextW(dialog, kAboutVersionLine, version, 128);
    static_assert(LUMENFOLD_VERSION_REVISION == 0, "a revision would follow the build");
    wchar_t expected[128]{};
    swprintf(expected, 128, L"Version %d.%02d (Build: %03d) 64-bit", LUMENFOLD_VERSION_MAJOR, LUMENFOLD_VERSION_MINOR,
             LUMENFOLD_VERSION_BUILD);
    EXPECT_STREQ(expected, version);
    ExpectNoLineThroughTheTexts(dialog, L"Static", 5);
    for (HWND text : TextControls(dialog, L"Static"))
        EXPECT_EQ(0, AccentPixels(ScreenArea(ClientRectOnScreen(text)))) << testing::PrintToString(ControlName(text));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}
