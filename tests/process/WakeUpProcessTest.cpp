// Second starts that wake the running viewer, as the file manager starts one for a picture of
// another folder: a wake-up ends a wait for a picture and is handled once whatever else the viewer
// was waiting in is over, one after the other in the order they came, and the viewer goes on with
// the folder asked for, alive. A close ends the wait for a picture too.
#include "tests/imaging/TestPictures.h"
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerInput.h"
#include "tests/process/ViewerSteps.h"
#include "tests/support/ScopedComApartment.h"
#include <algorithm>
#include <vector>

namespace {
constexpr Rgba kSlowColour{200, 40, 40, 255};
// The loading text of the viewer's name line, which a decode wait shows.
constexpr UINT kLoadingString = 10060;
// From a second start's request in the viewer to its picture on screen, when the viewer waited for
// another.
constexpr ULONGLONG kRequestShownMs = 3000;

// The index of the first line of the log with that event and text; the end when there is none.
size_t LineOf(const std::vector<std::wstring>& lines, const std::wstring& what, const std::wstring& text)
{
    const std::wstring wanted = what + L"\t" + text;
    return size_t(std::find(lines.begin(), lines.end(), wanted) - lines.begin());
}

class WakeUpProcess : public ViewerFixture {
protected:
    // Pictures 1 and 2 of a folder, named after it, each of its own colour.
    static void WritePictures(const TempFolder& folder, const std::wstring& name, BYTE shade)
    {
        const ScopedComApartment apartment;
        for (int n = 1; n <= 2; ++n)
            WriteTestPicture(folder.File(name + std::to_wstring(n) + L".png"), GUID_ContainerFormatPng,
                             {PlainFrame(64, 48, Colour(shade, n))});
    }
    static Rgba Colour(BYTE shade, int n) { return Rgba{shade, BYTE(60 * n), 160, 255}; }
    // A picture of a hundred million pixels, whose decode takes half a minute under Wine.
    static void WriteSlowPicture(const TempFolder& folder)
    {
        const ScopedComApartment apartment;
        WriteTestPicture(folder.File(L"huge.png"), GUID_ContainerFormatPng,
                         {PlainFrame(10000, 10000, kSlowColour, 256)});
    }
    // Closes the viewer as the user does; true when it ended with the exit code of a close.
    static bool Closes(HWND frame, const ViewerProcess& viewer)
    {
        PostMessageW(frame, WM_CLOSE, 0, 0);
        return viewer.WaitForExit(kExitTimeoutMs).value_or(99) == 1;
    }
};
}  // namespace

// The viewer waits for a picture of a hundred million pixels when a second start asks for a picture
// of another folder: the wake-up comes during the wait, which ends for it, the slow picture passed
// over; the viewer then shows the other folder's picture at once, and answers. Before, the wake-up
// was noted and waited with the picture, half a minute under Wine.
TEST_F(WakeUpProcess, ASecondStartDuringTheWaitForASlowPictureEndsTheWaitAndShowsItsFolderAtOnce)
{
    StoreEarlierRun(false);
    TempFolder slow;
    ASSERT_NO_FATAL_FAILURE(WriteSlowPicture(slow));
    TempFolder other;
    WritePictures(other, L"o", 30);
    ViewerProcess first(Quoted(slow.Path()), Environment());
    const HWND frame = first.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    const std::wstring loading = LanguageLibraryString(kLoadingString);
    ASSERT_TRUE(Log().WaitFor(L"name", loading, kShowTimeoutMs)) << "the viewer waits for the slow picture";

    const std::wstring asked = other.File(L"o1.png");
    ViewerProcess second(Quoted(asked), Environment(L"second.log"));
    EXPECT_EQ(0u, second.WaitForExit(kExitTimeoutMs).value_or(99));
    // The start ends once the viewer has its request. (A Wine process takes seconds to get there on a
    // busy machine, which is the machine's and not the viewer's.)
    const ULONGLONG reached = GetTickCount64();
    ASSERT_TRUE(Shows(frame, Log(), other.File(L"o1"), L"o1.png"));
    // A bound that catches the wait sat out, not a measure of speed.
    EXPECT_LT(GetTickCount64() - reached, kRequestShownMs);
    EXPECT_TRUE(ScreenShows(FindViewWindow(frame), Colour(30, 1)));
    const std::vector<std::wstring> lines = Log().Lines();
    const size_t wokeAt = LineOf(lines, L"wake-up", Quoted(asked));
    ASSERT_LT(wokeAt, lines.size());
    EXPECT_LT(LineOf(lines, L"name", loading), wokeAt);
    EXPECT_LT(wokeAt, LineOf(lines, L"passed", slow.File(L"huge"))) << "the wait ended for the wake-up";
    EXPECT_EQ(lines.size(), LineOf(lines, L"shown", slow.File(L"huge")));
    EXPECT_TRUE(ServedEarlierMessages(frame, kShowTimeoutMs)) << "the viewer answers";
    EXPECT_TRUE(Closes(frame, first));
}

