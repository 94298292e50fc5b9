/*
 * Tests how the frame runs action plug-ins, using a fake COM plug-in that records what its Process
 * receives and answers with a chosen HRESULT, behaviour and error description. The first tests
 * call RunPlugInAction directly and read what it posts to a message-only window on the test
 * thread. The later ones install the fake in slot 0 of g_ActionPlugIns, send the frame's plug-in
 * command and wait on the fake's call counter. Where a test must act while Process runs, the
 * fake's `during` hook blocks on events that the test thread sets.
 */
#include "tests/ui/FrameTest.h"
#include "Framework/ComErrorInfo.h"
#include "Framework/CriticalSection.h"
#include "Framework/ComObject.h"
#include "Framework/ComPtr.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/engine/ImageEntry.h"
#include "tests/imaging/TestPictures.h"
#include "tests/ui/frame/ProcessEndStandIn.h"
#include <atomic>
#include <functional>
#include <optional>

namespace {
// A plug-in that records its Process call and answers with a chosen result and behaviour.
class FakePlugIn : public IImageStackActionPlugIn {
public:
    // A behaviour of -1 leaves Process's out-parameter unwritten, and a null failure text sets no
    // error description.
    FakePlugIn(HRESULT result, int behaviour, const wchar_t* failure)
        : m_result(result), m_behaviour(behaviour), m_failure(failure)
    {
    }
    // The same pointer is handed out for the plug-in IID and for IID_IDispatch, because the class
    // implements the IDispatch members; any other IID gets null.
    void* FindInterface(REFIID iid) noexcept
    {
        return iid == __uuidof(IImageStackActionPlugIn) || iid == IID_IDispatch ? static_cast<IImageStackActionPlugIn*>(this)
                                                                              : nullptr;
    }
    // The dispatch and descriptive members answer E_NOTIMPL, and Initialize, Terminate and Cancel
    // answer S_OK; no test here checks any of them.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Initialize(IUnknown*, unsigned short, IUnknown*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Terminate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCapabilities(LMFISAPCAPABILITIES*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPreferredHotkey(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDisplayName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAuthorInformation(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVersionInformation(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Configure(HWND, IUnknown*) override { return E_NOTIMPL; }
    // Null BSTRs are recorded as "<null>" so that a test can tell a null argument from an empty
    // one. The extensions are read a second time after `during`, so a string freed or changed
    // meanwhile shows up in extensionsAfterward.
    HRESULT STDMETHODCALLTYPE Process(HWND parent, BSTR path, BSTR extensions, int key,
                                      LMFISAPPOSTACTIONBEHAVIOR* behaviour) override
    {
        parentSeen = parent;
        pathSeen = path ? path : L"<null>";
        extensionsSeen = extensions ? extensions : L"<null>";
        keySeen = key;
        if (m_behaviour >= 0) *behaviour = static_cast<LMFISAPPOSTACTIONBEHAVIOR>(m_behaviour);
        // The description is set before returning so that the caller can show the plug-in's own
        // words with the failing HRESULT.
        if (m_failure) SetErrorDescription(m_failure, L"Fake");
        if (during) during();
        extensionsAfterward = extensions ? extensions : L"<null>";
        // The counter is raised last, so a waiter that sees it change also sees every recorded
        // field already written.
        calls.fetch_add(1);
        return m_result;
    }
    HRESULT STDMETHODCALLTYPE Cancel(LONG) override { return S_OK; }

