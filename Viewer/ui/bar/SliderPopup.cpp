/*
 * Runs the navigation popup: a skinned window that holds a vertical trackbar over the picture
 * list, with a CInfoText preview beside the thumb. OnInitDialog loads the three skin pieces and
 * creates the trackbar. OnSize keeps the window region, the stored height and the trackbar's
 * layout in step. SetRangeAndPosition maps the list onto the trackbar's 1-based range. OnScroll
 * turns the trackbar's scroll codes into WM_APP_SLIDER_NAVIGATE messages to the parent frame,
 * tracking the drag in m_dragging, m_listChangedWhileDragging and the two page latches.
 * ShowPreview fills in and places the info window, and EndPreview fades it out through a posted
 * message.
 */
#include "Viewer/ui/bar/SliderPopup.h"
#include "Framework/ResourceModule.h"
#include "Framework/UniqueGdiObject.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/ui/panels/ShootingDataText.h"
#include "Framework/PaintMessage.h"
#include "Viewer/ui/render/SkinImages.h"
#include "Viewer/uisupport/ThemeHelper.h"
#include <commctrl.h>
#include <shlwapi.h>
#include <algorithm>

namespace {
constexpr UINT kSkinPngs[3] = {233, 234, 235};  // top, middle, bottom
constexpr int kDefaultWidth = 88;
constexpr int kDefaultHeight = 245;
constexpr int kMinimumHeight = 145;
// Keeps the popup at least 30 pixels shorter than the frame's client area, both when the user
// resizes it and in the preferred height.
constexpr int kFrameMargin = 30;
constexpr DWORD kPreviewFade = 450;

// These values equal the trackbar codes TB_LINEUP through TB_ENDTRACK, which arrive in
// WM_VSCROLL's low word; they are passed on unchanged as the navigate message's wParam.
enum ScrollCode : int {
    LineUp = 0, LineDown = 1, PageUp = 2, PageDown = 3, ThumbReleased = 4, ThumbMoved = 5, Top = 6, Bottom = 7,
    EndTrack = 8
};

// The sort time as the user's clock showed it: file times are kept in UTC, capture dates as taken.
FILETIME ShownSortTime(const FILETIME& sortTime)
{
    // Only sort settings 1 and 2 convert the time from UTC to local; any other setting returns the
    // time unchanged.
    if (AppSettings::SortByDateTime != 1 && AppSettings::SortByDateTime != 2) return sortTime;
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FILETIME shown = sortTime;
    if (FileTimeToSystemTime(&sortTime, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        SystemTimeToFileTime(&local, &shown);
    return shown;
}
}

int SliderPageSize(int count) noexcept
{
    // The page step is one tenth of the count, kept between 1 and 100. For example, 5 pictures
    // give 1, 250 give 25 and 5000 give 100.
    return std::clamp(count / 10, 1, 100);
}

// A stored height of 0 means the user has set none. In that case the height is the three skin
// pieces' total if all loaded and the total is at most 245, otherwise 245. A negative limit means
// no cap. For example, pieces of 60, 100 and 50 give 210, and a limit of 180 cuts that to 180.
int SliderHeight(int stored, const std::array<int, 3>& skinHeights, int limit) noexcept
{
    int height = stored;
    if (height == 0) {
        const bool allLoaded = skinHeights[0] > 0 && skinHeights[1] > 0 && skinHeights[2] > 0;
        const int sum = skinHeights[0] + skinHeights[1] + skinHeights[2];
        height = allLoaded && sum < kDefaultHeight + 1 ? sum : kDefaultHeight;
    }
    return limit >= 0 ? std::min(height, limit) : height;
}

// Returns the name of the folder that directly holds the file. For C:\Pics\a.jpg the file name
// starts at index 8, and the backslash before it found from index 6 is at 2, giving "Pics". For
// C:\a.jpg the character two before the name is ':', giving "C:\". A name starting before index 2
// gives an empty string.
std::wstring PreviewFolder(const std::wstring& path)
{
    const size_t file = static_cast<size_t>(PathFindFileNameW(path.c_str()) - path.c_str());
    if (file >= 2 && path[file - 2] == L':') return path.substr(0, 3);
    if (file < 2) return {};
    const size_t slash = path.rfind(L'\\', file - 2);
    const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    return path.substr(start, std::min<size_t>(file - 1 - start, MAX_PATH));
}

CSliderPopup::CSliderPopup() = default;

CSliderPopup::~CSliderPopup()
{
    // The brush is created lazily in OnCtlColorStatic and owned by the popup until this point.
    if (m_trackbarBrush) DeleteObject(m_trackbarBrush);
}

LRESULT CSliderPopup::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    // A piece that fails to load stays null. DrawBackground then draws nothing, and the preferred
    // width and height fall back to their defaults.
    for (size_t i = 0; i < m_skin.size(); ++i)
        m_skin[i].reset(LoadPngResource(MAKEINTRESOURCEW(kSkinPngs[i]), SkinResourceType, GetResourceInstance(), true));
    // The trackbar is created at zero size for LayoutTrackbar to place. WS_EX_NOACTIVATE keeps
    // clicks on it from activating it, and TBS_TOOLTIPS gives it its own position tip.
    HWND trackbar = CreateWindowExW(WS_EX_NOACTIVATE, TRACKBAR_CLASSW, nullptr,
                                    WS_CHILD | TBS_VERT | TBS_LEFT | TBS_NOTICKS | TBS_TOOLTIPS, 0, 0, 0, 0, m_hWnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_TRACKBAR)), GetModuleInstance(),
                                    nullptr);
    if (trackbar && m_trackbar.SubclassWindow(trackbar)) {
        SendMessageW(trackbar, CCM_SETUNICODEFORMAT, TRUE, 0);
        // The range starts at 0..1 and SetRangeAndPosition later sets it to the list's range.
        SendMessageW(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 1));
        SendMessageW(trackbar, TBM_SETPAGESIZE, 0, 1);
        SendMessageW(trackbar, TBM_SETPOS, TRUE, 0);
        LayoutTrackbar();
        ShowWindow(trackbar, SW_SHOWNA);
    }
    if (HWND focus = GetDlgItem(m_hWnd, ID_FOCUS)) SetFocus(focus);
    BOOL handled = TRUE;
    // OnSize is run once by hand so that the region, m_storedHeight and the trackbar's place
    // follow the initial client size. Returning FALSE keeps the focus set above instead of the
    // dialog manager's default focus.
    OnSize(WM_SIZE, 0, 0, handled);
    return FALSE;
}

