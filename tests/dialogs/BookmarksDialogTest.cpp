/*
 * Tests the bookmarks dialog, a modeless list view of the names in a CBookmarkStore, against an
 * OwnerRecorder frame that records the messages the dialog sends it. The fixture answers message
 * boxes, beeps and popup menus through ScopedModalSeam with recording lambdas. It drives the list
 * by sending the dialog the WM_NOTIFY and WM_CONTEXTMENU messages the list view would send. Many
 * tests change the store between drawing a row and acting on it, forcing refreshes by sending
 * WM_TIMER with TIMER_REFRESH. They check that every action reaches the bookmark the user saw,
 * never the one that now sits at that row.
 */
#include "Viewer/dialogs/BookmarksDialog.h"
#include "Framework/ModalSeam.h"
#include "Framework/RegKey.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/core/WindowPlacement.h"
#include "tests/dialogs/OwnerRecorder.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedResourceModule.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {
EntryRef Entry(const wchar_t* base)
{
    // The path shown in the tip is the base plus ".jpg" (C:\Trip\a.jpg for beach). The other
    // MakeEntry arguments are the same for every entry the tests make.
    return MakeEntry(nullptr, std::wstring(base), nullptr, 0, 1, L"jpg", false);
}

struct MenuItemState {
    // One popup menu item as captured while the menu is open: its command id and whether it is
    // greyed.
    UINT id;
    bool grey;
};

