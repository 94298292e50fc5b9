#include "tests/ui/FrameTest.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/engine/ImageEntry.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/imaging/TestPictures.h"
#include <commctrl.h>
#include <dbt.h>
#include <functional>
#include <thread>

namespace {
constexpr WORD kFromKeyboard = 1;
constexpr WORD kFromButton = 0;

// Whether the window's timer runs, leaving it running.
bool TimerRuns(HWND window, UINT_PTR id)
{
    return KillTimer(window, id) ? (SetTimer(window, id, 60000, nullptr), true) : false;
}

// A setting of the test's own, put back after it.
class ScopedSetting {
public:
    ScopedSetting(DWORD& setting, DWORD value) : m_setting(setting), m_before(setting) { setting = value; }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;
    ~ScopedSetting() { m_setting = m_before; }

private:
    DWORD& m_setting;
    const DWORD m_before;
};

// A picture file for the frame to list: its name below the folder, and its pages (a ".tif" file may
// have more than one).
struct TestPictureFile {
    std::wstring name;
    int pages = 1;
};

// A frame on a folder of small pictures of the test's own, the first one shown; every beep recorded.
class FramePicturesTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_EQ(S_OK, CreateWicFactoryIfMissing());
    }

    // Writes the pictures, lists the folder (with its subfolders, by the setting's default) and waits
    // until every page is listed and the first picture is on screen.
    void ShowPictures(const std::vector<TestPictureFile>& pictures)
    {
        size_t entries = 0;
        BYTE shade = 0;
        for (const TestPictureFile& picture : pictures) {
            const std::wstring path = m_folder.File(picture.name);
            CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
            std::vector<TestFrame> pages;
            for (int page = 0; page < picture.pages; ++page)
                pages.push_back(PlainFrame(16, 16, Rgba{shade += 10, 0, 0, 255}));
            const bool tiff = picture.name.ends_with(L".tif");
            WriteTestPicture(path, tiff ? GUID_ContainerFormatTiff : GUID_ContainerFormatPng, pages);
            entries += static_cast<size_t>(picture.pages);
        }
        ASSERT_TRUE(m_frame.OpenRequests().OpenPath(m_folder.Path().c_str(), nullptr));
        for (int i = 0; i < 500 && m_frame.Engine().GetEntryCount() < entries; ++i) PumpFor(10);
        ASSERT_EQ(entries, m_frame.Engine().GetEntryCount());
        ASSERT_TRUE(WaitUntilShown(1));
    }

    // Pumps the frame's messages until the picture at the position is the one in the view.
    bool WaitUntilShown(uint32_t position)
    {
        for (int i = 0; i < 500; ++i) {
            PumpFor(10);
            if (Shown() == position) return true;
        }
        return false;
    }

    // The position of the current entry when its picture is the one displayed, else 0.
    uint32_t Shown()
    {
        CImageEngine& engine = m_frame.Engine();
        EntryRef current = engine.GetCurrentEntry(true);
        const uint32_t position = engine.GetCurrentPosition();
        CriticalSectionScope lock(ViewLock);
        if (!current || !current->GetBitmap() || DisplayedBitmap != current->GetBitmap()) return 0;
        return position;
    }

    uint32_t Command(WORD command, WORD code = kFromKeyboard)
    {
        SendMessageW(m_frame.m_hWnd, WM_COMMAND, MAKEWPARAM(command, code), 0);
        return Shown();
    }

    // Shows the picture at the position, as the slider does.
    uint32_t ShowPosition(uint32_t position)
    {
        m_frame.Navigation().GoToPositionAndShow(position);
        return Shown();
    }

    std::vector<UINT> m_beeps;
    ScopedModalSeam m_seam{ModalSeam{.messageBeep = [this](UINT type) {
        m_beeps.push_back(type);
        return TRUE;
    }}};
};

// Twelve pictures, p00 to p11.
class FrameNavigationTest : public FramePicturesTest {
protected:
    void SetUp() override
    {
        FramePicturesTest::SetUp();
        std::vector<TestPictureFile> pictures;
        for (int i = 0; i < kPictures; ++i) {
            wchar_t name[16]{};
            swprintf_s(name, L"p%02d.png", i);
            pictures.push_back({name});
        }
        ASSERT_NO_FATAL_FAILURE(ShowPictures(pictures));
    }

