#include "Viewer/dialogs/SkinImageButton.h"
#include "tests/dialogs/SkinTestWindows.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {
// Each state's image in a colour of its own, all without red, so that the red of the painted button
// is the white caption's alpha alone where the caption covers a pixel fully.
constexpr COLORREF kNormal = RGB(0, 0, 120);
constexpr COLORREF kPushed = RGB(0, 120, 0);
constexpr COLORREF kHot = RGB(0, 120, 120);
constexpr COLORREF kDisabled = RGB(0, 60, 30);

std::unique_ptr<Gdiplus::Bitmap> Plain(COLORREF color)
{
    auto picture = std::make_unique<Gdiplus::Bitmap>(120, 40, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(picture.get());
    graphics.Clear(Gdiplus::Color(255, GetRValue(color), GetGValue(color), GetBValue(color)));
    return picture;
}

struct LookCase {
    const char* name;
    std::function<void(HWND button)> enter;
    std::function<void(HWND button)> leave;
    COLORREF image;
    int captionAlpha;
};

const LookCase LookCases[] = {
    {"normal", [](HWND) {}, [](HWND) {}, kNormal, 0xA0},
    {"focused, without the hover style", [](HWND b) { SendMessageW(b, WM_SETFOCUS, 0, 0); },
     [](HWND b) { SendMessageW(b, WM_KILLFOCUS, 0, 0); }, kHot, 0xE0},
    {"pressed", [](HWND b) { SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); },
     [](HWND b) {
         ReleaseCapture();
         SendMessageW(b, WM_KILLFOCUS, 0, 0);
     },
     kPushed, 0xC0},
    {"disabled, even while focused",
     [](HWND b) {
         EnableWindow(b, FALSE);
         SendMessageW(b, WM_SETFOCUS, 0, 0);
     },
     [](HWND b) { EnableWindow(b, TRUE); }, kDisabled, 0x80},
};
}

// A full block as the caption leaves pixels of pure caption colour in its middle.
TEST(SkinImageButtonLook, EachStatePaintsItsImageAndCaptionAlpha)
{
    SkinTestParent parent;
    ASSERT_TRUE(parent.Create());
    const auto normal = Plain(kNormal), pushed = Plain(kPushed), hot = Plain(kHot), disabled = Plain(kDisabled);
    HWND control = CreateWindowExW(0, L"BUTTON", L"\x2588\x2588\x2588\x2588", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                   10, 10, 120, 40, parent.m_hWnd, nullptr, nullptr, nullptr);
    CSkinImageButton button;
    ASSERT_TRUE(button.SubclassButton(control));
    button.SetButtonImages(parent.Paint(RGB(90, 90, 90)), normal.get(), pushed.get(), hot.get(), disabled.get());
    for (const LookCase& c : LookCases) {
        SCOPED_TRACE(c.name);
        c.enter(control);
        PixelCanvas canvas(120, 40);
        SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
        EXPECT_EQ(c.image, canvas.At(2, 2)) << "the state's image, beside the caption";
        int brightestRed = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) brightestRed = std::max<int>(brightestRed, GetRValue(canvas.At(x, y)));
        EXPECT_NEAR(c.captionAlpha, brightestRed, 2) << "the caption's alpha";
        c.leave(control);
    }
}

