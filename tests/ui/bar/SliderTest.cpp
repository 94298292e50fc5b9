/*
 * Checks the navigation slider popup over a frame that shows a.jpg from a listed folder of a.jpg,
 * b.jpg and c.jpg. The free functions for page size, popup height and preview folder are checked
 * with fixed numbers. The popup tests cover where it opens and its trackbar range, top-edge hit
 * testing at negative screen coordinates, and how page-ups post navigation requests. They also
 * cover a release after the list changed, the stored height, the preview's text and placement,
 * focus and erasing, and the activity code the frame notes. The popup's requests are
 * WM_APP_SLIDER_NAVIGATE messages posted to the frame, which are counted by draining them from the
 * queue.
 */
#include "tests/ui/PanelFixture.h"
#include "Viewer/ui/bar/SliderPopup.h"
#include <commctrl.h>

namespace {
// The frame with a listed folder of three pictures and its slider popup.
class SliderTest : public PanelWindowTest {
protected:
    void SetUp() override
    {
        PanelWindowTest::SetUp();
        // If loading the folder fails, SetUp stops here, and no test runs against an empty list.
        ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg", L"b.jpg", L"c.jpg"}));
    }
    CSliderPopup& Popup() { return m_frame.Slider().Popup(); }
    // The same command opens the popup and closes it, so calling this twice toggles the popup off.
    void ShowSlider() { SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_NAV_SLIDER, 0); }
    void Scroll(int code) { SendMessageW(Popup().m_hWnd, WM_VSCROLL, static_cast<WPARAM>(code), 0); }
    // The navigation requests the popup posted to the frame, taken from the queue.
    int TakePostedRequests()
    {
        int count = 0;
        MSG message{};
        // The filter takes only this message for the frame, and PM_REMOVE takes it off the queue.
        // The frame therefore never acts on these requests, and each call counts only what was
        // posted since the last one.
        while (PeekMessageW(&message, m_frame.m_hWnd, WM_APP_SLIDER_NAVIGATE, WM_APP_SLIDER_NAVIGATE, PM_REMOVE))
            ++count;
        return count;
    }
};
}

TEST(SliderNumbers, PageSizesAndHeights)
{
    // Page sizes: 1 entry gives 1, 57 give 5 and 2500 give 100.
    EXPECT_EQ(1, SliderPageSize(1));
    EXPECT_EQ(5, SliderPageSize(57));
    EXPECT_EQ(100, SliderPageSize(2500));
    // With no stored height (0) and no limit (-1), the images {80, 100, 65} and {80, 100, 66} both
    // give 245, and {60, 100, 60} gives 220. A zero middle image falls back to 245. A limit of 170
    // caps the height, and a stored 300 is used as given.
    EXPECT_EQ(245, SliderHeight(0, {80, 100, 65}, -1));
    EXPECT_EQ(245, SliderHeight(0, {80, 100, 66}, -1));
    EXPECT_EQ(220, SliderHeight(0, {60, 100, 60}, -1));
    EXPECT_EQ(245, SliderHeight(0, {60, 0, 60}, -1));  // a missing image
    EXPECT_EQ(170, SliderHeight(0, {80, 100, 65}, 200 - 30));
    EXPECT_EQ(300, SliderHeight(300, {80, 100, 65}, -1));
}

TEST(SliderNumbers, ThePreviewsFolderLine)
{
    // A file at the drive root names the root, C:\. Otherwise only the last folder, 2019, is
    // named.
    EXPECT_EQ(L"C:\\", PreviewFolder(L"C:\\x.jpg"));
    EXPECT_EQ(L"2019", PreviewFolder(L"D:\\Photos\\2019\\x.jpg"));
}

TEST_F(SliderTest, TheSliderOpensOverTheViewsLowerRightCornerOverTheWholeList)
{
    ShowSlider();
    ASSERT_TRUE(Popup().IsWindow());
    EXPECT_TRUE(IsWindowVisible(Popup().m_hWnd));
    const RECT view = ViewRect();
    const RECT popup = WindowRect(Popup().m_hWnd);
    EXPECT_EQ(view.right, popup.right);
    EXPECT_EQ(view.bottom, popup.bottom);
    // Trackbar positions run from 1 to the list size, which is 3 here.
    EXPECT_EQ(3, SendMessageW(Popup().Trackbar(), TBM_GETRANGEMAX, 0, 0));
    EXPECT_EQ(1, SendMessageW(Popup().Trackbar(), TBM_GETRANGEMIN, 0, 0));
    ShowSlider();
    EXPECT_FALSE(IsWindowVisible(Popup().m_hWnd));
}

