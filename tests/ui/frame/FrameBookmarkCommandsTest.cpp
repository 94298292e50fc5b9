/*
 * Tests the frame's bookmark commands: quick slots, named bookmarks, marks, and reloading saved
 * quick slots. Each test sends a command to the frame window and then checks the engine's entries
 * and quick slots. Beeps are captured through the modal seam and compared as whole sequences.
 * Every command before a picture is listed must beep once with an exclamation. Bookmark stepping
 * works in two parts: the engine posts a go-to-entry message, and HandleGoToEntry dispatches it.
 */
#include "tests/ui/FrameTest.h"
#include "tests/support/CursorPlacement.h"
#include "Framework/ModalSeam.h"

namespace {
// The frame with a.jpg ... d.jpg listed and c.jpg current; beeps are recorded and Control is held, so
// that a new bookmark takes its prefix without the prefix dialog.
class FrameBookmarkCommandsTest : public FrameTest {
protected:
    // SendMessageW runs the frame's handler synchronously, so the command's effects can be checked
    // as soon as Command returns.
    void Command(WORD command) { SendMessageW(m_frame.m_hWnd, WM_COMMAND, command, 0); }
    // Positions count from one. With a.jpg to d.jpg listed and c.jpg current, the current position
    // is 3.
    uint32_t Position() { return m_frame.Engine().GetCurrentPosition(); }
    EntryRef At(uint32_t position) { return m_frame.Engine().GetEntryAtPosition(position); }
    // Handles the engine's request to show a picture, and only that: other posts of the listing
    // would move the current picture too.
    bool HandleGoToEntry()
    {
        MSG message{};
        // The filter covers only WM_APP_GO_TO_ENTRY, and PM_REMOVE takes one message off the
        // queue. It returns false when the engine posted nothing, which the callers assert
        // against.
        if (!PeekMessageW(&message, m_frame.m_hWnd, WM_APP_GO_TO_ENTRY, WM_APP_GO_TO_ENTRY, PM_REMOVE)) return false;
        DispatchMessageW(&message);
        return true;
    }

    // Beep types are kept in the order they happened, so one expected vector checks both the count
    // and the icon of each beep.
    std::vector<UINT> m_beeps;
    // m_beeps is declared first, so it is built before the seam whose lambda writes to it and
    // destroyed after that seam.
    ScopedModalSeam m_seam{ModalSeam{
        .messageBeep = [this](UINT type) {
            m_beeps.push_back(type);
            return TRUE;
        },
        .keyState = [](int key) -> SHORT { return key == VK_CONTROL ? -128 : 0; },
    }};
};

TEST_F(FrameBookmarkCommandsTest, ASlotKeyStoresTheCurrentPictureAndClearsItFromThatPictureOnly)
{
    Command(ID_TOGGLE_QUICK_SLOT_0 + 3);
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, m_beeps) << "nothing listed";
    m_beeps.clear();
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"c.jpg", {L"a.jpg", L"b.jpg", L"c.jpg", L"d.jpg"}));
    CQuickSlots& slots = m_frame.Engine().QuickSlots();

    Command(ID_TOGGLE_QUICK_SLOT_0 + 3);
    EXPECT_EQ(At(3), slots.EntryAt(3));
    m_frame.Engine().GoToPosition(1);
    // Slot 3 held c.jpg and the current picture is now position 1, so the same key moves the slot
    // rather than clearing it.
    Command(ID_TOGGLE_QUICK_SLOT_0 + 3);
    EXPECT_EQ(At(1), slots.EntryAt(3)) << "another picture takes the slot";
    // A displaced picture loses its back-reference: its quickSlot field goes back to -1.
    EXPECT_EQ(-1, At(3)->quickSlot);
    // Slot 3 now holds the current picture, so the key clears it, and the entry's own quickSlot
    // returns to -1.
    Command(ID_TOGGLE_QUICK_SLOT_0 + 3);
    EXPECT_EQ(nullptr, slots.EntryAt(3)) << "its own picture clears it";
    EXPECT_EQ(-1, At(1)->quickSlot);

    // Going to the slot shows its picture; an empty slot beeps.
    Command(ID_TOGGLE_QUICK_SLOT_0 + 9);
    m_frame.Engine().GoToPosition(4);
    Command(ID_GO_QUICK_SLOT_0 + 9);
    EXPECT_EQ(1u, Position());
    Command(ID_GO_QUICK_SLOT_0 + 3);
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, m_beeps);
}

