/*
 * Implements the floating editors window: a list of the shown picture's companion files above an
 * owner-drawn list of external editors with their icons. Each editor row carries its registry
 * record as row data, so saving walks the rows and writes all of them back. Removing a row reloads
 * the list, which keeps icon indexes in step with rows. Launches are not carried out here: the
 * window checks the rows and posts the editor and file row numbers to the frame. Menu choices are
 * checked again by file path after the popup closes, because the shown picture can change while a
 * menu is open.
 */
#include "Viewer/dialogs/ExternalEditDialog.h"
#include "Framework/ModalSeam.h"
#include "Framework/ResourceModule.h"
#include "Framework/UniqueMenu.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/WindowPlacement.h"
#include "Viewer/dialogs/CompanionFiles.h"
#include "Viewer/dialogs/DialogSkin.h"
#include "Viewer/dialogs/EditorRowText.h"
#include <shellapi.h>
#include <shlobj.h>
#include <windowsx.h>
#undef SubclassWindow
#include <algorithm>

namespace {
// Registry value name under which the placement is saved in OnDestroy and read back in
// OnInitDialog.
constexpr const wchar_t* PlacementValue = L"ExternalEditDlg";
constexpr UINT EditorMenu = 246;
constexpr UINT FileMenu = 247;
constexpr UINT RemoveQuestion = 10187;
constexpr UINT ProgramFilter = 10184;
constexpr UINT ChooseTitle = 10185;
constexpr UINT MessageTitle = 100;
constexpr UINT NoIconProgramIcon = 248;
constexpr int FontTenths = 85;
// Only editor rows below this count get a Ctrl+F label in the editor menu.
constexpr int ShortcutCount = 12;
constexpr COLORREF DarkText = RGB(16, 16, 16);

// Row data of the editor list. EditorRows recovers it with dynamic_cast to write the records back.
struct EditorRowData : ListItemData {
    explicit EditorRowData(EditorRecord value) : record(std::move(value)) {}
    EditorRecord record;
};

// Selects the font into a window DC, measures, then puts the previous font back before the DC is
// released. Callers measure "EM" to size rows and margins.
SIZE TextSize(HWND window, HFONT font, const wchar_t* text)
{
    SIZE size{};
    HDC dc = GetDC(window);
    HGDIOBJ previous = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return size;
}

// The light selection of both lists, on their system window background.
void ApplyLightScheme(COwnerDrawList& list, LONG corner)
{
    // Starts from the list's current scheme, so any entry not set here keeps its value. corner
    // sets both rounding sizes.
    COwnerDrawList::Scheme scheme = list.GetColors();
    scheme[COwnerDrawList::TextColor] = DarkText;
    scheme[COwnerDrawList::SubTextColor] = DarkText;
    scheme[COwnerDrawList::SelectedTextColor] = DarkText;
    scheme[COwnerDrawList::BorderColor] = RGB(199, 240, 253);
    scheme[COwnerDrawList::RoundedFillColor] = RGB(233, 250, 254);
    scheme[COwnerDrawList::GradientTopColor] = RGB(233, 247, 254);
    scheme[COwnerDrawList::SelectionColor] = RGB(178, 231, 250);
    scheme[COwnerDrawList::TextMarginX] = 3;
    scheme[COwnerDrawList::CornerWidth] = corner;
    scheme[COwnerDrawList::CornerHeight] = corner;
    list.SetColors(scheme);
}

// Takes the program's first large icon. If ExtractIconExW does not return exactly one icon, the
// built-in 32x32 icon resource is used. AddEditorRow destroys whichever icon comes back once the
// image list holds its copy.
HICON ProgramIcon(const std::wstring& path)
{
    HICON icon = nullptr;
    if (ExtractIconExW(path.c_str(), 0, &icon, nullptr, 1) == 1 && icon) return icon;
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(NoIconProgramIcon), IMAGE_ICON, 32, 32, 0));
}
}

