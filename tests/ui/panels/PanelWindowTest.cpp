/*
 * Checks the histogram and shooting-data panels that the frame opens as floating windows through
 * its toggle commands. The tests cover where the panels open and reopen from their stored
 * placement, edge snapping, cursor-driven fading, messages passed to the frame, refusal of
 * unreadable records, opening at start, and z-order after a wake-up. FrameMessageRecorder hooks
 * this thread's window-procedure calls to see what the frame receives. RecordOnAPage and
 * ReleasedRecord give picture records whose memory can be made unreadable. kPanelCases runs the
 * same checks on both panels.
 */
#include "tests/ui/PanelFixture.h"
#include "Framework/ModalSeam.h"
#include "tests/support/CursorPlacement.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ScreenArea.h"
#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

namespace {
// Records the messages the frame's procedure receives on this thread.
class FrameMessageRecorder {
public:
    // The frame and the recorded list are static because the hook procedure gets no context
    // pointer. Creating a second recorder clears the first one's list and re-targets it.
    explicit FrameMessageRecorder(HWND frame)
    {
        s_frame = frame;
        s_seen.clear();
        // A WH_CALLWNDPROC hook on this thread sees only messages sent to a window procedure.
        // Posted messages are never recorded, so Saw also shows that a message was sent.
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, &Record, nullptr, GetCurrentThreadId());
    }
    ~FrameMessageRecorder() { UnhookWindowsHookEx(m_hook); }
    static bool Saw(UINT message)
    {
        return std::find(s_seen.begin(), s_seen.end(), message) != s_seen.end();
    }

private:
    static LRESULT CALLBACK Record(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // Only HC_ACTION calls are recorded, and the chain is passed on either way.
        if (code == HC_ACTION && call->hwnd == s_frame) s_seen.push_back(call->message);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline HWND s_frame = nullptr;
    static inline std::vector<UINT> s_seen;
    HHOOK m_hook = nullptr;
};
}

TEST_F(PanelWindowTest, TogglesOpenEachPanelAtItsSizeInItsDefaultCornerAndCloseIt)
{
    Command(ID_SHOW_HISTOGRAM);
    Command(ID_SHOW_SHOOTING_DATA);
    const HWND histogram = View().Histogram().m_hWnd;
    const HWND shooting = View().ShootingData().m_hWnd;
    ASSERT_TRUE(IsWindow(histogram));
    ASSERT_TRUE(IsWindow(shooting));
    EXPECT_TRUE(IsWindowVisible(histogram));
    EXPECT_EQ(m_frame.m_hWnd, GetParent(histogram));  // owned by the frame
    const RECT view = ViewRect();
    const RECT h = WindowRect(histogram);
    // The histogram is 283x129. It opens kPanelLeftOfView in from the view's right edge and 8
    // below its top. The shooting-data panel is 365x73, placed 8 in from the bottom-right corner.
    EXPECT_EQ((RECT{view.right - 283 - kPanelLeftOfView, view.top + 8, view.right - kPanelLeftOfView, view.top + 8 + 129}),
              h);
    const RECT s = WindowRect(shooting);
    EXPECT_EQ((RECT{view.right - 365 - 8, view.bottom - 73 - 8, view.right - 8, view.bottom - 8}), s);
    EXPECT_EQ(1u, AppSettings::ShowHistogram);
    EXPECT_EQ(1u, AppSettings::ShowShootingData);
    wchar_t className[64]{};
    GetClassNameW(histogram, className, 64);
    EXPECT_STREQ(L"Lumenfold_Histogram", className);
    GetClassNameW(shooting, className, 64);
    EXPECT_STREQ(L"Lumenfold_ImageMetadata", className);
    const LONG_PTR exStyle = GetWindowLongPtrW(histogram, GWL_EXSTYLE);
    EXPECT_EQ(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW,
              exStyle & (WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW));

    // Toggling again destroys the panel rather than hiding it, and clears its show setting.
    Command(ID_SHOW_HISTOGRAM);
    EXPECT_FALSE(IsWindow(histogram));
    EXPECT_EQ(0u, AppSettings::ShowHistogram);
    // On close, the placement is stored as space-separated numbers: 13 in all, starting with 44.
    const std::wstring stored = Settings().QueryString(L"HistogramWindow").value_or(L"");
    EXPECT_EQ(L"44 ", stored.substr(0, 3));
    EXPECT_EQ(13, std::count(stored.begin(), stored.end(), L' ') + 1);
}

