// The popups and the bar of the real viewer under the user's hands: the menu panel that Enter opens
// closes when Page Down or the wheel moves to another picture, the bar's menu button opens and closes
// it and a click on the view closes it, a click on the bar's slider button opens the navigation
// slider, and kiosk mode leaves a bar that hides itself hidden instead of floating where the
// window's old bottom edge was.
#include "tests/imaging/TestPictures.h"
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerInput.h"
#include "tests/support/ScopedComApartment.h"
#include <gmock/gmock.h>
#include <functional>
#include <string>

namespace {
constexpr DWORD kShowTimeoutMs = 30000;
constexpr int kPictureCount = 4;
constexpr int kMenuPanelOptions = 1012;
constexpr int kMenuButton = 1004;
constexpr int kSliderButton = 1116;
constexpr int kSliderTrackbar = 1112;

// Waits until the condition holds; false when it still does not after the time-out.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kShowTimeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(50);
    }
}

bool Visible(HWND window)
{
    return window && IsWindowVisible(window);
}

class PopupsProcess : public ViewerFixture {
protected:
    void SetUp() override
    {
        const ScopedComApartment apartment;
        for (int n = 1; n <= kPictureCount; ++n)
            WriteTestPicture(m_pictures.File(Name(n) + L".png"), GUID_ContainerFormatPng,
                             {PlainFrame(64, 48, Rgba{BYTE(n * 40), 90, 160, 255})});
    }
    static std::wstring Name(int n) { return L"p0" + std::to_wstring(n); }

    // Waits until the caption names picture n.
    static bool Shows(HWND frame, int n)
    {
        return WaitUntil([&] {
            wchar_t caption[512]{};
            GetWindowTextW(frame, caption, 512);
            return wcsstr(caption, (Name(n) + L".png").c_str()) != nullptr;
        });
    }
    // The menu panel, once Enter has opened it.
    static HWND OpenMenuPanel(HWND frame)
    {
        Press(frame, {VK_RETURN});
        HWND panel = nullptr;
        WaitUntil([&] {
            panel = OwnedDialogWithControl(frame, kMenuPanelOptions);
            return Visible(panel);
        });
        return panel;
    }

    TempFolder m_pictures;
};
}  // namespace

TEST_F(PopupsProcess, TheMenuPanelClosesWhenPageDownOrTheWheelMovesToAnotherPicture)
{
    StoreEarlierRun(false);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, 1));

    HWND panel = OpenMenuPanel(frame);
    ASSERT_TRUE(Visible(panel));
    Press(frame, {VK_NEXT});
    ASSERT_TRUE(Shows(frame, 2));
    EXPECT_FALSE(Visible(panel)) << "Page Down";

    ASSERT_TRUE(Visible(OpenMenuPanel(frame)));
    const HWND view = FindViewWindow(frame);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(Wheel(view, -1));
    ASSERT_TRUE(Shows(frame, 3));
    EXPECT_FALSE(Visible(panel)) << "the wheel";
}

TEST_F(PopupsProcess, TheMenuButtonOpensAndClosesTheMenuPanelAndAClickOnTheViewClosesIt)
{
    StoreEarlierRun(false);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, 1));
    const HWND menuButton = ChildWithId(frame, kMenuButton, L"Button");
    ASSERT_TRUE(Visible(menuButton));
    RECT place{};
    GetWindowRect(menuButton, &place);
    const POINT onTheButton{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    const auto panelShown = [&] { return Visible(OwnedDialogWithControl(frame, kMenuPanelOptions)); };

    ASSERT_TRUE(ClickAt(frame, onTheButton));
    ASSERT_TRUE(WaitUntil(panelShown)) << "the first click opens the panel";
    ASSERT_TRUE(ClickAt(frame, onTheButton));
    ASSERT_TRUE(WaitUntil([&] { return !panelShown(); })) << "the second one closes it";
    // The press closing it and the release opening it again would look the same up to here.
    Sleep(500);
    ASSERT_TRUE(ServedEarlierMessages(frame, kShowTimeoutMs));
    EXPECT_FALSE(panelShown()) << "and it stays closed";

    ASSERT_TRUE(ClickAt(frame, onTheButton));
    ASSERT_TRUE(WaitUntil(panelShown));
    const HWND view = FindViewWindow(frame);
    ASSERT_NE(nullptr, view);
    GetWindowRect(view, &place);
    ASSERT_TRUE(ClickAt(frame, POINT{(place.left + place.right) / 2, (place.top + place.bottom) / 2}));
    EXPECT_TRUE(WaitUntil([&] { return !panelShown(); })) << "a click on the view";
}

TEST_F(PopupsProcess, AClickOnTheBarsSliderButtonOpensTheNavigationSlider)
{
    StoreEarlierRun(false);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, 1));

    HWND button = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        button = ChildWithId(frame, kSliderButton, L"Button");
        return Visible(button);
    })) << "the frame shows the slider button once it has made its windows";
    RECT place{};
    GetWindowRect(button, &place);
    // The button reaches past the bar's right edge: the click lands on the part the user sees.
    ASSERT_TRUE(ClickAt(frame, POINT{place.left + 20, (place.top + place.bottom) / 2}));

    HWND slider = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
        slider = OwnedDialogWithControl(frame, kSliderTrackbar);
        return Visible(slider);
    }));
}

TEST_F(PopupsProcess, KioskModeLeavesABarThatHidesItselfHidden)
{
    StoreEarlierRun(false);
    SettingsKey(KEY_ALL_ACCESS).SetDword(L"AutoHideTaskbar", 1);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, 1));
    const HWND menuButton = ChildWithId(frame, kMenuButton, L"Button");
    ASSERT_NE(nullptr, menuButton);
    const HWND bar = GetParent(menuButton);
    // The mouse rests in the middle of the screen, over the view before and after the switch: one that
    // rests in the bottom band of the whole monitor would rightly bring the bar in a moment after it.
    ASSERT_TRUE(PlaceCursor({GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2}));

    // Tab brings the bar up over the view's bottom edge.
    Press(frame, {VK_TAB});
    ASSERT_TRUE(WaitUntil([&] { return Visible(bar); }));
    Press(frame, {VK_F11});
    ASSERT_TRUE(WaitUntil([&] { return (GetWindowLongPtrW(frame, GWL_STYLE) & WS_CAPTION) == 0; })) << "kiosk mode";
    EXPECT_FALSE(Visible(bar)) << "the bar goes before the window takes the whole monitor";
    Press(frame, {VK_F11});
    ASSERT_TRUE(WaitUntil([&] { return (GetWindowLongPtrW(frame, GWL_STYLE) & WS_CAPTION) != 0; }));
    EXPECT_FALSE(Visible(bar));
}
