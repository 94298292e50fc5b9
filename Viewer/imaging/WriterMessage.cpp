#include "Viewer/imaging/WriterMessage.h"
#include "Framework/CriticalSection.h"
#include "Framework/ModalSeam.h"
#include "Framework/ResourceModule.h"
#include "Viewer/core/FrameMessages.h"
#include <shlwapi.h>
#include <cstdarg>
#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

namespace {
struct HandedMessage {
    std::wstring text;
    std::wstring caption;
    UINT type = 0;

    bool operator==(const HandedMessage&) const = default;
};

// The messages handed over and not shown yet, and the one up: one window's thread shows them all.
struct HandedMessages {
    CriticalSection lock{LockRank::WriterMessages};
    std::deque<HandedMessage> waiting;
    std::optional<HandedMessage> shown;
};

HandedMessages& Handed()
{
    static HandedMessages handed;
    return handed;
}

// The first message waiting becomes the one up; none left: none is up.
bool TakeFirst(HandedMessage& message)
{
    HandedMessages& handed = Handed();
    CriticalSectionScope scope(handed.lock);
    handed.shown.reset();
    if (handed.waiting.empty()) return false;
    message = std::move(handed.waiting.front());
    handed.waiting.pop_front();
    handed.shown = message;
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
        // A worker goes on after handing its message, so one that fails the same way again and again
        // (a cache that cannot shrink at every decode) would pile up the same box for the user to
        // answer over and over: a message that waits or is up is not queued again.
        HandedMessage message{std::move(text), std::move(caption), type};
        HandedMessages& handed = Handed();
        CriticalSectionScope scope(handed.lock);
        if (handed.shown == message) return;
        if (std::find(handed.waiting.begin(), handed.waiting.end(), message) != handed.waiting.end()) return;
        handed.waiting.push_back(std::move(message));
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
