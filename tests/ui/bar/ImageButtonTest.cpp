// The control bar's image button beyond what the bar asks of it: a tooltip when it is given a text,
// and the three style bits (black background, the parent's own painting as backdrop, painting
// through a bitmap of its own).
#include "Viewer/ui/bar/ImageButton.h"
#include "Viewer/core/GdiPlus.h"
#include "tests/ui/PanelFixture.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <utility>

namespace {
// A parent that paints its left part in one colour and the rest in another, from x = 70 on.
struct HalvesParent {
    static inline COLORREF left = RGB(200, 0, 0);
    static inline COLORREF right = RGB(0, 200, 0);
    static constexpr int kSplit = 70;

    static void PaintHalves(HWND window, HDC dc)
    {
        RECT client{};
        GetClientRect(window, &client);
        const std::tuple<LONG, LONG, COLORREF> parts[] = {{0, kSplit, left}, {kSplit, client.right, right}};
        for (const auto& [from, to, colour] : parts) {
            const RECT part{from, 0, to, client.bottom};
            HBRUSH brush = CreateSolidBrush(colour);
            FillRect(dc, &part, brush);
            DeleteObject(brush);
        }
    }
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_PRINTCLIENT) {
            PaintHalves(window, reinterpret_cast<HDC>(wParam));
            return 0;
        }
        if (message == WM_ERASEBKGND) return 1;
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

class ImageButtonTest : public testing::Test {
protected:
    // The buttons' GDI+ fonts live as long as the buttons, past TearDown: GDI+ stays up for the rest
    // of the test program.
    static void SetUpTestSuite() { GdiPlusAcquire(); }

    void SetUp() override
    {
        WNDCLASSW parentClass{};
        parentClass.lpfnWndProc = &HalvesParent::Procedure;
        parentClass.lpszClassName = L"LumenfoldImageButtonTestParent";
        RegisterClassW(&parentClass);
        m_parent = CreateWindowExW(0, parentClass.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 50, 50, 200, 60, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_parent);
    }
    void TearDown() override
    {
        DestroyWindow(m_parent);
        HalvesParent::left = RGB(200, 0, 0);
        HalvesParent::right = RGB(0, 200, 0);
    }

    // A button without text over the parent's split, 60 x 20, taken over as a button of the bar.
    HWND MakeButton(CImageButton& button)
    {
        HWND control = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 40, 10, 60, 20,
                                       m_parent, nullptr, nullptr, nullptr);
        EXPECT_TRUE(button.SubclassAndInit(control));
        return control;
    }
    // The button painted over a target that held colour before.
    static PanelPixels PaintedOver(HWND button, COLORREF colour)
    {
        return PaintedPixels(button, [&](HDC dc) {
            const RECT all{0, 0, 60, 20};
            HBRUSH brush = CreateSolidBrush(colour);
            FillRect(dc, &all, brush);
            DeleteObject(brush);
            SendMessageW(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        });
    }

    HWND m_parent = nullptr;
};

std::wstring ToolText(HWND tooltip, HWND owner, HWND button)
{
    wchar_t text[80]{};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(button);
    tool.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
    return text;
}
}

TEST_F(ImageButtonTest, AButtonGivenATooltipTextShowsItAndOneWithoutHasNoTool)
{
    CImageButton told;
    told.SetTooltipText(L"Next picture");
    HWND toldWindow = MakeButton(told);
    ASSERT_TRUE(told.Tooltip());
    EXPECT_EQ(1, SendMessageW(told.Tooltip(), TTM_GETTOOLCOUNT, 0, 0));
    EXPECT_EQ(L"Next picture", ToolText(told.Tooltip(), m_parent, toldWindow));

    CImageButton silent;
    MakeButton(silent);
    ASSERT_TRUE(silent.Tooltip());
    EXPECT_EQ(0, SendMessageW(silent.Tooltip(), TTM_GETTOOLCOUNT, 0, 0));
}

TEST_F(ImageButtonTest, WithoutABackdropTheBackgroundIsTheWindowColourOrBlack)
{
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    ASSERT_NE(RGB(0, 0, 0), window);
    const std::pair<UINT, COLORREF> cases[] = {{0, window}, {CImageButton::StyleBlackBackground, RGB(0, 0, 0)}};
    for (const auto& [style, expected] : cases) {
        CImageButton button;
        button.SetStyle(style);
        HWND control = MakeButton(button);
        const PanelPixels pixels = PaintedOver(control, RGB(1, 2, 3));
        EXPECT_EQ(expected, RGB(pixels.Red(30, 10), pixels.Green(30, 10), pixels.Blue(30, 10))) << style;
    }
}

// The parent's painting under the button is kept until the button moves: a parent that paints
// differently shows only after the move.
TEST_F(ImageButtonTest, TheTransparentStyleShowsTheParentsPaintingUnderTheButtonUntilItMoves)
{
    CImageButton button;
    button.SetStyle(CImageButton::StyleTransparent);
    HWND control = MakeButton(button);
    const auto expectHalves = [&](COLORREF left, COLORREF right, const char* when) {
        // Over white: a backdrop that blended instead of covering would come out lighter.
        const PanelPixels pixels = PaintedOver(control, RGB(255, 255, 255));
        EXPECT_EQ(left, RGB(pixels.Red(10, 10), pixels.Green(10, 10), pixels.Blue(10, 10))) << when;
        EXPECT_EQ(right, RGB(pixels.Red(50, 10), pixels.Green(50, 10), pixels.Blue(50, 10))) << when;
    };
    expectHalves(RGB(200, 0, 0), RGB(0, 200, 0), "first paint");
    HalvesParent::left = RGB(0, 0, 200);
    HalvesParent::right = RGB(100, 100, 0);
    expectHalves(RGB(200, 0, 0), RGB(0, 200, 0), "the parent changed, the button did not move");
    SetWindowPos(control, nullptr, 41, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    expectHalves(RGB(0, 0, 200), RGB(100, 100, 0), "after a move");
}

// A backdrop image with nothing in it leaves the button see-through: blended straight onto the
// target, what lay there stays; through the button's own bitmap, the target gets that bitmap whole.
TEST_F(ImageButtonTest, TheDoubleBufferedStyleCopiesTheWholePaintingOntoTheTarget)
{
    Gdiplus::Bitmap empty(200, 60, PixelFormat32bppARGB);
    Gdiplus::Graphics(&empty).Clear(Gdiplus::Color(0, 0, 0, 0));
    const std::pair<UINT, COLORREF> cases[] = {{0, RGB(90, 60, 30)}, {CImageButton::StyleDoubleBuffered, RGB(0, 0, 0)}};
    for (const auto& [style, expected] : cases) {
        CImageButton button;
        button.SetStyle(style);
        HWND control = MakeButton(button);
        button.SetStripImage(&empty, 0, L"PNG");
        const PanelPixels pixels = PaintedOver(control, RGB(90, 60, 30));
        EXPECT_EQ(expected, RGB(pixels.Red(30, 10), pixels.Green(30, 10), pixels.Blue(30, 10))) << style;
    }
}
