#include "Framework/UniqueHandle.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

// Users' folders hold names in every script. Wine can give such a name to a Linux file only under a
// UTF-8 locale, which the build's scripts set whatever the caller's is: file-names-locale.sh runs
// this test again from a caller that has none.
TEST(FileNames, NamesInAnyScriptAreCreatedAndListedAsGiven)
{
    const TempFolder folder;
    std::vector<std::wstring> names{L"Plage \u00E0 midi.jpg", L"Vacances d\u2019\u00E9t\u00E9 \u590F.jpg",
                                    L"\u0421\u043D\u0435\u0433.jpg", L"\u03A6\u03C9\u03C2.jpg"};
    for (const std::wstring& name : names) {
        const UniqueHandle file(
            CreateFileW(folder.File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        EXPECT_TRUE(file) << "error " << GetLastError();
    }
    std::vector<std::wstring> listed = folder.FileNames();
    std::sort(names.begin(), names.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(names, listed);
}
