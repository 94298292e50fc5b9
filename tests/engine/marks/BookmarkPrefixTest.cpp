/*
 * Checks how bookmark prefixes are chosen. ComputePrefixCandidates turns the open folder and the
 * picture's path into at most three folder names. LoadPrefixSettings reads the stored style and
 * custom text from a sandboxed registry and falls back to a style that the candidates can satisfy.
 */
#include "Framework/RegKey.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/engine/marks/BookmarkPrefix.h"
#include "tests/support/RegistrySandbox.h"
#include <gtest/gtest.h>
#include <optional>

namespace {
using Names = std::vector<std::wstring>;

TEST(BookmarkPrefixTest, CandidatesAreFolderNamesOfThePicturePathOrOfTheFolder)
{
    // Each case gives an open folder and a picture path, either of which may be null or empty.
    // When the picture lies below the folder, the names start at the folder's own name and stop
    // after three, e.g. C:\Photos with ...\a\b\c\d\IMG_0001 gives Photos, a, b. With no picture,
    // the folder's first three names are taken.
    const struct {
        const wchar_t* folder;
        const wchar_t* picture;
        Names expected;
    } cases[] = {
        {L"C:\\Photos", L"C:\\Photos\\2009\\Trip\\IMG_0001", {L"Photos", L"2009", L"Trip"}},
        {L"C:\\Photos\\2009\\Trip", L"C:\\Photos\\2009\\Trip\\IMG_0001", {L"Trip"}},
        {L"C:\\Photos", L"C:\\Photos\\a\\b\\c\\d\\IMG_0001", {L"Photos", L"a", L"b"}},
        {L"\\\\nas\\photos\\2009", nullptr, {L"nas", L"photos", L"2009"}},
        {L"C:\\Photos\\2009\\Trip\\Day", L"", {L"Photos", L"2009", L"Trip"}},
        {L"C:\\", nullptr, {}},
        {L"", L"C:\\Photos\\IMG_0001", {}},
        {nullptr, nullptr, {}},
        // A picture whose folder ends before the open folder's name gives none.
        {L"C:\\Photos\\2009", L"C:\\x", {}},
        {L"C:\\2009-07-14 Summer holidays in the Alps", L"C:\\2009-07-14 Summer holidays in the Alps\\IMG_1",
         {L"2009-07-14 S~in the Alps"}},
    };
    // The table has no case names, so the message prints both paths, writing (null) for a null
    // pointer.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ComputePrefixCandidates(c.folder, c.picture))
            << (c.folder ? c.folder : L"(null)") << " " << (c.picture ? c.picture : L"(null)");
    // Exactly 24 characters are kept whole. The last case above shows a longer name cut to its
    // first 12 characters, a tilde and its last 11.
    EXPECT_EQ(L"exactly twenty-four char", ShortenPrefix(L"exactly twenty-four char"));
}

TEST(BookmarkPrefixTest, TheStoredStyleFallsBackToTheFolderNamesThereAre)
{
    // Styles 1 to 3 pick the candidate at that position, 0 picks none and 4 the stored custom
    // text. An unset style acts as 2. A style that the candidates can't satisfy, or one beyond 4,
    // falls back to 1 if there is a candidate and to 0 if there is none, e.g. style 3 with only
    // Trip gives style 1 and Trip.
    const struct {
        std::optional<DWORD> style;
        const wchar_t* custom;
        Names candidates;
        DWORD expectedStyle;
        const wchar_t* expectedPrefix;
    } cases[] = {
        {std::nullopt, nullptr, {L"Photos", L"2009", L"Trip"}, 2, L"2009"},
        {3, nullptr, {L"Photos", L"2009", L"Trip"}, 3, L"Trip"},
        {3, nullptr, {L"Trip"}, 1, L"Trip"},
        {2, nullptr, {}, 0, L""},
        {0, nullptr, {L"Photos"}, 0, L""},
        {9, nullptr, {L"Photos", L"2009"}, 1, L"Photos"},
        {4, L"Mine", {}, 4, L"Mine"},
        {4, nullptr, {L"Photos"}, 4, L""},
    };
    for (const auto& c : cases) {
        RegistrySandbox registry;
        RegKey settings;
        ASSERT_EQ(ERROR_SUCCESS, settings.Create(HKEY_CURRENT_USER, AppSettings::KeyPath));
        if (c.style) settings.SetDword(L"BookmarkPrefixesStyle", *c.style);
        if (c.custom) settings.SetString(L"CustomBookmarkPrefix", c.custom);
        const PrefixChoice choice = LoadPrefixSettings(c.candidates);
        // 99 in the message marks a case with no stored style.
        EXPECT_EQ(c.expectedStyle, choice.style) << (c.style ? *c.style : 99);
        EXPECT_EQ(c.expectedPrefix, choice.prefix) << (c.style ? *c.style : 99);
    }
}
}  // namespace
