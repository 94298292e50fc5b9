// Real key presses and the wheel step through a folder in the real viewer: next and previous, ten
// forward and back, and around the list's ends with a beep; the caption names each picture. Presses
// that pile up while the viewer is busy, as a held key's do, each move it once, and it settles on
// the last pressed picture. A folder far larger than the list thread's batches is listed whole.
#include "tests/imaging/TestPictures.h"
#include "tests/process/FrozenProcess.h"
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerInput.h"
#include "tests/process/ViewerSteps.h"
#include "tests/support/ScopedComApartment.h"
#include <gmock/gmock.h>
#include <vector>

namespace {
constexpr int kPictureCount = 12;

class NavigationProcess : public ViewerFixture {
protected:
    void SetUp() override { WritePictures(kPictureCount); }
    // Pictures 1 to count, each of its own colour.
    void WritePictures(int count)
    {
        const ScopedComApartment apartment;
        for (int n = 1; n <= count; ++n)
            WriteTestPicture(m_pictures.File(Name(n) + L".png"), GUID_ContainerFormatPng, {PlainFrame(64, 48, Colour(n))});
    }
    static std::wstring Name(int n) { return (n < 10 ? L"p0" : L"p") + std::to_wstring(n); }
    static Rgba Colour(int n) { return Rgba{BYTE(n * 20), 90, 160, 255}; }

    // Waits until the picture last shown is picture n and the caption names it.
    bool Shows(HWND frame, int n) const { return ::Shows(frame, Log(), m_pictures.File(Name(n)), Name(n) + L".png"); }
    size_t Beeps() const { return Log().Texts(L"beep").size(); }

    TempFolder m_pictures;
};
}  // namespace

TEST_F(NavigationProcess, KeysAndTheWheelStepJumpTenAndWrapAroundTheEndsWithABeep)
{
    StoreEarlierRun(false);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, 1));

    Press(frame, {VK_NEXT});
    EXPECT_TRUE(Shows(frame, 2));
    Press(frame, {VK_PRIOR});
    EXPECT_TRUE(Shows(frame, 1));
    EXPECT_EQ(0u, Beeps());

    Press(frame, {VK_PRIOR});
    EXPECT_TRUE(Shows(frame, kPictureCount)) << "previous at the first picture wraps to the last";
    EXPECT_EQ(1u, Beeps());
    Press(frame, {VK_NEXT});
    EXPECT_TRUE(Shows(frame, 1)) << "next at the last picture wraps to the first";
    EXPECT_EQ(2u, Beeps());

    Press(frame, {VK_CONTROL, VK_SHIFT, VK_NEXT});
    EXPECT_TRUE(Shows(frame, 11));
    Press(frame, {VK_CONTROL, VK_SHIFT, VK_PRIOR});
    EXPECT_TRUE(Shows(frame, 1));

    const HWND view = FindViewWindow(frame);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(Wheel(view, -1));
    EXPECT_TRUE(Shows(frame, 2)) << "the wheel turned towards the user steps forward";
    ASSERT_TRUE(Wheel(view, 1));
    EXPECT_TRUE(Shows(frame, 1));
    EXPECT_EQ(2u, Beeps());
}

namespace {
constexpr int kLargeFolderCount = 300;

// A folder far larger than one batch of the list thread.
class LargeFolderProcess : public NavigationProcess {
protected:
    void SetUp() override { WritePictures(kLargeFolderCount); }
};
}  // namespace

// The list fills batch by batch while the first picture is already shown; End shows the last picture
// listed so far, so once the listing is over it shows the folder's last one.
TEST_F(LargeFolderProcess, TheWholeFolderIsListedAndEndShowsItsLastPicture)
{
    StoreEarlierRun(false);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, 1));
    const std::wstring last = m_pictures.File(Name(kLargeFolderCount));
    bool shown = false;
    for (int press = 0; press < 20 && !shown; ++press) {
        Press(frame, {VK_END});
        for (int look = 0; look < 10 && !shown; ++look) {
            Sleep(100);
            const std::vector<std::wstring> texts = Log().Texts(L"shown");
            shown = !texts.empty() && texts.back() == last;
        }
    }
    EXPECT_TRUE(shown && Shows(frame, kLargeFolderCount));
}

// Page Down pressed again and again while the viewer is busy: every press waits in its queue, as the
// presses of a held key do while a picture is being drawn.
class NavigationBurst : public NavigationProcess, public testing::WithParamInterface<bool> {
protected:
    static constexpr int kPresses = 6;

    static void PressPageDownWhileBusy(HWND frame)
    {
        DWORD processId = 0;
        GetWindowThreadProcessId(frame, &processId);
        const FrozenProcess busy(processId);
        ASSERT_TRUE(busy.Frozen());
        std::vector<INPUT> keys;
        for (int i = 0; i < kPresses; ++i) {
            keys.push_back(KeyInput(VK_NEXT, 0));
            keys.push_back(KeyInput(VK_NEXT, KEYEVENTF_KEYUP));
        }
        ASSERT_EQ(keys.size(), SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)));
    }
    std::vector<std::wstring> Paths(int first, int last) const
    {
        std::vector<std::wstring> paths;
        for (int n = first; n <= last; ++n) paths.push_back(m_pictures.File(Name(n)));
        return paths;
    }
};

// With the abortable wait on, the pictures that the next waiting press replaces at once are passed
// over, drawn or not; with it off, each press waits for its picture and shows it. Either way every
// press moves once, and the screen shows the last pressed picture.
TEST_P(NavigationBurst, EveryPressMovesOnceAndTheViewerSettlesOnTheLastPressedPictureOnScreen)
{
    const bool abortable = GetParam();
    StoreEarlierRun(false);
    SettingsKey(KEY_ALL_ACCESS).SetDword(L"EnableAbortableImageLoading", abortable ? 1 : 0);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, 1));
    const HWND view = FindViewWindow(frame);
    ASSERT_NE(nullptr, view);
    const size_t shownBefore = Log().Texts(L"shown").size();
    SetForegroundWindow(frame);

    ASSERT_NO_FATAL_FAILURE(PressPageDownWhileBusy(frame));
    const int last = 1 + kPresses;
    EXPECT_TRUE(Shows(frame, last));
    EXPECT_TRUE(ScreenShows(view, Colour(last)));
    std::vector<std::wstring> shown = Log().Texts(L"shown");
    shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(shownBefore));
    if (abortable) {
        EXPECT_EQ(Paths(last, last), shown);
        EXPECT_EQ(Paths(2, last - 1), Log().Texts(L"passed"));
    } else {
        EXPECT_EQ(Paths(2, last), shown);
        EXPECT_TRUE(Log().Texts(L"passed").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(AbortableWait, NavigationBurst, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });
