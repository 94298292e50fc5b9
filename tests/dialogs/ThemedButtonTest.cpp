/*
 * Tests the themed radio button, the skin check box and the themed caption button, each subclassed
 * over a control created the way a dialog template would give it, on a parent painted with a
 * picture. The fixture creates the parent. `Make` adds one child with a fixed id and gives the
 * wrapper its background and theme helper before subclassing. `Clicks` counts the `BN_CLICKED`
 * notifications the parent recorded for that id. Behaviour tests send mouse and key messages and
 * read `BM_GETSTATE` and `BM_GETCHECK`. Paint tests render through `WM_PRINTCLIENT` into a
 * `PixelCanvas` and count pixels of known colours, and some of them require visual styles to be
 * on.
 */
#include "Viewer/uisupport/ThemeHelper.h"
#include "Viewer/dialogs/SkinButton.h"
#include "Viewer/dialogs/ThemedCaptionButton.h"
#include "Viewer/dialogs/ThemedRadioButton.h"
#include "tests/dialogs/SkinTestWindows.h"
#include <gtest/gtest.h>
#include <memory>

namespace {
// Every control made by `Make` gets this id, so `Clicks` counts only notifications from these
// controls; the arrow-key test gives its second radio this id plus one.
constexpr int kControlId = 1990;
// The parent's background is painted in this colour, so a canvas pixel of it shows the picture
// came through where the button drew nothing of its own.
constexpr COLORREF kPicture = RGB(10, 120, 30);
// The colour `UntouchedPixels` pre-fills the canvas with; any pixel still of it after printing is
// one the control never painted.
constexpr COLORREF kUntouched = RGB(1, 2, 3);

// A themed button of each kind over a parent with a picture, made from a control as a dialog
// template would give it.
class ThemedButtonTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(parent.Create()); }

    // The control is 160 by 24 pixels, the size every canvas here uses. Its text is six wide
    // letters, so the caption reaches well into the control. `themes` defaults to the process's
    // helper; a test passes a helper without the library to exercise the unthemed path.
    HWND Make(CThemedButton& button, const wchar_t* className, DWORD style,
              const CThemeHelper& themes = CThemeHelper::Process())
    {
        HWND control = CreateWindowExW(0, className, L"WWWWWW", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 40, 50,
                                       160, 24, parent.m_hWnd, reinterpret_cast<HMENU>(INT_PTR{kControlId}), nullptr,
                                       nullptr);
        button.SetBackground(parent.Paint(kPicture), false);
        button.SetThemeHelper(themes);
        // `EXPECT_TRUE` rather than `ASSERT_TRUE`, because gtest's fatal assertions compile only
        // in functions returning void; on failure the control is still returned.
        EXPECT_TRUE(button.SubclassWindow(control));
        return control;
    }

    // Each entry of `parent.commands` is compared with the `wParam` a click of `kControlId`
    // carries, so commands from other ids or other notification codes don't count.
    int Clicks() const
    {
        int clicks = 0;
        for (WPARAM command : parent.commands) clicks += command == MAKEWPARAM(kControlId, BN_CLICKED) ? 1 : 0;
        return clicks;
    }

    SkinTestParent parent;
};

// Paints the control into a canvas of one colour; the count of pixels still of that colour.
int UntouchedPixels(HWND control)
{
    // The canvas matches the control's 160 by 24 size, so a control that paints nothing leaves all
    // 3840 pixels untouched.
    PixelCanvas canvas(160, 24);
    const RECT all{0, 0, 160, 24};
    HBRUSH brush = CreateSolidBrush(kUntouched);
    FillRect(canvas.Dc(), &all, brush);
    DeleteObject(brush);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
    return canvas.Count(kUntouched, all);
}
}

