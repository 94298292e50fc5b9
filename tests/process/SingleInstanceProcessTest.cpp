// One viewer per user: a second start hands its command line to the running viewer and ends once
// the viewer has it; a start while the viewer starts waits for it, and one while it closes runs as
// the viewer.
#include "tests/imaging/TestPictures.h"
#include "tests/process/FrozenProcess.h"
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerSteps.h"
#include "tests/support/ScopedComApartment.h"
#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

namespace {
class SingleInstanceProcess : public ViewerFixture {};

// A top-level window of another program that stops answering messages for as long as it lives, as
// a busy or hung program's window does; the wake-up broadcast reaches it too.
class UnansweringWindow {
public:
    UnansweringWindow()
        : m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_created(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_thread([this] {
              HWND window = CreateWindowExW(0, L"STATIC", L"unanswering", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                            nullptr, nullptr);
              m_window = window;
              SetEvent(m_created.Get());
              WaitForSingleObject(m_release.Get(), INFINITE);
              DestroyWindow(window);
          })
    {
        WaitForSingleObject(m_created.Get(), INFINITE);
    }
    UnansweringWindow(const UnansweringWindow&) = delete;
    UnansweringWindow& operator=(const UnansweringWindow&) = delete;
    ~UnansweringWindow()
    {
        SetEvent(m_release.Get());
        m_thread.join();
    }
    HWND Window() const noexcept { return m_window; }

private:
    UniqueHandle m_release;
    UniqueHandle m_created;
    HWND m_window = nullptr;
    std::thread m_thread;
};
}

TEST_F(SingleInstanceProcess, SecondStartWithAFolderWakesTheRunningViewerAndEndsWithZero)
{
    ViewerProcess first(L"", Environment());
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(Log().WaitFor(L"status", std::nullopt, kStartTimeoutMs)) << "the first viewer did not come up";

    TempFolder pictures;
    const std::wstring tail = L"-i \"" + pictures.Path() + L"\"";
    ViewerProcess second(tail, Environment(L"second.log"));
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(0u, second.WaitForExit(kExitTimeoutMs).value_or(99));
    EXPECT_TRUE(Log(L"second.log").Texts(L"status").empty()) << "the second start must not show a window";

    ASSERT_TRUE(Log().WaitFor(L"open", pictures.Path(), kExitTimeoutMs));
    EXPECT_EQ(std::vector<std::wstring>{tail}, Log().Texts(L"wake-up"));
    EXPECT_EQ(0, GlobalFindAtomW(tail.c_str())) << "the receiver deletes the atom";

    HWND frame = first.WaitForFrame(kStartTimeoutMs);
    ASSERT_TRUE(frame);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(1u, first.WaitForExit(kExitTimeoutMs).value_or(99));
}

TEST_F(SingleInstanceProcess, AnotherUserGetsAViewerOfItsOwn)
{
    ViewerProcess first(L"", Environment());
    ASSERT_TRUE(Log().WaitFor(L"status", std::nullopt, kStartTimeoutMs));

    ViewerEnvironment otherUser = Environment(L"other.log");
    otherUser.userName = OtherUserName();
    ViewerProcess other(L"", otherUser);
    ASSERT_TRUE(Log(L"other.log").WaitFor(L"status", std::nullopt, kStartTimeoutMs));
    EXPECT_FALSE(other.WaitForExit(0)) << "the other user's viewer runs on";
    EXPECT_TRUE(Log().Texts(L"wake-up").empty());
}

TEST_F(SingleInstanceProcess, AfterTheViewerClosedTheNextStartRunsAsTheFirst)
{
    {
        ViewerProcess first(L"", Environment());
        HWND frame = first.WaitForFrame(kStartTimeoutMs);
        ASSERT_TRUE(frame);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        ASSERT_EQ(1u, first.WaitForExit(kExitTimeoutMs).value_or(99));
    }
    ViewerProcess next(L"", Environment(L"next.log"));
    EXPECT_TRUE(Log(L"next.log").WaitFor(L"status", std::nullopt, kStartTimeoutMs));
}

TEST_F(SingleInstanceProcess, SecondStartWithoutArgumentsOnlyBringsTheViewerForward)
{
    ViewerProcess first(L"", Environment());
    ASSERT_TRUE(Log().WaitFor(L"status", std::nullopt, kStartTimeoutMs));
    ViewerProcess second(L"", Environment(L"second.log"));
    EXPECT_EQ(0u, second.WaitForExit(kExitTimeoutMs).value_or(99));
    EXPECT_TRUE(Log().WaitFor(L"wake-up", std::nullopt, kExitTimeoutMs)) << "the running viewer hears it";
    EXPECT_TRUE(Log().Texts(L"open").empty());
}

TEST_F(SingleInstanceProcess, TailTooLongForAnAtomSaysSoAndEndsTheSecondStartWithZero)
{
    ViewerProcess first(L"", Environment());
    ASSERT_TRUE(Log().WaitFor(L"status", std::nullopt, kStartTimeoutMs));
    ViewerProcess second(L"-i \"" + std::wstring(300, L'x') + L"\"", Environment(L"second.log"));
    EXPECT_EQ(0u, second.WaitForExit(kExitTimeoutMs).value_or(99));
    ASSERT_TRUE(ServedEarlierMessages(first.WaitForFrame(kStartTimeoutMs), kExitTimeoutMs));
    EXPECT_TRUE(Log().Texts(L"wake-up").empty()) << "atom 0 cannot be read, so nothing happens";
    EXPECT_TRUE(Log(L"second.log").Texts(L"status").empty());
    const std::vector<std::wstring> boxes = Log(L"second.log").Texts(L"messagebox");
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Lumenfold|" + LanguageLibraryString(10213), boxes[0]);
}

TEST_F(SingleInstanceProcess, AWindowThatDoesNotAnswerHoldsNeitherTheSecondStartNorTheWakeUp)
{
    // Made first, so that it goes after the viewer that opens it.
    TempFolder pictures;
    ViewerProcess first(L"", Environment());
    ASSERT_TRUE(Log().WaitFor(L"status", std::nullopt, kStartTimeoutMs));
    UnansweringWindow unanswering;
    ASSERT_TRUE(unanswering.Window());

    ViewerProcess second(L"-i \"" + pictures.Path() + L"\"", Environment(L"second.log"));
    EXPECT_EQ(0u, second.WaitForExit(kExitTimeoutMs).value_or(99)) << "the second start waits for no window forever";
    EXPECT_TRUE(Log().WaitFor(L"open", pictures.Path(), kExitTimeoutMs));
}

namespace {
class SingleInstanceRaces : public SingleInstanceProcess {
protected:
    void SetUp() override
    {
        StoreEarlierRun(false);
        const ScopedComApartment apartment;
        BYTE shade = 0;
        for (const wchar_t* name : {L"a1", L"a2", L"a3"})
            WriteTestPicture(Picture(name), GUID_ContainerFormatPng,
                             {PlainFrame(64, 48, Rgba{shade += 60, 90, 160, 255})});
    }
    std::wstring Picture(const std::wstring& name) const { return m_pictures.File(name + L".png"); }

