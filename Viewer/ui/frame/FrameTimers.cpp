/*
 * Carries out the frame's timer and tray handlers. Most timers here are one-shot: the handler
 * kills the timer first and then acts. The tick and the device poll keep running. The tick brings
 * the status line, the slider's range and, every 100 ticks, the cache window up to date. A watched
 * file's path waits in m_deferredOpenPath until a short timer passes it to the engine and posts
 * the "next" command. The update notice adds a tray icon whose click removes it and opens the
 * downloads page with the running version.
 */
#include "Viewer/ui/frame/FrameTimers.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/core/OsVersion.h"
#include "Viewer/core/VersionInfo.h"
#include "Viewer/ui/frame/MainFrame.h"
#include <cwchar>

namespace {
constexpr UINT kTrayIconId = 1;
constexpr UINT kTickMilliseconds = 250;
// At 250 ms a tick, 100 ticks is one cache adjustment every 25 seconds.
constexpr uint32_t kTicksPerCacheAdjustment = 100;
constexpr UINT kDeferredOpenMilliseconds = 50;
constexpr UINT kNoticeTipString = 10053;
constexpr UINT kNoticeTitleString = 10052;
constexpr UINT kNoticeInvitationString = 10054;
constexpr wchar_t kDownloadsPage[] = L"https://lumenfold.brenholt.example/downloads";
// Variants of the "next" command (its lParam) that the timers post.
constexpr LPARAM kNextByPendingName = -2;
constexpr LPARAM kNextSlideshowStep = -3;
constexpr LPARAM kNextPlain = 0;

// Copies text into a fixed field, cut to fit.
template <size_t N>
void CopyField(wchar_t (&field)[N], const std::wstring& text)
{
    // _TRUNCATE cuts a text that is too long to fit the field (N - 1 characters plus a null)
    // instead of failing.
    wcsncpy_s(field, text.c_str(), _TRUNCATE);
}
}

NOTIFYICONDATAW BuildUpdateNotice(HWND frame, HICON icon, const std::wstring& description)
{
    NOTIFYICONDATAW notice{};
    notice.cbSize = sizeof(notice);
    notice.hWnd = frame;
    notice.uID = kTrayIconId;
    notice.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    notice.uCallbackMessage = WM_APP_TRAY_NOTIFY;
    notice.hIcon = icon;
    CopyField(notice.szTip, LoadUiString(kNoticeTipString));
    std::wstring balloon = L"\r\n";
    // For example, the description "Faster loading" gives "\r\nFaster loading\r\n\r\n" followed by
    // the invitation; with no description, only the leading line break comes before it.
    if (!description.empty()) balloon += description + L"\r\n\r\n";
    CopyField(notice.szInfo, balloon + LoadUiString(kNoticeInvitationString));
    CopyField(notice.szInfoTitle, LoadUiString(kNoticeTitleString));
    notice.uVersion = NOTIFYICON_VERSION;
    // The large balloon icon is asked for only on Vista or later.
    notice.dwInfoFlags = NIIF_INFO | (IsVistaOrLater() ? NIIF_LARGE_ICON : 0);
    return notice;
}

std::wstring UpdatePageAddress()
{
    WORD major = 0, minor = 0, build = 0, revision = 0;
    GetAppVersion(&major, &minor, &build, &revision, nullptr, 0, nullptr);
    wchar_t query[64]{};
    swprintf_s(query, L"?curver=%d.%d.%d.%d", major, minor, build, revision);
    return std::wstring(kDownloadsPage) + query;
}

void CFrameTimers::StartTick()
{
    SetTimer(m_frame.m_hWnd, TIMER_FRAME_TICK, kTickMilliseconds, nullptr);
}

void CFrameTimers::RemoveTrayIcon()
{
    if (!m_trayIconShown) return;
    // Cleared before the call; NIM_DELETE finds the icon by the window and the ID alone.
    m_trayIconShown = false;
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = m_frame.m_hWnd;
    icon.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &icon);
}