    HWND parentSeen = nullptr;
    std::wstring pathSeen, extensionsSeen;
    // The extensions as the plug-in reads them again at the end of its call.
    std::wstring extensionsAfterward;
    int keySeen = -1;
    // Runs inside Process, on the action's thread.
    std::function<void()> during;
    // Atomic because the test thread polls it while Process runs on the action's thread.
    std::atomic<int> calls{0};

private:
    HRESULT m_result;
    int m_behaviour;  // -1: never written
    const wchar_t* m_failure;
};

// A failed creation is reported through EXPECT_EQ, and the returned pointer is then empty.
ComPtr<IImageStackActionPlugIn> MakePlugIn(HRESULT result, int behaviour, const wchar_t* failure = nullptr)
{
    ComPtr<IImageStackActionPlugIn> plugIn;
    EXPECT_EQ(S_OK, ComObject<FakePlugIn>::Create(nullptr, __uuidof(IImageStackActionPlugIn), plugIn.AsVoid(), result,
                                                  behaviour, failure));
    return plugIn;
}

// The downcast holds only for pointers that MakePlugIn created.
template <class Pointer>
FakePlugIn& Fake(const Pointer& plugIn)
{
    return *static_cast<FakePlugIn*>(plugIn.Get());
}

// A real window to receive what the action posts.
struct PostTarget {
    // HWND_MESSAGE makes an invisible window that still receives messages posted to it on this
    // thread's queue.
    PostTarget() : window(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
    ~PostTarget() { DestroyWindow(window); }
    // Removes the first queued message of that number. It returns false if none is queued, and a
    // null wParam skips the copy.
    bool Took(UINT message, WPARAM* wParam = nullptr)
    {
        MSG posted{};
        if (!PeekMessageW(&posted, window, message, message, PM_REMOVE)) return false;
        if (wParam) *wParam = posted.wParam;
        return true;
    }
    HWND window;
};

// Behaviours 1 and 2 post a WM_APP_GO_TO_ENTRY carrying the entry pointer; 0, 3 and an unwritten
// behaviour (-1) post none. The extensions arrive joined by ';', with the entry's own extension
// before its companion.
TEST(PlugInActionTest, ARefreshReleasesThePictureAndAsksTheFrameToShowTheEntryAgain)
{
    const ScopedComApartment apartment(COINIT_MULTITHREADED);
    EntryRef entry = MakeEntry(nullptr, std::wstring(L"C:\\shoot\\a"), nullptr, 0, 1, L"jpg", false);
    ASSERT_TRUE(entry->AddCompanionExtension(L"cr2"));
    const struct {
        int behaviour;
        bool refresh;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {-1, false}};
    for (const auto& c : cases) {
        PostTarget frame;
        ComPtr<IImageStackActionPlugIn> plugIn = MakePlugIn(S_OK, c.behaviour);
        // Called on the test thread itself, so whatever it posts waits in this thread's queue for
        // Took.
        EXPECT_EQ(S_OK, RunPlugInAction(frame.window, *plugIn.Get(), *entry.Get()));
        EXPECT_EQ(frame.window, Fake(plugIn).parentSeen);
        EXPECT_EQ(L"C:\\shoot\\a", Fake(plugIn).pathSeen);
        EXPECT_EQ(L"jpg;cr2", Fake(plugIn).extensionsSeen);
        EXPECT_EQ(0, Fake(plugIn).keySeen);
        EXPECT_TRUE(frame.Took(WM_APP_SHOW_CURSOR)) << "the cursor comes back before the plug-in shows anything";
        WPARAM shown = 0;
        EXPECT_EQ(c.refresh, frame.Took(WM_APP_GO_TO_ENTRY, &shown)) << "behaviour " << c.behaviour;
        if (c.refresh) {
            EXPECT_EQ(reinterpret_cast<WPARAM>(entry.Get()), shown);
        }
    }
}

TEST(PlugInActionTest, AFailureShowsThePlugInsOwnWordsOrTheGeneralText)
{
    const ScopedComApartment apartment(COINIT_MULTITHREADED);
    // The resource module is loaded so that LoadUiString can produce the general text for the
    // comparison below.
    const ScopedResourceModule library{L"Lumenfold.Core.EN.dll"};
    std::vector<std::wstring> texts;
    ScopedModalSeam seam{ModalSeam{.messageBox = [&](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
        texts.emplace_back(text);
        EXPECT_STREQ(L"", caption);
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), type);
        return IDOK;
    }}};
    EntryRef entry = MakeEntry(nullptr, std::wstring(L"C:\\shoot\\a"), nullptr, 0, 1, L"jpg", false);
    PostTarget frame;
    EXPECT_EQ(E_ACCESSDENIED,
              RunPlugInAction(frame.window, *MakePlugIn(E_ACCESSDENIED, 2, L"The desktop is locked.").Get(), *entry.Get()));
    // Clears the error info the first plug-in left on this thread, so the second call, which sets
    // no description, falls back to the general text.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(E_FAIL, RunPlugInAction(frame.window, *MakePlugIn(E_FAIL, 2).Get(), *entry.Get()));
    EXPECT_EQ((std::vector<std::wstring>{L"The desktop is locked.", LoadUiString(10165)}), texts);
    EXPECT_FALSE(frame.Took(WM_APP_GO_TO_ENTRY)) << "a failed action refreshes nothing";
}

