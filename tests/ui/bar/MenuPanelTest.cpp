/*
 * Checks the menu panel that the frame opens on its menu command: where it opens, how that command
 * and Escape toggle it, that its buttons carry tooltips and deliver their commands to the frame
 * when clicked, that a press dragged off a button sends nothing, that two commands only raise
 * message boxes, and that messages sent to the panel reach the frame. Commands are seen through a
 * thread hook that records WM_COMMAND ids sent to the frame window. Messages passed on are seen by
 * subclassing the frame. Each test sets s_frame and clears s_commands before hooking, and unhooks
 * before checking.
 */
#include "tests/ui/PanelFixture.h"
#include "Framework/ModalSeam.h"
#include "tests/support/MessageBoxRecorder.h"
#include "Viewer/core/LanguageLibrary.h"
#include <algorithm>
#include <commctrl.h>

namespace {
// The frame with its menu panel; the commands of the panel are recorded where they reach the frame.
class MenuPanelTest : public PanelWindowTest {
protected:
    CMenuPanelDlg& Panel() { return m_frame.ViewToggles().MenuPanel(); }

    // WH_CALLWNDPROC sees each sent message before the target's window procedure does, with lParam
    // pointing at a CWPSTRUCT. Only HC_ACTION calls carry a message, and only those aimed at the
    // frame are recorded. Every call is handed on so that other hooks still run.
    static LRESULT CALLBACK Record(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == WM_COMMAND && call->hwnd == s_frame)
            s_commands.push_back(LOWORD(call->wParam));
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    // Static because a hook procedure gets no object. The fixture never resets these, so each test
    // sets them itself before hooking.
    static inline HWND s_frame = nullptr;
    static inline std::vector<int> s_commands;
};

// Asks the button's tooltip for the tool owned by the button's parent and keyed by the button's
// window handle. When there is no such tool the zeroed buffer stays empty, so the result is an
// empty string. Texts longer than the 128-character buffer come back cut short.
std::wstring ToolTipText(const CSkinImageButton& button)
{
    wchar_t text[128]{};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetParent(button.m_hWnd);
    tool.uId = reinterpret_cast<UINT_PTR>(button.m_hWnd);
    tool.lpszText = text;
    SendMessageW(button.ToolTip(), TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
    return text;
}
}

TEST_F(MenuPanelTest, TheMenuCommandOpensThePanelAtTheViewsLowerLeftAndClosesIt)
{
    // The first command creates and shows the panel with its left and bottom edges on the view's.
    // The second command hides it again.
    Command(ID_MENU_PANEL);
    ASSERT_TRUE(Panel().IsWindow());
    EXPECT_TRUE(IsWindowVisible(Panel().m_hWnd));
    const RECT view = ViewRect();
    const RECT panel = WindowRect(Panel().m_hWnd);
    EXPECT_EQ(view.left, panel.left);
    EXPECT_EQ(view.bottom, panel.bottom);
    Command(ID_MENU_PANEL);
    EXPECT_FALSE(IsWindowVisible(Panel().m_hWnd));
    // Escape does the same while it does not close the viewer.
    AppSettings::EnableExitFromEscapeKey = 0;
    // The panel was hidden by the second command, so Escape shows it again here.
    Command(ID_ESCAPE);
    EXPECT_TRUE(IsWindowVisible(Panel().m_hWnd));
}

TEST_F(MenuPanelTest, SixButtonsSendTheirCommandsToTheFrameAndNameThemInTooltips)
{
    Command(ID_MENU_PANEL);
    // Any message box, modal dialog or folder browser a button opens is answered at once with
    // cancel, so the clicks below return without waiting for input.
    ScopedModalSeam seam(ModalSeam{.messageBox = [](HWND, const wchar_t*, const wchar_t*, UINT) { return IDCANCEL; },
                                   .modalDialog = [](HINSTANCE, UINT, HWND, DLGPROC, LPARAM) -> INT_PTR { return IDCANCEL; },
                                   .browseForFolder = [](HWND, const wchar_t*, UINT, const wchar_t*, std::wstring&) {
                                       return false;
                                   }});
    s_frame = m_frame.m_hWnd;
    s_commands.clear();
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &Record, nullptr, GetCurrentThreadId());
    std::vector<int> expected;
    // Button i belongs to kControls[i], and its tooltip is the UI string 10155 + i.
    for (size_t i = 0; i < CMenuPanelDlg::kControls.size(); ++i) {
        const int control = CMenuPanelDlg::kControls[i];
        if (control == ID_APP_EXIT) continue;  // the frame would close
        CSkinImageButton& button = Panel().Button(i);
        ASSERT_TRUE(button.IsWindow());
        EXPECT_EQ(LoadUiString(10155 + static_cast<UINT>(i)), ToolTipText(button));
        // A press and release at (5, 5) fall inside the button. IsPressed must hold between them,
        // and the release completes the click that sends the command.
        SendMessageW(button.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        EXPECT_TRUE(button.IsPressed());
        SendMessageW(button.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        expected.push_back(control);
    }
    UnhookWindowsHookEx(hook);
    // Commands that open dialogs or folders are answered by the seam; only that they arrived counts here.
    for (int control : expected)
        EXPECT_NE(s_commands.end(), std::find(s_commands.begin(), s_commands.end(), control)) << control;
    // The tooltip of the button at index 5, which uses string 10160 (10155 + 5), is checked
    // outside the loop. It is covered even if the loop skipped that button as ID_APP_EXIT.
    EXPECT_EQ(LoadUiString(10160), ToolTipText(Panel().Button(5)));
}

TEST_F(MenuPanelTest, APressDraggedOffTheButtonLooksReleasedAndSendsNothing)
{
    Command(ID_MENU_PANEL);
    CSkinImageButton& button = Panel().Button(0);
    // At 96 DPI the panel's images are used as they are.
    EXPECT_FALSE(button.OwnsImage(CSkinImageButton::ImageNormal));
    SendMessageW(button.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The mouse moves to x = -50 with the button still held, which is outside the button. The
    // button must show as released.
    SendMessageW(button.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-50, 5));
    EXPECT_FALSE(button.IsPressed());
    s_frame = m_frame.m_hWnd;
    s_commands.clear();
    // The hook is installed only around the release, so only a command sent by that release would
    // be recorded.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &Record, nullptr, GetCurrentThreadId());
    SendMessageW(button.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(-50, 5));
    UnhookWindowsHookEx(hook);
    EXPECT_TRUE(s_commands.empty());
}

TEST_F(MenuPanelTest, PublishAndKeywordsOnlyAnnounceThemselves)
{
    // The recorder keeps each message box call in order, with its caption, text and type.
    MessageBoxRecorder boxes;
    Command(ID_PUBLISH);
    Command(ID_KEYWORDS_IPTC);
    ASSERT_EQ(2u, boxes.calls.size());
    EXPECT_EQ(L"Publish", boxes.calls[0].caption);
    EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(L"No publishing plug-in currently installed."));
    EXPECT_EQ(L"Keywords/IPTC", boxes.calls[1].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONASTERISK), boxes.calls[1].type);
}

