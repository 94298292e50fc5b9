/*
 * Maps the quick-slot and bookmark commands onto engine calls, each handler first stamping
 * LastActivityCode with its own number. The bookmark commands pass the name the engine returns to
 * SelectInBookmarkList, so an open list follows the change.
 */
#include "Viewer/ui/frame/FrameBookmarkCommands.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/ui/frame/MainFrame.h"

LRESULT CFrameBookmarkCommands::OnToggleQuickSlot(WORD, WORD command, HWND, BOOL&)
{
    LastActivityCode = 283.0;
    // Command ids map to slot numbers by offset, so ID_TOGGLE_QUICK_SLOT_0 + 3 gives slot 3.
    const int slot = command - ID_TOGGLE_QUICK_SLOT_0;
    CImageEngine& engine = m_frame.Engine();
    const EntryRef current(engine.GetCurrentEntry(true));
    CQuickSlots& slots = engine.QuickSlots();
    bool holdsCurrent = false;
    {
        // The slot's entry and the current entry's quickSlot are read together under the slots'
        // lock.
        CriticalSectionScope lock(slots.Lock());
        holdsCurrent = current && slots.EntryAt(slot) && current->quickSlot == slot;
    }
    // The key of the slot the picture is in takes it out; any other stores it there. A bar that hides
    // itself comes up, so that the status line shows the change.
    if (holdsCurrent) {
        if (!m_frame.IsBarVisible()) m_frame.SlideInTaskbar();
        slots.ClearQuickSlot(slot);
    } else if (!engine.SetQuickSlot(slot)) {
        PlayMessageBeep(MB_ICONEXCLAMATION);
    } else if (!m_frame.IsBarVisible()) {
        m_frame.SlideInTaskbar();
    }
    return 0;
}

LRESULT CFrameBookmarkCommands::OnReloadQuickSlots(WORD, WORD, HWND, BOOL&)
{
    LastActivityCode = 300.0;
    m_frame.Engine().ReloadQuickSlots();
    return 0;
}

LRESULT CFrameBookmarkCommands::OnToggleBookmarkCurrent(WORD, WORD, HWND, BOOL&)
{
    LastActivityCode = 306.0;
    SelectInBookmarkList(m_frame.Engine().ToggleBookmark());
    return 0;
}

LRESULT CFrameBookmarkCommands::OnNextBookmark(WORD, WORD, HWND, BOOL&)
{
    LastActivityCode = 307.0;
    SelectInBookmarkList(m_frame.Engine().GoToNextBookmark());
    return 0;
}

LRESULT CFrameBookmarkCommands::OnPreviousBookmark(WORD, WORD, HWND, BOOL&)
{
    LastActivityCode = 308.0;
    SelectInBookmarkList(m_frame.Engine().GoToPreviousBookmark());
    return 0;
}

void CFrameBookmarkCommands::SelectInBookmarkList(const Bstr& name)
{
    // Only a list window that exists is told; otherwise the name is dropped.
    if (m_frame.BookmarkList().Dialog().IsWindow()) m_frame.BookmarkList().SelectBookmark(name.c_str());
}