TEST_F(FrameBookmarkCommandsTest, ASlotKeyBringsUpABarThatHidesItselfWhenItStoresOrClears)
{
    // The setting is saved here and written back at the end, so later tests see it unchanged.
    const DWORD autoHide = AppSettings::AutoHideTaskbar;
    AppSettings::AutoHideTaskbar = 1;
    HWND frame = m_frame.m_hWnd;
    SetWindowPos(frame, nullptr, 100, 100, 900, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(frame, SW_SHOWNOACTIVATE);
    // The cursor is parked at screen point (5, 5) before the bar is checked for visibility.
    ASSERT_TRUE(PlaceCursor({5, 5}));
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"c.jpg", {L"a.jpg", L"b.jpg", L"c.jpg", L"d.jpg"}));
    HWND bar = m_frame.ControlBar().m_hWnd;
    const auto sendBarAway = [&] {
        // Applying the taskbar layout with auto-hide on hides the bar. Each slot key is then
        // checked for bringing it back.
        SendMessageW(frame, WM_APP_APPLY_TASKBAR_LAYOUT, 0, 0);
        ASSERT_FALSE(IsWindowVisible(bar));
    };
    sendBarAway();
    Command(ID_TOGGLE_QUICK_SLOT_0 + 2);
    EXPECT_TRUE(IsWindowVisible(bar)) << "stored";
    sendBarAway();
    // The same key on the same picture clears the slot, and clearing must bring the bar up just as
    // storing did.
    Command(ID_TOGGLE_QUICK_SLOT_0 + 2);
    EXPECT_TRUE(IsWindowVisible(bar)) << "cleared";
    AppSettings::AutoHideTaskbar = autoHide;
}

TEST_F(FrameBookmarkCommandsTest, TheBookmarkButtonsToggleAndStepThroughTheBookmarks)
{
    // With nothing listed, both commands beep and do nothing else.
    Command(ID_NEXT_BOOKMARK);
    Command(ID_TOGGLE_BOOKMARK);
    EXPECT_EQ((std::vector<UINT>{MB_ICONEXCLAMATION, MB_ICONEXCLAMATION}), m_beeps) << "nothing listed";
    m_beeps.clear();
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"c.jpg", {L"a.jpg", L"b.jpg", L"c.jpg", L"d.jpg"}));

    Command(ID_TOGGLE_BOOKMARK);
    EXPECT_FALSE(At(3)->GetBookmarkName().Empty());
    m_frame.Engine().GoToPosition(1);
    Command(ID_TOGGLE_BOOKMARK);
    EXPECT_FALSE(At(1)->GetBookmarkName().Empty());

    // The engine asks the frame to show the bookmarked picture.
    Command(ID_NEXT_BOOKMARK);
    ASSERT_TRUE(HandleGoToEntry());
    EXPECT_EQ(3u, Position());
    Command(ID_PREVIOUS_BOOKMARK);
    ASSERT_TRUE(HandleGoToEntry());
    EXPECT_EQ(1u, Position());
    EXPECT_TRUE(m_beeps.empty());
}

TEST_F(FrameBookmarkCommandsTest, TheMarkKeyTogglesTheMarkOfTheCurrentPicture)
{
    Command(ID_TOGGLE_MARK);
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, m_beeps) << "nothing listed";
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"b.jpg", {L"a.jpg", L"b.jpg"}));
    Command(ID_TOGGLE_MARK);
    // b.jpg is position 2. The mark is set only on it, and the engine's marked count follows.
    EXPECT_NE(0, *At(2)->GetMarkedFlag());
    EXPECT_EQ(0, *At(1)->GetMarkedFlag());
    EXPECT_EQ(1u, m_frame.Engine().GetMarkedCount());
    // The second toggle clears the mark. The single beep recorded is the one from before anything
    // was listed.
    Command(ID_TOGGLE_MARK);
    EXPECT_EQ(0, *At(2)->GetMarkedFlag());
    EXPECT_EQ(1u, m_beeps.size());
}
}  // namespace

TEST_F(FrameBookmarkCommandsTest, ReloadingTheQuickSlotsBringsBackTheSlotsAsLastSavedForTheListedPictures)
{
    // The setting comes back however the test ends.
    const struct Restore {
        DWORD value;
        ~Restore() { AppSettings::SaveBookmarksAcrossSessions = value; }
    } restore{AppSettings::SaveBookmarksAcrossSessions};
    AppSettings::SaveBookmarksAcrossSessions = 1;
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"c.jpg", {L"a.jpg", L"b.jpg", L"c.jpg", L"d.jpg"}));
    CImageEngine& engine = m_frame.Engine();
    CQuickSlots& slots = engine.QuickSlots();
    Command(ID_TOGGLE_QUICK_SLOT_0 + 3);
    // The saved state holds slot 3 as position 3.
    ASSERT_EQ(ERROR_SUCCESS, engine.SaveQuickSlots());
    // Changed since: slot 3 holds another picture, slot 5 one more.
    engine.GoToPosition(1);
    Command(ID_TOGGLE_QUICK_SLOT_0 + 3);
    engine.GoToPosition(2);
    Command(ID_TOGGLE_QUICK_SLOT_0 + 5);
    ASSERT_EQ(At(1), slots.EntryAt(3));
    ASSERT_EQ(At(2), slots.EntryAt(5));

    // Reloading restores the saved slots for the listed pictures. Slot 3 returns to position 3,
    // slot 5, which was added after the save, is emptied, and position 1 drops its slot.
    Command(ID_RELOAD_QUICK_SLOTS);
    EXPECT_EQ(At(3), slots.EntryAt(3));
    EXPECT_EQ(3, At(3)->quickSlot);
    EXPECT_EQ(nullptr, slots.EntryAt(5));
    EXPECT_EQ(-1, At(1)->quickSlot);
}