TEST_F(PanelWindowTest, APanelReopensWhereItWasLeftAndAtTheDefaultCornerWhenThePlacementIsMalformed)
{
    // Leading length 44, flags 0, show command 1, minimized and maximized positions -1, normal
    // rectangle 300,260,500,300, then two more numbers.
    WriteValue(L"HistogramWindow", L"44 0 1 -1 -1 -1 -1 300 260 500 300 96 96");
    Command(ID_SHOW_HISTOGRAM);
    const RECT placed = WindowRect(View().Histogram().m_hWnd);
    EXPECT_EQ(300, placed.left);
    EXPECT_EQ(260, placed.top);
    // The stored rectangle's 200x40 size is ignored. Only its top-left corner is taken.
    EXPECT_EQ(283, placed.right - placed.left);  // the size is always this display's default
    EXPECT_EQ(129, placed.bottom - placed.top);
    Command(ID_SHOW_HISTOGRAM);

    // This value differs from the histogram's only in its leading 43. The panel opens at its
    // default corner: 373 = 365 + 8 and 81 = 73 + 8.
    WriteValue(L"ShootingDataWindow", L"43 0 1 -1 -1 -1 -1 300 260 500 300 96 96");
    Command(ID_SHOW_SHOOTING_DATA);
    const RECT view = ViewRect();
    EXPECT_EQ((RECT{view.right - 373, view.bottom - 81, view.right - 8, view.bottom - 8}),
              WindowRect(View().ShootingData().m_hWnd));
}