int CEditorWindowList::RowAt(POINT screen) const
{
    ScreenToClient(m_hWnd, &screen);
    const LRESULT hit = SendMessageW(m_hWnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(screen.x, screen.y));
    // LB_ITEMFROMPOINT puts the row in the low word and sets the high word when the point is
    // outside the client area. Both that case and a row at or past the count give -1.
    if (hit < 0 || HIWORD(hit) != 0) return -1;
    return LOWORD(hit) < RowCount() ? LOWORD(hit) : -1;
}

int CEditorWindowList::SelectedRow() const
{
    // Returns LB_ERR (-1) when no row is selected.
    return static_cast<int>(SendMessageW(m_hWnd, LB_GETCURSEL, 0, 0));
}

int CEditorWindowList::RowCount() const
{
    return static_cast<int>(SendMessageW(m_hWnd, LB_GETCOUNT, 0, 0));
}

LRESULT CEditorWindowList::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // Tells the parent which list the cursor moves over, so the fade can follow. handled is then
    // cleared so the list still processes the move.
    SendMessageW(GetParent(m_hWnd), WM_APP_FLOATING_MOUSE_MOVE, reinterpret_cast<WPARAM>(m_hWnd), 0);
    handled = FALSE;
    return 0;
}

LRESULT CEditorWindowList::OnRightButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(m_hWnd, &point);
    const int row = RowAt(point);
    // Selecting the row under the right click before WM_CONTEXTMENU arrives makes the menu and the
    // selection agree.
    if (row >= 0) SendMessageW(m_hWnd, LB_SETCURSEL, row, 0);
    handled = FALSE;
    return 0;
}

LRESULT CEditorWindowList::OnMouseWheel(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The wheel goes to the dialog, whose own handler passes it on to the frame.
    return SendMessageW(GetParent(m_hWnd), message, wParam, lParam);
}

LRESULT CEditorWindowList::OnContextMenu(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Nothing happens without a callback. The dialog's constructor sets one for each list.
    if (showMenu) showMenu(RowAt(screen), screen);
    return 0;
}

// Each list's menu callback captures this. The lists are members, so neither outlives the dialog.
CExternalEditDialog::CExternalEditDialog(std::function<EntryRef()> currentEntry, const HWND* frame)
    : m_currentEntry(std::move(currentEntry)), m_frame(frame)
{
    m_editors.showMenu = [this](int row, POINT screen) { ShowEditorMenu(row, screen); };
    m_files.showMenu = [this](int row, POINT screen) { ShowFileMenu(row, screen); };
}