// The list lists the picture's sidecar while the plug-in runs: the entry's extensions are replaced,
// and their old string freed and taken by the next string made. What the plug-in was given reads the
// same to the end of its call.
TEST(PlugInActionTest, TheStringsTheActionIsGivenStayWhileTheEntryChanges)
{
    const ScopedComApartment apartment(COINIT_MULTITHREADED);
    EntryRef entry = MakeEntry(nullptr, std::wstring(L"C:\\shoot\\a"), nullptr, 0, 1, L"jpg", false);
    ASSERT_TRUE(entry->AddCompanionExtension(L"cr2"));
    PostTarget frame;
    ComPtr<IImageStackActionPlugIn> plugIn = MakePlugIn(S_OK, 0);
    // Sixteen strings of the same length as "jpg;cr2" are made while Process runs, to take over
    // freed memory; if the plug-in held the entry's own string, extensionsAfterward would read
    // "zzz;zzz".
    std::vector<Bstr> madeMeanwhile;
    Fake(plugIn).during = [&] {
        ASSERT_TRUE(entry->AddCompanionExtension(L"xmp"));
        for (int i = 0; i < 16; ++i) madeMeanwhile.emplace_back(L"zzz;zzz");
    };
    EXPECT_EQ(S_OK, RunPlugInAction(frame.window, *plugIn.Get(), *entry.Get()));
    EXPECT_EQ(L"jpg;cr2", Fake(plugIn).extensionsSeen);
    EXPECT_EQ(L"jpg;cr2", Fake(plugIn).extensionsAfterward);
}

#ifdef LUMENFOLD_CHECKS
// The action may take its time, wait for the window or call back: its Process called while a lock is
// held ends the checked process at once, naming the lock.
TEST(PlugInActionTest, ProcessCalledWhileHoldingALockEndsTheCheckedProcessNamingTheLock)
{
    const ScopedComApartment apartment(COINIT_MULTITHREADED);
    EntryRef entry = MakeEntry(nullptr, std::wstring(L"C:\\shoot\\a"), nullptr, 0, 1, L"jpg", false);
    PostTarget frame;
    ComPtr<IImageStackActionPlugIn> plugIn = MakePlugIn(S_OK, 0);
    // EXPECT_DEATH matches a regex, so the dots stand for the parentheses around the rank in the
    // message.
    EXPECT_DEATH(
        {
            CriticalSection entryLock(LockRank::Entry);
            CriticalSectionScope held(entryLock);
            RunPlugInAction(frame.window, *plugIn.Get(), *entry.Get());
        },
        "a call into a plug-in while holding the entry lock .rank 100.");
}
#endif

using FramePlugInCommandsTest = FrameTest;

TEST_F(FramePlugInCommandsTest, AHotKeyRunsItsPlugInOnTheCurrentPictureOnAThreadOfItsOwn)
{
    std::vector<UINT> beeps;
    ScopedModalSeam seam{ModalSeam{.messageBeep = [&](UINT type) {
        beeps.push_back(type);
        return TRUE;
    }}};
    ComPtr<IImageStackActionPlugIn> plugIn = MakePlugIn(S_OK, 0);
    // kFirstPlugInCommand selects index 0, so the list needs one slot before the plug-in is
    // assigned.
    g_ActionPlugIns.resize(1);
    g_ActionPlugIns[0].PlugIn = PlugInPtr(plugIn);

    SendMessageW(m_frame.m_hWnd, WM_COMMAND, kFirstPlugInCommand, 0);
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, beeps) << "no picture: a beep, nothing runs";

    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg"}));
    // Index 5 lies beyond the one-slot list: the test expects no call and no further beep from it.
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, kFirstPlugInCommand + 5, 0);
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, kFirstPlugInCommand, 0);
    // The action runs on its own thread, so the test sleeps rather than pumps while waiting for
    // the counter.
    for (int i = 0; i < 200 && Fake(plugIn).calls.load() == 0; ++i) Sleep(10);
    EXPECT_EQ(1, Fake(plugIn).calls.load()) << "index 5 is beyond the list";
    EXPECT_EQ(m_folder.File(L"a"), Fake(plugIn).pathSeen);
    EXPECT_EQ(1u, beeps.size());
    g_ActionPlugIns.clear();
}

