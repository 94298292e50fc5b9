/*
 * Answers the frame's questions about the image list from the engine's state: counts come back as
 * the message result, and a quick slot query returns 1 when the slot holds an entry and 0
 * otherwise; the two commands beep when there is no current picture and clear all marks.
 */
#include "Viewer/ui/frame/FrameListCommands.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/ui/frame/MainFrame.h"

LRESULT CFrameListCommands::OnQueryQuickSlot(UINT, WPARAM slot, LPARAM, BOOL&)
{
    // Only slots 0 to 9 exist; as WPARAM is unsigned, anything else, a negative value included,
    // answers 0.
    if (slot > 9) return 0;
    CQuickSlots& slots = m_frame.Engine().QuickSlots();
    CriticalSectionScope lock(slots.Lock());
    return slots.EntryAt(static_cast<int>(slot)) ? 1 : 0;
}

LRESULT CFrameListCommands::OnGetImageCount(UINT, WPARAM, LPARAM, BOOL&)
{
    return m_frame.Engine().GetEntryCount();
}

LRESULT CFrameListCommands::OnGetMarkedCount(UINT, WPARAM, LPARAM, BOOL&)
{
    return m_frame.Engine().GetMarkedCount();
}

LRESULT CFrameListCommands::OnCheckCurrent(WORD, WORD, HWND, BOOL&)
{
    if (!m_frame.Engine().GetCurrentEntry(true)) PlayMessageBeep(MB_ICONHAND);
    return 0;
}

LRESULT CFrameListCommands::OnClearMarks(WORD, WORD, HWND, BOOL&)
{
    LastActivityCode = 304.0;
    m_frame.Engine().ClearMarks();
    // The view is repainted without erasing, so that marks drawn before disappear; nothing is
    // repainted while the view has no window.
    if (m_frame.View().IsWindow()) InvalidateRect(m_frame.View().m_hWnd, nullptr, FALSE);
    return 0;
}
