/*
 * Implements the recorder window for tests. The constructor creates it and the destructor destroys
 * it. PumpFor dispatches queued messages while a test waits. OnPrivate appends every private
 * message to received, copies and frees the strings carried by deferred-open and device-removed
 * messages, runs the test hooks and answers import-folder queries. Of then filters the records by
 * message.
 */
#include "tests/engine/FrameRecorder.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/imaging/WriterMessage.h"
#include <oleauto.h>

FrameRecorder::FrameRecorder()
{
    Create(nullptr, nullptr, L"frame", WS_OVERLAPPEDWINDOW);
}

FrameRecorder::~FrameRecorder()
{
    DestroyWindow();
}

void FrameRecorder::PumpFor(DWORD milliseconds, size_t untilCount)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const ULONGLONG now = GetTickCount64();
        // The count is checked only after dispatching, so a post handled in this pass ends the
        // pump; with untilCount left at SIZE_MAX, only time ends it.
        if (received.size() >= untilCount || now >= end) return;
        // Each wait lasts at most 20 ms and ends early when input arrives; with 45 ms left it
        // waits 20.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)),
                                  QS_ALLINPUT);
    }
}

std::vector<FrameMessageRecord> FrameRecorder::Of(UINT message) const
{
    std::vector<FrameMessageRecord> found;
    for (const FrameMessageRecord& record : received)
        if (record.message == message) found.push_back(record);
    return found;
}

LRESULT FrameRecorder::OnPrivate(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    received.push_back({message, wParam, lParam});
    if (message == WM_APP_OPEN_FILE_DEFERRED && lParam) {
        BSTR path = reinterpret_cast<BSTR>(lParam);
        // The copy is made before SysFreeString, which releases the sender's string.
        deferredPaths.emplace_back(path);
        SysFreeString(path);
    }
    if (message == WM_APP_DEVICE_REMOVED && lParam) {
        BSTR id = reinterpret_cast<BSTR>(lParam);
        removedDevices.emplace_back(id);
        SysFreeString(id);
    }
    if (message == WM_APP_SHOW_WRITER_MESSAGES) ShowHandedWriterMessages(m_hWnd);
    if (message == WM_APP_QUERY_IMPORT_FOLDER && onQueryImportFolder) onQueryImportFolder();
    if (message == WM_APP_ENTRY_RELEASED && onEntryReleased) onEntryReleased();
    if (message == WM_APP_QUERY_IMPORT_FOLDER && lParam && !importFolder.empty()) {
        *reinterpret_cast<BSTR*>(lParam) = SysAllocString(importFolder.c_str());
    }
    return 1;
}
