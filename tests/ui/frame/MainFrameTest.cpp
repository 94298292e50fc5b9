/*
 * Tests the main frame end to end. It covers the window class, icon, title and accelerator table,
 * the DPI-scaled minimum size, and wake-up requests carrying command-line folders in an atom. It
 * also covers status text and what closing, kiosk mode and session end write to the settings key.
 * Most tests use the shared fixture's frame. RenamingRatingsFrameTest swaps four settings in
 * before its frame is built. Two tests build a CMainFrame of their own to observe its destruction.
 */
#include "tests/ui/FrameTest.h"
#include "Framework/ResourceModule.h"
#include "Viewer/core/ActionPlugInHost.h"
#include "Viewer/core/MyPictures.h"
#include "Viewer/engine/marks/BookmarkFile.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ScopedSetting.h"

namespace {
using MainFrameTest = FrameTest;
}

TEST_F(MainFrameTest, WindowHasTheLibraryTitleNoMenuAndTheLibraryAccelerators)
{
    wchar_t className[64]{};
    GetClassNameW(m_frame.m_hWnd, className, 64);
    EXPECT_STREQ(L"Lumenfold_Frame", className);
    EXPECT_NE(nullptr, reinterpret_cast<HICON>(GetClassLongPtrW(m_frame.m_hWnd, GCLP_HICON))) << "the program's icon";
    EXPECT_EQ(LoadResourceString(kFrameResourceId), m_frame.ProgramTitle().View());
    EXPECT_FALSE(m_frame.ProgramTitle().Empty());
    EXPECT_EQ(nullptr, GetMenu(m_frame.m_hWnd));

    // F11 is the kiosk-mode key of the table; the loop asks the frame, which translates it.
    MSG key{m_frame.m_hWnd, WM_KEYDOWN, VK_F11, 0, 0, {}};
    // PreTranslateMessage returns true only when the frame's table translated the key; F7 has no
    // entry.
    EXPECT_TRUE(m_loop.PreTranslateMessage(&key));
    EXPECT_TRUE(m_frame.IsKioskMode());
    MSG other{m_frame.m_hWnd, WM_KEYDOWN, VK_F7, 0, 0, {}};
    EXPECT_FALSE(m_loop.PreTranslateMessage(&other));
}