    TempFolder m_pictures;
};
}

// Several pictures opened at once from the file manager: a start each. The first runs as the viewer;
// the two others find its marker before its frame, made last in its start, exists (here the viewer is
// held still there until both have found it), and each waits until the frame takes its request before
// it ends. Before, they told nobody and ended, their pictures lost.
TEST_F(SingleInstanceRaces, ThreeStartsAtOnceHandEachRequestToTheOneViewerBeforeTheyEnd)
{
    const std::vector<std::wstring> names{L"a1", L"a2", L"a3"};
    std::vector<std::wstring> tails;
    for (const std::wstring& name : names) tails.push_back(Quoted(Picture(name)));
    ViewerProcess viewer(tails[0], Environment());
    ASSERT_TRUE(Log().WaitFor(L"activity", L"115", kStartTimeoutMs)) << "it holds the marker";
    std::optional<ViewerProcess> starts[2];
    {
        const FrozenProcess starting(viewer.Id());
        ASSERT_TRUE(starting.Frozen());
        for (size_t i = 0; i < 2; ++i) starts[i].emplace(tails[i + 1], Environment(names[i + 1] + L".log"));
        for (size_t i = 0; i < 2; ++i)
            ASSERT_TRUE(Log(names[i + 1] + L".log").WaitFor(L"activity", L"116", kStartTimeoutMs))
                << "it found the viewer";
    }
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(0u, starts[i]->WaitForExit(kStartTimeoutMs).value_or(99));
        EXPECT_TRUE(Log(names[i + 1] + L".log").Texts(L"messagebox").empty()) << "taken in time";
    }
    const std::vector<std::wstring> wakeUps = Log().Texts(L"wake-up");
    std::vector<std::wstring> sorted = wakeUps;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::vector<std::wstring>(tails.begin() + 1, tails.end()), sorted)
        << "each request reached the viewer before its start ended";

    // Handled in the order they came, after the viewer's own picture: the last one shows.
    ASSERT_FALSE(wakeUps.empty());
    const size_t last = size_t(std::find(tails.begin(), tails.end(), wakeUps.back()) - tails.begin());
    ASSERT_LT(last, names.size());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(Shows(frame, Log(), m_pictures.File(names[last]), names[last] + L".png"));
}