// The dialog over a recording stand-in frame, with a store of three bookmarks: two with a picture
// and "gone" whose picture is not listed. Beeps, message boxes and menus are answered here.
class BookmarksDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.Loaded());
        // The selected name is cleared before the list is first filled, so a name left by another
        // test cannot preselect a row.
        SetSelectedBookmarkName(nullptr);
        LoadTripBookmarks();
        ASSERT_TRUE(dialog.Create(frame.m_hWnd));
        list = GetDlgItem(dialog.m_hWnd, CBookmarksDialog::IDC_BOOKMARK_LIST);
        ASSERT_TRUE(list);
    }

    // Two pictures' bookmarks and one whose picture is not listed.
    void LoadTripBookmarks()
    {
        // The store is written only while its lock is held.
        CriticalSectionScope lock(store.Lock());
        store.ClearBookmarks();
        // "gone" comes from the loaded list with a path matching no entry. Beach and Dunes are
        // then attached to the two entries.
        store.Load(L"C:\\Trip\\Bookmarks.lmf", {{L"C:\\Trip\\gone", L"gone"}});
        store.SetEntryBookmark(beach.Get(), L"Beach");
        store.SetEntryBookmark(dunes.Get(), L"Dunes");
    }

    void TearDown() override
    {
        dialog.DestroyWindow();
        // The selected name outlives the fixture, so it is cleared again for the next test.
        SetSelectedBookmarkName(nullptr);
    }

    LRESULT Notify(NMHDR& header, UINT code)
    {
        header.hwndFrom = list;
        header.idFrom = CBookmarksDialog::IDC_BOOKMARK_LIST;
        header.code = code;
        // The header is filled as though the list sent it, and the dialog's reply is returned to
        // the caller.
        return SendMessageW(dialog.m_hWnd, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    }

    void DoubleClick(int row)
    {
        NMITEMACTIVATE activate{};
        activate.iItem = row;
        Notify(activate.hdr, NM_DBLCLK);
    }

    // The list view begins an edit on the row (TRUE: refused) and ends it on the same row with the
    // text typed (null: cancelled).
    LRESULT BeginEdit(int row)
    {
        NMLVDISPINFOW info{};
        info.item.iItem = row;
        return Notify(info.hdr, LVN_BEGINLABELEDITW);
    }

    LRESULT FinishEdit(int row, const wchar_t* text)
    {
        // The buffer keeps a writable copy alive during the call, because pszText is not const. A
        // null text is sent as a cancelled edit.
        std::wstring buffer = text ? text : L"";
        NMLVDISPINFOW info{};
        info.item.iItem = row;
        info.item.pszText = text ? buffer.data() : nullptr;
        return Notify(info.hdr, LVN_ENDLABELEDITW);
    }

    // A whole edit; a refused one never ends.
    LRESULT EndEdit(int row, const wchar_t* text) { return BeginEdit(row) == TRUE ? 0 : FinishEdit(row, text); }

    std::wstring RowText(int row)
    {
        wchar_t text[128]{};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = static_cast<int>(std::size(text));
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }

    // Searching from -1 starts at the top; the result is -1 when no row is selected.
    int SelectedRow() { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

    // The row's tip; "untouched" when the dialog leaves the tip buffer alone.
    std::wstring InfoTip(int row)
    {
        wchar_t text[260] = L"untouched";
        NMLVGETINFOTIPW tip{};
        tip.pszText = text;
        tip.cchTextMax = static_cast<int>(std::size(text));
        tip.iItem = row;
        Notify(tip.hdr, LVN_GETINFOTIPW);
        return text;
    }

    std::vector<CImageEntry*> ShownEntries()
    {
        std::vector<CImageEntry*> entries;
        // Each call takes the go-to-entry requests recorded since the last one, so a call whose
        // result is ignored just discards earlier requests.
        for (const OwnerRecorder::Record& record : frame.Take(WM_APP_GO_TO_ENTRY))
            entries.push_back(reinterpret_cast<CImageEntry*>(record.wParam));
        return entries;
    }

    // Right-clicks the row's middle; the menu is answered with answer.
    void ContextMenuOn(int row, UINT answer)
    {
        RECT bounds{};
        ListView_GetItemRect(list, row, &bounds, LVIR_BOUNDS);
        POINT point{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
        // For row -1 the item rectangle is not filled in, so a point meant to lie off every row is
        // used instead.
        if (row < 0) point = {5, 150};
        ClientToScreen(list, &point);
        m_menuAnswer = answer;
        // WM_CONTEXTMENU carries screen coordinates, hence the ClientToScreen above.
        SendMessageW(dialog.m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(point.x, point.y));
    }

    // Members are built in declaration order: the sandbox before the settings key created inside
    // it, and beach and dunes before the store and dialog that refer to them.
    const ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    RegistrySandbox registry;
    // Built at construction and kept open, so tests can read what the dialog stored, such as
    // BookmarksDlgEx.
    RegKey settings = [] {
        RegKey key;
        key.Create(HKEY_CURRENT_USER, AppSettings::KeyPath);
        return key;
    }();
    EntryRef beach = Entry(L"C:\\Trip\\a");
    EntryRef dunes = Entry(L"C:\\Trip\\b");
    CBookmarkStore store;
    OwnerRecorder frame;
    CBookmarksDialog dialog{store};
    HWND list = nullptr;

    std::vector<UINT> beeps;
    std::vector<std::wstring> questions;
    std::vector<std::vector<MenuItemState>> menus;
    // The answers the seam gives to message boxes and menus.
    int m_boxAnswer = IDOK;
    UINT m_menuAnswer = 0;
    // What happens while the menu is open, before it answers.
    std::function<void()> m_duringMenu;
    // The message box records "caption|text" and must be an OK/Cancel question. The popup must
    // return its choice (TPM_RETURNCMD) and be owned by the list. Separators (id 0) and submenus
    // (id -1) are skipped. m_duringMenu runs, and then m_menuAnswer comes back as the chosen
    // command.
    ScopedModalSeam m_seam{ModalSeam{
        .messageBox = [this](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
            questions.push_back(std::wstring(caption) + L"|" + text);
            EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION), type);
            return m_boxAnswer;
        },
        .messageBeep = [this](UINT type) {
            beeps.push_back(type);
            return TRUE;
        },
        .trackPopup = [this](HMENU menu, UINT flags, int, int, HWND owner) -> BOOL {
            EXPECT_TRUE(flags & TPM_RETURNCMD);
            EXPECT_EQ(list, owner);
            std::vector<MenuItemState> items;
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                const UINT id = GetMenuItemID(menu, i);
                if (id != 0 && id != static_cast<UINT>(-1))
                    items.push_back({id, (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0});
            }
            menus.push_back(items);
            if (m_duringMenu) m_duringMenu();
            return static_cast<BOOL>(m_menuAnswer);
        }}};
};