TEST_F(SliderTest, TheTopEdgeResizesEvenLeftOfThePrimaryMonitor)
{
    ShowSlider();
    // At x = -400 the popup lies left of the primary monitor, so its screen x coordinates are
    // negative.
    SetWindowPos(Popup().m_hWnd, nullptr, -400, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT popup = WindowRect(Popup().m_hWnd);
    // The WORD casts pack a negative x into the low 16 bits. A hit test that did not sign-extend
    // would read the point as far to the right of the popup, so HTTOP shows that the popup reads
    // it as negative.
    const LPARAM top = MAKELPARAM(static_cast<WORD>(popup.left + 30), static_cast<WORD>(popup.top + 1));
    EXPECT_EQ(HTTOP, SendMessageW(Popup().m_hWnd, WM_NCHITTEST, 0, top));
    const LPARAM inside = MAKELPARAM(static_cast<WORD>(popup.left + 30), static_cast<WORD>(popup.top + 40));
    EXPECT_EQ(HTCLIENT, SendMessageW(Popup().m_hWnd, WM_NCHITTEST, 0, inside));
}

TEST_F(SliderTest, TwoPageUpsOfOnePressMoveOnce)
{
    ShowSlider();
    // Drains whatever was posted when the popup opened, so that only page-ups are counted.
    TakePostedRequests();
    Scroll(TB_PAGEUP);
    Scroll(TB_PAGEUP);
    EXPECT_EQ(1, TakePostedRequests());
    Scroll(TB_PAGEUP);
    EXPECT_EQ(1, TakePostedRequests());
}

TEST_F(SliderTest, AReleaseAfterTheListGrewGoesToThePreviewedPictureByName)
{
    ShowSlider();
    SendMessageW(Popup().Trackbar(), TBM_SETPOS, TRUE, 2);
    // Position 2 previews b.jpg and starts a drag.
    Scroll(TB_THUMBTRACK);  // previews b.jpg
    ASSERT_TRUE(Popup().IsDragging());
    EXPECT_NE(std::wstring::npos, Popup().Preview().LineText(CInfoText::LineFile).find(L"b.jpg"));
    // The range grows to 4 with position 1, so on release position 3 no longer means the same
    // entry. The frame must still go to b.jpg, the file the preview named.
    Popup().SetRangeAndPosition(4, 1);  // the list changed under the hand
    SendMessageW(Popup().Trackbar(), TBM_SETPOS, TRUE, 3);
    Scroll(TB_THUMBPOSITION);
    // Lets the posted navigation request reach the frame and be carried out.
    PumpFor(100);
    EntryRef current = m_frame.Engine().GetCurrentEntry(true);
    ASSERT_NE(nullptr, current);
    EXPECT_EQ(m_folder.File(L"b"), current->CopyName().basePath);
}

TEST_F(SliderTest, TheStoredHeightIsReusedAndWrittenAtClose)
{
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, AppSettings::KeyPath));
    // A stored height of 200 is used when the popup opens. After the popup is resized to 180,
    // closing the frame must write 180 back.
    ASSERT_EQ(ERROR_SUCCESS, key.SetDword(L"NavigationSliderHeight", 200));
    ShowSlider();
    const RECT popup = WindowRect(Popup().m_hWnd);
    EXPECT_EQ(200, popup.bottom - popup.top);
    SetWindowPos(Popup().m_hWnd, nullptr, 0, 0, Popup().GetPreferredWidth(), 180, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(m_frame.m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(180u, Settings().QueryDword(L"NavigationSliderHeight").value_or(0));
}

TEST_F(SliderTest, ThePreviewNamesPositionPageAndFolder)
{
    ShowSlider();
    // Position 1234 of 56789 is shown with digit grouping. Page index 1 of 3 is shown as [2/3],
    // and a file at the root gives the folder line C:\.
    Popup().ShowPreview(L"C:\\scan.tif", nullptr, 1234, 56789, 1, 3);
    CInfoText& preview = Popup().Preview();
    ASSERT_TRUE(preview.IsWindow());
    EXPECT_TRUE(IsWindowVisible(preview.m_hWnd));
    EXPECT_EQ(L"1,234 / 56,789", preview.LineText(CInfoText::LinePosition));
    EXPECT_EQ(L"scan.tif [2/3]", preview.LineText(CInfoText::LineFile));
    EXPECT_EQ(L"C:\\", preview.LineText(CInfoText::LineFolder));
}

// The preview's right edge lies 14 pixels left of the thumb, and the window stands around the line
// 7 pixels below the thumb's top: half its lines and lower margin above it, the upper margin too.
TEST_F(SliderTest, ThePreviewStandsLeftOfTheThumbAroundItsHeight)
{
    ShowSlider();
    SendMessageW(Popup().Trackbar(), TBM_SETPOS, TRUE, 2);
    Popup().ShowPreview(L"C:\\Photos\\b.jpg", nullptr, 2, 3, 0, 1);
    CInfoText& preview = Popup().Preview();
    ASSERT_TRUE(preview.IsWindow());
    RECT thumb{};
    SendMessageW(Popup().Trackbar(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    POINT corner{thumb.left, thumb.top};
    ClientToScreen(Popup().Trackbar(), &corner);
    const POINT anchor{corner.x - 14, corner.y + 7};
    const RECT place = WindowRect(preview.m_hWnd);
    // The window's height, less an upper and a lower margin of 3 each, is the height of its lines.
    // For example, a 40-pixel window has 34 of lines, so its top must be anchor.y - (34 + 3) / 2 -
    // 3 = anchor.y - 21.
    const int lines = place.bottom - place.top - 2 * 3;
    ASSERT_GT(lines, 0);
    EXPECT_EQ(anchor.x, place.right);
    EXPECT_EQ(anchor.y - (lines + 3) / 2 - 3, place.top);
}

TEST_F(SliderTest, TheTrackbarHandsTheFocusToThePopupsHolderAndErasesNothing)
{
    ShowSlider();
    HWND trackbar = Popup().Trackbar();
    HWND holder = GetDlgItem(Popup().m_hWnd, CSliderPopup::ID_FOCUS);
    ASSERT_TRUE(trackbar);
    ASSERT_TRUE(holder);
    SetFocus(trackbar);
    EXPECT_EQ(holder, GetFocus()) << "focused directly";
    SetFocus(m_frame.View().m_hWnd);
    // Activating the trackbar while the view holds the focus must also move the focus to the
    // holder.
    SendMessageW(trackbar, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(holder, GetFocus()) << "activated";

    // The popup's skin lies under the trackbar: erasing would paint over it.
    constexpr COLORREF kSkin = RGB(12, 34, 56);
    HDC screen = GetDC(nullptr);
    HDC canvas = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    // The screen DC is needed only to create the memory DC and bitmap, so it is released at once.
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(canvas, bitmap);
    const RECT all{0, 0, 8, 8};
    HBRUSH skin = CreateSolidBrush(kSkin);
    FillRect(canvas, &all, skin);
    DeleteObject(skin);
    // Returning 1 reports the background as erased. The skin colour left at the centre shows that
    // nothing was painted.
    EXPECT_EQ(1, SendMessageW(trackbar, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas), 0));
    EXPECT_EQ(kSkin, GetPixel(canvas, 4, 4));
    // The old bitmap is selected back first, because a bitmap still selected into a DC must not be
    // deleted.
    SelectObject(canvas, previous);
    DeleteObject(bitmap);
    DeleteDC(canvas);
}

TEST_F(SliderTest, TheFrameNotesEverySliderRequestAsItsStepBeforeActing)
{
    ShowSlider();
    // For both codes the first activity the frame notes must be 298, before it acts on the
    // request.
    for (WPARAM code : {WPARAM(5), WPARAM(9)}) {  // a preview, and a code that is none of the slider's
        const std::vector<double> codes =
            ActivityCodesDuring([&] { SendMessageW(m_frame.m_hWnd, WM_APP_SLIDER_NAVIGATE, code, 2); });
        ASSERT_FALSE(codes.empty()) << code;
        EXPECT_EQ(298.0, codes.front()) << code;
    }
}
