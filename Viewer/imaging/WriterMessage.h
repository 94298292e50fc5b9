#pragma once
// The messages of the threads that write the user's files: the rating writer and the copy worker.
// Each is a box owned by the main window, and only the window's thread shows a box: a box owned by
// another thread's window joins the two threads' input, so that a worker's box would stall the
// window while the window waits for that very worker (a copy kept of a picture whose rating is on
// its way, the close). A worker hands its message over and goes on: the message is queued, the
// window is asked to show its mouse cursor again and is woken (WM_APP_SHOW_WRITER_MESSAGES), and
// there every message handed so far is shown. A message handed while the window closes waits until
// the close has stopped the workers, which then shows what is left: no failure goes untold.
#include <windows.h>
#include <string>

// textId: a string of the language library, used as a format of the arguments that follow;
// captionId: the box's caption string. owner: the main window's handle member (a zero handle or a
// null pointer: no window, and the message waits for the close).
void ShowWriterMessage(const HWND* owner, UINT captionId, UINT icon, UINT textId, ...);
// Hands the box over to the thread of the owner window; on that thread itself it is shown at once,
// after those handed before it. A null owner or one that is gone: it waits for the close.
void HandWriterMessage(HWND owner, std::wstring text, std::wstring caption, UINT type);
// On the window's thread: shows every message handed so far, in order, each owned by the owner when
// it is a window. A message handed while one of them is up is shown after it by this same call.
void ShowHandedWriterMessages(HWND owner);