// Each case sets the check, then optionally gives focus and presses space. `BM_GETSTATE` must be
// the OR of the matching flags, e.g. all three give `BST_CHECKED|BST_FOCUS|BST_PUSHED`.
TEST_F(ThemedButtonTest, TheStateOfARadioButtonAndACheckBoxCombinesCheckPressAndFocus)
{
    struct Case {
        bool check;
        bool focus;
        bool press;
        LRESULT state;
    };
    const Case cases[] = {
        {false, false, false, BST_UNCHECKED},
        {true, false, false, BST_CHECKED},
        {true, true, false, BST_CHECKED | BST_FOCUS},
        {false, true, false, BST_FOCUS},
        {false, false, true, BST_PUSHED},
        {true, true, true, BST_CHECKED | BST_FOCUS | BST_PUSHED},
    };
    for (bool radio : {true, false}) {
        for (const Case& c : cases) {
            std::unique_ptr<CThemedButton> button;
            if (radio)
                button = std::make_unique<CThemedRadioButton>();
            else
                button = std::make_unique<CSkinButton>();
            // A fresh control per case, so a press or check from the previous case cannot leak
            // into the next.
            HWND control = Make(*button, L"BUTTON", radio ? BS_AUTORADIOBUTTON : BS_AUTOCHECKBOX);
            SendMessageW(control, BM_SETCHECK, c.check ? BST_CHECKED : BST_UNCHECKED, 0);
            if (c.focus) SendMessageW(control, WM_SETFOCUS, 0, 0);
            // Only the key-down is sent: the button looks pushed, but no click completes without
            // the key-up.
            if (c.press) SendMessageW(control, WM_KEYDOWN, VK_SPACE, 0);
            EXPECT_EQ(c.state, SendMessageW(control, BM_GETSTATE, 0, 0))
                << (radio ? "radio" : "check box") << " check " << c.check << " focus " << c.focus << " press "
                << c.press;
            EXPECT_EQ(c.check ? BST_CHECKED : BST_UNCHECKED, SendMessageW(control, BM_GETCHECK, 0, 0));
            button.reset();
        }
    }
    // No case ever releases space, so no notification may have been sent at all.
    EXPECT_EQ(0, Clicks()) << "setting the check or the focus is no click";
}

