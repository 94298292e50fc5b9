/*
 * Tests the caption, name label and status line. The pure builders BuildNameText, BuildCaption and
 * BuildStatusLine are checked with fixed inputs. The frame's caption object is checked against a
 * live window. UI strings are loaded by number from the English resource library, so expectations
 * follow the resource text and not hard-coded words. The frame tests check four things: the
 * caption is set only on a change, the bar's repaint depends on a waiting key, pending keep copies
 * are shown, and an incomplete listing is shown.
 */
#include "tests/ui/FrameTest.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/engine/ImageEntry.h"
#include "tests/engine/SlowCard.h"
#include "tests/support/AwkwardFolders.h"
#include <commctrl.h>
#include <functional>

namespace {
// Builds a detached entry with a "jpg" extension. pageIndex counts from zero, and pageCount gives
// the total.
EntryRef Entry(const wchar_t* base, uint16_t pageIndex = 0, uint16_t pageCount = 1)
{
    return MakeEntry(nullptr, std::wstring(base), nullptr, pageIndex, pageCount, L"jpg", false);
}

TEST(CaptionTextTest, TheNameTextShowsCompanionsAndPagesAndTheCaptionItsFileName)
{
    EntryRef single = Entry(L"C:\\p\\a");
    ASSERT_TRUE(single->AddCompanionExtension(L"cr2"));
    // Companion extensions follow the main one after a "+".
    EXPECT_EQ(L"C:\\p\\a.jpg+cr2", BuildNameText(*single));
    EntryRef page = Entry(L"C:\\p\\scan", 1, 5);
    // The page index 1 of 5 shows as "[2/5]", one more than the zero-based index.
    EXPECT_EQ(L"C:\\p\\scan.jpg [2/5]", BuildNameText(*page));

    // With the flag on, the caption is the part after the last backslash, then " - ", then the
    // title. With the flag off, or with an empty name, the caption is the title alone. An empty
    // name and an empty title give an empty caption.
    EXPECT_EQ(L"a.jpg+cr2 - Lumenfold", BuildCaption(L"C:\\p\\a.jpg+cr2", true, L"Lumenfold"));
    EXPECT_EQ(L"Lumenfold", BuildCaption(L"C:\\p\\a.jpg+cr2", false, L"Lumenfold"));
    EXPECT_EQ(L"Lumenfold", BuildCaption(L"", true, L"Lumenfold"));
    EXPECT_EQ(L"", BuildCaption(L"", true, L""));
}

TEST(StatusLineTest, MarksZoomPositionSortSlotBookmarkAndModeInTheirPlaces)
{
    // The library stays loaded for this scope so LoadUiString can resolve the numbered strings.
    const ScopedResourceModule library{L"Lumenfold.Core.EN.dll"};
    const std::wstring byName = LoadUiString(10073);
    const std::wstring byDate = LoadUiString(10074);
    EntryRef rated = Entry(L"C:\\p\\a");
    rated->rating = 3;
    rated->label = 2;
    *rated->GetCopiedFlag() = 1;
    EntryRef slotted = Entry(L"C:\\p\\b");
    slotted->quickSlot = 4;
    rated->SwapBookmarkName(L"Best");

    StatusFacts facts;
    facts.position = L"7";
    facts.count = L"1,234";
    facts.entry = rated.Get();
    facts.zoomPercentage = 50;
    const std::wstring marks = LoadUiString(10068) + L", rating 3, label 2";
    // The layout is as follows: marks in brackets, built from the entry's flags, rating and label;
    // the zoom; position/count; the sort text; then the bookmark name in brackets.
    EXPECT_EQ(L"[" + marks + L"] 50%  7/1,234  " + byName + L" [Best]", BuildStatusLine(facts));

    facts.entry = slotted.Get();
    // sortByDateTime 2 selects the date sort text. The slot number shows in brackets where the
    // bookmark name would go, and the slideshow text comes last after two spaces.
    facts.sortByDateTime = 2;
    facts.slideshow = true;
    EXPECT_EQ(L"50%  7/1,234  " + byDate + L" [4]  " + LoadUiString(10062), BuildStatusLine(facts));

    facts.entry = nullptr;
    // A null entry drops the marks and the slot, and sortByDateTime 9 gives no sort text at all.
    facts.sortByDateTime = 9;
    facts.slideshow = false;
    facts.trackMode = true;
    EXPECT_EQ(L"50%  7/1,234  " + LoadUiString(10064), BuildStatusLine(facts));
}

TEST(StatusLineTest, DeviceModeNamesItsDevicesOrSaysItWaitsOrImports)
{
    const ScopedResourceModule library{L"Lumenfold.Core.EN.dll"};
    const struct {
        bool network, importing;
        size_t count;
        const wchar_t* names;
        std::wstring suffix;
    } cases[] = {
        {false, false, 0, L"", L"  " + LoadUiString(10061)},
        {false, false, 2, L"Alpha+Beta", L"  [Alpha+Beta]"},
        {false, true, 2, L"Alpha+Beta", L"  " + LoadUiString(10063)},
        {true, false, 2, L"Alpha+Beta", L"  " + LoadUiString(10066)},
    };
    // The cases differ only in their flags, so each suffix shows which state wins. With no
    // devices, the waiting text shows. With devices, the names show. Importing replaces the names,
    // and a network folder replaces them with its own text.
    for (const auto& c : cases) {
        StatusFacts facts;
        facts.position = L"1";
        facts.count = L"2";
        facts.sortByDateTime = 9;
        facts.deviceMode = true;
        facts.networkFolder = c.network;
        facts.importing = c.importing;
        facts.deviceCount = c.count;
        facts.deviceNames = c.names;
        // An unset zoom shows as "100%".
        EXPECT_EQ(L"100%  1/2" + c.suffix, BuildStatusLine(facts)) << c.count << c.importing << c.network;
    }
}

TEST(StatusLineTest, KeepCopiesStillToBeMadeShowAsAPlusBehindTheCount)
{
    const ScopedResourceModule library{L"Lumenfold.Core.EN.dll"};
    const struct {
        bool pending;
        uint32_t waiting;
        const wchar_t* count;
    } cases[] = {
        {false, 0, L"1,234"},
        {true, 0, L"1,234+"},
        {true, 3, L"1,234+[3]"},
    };
    // The keep-copy state follows the count directly: a pending copy adds "+", and n more waiting
    // adds "[n]" after it.
    for (const auto& c : cases) {
        StatusFacts facts;
        facts.position = L"7";
        facts.count = L"1,234";
        facts.sortByDateTime = 9;
        facts.copiesPending = c.pending;
        facts.waitingCopies = c.waiting;
        EXPECT_EQ(std::wstring(L"100%  7/") + c.count, BuildStatusLine(facts)) << c.pending << " " << c.waiting;
    }
}

TEST(StatusLineTest, AListingThatIsNotWholeSaysSoBehindTheCount)
{
    const ScopedResourceModule library{L"Lumenfold.Core.EN.dll"};
    StatusFacts facts;
    facts.position = L"7";
    facts.count = L"1,234";
    facts.sortByDateTime = 9;
    facts.listingIncomplete = true;
    // The incomplete-listing text follows the count after a single space.
    EXPECT_EQ(L"100%  7/1,234 " + LoadUiString(10340), BuildStatusLine(facts));
}

// Counts the texts set on a window.
LRESULT CALLBACK CountSetText(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR count)
{
    // The subclass reference data is the address of an int counter, so each WM_SETTEXT bumps it
    // before the default handling runs.
    if (message == WM_SETTEXT) ++*reinterpret_cast<int*>(count);
    return DefSubclassProc(window, message, wParam, lParam);
}

using FrameCaptionTest = FrameTest;

TEST_F(FrameCaptionTest, TheCaptionIsSetOnlyWhenItChanges)
{
    int setTexts = 0;
    // The subclass is installed with id 1 and removed with the same id before the test ends.
    ASSERT_TRUE(SetWindowSubclass(m_frame.m_hWnd, CountSetText, 1, reinterpret_cast<DWORD_PTR>(&setTexts)));
    const DWORD fileNameInCaption = AppSettings::EnableFileNameInCaption;
    AppSettings::EnableFileNameInCaption = 1;
    // The current picture: the decode wait's messages name only that one.
    CImageEngine& engine = m_frame.Engine();
    // Only a.jpg is listed, so the decode wait message below can only name this entry.
    engine.PrepareList(L"*.jpg");
    ASSERT_TRUE(engine.AddFileToList(m_folder.File(L"a.jpg").c_str(), FILETIME{}, false));
    const EntryRef entry = engine.GoFirst();
    ASSERT_TRUE(entry);
    m_frame.Caption().SetTitleForEntry(entry.Get(), false, false);
    // The second call repeats the first exactly. setTexts staying at 1 shows the window text was
    // not set again.
    m_frame.Caption().SetTitleForEntry(entry.Get(), false, false);
    wchar_t caption[260]{};
    GetWindowTextW(m_frame.m_hWnd, caption, 260);
    EXPECT_EQ(L"a.jpg - " + std::wstring(m_frame.ProgramTitle().View()), caption);
    EXPECT_EQ(1, setTexts);
    EXPECT_EQ(m_folder.File(L"a.jpg"), m_frame.Caption().NameText().View());

    // While it loads the name label says so and the caption keeps the file's name.
    SendMessageW(m_frame.m_hWnd, WM_APP_DECODE_WAIT_BEGIN, 0, reinterpret_cast<LPARAM>(entry.Get()));
    // The name label switches to the loading text, but the caption is not set again.
    EXPECT_EQ(LoadUiString(10060), m_frame.Caption().NameText().View());
    EXPECT_EQ(1, setTexts);
    RemoveWindowSubclass(m_frame.m_hWnd, CountSetText, 1);
    AppSettings::EnableFileNameInCaption = fileNameInCaption;
}

// The bar shows a picture's lines at once, but leaves them to its next paint while a key waits that
// passes the picture over (the abortable wait on): that key brings its own picture's lines at once.
TEST_F(FrameCaptionTest, TheBarIsPaintedAtOnceUnlessAWaitingKeyMovesOnToTheNextPicture)
{
    // Both settings are saved and later written back.
    const DWORD abortable = AppSettings::EnableAbortableImageLoading;
    const DWORD autoHide = AppSettings::AutoHideTaskbar;
    AppSettings::AutoHideTaskbar = 0;
    const HWND frame = m_frame.m_hWnd;
    const HWND bar = m_frame.ControlBar().m_hWnd;
    SetWindowPos(frame, nullptr, 100, 100, 900, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(frame, SW_SHOWNOACTIVATE);
    // Layout is applied with auto-hide off so the bar is shown. Auto-hide is restored right away,
    // because only the layout needed it.
    SendMessageW(frame, WM_APP_APPLY_TASKBAR_LAYOUT, 0, 0);
    AppSettings::AutoHideTaskbar = autoHide;
    ASSERT_TRUE(IsWindowVisible(bar));
    const struct {
        DWORD abortable;
        bool keyWaits;
        bool paintedAtOnce;
    } cases[] = {{1, false, true}, {1, true, false}, {0, true, true}};
    const wchar_t* pictures[] = {L"C:\\p\\a", L"C:\\p\\b", L"C:\\p\\c"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        AppSettings::EnableAbortableImageLoading = cases[i].abortable;
        // The bar is painted first, so any update region found afterwards comes from
        // SetTitleForEntry.
        UpdateWindow(bar);
        // The posted key stays in the queue while SetTitleForEntry runs, which is what the caption
        // code looks for.
        if (cases[i].keyWaits) PostMessageW(frame, WM_KEYDOWN, VK_NEXT, 0);
        EntryRef entry = Entry(pictures[i]);
        m_frame.Caption().SetTitleForEntry(entry.Get(), false, false);
        RECT unpainted{};
        // GetUpdateRect returns FALSE when nothing is left to paint, which means the bar was
        // painted at once.
        EXPECT_EQ(cases[i].paintedAtOnce, !GetUpdateRect(bar, &unpainted, FALSE)) << "case " << i;
        // The name text is updated in every case, whether or not the paint was deferred.
        EXPECT_EQ(std::wstring(pictures[i]) + L".jpg", m_frame.Caption().NameText().View()) << "case " << i;
        MSG key;
        // Leftover key messages are drained so they cannot count as a waiting key in the next
        // case.
        while (PeekMessageW(&key, frame, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
        }
    }
    AppSettings::EnableAbortableImageLoading = abortable;
}

// The frame asks the copy queue: a "+" while a keep copy is being made, "+[n]" while n more wait
// behind it, nothing once all are done.
TEST_F(FrameCaptionTest, TheStatusLineShowsTheKeepCopiesThatTheQueueHasNotFinished)
{
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg"}));
    // Pictures and a keep folder elsewhere, so that the listing stays as it is.
    const TempFolder& elsewhere = m_moreFolders.Add();
    for (const wchar_t* name : {L"b.jpg", L"c.jpg"})
        CloseHandle(CreateFileW(elsewhere.File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    CreateDirectoryW(elsewhere.File(L"kept").c_str(), nullptr);
    CImageEngine& engine = m_frame.Engine();
    // The entry taken here is the one each keep copy is enqueued against.
    const EntryRef entry(engine.GetCurrentEntry(true));
    ASSERT_TRUE(entry);
    CCopyQueue& copies = engine.CopyQueue();
    // The first copy waits on the card, holding the worker, while the others wait behind it. However
    // the test ends, the card lets it go and the queue is done before the card goes.
    const SlowCard card(elsewhere.File(L"kept\\a.jpg"));
    // LetGo is declared after the card, so it is destroyed first: it releases the card and pumps
    // for up to 3000 × 10 ms before the card goes.
    const struct LetGo {
        const SlowCard& card;
        CCopyQueue& copies;
        ~LetGo()
        {
            card.Release();
            for (int wait = 0; wait < 3000 && copies.Busy(); ++wait) PumpFor(10);
        }
    } letGo{card, copies};
    const auto statusLine = [&] {
        m_frame.Caption().UpdateStatusLine(nullptr);
        return std::wstring(m_frame.Caption().StatusLine().View());
    };
    const auto keep = [&](const std::wstring& source) {
        // The name is taken after the last backslash. With no backslash, rfind gives npos, and
        // npos + 1 wraps to 0, so the whole string is used.
        const std::wstring name = source.substr(source.rfind(L'\\') + 1);
        return copies.Enqueue(entry.Get(), source, elsewhere.File(L"kept\\" + name), false, false);
    };

    EXPECT_EQ(std::wstring::npos, statusLine().find(L"+"));
    ASSERT_EQ(S_OK, keep(m_folder.File(L"a.jpg")));
    // The first copy must reach the card before the line is read, so it counts as in progress and
    // not as waiting.
    ASSERT_TRUE(card.Landing());
    // The trailing space after "+" shows no waiting count follows the plus.
    EXPECT_NE(std::wstring::npos, statusLine().find(L"1/1+ ")) << statusLine();
    ASSERT_EQ(S_OK, keep(elsewhere.File(L"b.jpg")));
    ASSERT_EQ(S_OK, keep(elsewhere.File(L"c.jpg")));
    // b.jpg and c.jpg wait behind the held first copy, giving "[2]".
    EXPECT_NE(std::wstring::npos, statusLine().find(L"1/1+[2] ")) << statusLine();

    card.Release();
    // This waits up to 30 seconds for the queue to drain once the card lets the first copy go.
    for (int wait = 0; wait < 3000 && copies.Busy(); ++wait) PumpFor(10);
    ASSERT_FALSE(copies.Busy());
    EXPECT_EQ(std::wstring::npos, statusLine().find(L"+")) << statusLine();
}

// A folder whose listing passed over a folder it could not read says so behind its count, where the
// count looked like the whole folder; the next folder, read whole, does not.
TEST_F(FrameCaptionTest, TheStatusLineSaysWhenTheFolderCouldNotBeReadWhole)
{
    // The unreadable subfolder sits beside the listed files, so the listing passes over it.
    const FolderThatCannotBeEntered lost(m_folder.File(L"lost."), L"c.jpg");
    ASSERT_TRUE(lost.Made());
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg", L"sub\\b.jpg"}));
    CImageEngine& engine = m_frame.Engine();
    // The incomplete flag is set while the listing runs, so the test polls for up to 10 seconds.
    for (int wait = 0; wait < 1000 && !engine.ListingIncomplete(); ++wait) PumpFor(10);
    const std::wstring incomplete = LoadUiString(10340);
    m_frame.Caption().UpdateStatusLine(nullptr);
    // "/2 " followed by the text shows it sits right after the count of 2.
    EXPECT_NE(std::wstring::npos, m_frame.Caption().StatusLine().View().find(L"/2 " + incomplete))
        << std::wstring(m_frame.Caption().StatusLine().View());

    const TempFolder& whole = m_moreFolders.Add();
    CloseHandle(CreateFileW(whole.File(L"d.jpg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // Opening another folder replaces the listing. The wait ends once it holds at least one entry.
    ASSERT_TRUE(m_frame.OpenRequests().OpenPath(whole.Path().c_str(), nullptr));
    for (int wait = 0; wait < 1000 && engine.GetEntryCount() < 1; ++wait) PumpFor(10);
    m_frame.Caption().UpdateStatusLine(nullptr);
    EXPECT_EQ(std::wstring::npos, m_frame.Caption().StatusLine().View().find(incomplete))
        << std::wstring(m_frame.Caption().StatusLine().View());
}
}