// Order matters here. The fonts exist before the lists are measured, the file list's row height is
// measured with a throwaway row before RefreshFileList fills it, and Layout runs only once both
// lists are subclassed.
LRESULT CExternalEditDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    // Fully transparent: the fade brings the window in.
    m_fade.Reset(m_hWnd);
    // Alpha 0 keeps the layered window invisible until the fade raises it.
    SetLayeredWindowAttributes(m_hWnd, 0, 0, LWA_ALPHA);
    HDC dc = GetDC(m_hWnd);
    // The 161 by 202 size at 96 DPI is scaled to the screen; at 192 DPI it becomes 322 by 404.
    const int width = MulDiv(161, GetDeviceCaps(dc, LOGPIXELSX), 96);
    const int height = MulDiv(202, GetDeviceCaps(dc, LOGPIXELSY), 96);
    ReleaseDC(m_hWnd, dc);
    RECT client{};
    GetClientRect(*m_frame, &client);
    MapWindowPoints(*m_frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
    // Default spot: 8 pixels in from the right of the frame's client area, centred vertically. A
    // saved placement restored next overrides it.
    SetWindowPos(m_hWnd, nullptr, client.right - 8 - width, (client.top + client.bottom) / 2 - height / 2, width,
                 height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS | SWP_SHOWWINDOW);
    RestoreWindowPlacement(m_hWnd, PlacementValue);

    m_fileFont.reset(CreateSkinFont(m_hWnd, FontTenths, FW_NORMAL));
    m_detailFont.reset(CreateSkinFont(m_hWnd, FontTenths, FW_NORMAL));
    m_titleFont.reset(CreateSkinFont(m_hWnd, FontTenths, FW_BOLD));
    const SIZE detail = TextSize(m_hWnd, m_detailFont.get(), L"EM");
    const SIZE title = TextSize(m_hWnd, m_titleFont.get(), L"EM");

    m_files.SubclassWindow(GetDlgItem(m_hWnd, IDC_FILE_LIST));
    ApplyLightScheme(m_files, 5);
    m_files.SetFont(m_fileFont.get());
    // A single placeholder row lets LB_GETITEMRECT report the row height for this font. The row is
    // cleared once measured.
    m_files.AddItem({0, ListItemInfo::Text | ListItemInfo::Format, 0, DT_WORDBREAK | DT_NOPREFIX, L"EM"});
    RECT row{};
    SendMessageW(m_files.m_hWnd, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    // Room for three file rows plus one pixel: rows of 17 pixels give 52.
    m_fileListHeight = 3 * (row.bottom - row.top) + 1;
    // Two thirds of the sizing frame's height for both edges, rounded down: a frame of 4 gives (8
    // + 1) / 3 = 3.
    m_gap = (GetSystemMetrics(SM_CYSIZEFRAME) * 2 + 1) / 3;
    SendMessageW(m_files.m_hWnd, LB_RESETCONTENT, 0, 0);

    m_editors.SubclassWindow(GetDlgItem(m_hWnd, IDC_EDITOR_LIST));
    ApplyLightScheme(m_editors, 8);
    COwnerDrawList::Scheme scheme = m_editors.GetColors();
    scheme[COwnerDrawList::RowMarginX] = 0;
    scheme[COwnerDrawList::RowMarginY] = 1;
    // Title and detail text are indented half an em. The detail line sits a quarter of a title
    // line below the title.
    scheme[COwnerDrawList::TextMarginX] = title.cx / 2;
    scheme[COwnerDrawList::SubTextInset] = title.cx / 2;
    scheme[COwnerDrawList::SubTextOffset] = title.cy / 4;
    m_editors.SetColors(scheme);
    m_editors.SetFont(m_detailFont.get());
    // The list keeps two fonts: SetFont takes the detail font, and WM_SETFONT sets the bold title
    // font as the window font.
    SendMessageW(m_editors.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_titleFont.get()), TRUE);
    // Row height is the detail line, a title line and a quarter title line, plus 18 pixels. It is
    // at least 36, so a 32-pixel icon fits: lines of 14 give 14 + 3 + 14 + 18 = 49.
    SendMessageW(m_editors.m_hWnd, LB_SETITEMHEIGHT, 0, std::max<LONG>(36, detail.cy + title.cy / 4 + title.cy + 18));

    // 32-pixel colour icons, with room for 16 at first and growth by one.
    m_icons = ImageList_Create(32, 32, ILC_COLOR32, 16, 1);
    m_editors.SetImageList(m_icons);
    LoadEditors();
    // Selects the first editor. With no editors LB_SETCURSEL fails and nothing is selected.
    SendMessageW(m_editors.m_hWnd, LB_SETCURSEL, 0, 0);
    Layout();
    RefreshFileList();
    return TRUE;
}

void CExternalEditDialog::Layout()
{
    // WM_SIZE can arrive before the lists are subclassed, when they have no handles yet.
    if (!m_files.m_hWnd || !m_editors.m_hWnd) return;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS;
    SetWindowPos(m_files.m_hWnd, nullptr, 0, 0, client.right, m_fileListHeight, flags);
    const int top = m_fileListHeight + m_gap;
    // The editor list takes what is left below the gap, clamped to zero height in a short window.
    SetWindowPos(m_editors.m_hWnd, nullptr, 0, top, client.right, std::max<LONG>(0, client.bottom - top), flags);
}