// Runs the first plug-in by its command and waits until its Process has returned.
class PlugInRunTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Slot 0 must exist before Install assigns to it.
        g_ActionPlugIns.resize(1);
    }
    void TearDown() override
    {
        // The plug-ins are cleared after the frame has torn down, so the frame goes before the
        // plug-in it may still hold.
        FrameTest::TearDown();
        g_ActionPlugIns.clear();
    }
    FakePlugIn& Install(HRESULT result, int behaviour)
    {
        // The returned reference stays valid while slot 0 keeps this plug-in.
        g_ActionPlugIns[0].PlugIn = PlugInPtr(MakePlugIn(result, behaviour));
        return Fake(g_ActionPlugIns[0].PlugIn);
    }
    void RunAndWait(FakePlugIn& plugIn)
    {
        const int before = plugIn.calls.load();
        SendMessageW(m_frame.m_hWnd, WM_COMMAND, kFirstPlugInCommand, 0);
        // Pumps up to 500 × 10 ms, so that what the action posts to the frame is handled while the
        // test waits for its call.
        for (int i = 0; i < 500 && plugIn.calls.load() == before; ++i) PumpFor(10);
        ASSERT_EQ(before + 1, plugIn.calls.load());
    }
};

// The entry holds "xmp" once the program has written the picture's sidecar.
TEST_F(PlugInRunTest, ProcessGetsThePathAndTheExtensionsOwnFirstWithTheSidecar)
{
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg"}));
    {
        const EntryRef current = m_frame.Engine().GetCurrentEntry(true);
        // The companion extension is added under the engine's list lock, and the lock is released
        // before the command runs.
        CriticalSectionScope list(m_frame.Engine().ListLock());
        ASSERT_TRUE(current->AddCompanionExtension(L"xmp"));
    }
    FakePlugIn& plugIn = Install(S_OK, 0);
    RunAndWait(plugIn);
    EXPECT_EQ(m_folder.File(L"a"), plugIn.pathSeen);
    EXPECT_EQ(L"jpg;xmp", plugIn.extensionsSeen);
}

// The plug-in changes the picture on disk; with a refresh the frame shows the file as it is now.
TEST_F(PlugInRunTest, ARefreshShowsThePictureDecodedAgain)
{
    const std::wstring path = m_folder.File(L"a.jpg");
    // Each round rewrites a 64 × 48 picture and reopens the folder, so the width starts at 64
    // before the plug-in writes a 40 × 80 one.
    for (const int behaviour : {1, 2}) {
        WriteTestPicture(path, GUID_ContainerFormatJpeg, {PlainFrame(64, 48, Rgba{10, 20, 30, 255})});
        ASSERT_TRUE(m_frame.OpenRequests().OpenPath(m_folder.Path().c_str(), nullptr));
        EntryRef shown;
        for (int i = 0; i < 500 && !(shown && shown->HasImage()); ++i) {
            PumpFor(10);
            shown = m_frame.Engine().GetCurrentEntry(true);
        }
        ASSERT_NE(nullptr, shown);
        ASSERT_EQ(64u, shown->GetWidth());

        FakePlugIn& plugIn = Install(S_OK, behaviour);
        plugIn.during = [&] { WriteTestPicture(path, GUID_ContainerFormatJpeg, {PlainFrame(40, 80, Rgba{200, 0, 0, 255})}); };
        RunAndWait(plugIn);
        // Waits until the same entry holds the decoded picture again with width 40, which only a
        // fresh decode of the rewritten file gives.
        for (int i = 0; i < 500 && !(shown->HasImage() && shown->GetWidth() == 40); ++i) PumpFor(10);
        EXPECT_TRUE(shown->HasImage()) << "behaviour " << behaviour;
        EXPECT_EQ(40u, shown->GetWidth()) << "behaviour " << behaviour;
        EXPECT_EQ(shown, m_frame.Engine().GetCurrentEntry(true));
    }
}