TEST_F(BookmarksDialogTest, NamesAreListedInNaturalOrder)
{
    CriticalSectionScope lock(store.Lock());
    EntryRef nine = Entry(L"C:\\Trip\\9");
    EntryRef ten = Entry(L"C:\\Trip\\10");
    EntryRef two = Entry(L"C:\\Trip\\2");
    store.ClearBookmarks();
    store.SetEntryBookmark(ten.Get(), L"IMG 10");
    store.SetEntryBookmark(nine.Get(), L"IMG 9");
    store.SetEntryBookmark(two.Get(), L"img 2");
    dialog.RefreshBookmarkList();
    // The order compares without case and reads digits as numbers, so "img 2" < "IMG 9" < "IMG
    // 10".
    EXPECT_EQ((std::vector<std::wstring>{L"img 2", L"IMG 9", L"IMG 10"}), dialog.Shown().names);
    EXPECT_EQ(3, ListView_GetItemCount(list));
    EXPECT_EQ(L"IMG 9", RowText(1));
}

TEST_F(BookmarksDialogTest, AnEmptyListSaysSo)
{
    store.ClearBookmarks();
    dialog.RefreshBookmarkList();
    EXPECT_EQ(0, ListView_GetItemCount(list));
    // The platform's list never asks under Wine: the notification is sent here.
    NMLVEMPTYMARKUP markup{};
    EXPECT_EQ(TRUE, Notify(markup.hdr, LVN_GETEMPTYMARKUP));
    EXPECT_STREQ(L"No bookmarks yet.", markup.szMarkup);
}

TEST_F(BookmarksDialogTest, TheListSelectsTheShownPicturesBookmarkWithoutAskingForIt)
{
    // Order: Beach, Dunes, gone.
    SetSelectedBookmarkName(L"Dunes");
    // Rows are Beach, Dunes, gone, so Dunes is row 1.
    dialog.RefreshBookmarkList();
    EXPECT_EQ(1, SelectedRow());
    SetSelectedBookmarkName(L"Nowhere");
    dialog.RefreshBookmarkList();
    EXPECT_EQ(1, SelectedRow()) << "a name not listed leaves the selection";
    // Selecting the row for the shown picture sends no show request back to the frame.
    EXPECT_TRUE(ShownEntries().empty());
}

TEST_F(BookmarksDialogTest, SelectingOrDoubleClickingARowAsksTheFrameToShowItsPicture)
{
    // Selecting row 0 through its state makes the list report the change, which asks for beach;
    // the double click on row 1 asks for dunes.
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    DoubleClick(1);
    EXPECT_EQ((std::vector<CImageEntry*>{beach.Get(), dunes.Get()}), ShownEntries());
    DoubleClick(2);
    // Row 2 has no picture and beeps; row 7 is past the end and does nothing.
    DoubleClick(7);
    EXPECT_TRUE(ShownEntries().empty());
    EXPECT_EQ(std::vector<UINT>{MB_ICONHAND}, beeps) << "only the bookmark without picture beeps";

    // A bookmark without picture has no tip; one with a picture shows its files.
    EXPECT_EQ(L"", InfoTip(2));
    EXPECT_EQ(L"C:\\Trip\\a.jpg", InfoTip(0));
}

TEST_F(BookmarksDialogTest, ABookmarkWithoutPictureIsDrawnGreyAndCannotBeRenamed)
{
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(CDRF_NOTIFYITEMDRAW, Notify(draw.nmcd.hdr, NM_CUSTOMDRAW));
    struct Row {
        DWORD_PTR row;
        COLORREF text;
    };
    // A colour no code would choose, so any write to clrText shows up.
    constexpr COLORREF untouched = RGB(1, 2, 3);
    for (const Row& expected : {Row{0, untouched}, Row{2, GetSysColor(COLOR_GRAYTEXT)}, Row{9, untouched}}) {
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = expected.row;
        draw.clrText = untouched;
        EXPECT_EQ(CDRF_DODEFAULT, Notify(draw.nmcd.hdr, NM_CUSTOMDRAW)) << expected.row;
        EXPECT_EQ(expected.text, draw.clrText) << expected.row;
    }

    EXPECT_EQ(TRUE, BeginEdit(2)) << "refused";
    EXPECT_EQ(FALSE, BeginEdit(0));
    // The accepted edit is ended as cancelled, so no edit is left open.
    FinishEdit(0, nullptr);
}

