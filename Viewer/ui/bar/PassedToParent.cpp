/*
 * Decides by message number what goes to the parent; the range test covers the seven consecutively
 * numbered WM_CTLCOLOR messages, from message box to static.
 */
#include "Viewer/ui/bar/PassedToParent.h"

bool IsPassedToParent(UINT message) noexcept
{
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
        return true;
    default:
        return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
    }
}