namespace {
LRESULT CALLBACK RecordMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    // data is the vector whose address was given to SetWindowSubclass. Every message is passed on,
    // so the frame still behaves as usual.
    reinterpret_cast<std::vector<UINT>*>(data)->push_back(message);
    return DefSubclassProc(window, message, wParam, lParam);
}
}

TEST_F(MenuPanelTest, EveryCommandAndNotificationOfThePanelGoesOnToTheFrame)
{
    Command(ID_MENU_PANEL);
    ASSERT_TRUE(Panel().IsWindow());
    std::vector<UINT> seen;
    SetWindowSubclass(m_frame.m_hWnd, &RecordMessages, 1, reinterpret_cast<DWORD_PTR>(&seen));
    HWND button = Panel().Button(0).m_hWnd;
    // The header's idFrom and each wParam use the same control id, 1010. Each message is sent
    // straight to the panel, and the frame must then see a message with that same id.
    NMHDR header{button, 1010, NM_CUSTOMDRAW};
    DRAWITEMSTRUCT drawn{};
    MEASUREITEMSTRUCT measured{};
    HDC dc = GetDC(button);
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {WM_NOTIFY, 1010, reinterpret_cast<LPARAM>(&header)},
        {WM_DRAWITEM, 1010, reinterpret_cast<LPARAM>(&drawn)},
        {WM_MEASUREITEM, 1010, reinterpret_cast<LPARAM>(&measured)},
        {WM_HSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(button)},
        {WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(button)},
        {WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(button)},
        {WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 1010), 0},
    };
    for (const auto& c : cases) {
        // The list is cleared for each case, so a match can only come from this send.
        seen.clear();
        SendMessageW(Panel().m_hWnd, c.message, c.wParam, c.lParam);
        EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), c.message)) << std::hex << c.message;
    }
    ReleaseDC(button, dc);
    // The subclass is removed before the stack vector `seen` goes out of scope.
    RemoveWindowSubclass(m_frame.m_hWnd, &RecordMessages, 1);
}
