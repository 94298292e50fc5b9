/*
 * Runs a body on a thread of its own, with an optional COM apartment and priority, and keeps the
 * HRESULT the body returns. The body polls a manual-reset stop event through StopRequested, and
 * RequestStop signals it. Start may be called again once the previous thread has ended: it joins
 * that thread and resets the same event. Join waits while serving sent messages, then closes the
 * handle and drops the body. The destructor asks for a stop and joins.
 */
#include "Framework/WorkerThread.h"
#include "Framework/HResultError.h"
#include "Framework/LockRank.h"
#include <process.h>

namespace {
// Plain words, so that the thread's storage needs no destructor.
thread_local const wchar_t* t_workerName = nullptr;
}

WorkerThread::~WorkerThread()
{
    StopAndJoin();
}

HRESULT WorkerThread::Start(const wchar_t* name, Body body, WorkerApartment apartment, int priority)
{
    // A thread that has ended is joined here, which closes its handle before the new start.
    if (Running()) return E_UNEXPECTED;
    Join();
    if (!m_stop) {
        // Manual-reset and unsignalled, made once and kept across starts.
        m_stop = UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!m_stop) return HResultFromLastError();
    }
    // Without this, a stop asked of the previous run would end the new one at once.
    ResetEvent(m_stop.Get());
    m_name = name ? name : L"worker";
    m_body = std::move(body);
    m_apartment = apartment;
    m_priority = priority;
    // E_PENDING stands until ThreadProc stores the body's result.
    m_result = E_PENDING;
    m_thread = UniqueHandle(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ThreadProc, this, 0, nullptr)));
    if (!m_thread) {
        m_body = nullptr;
        return HResultFromLastError();
    }
    return S_OK;
}

void WorkerThread::RequestStop() noexcept
{
    if (m_stop) SetEvent(m_stop.Get());
}

bool WorkerThread::StopRequested() const noexcept
{
    return m_stop && WaitForSingleObject(m_stop.Get(), 0) == WAIT_OBJECT_0;
}

const wchar_t* WorkerThread::CurrentName() noexcept
{
    return t_workerName;
}

bool WorkerThread::Running() const noexcept
{
    // False as soon as the thread ends, even before Join closes its handle.
    return m_thread && WaitForSingleObject(m_thread.Get(), 0) == WAIT_TIMEOUT;
}

DWORD WaitServingSentMessages(DWORD count, const HANDLE* handles, DWORD timeoutMilliseconds) noexcept
{
    // The deadline counts from the first wait, so serving messages does not stretch it: with 500
    // ms and 300 already spent, the next wait gets 200.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeoutMilliseconds != INFINITE) {
            const ULONGLONG spent = GetTickCount64() - start;
            if (spent >= timeoutMilliseconds) return WAIT_TIMEOUT;
            remaining = DWORD(timeoutMilliseconds - spent);
        }
        const DWORD waited = MsgWaitForMultipleObjects(count, handles, FALSE, remaining, QS_SENDMESSAGE);
        // WAIT_OBJECT_0 + count means a sent message arrived; a signalled handle, a timeout or a
        // failure is returned as it is.
        if (waited != WAIT_OBJECT_0 + count) return waited;
        MSG message;
        // With PM_QS_SENDMESSAGE the peek serves the pending sent messages and leaves posted ones
        // queued.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

DWORD WorkerThread::Join(DWORD timeoutMilliseconds) noexcept
{
    if (!m_thread) return WAIT_OBJECT_0;
    // The body may need any lock the joining thread holds.
    if (timeoutMilliseconds != 0 && Running()) LockOrder::HoldingNone(L"joining a running thread");
    // Messages sent to this thread are served: the body may be sending to one of its windows.
    const HANDLE handle = m_thread.Get();
    const DWORD waited = WaitServingSentMessages(1, &handle, timeoutMilliseconds);
    // On a timeout the handle and the body stay, so Join may be called again.
    if (waited != WAIT_OBJECT_0) return waited;
    m_thread.Close();
    m_body = nullptr;
    return WAIT_OBJECT_0;
}

DWORD WorkerThread::StopAndJoin(DWORD timeoutMilliseconds) noexcept
{
    RequestStop();
    return Join(timeoutMilliseconds);
}

unsigned __stdcall WorkerThread::ThreadProc(void* self)
{
    auto* worker = static_cast<WorkerThread*>(self);
    const HRESULT hr = worker->RunBody();
    worker->m_result = hr;
    return unsigned(hr);
}

HRESULT WorkerThread::RunBody() noexcept
{
    t_workerName = m_name;
    if (m_priority != THREAD_PRIORITY_NORMAL) SetThreadPriority(GetCurrentThread(), m_priority);
    HRESULT apartment = S_FALSE;
    if (m_apartment != WorkerApartment::None) {
        apartment = CoInitializeEx(nullptr, m_apartment == WorkerApartment::MultiThreaded ? COINIT_MULTITHREADED
                                                                                         : COINIT_APARTMENTTHREADED);
        // When COM cannot start, the body never runs and the failure becomes the result.
        if (FAILED(apartment)) return apartment;
    }
    HRESULT hr;
    try {
        hr = m_body(*this);
    } catch (...) {
        // An exception never leaves the thread: it becomes the HRESULT that TraceCaughtException
        // returns.
        hr = TraceCaughtException(m_name);
    }
    // Pairs a successful CoInitializeEx, including one that returned S_FALSE.
    if (m_apartment != WorkerApartment::None) CoUninitialize();
    return hr;
}
