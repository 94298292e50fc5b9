/*
 * Drives the bookmark list dialog. The list view holds no texts itself; it asks for each row
 * through LVN_GETDISPINFOW, answered from m_snapshot. A timer calls RefreshBookmarkList every
 * RefreshInterval, which takes a new copy only when the store reports a pending change, repaints
 * rows marked for redraw and selects the row of the shared selected name. Every user action
 * converts the row as drawn into the row of the newest copy by the bookmark's name, since the copy
 * may have been replaced meanwhile.
 */
#include "Viewer/dialogs/BookmarksDialog.h"
#include "Framework/ModalSeam.h"
#include "Framework/ResourceModule.h"
#include "Framework/UniqueMenu.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/Trim.h"
#include "Viewer/core/WindowPlacement.h"
#include <windowsx.h>
#include <algorithm>
#include <cwchar>
#include <utility>

namespace {
constexpr const wchar_t* PlacementValue = L"BookmarksDlgEx";
constexpr UINT EmptyListText = 10022;
constexpr UINT RemoveCaption = 10023;
constexpr UINT RemoveQuestion = 10024;
constexpr UINT BookmarkMenu = 243;
constexpr UINT ID_SHOW_PICTURE = 32845;
constexpr UINT ID_RENAME = 32870;
constexpr UINT ID_REMOVE = 32872;
constexpr DWORD ListExtendedStyles = LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE | LVS_EX_INFOTIP |
                                     LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER;
constexpr UINT_PTR ListSubclassId = 1;

Bstr& SelectedName()
{
    // A function-local static: one name shared by every dialog instance and outliving each of
    // them.
    static Bstr name;
    return name;
}

// Copies text into a buffer of capacity characters, cut to fit.
void CopyCut(const std::wstring& text, wchar_t* buffer, int capacity)
{
    // Nothing is written without a buffer or room; capacity 5 turns a 10-character name into its
    // first 4 characters plus the terminator.
    if (!buffer || capacity <= 0) return;
    const size_t count = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::copy_n(text.c_str(), count, buffer);
    buffer[count] = L'\0';
}

std::wstring Trimmed(const wchar_t* text)
{
    std::wstring trimmed(text);
    Trim(trimmed.data(), false);
    // Trim edits the characters in place; the resize cuts the string at the first terminator left
    // in its buffer.
    trimmed.resize(wcslen(trimmed.c_str()));
    return trimmed;
}
}

void SetSelectedBookmarkName(const wchar_t* name)
{
    SelectedName() = name ? Bstr(name) : Bstr();
}

const Bstr& SelectedBookmarkName() noexcept
{
    return SelectedName();
}

LRESULT CBookmarksDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    RestoreWindowPlacement(m_hWnd, PlacementValue);
    m_list = GetDlgItem(m_hWnd, IDC_BOOKMARK_LIST);
    if (!m_list) return TRUE;
    // this is the subclass's reference data and must stay valid until OnDestroy removes the
    // subclass.
    SetWindowSubclass(m_list, &ListProc, ListSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SendMessageW(m_list, LVM_SETUNICODEFORMAT, TRUE, 0);
    ListView_SetExtendedListViewStyleEx(m_list, ListExtendedStyles, ListExtendedStyles);
    RECT client{};
    GetClientRect(m_list, &client);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(L"Bookmarks");
    // One column as wide as the list, its header hidden below; Layout then narrows it by a
    // vertical scroll bar's width.
    column.cx = client.right - client.left;
    SendMessageW(m_list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    if (HWND header = ListView_GetHeader(m_list))
        SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) | HDS_HIDDEN);
    Layout();
    // The first copy is taken unconditionally, later ones only when the store reports a change.
    m_snapshot = m_store.Snapshot();
    m_itemCount = static_cast<int>(m_snapshot.names.size());
    ListView_SetItemCountEx(m_list, m_itemCount, LVSICF_NOINVALIDATEALL);
    RefreshBookmarkList();
    SetTimer(m_hWnd, TIMER_REFRESH, RefreshInterval, nullptr);
    return TRUE;
}

LRESULT CBookmarksDialog::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    Layout();
    return 0;
}