LRESULT CExternalEditDialog::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    Layout();
    return 0;
}

LRESULT CExternalEditDialog::OnMouseWheel(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    return SendMessageW(*m_frame, message, wParam, lParam);
}

LRESULT CExternalEditDialog::OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
{
    // Clears ShowExternalEditors. The image list is detached from the editor list before it is
    // destroyed, so the list never draws from a freed list.
    m_fade.Reset(m_hWnd);
    SaveWindowPlacement(m_hWnd, PlacementValue);
    AppSettings::ShowExternalEditors = 0;
    m_editors.SetImageList(nullptr);
    if (m_icons) ImageList_Destroy(m_icons);
    m_icons = nullptr;
    return 0;
}

void CExternalEditDialog::LoadEditors()
{
    // Icons and rows are rebuilt together from the registry, so icon i belongs to row i again.
    ImageList_RemoveAll(m_icons);
    SendMessageW(m_editors.m_hWnd, LB_RESETCONTENT, 0, 0);
    for (EditorRecord& editor : LoadEditorRecords()) AddEditorRow(editor.path, editor.flags);
}

void CExternalEditDialog::AddEditorRow(const std::wstring& path, DWORD flags)
{
    // Empty paths add neither an icon nor a row.
    if (path.empty()) return;
    if (HICON icon = ProgramIcon(path)) {
        ImageList_AddIcon(m_icons, icon);
        DestroyIcon(icon);
    }
    const EditorRowText text = MakeEditorRowText(path);
    ListItemInfo info;
    info.item = m_editors.RowCount();
    info.mask = ListItemInfo::Text | ListItemInfo::SubText | ListItemInfo::Image | ListItemInfo::Style |
                ListItemInfo::Format | ListItemInfo::Data;
    info.style = ListItemInfo::RoundedSelection;
    info.format = DT_WORDBREAK | DT_NOPREFIX;
    info.text = text.title;
    info.subText = text.detail;
    // The image index is the row number. This matches the icon just appended while the image list
    // holds one icon per earlier row.
    info.image = info.item;
    m_editors.AddItem(info, std::make_unique<EditorRowData>(EditorRecord{flags, path}));
}

std::vector<EditorRecord> CExternalEditDialog::EditorRows() const
{
    std::vector<EditorRecord> rows;
    for (int row = 0; row < m_editors.RowCount(); ++row) {
        ListItemInfo info;
        info.item = row;
        info.mask = ListItemInfo::Data;
        // Rows whose data is missing or is not EditorRowData are skipped.
        if (m_editors.GetItem(info))
            if (const auto* data = dynamic_cast<const EditorRowData*>(info.data)) rows.push_back(data->record);
    }
    return rows;
}

void CExternalEditDialog::SaveEditors() const
{
    SaveEditorRecords(EditorRows());
}

LRESULT CExternalEditDialog::OnEditorAdd(UINT, WPARAM path, LPARAM, BOOL&)
{
    // wParam points at the chosen path and is only valid during the send. A new editor starts with
    // flags 0 and is saved at once.
    if (!path) return 0;
    AddEditorRow(reinterpret_cast<const wchar_t*>(path), 0);
    SaveEditors();
    return 0;
}

LRESULT CExternalEditDialog::OnEditorRemove(UINT, WPARAM row, LPARAM, BOOL&)
{
    // WPARAM is unsigned, so a row of -1 is also out of range and ignored.
    if (row >= static_cast<WPARAM>(m_editors.RowCount())) return 0;
    SendMessageW(m_editors.m_hWnd, LB_DELETESTRING, row, 0);
    SaveEditors();
    // Saves the remaining rows first, then reloads so icons are rebuilt to match. The selection
    // stays at the same position, or moves up when there is no row there: removing row 3 of rows 0
    // to 3 selects row 2.
    LoadEditors();
    if (SendMessageW(m_editors.m_hWnd, LB_SETCURSEL, row, 0) == LB_ERR && row > 0)
        SendMessageW(m_editors.m_hWnd, LB_SETCURSEL, row - 1, 0);
    return 0;
}

