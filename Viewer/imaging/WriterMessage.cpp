#include "Viewer/imaging/WriterMessage.h"
#include "Framework/CriticalSection.h"
#include "Framework/ModalSeam.h"
#include "Framework/ResourceModule.h"
#include "Viewer/core/FrameMessages.h"
#include <shlwapi.h>
#include <cstdarg>
#include <deque>
#include <utility>

namespace {
struct HandedMessage {
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
};

// The messages handed over and not shown yet: one window's thread shows them all.
struct HandedMessages {
    CriticalSection lock{LockRank::WriterMessages};
    std::deque<HandedMessage> waiting;
};

HandedMessages& Handed()
{
    static HandedMessages handed;
    return handed;
}

bool TakeFirst(HandedMessage& message)
{
    HandedMessages& handed = Handed();
    CriticalSectionScope scope(handed.lock);
    if (handed.waiting.empty()) return false;
    message = std::move(handed.waiting.front());
    handed.waiting.pop_front();
    return true;
}

// Set while the thread shows handed messages: a box's modal loop that runs the wake-up of a message
// handed meanwhile leaves it to the loop already showing them.
thread_local bool t_showing = false;

class ShowingScope {
public:
    ShowingScope() { t_showing = true; }
    ShowingScope(const ShowingScope&) = delete;
    ShowingScope& operator=(const ShowingScope&) = delete;
    ~ShowingScope() { t_showing = false; }
};
}

void ShowWriterMessage(const HWND* owner, UINT captionId, UINT icon, UINT textId, ...)
{
    wchar_t text[2048];
    const std::wstring format = LoadResourceString(textId);
    va_list arguments;
    va_start(arguments, textId);
    wvnsprintfW(text, 2048, format.c_str(), arguments);
    va_end(arguments);
    HandWriterMessage(owner ? *owner : nullptr, text, LoadResourceString(captionId), icon);
}

void HandWriterMessage(HWND owner, std::wstring text, std::wstring caption, UINT type)
{
    {
        HandedMessages& handed = Handed();
        CriticalSectionScope scope(handed.lock);
        handed.waiting.push_back({std::move(text), std::move(caption), type});
    }
    if (!owner || !IsWindow(owner)) return;
    PostMessageW(owner, WM_APP_SHOW_CURSOR, 0, 0);
    if (GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId())
        ShowHandedWriterMessages(owner);
    else
        PostMessageW(owner, WM_APP_SHOW_WRITER_MESSAGES, 0, 0);
}

void ShowHandedWriterMessages(HWND owner)
{
    if (t_showing) return;
    const ShowingScope showing;
    HandedMessage message;
    while (TakeFirst(message))
        ShowMessageBox(owner && IsWindow(owner) ? owner : nullptr, message.text.c_str(), message.caption.c_str(),
                       message.type);
}
