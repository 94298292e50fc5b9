/*
 * Carries out the frame's system-level handlers and the helpers they share. ShowEmptyViewScreen
 * puts the logo and hint text in the view; both the suspend path and the removal of the image
 * folder's volume go through it before they save the quick slots and flush the engine's cache. The
 * application keys are turned into the same wheel or WM_COMMAND messages the frame already
 * handles. Copying builds a CF_HDROP block of the current entry's files and their sidecars for the
 * clipboard.
 */
#include "Viewer/ui/frame/FrameSystemCommands.h"
#include "Framework/ComPtr.h"
#include "Framework/ResourceModule.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/engine/ImageEntry.h"
#include "Viewer/ui/frame/MainFrame.h"
#include "Viewer/ui/render/RenderDevice.h"
#include "Viewer/ui/render/SkinImages.h"
#include <dbt.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <cwctype>

namespace {
// The wheel's own message, so that a key that steps like the wheel takes exactly its road.
LRESULT StepLikeTheWheel(HWND frame, bool forward)
{
    // Forward sends -120 (WHEEL_DELTA negated) and backward +120. The WORD cast keeps the sign
    // bits when the value is packed into the high word.
    const short delta = forward ? -WHEEL_DELTA : WHEEL_DELTA;
    return SendMessageW(frame, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
}
}

HGLOBAL MakeFileDropBlock(const std::vector<std::wstring>& paths)
{
    // Starts at 1 for the extra null that ends the list. For "C:\a.jpg" and "C:\a.xmp" (8
    // characters each) this gives 1 + 9 + 9 = 19 characters after the header.
    size_t characters = 1;
    for (const std::wstring& path : paths) characters += path.size() + 1;
    const size_t size = sizeof(DROPFILES) + characters * sizeof(wchar_t);
    // GMEM_ZEROINIT supplies every name's terminator and the final one, because path.copy writes
    // none.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block) return nullptr;
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    if (!header) {
        GlobalFree(block);
        return nullptr;
    }
    // The names start right after the header, at this offset from the block's start.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(header + 1);
    for (const std::wstring& path : paths) {
        path.copy(names, path.size());
        names += path.size() + 1;
    }
    GlobalUnlock(block);
    return block;
}

bool IsImageFolderOnVolume(const std::wstring& folder, DWORD unitMask)
{
    LastActivityCode = 272.0;
    if (folder.empty()) return false;
    const wchar_t drive = static_cast<wchar_t>(std::towlower(folder.front()));
    LastActivityCode = 273.0;
    if (drive < L'a' || drive > L'z') return false;
    return (unitMask >> (drive - L'a')) & 1u;
}

void CFrameSystemCommands::ShowEmptyViewScreen(bool skipStatus)
{
    LastActivityCode = 253.0;
    constexpr UINT kLogoPng = 225;
    constexpr UINT kHardwareTextString = 10049;
    constexpr UINT kSoftwareTextString = 10051;
    constexpr UINT kBarHintString = 10050;
    std::unique_ptr<Gdiplus::Bitmap> logo(LoadPngResource(MAKEINTRESOURCEW(kLogoPng), L"PNG", GetResourceInstance(), true));
    // A device shows the logo as a surface; without one the bitmap is released from the unique_ptr
    // and passed to the view instead.
    const bool device = static_cast<bool>(RenderDevice.Device);
    std::wstring text = LoadUiString(device ? kHardwareTextString : kSoftwareTextString);
    // For example, the device text plus ", " and the bar hint when the bar hides itself, or the
    // device text plus "." otherwise.
    text += AppSettings::AutoHideTaskbar ? L", " + LoadUiString(kBarHintString) : L".";
    const int width = logo ? static_cast<int>(logo->GetWidth()) : 0;
    const int height = logo ? static_cast<int>(logo->GetHeight()) : 0;
    ComPtr<IDirect3DSurface9> surface;
    if (logo && device) surface = ComPtr<IDirect3DSurface9>::Attach(ImageToSurface(logo.get(), D3DPOOL_DEFAULT));
    m_frame.View().SetImage(width, height, surface.Get(), device ? nullptr : logo.release(), 0, nullptr, nullptr,
                            nullptr, true, text.c_str());
    m_frame.View().ClearPanelsImageInfo();
    LastActivityCode = 253.6;
    m_frame.Caption().SetTitleForEntry(nullptr, false, skipStatus);
    LastActivityCode = 253.7;
    // Passing -1 for both sizes asks the system to trim the process's working set while no picture
    // is shown.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
    LastActivityCode = 253.99;
}

void CFrameSystemCommands::CopyToClipboard()
{
    LastActivityCode = 257.0;
    const EntryRef entry = m_frame.Engine().GetCurrentEntry();
    // EmptyClipboard empties the clipboard even if no block can be built afterwards.
    if (!entry || !OpenClipboard(m_frame.m_hWnd)) return;
    EmptyClipboard();
    if (HGLOBAL block = MakeFileDropBlock(EntryFilesWithSidecar(*entry))) {
        // The clipboard owns the block once it took it.
        if (!SetClipboardData(CF_HDROP, block)) GlobalFree(block);
    }
    CloseClipboard();
    LastActivityCode = 257.99;
}

LRESULT CFrameSystemCommands::OnEditCopy(WORD, WORD, HWND, BOOL&)
{
    CopyToClipboard();
    return 0;
}

LRESULT CFrameSystemCommands::OnAppCommand(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    LastActivityCode = 269.0;
    HWND frame = m_frame.m_hWnd;
    // Each key is sent synchronously as the message its menu command or the wheel would produce,
    // so it takes the same handler.
    switch (GET_APPCOMMAND_LPARAM(lParam) & 0x0FFF) {
    case APPCOMMAND_BROWSER_BACKWARD:
    case APPCOMMAND_MEDIA_PREVIOUSTRACK:
        return StepLikeTheWheel(frame, false);
    case APPCOMMAND_BROWSER_FORWARD:
    case APPCOMMAND_MEDIA_NEXTTRACK:
        return StepLikeTheWheel(frame, true);
    case APPCOMMAND_NEW:
        return SendMessageW(frame, WM_COMMAND, ID_CHOOSE_KEEP_COPY_FOLDER, 0);
    case APPCOMMAND_OPEN:
        return SendMessageW(frame, WM_COMMAND, ID_BROWSE_FOLDER, 0);
    case APPCOMMAND_SAVE:
        return SendMessageW(frame, WM_COMMAND, ID_KEEP_COPY, 0);
    case APPCOMMAND_COPY:
        CopyToClipboard();
        return 0;
    default:
        return 0;
    }
}

// Nothing of the device or the list survives a suspend: the view shows the empty screen until the
// resume puts the current picture back.
LRESULT CFrameSystemCommands::OnPowerBroadcast(UINT, WPARAM event, LPARAM lParam, BOOL&)
{
    LastActivityCode = 256.0;
    CImageEngine& engine = m_frame.Engine();
    const bool suspending = event == PBT_APMSUSPEND || event == PBT_APMSTANDBY;
    if (suspending) {
        // Remembered for TakeSlideshowBeforeSuspend, which clears it once it is read.
        m_slideshowBeforeSuspend = m_frame.Modes().IsSlideshowRunning();
        if (m_slideshowBeforeSuspend) {
            LastActivityCode = 243.0;
            m_frame.Modes().StopSlideshow();
        }
        m_frame.DismissPopups();
        // The popups, the screen and the cache are put aside before the view gets the suspend
        // message.
        ShowEmptyViewScreen(false);
        engine.SaveQuickSlots();
        engine.FlushCache(false);
    }
    // The view's result is what the frame returns for every power event.
    const LRESULT viewResult = SendMessageW(m_frame.View().m_hWnd, WM_POWERBROADCAST, event, lParam);
    const bool resuming = event == PBT_APMRESUMECRITICAL || event == PBT_APMRESUMESUSPEND || event == PBT_APMRESUMESTANDBY;
    if (resuming) {
        if (const EntryRef entry = engine.GetCurrentEntry()) m_frame.Navigation().ShowEntry(entry, false);
    }
    return viewResult;
}

// The image folder's stick or card was pulled: nothing of it may stay on screen or in the cache.
LRESULT CFrameSystemCommands::OnDeviceChange(UINT, WPARAM event, LPARAM lParam, BOOL&)
{
    LastActivityCode = 271.0;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    // lParam is checked for null before its header is read; only a completed removal of a volume
    // counts.
    if (event == DBT_DEVICEREMOVECOMPLETE && header && header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
        const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lParam);
        const Bstr& folder = m_frame.ImageFolderPath();
        // For example, E: is bit 4 of the mask (0x10), and the folder "e:\pics" gives 'e' - 'a' =
        // 4, so it matches.
        if (folder.Get() && IsImageFolderOnVolume(folder.Get(), volume->dbcv_unitmask)) {
            ShowEmptyViewScreen(false);
            CImageEngine& engine = m_frame.Engine();
            engine.SaveQuickSlots();
            {
                // The quick slots are cleared under the engine's list lock and saved first.
                CriticalSectionScope list(engine.ListLock());
                engine.QuickSlots().ClearQuickSlots();
            }
            engine.FlushCache(true);
            if (m_frame.OpenRequests().RecentlyWoken()) {
                // The guard's timer is killed before the guard ends, so it does not fire again
                // afterwards.
                KillTimer(m_frame.m_hWnd, TIMER_FRAME_RECENTLY_WOKEN);
                m_frame.OpenRequests().EndWakeUpGuard();
            }
            m_frame.Caption().UpdateStatusLine(nullptr);
        }
    }
    LastActivityCode = 271.99;
    // Returns TRUE for every device event, whether or not it was acted on.
    return TRUE;
}