LRESULT CExternalEditDialog::OnEditorChanged(UINT, WPARAM row, LPARAM, BOOL&)
{
    // Only an existing row leads to a save, which writes every row as it stands.
    if (row < static_cast<WPARAM>(m_editors.RowCount())) SaveEditors();
    return 0;
}

void CExternalEditDialog::LaunchByShortcut(int editor)
{
    // While the window is closed there are no rows to check, so the frame gets the editor with
    // file 0.
    if (!IsWindow()) {
        PostMessageW(*m_frame, WM_APP_LAUNCH_EDITOR, static_cast<WPARAM>(editor), 0);
        return;
    }
    const int file = m_files.SelectedRow();
    if (editor < 0 || editor >= m_editors.RowCount() || file < 0) {
        PlayMessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // Posted, so the frame starts the launch after this call returns.
    PostMessageW(*m_frame, WM_APP_LAUNCH_EDITOR, static_cast<WPARAM>(editor), file);
}

LRESULT CExternalEditDialog::OnLaunchEditor(UINT, WPARAM editor, LPARAM, BOOL&)
{
    LaunchByShortcut(static_cast<int>(editor));
    return 0;
}

// The file row comes from the message and the editor from the current selection. Both must exist,
// or there is only a beep.
LRESULT CExternalEditDialog::OnLaunchFromList(UINT, WPARAM file, LPARAM, BOOL&)
{
    const int editor = m_editors.SelectedRow();
    if (file >= static_cast<WPARAM>(m_files.RowCount()) || editor < 0) {
        PlayMessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    PostMessageW(*m_frame, WM_APP_LAUNCH_EDITOR_FROM_LIST, static_cast<WPARAM>(editor), static_cast<LPARAM>(file));
    return 0;
}

LRESULT CExternalEditDialog::OnProperties(UINT, WPARAM file, LPARAM, BOOL&)
{
    if (file >= static_cast<WPARAM>(m_files.RowCount())) return 0;
    const std::wstring path = CompanionFilePath(m_currentEntry().Get(), static_cast<size_t>(m_files.SelectedRow()));
    if (path.empty()) return 0;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // SEE_MASK_INVOKEIDLIST with the "properties" verb opens the shell's property sheet for the
    // file.
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.lpVerb = L"properties";
    info.lpFile = path.c_str();
    info.nShow = SW_SHOWNORMAL;
    ExecuteWithShell(&info);
    return 0;
}

LRESULT CExternalEditDialog::OnDoubleClick(WORD, WORD, HWND, BOOL&)
{
    // A double click in either list starts the selected editor on the selected file.
    LaunchByShortcut(m_editors.SelectedRow());
    return 0;
}

LRESULT CExternalEditDialog::OnClose(WORD, WORD, HWND, BOOL&)
{
    // IDOK and IDCANCEL both destroy the window, and OnDestroy then saves its placement.
    DestroyWindow();
    return 0;
}

void CExternalEditDialog::RefreshFileList()
{
    if (!m_files.m_hWnd) return;
    // The row number is kept across the reset, not the file name.
    const int selected = m_files.SelectedRow();
    SendMessageW(m_files.m_hWnd, LB_RESETCONTENT, 0, 0);
    const std::vector<std::wstring> names = CompanionFileNames(m_currentEntry().Get());
    for (const std::wstring& name : names)
        m_files.AddItem({m_files.RowCount(), ListItemInfo::Text | ListItemInfo::Format, 0, DT_WORDBREAK | DT_NOPREFIX, name});
    if (names.empty()) return;
    // A remembered row past the new list makes LB_SETCURSEL fail, so row 0 is chosen instead: row
    // 2 on a picture with two files becomes 0.
    if (selected < 0 || SendMessageW(m_files.m_hWnd, LB_SETCURSEL, selected, 0) == LB_ERR)
        SendMessageW(m_files.m_hWnd, LB_SETCURSEL, 0, 0);
}

std::wstring CExternalEditDialog::FilePath(int row) const
{
    return row < 0 ? std::wstring() : CompanionFilePath(m_currentEntry().Get(), static_cast<size_t>(row));
}

int CExternalEditDialog::FileRow(const std::wstring& path) const
{
    if (path.empty()) return -1;
    const EntryRef entry = m_currentEntry();
    // Compares paths built from the picture shown now, so a row found here belongs to the current
    // picture.
    for (int row = 0; row < m_files.RowCount(); ++row)
        if (CompanionFilePath(entry.Get(), static_cast<size_t>(row)) == path) return row;
    return -1;
}

void CExternalEditDialog::SendDisabled(UINT message, WPARAM wParam)
{
    // SendMessageW runs the handler before returning, so the window stays disabled for exactly
    // that handler's run.
    EnableWindow(m_hWnd, FALSE);
    SendMessageW(m_hWnd, message, wParam, 0);
    EnableWindow(m_hWnd, TRUE);
}

void CExternalEditDialog::ShowEditorMenu(int row, POINT screen)
{
    const UniqueMenu menu(LoadMenuW(GetResourceInstance(), MAKEINTRESOURCEW(EditorMenu)));
    HMENU popup = menu ? GetSubMenu(menu.get(), 0) : nullptr;
    if (!popup) return;
    SetMenuDefaultItem(popup, ID_OPEN_WITH_EDITOR, FALSE);
    // Row -1 means the right click missed every row. Then only Add stays enabled.
    if (row >= 0) {
        wchar_t text[260]{};
        GetMenuStringW(popup, ID_OPEN_WITH_EDITOR, text, static_cast<int>(std::size(text)), MF_BYCOMMAND);
        // Row 0 reads Ctrl+F1. The label is cut to the buffer's 259 characters. Rows from 12 on
        // keep the plain label.
        std::wstring label = std::wstring(text) + L"\tCtrl+F" + std::to_wstring(row + 1);
        label.resize(std::min<size_t>(label.size(), std::size(text) - 1));
        if (row < ShortcutCount) ModifyMenuW(popup, ID_OPEN_WITH_EDITOR, MF_BYCOMMAND | MF_STRING, ID_OPEN_WITH_EDITOR, label.c_str());
    }
    const bool hasRow = row >= 0;
    // Opening needs both an editor row and a selected file.
    EnableMenuItem(popup, ID_OPEN_WITH_EDITOR, MF_BYCOMMAND | (hasRow && m_files.SelectedRow() >= 0 ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(popup, ID_ADD_EDITOR, MF_BYCOMMAND | MF_ENABLED);
    EnableMenuItem(popup, ID_REMOVE_EDITOR, MF_BYCOMMAND | (hasRow ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(popup, ID_CHANGE_EDITOR, MF_BYCOMMAND | (hasRow ? MF_ENABLED : MF_GRAYED));
    DeleteMenu(popup, 4, MF_BYPOSITION);
    // The second call removes what was position 5, so two items go.
    DeleteMenu(popup, 4, MF_BYPOSITION);
    // The path is taken before the menu loop, while it still names the selected file of the
    // picture the user saw.
    const std::wstring file = FilePath(m_files.SelectedRow());
    switch (static_cast<UINT>(TrackPopup(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, m_editors.m_hWnd))) {
    case ID_OPEN_WITH_EDITOR:
        // Launches only if that file is still the selected row of the picture shown now.
        if (const int fileRow = FileRow(file); fileRow >= 0 && fileRow == m_files.SelectedRow())
            SendDisabled(WM_APP_LAUNCH_EDITOR, static_cast<WPARAM>(row));
        break;
    case ID_ADD_EDITOR:
        AddEditor();
        break;
    case ID_REMOVE_EDITOR:
        if (ShowMessageBox(m_editors.m_hWnd, LoadUiString(RemoveQuestion).c_str(), LoadUiString(MessageTitle).c_str(),
                           MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
            SendMessageW(m_hWnd, WM_APP_EDITOR_REMOVE, static_cast<WPARAM>(row), 0);
        break;
    case ID_CHANGE_EDITOR:
        // Change only writes the rows back as they stand.
        SendMessageW(m_hWnd, WM_APP_EDITOR_CHANGED, static_cast<WPARAM>(row), 0);
        break;
    default:
        break;
    }
}

// The clicked row's path is taken before the menu and found again afterwards. If the shown picture
// no longer has that file, every choice is dropped.
void CExternalEditDialog::ShowFileMenu(int row, POINT screen)
{
    const UniqueMenu menu(LoadMenuW(GetResourceInstance(), MAKEINTRESOURCEW(FileMenu)));
    HMENU popup = menu ? GetSubMenu(menu.get(), 0) : nullptr;
    if (!popup) return;
    SetMenuDefaultItem(popup, ID_OPEN_WITH_EDITOR, FALSE);
    const bool hasRow = row >= 0;
    EnableMenuItem(popup, ID_OPEN_WITH_EDITOR,
                   MF_BYCOMMAND | (hasRow && m_editors.SelectedRow() >= 0 ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(popup, ID_FILE_PROPERTIES, MF_BYCOMMAND | (hasRow ? MF_ENABLED : MF_GRAYED));
    const std::wstring file = FilePath(row);
    const auto command =
        static_cast<UINT>(TrackPopup(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, m_files.m_hWnd));
    // The row is looked up again, because the slideshow may have moved on while the menu was open.
    const int fileRow = FileRow(file);
    if (fileRow < 0) return;
    switch (command) {
    case ID_OPEN_WITH_EDITOR:
        SendDisabled(WM_APP_LAUNCH_EDITOR_FROM_LIST, static_cast<WPARAM>(fileRow));
        break;
    case ID_FILE_PROPERTIES:
        SendDisabled(WM_APP_EDITOR_PROPERTIES, static_cast<WPARAM>(fileRow));
        break;
    default:
        break;
    }
}

void CExternalEditDialog::AddEditor()
{
    wchar_t folder[MAX_PATH]{};
    // The chooser opens in the Program Files folder.
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder);
    std::wstring filter = LoadUiString(ProgramFilter);
    // The UI string separates filter parts with '|'. The dialog needs NUL separators and one extra
    // NUL to end the list.
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    filter.push_back(L'\0');
    const std::wstring title = LoadUiString(ChooseTitle);
    wchar_t chosen[EditorPathCapacity]{};
    OPENFILENAMEW request{};
    request.lStructSize = sizeof(request);
    request.hwndOwner = GetActiveWindow();
    request.lpstrFilter = filter.c_str();
    request.lpstrFile = chosen;
    request.nMaxFile = static_cast<DWORD>(std::size(chosen));
    request.lpstrInitialDir = folder;
    request.lpstrTitle = title.c_str();
    request.lpstrDefExt = L".exe";
    request.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
    // The window is disabled while the chooser runs and enabled again after any outcome.
    EnableWindow(m_hWnd, FALSE);
    // chosen is a local buffer, so the path is sent rather than posted, and OnEditorAdd uses it
    // before this returns.
    if (ChooseFileToOpen(&request)) SendMessageW(m_hWnd, WM_APP_EDITOR_ADD, reinterpret_cast<WPARAM>(chosen), 0);
    EnableWindow(m_hWnd, TRUE);
}