// While Process runs, the list is flushed or another folder opened: the action still ends with its
// refresh, and nothing uses a freed entry.
TEST_F(PlugInRunTest, AFlushOrAFolderChangeDuringProcessIsNoHarm)
{
    const std::function<void(CMainFrame&, const TempFolder&)> interruptions[] = {
        [](CMainFrame& frame, const TempFolder&) { frame.Engine().FlushCache(true); },
        [](CMainFrame& frame, const TempFolder& other) { frame.OpenRequests().OpenPath(other.Path().c_str(), nullptr); },
    };
    for (const auto& interrupt : interruptions) {
        ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg"}));
        FakePlugIn& plugIn = Install(S_OK, 2);
        // Manual-reset events: `entered` tells the test that Process has begun, and `release`
        // holds Process until the interruption is done.
        const UniqueHandle entered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        const UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        plugIn.during = [&] {
            SetEvent(entered.Get());
            WaitForSingleObject(release.Get(), INFINITE);
        };
        SendMessageW(m_frame.m_hWnd, WM_COMMAND, kFirstPlugInCommand, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered.Get(), 10000));
        // The interruption runs while Process is blocked, so the action's refresh comes after a
        // flush or after a folder change.
        interrupt(m_frame, m_moreFolders.Add());
        SetEvent(release.Get());
        for (int i = 0; i < 500 && plugIn.calls.load() == 0; ++i) PumpFor(10);
        // The extra pumping lets the refresh posted by the action be handled before the next case.
        PumpFor(100);
        EXPECT_EQ(1, plugIn.calls.load());
    }
}

// The close while Process runs: the window goes without waiting for the action. Once what the user
// did is saved (here a quick slot), an action that ends within the close's bound is waited for; one
// that never ends costs the process, which ends where it stands (here the seam that ends it) with the
// exit code of a close.
class PlugInCloseTest : public FrameSurroundingsTest {
protected:
    void TearDown() override
    {
        // Here the plug-ins are cleared before the surroundings tear down.
        g_ActionPlugIns.clear();
        FrameSurroundingsTest::TearDown();
    }
};

TEST_F(PlugInCloseTest, TheWindowGoesWhileProcessRunsAndTheFrameEndsTheProcessOnlyForAnActionThatNeverEnds)
{
    // Puts the global setting back on scope exit, including when an ASSERT leaves the case early.
    const struct Restore {
        DWORD acrossSessions = AppSettings::SaveBookmarksAcrossSessions;
        ~Restore() { AppSettings::SaveBookmarksAcrossSessions = acrossSessions; }
    } restore;
    AppSettings::SaveBookmarksAcrossSessions = 1;
    const struct {
        const char* name;
        bool actionEnds;
        std::vector<UINT> endings;
    } cases[] = {{"an action that ends after the window", true, {}}, {"an action that never ends", false, {1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own, whose quick slot no earlier case has saved.
        const TempFolder& folder = m_moreFolders.Add();
        WriteTestPicture(folder.File(L"a.png"), GUID_ContainerFormatPng, {PlainFrame(16, 16, Rgba{40, 80, 120, 255})});
        // Held in an optional so that the frame is destroyed at reset(), in the middle of each
        // case rather than at its end.
        std::optional<CMainFrame> frame(std::in_place, false, false);
        ASSERT_TRUE(frame->CreateMainWindow());
        ASSERT_TRUE(frame->OpenRequests().OpenPath(folder.Path().c_str(), nullptr));
        for (int i = 0; i < 500 && !frame->Engine().GetCurrentEntry(true); ++i) PumpFor(10);
        ASSERT_TRUE(frame->Engine().GetCurrentEntry(true));
        // Toggles a quick slot on the shown picture so that the close has something to save.
        SendMessageW(frame->m_hWnd, WM_COMMAND, ID_TOGGLE_QUICK_SLOT_0 + 4, 0);

        g_ActionPlugIns.resize(1);
        g_ActionPlugIns[0].PlugIn = PlugInPtr(MakePlugIn(S_OK, 0));
        FakePlugIn& plugIn = Fake(g_ActionPlugIns[0].PlugIn);
        const UniqueHandle entered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        const UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        plugIn.during = [&] {
            SetEvent(entered.Get());
            WaitForSingleObject(release.Get(), INFINITE);
        };
        SendMessageW(frame->m_hWnd, WM_COMMAND, kFirstPlugInCommand, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered.Get(), 10000));

        ProcessEndStandIn processEnd(*frame, folder.Path(), [&] { SetEvent(release.Get()); });
        const HWND window = frame->m_hWnd;
        SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(window));
        // A count of 0 here shows that the window was destroyed while Process was still blocked.
        EXPECT_EQ(0, plugIn.calls.load()) << "the window went while Process ran";
        if (c.actionEnds) SetEvent(release.Get());
        // Destroying the frame is where it waits for the action or ends the process, as the two
        // cases expect.
        frame.reset();
        EXPECT_EQ(c.endings, processEnd.endings);
        EXPECT_EQ(!c.actionEnds, processEnd.slotsSavedFirst);
        EXPECT_EQ(1, plugIn.calls.load());
    }
}
}
