#include "Framework/UniqueHandle.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

// Now and then a program ended with code 1 before any of its code ran: the Linux heap of Wine's loader,
// placed at random, covered the page where Wine maps the shared user data. The build's scripts start
// Wine without address randomisation; wine-start-fixed.sh runs this test again from a caller that
// has it. Under Wine the Linux files of the process are seen on drive Z:.
TEST(WineStart, RunsWithoutAddressRandomisation)
{
    const UniqueHandle file(CreateFileW(L"Z:\\proc\\self\\personality", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file) << "error " << GetLastError();
    char text[32]{};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file.Get(), text, sizeof text - 1, &read, nullptr));
    const unsigned long personality = strtoul(text, nullptr, 16);
    constexpr unsigned long addressesNotRandomised = 0x0040000;
    EXPECT_NE(0ul, personality & addressesNotRandomised) << "personality " << text;
}