TEST_F(MainFrameTest, MinimumTrackSizeFollowsTheScreenDpi)
{
    HDC screen = GetDC(m_frame.m_hWnd);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(m_frame.m_hWnd, screen);
    MINMAXINFO info{};
    SendMessageW(m_frame.m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // At 96 DPI both minimums are exact. Otherwise only the width is checked, scaled and rounded:
    // 120 DPI gives 820 × 1.25 + 0.5 = 1025.5, stored as 1025.
    if (dpi == 96) {
        EXPECT_EQ(820, info.ptMinTrackSize.x);
        EXPECT_EQ(506, info.ptMinTrackSize.y);
    } else {
        EXPECT_EQ(static_cast<LONG>(820.0f * dpi / 96.0f + 0.5f), info.ptMinTrackSize.x);
    }
}

TEST_F(MainFrameTest, WakeUpWithAFolderOpensItDeletesTheAtomAndGuardsFourSeconds)
{
    // WakeUp returns the atom that carried the request; that atom no longer exists afterwards,
    // showing the frame deleted it.
    EXPECT_FALSE(AtomExists(WakeUp(L"-i " + Quoted(m_folder.Path()))));
    EXPECT_EQ(m_folder.Path(), m_frame.ImageFolderPath().View());

    const TempFolder& other = m_moreFolders.Add();
    EXPECT_FALSE(AtomExists(WakeUp(L"-i " + Quoted(other.Path()))))
        << "a request within the guard only loses its atom";
    EXPECT_EQ(m_folder.Path(), m_frame.ImageFolderPath().View());

    // Firing the recently-woken timer by hand ends the guard, so the next request opens; the
    // /imageFolder: form is accepted too.
    SendMessageW(m_frame.m_hWnd, WM_TIMER, TIMER_FRAME_RECENTLY_WOKEN, 0);
    WakeUp(L"/imageFolder:" + other.Path());
    EXPECT_EQ(other.Path(), m_frame.ImageFolderPath().View());
}

TEST_F(MainFrameTest, WakeUpWithAKeepCopyFolderSetsItAfterTheImageFolder)
{
    TempFolder keepCopy;
    // The keep-copy switch comes first on the command line, yet both folders are set.
    WakeUp(L"-c " + Quoted(keepCopy.Path()) + L" -i " + Quoted(m_folder.Path()));
    EXPECT_EQ(m_folder.Path(), m_frame.ImageFolderPath().View());
    EXPECT_EQ(keepCopy.Path(), m_frame.KeepCopyFolderPath().View());
}

TEST_F(MainFrameTest, WakeUpWithAnEmptyImageFolderOpensMyPicturesWithoutTheGuard)
{
    const std::wstring myPictures = MyPicturesFolder();
    // The folder is created so that the fallback for an -i with no value has a folder to open.
    CreateDirectoryW(myPictures.c_str(), nullptr);
    WakeUp(L"-i -t");
    EXPECT_EQ(myPictures, m_frame.ImageFolderPath().View());
    WakeUp(L"-i " + Quoted(m_folder.Path()));
    EXPECT_EQ(m_folder.Path(), m_frame.ImageFolderPath().View()) << "My Pictures does not start the guard";
}

TEST_F(MainFrameTest, WakeUpThatOpensNothingStartsNoGuard)
{
    // A missing path opens nothing and starts no guard, so the next request opens at once; a bare
    // -c leaves the keep-copy path empty.
    WakeUp(L"-i " + Quoted(m_folder.File(L"missing")));
    EXPECT_TRUE(m_frame.ImageFolderPath().Empty());
    WakeUp(L"-imageFolder:" + m_folder.Path() + L" -c");
    EXPECT_EQ(m_folder.Path(), m_frame.ImageFolderPath().View());
    EXPECT_TRUE(m_frame.KeepCopyFolderPath().Empty());
}

TEST_F(MainFrameTest, WakeUpWithAnUnreadableAtomDoesNothing)
{
    // With both parameters 0 there is no atom to read, and the message answers 0.
    EXPECT_EQ(0, SendMessageW(m_frame.m_hWnd, WakeUpMessage, 0, 0));
    EXPECT_TRUE(m_frame.ImageFolderPath().Empty());
}

TEST_F(MainFrameTest, StatusTextIsKeptAndCleared)
{
    // As the engine hands it over; the frame answers 0.
    EXPECT_EQ(0, SendMessageW(m_frame.m_hWnd, WM_APP_SET_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(L"Nothing here")));
    EXPECT_EQ(L"Nothing here", m_frame.Caption().NameText().View());
    // Null clears the name text to a null rather than to an empty string.
    m_frame.Caption().SetStatusText(nullptr);
    EXPECT_EQ(nullptr, m_frame.Caption().NameText().Get());
}

TEST_F(MainFrameTest, CloseSavesTheViewStateDestroysTheWindowAndEndsTheLoopWithOne)
{
    SetWindowPos(m_frame.m_hWnd, nullptr, 40, 50, 900, 600, SWP_NOZORDER);
    AppSettings::ShowHistogram = 0;
    SendMessageW(m_frame.m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(m_frame.IsWindow());
    MSG quit{};
    // Closing posts WM_QUIT with exit code 1.
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(1u, quit.wParam);

    const RegKey key = Settings();
    // The expected string is exactly 32 characters, so only this prefix is compared. Its last four
    // numbers are the outer rectangle: 40, 50, 40 + 900 = 940 and 50 + 600 = 650. value_or(7)
    // turns a missing value into a mismatch rather than a false 0.
    EXPECT_EQ(L"44 0 1 -1 -1 -1 -1 40 50 940 650", key.QueryString(L"AppWindow").value_or(L"").substr(0, 32));
    EXPECT_EQ(0u, key.QueryDword(L"Maximized").value_or(7));
    EXPECT_EQ(0u, key.QueryDword(L"KioskMode").value_or(7));
    EXPECT_EQ(0u, key.QueryDword(L"KioskMode.ExitMaximized").value_or(7));
    EXPECT_EQ(0u, key.QueryDword(L"ShowHistogram").value_or(7));
    // AppSettings values are plain globals, so the setting is put back for later tests.
    AppSettings::ShowHistogram = 1;
}

TEST_F(MainFrameTest, LastImageViewedIsTheCurrentPicturesPathFromTheImageFolderOn)
{
    AppSettings::ReuseLastPictureFolder = 1;
    // The stored value is the picture's path relative to the image folder, subfolder included.
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"Day 2\\b.jpg", {L"a.jpg", L"Day 2\\b.jpg"}));
    SendMessageW(m_frame.m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(L"Day 2\\b.jpg", Settings().QueryString(L"LastImageViewed").value_or(L""));
    AppSettings::ReuseLastPictureFolder = 0;
}

TEST_F(MainFrameTest, LastImageViewedIsDeletedWithoutACurrentPictureOrWhenTheFolderIsNotReused)
{
    // With reuse on no picture is shown; with reuse off one is. Either way, the stale value
    // written first must be deleted.
    for (const DWORD reuse : {1u, 0u}) {
        AppSettings::ReuseLastPictureFolder = reuse;
        RegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, AppSettings::KeyPath));
        key.SetString(L"LastImageViewed", L"old.jpg");
        if (!reuse) {
            ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg"}));
        }
        // SaveViewState is called directly, so the frame stays open across both rounds.
        m_frame.Closing().SaveViewState();
        EXPECT_FALSE(Settings().QueryString(L"LastImageViewed").has_value()) << "reuse " << reuse;
    }
    AppSettings::ReuseLastPictureFolder = 0;
}

