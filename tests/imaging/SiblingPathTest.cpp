#include "Viewer/imaging/SiblingPath.h"
#include <gtest/gtest.h>
#include <cwctype>
#include <string>

namespace {
// The name a file's replacement is written under first: beside it, its length known to whoever must
// keep both names within a path limit, and new each time.
TEST(SiblingPath, IsThePathWithADotAndThirteenHexadecimalDigits)
{
    const std::wstring path = L"C:\\Pictures\\Bookmarks.lmf";
    const std::wstring sibling = MakeSiblingPath(path);
    ASSERT_EQ(path.size() + SiblingSuffixLength, sibling.size());
    EXPECT_EQ(path + L".", sibling.substr(0, path.size() + 1));
    for (wchar_t digit : sibling.substr(path.size() + 1)) EXPECT_TRUE(std::iswxdigit(digit)) << sibling;
    EXPECT_NE(sibling, MakeSiblingPath(path));
}
}  // namespace