// Only the top corners show rounded: the region reaches below the window.
LRESULT CSliderPopup::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // Records the user's latest height for GetPreferredHeight.
    m_storedHeight = client.bottom - client.top;
    // For an 88 by 245 client, the region spans (0,0) to (90,254) with 9-pixel corners. After the
    // call the system owns the region, so it is not deleted here.
    SetWindowRgn(m_hWnd, CreateRoundRectRgn(client.left, client.top, client.right + 2, client.bottom + 9, 9, 9), TRUE);
    InvalidateRect(m_hWnd, nullptr, FALSE);
    LayoutTrackbar();
    return 0;
}

void CSliderPopup::LayoutTrackbar()
{
    if (!Trackbar()) return;
    RECT place{};
    GetClientRect(m_hWnd, &place);
    // For an 88 by 245 client, the trackbar ends up at x 30 to 58 and y 26 to 223. The max(0)
    // calls keep a very small popup from giving negative sizes.
    InflateRect(&place, -30, -24);
    OffsetRect(&place, 0, 2);
    SetWindowPos(Trackbar(), nullptr, place.left, place.top, std::max(0L, place.right - place.left),
                 std::max(0L, place.bottom - place.top), SWP_NOZORDER | SWP_NOACTIVATE);
}

// The user makes the popup taller or shorter by its top edge only.
LRESULT CSliderPopup::OnNcHitTest(UINT, WPARAM, LPARAM point, BOOL&)
{
    // The short casts keep coordinates negative on monitors to the left of or above the primary
    // one.
    const POINT at{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    // The strip is one sizing frame tall and is inset by a frame width at each end, so the top
    // corners do not report HTTOP.
    const RECT strip{window.left + GetSystemMetrics(SM_CXSIZEFRAME), window.top,
                     window.right - GetSystemMetrics(SM_CXSIZEFRAME), window.top + GetSystemMetrics(SM_CYSIZEFRAME)};
    return PtInRect(&strip, at) ? HTTOP : HTCLIENT;
}

LRESULT CSliderPopup::OnGetMinMaxInfo(UINT, WPARAM, LPARAM info, BOOL&)
{
    auto* limits = reinterpret_cast<MINMAXINFO*>(info);
    // The user can size the popup's height between 145 pixels and the frame's client height minus
    // 30.
    limits->ptMinTrackSize.y = kMinimumHeight;
    limits->ptMaxTrackSize.y = FrameClientHeight() - kFrameMargin;
    return 0;
}

int CSliderPopup::FrameClientHeight() const noexcept
{
    RECT client{};
    GetClientRect(GetParent(m_hWnd), &client);
    return client.bottom - client.top;
}

int CSliderPopup::GetPreferredWidth() const noexcept
{
    return m_skin[0] ? static_cast<int>(m_skin[0]->GetWidth()) : kDefaultWidth;
}

int CSliderPopup::GetPreferredHeight() const noexcept
{
    std::array<int, 3> heights{};
    for (size_t i = 0; i < m_skin.size(); ++i) heights[i] = m_skin[i] ? static_cast<int>(m_skin[i]->GetHeight()) : 0;
    // Before the window exists there is no frame to measure, so -1 is passed to lift the cap.
    return SliderHeight(m_storedHeight, heights, IsWindow() ? FrameClientHeight() - kFrameMargin : -1);
}

void CSliderPopup::SetRangeAndPosition(int count, int position)
{
    if (!Trackbar()) return;
    if (count == m_shownCount && position == m_shownPosition) return;
    // While the user drags, updates are not applied, so the thumb does not jump under the hand.
    // The flag makes the release navigate by file name instead of by position.
    if (m_dragging) {
        m_listChangedWhileDragging = true;
        return;
    }
    m_shownCount = count;
    m_shownPosition = position;
    // Worked examples: a count of 40 with position 55 gives range 1..40 with the thumb at 40, and
    // a count of 0 gives range 1..1 with the thumb at 1. The range is set before the position so
    // TBM_SETPOS is not clamped to the old range. The last TBM_SETRANGEMAX redraws.
    const int last = std::max(count, 1);
    SendMessageW(Trackbar(), TBM_SETRANGEMIN, FALSE, 1);
    SendMessageW(Trackbar(), TBM_SETRANGEMAX, FALSE, last);
    SendMessageW(Trackbar(), TBM_SETPOS, TRUE, std::max(std::min(count, position), 1));
    SendMessageW(Trackbar(), TBM_SETRANGEMAX, TRUE, last);
    SendMessageW(Trackbar(), TBM_SETPAGESIZE, 0, SliderPageSize(count));
}

// send waits for the frame's reply. The by-name release needs this because it passes a pointer to
// a local string that must outlive the handling. Otherwise the message is posted.
LRESULT CSliderPopup::ToFrame(bool send, WPARAM code, LPARAM value) const
{
    HWND frame = GetParent(m_hWnd);
    if (!frame) return 0;
    if (send) return SendMessageW(frame, WM_APP_SLIDER_NAVIGATE, code, value);
    PostMessageW(frame, WM_APP_SLIDER_NAVIGATE, code, value);
    return 0;
}

void CSliderPopup::EndDrag()
{
    m_dragging = false;
    m_listChangedWhileDragging = false;
    m_pageUpLatch = false;
    m_pageDownLatch = false;
}

LRESULT CSliderPopup::OnScroll(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    const int code = static_cast<int>(wParam & 0xFF);
    // The position is read once, after the trackbar has already moved, and goes with every code.
    const LPARAM position = Trackbar() ? SendMessageW(Trackbar(), TBM_GETPOS, 0, 0) : 0;
    switch (code) {
    case LineUp:
    case LineDown:
    case Top:
    case Bottom:
        // Line, top and bottom steps navigate once and then close the popup.
        ToFrame(false, static_cast<WPARAM>(code), position);
        EndDrag();
        ShowWindow(m_hWnd, SW_HIDE);
        break;
    case PageUp:
    case PageDown: {
        // A press reports its page step twice: only the first moves.
        bool& latch = code == PageUp ? m_pageUpLatch : m_pageDownLatch;
        // Trace of a page press: the first report finds the latch clear, so it navigates, hides
        // the popup and sets the latch; the second report finds it set and only clears it. A page
        // in the other direction clears the opposite latch.
        if (!latch) {
            // Marks the press as a drag so that list changes made meanwhile are deferred.
            if (!m_dragging) {
                m_listChangedWhileDragging = false;
                m_dragging = true;
            }
            ToFrame(false, static_cast<WPARAM>(code), position);
            ShowWindow(m_hWnd, SW_HIDE);
        }
        latch = !latch;
        (code == PageUp ? m_pageDownLatch : m_pageUpLatch) = false;
        break;
    }
    case ThumbReleased:
        // A release that arrives while an earlier one is still being handled, during the
        // synchronous send below, only clears the latches.
        if (m_thumbReleaseBusy) {
            m_pageUpLatch = m_pageDownLatch = false;
            break;
        }
        m_thumbReleaseBusy = true;
        // New files arrived under the user's hand: the previewed picture is chosen by name.
        if (m_listChangedWhileDragging && m_previewName.Get()) {
            std::wstring basePath(m_previewName.View());
            // The extension is cut in place by a terminator. The Bstr is built from c_str, so it
            // stops there; for example, C:\P\a.jpg becomes C:\P\a.
            PathRemoveExtensionW(basePath.data());
            const Bstr name(basePath.c_str());
            ToFrame(true, kReleaseByName, reinterpret_cast<LPARAM>(name.Get()));
        } else {
            ToFrame(true, ThumbReleased, position);
        }
        EndDrag();
        ShowWindow(m_hWnd, SW_HIDE);
        m_thumbReleaseBusy = false;
        break;
    case ThumbMoved:
        // Each thumb move is sent synchronously and restarts the drag with no list changes noted.
        m_listChangedWhileDragging = false;
        m_dragging = true;
        ToFrame(true, ThumbMoved, position);
        m_pageUpLatch = m_pageDownLatch = false;
        break;
    case EndTrack:
        // End of tracking clears the drag state without navigating.
        EndDrag();
        break;
    default:
        break;
    }
    return 0;
}

void CSliderPopup::ShowPreview(const wchar_t* path, const FILETIME* sortTime, uint32_t position, uint32_t count,
                               uint16_t pageIndex, uint16_t pageCount)
{
    if (!path) {
        EndPreview();
        return;
    }
    // The stored name is replaced only when it differs, and it feeds the by-name release in
    // OnScroll.
    if (m_previewName.View() != path) m_previewName = Bstr(path);
    // The info window is created on the first preview. If creation fails, nothing is shown.
    if (!m_preview.IsWindow() && !m_preview.CreateInfo(m_hWnd)) return;
    wchar_t shownPosition[16]{};
    wchar_t shownCount[16]{};
    const uint64_t positionValue = position;
    const uint64_t countValue = count;
    FormatNumber(m_numbers, &positionValue, NumberKind::Unsigned64, shownPosition, 16);
    FormatNumber(m_numbers, &countValue, NumberKind::Unsigned64, shownCount, 16);
    m_preview.SetLine(CInfoText::LinePosition, std::wstring(shownPosition) + L" / " + shownCount);
    const std::wstring full(path);
    std::wstring file = PathFindFileNameW(full.c_str());
    // pageIndex is 0-based. For example, index 1 of 5 pages appends " [2/5]" to the file name.
    if (pageCount > 1) file += L" [" + std::to_wstring(pageIndex + 1) + L"/" + std::to_wstring(pageCount) + L"]";
    m_preview.SetLine(CInfoText::LineFile, file);
    const std::wstring folder = PreviewFolder(full);
    if (!folder.empty()) m_preview.SetLine(CInfoText::LineFolder, folder);
    // The date line is set only when sorting by date is on (any nonzero setting) and a time is
    // given.
    if (AppSettings::SortByDateTime && sortTime)
        m_preview.SetLine(CInfoText::LineDate, CaptureDateText(ShownSortTime(*sortTime)));
    RECT thumb{};
    if (Trackbar()) SendMessageW(Trackbar(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    POINT corner{thumb.left, thumb.top};
    ClientToScreen(Trackbar() ? Trackbar() : m_hWnd, &corner);
    // The preview's right edge lies 14 pixels left of the thumb's left side, and its middle lies
    // near 7 pixels below the thumb's top.
    m_preview.ShowAt(corner.x - 14, corner.y + 7);
}

void CSliderPopup::EndPreview()
{
    m_previewName = Bstr();
    // The hide is posted, so the 450 ms blend runs after the current message has been handled
    // instead of inside it.
    if (m_preview.IsWindow()) PostMessageW(m_hWnd, WM_HIDE_PREVIEW, 0, 0);
}

LRESULT CSliderPopup::OnHidePreview(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_preview.IsWindow()) AnimateWindow(m_preview.m_hWnd, kPreviewFade, AW_HIDE | AW_BLEND);
    return 0;
}

LRESULT CSliderPopup::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // Setting handled to FALSE lets default destruction go on after this handler.
    handled = FALSE;
    // Without visual styles the trackbar goes first, while the popup it reports to still stands.
    if (!CThemeHelper::Process().IsAppThemed() && m_trackbar.IsWindow()) m_trackbar.DestroyWindow();
    m_preview.DestroyWindow();
    return 0;
}

LRESULT CSliderPopup::OnPaint(UINT message, WPARAM wParam, LPARAM, BOOL&)
{
    if (message == WM_PRINTCLIENT) {
        // A print request is drawn straight into the given DC, without the memory bitmap.
        DrawBackground(reinterpret_cast<HDC>(wParam));
        return 0;
    }
    // The paint goes through a memory bitmap, so that the skin never shows half drawn.
    PaintOrPrint(m_hWnd, message, wParam, [this](HDC dc) {
        RECT client{};
        GetClientRect(m_hWnd, &client);
        UniqueMemoryDc memory(CreateCompatibleDC(dc));
        UniqueGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, client.right, client.bottom));
        if (!memory || !bitmap) return;
        HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
        DrawBackground(memory.get());
        BitBlt(dc, 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
        SelectObject(memory.get(), previous);
    });
    return 0;
}