TEST_F(MainFrameTest, KioskModeFromAMaximizedWindowRemembersItAndComesBackMaximized)
{
    ShowWindow(m_frame.m_hWnd, SW_SHOWMAXIMIZED);
    m_frame.ToggleKioskMode();
    EXPECT_TRUE(m_frame.IsKioskMode());
    // Kiosk mode strips the caption and sizing border but keeps the window maximized, and records
    // that under AppWindow.Maximized.
    EXPECT_EQ(0, GetWindowLongPtrW(m_frame.m_hWnd, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(IsZoomed(m_frame.m_hWnd));
    EXPECT_TRUE(Settings().QueryString(L"AppWindow.Maximized").has_value());

    m_frame.ToggleKioskMode();
    EXPECT_FALSE(m_frame.IsKioskMode());
    // Leaving kiosk mode restores both styles and keeps the window maximized.
    EXPECT_EQ(WS_CAPTION | WS_THICKFRAME, GetWindowLongPtrW(m_frame.m_hWnd, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(IsZoomed(m_frame.m_hWnd));
}

TEST_F(MainFrameTest, KioskModeClosedSavesThePlacementFromBeforeIt)
{
    SetWindowPos(m_frame.m_hWnd, nullptr, 40, 50, 900, 600, SWP_NOZORDER);
    ShowWindow(m_frame.m_hWnd, SW_SHOWNORMAL);
    m_frame.ToggleKioskMode();
    EXPECT_FALSE(Settings().QueryString(L"AppWindow.Maximized").has_value());
    SendMessageW(m_frame.m_hWnd, WM_CLOSE, 0, 0);
    const RegKey key = Settings();
    // Closing while in kiosk mode stores the pre-kiosk placement, 40, 50, 940, 650, and sets
    // KioskMode to 1.
    EXPECT_EQ(L"44 0 1 -1 -1 -1 -1 40 50 940 650", key.QueryString(L"AppWindow").value_or(L"").substr(0, 32));
    EXPECT_EQ(1u, key.QueryDword(L"KioskMode").value_or(0));
    EXPECT_EQ(0u, key.QueryDword(L"KioskMode.ExitMaximized").value_or(7));
}

TEST_F(MainFrameTest, EndOfSessionSavesTheViewStateAtOnceLetsTheMarkerGoAndCloses)
{
    InstanceEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // FALSE means the session goes on, so the marker stays and no settings are written.
    SendMessageW(m_frame.m_hWnd, WM_ENDSESSION, FALSE, 0);
    EXPECT_NE(nullptr, InstanceEvent) << "a session that goes on keeps the marker";
    EXPECT_FALSE(Settings().QueryString(L"AppWindow").has_value());
    SetWindowPos(m_frame.m_hWnd, nullptr, 40, 50, 900, 600, SWP_NOZORDER);
    SendMessageW(m_frame.m_hWnd, WM_ENDSESSION, TRUE, 0);
    // TRUE releases the marker and sets the global to null.
    EXPECT_EQ(nullptr, InstanceEvent);
    // Written before the posted close, which an ending session never runs.
    EXPECT_EQ(L"44 0 1 -1 -1 -1 -1 40 50 940 650", Settings().QueryString(L"AppWindow").value_or(L"").substr(0, 32));
    EXPECT_EQ(0u, Settings().QueryDword(L"KioskMode").value_or(7));
    MSG close{};
    // The close is only posted, so it is still waiting in the queue.
    EXPECT_TRUE(PeekMessageW(&close, m_frame.m_hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

// Ratings embedded in the pictures and renaming them, the list sorted by date.
class RenamingRatingsFrameTest : public FrameTest {
protected:
    // Settings are swapped in before FrameTest::SetUp so the frame is built with them. They are
    // restored only after the frame is torn down.
    void SetUp() override
    {
        for (size_t i = 0; i < std::size(kSettings); ++i) {
            m_saved[i] = *kSettings[i].value;
            *kSettings[i].value = kSettings[i].set;
        }
        FrameTest::SetUp();
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        for (size_t i = 0; i < std::size(kSettings); ++i) *kSettings[i].value = m_saved[i];
    }

private:
    // Each row points at a setting and the value it holds during the test; m_saved keeps the old
    // values in the same order.
    static constexpr struct {
        DWORD* value;
        DWORD set;
    } kSettings[] = {{&AppSettings::EmbedMetadata, 1}, {&AppSettings::CreateSidecarFiles, 0},
                     {&AppSettings::PrefixFileNamesWithRating, 1}, {&AppSettings::SortByDateTime, 1}};
    DWORD m_saved[std::size(kSettings)]{};
};

// A rating that renames its picture waits in the writer's queue behind a write that another program
// holds up when the session ends: it is written before the marks are saved, so that the bookmark
// file names the picture as it is now.
TEST_F(RenamingRatingsFrameTest, AtTheEndOfTheSessionQueuedRatingsAreWrittenBeforeTheBookmarkFile)
{
    const MessageBoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"b.jpg", {L"a.jpg", L"b.jpg"}));
    CImageEngine& engine = m_frame.Engine();
    const EntryRef b(engine.GetCurrentEntry(true));
    ASSERT_EQ(m_folder.File(L"b"), b->CopyName().basePath);
    // Positions are 1 and 2, so a is whichever of the two is not current.
    const EntryRef a(engine.GetEntryAtPosition(engine.GetCurrentPosition() == 1 ? 2 : 1));
    const Bstr bookmark = engine.Bookmarks().AddBookmark(L"pick", b.Get());
    ASSERT_FALSE(bookmark.Empty());

    // Held open without sharing, the first picture keeps the writer retrying it for a while.
    UniqueHandle held(CreateFileW(m_folder.File(L"a.jpg").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    const UniqueHandle retrying(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CMetadataWriter& writer = m_frame.RatingCommands().Writer();
    // Each retry pause signals the event and sleeps 20 ms, letting the test see that the writer is
    // stuck on a.
    writer.SetSharingRetryPause([&retrying] {
        SetEvent(retrying.Get());
        Sleep(20);
    });
    ASSERT_EQ(S_OK, writer.QueueMetadataWrite(a.Get(), 3, false, true));
    // b is queued only once a's retries have begun, so b's write waits behind a's.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(retrying.Get(), 30000));
    ASSERT_EQ(S_OK, writer.QueueMetadataWrite(b.Get(), 4, false, false));

    SendMessageW(m_frame.m_hWnd, WM_ENDSESSION, TRUE, 0);
    // The writer's failures (the platform here writes nothing into pictures) are shown by the frame.
    PumpFor(50);
    held.Close();
    // With PrefixFileNamesWithRating on, rating 4 renames b to {4}b.
    EXPECT_EQ(m_folder.File(L"{4}b"), b->CopyName().basePath) << "the rating renamed its picture";
    BookmarkKeyTable keys;
    ASSERT_EQ(S_OK, ReadBookmarkFile(BookmarkFilePath(m_folder.Path().c_str(), L"").c_str(), keys));
    // The bookmark file holds exactly one key: the renamed path, paired with the bookmark's value.
    EXPECT_EQ((BookmarkKeyTable{{m_folder.File(L"{4}b"), std::wstring(bookmark.View())}}), keys);
}

// A write that fails once the frame's window is gone (a rating queued just before the close, its
// picture held by another program meanwhile) is told before the close ends: the frame's thread shows
// it once the writer has carried out everything queued.
TEST_F(FrameSurroundingsTest, AWriteThatFailsAsTheFrameClosesIsToldBeforeTheCloseEnds)
{
    // WIC must be available for WriteTestPicture to encode the 8 × 8 JPEG.
    ASSERT_EQ(S_OK, CreateWicFactoryIfMissing());
    const std::wstring picture = m_folder.File(L"a.jpg");
    WriteTestPicture(picture, GUID_ContainerFormatJpeg, {PlainFrame(8, 8, Rgba{1, 2, 3, 255})});
    const ScopedSetting embed(AppSettings::EmbedMetadata, DWORD(1));
    const ScopedSetting sidecars(AppSettings::CreateSidecarFiles, DWORD(0));
    struct Box {
        HWND owner;
        std::wstring text;
        DWORD thread;
    };
    std::vector<Box> boxes;
    // Message boxes are recorded with their owner and showing thread instead of being displayed.
    const ScopedModalSeam seam({.messageBox = [&boxes](HWND owner, const wchar_t* text, const wchar_t*, UINT) {
        boxes.push_back({owner, text, GetCurrentThreadId()});
        return IDOK;
    }});
    UniqueHandle other(CreateFileW(picture.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(other);
    const UniqueHandle closed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    {
        // A frame of its own, so that its destruction happens at the end of this block.
        CMainFrame frame(false, false);
        ASSERT_TRUE(frame.CreateMainWindow());
        ASSERT_TRUE(frame.OpenRequests().OpenPath(m_folder.Path().c_str(), nullptr));
        // Waits up to five seconds for the folder's picture to become current.
        for (int i = 0; i < 500 && !frame.Engine().GetCurrentEntry(true); ++i) PumpFor(10);
        const EntryRef entry = frame.Engine().GetCurrentEntry(true);
        ASSERT_TRUE(entry);
        // The writer tries the held picture again until the window is gone; the platform here then
        // refuses the write itself.
        frame.RatingCommands().Writer().SetSharingRetryPause([&] {
            WaitForSingleObject(closed.Get(), 30000);
            other.Close();
        });
        ASSERT_EQ(S_OK, frame.RatingCommands().Writer().QueueMetadataWrite(entry.Get(), 4, false, false));
        frame.DestroyWindow();
        SetEvent(closed.Get());
        // No box has appeared yet; the failure is shown as the frame object goes out of scope.
        EXPECT_TRUE(boxes.empty());
    }
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(GetCurrentThreadId(), boxes[0].thread) << "shown by the frame's thread";
    EXPECT_EQ(nullptr, boxes[0].owner) << "the window is gone";
    EXPECT_NE(std::wstring::npos, boxes[0].text.find(picture)) << testing::PrintToString(boxes[0].text);
}

TEST(MainFrameObject, DestructionLetsTheSingleInstanceMarkerGo)
{
    const ScopedComApartment apartment;
    // The frame never gets a window, so its destructor alone must release the marker.
    InstanceEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        CMainFrame frame(false, false);
    }
    EXPECT_EQ(nullptr, InstanceEvent);
}

TEST_F(MainFrameTest, TheStartupsPlugInsAndTableAreTakenWhileTheFrameLivesAndDeclinedOnceItClosed)
{
    const HACCEL original = m_frame.m_hAccel;
    ASSERT_TRUE(original);
    ACCEL entries[256]{};
    const int count = CopyAcceleratorTableW(original, entries, 256);
    // CopyAcceleratorTableW returned the entry count; a Ctrl+W entry for command 3000 is appended
    // after the last one.
    entries[count] = ACCEL{FVIRTKEY | FCONTROL | FNOINVERT, 'W', 3000};

    StartupPlugIns handed;
    handed.plugIns.emplace_back();
    handed.plugIns[0].DisplayName = L"Set as Wallpaper";
    handed.accelerators = CreateAcceleratorTableW(entries, count + 1);
    const HACCEL enlarged = handed.accelerators;
    // The frame answers 1, takes over the table by nulling the handed handle, and moves the
    // plug-in into g_ActionPlugIns.
    EXPECT_EQ(1, SendMessageW(m_frame.m_hWnd, WM_APP_STARTUP_PLUGINS, 0, reinterpret_cast<LPARAM>(&handed)));
    EXPECT_EQ(enlarged, m_frame.m_hAccel);
    EXPECT_EQ(nullptr, handed.accelerators);
    ASSERT_EQ(1u, g_ActionPlugIns.size());
    EXPECT_EQ(L"Set as Wallpaper", g_ActionPlugIns[0].DisplayName.View());
    // A null buffer makes CopyAcceleratorTableW return the count, here one more than before.
    EXPECT_EQ(count + 1, CopyAcceleratorTableW(m_frame.m_hAccel, nullptr, 0));

    // Closed: the start-up thread's message finds no window, and what it made stays its own to free.
    const HWND closed = m_frame.m_hWnd;
    SendMessageW(closed, WM_CLOSE, 0, 0);
    RegKey noSettings;
    // Given the closed window, RunStartupTasks changes neither the frame's table nor the plug-in
    // list.
    RunStartupTasks(noSettings, closed, enlarged, nullptr, L"");
    EXPECT_EQ(enlarged, m_frame.m_hAccel);
    EXPECT_EQ(1u, g_ActionPlugIns.size());
    // The plug-in list is global, so it is cleared for later tests.
    g_ActionPlugIns.clear();
}

TEST_F(MainFrameTest, TheViewIsTheSplittersTopPaneAboveTheBarsPlace)
{
    HWND view = m_frame.View().m_hWnd;
    ASSERT_TRUE(IsWindow(view));
    EXPECT_EQ(m_frame.Splitter().m_hWnd, GetParent(view));
    EXPECT_EQ(m_frame.m_hWnd, GetParent(GetParent(view)));
    // After the resize, the pane spans the full width and stops the bar's height above the client
    // area's bottom.
    SetWindowPos(m_frame.m_hWnd, nullptr, 0, 0, 900, 600, SWP_NOZORDER | SWP_NOMOVE);
    RECT client{}, pane{};
    GetClientRect(m_frame.m_hWnd, &client);
    GetClientRect(view, &pane);
    EXPECT_EQ(client.right, pane.right);
    EXPECT_EQ(client.bottom - m_frame.BarHeight(), pane.bottom);
}