TEST_F(ThemedButtonTest, APressDraggedOffTheRadioButtonStillFlipsItWhereverItIsReleased)
{
    CThemedRadioButton button;
    HWND radio = Make(button, L"BUTTON", BS_AUTORADIOBUTTON);
    // Press at (5,5), then drag to (-60,-60), outside the 160 by 24 control, and release there.
    SendMessageW(radio, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(BST_PUSHED, SendMessageW(radio, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SendMessageW(radio, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-60, -60));
    EXPECT_EQ(0, SendMessageW(radio, BM_GETSTATE, 0, 0) & BST_PUSHED) << "off the control it no longer looks pressed";
    SendMessageW(radio, WM_LBUTTONUP, 0, MAKELPARAM(-60, -60));
    EXPECT_EQ(1, Clicks());
    EXPECT_EQ(BST_CHECKED, SendMessageW(radio, BM_GETCHECK, 0, 0));
    // After the release, the button must no longer hold the mouse capture it took on the press.
    EXPECT_EQ(nullptr, GetCapture());
}

// Owner-drawn, the radio buttons are no automatic ones to the dialog manager; the arrow keys must
// still move through the group and choose the button they reach, and only they.
TEST_F(ThemedButtonTest, TheArrowKeysMoveThroughAGroupOfRadioButtonsAndChooseWhereTheyArrive)
{
    // The dialog manager's arrow-key handling for owner-drawn radio buttons only matters once the
    // buttons are owner drawn, which happens only when themed.
    ASSERT_TRUE(CThemeHelper::Process().IsAppThemed())
        << "the test prefix turns visual styles on; unthemed, the buttons stay automatic ones";
    CThemedRadioButton first, second;
    HWND radios[2] = {};
    CThemedRadioButton* buttons[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        // Only the first radio has `WS_GROUP` and `WS_TABSTOP`, so both form one group starting at
        // it; the second sits 30 pixels lower with the id one higher.
        radios[i] = CreateWindowExW(0, L"BUTTON", L"choice", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON |
                                                                (i == 0 ? WS_GROUP | WS_TABSTOP : 0),
                                    40, 50 + 30 * i, 160, 24, parent.m_hWnd,
                                    reinterpret_cast<HMENU>(INT_PTR{kControlId + i}), nullptr, nullptr);
        buttons[i]->SetBackground(parent.Paint(kPicture), false);
        ASSERT_TRUE(buttons[i]->SubclassWindow(radios[i]));
    }
    SendMessageW(radios[0], BM_SETCHECK, BST_CHECKED, 0);
    SetFocus(radios[0]);
    ASSERT_EQ(radios[0], GetFocus());

    // The down-arrow message is built by hand, with a repeat count of 1, and handed to
    // `IsDialogMessageW` as a dialog's message loop would. It must be consumed, move focus to the
    // second radio, check it, and send exactly one click for its id.
    MSG down{radios[0], WM_KEYDOWN, VK_DOWN, 1};
    EXPECT_TRUE(IsDialogMessageW(parent.m_hWnd, &down));
    EXPECT_EQ(radios[1], GetFocus());
    EXPECT_EQ(BST_CHECKED, SendMessageW(radios[1], BM_GETCHECK, 0, 0));
    ASSERT_EQ(1u, parent.commands.size());
    EXPECT_EQ(MAKEWPARAM(kControlId + 1, BN_CLICKED), parent.commands[0]);

    // Focus that comes another way (the mouse, the tab key) chooses nothing by itself.
    SendMessageW(radios[0], BM_SETCHECK, BST_UNCHECKED, 0);
    // Passing the Tab message with `WM_GETDLGCODE` tells the first radio that focus is arriving by
    // Tab. The radio was unchecked just before, so a wrongly made choice on `SetFocus` would show
    // as a check and a second command.
    MSG tab{radios[1], WM_KEYDOWN, VK_TAB, 1};
    SendMessageW(radios[0], WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab));
    SetFocus(radios[0]);
    EXPECT_EQ(BST_UNCHECKED, SendMessageW(radios[0], BM_GETCHECK, 0, 0));
    EXPECT_EQ(1u, parent.commands.size());
}

// The release at x 400 lies far right of the 160-pixel control, yet it still counts as a click. A
// space key-down followed by a key-up adds a second click.
TEST_F(ThemedButtonTest, TheCaptionButtonReportsAPressReleasedAnywhereAndKeysASpace)
{
    CThemedCaptionButton button;
    HWND caption = Make(button, L"BUTTON", BS_PUSHBUTTON);
    SendMessageW(caption, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(caption, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(400, 5));
    SendMessageW(caption, WM_LBUTTONUP, 0, MAKELPARAM(400, 5));
    EXPECT_EQ(1, Clicks());
    SendMessageW(caption, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(caption, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(2, Clicks());
}

TEST_F(ThemedButtonTest, WithoutTheVisualStylesLibraryNoneIsOwnerDrawnAndNonePaints)
{
    // A helper with no visual styles library has no module, is not themed and opens no theme data,
    // so the buttons must keep their plain style.
    const CThemeHelper none(CThemeHelper::Library::None);
    EXPECT_EQ(nullptr, none.Module());
    EXPECT_FALSE(none.IsAppThemed());
    EXPECT_EQ(nullptr, none.OpenThemeData(parent.m_hWnd, L"BUTTON"));

    CThemedRadioButton radio;
    CSkinButton box;
    CThemedCaptionButton caption;
    const struct {
        CThemedButton& button;
        const wchar_t* className;
        DWORD style;
    } controls[] = {
        {radio, L"BUTTON", BS_AUTORADIOBUTTON},
        {box, L"BUTTON", BS_AUTOCHECKBOX},
        {caption, L"STATIC", SS_LEFT},
    };
    for (const auto& c : controls) {
        HWND control = Make(c.button, c.className, c.style, none);
        // The low four bits hold the control's type (`BS_TYPEMASK`); if they still equal the
        // created style, the button was not switched to `BS_OWNERDRAW`.
        EXPECT_EQ(c.style, static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE) & 0xF)) << c.className;
        // All 3840 pixels untouched: without themes none of the wrappers paints anything itself.
        EXPECT_EQ(160 * 24, UntouchedPixels(control)) << c.className;
        // The state machine works all the same.
        SendMessageW(control, WM_KEYDOWN, VK_SPACE, 0);
        SendMessageW(control, WM_KEYUP, VK_SPACE, 0);
        DestroyWindow(control);
    }
    // All three controls share `kControlId`, so each space press and release adds one to the same
    // count.
    EXPECT_EQ(3, Clicks());
}

TEST_F(ThemedButtonTest, ARadioButtonPaintsItsGlyphAndCaptionOverThePicture)
{
    ASSERT_TRUE(CThemeHelper::Process().IsAppThemed())
        << "the test prefix turns visual styles on; the themed buttons paint only with visual styles";
    CThemedRadioButton button;
    HWND radio = Make(button, L"BUTTON", BS_AUTORADIOBUTTON);
    // With themes on, the wrapper turns the radio into an owner-drawn button.
    EXPECT_EQ(BS_OWNERDRAW, GetWindowLongPtrW(radio, GWL_STYLE) & BS_TYPEMASK);

    PixelCanvas unchecked(160, 24);
    SendMessageW(radio, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(unchecked.Dc()), PRF_CLIENT);
    const RECT glyph{0, 0, 16, 16};
    const RECT text{20, 0, 160, 24};
    // The bottom-right pixel lies outside both the glyph and the caption, so it shows the parent's
    // picture.
    EXPECT_EQ(kPicture, unchecked.At(159, 23));
    EXPECT_LT(unchecked.Count(kPicture, glyph), 16 * 16) << "the glyph is drawn";
    // The caption is looked for right of x 20, past the 16-pixel glyph box.
    EXPECT_GT(unchecked.Count(SkinTextColor, text), 0);

    SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
    PixelCanvas checked(160, 24);
    SendMessageW(radio, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(checked.Dc()), PRF_CLIENT);
    int differing = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) differing += checked.At(x, y) != unchecked.At(x, y) ? 1 : 0;
    // Only the glyph box is compared, so the difference comes from the checked glyph, not from the
    // caption.
    EXPECT_GT(differing, 0) << "the checked glyph shows its dot";

    EnableWindow(radio, FALSE);
    PixelCanvas disabled(160, 24);
    SendMessageW(radio, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(disabled.Dc()), PRF_CLIENT);
    // Disabled, the caption switches colour entirely: the disabled text colour appears and none of
    // the normal one remains.
    EXPECT_GT(disabled.Count(SkinDisabledTextColor, text), 0);
    EXPECT_EQ(0, disabled.Count(SkinTextColor, text));
}

TEST_F(ThemedButtonTest, TheCaptionButtonPaintsItsTextWholeOverThePicture)
{
    ASSERT_TRUE(CThemeHelper::Process().IsAppThemed())
        << "the test prefix turns visual styles on; the themed buttons paint only with visual styles";
    CThemedCaptionButton button;
    HWND caption = Make(button, L"STATIC", SS_LEFT);
    PixelCanvas canvas(160, 24);
    const RECT all{0, 0, 160, 24};
    SendMessageW(caption, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
    EXPECT_EQ(kPicture, canvas.At(159, 23));
    const int ink = canvas.Count(SkinTextColor, all);
    EXPECT_GT(ink, 0);
    // A caption button has no glyph, so ink must appear within the leftmost 8 columns.
    EXPECT_GT(canvas.Count(SkinTextColor, RECT{0, 0, 8, 24}), 0) << "the text starts at the left edge, no glyph";

    // A shorter text leaves nothing of the longer one.
    SetWindowTextW(caption, L"W");
    // The shorter text is printed into the same canvas, so any ink left from the six-letter text
    // would keep the count high.
    SendMessageW(caption, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
    EXPECT_LT(canvas.Count(SkinTextColor, all), ink);
    // (100,5) lies past the single letter, so it must be picture again.
    EXPECT_EQ(kPicture, canvas.At(100, 5));
}
