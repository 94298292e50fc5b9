/*
 * Runs one thread's message loop and records which loop belongs to which thread. Each message
 * first goes through the filters, newest first, and is translated and dispatched only when none of
 * them takes it. The idle handlers run while the queue is empty, until they ask for no more, and
 * run again after the next message that ends an idle period. The loop holds filters and handlers
 * as plain pointers and does not own them. A process-wide map from thread id to loop sits behind a
 * lock of the MessageLoopRegistry rank.
 */
#include "Framework/MessageLoop.h"
#include "Framework/CriticalSection.h"
#include <algorithm>
#include <map>

namespace {
struct LoopRegistry {
    CriticalSection lock{LockRank::MessageLoopRegistry};
    std::map<DWORD, MessageLoop*> loops;
};

LoopRegistry& Registry()
{
    // A function-local static, so it is built on first use and that first use is safe from any
    // thread.
    static LoopRegistry registry;
    return registry;
}

template <class T>
void Remove(std::vector<T*>& list, T* item)
{
    // Erase-remove drops every copy of the item; an item not in the list leaves it unchanged.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}

void MessageLoop::AddMessageFilter(MessageFilter* filter) { m_filters.push_back(filter); }
void MessageLoop::RemoveMessageFilter(MessageFilter* filter) { Remove(m_filters, filter); }
void MessageLoop::AddIdleHandler(IdleHandler* handler) { m_idleHandlers.push_back(handler); }
void MessageLoop::RemoveIdleHandler(IdleHandler* handler) { Remove(m_idleHandlers, handler); }

BOOL MessageLoop::PreTranslateMessage(MSG* message)
{
    // A filter may remove itself while it is asked: walk a copy.
    const std::vector<MessageFilter*> filters = m_filters;
    // The filter added last is asked first, and the first that returns TRUE ends the walk.
    for (auto it = filters.rbegin(); it != filters.rend(); ++it)
        if ((*it)->PreTranslateMessage(message)) return TRUE;
    return FALSE;
}

BOOL MessageLoop::OnIdle()
{
    const std::vector<IdleHandler*> handlers = m_idleHandlers;
    BOOL more = FALSE;
    // Every handler is asked, with no early exit, and more is TRUE when any one of them wants
    // another turn.
    for (IdleHandler* handler : handlers)
        if (handler->OnIdle()) more = TRUE;
    return more;
}

bool MessageLoop::IsIdleMessage(const MSG& message)
{
    // Mouse moves, paints and the caret's timer do not end an idle period.
    switch (message.message) {
    case WM_MOUSEMOVE: case WM_NCMOUSEMOVE: case WM_PAINT: case 0x0118 /* WM_SYSTIMER */:
        return false;
    default:
        return true;
    }
}

int MessageLoop::Run()
{
    bool idle = true;
    MSG message{};
    for (;;) {
        // PM_NOREMOVE only looks, leaving the message for GetMessageW; once the handlers return
        // FALSE, the thread blocks in GetMessageW until a message comes.
        while (idle && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE))
            idle = OnIdle() != FALSE;

        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // -1 is a failure of GetMessageW: the loop waits again.
        if (got == -1) continue;
        // Zero is WM_QUIT, whose wParam becomes the loop's result.
        if (!got) break;
        if (!PreTranslateMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (IsIdleMessage(message)) idle = true;
    }
    return static_cast<int>(message.wParam);
}

void RegisterMessageLoop(MessageLoop* loop, DWORD threadId)
{
    CriticalSectionScope guard(Registry().lock);
    // A second registration for the same thread replaces the first.
    Registry().loops[threadId] = loop;
}

void UnregisterMessageLoop(DWORD threadId)
{
    CriticalSectionScope guard(Registry().lock);
    Registry().loops.erase(threadId);
}

MessageLoop* GetMessageLoop(DWORD threadId)
{
    CriticalSectionScope guard(Registry().lock);
    auto it = Registry().loops.find(threadId);
    return it == Registry().loops.end() ? nullptr : it->second;
}