TEST_F(PanelWindowTest, APanelDraggedNearAWorkAreaEdgeSnapsOneInsideItAndOneBeyondIsPulledBack)
{
    Command(ID_SHOW_HISTOGRAM);
    const HWND panel = View().Histogram().m_hWnd;
    MONITORINFO monitor{sizeof monitor};
    GetMonitorInfoW(MonitorFromWindow(panel, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT work = monitor.rcWork;
    // With a snap distance of 4, the panel is moved to left + 5 and snaps to left + 1. Its top at
    // top + 6 is one pixel too far and stays there.
    const int snap = std::min(4, GetSystemMetrics(SM_CXSIZEFRAME) - 1);
    SetWindowPos(panel, nullptr, work.left + 1 + snap, work.top + 1 + snap + 1, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r = WindowRect(panel);
    EXPECT_EQ(work.left + 1, r.left);
    EXPECT_EQ(work.top + 1 + snap + 1, r.top);  // one pixel too far to snap
    // A move past the work area's corner is pulled back so the right and bottom edges sit one
    // pixel inside it.
    SetWindowPos(panel, nullptr, work.right + 50, work.bottom + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    r = WindowRect(panel);
    EXPECT_EQ(work.right - 1, r.right);
    EXPECT_EQ(work.bottom - 1, r.bottom);
}

TEST_F(PanelWindowTest, ANewPanelFadesInFromTransparentAndTheFrameLooksAtTheFadeOnFloatingMoves)
{
    ASSERT_TRUE(PlaceCursor({0, 0}));
    Command(ID_SHOW_HISTOGRAM);
    CHistogramWindow& panel = View().Histogram();
    // Alpha starts at 77, so reading 0 proves the call wrote it.
    BYTE alpha = 77;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(panel.m_hWnd, nullptr, &alpha, &flags));
    EXPECT_EQ(0, alpha);
    EXPECT_TRUE(panel.Fade().fadeRunning);
    // The first paint finds no picture, so the target drops to the lower opacity, 0.57.
    UpdateWindow(panel.m_hWnd);  // the first paint finds nothing to show
    EXPECT_FLOAT_EQ(0.57f, panel.Fade().targetOpacity);

    const RECT r = WindowRect(panel.m_hWnd);
    ASSERT_TRUE(PlaceCursor({r.left + 10, r.bottom + 1 + 32}));  // 32 below the rectangle grown by one
    SendMessageW(m_frame.m_hWnd, WM_APP_FLOATING_MOUSE_MOVE, reinterpret_cast<WPARAM>(panel.m_hWnd), 0);
    // At this distance, the target lies halfway between 0.57 and 1: 1 - 0.43 * 0.5 = 0.785.
    EXPECT_NEAR(1.0f - 0.43f * 0.5f, panel.Fade().targetOpacity, 1e-5f);
    ASSERT_TRUE(PlaceCursor({r.left + 10, r.top + 10}));
    // Even without a panel in wParam, the cursor over the panel raises its target to 1.
    SendMessageW(m_frame.m_hWnd, WM_APP_FLOATING_MOUSE_MOVE, 0, 0);
    EXPECT_FLOAT_EQ(1.0f, panel.Fade().targetOpacity);

    // Leaving the frame sends the panel to its minimum.
    SendMessageW(m_frame.m_hWnd, WM_NCMOUSELEAVE, 0, 0);
    EXPECT_FLOAT_EQ(0.57f, panel.Fade().targetOpacity);
}

TEST_F(PanelWindowTest, HoveringFadesUpOnceAndLeavingWaitsLongerForTheFirstTick)
{
    Command(ID_SHOW_SHOOTING_DATA);
    CShootingDataWindow& panel = View().ShootingData();
    FrameMessageRecorder recorder(m_frame.m_hWnd);
    const RECT r = WindowRect(panel.m_hWnd);
    ASSERT_TRUE(PlaceCursor({r.left + 20, r.top + 20}));
    // A non-client move over the caption starts hovering. The panel must send
    // WM_APP_FLOATING_MOUSE_MOVE to the frame, or the recorder would not see it.
    SendMessageW(panel.m_hWnd, WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(r.left + 20, r.top + 20));
    EXPECT_TRUE(panel.Fade().hovering);
    EXPECT_FLOAT_EQ(1.0f, panel.Fade().targetOpacity);
    EXPECT_TRUE(FrameMessageRecorder::Saw(WM_APP_FLOATING_MOUSE_MOVE));

    // Run the fade to its end, then leave: the next tick is the delayed one.
    for (int tick = 0; tick < 40 && panel.Fade().fadeRunning; ++tick)
        SendMessageW(panel.m_hWnd, WM_TIMER, panel.Fade().timerId, 0);
    ASSERT_FALSE(panel.Fade().fadeRunning);
    // Leaving after the fade has ended starts a new fade whose first tick is the delayed one.
    SendMessageW(panel.m_hWnd, WM_NCMOUSELEAVE, 0, 0);
    EXPECT_FALSE(panel.Fade().hovering);
    EXPECT_TRUE(panel.Fade().fadeRunning);
    EXPECT_TRUE(panel.Fade().delayedFirstTick);
}

TEST_F(PanelWindowTest, TheWheelOverAPanelReachesTheFrame)
{
    Command(ID_SHOW_HISTOGRAM);
    FrameMessageRecorder recorder(m_frame.m_hWnd);
    SendMessageW(View().Histogram().m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_TRUE(FrameMessageRecorder::Saw(WM_MOUSEWHEEL));
}

TEST_F(PanelWindowTest, TheContextMenuIsTheLanguageLibrarysAndItsCommandsGoToTheFrame)
{
    Command(ID_SHOW_HISTOGRAM);
    HWND owner = nullptr;
    int items = 0;
    // The seam replaces menu tracking. It records the owner and item count and returns TRUE
    // without showing a menu.
    ScopedModalSeam seam(ModalSeam{.trackPopup = [&](HMENU menu, UINT, int, int, HWND to) {
        owner = to;
        items = GetMenuItemCount(menu);
        return TRUE;
    }});
    SendMessageW(View().Histogram().m_hWnd, WM_CONTEXTMENU, 0, MAKELPARAM(300, 300));
    EXPECT_EQ(m_frame.m_hWnd, owner);
    EXPECT_GT(items, 0);
}

TEST_F(PanelWindowTest, TheEnginesReleaseNoticeClearsBothPanelsRecords)
{
    ImageInfo info;
    View().Histogram().SetImageInfo(&info);
    View().ShootingData().SetImageInfo(&info);
    // One release notice from the frame clears the records held by both panels.
    SendMessageW(m_frame.m_hWnd, WM_APP_ENTRY_RELEASED, 0, 0);
    EXPECT_EQ(nullptr, View().Histogram().Information());
    EXPECT_EQ(nullptr, View().ShootingData().Information());
}

namespace {
// A picture's record alone on a page of its own, which the test can take away from under a panel.
class RecordOnAPage {
public:
    // A whole page is committed and the record is built at its start. VirtualProtect can then make
    // exactly that record unreadable.
    RecordOnAPage() : m_page(VirtualAlloc(nullptr, kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
    {
        static_assert(sizeof(ImageInfo) <= kPage);
        m_info = new (m_page) ImageInfo;
        m_info->flags = ImageInfoHistogram | ImageInfoIsoSpeed;
        m_info->histogram.red[128] = m_info->histogram.redMax = 1000;
        m_info->isoSpeed = 200;
        m_info->width = m_info->sourceWidth = 300;
        m_info->height = m_info->sourceHeight = 200;
    }
    ~RecordOnAPage()
    {
        DWORD previous = 0;
        // TakeAway may have left the page without access, so access is restored before the
        // destructor touches the record.
        VirtualProtect(m_page, kPage, PAGE_READWRITE, &previous);
        m_info->~ImageInfo();
        VirtualFree(m_page, 0, MEM_RELEASE);
    }
    RecordOnAPage(const RecordOnAPage&) = delete;
    RecordOnAPage& operator=(const RecordOnAPage&) = delete;

    const ImageInfo* Get() const noexcept { return m_info; }
    void TakeAway() const
    {
        DWORD previous = 0;
        // After this, any read of the record faults.
        ASSERT_TRUE(VirtualProtect(m_page, kPage, PAGE_NOACCESS, &previous));
    }

private:
    static constexpr size_t kPage = 4096;
    void* m_page;
    ImageInfo* m_info = nullptr;
};

// Where a record used to be: a page already given back.
const ImageInfo* ReleasedRecord()
{
    // The address was valid a moment ago and is no longer mapped.
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    VirtualFree(page, 0, MEM_RELEASE);
    return static_cast<const ImageInfo*>(page);
}

struct PanelCase {
    const char* name;
    WORD toggle;
    CPanelWindow& (*panel)(CImageView& view);
    // This code is searched for among the activity codes collected during a call.
    double paintCode;  // the first step of the panel's painting
    const wchar_t* refusal;
};

const PanelCase kPanelCases[] = {
    {"histogram", ID_SHOW_HISTOGRAM, [](CImageView& view) -> CPanelWindow& { return view.Histogram(); }, 700.0,
     L"A bad pointer was passed. CheckPoint: 730"},
    {"shooting data", ID_SHOW_SHOOTING_DATA,
     [](CImageView& view) -> CPanelWindow& { return view.ShootingData(); }, 800.0,
     L"A bad pointer was passed. CheckPoint: 830"},
};

bool Painted(const std::vector<double>& codes, double paintCode)
{
    return std::find(codes.begin(), codes.end(), paintCode) != codes.end();
}
}

TEST_F(PanelWindowTest, APanelRefusesARecordItCannotReadWithTheInternalErrorBoxAndHoldsNone)
{
    const RecordOnAPage good;
    for (const PanelCase& c : kPanelCases) {
        SCOPED_TRACE(c.name);
        Command(c.toggle);
        CPanelWindow& panel = c.panel(View());
        ASSERT_TRUE(panel.IsWindow());
        MessageBoxRecorder boxes;
        // A readable record is painted within SetImageInfo itself.
        EXPECT_TRUE(Painted(ActivityCodesDuring([&] { panel.SetImageInfo(good.Get()); }), c.paintCode))
            << "a readable record is painted at once";
        EXPECT_EQ(good.Get(), panel.Information());
        EXPECT_TRUE(boxes.calls.empty());

        // The released record is refused with one error box owned by the panel. The panel then
        // holds no record and does not repaint.
        const std::vector<double> codes = ActivityCodesDuring([&] { panel.SetImageInfo(ReleasedRecord()); });
        ASSERT_EQ(1u, boxes.calls.size());
        EXPECT_EQ(panel.m_hWnd, boxes.calls[0].owner);
        EXPECT_EQ(c.refusal, boxes.calls[0].text);
        EXPECT_EQ(L"Lumenfold - Internal Error", boxes.calls[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_ICONHAND), boxes.calls[0].type);
        EXPECT_EQ(nullptr, panel.Information());
        EXPECT_FALSE(Painted(codes, c.paintCode)) << "nothing held, nothing repainted";
        // Toggling again closes the panel, so the next case opens a fresh one.
        Command(c.toggle);
    }
}

// The record held goes away under the panel (its page taken back): a refresh leaves the panel as it
// is, and a paint shows the empty state instead of reading it.
TEST_F(PanelWindowTest, APanelWhoseRecordCannotBeReadAnyMoreNeitherRefreshesNorReadsIt)
{
    for (const PanelCase& c : kPanelCases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case gets its own readable page, released at the end
        // of the iteration.
        const RecordOnAPage record;
        Command(c.toggle);
        CPanelWindow& panel = c.panel(View());
        ASSERT_TRUE(panel.IsWindow());
        panel.SetImageInfo(record.Get());
        // With a picture, the minimum opacity is 0.78; without one, it is 0.57.
        ASSERT_FLOAT_EQ(0.78f, panel.Fade().minOpacity);
        record.TakeAway();
        EXPECT_FALSE(Painted(ActivityCodesDuring([&] { panel.RefreshImageInfo(); }), c.paintCode));
        PrintClient(panel.m_hWnd);
        EXPECT_FLOAT_EQ(0.57f, panel.Fade().minOpacity) << "painted as a panel without a picture";
        // Clearing drops the panel's pointer before the record's page is freed at the end of the
        // iteration.
        panel.ClearImageInfo();
        Command(c.toggle);
    }
}

TEST_F(PanelWindowTest, ThePanelsOpenAtStartWhenTheirSettingsShowThem)
{
    AppSettings::ShowHistogram = 1;
    AppSettings::ShowShootingData = 0;
    // The start toggles are posted, so the queue is pumped before the panels are checked.
    CFrameViewToggles(m_frame).PostStartToggles();
    PumpFor(50);
    EXPECT_TRUE(View().Histogram().IsWindow());
    EXPECT_FALSE(View().ShootingData().IsWindow());
}

namespace {
// Whether the first window lies above the second in the z-order.
bool Above(HWND upper, HWND lower)
{
    // GW_HWNDNEXT walks downward in the z-order, so finding the lower window below the upper one
    // proves the order.
    for (HWND below = GetWindow(upper, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT))
        if (below == lower) return true;
    return false;
}
}

// Owned windows always lie above their owner in the system's order: what a wake-up changes is their
// place among the other programs' windows (here a black one laid over the frame and the panels),
// and what the display shows, where neither the frame nor the other window may cover them.
TEST_F(PanelWindowTest, AWakeUpBringsTheFrameForwardWithThePanelsShownAboveIt)
{
    Command(ID_SHOW_HISTOGRAM);
    Command(ID_SHOW_SHOOTING_DATA);
    CPanelWindow* const panels[] = {&View().Histogram(), &View().ShootingData()};
    // At rest, the fade of their opening over, away from the cursor.
    ASSERT_TRUE(PlaceCursor({0, 0}));
    const auto fading = [&] { return panels[0]->Fade().fadeRunning || panels[1]->Fade().fadeRunning; };
    // The test waits up to 100 rounds of 50 ms for both opening fades to end, so the pixels read
    // later are at full rest.
    for (int wait = 0; wait < 100 && fading(); ++wait) PumpFor(50);
    ASSERT_FALSE(fading());
    struct WindowDeleter {
        void operator()(HWND window) const noexcept { DestroyWindow(window); }
    };
    // The deleter destroys the black window even when an ASSERT returns early.
    const std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter> other(CreateWindowExW(
        0, L"STATIC", L"another program", WS_POPUP | SS_BLACKRECT, 100, 100, 1400, 900, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(other);
    SetWindowPos(other.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    const HWND windows[] = {m_frame.m_hWnd, panels[0]->m_hWnd, panels[1]->m_hWnd};
    // Before the wake-up, the black window covers the frame and both panels.
    for (HWND window : windows) ASSERT_TRUE(Above(other.get(), window));

    WakeUp(L"-x");  // nothing to open
    for (HWND window : windows) {
        EXPECT_TRUE(Above(window, other.get()));
        // Each window is in front of the other program's window without keeping the topmost style.
        EXPECT_EQ(0, GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) << "on top only for the moment";
    }
    PumpFor(300);  // the display server takes the new order
    for (CPanelWindow* panel : panels) {
        const ScreenArea seen(WindowRect(panel->m_hWnd));
        int light = 0;
        for (int y = 0; y < seen.Height(); ++y)
            for (int x = 0; x < seen.Width(); ++x) {
                const COLORREF pixel = seen.At(x, y);
                // A pixel counts as light only if every channel is at least 150. The black window
                // gives none.
                light += std::min({GetRValue(pixel), GetGValue(pixel), GetBValue(pixel)}) >= 150;
            }
        // More than half of each panel's screen rectangle must read light, so neither the frame
        // nor the black window covers it.
        EXPECT_GT(light, seen.Width() * seen.Height() / 2) << "the panel's light ground on screen";
    }
}
