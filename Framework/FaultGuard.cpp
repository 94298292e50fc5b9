#include "Framework/FaultGuard.h"
#include "Framework/FreedQuarantine.h"
#include <windows.h>
#include <winternl.h>

namespace {
// The jump happens after the exception dispatch has finished (the handler only rewrites the
// thread's context), so no dispatcher frame is skipped.
struct RecoveryPoint {
    void* jumpBuffer[5];  // __builtin_setjmp's layout
};

// The slot of the armed recovery point of each thread; null on threads that are not in a guard.
// Win32 TLS because the handler runs for every exception of every thread and must never allocate.
DWORD RecoverySlot()
{
    static const DWORD slot = TlsAlloc();
    return slot;
}

// The slot of the count of faults the thread takes while it makes a foreign object; null elsewhere.
DWORD NotedFaultsSlot()
{
    static const DWORD slot = TlsAlloc();
    return slot;
}

// Where the system may hold a lock of its own at a fault: in the code of the library that takes the
// loader's, the heap's and every other lock of the system, and while the loader runs a library's
// entry point, holding its lock, in that library's code.
struct SystemLocks {
    const BYTE* codeStart = nullptr;
    const BYTE* codeEnd = nullptr;
    const CRITICAL_SECTION* loaderLock = nullptr;
};

SystemLocks FindSystemLocks() noexcept
{
    SystemLocks found;
    const HMODULE system = GetModuleHandleW(L"ntdll.dll");
    if (!system) return found;
    const auto* image = reinterpret_cast<const BYTE*>(system);
    const LONG headersAt = reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew;
    found.codeStart = image;
    found.codeEnd = image + reinterpret_cast<const IMAGE_NT_HEADERS*>(image + headersAt)->OptionalHeader.SizeOfImage;
    using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query =
        reinterpret_cast<QueryProcess>(reinterpret_cast<void*>(GetProcAddress(system, "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof(basic), nullptr) < 0) return found;
    // The process block names the loader's lock at 0x110 in a 64-bit process; the platform's headers
    // leave that field unnamed.
    const auto* process = reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
    found.loaderLock = *reinterpret_cast<const CRITICAL_SECTION* const*>(process + 0x110);
    return found;
}

// Found before the handler is installed: the handler only reads it.
const SystemLocks& TheSystemLocks() noexcept
{
    static const SystemLocks locks = FindSystemLocks();
    return locks;
}

bool MayHoldSystemLock(const EXCEPTION_RECORD& fault) noexcept
{
    const SystemLocks& system = TheSystemLocks();
    const auto* at = static_cast<const BYTE*>(fault.ExceptionAddress);
    if (at >= system.codeStart && at < system.codeEnd) return true;
    const HANDLE self = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
    return system.loaderLock && system.loaderLock->OwningThread == self;
}

[[noreturn]] void ResumeAtRecoveryPoint(RecoveryPoint* point)
{
    __builtin_longjmp(point->jumpBuffer, 1);
}

// Only the processor's faults count. A vectored handler sees every exception first, also those the
// foreign code raises and catches itself (C++ exceptions of code built with other compilers,
// debugger notices), and those must pass by untouched.
bool IsFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
        return true;
    default:
        return false;
    }
}

LONG CALLBACK SendFaultToRecoveryPoint(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD& fault = *exception->ExceptionRecord;
    if (!IsFault(fault.ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    const DWORD lastError = GetLastError();
    auto* noted = static_cast<volatile LONG*>(TlsGetValue(NotedFaultsSlot()));
    auto* point = static_cast<RecoveryPoint*>(TlsGetValue(RecoverySlot()));
    SetLastError(lastError);
    if (noted) *noted = *noted + 1;
    if (!point || MayHoldSystemLock(fault)) return EXCEPTION_CONTINUE_SEARCH;
    // A touch of a freed object of ours is no fault of the foreign code: the quarantine reports it.
    if (fault.NumberParameters >= 2 &&
        FreedQuarantine::HoldsFreed(reinterpret_cast<const void*>(fault.ExceptionInformation[1])))
        return EXCEPTION_CONTINUE_SEARCH;

    CONTEXT* registers = exception->ContextRecord;
    // A frame just below the faulting one, aligned as at a function's entry: the abandoned frames may
    // be overwritten, and a thread that overflowed its stack has little room left below.
    registers->Rsp = ((registers->Rsp - 64) & ~DWORD64(15)) - 8;
    registers->Rip = reinterpret_cast<DWORD64>(&ResumeAtRecoveryPoint);
    registers->Rcx = reinterpret_cast<DWORD64>(point);
    return EXCEPTION_CONTINUE_EXECUTION;
}

void InstallFaultHandlerOnce()
{
    // Everything the handler reads is found before it is installed.
    RecoverySlot();
    NotedFaultsSlot();
    TheSystemLocks();
    static const PVOID handler = AddVectoredExceptionHandler(1, SendFaultToRecoveryPoint);
    (void)handler;
}
}  // namespace

__attribute__((noinline)) bool CallCatchingFaults(void (*call)(void* context), void* context) noexcept
{
    InstallFaultHandlerOnce();
    // A guard inside a guard puts the outer recovery point back when it ends.
    void* const outer = TlsGetValue(RecoverySlot());
    RecoveryPoint point;
    if (__builtin_setjmp(point.jumpBuffer)) {
        TlsSetValue(RecoverySlot(), outer);
        return false;
    }
    TlsSetValue(RecoverySlot(), &point);
    call(context);
    TlsSetValue(RecoverySlot(), outer);
    return true;
}

FaultGuardsSuspended::FaultGuardsSuspended() noexcept : m_armed(TlsGetValue(RecoverySlot()))
{
    TlsSetValue(RecoverySlot(), nullptr);
}

FaultGuardsSuspended::~FaultGuardsSuspended()
{
    TlsSetValue(RecoverySlot(), m_armed);
}

bool CallNotingFaults(void (*call)(void* context), void* context) noexcept
{
    InstallFaultHandlerOnce();
    const FaultGuardsSuspended unguarded;
    auto* const outer = static_cast<volatile LONG*>(TlsGetValue(NotedFaultsSlot()));
    volatile LONG faults = 0;
    TlsSetValue(NotedFaultsSlot(), const_cast<LONG*>(&faults));
    call(context);
    TlsSetValue(NotedFaultsSlot(), const_cast<LONG*>(outer));
    if (faults && outer) *outer = *outer + faults;
    return faults != 0;
}
