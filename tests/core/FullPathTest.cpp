#include "Viewer/core/FullPath.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace {
// The path by its 8.3 short names, as the system makes them; empty when it makes none.
std::wstring ShortPathName(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH]{};
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(shortPath, length);
}
}

// A path that comes by its short names (a script's %~s1, an older program) is taken by the names the
// user gave its folder and file; one whose file is not there yet keeps its form, as does one with no
// short name in it.
TEST(FullPathTest, APathGivenByItsShortNamesIsTakenByItsLongNames)
{
    const TempFolder temp;
    const std::wstring folder = temp.File(L"Summer holidays");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring picture = folder + L"\\Holiday photo on the beach.jpg";
    CloseHandle(CreateFileW(picture.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const std::wstring shortPicture = ShortPathName(picture);
    const std::wstring shortFolder = ShortPathName(folder);
    ASSERT_NE(std::wstring::npos, shortPicture.find(L'~')) << "the system made no short name";
    ASSERT_NE(shortPicture, picture);

    const struct {
        std::wstring given;
        std::wstring taken;
    } cases[] = {
        {shortPicture, picture},
        {shortFolder, folder},
        {shortFolder + L"\\not there yet.jpg", shortFolder + L"\\not there yet.jpg"},
        {picture, picture},
        {folder + L"\\a~b.jpg", folder + L"\\a~b.jpg"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.taken, LongPathName(c.given)) << testing::PrintToString(c.given);
}