    static constexpr int kPictures = 12;
};

TEST_F(FrameNavigationTest, TheKeysMoveThroughTheListAndShowEachPicture)
{
    const struct {
        WORD command;
        uint32_t shown;
    } steps[] = {
        {ID_NAV_NEXT, 2},   {ID_FORWARD_10, 12}, {ID_NAV_PREVIOUS, 11}, {ID_BACK_10, 1},
        {ID_NAV_LAST, 12},  {ID_NAV_FIRST, 1},   {ID_NAV_PREVIOUS, 12},
    };
    for (const auto& step : steps) EXPECT_EQ(step.shown, Command(step.command)) << "command " << step.command;
    EXPECT_EQ(std::vector<UINT>{MB_ICONASTERISK}, m_beeps) << "wrapping round beeps once";
    EXPECT_EQ(12u, Command(ID_NAV_LAST)) << "no move: nothing new";
    EXPECT_EQ((std::vector<UINT>{MB_ICONASTERISK, MB_ICONEXCLAMATION}), m_beeps) << "a jump that cannot move beeps";
}

TEST_F(FrameNavigationTest, TheWheelStepsAndAClickOnABarButtonSwallowsTheNextStep)
{
    HWND frame = m_frame.m_hWnd;
    SendMessageW(frame, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(2u, Shown());
    SendMessageW(frame, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(1u, Shown());

    SendMessageW(frame, RegisterWindowMessageW(L"WM_IGNORE_NEXT_CLICK"), 0, 0);
    SendMessageW(frame, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(1u, Shown());
    SendMessageW(frame, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(2u, Shown());
}

TEST_F(FrameNavigationTest, QuickSlotsAndTheCaptionFollowThePictureShown)
{
    EXPECT_EQ(1u, Command(ID_GO_QUICK_SLOT_0 + 3));
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, m_beeps) << "an empty slot beeps";
    CImageEngine& engine = m_frame.Engine();
    {
        CriticalSectionScope list(engine.ListLock());
        ASSERT_TRUE(engine.QuickSlots().SetQuickSlot(3, engine.GetEntryAtPosition(7).Get()));
    }
    EXPECT_EQ(7u, Command(ID_GO_QUICK_SLOT_0 + 3));
    EXPECT_EQ(m_folder.File(L"p06.png"), m_frame.Caption().NameText().View());
    wchar_t caption[260]{};
    GetWindowTextW(m_frame.m_hWnd, caption, 260);
    EXPECT_EQ(L"p06.png - " + std::wstring(m_frame.ProgramTitle().View()), caption);
}

TEST_F(FrameNavigationTest, ReloadingDecodesTheCurrentPictureAgain)
{
    EXPECT_EQ(2u, Command(ID_NAV_NEXT));
    m_frame.Engine().ReleaseForReload(m_frame.Engine().GetCurrentEntry(true).Get());
    EXPECT_EQ(nullptr, DisplayedBitmap) << "a released picture leaves the view";
    EXPECT_EQ(2u, Command(ID_RELOAD_CURRENT));
}

// A held key passes a picture whose decode an abortable wait gave up; the user comes back to it
// while that decode is still ending. The decode ends aborted after the move, and the picture is
// decoded again and shown, rather than nothing being shown for the picture the user settled on.
TEST_F(FrameNavigationTest, APictureWhoseDecodeAnEarlierWaitGaveUpIsDecodedAgainWhenTheUserComesBack)
{
    CImageEngine& engine = m_frame.Engine();
    EXPECT_EQ(2u, Command(ID_NAV_NEXT));
    EXPECT_EQ(1u, Command(ID_NAV_PREVIOUS));
    EntryRef passed = engine.GetEntryAtPosition(2);
    passed->EntryLockEnter();
    passed->ReleaseDecodedImage();
    passed->EntryLockLeave();
    passed->SetLoading(true);
    passed->SetCancel(true);
    // The worker's side of the given-up decode: it ends aborted once the user is back on the picture.
    std::thread worker([&engine, passed] {
        const ULONGLONG end = GetTickCount64() + 30000;
        while (engine.GetCurrentEntry(true) != passed && GetTickCount64() < end) Sleep(1);
        passed->SetDecodeResult(E_ABORT);
        passed->SetLoading(false);
    });
    const uint32_t shown = Command(ID_NAV_NEXT);
    worker.join();
    EXPECT_EQ(2u, shown);
}

// A key pressed while the next picture still decodes makes the wait pass the picture over, for the
// key to move on. A key that does not move (a zoom key; Next at the end of a list that does not
// wrap) leaves that picture the current one: once the key has been handled it is decoded and shown,
// rather than the view keeping the picture before it.
TEST_F(FrameNavigationTest, APicturePassedOverForAKeyThatDoesNotMoveIsShownOnceTheKeyIsHandled)
{
    const ScopedSetting abortable(AppSettings::EnableAbortableImageLoading, 1);
    const ScopedSetting wrap(AppSettings::WrapImageList, 0);
    CImageEngine& engine = m_frame.Engine();
    const struct {
        WPARAM key;
        uint32_t from;
        const char* trace;
    } cases[] = {{VK_ADD, 1, "a zoom key"}, {VK_NEXT, kPictures - 1, "Next at the end"}};
    for (const auto& [key, from, trace] : cases) {
        SCOPED_TRACE(trace);
        // Both pictures seen once, so that no decode of either is under way.
        ASSERT_EQ(from + 1, ShowPosition(from + 1));
        ASSERT_EQ(from, ShowPosition(from));
        // The next picture's decode, as if a worker were at it.
        const EntryRef passed = engine.GetEntryAtPosition(from + 1);
        passed->EntryLockEnter();
        passed->ReleaseDecodedImage();
        passed->EntryLockLeave();
        passed->SetLoading(true);
        PostMessageW(m_frame.m_hWnd, WM_KEYDOWN, key, 0);
        ASSERT_EQ(0u, Command(ID_NAV_NEXT)) << "the wait passes the picture over for the key";
        ASSERT_TRUE(engine.IsCurrent(passed.Get()));
        ASSERT_TRUE(passed->IsCancelled());
        // The worker's side: the given-up decode ends aborted.
        passed->SetDecodeResult(E_ABORT);
        passed->SetLoading(false);
        // The program's loop: the key through the frame's filter, then the queue empty.
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (m_loop.PreTranslateMessage(&message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        RunIdleLoop();
        EXPECT_EQ(from + 1, Shown());
    }
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, m_beeps) << "only Next at the end beeps";
}

// A card pulled while the frame waits for a picture's decode, and what the test sees of it.
struct PulledCard {
    HWND frame = nullptr;
    DEV_BROADCAST_VOLUME volume{};
    // Set once the wait's first message has been handled: the wait itself is under way.
    UniqueHandle waiting{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // What the view shows once the frame has handled the pull.
    Gdiplus::Bitmap* shownAfterPull = nullptr;
    std::wstring loadingText;
    bool pulled = false;
    // The picture whose decode the card's pull fails, when the wait ends that way rather than on a key.
    CImageEntry* failedByThePull = nullptr;

    void Pull()
    {
        pulled = true;
        SendMessageW(frame, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volume));
    }
    static LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
    {
        auto& card = *reinterpret_cast<PulledCard*>(self);
        // The worker's read fails as the card goes, before the system tells of it: its decode ends,
        // and the wait with it, once the list is emptied.
        if (message == WM_DEVICECHANGE && card.failedByThePull) {
            card.failedByThePull->SetDecodeResult(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED));
            card.failedByThePull->SetLoading(false);
        }
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        if (message == WM_APP_DECODE_WAIT_BEGIN) SetEvent(card.waiting.Get());
        if (message == WM_DEVICECHANGE) {
            CriticalSectionScope lock(ViewLock);
            card.shownAfterPull = DisplayedBitmap;
        }
        return result;
    }
    // The bar's name line taking the loading text: setting the wait's texts serves sent messages as
    // the bar is painted, and the pull arrives there; the user presses on.
    static LRESULT CALLBACK NameLineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR self)
    {
        auto& card = *reinterpret_cast<PulledCard*>(self);
        if (message == WM_SETTEXT && !card.pulled && card.loadingText == reinterpret_cast<const wchar_t*>(lParam)) {
            card.Pull();
            PostMessageW(card.frame, WM_KEYDOWN, VK_NEXT, 0);
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }
};

// The card holding the folder is pulled while the frame waits for a picture's decode: the system's
// message is sent, and the wait serves it, in its loop or while it sets its texts, so the list is
// emptied (and its entries freed) inside the wait. The wait ends on the user's next key, or as the
// decode fails with the card, when the frame would go on to show the picture's outcome and name it;
// the picture waited for is not touched once freed, nor shown, nor named: the view keeps the empty
// screen.
TEST_F(FrameNavigationTest, AListEmptiedDuringADecodeWaitLeavesNothingOfItsPictureOnScreen)
{
    const ScopedSetting abortable(AppSettings::EnableAbortableImageLoading, 1);
    CImageEngine& engine = m_frame.Engine();
    const HWND frame = m_frame.m_hWnd;
    const HWND nameLine = GetDlgItem(m_frame.ControlBar().m_hWnd, CControlBar::ID_NAME_LINE);
    ASSERT_NE(nullptr, nameLine);
    enum class Pull { WhileTheTextsAreSet, InTheWait };
    enum class WaitEnds { OnTheUsersKey, WithTheDecode };
    const struct {
        Pull pull;
        WaitEnds ends;
        const char* trace;
    } cases[] = {
        {Pull::WhileTheTextsAreSet, WaitEnds::OnTheUsersKey, "pulled as the wait's texts are set"},
        {Pull::InTheWait, WaitEnds::OnTheUsersKey, "pulled in the wait"},
        {Pull::InTheWait, WaitEnds::WithTheDecode, "pulled in the wait, failing the decode"},
    };
    for (const auto& [pull, ends, trace] : cases) {
        SCOPED_TRACE(trace);
        if (engine.GetEntryCount() == 0) {
            // The card back in: the folder opened again.
            ASSERT_TRUE(m_frame.OpenRequests().OpenPath(m_folder.Path().c_str(), nullptr));
            for (int i = 0; i < 500 && engine.GetEntryCount() < kPictures; ++i) PumpFor(10);
            ASSERT_TRUE(WaitUntilShown(1));
        }
        // The next picture's decode, as if a worker were at it: nothing holds the entry but the list.
        CImageEntry* waited = engine.GetEntryAtPosition(2).Get();
        ASSERT_NE(nullptr, waited);
        waited->EntryLockEnter();
        waited->ReleaseDecodedImage();
        waited->EntryLockLeave();
        waited->SetLoading(true);
        PulledCard card;
        card.frame = frame;
        card.volume.dbcv_size = sizeof(card.volume);
        card.volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
        card.volume.dbcv_unitmask = 1u << (towupper(m_folder.Path()[0]) - L'A');
        card.loadingText = LoadUiString(10060);
        if (ends == WaitEnds::WithTheDecode) card.failedByThePull = waited;
        ASSERT_TRUE(SetWindowSubclass(frame, PulledCard::FrameProc, 1, reinterpret_cast<DWORD_PTR>(&card)));
        if (pull == Pull::WhileTheTextsAreSet) {
            ASSERT_TRUE(SetWindowSubclass(nameLine, PulledCard::NameLineProc, 1, reinterpret_cast<DWORD_PTR>(&card)));
        }
        std::thread system([&] {
            if (pull != Pull::InTheWait || WaitForSingleObject(card.waiting.Get(), 30000) != WAIT_OBJECT_0) return;
            card.Pull();
            // The user presses on.
            if (ends == WaitEnds::OnTheUsersKey) PostMessageW(frame, WM_KEYDOWN, VK_NEXT, 0);
        });
        Command(ID_NAV_NEXT);
        system.join();
        RemoveWindowSubclass(nameLine, PulledCard::NameLineProc, 1);
        RemoveWindowSubclass(frame, PulledCard::FrameProc, 1);
        ASSERT_TRUE(card.pulled);
        EXPECT_EQ(0u, engine.GetEntryCount());
        EXPECT_FALSE(engine.GetCurrentEntry(true));
        {
            CriticalSectionScope lock(ViewLock);
            EXPECT_EQ(card.shownAfterPull, DisplayedBitmap) << "the view keeps the empty screen";
        }
        wchar_t caption[260]{};
        GetWindowTextW(frame, caption, 260);
        EXPECT_EQ(std::wstring(m_frame.ProgramTitle().View()), caption) << "the caption names no picture";
        wchar_t line[MAX_PATH]{};
        GetWindowTextW(nameLine, line, MAX_PATH);
        EXPECT_EQ(nullptr, wcsstr(line, L"p01.png")) << "the bar names no picture: " << line;
    }
}

// Three folders: a at positions 1 to 3, b at 4 to 6, c at 7 and 8.
// The frame waits for the next picture, whose decode does not come (the test holds it), with keys not
// ending the wait. What another thread does once the wait has begun may end it: then the wait is over
// at once, the picture passed over and its decode left going. A wait still on after the bound that
// catches a hang is ended by the test, as the decode would end it.
class HeldDecodeWait {
public:
    HeldDecodeWait(HWND frame, CImageEntry& waited) : m_frame(frame), m_waited(waited)
    {
        // A worker still at the picture would end the wait with it: its decode is let end first.
        for (int i = 0; i < 1000 && (m_waited.IsLoading() || !m_waited.HasImage()); ++i) {
            MSG message{};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            Sleep(10);
        }
        m_waited.EntryLockEnter();
        m_waited.ReleaseDecodedImage();
        m_waited.EntryLockLeave();
        m_waited.SetLoading(true);
        SetWindowSubclass(m_frame, &HeldDecodeWait::FrameProc, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    HeldDecodeWait(const HeldDecodeWait&) = delete;
    HeldDecodeWait& operator=(const HeldDecodeWait&) = delete;
    ~HeldDecodeWait()
    {
        RemoveWindowSubclass(m_frame, &HeldDecodeWait::FrameProc, 1);
        m_waited.SetLoading(false);
    }

    // Runs the command on this thread; meanwhile, once the wait has begun, act on another. True when
    // the wait ended without the test's help.
    template <class Command, class Act>
    bool EndedBy(Command&& command, Act&& act)
    {
        bool helped = false;
        std::thread other([&] {
            if (WaitForSingleObject(m_began.Get(), 30000) != WAIT_OBJECT_0) return;
            act();
            if (WaitForSingleObject(m_returned.Get(), 20000) == WAIT_OBJECT_0) return;
            helped = true;
            m_waited.SetLoading(false);
        });
        command();
        SetEvent(m_returned.Get());
        other.join();
        return WaitForSingleObject(m_began.Get(), 0) == WAIT_OBJECT_0 && !helped;
    }

private:
    static LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR self)
    {
        if (message == WM_APP_DECODE_WAIT_BEGIN) SetEvent(reinterpret_cast<HeldDecodeWait*>(self)->m_began.Get());
        return DefSubclassProc(window, message, wParam, lParam);
    }

    HWND m_frame;
    CImageEntry& m_waited;
    const UniqueHandle m_began{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const UniqueHandle m_returned{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// A close asked for while the frame waits: the wait ends at once, and the close waits in the queue
// for the loop. Before, it waited with the picture, up to a minute. (Alt+F4 arrives as Alt first.)
TEST_F(FrameNavigationTest, ACloseAskedForDuringADecodeWaitEndsIt)
{
    const ScopedSetting abortable(AppSettings::EnableAbortableImageLoading, 0);
    CImageEngine& engine = m_frame.Engine();
    const HWND frame = m_frame.m_hWnd;
    const HWND view = m_frame.View().m_hWnd;
    constexpr LPARAM kAltDown = LPARAM(1) << 29;
    struct Posted {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const struct {
        const char* name;
        std::vector<Posted> posted;
    } cases[] = {
        {"WM_CLOSE", {{frame, WM_CLOSE, 0, 0}}},
        {"Alt+F4 on the view", {{view, WM_SYSKEYDOWN, VK_MENU, kAltDown}, {view, WM_SYSKEYDOWN, VK_F4, kAltDown}}},
        {"the close button", {{frame, WM_NCLBUTTONDOWN, HTCLOSE, 0}}},
        {"the system menu's close", {{frame, WM_SYSCOMMAND, SC_CLOSE, 0}}},
        {"the exit command", {{frame, WM_COMMAND, ID_APP_EXIT, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1u, ShowPosition(1));
        CImageEntry& waited = *engine.GetEntryAtPosition(2).Get();
        HeldDecodeWait wait(frame, waited);
        EXPECT_TRUE(wait.EndedBy([this] { Command(ID_NAV_NEXT); }, [&c] {
            for (const Posted& p : c.posted) PostMessageW(p.window, p.message, p.wParam, p.lParam);
        }));
        EXPECT_TRUE(waited.IsLoading());
        EXPECT_FALSE(waited.IsCancelled()) << "the decode goes on";
        for (const Posted& p : c.posted) {
            MSG close{};
            EXPECT_TRUE(PeekMessageW(&close, p.window, p.message, p.message, PM_REMOVE)) << "left for the loop";
        }
    }
}

// A second start's request comes while the frame waits: the wait ends at once, and the loop handles
// the request as soon as it is idle. Before, the request waited with the picture, up to a minute.
TEST_F(FrameNavigationTest, ASecondStartsRequestEndsADecodeWaitAndTheIdleLoopHandlesIt)
{
    const ScopedSetting abortable(AppSettings::EnableAbortableImageLoading, 0);
    const TempFolder& other = m_moreFolders.Add();
    WriteTestPicture(other.File(L"o.png"), GUID_ContainerFormatPng, {PlainFrame(16, 16, Rgba{0, 90, 0, 255})});
    const HWND frame = m_frame.m_hWnd;
    {
        HeldDecodeWait wait(frame, *m_frame.Engine().GetEntryAtPosition(2).Get());
        EXPECT_TRUE(wait.EndedBy([this] { Command(ID_NAV_NEXT); }, [&] {
            SendMessageW(frame, WakeUpMessage, GlobalAddAtomW(Quoted(other.File(L"o.png")).c_str()), 0);
        }));
        EXPECT_NE(std::wstring(other.Path()), m_frame.ImageFolderPath().View()) << "not handled inside the wait";
    }
    RunIdleLoop();
    EXPECT_EQ(other.Path(), m_frame.ImageFolderPath().View());
    EXPECT_TRUE(ViewShows(m_frame, other.File(L"o.png")));
}

// After a reset of the display device the view waits for the current picture: a close asked for or
// a second start's request ends that wait as it ends the wait of a step. Before, both waited with the
// picture, up to a minute.
TEST_F(FrameNavigationTest, ACloseOrASecondStartsRequestEndsTheViewsWaitAfterADeviceReset)
{
    const ScopedSetting abortable(AppSettings::EnableAbortableImageLoading, 0);
    const HWND frame = m_frame.m_hWnd;
    const struct {
        const char* name;
        uint32_t position;
        std::function<void()> act;
        // What the act left in the queue for the loop; 0 for a request, which is only noted.
        UINT left;
    } cases[] = {
        {"a close", 1, [frame] { PostMessageW(frame, WM_CLOSE, 0, 0); }, WM_CLOSE},
        {"a second start's request", 2, [frame] { SendMessageW(frame, WakeUpMessage, GlobalAddAtomW(L" "), 0); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.position, ShowPosition(c.position));
        HeldDecodeWait wait(frame, *m_frame.Engine().GetCurrentEntry().Get());
        EXPECT_TRUE(wait.EndedBy([this] { RefreshCurrentSurface(m_frame); }, c.act));
        MSG left{};
        if (c.left) {
            EXPECT_TRUE(PeekMessageW(&left, frame, c.left, c.left, PM_REMOVE)) << "left for the loop";
        }
        RunIdleLoop();
    }
}

TEST_F(FramePicturesTest, TheFolderJumpsMoveWithinAndBetweenFoldersAndBeepWhereNothingMoves)
{
    const ScopedSetting subFolders(AppSettings::SubFoldersBrowsing, 1);
    const ScopedSetting byName(AppSettings::SortByDateTime, 0);
    ASSERT_NO_FATAL_FAILURE(ShowPictures({{L"a\\1.png"}, {L"a\\2.png"}, {L"a\\3.png"}, {L"b\\1.png"},
                                          {L"b\\2.png"}, {L"b\\3.png"}, {L"c\\1.png"}, {L"c\\2.png"}}));
    const struct {
        WORD command;
        DWORD sortByDate;
        uint32_t shown;
        bool beeps;
    } steps[] = {
        {ID_GO_NEXT_FOLDER, 0, 4, false},     {ID_GO_FOLDER_END, 0, 6, false},
        {ID_GO_FOLDER_END, 0, 6, true},       {ID_GO_FOLDER_START, 0, 4, false},
        {ID_GO_FOLDER_START, 0, 4, true},     {ID_GO_NEXT_FOLDER, 0, 7, false},
        {ID_GO_NEXT_FOLDER, 0, 7, true},      {ID_NAV_NEXT, 0, 8, false},
        {ID_GO_PREVIOUS_FOLDER, 0, 4, false}, {ID_GO_PREVIOUS_FOLDER, 0, 1, false},
        {ID_GO_PREVIOUS_FOLDER, 0, 1, true},  {ID_GO_NEXT_FOLDER, 0, 4, false},
        // Sorted by date the list is not grouped by folder: a folder's ends are the whole list's.
        {ID_GO_FOLDER_END, 1, 8, false},      {ID_GO_FOLDER_START, 1, 1, false},
        {ID_GO_FOLDER_START, 1, 1, true},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const ScopedSetting sort(AppSettings::SortByDateTime, steps[i].sortByDate);
        const size_t beeps = m_beeps.size();
        EXPECT_EQ(steps[i].shown, Command(steps[i].command)) << "step " << i;
        EXPECT_EQ(beeps + (steps[i].beeps ? 1 : 0), m_beeps.size()) << "step " << i;
    }
    EXPECT_EQ(std::vector<UINT>(5, MB_ICONEXCLAMATION), m_beeps);
}

// a.png at position 1, the five pages of m.tif at 2 to 6, z.png at 7.
TEST_F(FramePicturesTest, TheFileKeysStepOverEveryPageOfAMultiPageFileAndOverASinglePageAsTheArrows)
{
    const ScopedSetting multiPage(AppSettings::EnableMultiFrameSupport, 1);
    ASSERT_NO_FATAL_FAILURE(ShowPictures({{L"a.png"}, {L"m.tif", 5}, {L"z.png"}}));
    const struct {
        uint32_t from;
        WORD command;
        uint32_t shown;
    } cases[] = {
        {4, ID_NAV_PREVIOUS_ALT, 1}, {4, ID_NAV_NEXT_ALT, 7}, {2, ID_NAV_PREVIOUS_ALT, 1},
        {6, ID_NAV_NEXT_ALT, 7},     {1, ID_NAV_NEXT_ALT, 2}, {7, ID_NAV_PREVIOUS_ALT, 6},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.from, ShowPosition(c.from));
        EXPECT_EQ(c.shown, Command(c.command)) << "from " << c.from << " by " << c.command;
    }
    EXPECT_TRUE(m_beeps.empty());
}

TEST_F(FrameNavigationTest, NextOrStopOnlyStopsARunningSlideshowAndOtherwiseMovesOn)
{
    HWND frame = m_frame.m_hWnd;
    HWND view = m_frame.View().m_hWnd;
    CFrameModes& modes = m_frame.Modes();
    SendMessageW(frame, WM_COMMAND, ID_AUTO_MODE, 0);
    ASSERT_TRUE(modes.IsSlideshowRunning());
    SetTimer(view, CImageView::TIMER_CURSOR_HIDE, 60000, nullptr);  // a resting cursor about to be hidden
    EXPECT_EQ(1u, Command(ID_NEXT_OR_STOP_SLIDESHOW, kFromButton)) << "the slideshow stops on its picture";
    EXPECT_FALSE(modes.IsSlideshowRunning());
    EXPECT_FALSE(TimerRuns(frame, TIMER_FRAME_SLIDESHOW));
    EXPECT_FALSE(TimerRuns(view, CImageView::TIMER_CURSOR_HIDE)) << "the cursor stays shown";

    SendMessageW(frame, RegisterWindowMessageW(L"WM_IGNORE_NEXT_CLICK"), 0, 0);
    EXPECT_EQ(1u, Command(ID_NEXT_OR_STOP_SLIDESHOW, kFromButton)) << "the click on the bar's button is swallowed";
    const ScopedSetting autoHide(AppSettings::AutoHideTaskbar, 1);
    KillTimer(frame, TIMER_FRAME_BAR_HIDE);
    EXPECT_EQ(2u, Command(ID_NEXT_OR_STOP_SLIDESHOW, kFromButton));
    EXPECT_TRUE(TimerRuns(frame, TIMER_FRAME_BAR_HIDE)) << "the bar goes away after a button too";
    EXPECT_TRUE(m_beeps.empty());
}

TEST_F(FrameNavigationTest, ASlideshowStepMovesQuietlyAndAtTheEndOfAListThatDoesNotWrapEndsTheSlideshow)
{
    constexpr LPARAM kSlideshowStep = -3;
    HWND frame = m_frame.m_hWnd;
    CFrameModes& modes = m_frame.Modes();
    const struct {
        DWORD wrap;
        uint32_t from, shown;
        bool goesOn;
    } cases[] = {{0, 11, 12, true}, {0, 12, 12, false}, {1, 12, 1, true}};
    for (const auto& c : cases) {
        const ScopedSetting wrap(AppSettings::WrapImageList, c.wrap);
        ASSERT_EQ(c.from, ShowPosition(c.from));
        SendMessageW(frame, WM_COMMAND, ID_AUTO_MODE, 0);
        ASSERT_TRUE(modes.IsSlideshowRunning());
        KillTimer(frame, TIMER_FRAME_SLIDESHOW);
        SendMessageW(frame, WM_COMMAND, ID_NAV_NEXT, kSlideshowStep);
        EXPECT_EQ(c.shown, Shown()) << c.from << " wrap " << c.wrap;
        EXPECT_EQ(c.goesOn, modes.IsSlideshowRunning()) << c.from << " wrap " << c.wrap;
        EXPECT_EQ(c.goesOn, TimerRuns(frame, TIMER_FRAME_SLIDESHOW)) << "the next step counts from the show";
        modes.StopSlideshow();
    }
    EXPECT_TRUE(m_beeps.empty()) << "a slideshow reaching the end of the list does not beep";
}
}

TEST_F(FrameNavigationTest, RotationTurnsThePictureOnScreenAndItsEntryKeepsTheTurns)
{
    EntryRef first = m_frame.Engine().GetCurrentEntry(true);
    ASSERT_TRUE(first);
    const struct {
        WORD command;
        int entryTurns, viewTurns;
    } steps[] = {
        {ID_ROTATE_BACK, -1, 3},   {ID_ROTATE_BACK, -2, 2},   {ID_ROTATE_FORWARD, -1, 3}, {ID_ROTATE_FORWARD, 0, 0},
        {ID_ROTATE_FORWARD, 1, 1}, {ID_ROTATE_FORWARD, 2, 2}, {ID_ROTATE_FORWARD, 3, 3},  {ID_ROTATE_FORWARD, 0, 0},
        {ID_ROTATE_BACK, -1, 3},   {ID_ROTATE_BACK, -2, 2},   {ID_ROTATE_BACK, -3, 1},    {ID_ROTATE_BACK, 0, 0},
        {ID_ROTATE_FORWARD, 1, 1},
    };
    for (const auto& step : steps) {
        Command(step.command, 0);
        EXPECT_EQ(step.entryTurns, static_cast<int>(first->GetState())) << step.command;
        EXPECT_EQ(step.viewTurns, m_frame.View().RotationState()) << step.command;
    }
    EXPECT_FALSE(TimerRuns(m_frame.m_hWnd, TIMER_FRAME_BAR_HIDE)) << "the bar stays below the view";

    // Another picture shows its own turns; the turned one comes back turned.
    ASSERT_EQ(2u, Command(ID_NAV_NEXT));
    EXPECT_EQ(0, m_frame.View().RotationState());
    ASSERT_EQ(1u, Command(ID_NAV_PREVIOUS));
    EXPECT_EQ(1, m_frame.View().RotationState());

    // From the keyboard a bar that hides itself is sent away after the turn.
    const DWORD autoHide = AppSettings::AutoHideTaskbar;
    AppSettings::AutoHideTaskbar = 1;
    KillTimer(m_frame.m_hWnd, TIMER_FRAME_BAR_HIDE);
    Command(ID_ROTATE_FORWARD, 0);
    EXPECT_FALSE(TimerRuns(m_frame.m_hWnd, TIMER_FRAME_BAR_HIDE));
    Command(ID_ROTATE_FORWARD);
    EXPECT_TRUE(TimerRuns(m_frame.m_hWnd, TIMER_FRAME_BAR_HIDE));
    AppSettings::AutoHideTaskbar = autoHide;
    EXPECT_EQ(3, static_cast<int>(first->GetState()));
}

using FrameWithoutPicturesTest = FrameTest;

TEST_F(FrameWithoutPicturesTest, RotationWithoutAPictureDoesNothing)
{
    m_frame.View().SetRotationState(2);
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_ROTATE_BACK, 0);
    EXPECT_EQ(2, m_frame.View().RotationState());
}
