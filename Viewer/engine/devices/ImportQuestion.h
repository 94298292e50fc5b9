#pragma once
// The import's question to the user (whether to replace a file of the same name), asked on the main
// window's thread: only that thread shows a box, since a box owned by the window but shown by a
// transfer on the thread pool joins the two threads' input. The transfer queues its question on the
// watch, wakes the window (WM_APP_ASK_IMPORT_QUESTIONS) and waits for the answer; the window asks
// every queued question in turn. The wait ends with the answer, with the end of the watch (the
// user's stop, the close) or after a bound, and only an answer that came before either counts.
#include "Viewer/engine/devices/DeviceRecord.h"
#include <string>

// One question of a waiting transfer; the window's thread sets the answer and then the event.
struct ImportQuestion {
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
    int answer = 0;
    UniqueHandle answered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// The box's answer (IDYES, IDNO...), or 0 when there is none: the watch ended, the window is gone or
// did not answer within the bound. On the window's thread itself it is asked at once.
int AskOnWindowThread(DeviceWatchState& watch, std::wstring text, std::wstring caption, UINT type);
// On the window's thread: asks every question queued on the watch, oldest first, each in a box owned
// by the window; nothing once the watch has ended.
void AskImportQuestions(DeviceWatchState& watch);
