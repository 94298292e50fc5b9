/*
 * Checks WithAbsoluteStartPaths, which rewrites a start's command tail so that file and folder
 * arguments become absolute against the current folder, quoted where needed, while options,
 * numbers, colour profile names and paths that are already absolute stay as they were. The fixture
 * makes a folder whose name holds a blank, makes it current for the test and restores the previous
 * folder afterwards. Expand fills the placeholders in the case tables, and CommandLine splits the
 * result again to show that each argument keeps its place.
 */
#include "Viewer/core/StartPaths.h"
#include "Viewer/core/CommandLine.h"
#include "tests/support/ColorDirectoryEntries.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace {
// In the tails below "$" stands for the folder the start was made from (it holds a blank, so that
// a path in it needs quotes) and "%" for the name of a profile of the colour directory.
std::wstring Expand(std::wstring text, const std::wstring& folder, const std::wstring& profile)
{
    // The search goes on after the inserted text, so a "$" or "%" inside the folder or profile
    // name is never replaced again: with profile "p", "-c %" becomes "-c p" and the next search
    // starts after the "p".
    for (size_t at = 0; (at = text.find_first_of(L"$%", at)) != std::wstring::npos;) {
        const std::wstring& by = text[at] == L'$' ? folder : profile;
        text.replace(at, 1, by);
        at += by.size();
    }
    return text;
}

class StartPathsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = m_temp.File(L"start here");
        ASSERT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr));
        wchar_t previous[MAX_PATH]{};
        // The previous folder is saved because the rewrite resolves against the current folder,
        // which must be m_folder for "$" to match.
        GetCurrentDirectoryW(MAX_PATH, previous);
        m_previous = previous;
        ASSERT_TRUE(SetCurrentDirectoryW(m_folder.c_str()));
    }
    void TearDown() override
    {
        // The old folder is made current again before the removal, because Windows does not remove
        // a folder that is a process's current one.
        SetCurrentDirectoryW(m_previous.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }

    TempFolder m_temp;
    std::wstring m_folder;
    std::wstring m_previous;
    // Gives the name of an existing colour profile: "-c %" stays as it is, while "-c keep" names
    // no profile and so is made a path.
    ColorDirectoryEntries m_colour;
};
}

TEST_F(StartPathsTest, ThePathsOfAStartAreMadeAbsoluteAgainstTheFolderItWasMadeFrom)
{
    struct Case {
        const wchar_t* tail;
        const wchar_t* expected;
    };
    // Paths after -i and -c are resolved as well as bare file names, while the values of -a, -m,
    // -lang and -oem stay as they are. Drive and UNC paths, a lone "-i", "-i:" and an empty ""
    // also stay unchanged.
    const Case cases[] = {
        {L"", L""},
        {L"a.jpg", L"\"$\\a.jpg\""},
        {L"\"sub folder\\a.jpg\" b.jpg", L"\"$\\sub folder\\a.jpg\" \"$\\b.jpg\""},
        {L".", L"\"$\""},
        {L"-i pictures", L"-i \"$\\pictures\""},
        {L"-imageFolder:pictures", L"\"-imageFolder:$\\pictures\""},
        {L"-i pictures -c keep", L"-i \"$\\pictures\" -c \"$\\keep\""},
        {L"-i pictures -c %", L"-i \"$\\pictures\" -c %"},
        {L"-i -c keep", L"-i -c \"$\\keep\""},
        {L"-i", L"-i"},
        {L"-c %", L"-c %"},
        {L"-c keep a.jpg", L"-c keep \"$\\a.jpg\""},
        {L"-a 3000 -m 2 -lang de -oem x a.jpg", L"-a 3000 -m 2 -lang de -oem x \"$\\a.jpg\""},
        {L"-k -t C:\\Pictures\\a.jpg \\\\server\\share\\b.jpg", L"-k -t C:\\Pictures\\a.jpg \\\\server\\share\\b.jpg"},
        {L"-i  \"C:\\Pictures\"", L"-i  \"C:\\Pictures\""},
        {L"-i:", L"-i:"},
        {L"\"\" a.jpg", L"\"\" \"$\\a.jpg\""},
    };
    for (const Case& c : cases) {
        const std::wstring tail = Expand(c.tail, m_folder, m_colour.fileName);
        EXPECT_EQ(Expand(c.expected, m_folder, m_colour.fileName), WithAbsoluteStartPaths(tail))
            << testing::PrintToString(tail);
    }
    CommandLine up(WithAbsoluteStartPaths(L"..\\up.jpg"), true);
    EXPECT_EQ(m_temp.File(L"up.jpg"), up.GetArgument(1)) << "resolved, not only prefixed";
}

// What was made absolute splits into the same arguments as before, each in its place.
TEST_F(StartPathsTest, TheTailSplitsIntoTheSameArguments)
{
    // Covers the attached "-i:" form, a quoted name with a blank and an empty argument, which must
    // still take the fifth place.
    const std::wstring tail = L"-i:pictures \"my pics\" -a 5 \"\" x";
    CommandLine before(tail, true);
    CommandLine after(WithAbsoluteStartPaths(tail), true);
    // Equal counts show that the quotes the rewrite adds keep each argument whole.
    ASSERT_EQ(before.ArgumentCount(), after.ArgumentCount());
    EXPECT_EQ(L"-i:" + m_folder + L"\\pictures", after.GetArgument(1));
    EXPECT_EQ(m_folder + L"\\my pics", after.GetArgument(2));
    EXPECT_EQ(L"5", after.GetArgument(4));
    EXPECT_EQ(L"", after.GetArgument(5));
    EXPECT_EQ(m_folder + L"\\x", after.GetArgument(6));
}