// The viewer is closing (its window is gone, its process still ends) when a start comes: the start
// runs as the viewer and shows its picture. Before, the closing viewer held its marker until its
// process ended, and the start told nobody and ended. The closing viewer is held still there, so
// that the start surely comes before it has ended.
TEST_F(SingleInstanceRaces, AStartWhileTheViewerClosesShowsItsPictureInANewViewer)
{
    ViewerProcess first(Quoted(Picture(L"a1")), Environment());
    const HWND frame = first.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, Log(), m_pictures.File(L"a1"), L"a1.png"));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Log().WaitFor(L"activity", L"94", kExitTimeoutMs)) << "the message loop ended";
    {
        const FrozenProcess closing(first.Id());
        ViewerProcess second(Quoted(Picture(L"a2")), Environment(L"second.log"));
        const HWND secondFrame = second.WaitForFrame(kStartTimeoutMs);
        ASSERT_NE(nullptr, secondFrame) << "the start runs as the viewer";
        EXPECT_TRUE(Shows(secondFrame, Log(L"second.log"), m_pictures.File(L"a2"), L"a2.png"));
    }
    EXPECT_EQ(1u, first.WaitForExit(kExitTimeoutMs).value_or(99));
}

// A start's request and the user's close reach a viewer held still at once: whichever of the two the
// viewer serves first, the picture opens, in a new viewer either way (the one that took the request
// hands it to a new start of the program as it closes, or the start runs as the viewer once the
// closing one has refused it). Before, the request taken for the loop of a closing viewer was lost.
TEST_F(SingleInstanceRaces, ARequestThatMeetsTheCloseGetsAViewerThatShowsItsPicture)
{
    ViewerProcess first(Quoted(Picture(L"a1")), Environment());
    const HWND frame = first.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, Log(), m_pictures.File(L"a1"), L"a1.png"));
    std::optional<ViewerProcess> second;
    {
        const FrozenProcess busy(first.Id());
        PostMessageW(frame, WM_CLOSE, 0, 0);
        second.emplace(Quoted(Picture(L"a2")), Environment(L"second.log"));
        ASSERT_TRUE(Log(L"second.log").WaitFor(L"activity", L"116", kStartTimeoutMs)) << "the start found the viewer";
    }
    EXPECT_EQ(1u, first.WaitForExit(kExitTimeoutMs).value_or(99));
    const auto shownAnywhere = [this] {
        for (const ViewerLog& log : {Log(), Log(L"second.log")})
            for (const std::wstring& shown : log.Texts(L"shown"))
                if (shown == m_pictures.File(L"a2")) return true;
        return false;
    };
    const ULONGLONG end = GetTickCount64() + kShowTimeoutMs;
    while (!shownAnywhere() && GetTickCount64() < end) Sleep(50);
    EXPECT_TRUE(shownAnywhere());
    // The viewer a request was handed on to is the closed one's start, not the test's.
    CloseEveryViewer();
}