// A green icon over the blue normal image: its green is the caption's alpha; the caption, the only
// red, moves right by half the room the icon takes from it.
TEST(SkinImageButtonLook, AnIconLeadsTheCaptionAsSeeThroughAsItAndMovesItRight)
{
    SkinTestParent parent;
    ASSERT_TRUE(parent.Create());
    const auto normal = Plain(kNormal);
    auto icon = std::make_unique<Gdiplus::Bitmap>(16, 16, PixelFormat32bppARGB);
    Gdiplus::Graphics(icon.get()).Clear(Gdiplus::Color(255, 0, 255, 0));
    HWND control = CreateWindowExW(0, L"BUTTON", L"\x2588\x2588", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 120,
                                   40, parent.m_hWnd, nullptr, nullptr, nullptr);
    CSkinImageButton button;
    ASSERT_TRUE(button.SubclassButton(control));
    button.SetButtonImages(parent.Paint(RGB(90, 90, 90)), normal.get(), nullptr, nullptr, nullptr);
    const auto captionMiddle = [](const PixelCanvas& canvas) {
        int left = 120, right = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                if (GetRValue(canvas.At(x, y)) > 0x40) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return (left + right) / 2;
    };
    PixelCanvas plain(120, 40);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(plain.Dc()), PRF_CLIENT);
    EXPECT_EQ(0, GetGValue(plain.At(14, 19))) << "no icon yet";

    button.SetIconImage(icon.get());
    for (const auto& [enabled, alpha] : {std::pair{TRUE, 0xA0}, std::pair{FALSE, 0x80}}) {
        EnableWindow(control, enabled);
        PixelCanvas led(120, 40);
        SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(led.Dc()), PRF_CLIENT);
        // The icon's box: 6 from the left, centred less one pixel in the 40 pixels' height.
        EXPECT_NEAR(alpha, GetGValue(led.At(6 + 8, 11 + 8)), 2) << enabled;
        EXPECT_EQ(0, GetGValue(led.At(4, 19))) << "nothing left of the icon";
        EXPECT_EQ(0, GetGValue(led.At(6 + 8, 8))) << "nothing above it";
        EXPECT_NEAR(captionMiddle(plain) + 6, captionMiddle(led), 1) << enabled;
    }
}

namespace {
struct EdgeCase {
    const char* name;
    DWORD styles;
    std::function<void(HWND button)> enter;
    int edgeWidth;
    bool focusRectangle;
};

const EdgeCase kEdgeCases[] = {
    {"single raised edge", CSkinImageButton::StyleEdge, [](HWND) {}, 1, false},
    {"double raised edge", CSkinImageButton::StyleDoubleEdge, [](HWND) {}, 2, false},
    {"single sunken edge, pressed", CSkinImageButton::StyleEdge,
     [](HWND b) { SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); }, 1, false},
    {"double edge and the focus rectangle", CSkinImageButton::StyleDoubleEdge,
     [](HWND b) { SendMessageW(b, WM_SETFOCUS, 0, 0); }, 2, true},
};

// Pixels of the band of that width along the inside of the rectangle that differ between two paints.
int DifferentInBand(const PixelCanvas& one, const PixelCanvas& other, const RECT& outer, int width)
{
    int different = 0;
    for (int y = outer.top; y < outer.bottom; ++y)
        for (int x = outer.left; x < outer.right; ++x) {
            const bool band = x < outer.left + width || x >= outer.right - width || y < outer.top + width ||
                              y >= outer.bottom - width;
            if (band && one.At(x, y) != other.At(x, y)) ++different;
        }
    return different;
}
}

// The edges and the focus rectangle are drawn with GDI, which leaves no alpha: over a black and over a
// white target they must come out the same, while the see-through fill of a button without images
// lets each target show through.
TEST(SkinImageButtonLook, EdgesAndTheFocusRectangleAreOpaqueOverWhateverLiesBelow)
{
    constexpr int kWidth = 120, kHeight = 40;
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        SkinTestParent parent;
        ASSERT_TRUE(parent.Create());
        HWND control = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, kWidth,
                                       kHeight, parent.m_hWnd, nullptr, nullptr, nullptr);
        CSkinImageButton button(c.styles);
        ASSERT_TRUE(button.SubclassButton(control));
        button.SetButtonImages(nullptr, nullptr, nullptr, nullptr, nullptr);
        c.enter(control);
        PixelCanvas overBlack(kWidth, kHeight), overWhite(kWidth, kHeight);
        PatBlt(overWhite.Dc(), 0, 0, kWidth, kHeight, WHITENESS);
        for (const PixelCanvas* canvas : {&overBlack, &overWhite})
            SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas->Dc()), PRF_CLIENT);
        ReleaseCapture();

        EXPECT_NE(overBlack.At(kWidth / 2, kHeight / 2), overWhite.At(kWidth / 2, kHeight / 2)) << "the fill";
        EXPECT_EQ(0, DifferentInBand(overBlack, overWhite, RECT{0, 0, kWidth, kHeight}, c.edgeWidth)) << "the edge";
        if (c.focusRectangle) {
            RECT focus{0, 0, kWidth, kHeight};
            InflateRect(&focus, -2 * GetSystemMetrics(SM_CXEDGE), -2 * GetSystemMetrics(SM_CYEDGE));
            EXPECT_EQ(0, DifferentInBand(overBlack, overWhite, focus, 1)) << "the focus rectangle";
        }
    }
}