void CSliderPopup::DrawBackground(HDC dc)
{
    if (!m_skin[0] || !m_skin[1] || !m_skin[2]) return;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    Gdiplus::Graphics graphics(dc);
    // Low-quality interpolation keeps stretching the middle piece cheap on every paint.
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeLowQuality);
    const int topHeight = static_cast<int>(m_skin[0]->GetHeight());
    const int bottomHeight = static_cast<int>(m_skin[2]->GetHeight());
    // The middle piece is drawn first and stretched 5 pixels past the bottom piece's top, so the
    // two end pieces cover its ends. For example, a 245-pixel client with a 60-pixel top and a
    // 50-pixel bottom gives a middle from 60 to 200, while the bottom starts at 195.
    graphics.DrawImage(m_skin[1].get(), client.left, topHeight, client.right - client.left,
                       client.bottom - client.top - topHeight - bottomHeight + 5);
    graphics.DrawImage(m_skin[0].get(), 0, 0, static_cast<INT>(m_skin[0]->GetWidth()), topHeight);
    graphics.DrawImage(m_skin[2].get(), client.left, client.bottom - bottomHeight,
                       static_cast<INT>(m_skin[2]->GetWidth()), bottomHeight);
}

LRESULT CSliderPopup::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM control, BOOL&)
{
    HDC dc = reinterpret_cast<HDC>(wParam);
    HWND window = reinterpret_cast<HWND>(control);
    SetTextColor(dc, IsWindowEnabled(window) ? RGB(0xC0, 0xC0, 0xC0) : RGB(0xA0, 0xA0, 0xA0));
    SetBkMode(dc, TRANSPARENT);
    // Other statics get a hollow brush so the skin shows through. The trackbar gets one solid grey
    // brush, created on the first request and kept until the destructor.
    if (GetDlgCtrlID(window) != ID_TRACKBAR) return reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH));
    if (!m_trackbarBrush) m_trackbarBrush = CreateSolidBrush(RGB(145, 145, 145));
    return reinterpret_cast<LRESULT>(m_trackbarBrush);
}