// Alt+F4 while the viewer waits for a picture of a hundred million pixels: the wait ends, the slow
// picture passed over, and the close ends within its bound (its decode, still running, costs the
// close only the bound on the workers). Before, the close waited with the picture.
TEST_F(WakeUpProcess, ACloseAskedForDuringTheWaitForASlowPictureEndsWithinTheClosesBound)
{
    StoreEarlierRun(false);
    TempFolder slow;
    ASSERT_NO_FATAL_FAILURE(WriteSlowPicture(slow));
    ViewerProcess viewer(Quoted(slow.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Log().WaitFor(L"name", LanguageLibraryString(kLoadingString), kShowTimeoutMs));

    Press(frame, {VK_MENU, VK_F4});
    EXPECT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99));
    EXPECT_EQ(std::vector<std::wstring>{slow.File(L"huge")}, Log().Texts(L"passed"));
    EXPECT_TRUE(Log().Texts(L"shown").empty());
}

// Two second starts at once, for pictures of two other folders, while the viewer runs: it opens the
// one folder, then the other, and ends on the picture of the start that came last; Page Down moves
// on in that folder, and the close ends.
TEST_F(WakeUpProcess, TwoSecondStartsAtOnceEndOnTheLastOnesPictureAndTheViewerGoesOn)
{
    StoreEarlierRun(false);
    TempFolder home;
    WritePictures(home, L"h", 10);
    TempFolder b;
    WritePictures(b, L"b", 90);
    TempFolder c;
    WritePictures(c, L"c", 170);
    ViewerProcess first(Quoted(home.Path()), Environment());
    const HWND frame = first.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, Log(), home.File(L"h1"), L"h1.png"));

    {
        ViewerProcess toB(Quoted(b.File(L"b1.png")), Environment(L"b.log"));
        ViewerProcess toC(Quoted(c.File(L"c1.png")), Environment(L"c.log"));
        EXPECT_EQ(0u, toB.WaitForExit(kExitTimeoutMs).value_or(99));
        EXPECT_EQ(0u, toC.WaitForExit(kExitTimeoutMs).value_or(99));
    }
    const std::vector<std::wstring> wakeUps = Log().Texts(L"wake-up");
    ASSERT_EQ(2u, wakeUps.size());
    const bool lastIsB = wakeUps.back() == Quoted(b.File(L"b1.png"));
    const TempFolder& last = lastIsB ? b : c;
    const std::wstring name = lastIsB ? L"b" : L"c";
    const BYTE shade = lastIsB ? 90 : 170;
    ASSERT_TRUE(Shows(frame, Log(), last.File(name + L"1"), name + L"1.png"));
    const HWND view = FindViewWindow(frame);
    EXPECT_TRUE(ScreenShows(view, Colour(shade, 1)));

    Press(frame, {VK_NEXT});
    EXPECT_TRUE(Shows(frame, Log(), last.File(name + L"2"), name + L"2.png"));
    EXPECT_TRUE(ScreenShows(view, Colour(shade, 2)));
    EXPECT_TRUE(Closes(frame, first));
}
