// Entry of every test program.
#include <gmock/gmock.h>
#include <windows.h>

namespace {
// What a case posted to its windows and never took stays in the thread's queue after its windows are
// gone; run whole in one process, the next case's windows would take it as their own (a frame's close,
// a command, a request to show an entry). Each case's end empties the queue of posted messages, so
// that every case starts with nothing posted, as it does in a program of its own.
class PostedMessagesEndWithTheirCase : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override
    {
        MSG message{};
        for (int left = 100000; left > 0 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE);
             --left) {
        }
    }
};
}

int wmain(int argc, wchar_t** argv)
{
    // A crash must end the test with a status, never open an error box that waits for a user.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new PostedMessagesEndWithTheirCase);
    return RUN_ALL_TESTS();
}