LRESULT CFrameTimers::OnTimer(UINT, WPARAM timer, LPARAM, BOOL&)
{
    LastActivityCode = 258.0;
    HWND frame = m_frame.m_hWnd;
    switch (timer) {
    case TIMER_FRAME_NOTICE:
        KillTimer(frame, TIMER_FRAME_NOTICE);
        ShowUpdateNotice();
        break;
    case TIMER_FRAME_TICK:
        Tick();
        break;
    case TIMER_FRAME_RAISE:
        RaiseFrame();
        break;
    case TIMER_FRAME_DEFERRED_OPEN:
        OpenDeferredFile();
        break;
    case TIMER_FRAME_SLIDESHOW:
        LastActivityCode = 258.15;
        // An emptied list keeps the slideshow waiting for pictures rather than ending it.
        if (m_frame.Engine().IsListEmpty()) break;
        KillTimer(frame, TIMER_FRAME_SLIDESHOW);
        PostNext(kNextSlideshowStep);
        break;
    case TIMER_FRAME_AUTO_ADVANCE:
        LastActivityCode = 258.16;
        KillTimer(frame, TIMER_FRAME_AUTO_ADVANCE);
        PostNext(kNextPlain);
        break;
    case TIMER_FRAME_BAR_HIDE:
        LastActivityCode = 258.17;
        KillTimer(frame, TIMER_FRAME_BAR_HIDE);
        m_frame.ViewToggles().HideMenuPanel();
        // The menu panel and the slider popup go first, then the bar if the cursor is outside it.
        m_frame.Slider().HideSliderPopup();
        HideBarIfCursorOutside();
        break;
    case TIMER_FRAME_DEVICE_POLL:
        m_frame.Modes().PollDevices();
        break;
    case TIMER_FRAME_RECENTLY_WOKEN:
        LastActivityCode = 258.18;
        KillTimer(frame, TIMER_FRAME_RECENTLY_WOKEN);
        m_frame.OpenRequests().EndWakeUpGuard();
        break;
    default:
        LastActivityCode = 258.99;
        break;
    }
    return 0;
}

// A bar that hides itself goes when the cursor is not on it; the frame's flag follows the window.
void CFrameTimers::HideBarIfCursorOutside()
{
    HWND bar = m_frame.ControlBar().m_hWnd;
    if (!bar || !IsWindow(bar)) return;
    if (AppSettings::AutoHideTaskbar && IsWindowVisible(bar)) {
        POINT cursor{};
        GetCursorPos(&cursor);
        RECT place{};
        GetWindowRect(bar, &place);
        if (!PtInRect(&place, cursor)) {
            HWND view = m_frame.View().m_hWnd;
            // The focus moves to the view before the bar is hidden, so it is not left in a hidden
            // window.
            if (view && GetFocus() != view) SetFocus(view);
            ShowWindow(bar, SW_HIDE);
        }
    }
    // Runs even when the bar does not hide itself, so the flag always matches the window.
    m_frame.SetBarVisible(IsWindowVisible(bar) != FALSE);
}

void CFrameTimers::ShowUpdateNotice()
{
    // Without the flag, no notice is built or shown.
    if (!AppSettings::NewVersionAvailable.load(std::memory_order_acquire)) return;
    LastActivityCode = 258.1;
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kFrameResourceId));
    NOTIFYICONDATAW notice =
        BuildUpdateNotice(m_frame.m_hWnd, icon, std::wstring(AppSettings::NewVersionDescription.Get().View()));
    LastActivityCode = 258.3;
    // The flag is set only when the add succeeds, so RemoveTrayIcon deletes only an icon that was
    // added.
    if (Shell_NotifyIconW(NIM_ADD, &notice)) m_trayIconShown = true;
    LastActivityCode = 258.4;
}