// The refresh timer runs while a label is edited: a bookmark that came in ahead of the row or went
// meanwhile moves the rows, and the name typed goes to the bookmark whose label was edited, or to
// none, never to the one that took its row.
TEST_F(BookmarksDialogTest, AnEditedLabelRenamesTheBookmarkItWasEditedForEvenWhenTheRowsChangedMeanwhile)
{
    const EntryRef anchor = Entry(L"C:\\Trip\\0");
    struct Case {
        const char* what;
        std::function<void()> duringEdit;
        std::vector<std::wstring> namesAfter;
        size_t beepsAfter;
    };
    const Case cases[] = {
        {"a bookmark came in ahead",
         [&] {
             CriticalSectionScope lock(store.Lock());
             // "Anchor" sorts before Beach, so every row moves down one.
             store.SetEntryBookmark(anchor.Get(), L"Anchor");
         },
         {L"Anchor", L"Beach", L"Evening", L"gone"}, 0},
        {"the bookmark went", [&] { store.RemoveBookmarkByName(L"Dunes"); }, {L"Beach", L"gone"}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        LoadTripBookmarks();
        dialog.RefreshBookmarkList();
        ASSERT_EQ((std::vector<std::wstring>{L"Beach", L"Dunes", L"gone"}), dialog.Shown().names);
        beeps.clear();
        // The edit starts on Dunes at row 1. After the change and refresh, row 1 holds Beach or
        // gone, yet the typed name must go to Dunes, with one beep when Dunes has been removed.
        ASSERT_EQ(FALSE, BeginEdit(1));
        test.duringEdit();
        SendMessageW(dialog.m_hWnd, WM_TIMER, CBookmarksDialog::TIMER_REFRESH, 0);
        FinishEdit(1, L"Evening");
        std::vector<std::wstring> names;
        for (const auto& [name, entry] : store.Names()) names.push_back(name);
        EXPECT_EQ(test.namesAfter, names);
        // In both cases the bookmark that took the edited row's place keeps its name.
        EXPECT_EQ(L"Beach", std::wstring(beach->GetBookmarkName().View()));
        EXPECT_EQ(test.beepsAfter, beeps.size());
    }
}

// The rows stay as drawn until the refresh timer runs: a bookmark that came in ahead meanwhile (one set
// by key, a folder's marks read) must not hand the row the user acted on to another bookmark.
TEST_F(BookmarksDialogTest, ARowActedOnBeforeTheRefreshIsTheBookmarkItShows)
{
    const EntryRef anchor = Entry(L"C:\\Trip\\0");
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<CImageEntry*> shown;
        const wchar_t* dunesName;
    } cases[] = {
        {"a double click", [&] { DoubleClick(1); }, {dunes.Get()}, L"Dunes"},
        {"the row menu", [&] { ContextMenuOn(1, 32845); }, {dunes.Get()}, L"Dunes"},
        {"a label edit", [&] { EndEdit(1, L"Evening"); }, {}, L"Evening"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadTripBookmarks();
        dialog.RefreshBookmarkList();
        // No refresh follows the anchor below, so row 1 still shows Dunes when the action runs.
        ASSERT_EQ(L"Dunes", RowText(1));
        // Drops any show request made by the refresh.
        ShownEntries();
        {
            CriticalSectionScope lock(store.Lock());
            store.SetEntryBookmark(anchor.Get(), L"Anchor");
        }
        c.act();
        EXPECT_EQ(c.shown, ShownEntries());
        EXPECT_EQ(c.dunesName, std::wstring(dunes->GetBookmarkName().View()));
        EXPECT_EQ(L"Beach", std::wstring(beach->GetBookmarkName().View()));
    }
}

TEST_F(BookmarksDialogTest, RenamingTrimsTheNameAndRefusesNamesThatCannotBeKept)
{
    // "  Sunset  " is trimmed to "Sunset", the selected name follows the rename, and the store is
    // marked changed. After the refresh the rows become Dunes, gone, Sunset.
    EXPECT_EQ(0, EndEdit(0, L"  Sunset  "));
    EXPECT_EQ(L"Sunset", std::wstring(beach->GetBookmarkName().View()));
    EXPECT_EQ(L"Sunset", std::wstring(SelectedBookmarkName().View()));
    EXPECT_TRUE(store.Changed());
    dialog.RefreshBookmarkList();
    EXPECT_EQ((std::vector<std::wstring>{L"Dunes", L"gone", L"Sunset"}), dialog.Shown().names);

    // An edit that is blank after trimming, or a cancelled one, does nothing and does not beep.
    EndEdit(0, L"   ");
    EndEdit(0, nullptr);
    EXPECT_TRUE(beeps.empty()) << "blanks or a cancelled edit change nothing";

    // Row 0 is now Dunes; Sunset is taken, so the rename is refused without a beep. Row 1 is gone,
    // whose edit is refused at its start with the one beep.
    EndEdit(0, L"Sunset");
    EXPECT_EQ(L"Dunes", std::wstring(dunes->GetBookmarkName().View())) << "the name is taken";
    EndEdit(1, L"Found");
    EXPECT_EQ((std::vector<UINT>{MB_ICONHAND}), beeps) << "a bookmark without picture is never edited";
    dialog.RefreshBookmarkList();
    EXPECT_EQ((std::vector<std::wstring>{L"Dunes", L"gone", L"Sunset"}), dialog.Shown().names);
}

TEST_F(BookmarksDialogTest, TheRowMenuShowsRenamesAndRemovesAfterConfirmation)
{
    ContextMenuOn(-1, 0);
    EXPECT_TRUE(menus.empty()) << "no menu on empty space";

    // On gone the menu has three items and only remove (32872) is enabled; choosing 32845, the
    // command these tests label "show", beeps.
    ContextMenuOn(2, 32845);
    ASSERT_EQ(1u, menus.size());
    EXPECT_EQ(3u, menus[0].size());
    for (const MenuItemState& item : menus[0]) EXPECT_EQ(item.id != 32872, item.grey) << item.id;
    EXPECT_EQ(std::vector<UINT>{MB_ICONHAND}, beeps);

    ContextMenuOn(1, 32845);
    for (const MenuItemState& item : menus[1]) EXPECT_FALSE(item.grey) << item.id;
    EXPECT_EQ(std::vector<CImageEntry*>{dunes.Get()}, ShownEntries());

    // Cancel on the confirmation keeps all three bookmarks; OK on row 2 removes gone. Both
    // confirmations ask the same question.
    m_boxAnswer = IDCANCEL;
    ContextMenuOn(1, 32872);
    EXPECT_EQ(3u, store.Names().size());
    m_boxAnswer = IDOK;
    ContextMenuOn(2, 32872);
    EXPECT_EQ((std::vector<std::wstring>{L"Remove bookmark|Remove this bookmark?",
                                         L"Remove bookmark|Remove this bookmark?"}),
              questions);
    dialog.RefreshBookmarkList();
    EXPECT_EQ((std::vector<std::wstring>{L"Beach", L"Dunes"}), dialog.Shown().names);
    EXPECT_EQ(2, ListView_GetItemCount(list));
}

TEST_F(BookmarksDialogTest, AfterAFolderChangeNothingReachesAnEntryOfTheOldList)
{
    // The store is cleared without a refresh, so the rows still show old names. The tip, double
    // click, menu and edit must all do nothing: no request, no menu, no beep.
    store.ClearBookmarks();
    EXPECT_EQ(L"", InfoTip(0)) << "no tip from a picture of the old folder";
    DoubleClick(0);
    ContextMenuOn(0, 32845);
    EXPECT_EQ(L"", std::wstring(beach->GetBookmarkName().View()));
    EndEdit(0, L"Late");
    EXPECT_TRUE(ShownEntries().empty());
    EXPECT_TRUE(menus.empty());
    EXPECT_TRUE(beeps.empty());
    EXPECT_TRUE(dialog.Shown().names.empty());
}

// The menu's loop runs the refresh timer: the rows may be others when the user's choice arrives.
TEST_F(BookmarksDialogTest, TheRowMenuActsOnTheBookmarkItWasOpenedForEvenWhenTheRowsChangedMeanwhile)
{
    const EntryRef anchor = Entry(L"C:\\Trip\\0");
    struct Case {
        const char* what;
        UINT command;
        bool emptied;  // else a bookmark comes in ahead of the row
        std::vector<std::wstring> namesAfter;
        std::vector<CImageEntry*> shown;
        std::wstring edited;  // the text of the row that is being renamed
    };
    // Command numbers are the ones labelled "show", "rename" and "remove" in each case's name.
    const Case cases[] = {
        {"emptied, show", 32845, true, {}, {}, L""},
        {"emptied, rename", 32870, true, {}, {}, L""},
        {"emptied, remove", 32872, true, {}, {}, L""},
        {"moved down, show", 32845, false, {L"Anchor", L"Beach", L"Dunes", L"gone"}, {dunes.Get()}, L""},
        // Editing selects the row, and a selected row's picture is shown.
        {"moved down, rename", 32870, false, {L"Anchor", L"Beach", L"Dunes", L"gone"}, {dunes.Get()}, L"Dunes"},
        {"moved down, remove", 32872, false, {L"Anchor", L"Beach", L"gone"}, {}, L""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        LoadTripBookmarks();
        dialog.RefreshBookmarkList();
        ASSERT_EQ((std::vector<std::wstring>{L"Beach", L"Dunes", L"gone"}), dialog.Shown().names);
        m_duringMenu = [&] {
            // A pulled card empties the folder's bookmarks; a bookmark added elsewhere moves the rows.
            if (test.emptied) {
                store.ClearBookmarks();
            } else {
                CriticalSectionScope lock(store.Lock());
                store.SetEntryBookmark(anchor.Get(), L"Anchor");
            }
            // The refresh runs while the menu is still open, before the choice arrives.
            SendMessageW(dialog.m_hWnd, WM_TIMER, CBookmarksDialog::TIMER_REFRESH, 0);
        };
        questions.clear();
        ContextMenuOn(1, test.command);
        m_duringMenu = nullptr;
        // Null when no label edit is open; an open edit is cancelled so the next case starts
        // clean.
        HWND edit = ListView_GetEditControl(list);
        wchar_t editText[64]{};
        if (edit) GetWindowTextW(edit, editText, static_cast<int>(std::size(editText)));
        EXPECT_EQ(test.edited, editText);
        if (edit) SendMessageW(list, LVM_CANCELEDITLABEL, 0, 0);
        EXPECT_EQ(test.shown, ShownEntries());
        // A confirmation is asked only when a bookmark is still there to remove.
        EXPECT_EQ(test.command == 32872 && !test.emptied ? 1u : 0u, questions.size());
        std::vector<std::wstring> names;
        for (const auto& [name, entry] : store.Names()) names.push_back(name);
        EXPECT_EQ(test.namesAfter, names);
        EXPECT_TRUE(beeps.empty());
    }
}

TEST_F(BookmarksDialogTest, ClosingKeepsThePlacementForTheNextTime)
{
    AppSettings::ShowBookmarkList = 1;
    SetWindowPos(dialog.m_hWnd, nullptr, 200, 150, 150, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT before{};
    GetWindowRect(dialog.m_hWnd, &before);
    // IDCANCEL destroys the dialog, sets ShowBookmarkList to 0 and stores the placement as text
    // under BookmarksDlgEx.
    SendMessageW(dialog.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_EQ(0u, AppSettings::ShowBookmarkList);
    const std::wstring stored = settings.QueryString(L"BookmarksDlgEx").value_or(L"");
    // For the failure message, each wchar_t is narrowed to a char.
    EXPECT_EQ(44u, ParsePlacementText(stored).placement.length) << std::string(stored.begin(), stored.end());

    // Creating the dialog again must bring back the stored position and width; the height is not
    // checked.
    ASSERT_TRUE(dialog.Create(frame.m_hWnd));
    RECT after{};
    GetWindowRect(dialog.m_hWnd, &after);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(before.right - before.left, after.right - after.left);
}
}
