#include "Framework/FaultGuard.h"
#include "Framework/UniqueHandle.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace {
void Fault()
{
    *static_cast<volatile int*>(nullptr) = 1;
}

// A raised access violation, which a handler may continue, stands for a fault that the guards must
// let pass: the last vectored handler counts it and lets RaiseException return.
LONG PassedFaults = 0;
constexpr ULONG_PTR RaisedMark = 0x4C554D45;

void RaiseFault()
{
    const ULONG_PTR mark = RaisedMark;
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 1, &mark);
}

LONG CALLBACK ContinueRaisedFault(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters != 1 ||
        record.ExceptionInformation[0] != RaisedMark)
        return EXCEPTION_CONTINUE_SEARCH;
    ++PassedFaults;
    return EXCEPTION_CONTINUE_EXECUTION;
}
}

TEST(FaultGuard, AFaultEndsOnlyTheGuardAroundIt)
{
    bool afterInner = false;
    const bool outer = RunCatchingFaults([&] {
        EXPECT_FALSE(RunCatchingFaults([] { Fault(); }));
        afterInner = true;
    });
    EXPECT_TRUE(outer);
    EXPECT_TRUE(afterInner);
    EXPECT_FALSE(RunCatchingFaults([] {
        EXPECT_TRUE(RunCatchingFaults([] {}));
        Fault();  // the outer guard is armed again once the inner one has returned
    }));
}

TEST(FaultGuard, SuspendedGuardsLetAFaultPassAndArmAgainAfterwards)
{
    const PVOID handler = AddVectoredExceptionHandler(0, ContinueRaisedFault);
    PassedFaults = 0;
    bool guardedAgain = false;
    const bool outer = RunCatchingFaults([&] {
        {
            const FaultGuardsSuspended ending;
            RaiseFault();
            // A guard inside the suspension still catches its own call's faults.
            EXPECT_FALSE(RunCatchingFaults([] { Fault(); }));
            RaiseFault();
        }
        guardedAgain = !RunCatchingFaults([] { RaiseFault(); });
    });
    RemoveVectoredExceptionHandler(handler);
    EXPECT_TRUE(outer) << "a fault under the suspension resumed at the outer guard";
    EXPECT_EQ(2, PassedFaults);
    EXPECT_TRUE(guardedAgain);
}

// A fault that another handler deals with is noted, and not sent back even by a guard around the
// noting: the making of a foreign object, whose library may be loaded and started inside it.
TEST(FaultGuard, NotedFaultsAreLeftToTheirHandlerEvenInsideAGuard)
{
    const PVOID handler = AddVectoredExceptionHandler(0, ContinueRaisedFault);
    PassedFaults = 0;
    EXPECT_FALSE(RunNotingFaults([] {}));
    bool noted = false;
    const bool outer = RunCatchingFaults([&] {
        noted = RunNotingFaults([] { RaiseFault(); });
        EXPECT_FALSE(RunCatchingFaults([] { RaiseFault(); })) << "a guard inside the noting still catches";
    });
    RemoveVectoredExceptionHandler(handler);
    EXPECT_TRUE(outer) << "the noted fault was sent back to the outer guard";
    EXPECT_TRUE(noted);
    EXPECT_EQ(1, PassedFaults);
}

// The loader starts a library holding its own lock. A fault in the library's entry point, taken
// inside a guard, is left to the loader, which fails the load: had the guard sent the thread back,
// the loader's lock would stay held, and every later thread start and library load of the process
// would wait for it.
TEST(FaultGuard, AFaultInsideTheLoaderIsLeftToTheLoader)
{
    const std::wstring library = TestProgramFolder() + L"\\plugin_test_load_fault.dll";
    HMODULE loaded = nullptr;
    DWORD error = 0;
    EXPECT_TRUE(RunCatchingFaults([&] {
        loaded = LoadLibraryW(library.c_str());
        error = GetLastError();
    })) << "the guard sent the fault back from inside the loader";
    EXPECT_EQ(nullptr, loaded);
    EXPECT_EQ(DWORD(ERROR_NOACCESS), error) << "the loader failed the load with the fault's own status";
    EXPECT_TRUE(RunNotingFaults([&] { loaded = LoadLibraryW(library.c_str()); })) << "the fault is noted";
    EXPECT_EQ(nullptr, loaded);

    const UniqueHandle thread(CreateThread(nullptr, 0, [](void*) -> DWORD { return 7; }, nullptr, 0, nullptr));
    ASSERT_TRUE(thread);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Get(), 20000)) << "a thread started afterwards runs";
}
