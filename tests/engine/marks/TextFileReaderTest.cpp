/*
 * Tests CTextFileReader. It opens a text file, tells its encoding (ANSI by the given code page,
 * UTF-8 with a mark, UTF-16 in either byte order with or without a mark) and yields lines through
 * ReadLine and Line. Options drop empty lines and leading or trailing blanks. Failed reports a
 * conversion error, after which reading stops. The fixture rewrites one file in a temporary folder
 * for each case.
 */
#include <gmock/gmock.h>
#include <string>
#include <vector>
#include "Viewer/engine/marks/TextFileReader.h"
#include "tests/engine/FileFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

using Encoding = CTextFileReader::Encoding;
// The fixture's reader uses all three options at once.
constexpr DWORD AllOptions =
    CTextFileReader::SkipEmptyLines | CTextFileReader::DropLeadingBlanks | CTextFileReader::DropTrailingBlanks;

// A file in a temporary folder and a reader of it.
class TextFileReaderTest : public testing::Test {
protected:
    // Writes the file (the reader lets go of it first) and opens it.
    bool OpenWith(std::string_view bytes)
    {
        // A file the reader holds can't be replaced or deleted, as the last test shows, so it is
        // let go before rewriting.
        reader.Close();
        WriteFileBytes(path, bytes);
        return reader.Open(path.c_str());
    }
    std::vector<std::wstring> ReadAll()
    {
        std::vector<std::wstring> lines;
        while (reader.ReadLine()) lines.push_back(reader.Line());
        return lines;
    }

    TempFolder folder;
    std::wstring path = folder.File(L"text.txt");
    // Files without a mark are decoded with code page 1252, where byte E9 is é.
    CTextFileReader reader{AllOptions, 1252};
};

struct EncodingCase {
    const char* name;
    std::string bytes;
    Encoding encoding;
};

// Makes gtest print each case's name instead of its bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class TextFileEncodingTest : public TextFileReaderTest, public testing::WithParamInterface<EncodingCase> {};

TEST_P(TextFileEncodingTest, ReadsTheSameLinesInEveryEncoding)
{
    ASSERT_TRUE(OpenWith(GetParam().bytes));
    EXPECT_EQ(GetParam().encoding, reader.FileEncoding());
    // The fixture's options drop the empty line and the blanks and tabs around x;y.
    EXPECT_THAT(ReadAll(), testing::ElementsAre(L"first line", L"x;y", L"last"));
    EXPECT_FALSE(reader.Failed());
    // Reading past the end keeps returning false and empties Line.
    EXPECT_FALSE(reader.ReadLine());
    EXPECT_EQ(L"", reader.Line());
}

// CRLF line ends, an empty line, blanks around x;y, and no line end after the last line.
const std::string Text = "first line\r\n\r\n  \tx;y \t\r\nlast";

INSTANTIATE_TEST_SUITE_P(
    Files, TextFileEncodingTest,
    testing::Values(EncodingCase{"ansi", Text, Encoding::Ansi},
                    EncodingCase{"utf8", "\xEF\xBB\xBF" + Text, Encoding::Utf8},
                    EncodingCase{"utf16le_mark", "\xFF\xFE" + AsciiAsUtf16(Text, false), Encoding::Utf16LittleEndian},
                    EncodingCase{"utf16le_no_mark", AsciiAsUtf16(Text, false), Encoding::Utf16LittleEndian},
                    EncodingCase{"utf16be_mark", "\xFE\xFF" + AsciiAsUtf16(Text, true), Encoding::Utf16BigEndian},
                    EncodingCase{"utf16be_no_mark", AsciiAsUtf16(Text, true), Encoding::Utf16BigEndian},
                    // Two files pasted together: the second mark is no text.
                    EncodingCase{"utf8_mark_inside",
                                 "\xEF\xBB\xBF" "first line\n\xEF\xBB\xBFx;y\nlast\n", Encoding::Utf8}));

TEST_F(TextFileReaderTest, OptionsDecideWhatIsKeptOfBlanksAndEmptyLines)
{
    CTextFileReader plain(0, 1252);
    // The two CRs before the first LF are trimmed from that line rather than ending lines of their
    // own. The next LF alone gives the empty line, which is kept without options.
    WriteFileBytes(path, " a \t\r\r\n\n b\n");
    ASSERT_TRUE(plain.Open(path.c_str()));
    std::vector<std::wstring> lines;
    while (plain.ReadLine()) lines.push_back(plain.Line());
    // Without options only the trailing CRs go.
    EXPECT_THAT(lines, testing::ElementsAre(L" a \t", L"", L" b"));
}

TEST_F(TextFileReaderTest, ConvertsAnsiWithItsCodePageAndUtf8Exactly)
{
    ASSERT_TRUE(OpenWith("caf\xE9"));
    EXPECT_THAT(ReadAll(), testing::ElementsAre(L"caf\u00e9"));

    // C3 A9 decodes to é. The second line's C3 followed by ( is no valid UTF-8 sequence, so
    // reading stops there with Failed set and an empty Line.
    ASSERT_TRUE(OpenWith("\xEF\xBB\xBF" "caf\xC3\xA9\nbroken \xC3(\n"));
    EXPECT_THAT(ReadAll(), testing::ElementsAre(L"caf\u00e9"));
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(L"", reader.Line());
}

TEST_F(TextFileReaderTest, OpensEmptyFilesAndReportsMissingOnes)
{
    ASSERT_TRUE(OpenWith(""));
    EXPECT_FALSE(reader.ReadLine());
    EXPECT_FALSE(reader.Failed());

    // Open fails on a missing file, leaving ERROR_FILE_NOT_FOUND as the last error and no
    // encoding.
    EXPECT_FALSE(reader.Open(folder.File(L"missing.txt").c_str()));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(Encoding::None, reader.FileEncoding());
    reader.Close();
    // A second Close on a closed reader is allowed.
    reader.Close();
}

TEST_F(TextFileReaderTest, ClosingReleasesTheFile)
{
    ASSERT_TRUE(OpenWith("line\n"));
    // While it is open, the reader's handle keeps the file from being deleted.
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    reader.Close();
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

}  // namespace
