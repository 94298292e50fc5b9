#pragma once
// Calls into foreign code (a codec, a plug-in) that may fault. g++ cannot catch a processor fault
// with try/catch, so a vectored exception handler sends a thread that faults inside a guarded call
// back to the recovery point the guard armed before the call. Objects that the abandoned frames
// held are not destroyed: the caller treats the foreign object as lost.
//
// A jump back skips whatever the abandoned frames would still have done, letting go of their locks
// among it. So a fault is never sent back when it was taken inside the loader (which runs a
// library's entry point holding its own lock) or inside the system's own code (the heap, the
// loader, the locks themselves): the lock it holds there would stay held for good, and every later
// thread start, library load or allocation of the process would wait for it. Such a fault goes on
// to whoever handles it there: the loader fails the load, anything else ends in the crash report.
#include <utility>

// Runs call(context); true when it returned, false when it faulted.
bool CallCatchingFaults(void (*call)(void* context), void* context) noexcept;

template <class Call>
bool RunCatchingFaults(Call&& call) noexcept
{
    return CallCatchingFaults([](void* context) { (*static_cast<std::remove_reference_t<Call>*>(context))(); },
                              &call);
}

// Runs call(context) where no fault may be sent back at all, not even by a guard around this call:
// the making of a foreign object, whose library the loader may load and start inside it. True when
// the thread took a fault meanwhile, whoever dealt with it.
bool CallNotingFaults(void (*call)(void* context), void* context) noexcept;

template <class Call>
bool RunNotingFaults(Call&& call) noexcept
{
    return CallNotingFaults([](void* context) { (*static_cast<std::remove_reference_t<Call>*>(context))(); },
                            &call);
}

// Suspends the calling thread's guards for its lifetime. The ending after a fault (a message, the
// end of the process) runs inside the guards of the calls that enclose the faulting one; a fault of
// its own there (on a heap the foreign code damaged) must not be taken for a second foreign fault
// and resumed at an outer recovery point, where the ending would be skipped.
class FaultGuardsSuspended {
public:
    FaultGuardsSuspended() noexcept;
    ~FaultGuardsSuspended();
    FaultGuardsSuspended(const FaultGuardsSuspended&) = delete;
    FaultGuardsSuspended& operator=(const FaultGuardsSuspended&) = delete;

private:
    void* m_armed;
};
