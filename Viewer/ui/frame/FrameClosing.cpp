#include "Viewer/ui/frame/FrameClosing.h"
#include "Framework/RegKey.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/ui/frame/MainFrame.h"
#include "Viewer/core/WindowPlacement.h"
#include <shlwapi.h>

namespace {
constexpr wchar_t kAppWindowValue[] = L"AppWindow";
constexpr wchar_t kLastImageViewedValue[] = L"LastImageViewed";

// The entry's own file: its base path with the first of its extensions.
std::wstring EntryFilePath(const CImageEntry& entry)
{
    const EntryName name = entry.CopyName();
    const std::wstring_view extensions = name.extensions.View();
    return name.basePath + L"." + std::wstring(extensions.substr(0, extensions.find(L';')));
}
}

std::wstring CFrameClosing::LastImageViewed()
{
    if (!AppSettings::ReuseLastPictureFolder) return {};
    const EntryRef current = m_frame.Engine().GetCurrentEntry(true);
    if (!current) return {};
    const std::wstring file = EntryFilePath(*current);
    const std::wstring folder(m_frame.ImageFolderPath().View());
    const int common = PathCommonPrefixW(folder.c_str(), file.c_str(), nullptr);
    std::wstring relative = file.substr(static_cast<size_t>(common));
    if (!relative.empty() && relative.front() == L'\\') relative.erase(0, 1);
    return relative;
}

bool CFrameClosing::CloseWaiting() const noexcept
{
    const HWND frame = m_frame.m_hWnd;
    // The first message of the kind in the queue, left there; false when there is none.
    const auto waiting = [frame](UINT kind, MSG& message) {
        return PeekMessageW(&message, frame, kind, kind, PM_NOREMOVE | PM_NOYIELD) != FALSE;
    };
    MSG message;
    return waiting(WM_CLOSE, message) || (waiting(WM_SYSCOMMAND, message) && (message.wParam & 0xFFF0) == SC_CLOSE) ||
           (waiting(WM_COMMAND, message) && LOWORD(message.wParam) == ID_APP_EXIT) ||
           (waiting(WM_NCLBUTTONDOWN, message) && message.wParam == HTCLOSE) || waiting(WM_SYSKEYDOWN, message);
}

void CFrameClosing::SaveViewState()
{
    const std::wstring lastImage = LastImageViewed();
    m_frame.Engine().ConfirmExitWithPendingWrites();
    if (m_frame.IsKioskMode())
        SaveGivenWindowPlacement(m_frame.SavedPlacement(), kAppWindowValue);
    else
        SaveWindowPlacement(m_frame.m_hWnd, kAppWindowValue);

    RegKey key;
    if (key.Open(HKEY_CURRENT_USER, AppSettings::KeyPath, KEY_WRITE) != ERROR_SUCCESS) return;
    key.SetDword(L"Maximized", IsWindowMaximized(m_frame.m_hWnd) ? 1 : 0);
    key.SetDword(L"KioskMode", m_frame.IsKioskMode() ? 1 : 0);
    key.SetDword(L"KioskMode.ExitMaximized", m_frame.KioskWasMaximized() ? 1 : 0);
    key.SetDword(L"ShowHistogram", AppSettings::ShowHistogram);
    key.SetDword(L"ShowShootingData", AppSettings::ShowShootingData);
    key.SetDword(L"ShowBookmarkList", AppSettings::ShowBookmarkList);
    key.SetDword(L"ShowExternalEditors", AppSettings::ShowExternalEditors);
    key.SetDword(L"NavigationSliderHeight", static_cast<DWORD>(m_frame.Slider().PreferredHeight()));
    if (lastImage.empty())
        key.DeleteValue(kLastImageViewedValue);
    else
        key.SetString(kLastImageViewedValue, lastImage);
}

LRESULT CFrameClosing::OnClose(UINT, WPARAM, LPARAM, BOOL& handled)
{
    LastActivityCode = 251.0;
    // A request that comes from now on is refused, and its start runs as the viewer.
    m_frame.OpenRequests().RefuseWakeUps();
    // After the session's end the list is gone: saving again would forget the picture last viewed.
    if (!m_sessionEnded) SaveViewState();
    m_frame.Timers().RemoveTrayIcon();
    LastActivityCode = 251.99;
    handled = FALSE;
    return 0;
}

LRESULT CFrameClosing::OnEndSession(UINT, WPARAM sessionEnds, LPARAM, BOOL&)
{
    LastActivityCode = 290.0;
    if (!sessionEnds) return 0;
    m_frame.OpenRequests().RefuseWakeUps();
    SaveViewState();
    m_sessionEnded = true;
    // The system ends the process once this returns: every queued rating and the marks are written
    // now, in the order of the frame's destruction (which follows and finds nothing left to do). The
    // queued writes go first: a rating may rename its picture, and the bookmark file is to name the
    // picture as it is then.
    m_frame.RatingCommands().Writer().StopQueueWorker();
    m_frame.Engine().ShutdownLoader();
    PostMessageW(m_frame.m_hWnd, WM_CLOSE, 0, 0);
    return 0;
}