void CBookmarksDialog::Layout()
{
    if (!m_list) return;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // Drawing of the list is held back while its column width and size change together.
    LockWindowUpdate(m_list);
    ListView_SetColumnWidth(m_list, 0, client.right - client.left - GetSystemMetrics(SM_CXVSCROLL));
    SetWindowPos(m_list, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    LockWindowUpdate(nullptr);
}

LRESULT CBookmarksDialog::OnTimer(UINT, WPARAM timer, LPARAM, BOOL& handled)
{
    if (timer != TIMER_REFRESH) {
        handled = FALSE;
        return 0;
    }
    RefreshBookmarkList();
    return 0;
}

void CBookmarksDialog::TakeSnapshotIfChanged()
{
    if (!m_store.RefreshPending()) return;
    m_snapshot = m_store.Snapshot();
    const int count = static_cast<int>(m_snapshot.names.size());
    // Example: 12 bookmarks becoming 13 sets 13 rows; a rename keeps 12 and relies on the redraw
    // below.
    if (count != m_itemCount) {
        m_itemCount = count;
        ListView_SetItemCountEx(m_list, count, LVSICF_NOINVALIDATEALL);
    }
    // A rename elsewhere changes the texts of the rows without changing their number.
    MarkVisibleRowsForRedraw();
}

void CBookmarksDialog::RefreshBookmarkList()
{
    if (!m_list) return;
    TakeSnapshotIfChanged();
    // The marked range is repainted once per tick and then cleared, so several changes between
    // ticks cost one redraw.
    if (m_redrawFirst >= 0 && m_redrawLast >= m_redrawFirst) ListView_RedrawItems(m_list, m_redrawFirst, m_redrawLast);
    m_redrawFirst = m_redrawLast = -1;
    const Bstr& wanted = SelectedName();
    if (!wanted.Get()) return;
    const int selected = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
    // A selection already showing the wanted name is left alone, so the selection is not set again
    // on each tick.
    if (InRange(selected) && m_snapshot.names[selected] == wanted.View()) return;
    const int row = RowOfName(wanted.View());
    if (row < 0) return;
    // m_selecting makes OnItemChanged ignore the notification this selection raises, so following
    // the viewer's picture never asks the frame to show it again.
    m_selecting = true;
    ListView_SetItemState(m_list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(m_list, row, FALSE);
    m_selecting = false;
}

void CBookmarksDialog::MarkVisibleRowsForRedraw()
{
    if (!m_list || m_itemCount == 0) return;
    const int top = ListView_GetTopIndex(m_list);
    m_redrawFirst = top;
    // Example: top 10, 20 per page, 25 items give rows 10 to 24; top plus a page also takes in a
    // partly visible last row.
    m_redrawLast = std::min(top + ListView_GetCountPerPage(m_list), m_itemCount - 1);
}

int CBookmarksDialog::RowOfName(std::wstring_view name) const
{
    const auto found = std::find(m_snapshot.names.begin(), m_snapshot.names.end(), name);
    return found == m_snapshot.names.end() ? -1 : static_cast<int>(found - m_snapshot.names.begin());
}

// The list view draws the rows of the copy it has until the refresh timer runs: a row the user acts on
// is that copy's, and a bookmark that came in ahead since has moved its bookmark down a row.
int CBookmarksDialog::RowNow(int shownRow)
{
    // The name is copied before the copy may be replaced, which would free the strings the drawn
    // index referred to.
    const std::optional<std::wstring> shown =
        InRange(shownRow) ? std::optional<std::wstring>(m_snapshot.names[shownRow]) : std::nullopt;
    TakeSnapshotIfChanged();
    return shown ? RowOfName(*shown) : -1;
}

CImageEntry* CBookmarksDialog::RowEntry(int shownRow)
{
    const int row = RowNow(shownRow);
    return row >= 0 ? m_snapshot.entries[row].Get() : nullptr;
}

void CBookmarksDialog::ShowRowPicture(int shownRow)
{
    const int row = RowNow(shownRow);
    if (row < 0) return;
    CImageEntry* entry = m_snapshot.entries[row].Get();
    if (!entry) {
        PlayMessageBeep(MB_ICONHAND);
        return;
    }
    // Posted to the owner, so the frame acts after this notification returns; the entry comes from
    // the copy just brought up to date.
    PostMessageW(GetWindow(m_hWnd, GW_OWNER), WM_APP_GO_TO_ENTRY, reinterpret_cast<WPARAM>(entry), 0);
}

LRESULT CBookmarksDialog::OnDoubleClick(int, NMHDR* header, BOOL&)
{
    ShowRowPicture(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
    return 0;
}

LRESULT CBookmarksDialog::OnItemChanged(int, NMHDR* header, BOOL&)
{
    const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
    if (m_selecting) return 0;
    // Item changes include a row losing its selection; only a row gaining selected or focused
    // state shows its picture.
    if ((change->uNewState & (LVIS_SELECTED | LVIS_FOCUSED)) == 0) return 0;
    ShowRowPicture(change->iItem);
    return 0;
}

LRESULT CBookmarksDialog::OnCustomDraw(int, NMHDR* header, BOOL&)
{
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    // Per-row draw notifications are requested at the list's prepaint stage.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const int row = static_cast<int>(draw->nmcd.dwItemSpec);
        if (InRange(row) && !m_snapshot.entries[row]) draw->clrText = GetSysColor(COLOR_GRAYTEXT);
    }
    return CDRF_DODEFAULT;
}

LRESULT CBookmarksDialog::OnGetDisplayInfo(int, NMHDR* header, BOOL&)
{
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
    if ((info->item.mask & LVIF_TEXT) && InRange(info->item.iItem))
        CopyCut(m_snapshot.names[info->item.iItem], info->item.pszText, info->item.cchTextMax);
    return 0;
}

LRESULT CBookmarksDialog::OnGetInfoTip(int, NMHDR* header, BOOL&)
{
    auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(header);
    const CImageEntry* entry = RowEntry(tip->iItem);
    const EntryName name = entry ? entry->CopyName() : EntryName();
    CopyCut(entry ? name.basePath + L"." + name.ExtensionsText() : std::wstring(), tip->pszText, tip->cchTextMax);
    return 0;
}

LRESULT CBookmarksDialog::OnBeginLabelEdit(int, NMHDR* header, BOOL&)
{
    const int row = RowNow(reinterpret_cast<NMLVDISPINFOW*>(header)->item.iItem);
    // Returning TRUE cancels the edit, so a row gone by now or without picture cannot be renamed.
    if (row < 0 || !m_snapshot.entries[row]) return TRUE;
    m_editedName = m_snapshot.names[row];
    // The filter is added once per edit and removed in StopEditFilter; while it is added,
    // PreTranslateMessage passes messages through IsDialogMessageW.
    if (MessageLoop* loop = GetMessageLoop(); loop && !m_filterAdded) {
        loop->AddMessageFilter(this);
        m_filterAdded = true;
    }
    return FALSE;
}

LRESULT CBookmarksDialog::OnEndLabelEdit(int, NMHDR* header, BOOL&)
{
    StopEditFilter();
    // Taking and clearing the name in one step means a second end notification finds nothing to
    // rename.
    const std::optional<std::wstring> edited = std::exchange(m_editedName, std::nullopt);
    const auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
    // A null text means the edit was cancelled; the row's new text comes from the copy
    // RenameBookmark updates, not from the control.
    if (!info->item.pszText || !edited) return 0;
    RenameBookmark(*edited, info->item.pszText);
    return 0;
}

void CBookmarksDialog::RenameBookmark(const std::wstring& edited, const wchar_t* text)
{
    const std::wstring name = Trimmed(text);
    // A name that is empty after trimming is dropped without a beep.
    if (name.empty()) return;
    TakeSnapshotIfChanged();
    const int row = RowOfName(edited);
    CImageEntry* entry = row >= 0 ? m_snapshot.entries[row].Get() : nullptr;
    if (!entry || !m_store.RenameBookmark(edited, name, entry)) {
        PlayMessageBeep(MB_ICONHAND);
        return;
    }
    // The copy is updated by hand so the new name shows at the next tick, and the selected name
    // follows it so the renamed row stays selected.
    m_snapshot.names[row] = name;
    MarkVisibleRowsForRedraw();
    SetSelectedBookmarkName(name.c_str());
}

LRESULT CBookmarksDialog::OnGetEmptyMarkup(int, NMHDR* header, BOOL&)
{
    auto* markup = reinterpret_cast<NMLVEMPTYMARKUP*>(header);
    markup->dwFlags = 0;
    CopyCut(LoadUiString(EmptyListText), markup->szMarkup, static_cast<int>(std::size(markup->szMarkup)));
    return TRUE;
}

LRESULT CBookmarksDialog::OnContextMenu(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (!m_list) return 0;
    const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    LVHITTESTINFO hit{};
    hit.pt = screen;
    ScreenToClient(m_list, &hit.pt);
    // A point on no row hit-tests to -1, which RowNow passes on, so no menu opens.
    const int row = RowNow(ListView_HitTest(m_list, &hit));
    if (row < 0) return 0;
    CImageEntry* entry = m_snapshot.entries[row].Get();
    const UniqueMenu menu(LoadMenuW(GetResourceInstance(), MAKEINTRESOURCEW(BookmarkMenu)));
    HMENU popup = menu ? GetSubMenu(menu.get(), 0) : nullptr;
    if (!popup) return 0;
    SetMenuDefaultItem(popup, ID_SHOW_PICTURE, FALSE);
    // Show and Rename need the picture; Remove is enabled for every bookmark.
    const UINT withPicture = entry ? MF_ENABLED : MF_GRAYED;
    EnableMenuItem(popup, ID_SHOW_PICTURE, MF_BYCOMMAND | withPicture);
    EnableMenuItem(popup, ID_RENAME, MF_BYCOMMAND | withPicture);
    EnableMenuItem(popup, ID_REMOVE, MF_BYCOMMAND | MF_ENABLED);
    // The menu's loop runs the refresh timer and the frame's messages: a card pulled or a folder
    // opened meanwhile changes the rows, so the bookmark is known by its name, not by its row.
    const std::wstring name = m_snapshot.names[row];
    const auto command =
        static_cast<UINT>(TrackPopup(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, m_list));
    // 0 means the menu closed without a choice.
    if (command == 0) return 0;
    TakeSnapshotIfChanged();
    const int chosen = RowOfName(name);
    if (chosen < 0) return 0;
    switch (command) {
    case ID_SHOW_PICTURE:
        ShowRowPicture(chosen);
        break;
    case ID_RENAME:
        // Starts the in-place edit, which goes through OnBeginLabelEdit and its checks.
        SendMessageW(m_list, LVM_EDITLABELW, chosen, 0);
        break;
    case ID_REMOVE:
        RemoveBookmark(name);
        break;
    default:
        break;
    }
    return 0;
}

void CBookmarksDialog::RemoveBookmark(const std::wstring& name)
{
    if (ShowMessageBox(m_hWnd, LoadUiString(RemoveQuestion).c_str(), LoadUiString(RemoveCaption).c_str(),
                       MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    m_store.RemoveBookmarkByName(name);
    // The row count catches up at the next tick through TakeSnapshotIfChanged.
    MarkVisibleRowsForRedraw();
}

LRESULT CBookmarksDialog::OnMouseWheel(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    HWND parent = GetParent(m_hWnd);
    if (!parent) {
        handled = FALSE;
        return 0;
    }
    // Wheel messages, including those the list forwards, go to the parent; without one they fall
    // to later handlers.
    return SendMessageW(parent, message, wParam, lParam);
}

LRESULT CBookmarksDialog::OnClose(WORD, WORD, HWND, BOOL&)
{
    DestroyWindow();
    return 0;
}

LRESULT CBookmarksDialog::OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
{
    // The timer goes first so no tick runs on a half-torn-down dialog; the placement is saved
    // while the window still exists.
    KillTimer(m_hWnd, TIMER_REFRESH);
    StopEditFilter();
    SaveWindowPlacement(m_hWnd, PlacementValue);
    AppSettings::ShowBookmarkList = 0;
    if (m_list) RemoveWindowSubclass(m_list, &ListProc, ListSubclassId);
    m_list = nullptr;
    // Dropping the copy releases its entries together with the window, before the object itself
    // ends.
    m_snapshot = {};
    m_itemCount = 0;
    return 0;
}

void CBookmarksDialog::StopEditFilter()
{
    if (!m_filterAdded) return;
    if (MessageLoop* loop = GetMessageLoop()) loop->RemoveMessageFilter(this);
    m_filterAdded = false;
}

BOOL CBookmarksDialog::PreTranslateMessage(MSG* message)
{
    return m_hWnd && IsDialogMessageW(m_hWnd, message);
}

LRESULT CALLBACK CBookmarksDialog::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR self)
{
    if (message == WM_MOUSEWHEEL) {
        const auto* dialog = reinterpret_cast<CBookmarksDialog*>(self);
        // The list's wheel goes to the dialog and on to its parent instead of scrolling the list.
        return SendMessageW(dialog->m_hWnd, message, wParam, lParam);
    }
    return DefSubclassProc(list, message, wParam, lParam);
}