void CFrameTimers::Tick()
{
    LastActivityCode = 258.5;
    CImageEngine& engine = m_frame.Engine();
    // The whole tick is skipped while the engine is removing an entry.
    if (engine.IsRemovingEntry()) return;
    LastActivityCode = 258.6;
    // Read before GoToTargetName, because that call may clear the pending name.
    const bool namePending = engine.HasTargetName();
    const EntryRef named = engine.GoToTargetName(0, false);
    // The named file has just been listed: it takes the place of the picture listed before it.
    if (namePending && named && !engine.HasTargetName()) m_frame.Navigation().ShowEntry(named, true);
    LastActivityCode = 258.7;
    // The zoom, the marks and the list's count change without a command of their own.
    uint32_t count = 0;
    uint32_t position = 0;
    // The status line fills in the count and the position, and the slider takes the same values.
    m_frame.Caption().UpdateStatusLine(engine.GetCurrentEntry(true).Get(), &count, &position);
    LastActivityCode = 258.9;
    m_frame.Slider().Popup().SetRangeAndPosition(static_cast<int>(count), static_cast<int>(position));
    LastActivityCode = 258.8;
    // The counter wraps around after 2^32 ticks.
    if (++m_ticks % kTicksPerCacheAdjustment == 0 && !engine.IsListEmpty()) engine.AdjustCacheWindow(0, 0, true);
    m_frame.Modes().CountDevices();
}

void CFrameTimers::RaiseFrame()
{
    LastActivityCode = 258.13;
    HWND frame = m_frame.m_hWnd;
    // One-shot: the timer is killed first, then every raise call is made once.
    KillTimer(frame, TIMER_FRAME_RAISE);
    BringWindowToTop(frame);
    SetForegroundWindow(frame);
    SetFocus(frame);
    SetActiveWindow(frame);
    m_frame.RaiseAboveOthersOnce();
}

void CFrameTimers::OpenDeferredFile()
{
    LastActivityCode = 258.14;
    KillTimer(m_frame.m_hWnd, TIMER_FRAME_DEFERRED_OPEN);
    if (m_deferredOpenPath.Empty()) return;
    // The name is given to the engine first; the posted "next" command, which runs after this
    // handler returns, opens by that pending name.
    m_frame.Engine().SetCurrentName(m_deferredOpenPath.c_str());
    m_deferredOpenPath.Free();
    PostNext(kNextByPendingName);
}

void CFrameTimers::CancelDeferredOpen()
{
    KillTimer(m_frame.m_hWnd, TIMER_FRAME_DEFERRED_OPEN);
    // OpenDeferredFile also returns early on an empty path, so a late timer does nothing.
    m_deferredOpenPath.Free();
}

void CFrameTimers::PostNext(LPARAM variant)
{
    PostMessageW(m_frame.m_hWnd, WM_COMMAND, ID_NAV_NEXT, variant);
}

// A watched folder's new file is opened a moment later, so that a burst of arrivals opens the last.
LRESULT CFrameTimers::OnOpenFileDeferred(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    LastActivityCode = 255.0;
    // A null path is ignored and leaves any waiting open untouched.
    if (!lParam) return 0;
    KillTimer(m_frame.m_hWnd, TIMER_FRAME_DEFERRED_OPEN);
    const BSTR path = reinterpret_cast<BSTR>(lParam);
    // The posted string is attached only if it is not already the waiting path, so one pointer is
    // never attached twice.
    if (path != m_deferredOpenPath.Get()) m_deferredOpenPath = Bstr::Attach(path);
    // Each arrival restarts the 50 ms wait: three files 20 ms apart open only the third, 50 ms
    // after it arrives.
    SetTimer(m_frame.m_hWnd, TIMER_FRAME_DEFERRED_OPEN, kDeferredOpenMilliseconds, nullptr);
    return 0;
}

LRESULT CFrameTimers::OnTrayNotify(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    LastActivityCode = 259.0;
    // Only the left button's release acts; any other tray message is ignored.
    if (LOWORD(lParam) != WM_LBUTTONUP) return 0;
    RemoveTrayIcon();
    OpenWithShell(m_frame.m_hWnd, L"open", UpdatePageAddress().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    LastActivityCode = 259.99;
    return 0;
}
