/*
 * Puts a deadline on a scope. The constructor starts a watcher that waits on an unset manual-reset
 * event for the bound, and the destructor sets the event and joins it. If the wait times out
 * first, the watcher names the test and ends the process.
 */
#include "tests/support/HangBound.h"
#include <gtest/gtest.h>
#include <cstdio>

HangBound::HangBound(std::string what, DWORD milliseconds) : m_ended(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "a test";
    m_watch = std::thread([ended = m_ended.Get(), what = std::move(what), name = std::move(name), milliseconds] {
        // Any other result, including a failed wait, ends the watcher silently.
        if (WaitForSingleObject(ended, milliseconds) != WAIT_TIMEOUT) return;
        fprintf(stderr, "\nFAILED: %s: %s did not end within %lu ms\n", name.c_str(), what.c_str(),
                static_cast<unsigned long>(milliseconds));
        fflush(stderr);
        fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);
    });
}

HangBound::~HangBound()
{
    SetEvent(m_ended.Get());
    m_watch.join();
}
