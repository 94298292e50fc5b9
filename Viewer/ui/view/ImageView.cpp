/*
 * Creates the view window, hands it each new picture, and turns dropped files into a new list.
 * SetImage swaps the displayed picture under ViewLock, freeing only a picture the view owns, then
 * repaints through the device or through GDI and gives the picture's record to both panels. Each
 * message handler first sets LastActivityCode. Files dropped inside the client go to the frame's
 * open requests as a new list.
 */
#include "Viewer/ui/view/ImageView.h"
#include "Framework/ResourceModule.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/ui/frame/MainFrame.h"
#include "Viewer/ui/render/RenderDevice.h"
#include "Viewer/ui/render/SkinImages.h"
#include "Viewer/ui/view/ViewInput.h"
#include <shellapi.h>

CImageView::CImageView(CMainFrame* frame) : m_frame(frame) {}

CImageView::~CImageView()
{
    // ReleaseOwnedPicture expects ViewLock to be held.
    CriticalSectionScope lock(ViewLock);
    ReleaseOwnedPicture();
}

HWND CImageView::CreateView(HWND parent)
{
    return Create(parent, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

void CImageView::ReleaseOwnedPicture() noexcept
{
    // A borrowed picture stays the entry's and the slots keep it.
    if (!m_ownsPicture) return;
    delete DisplayedBitmap;
    DisplayedBitmap = nullptr;
    if (DisplayedSurface) DisplayedSurface->Release();
    DisplayedSurface = nullptr;
}

void CImageView::SetImage(int width, int height, IDirect3DSurface9* surface, Gdiplus::Bitmap* bitmap, int state,
                          ImageInfo* information, uint8_t* copiedFlag, uint8_t* markFlag, bool owns,
                          const wchar_t* caption)
{
    // The pan is kept while a drag is under way, so a picture arriving mid-drag does not jump back
    // to the centre.
    if (!m_dragging) {
        m_panX = 0;
        m_panY = 0;
    }
    m_rotationState = state;
    m_imageWidth = width;
    m_imageHeight = height;
    m_information = information;
    m_copiedStamp.shownFlag = copiedFlag;
    m_markStamp.shownFlag = markFlag;
    {
        CriticalSectionScope lock(ViewLock);
        // The old picture is freed and the new one stored within one hold of ViewLock.
        ReleaseOwnedPicture();
        m_ownsPicture = owns;
        DisplayedBitmap = bitmap;
        DisplayedSurface = surface;
        // Only an owned surface gets its own reference; a borrowed one relies on the entry's.
        if (owns && surface) surface->AddRef();
        m_hasSurface = DisplayedSurface != nullptr;
    }
    // Compared by pointer, so passing back the text of Caption() does not copy the caption onto
    // itself.
    if (caption != m_caption.Get()) m_caption = caption ? Bstr(caption) : Bstr();

    // With a device the view paints at once; without one, UpdateWindow delivers the WM_PAINT
    // straight away.
    if (RenderDevice.Device) {
        PaintView(false);
    } else if (IsWindow()) {
        InvalidateRect(m_hWnd, nullptr, FALSE);
        UpdateWindow(m_hWnd);
    }
    UpdateCursor();
    m_histogram.SetImageInfo(information);
    m_shootingData.SetImageInfo(information);
}

void CImageView::ClearPanelsImageInfo()
{
    m_histogram.ClearImageInfo();
    m_shootingData.ClearImageInfo();
}

LRESULT CImageView::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    LastActivityCode = 600.0;
    DragAcceptFiles(m_hWnd, TRUE);
    return 0;
}

LRESULT CImageView::OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&)
{
    LastActivityCode = 601.0;
    // Returning 1 reports the background as erased, so nothing is filled before the paint draws
    // the whole client.
    return 1;
}

LRESULT CImageView::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    LastActivityCode = 602.0;
    PaintView(true);
    return 0;
}

void CImageView::RestoreCursor()
{
    if (IsWindow()) KillTimer(m_hWnd, TIMER_CURSOR_HIDE);
    if (!m_cursorHidden) return;
    ShowMouseCursor(true);
    m_cursorHidden = false;
}

// Files dropped on the picture replace the list, as a list of paths on the command line does.
LRESULT CImageView::OnDropFiles(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    auto drop = reinterpret_cast<HDROP>(wParam);
    // An index of 0xFFFFFFFF asks for the number of files rather than a name.
    m_dropCount = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    POINT point{};
    DragQueryPoint(drop, &point);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // A drop point outside the client leaves the message unhandled.
    if (!PtInRect(&client, point)) {
        m_dropCount = 0;
        handled = FALSE;
        return 0;
    }
    if (m_dropCount != 0) {
        PostToFrame(WM_APP_USER_ACTIVITY);
        CFrameOpenRequests& requests = m_frame->OpenRequests();
        requests.ResetImageList();
        wchar_t name[MAX_PATH];
        for (UINT index = 0; index < m_dropCount; ++index) {
            // The list stops at the first name that cannot be read or that AddPath turns down; the
            // paths before it stay.
            if (DragQueryFileW(drop, index, name, MAX_PATH) == 0 || !requests.AddPath(name, false)) break;
        }
        requests.FinishPathList();
        DragFinish(drop);
    }
    // Back to 0 so that the count only holds during a drop.
    m_dropCount = 0;
    return 0;
}
