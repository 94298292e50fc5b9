/*
 * Tests how XMP sidecars are named, created, read and updated. Created files must match their
 * exact text. Updates must keep another program's content, prefixes and attribute form. A busy
 * sidecar is retried with pauses, and a new text replaces the old file only after it has been
 * written and flushed under a temporary name beside it. The XmpSidecarFiles fixture gives each
 * test a temporary folder holding a picture name and its sidecar path, COM for the XML object, and
 * a reset labelling convention. Message boxes and file operations are intercepted through the
 * modal and file seams.
 */
#include "Viewer/imaging/XmpSidecar.h"
#include "Framework/FileSeam.h"
#include "Framework/ModalSeam.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/imaging/WriterMessage.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {
// SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, milliseconds. The day
// of week does not appear in the text, and 123 ms is written as the two hundredths digits ".12".
const SYSTEMTIME ChangeTime = {2026, 12, 4, 10, 13, 5, 7, 123};
// Becomes the x:xmptk attribute of every sidecar this program creates.
const wchar_t Software[] = L"Lumenfold 1.2.3.4 (https://lumenfold.example)";

// The XML object may repeat namespace declarations on the elements it adds, so updated files are
// checked for their values, not for one exact spelling.
std::string ReadAll(const std::wstring& path)
{
    // Binary mode, so the text is compared byte for byte with no line-ending translation.
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::wstring& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next call opens it.
    std::ofstream(path.c_str(), std::ios::binary) << text;
}

// A sidecar as another program writes it: its own prefix for the XMP namespace, attribute form,
// and properties this program does not know.
const char ForeignSidecar[] =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Other 5\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\" xmlns:xap=\"http://ns.adobe.com/xap/1.0/\"\n"
    "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xap:Rating=\"2\" xap:Label=\"Blue\">\n"
    "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

class XmpSidecarFiles : public testing::Test {
protected:
    // Paired with CoUninitialize in TearDown. A failed initialisation stops the test before the
    // XML object is used.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override
    {
        // ReadsElementAndAttributeFormsAndMapsPercentages sets this global, so it is reset here to
        // keep later tests independent of it.
        AppSettings::LabellingConvention = 0;
        CoUninitialize();
    }

    HRESULT Create(int value, bool isLabel, int convention, bool isUrgency)
    {
        // m_window stays null, so any message is handed to the writer queue and waits until
        // ShowHandedWriterMessages runs on this thread.
        return CreateXmpSidecar({&m_window, Software}, m_sidecar.c_str(), value, isLabel, convention, isUrgency,
                                ChangeTime);
    }

    RatingWords Read(HRESULT expected)
    {
        // -7 is outside every range the reader produces, so a field still at -7 shows that the
        // reader left it alone.
        RatingWords words{-7, -7, -7, -7};
        EXPECT_EQ(expected, ReadXmpSidecar(m_picture.c_str(), words));
        return words;
    }

    TempFolder m_folder;
    std::wstring m_picture = m_folder.File(L"DSC_0042.NEF");
    // Same base name as the picture with the .xmp extension, which is what SidecarPathFor gives
    // for m_picture.
    std::wstring m_sidecar = m_folder.File(L"DSC_0042.xmp");
    HWND m_window = nullptr;
};
}

TEST(XmpSidecar, PathPercentAndDateText)
{
    // Only the last extension is replaced; the dot in the folder "a.b" stays, and a name with no
    // extension gets ".xmp" appended.
    EXPECT_EQ(L"C:\\p\\a.b\\IMG_1.xmp", SidecarPathFor(L"C:\\p\\a.b\\IMG_1.CR2"));
    EXPECT_EQ(L"C:\\p\\a.b\\IMG_1.xmp", SidecarPathFor(L"C:\\p\\a.b\\IMG_1"));
    EXPECT_EQ(L"", SidecarPathFor(L""));
    // Ratings 0 to 5 map to 0, 1, 25, 50, 75, 99, and 6, out of range, maps to 0.
    const int percent[] = {0, 1, 25, 50, 75, 99, 0};
    for (int rating = 0; rating <= 6; ++rating) EXPECT_EQ(percent[rating], RatingToPercent(rating)) << rating;
    EXPECT_EQ(L"2026-12-10T13:05:07.12+00:00", FormatMetadataDate(ChangeTime));
}

TEST_F(XmpSidecarFiles, RatingCreatesExactlyTheOneLineText)
{
    // Rating 3, not a label, convention 0, not urgency.
    ASSERT_EQ(S_OK, Create(3, false, 0, false));
    // The date and the star rating share one Description; the percent, 50 for 3 stars, gets a
    // Description of its own.
    EXPECT_EQ("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Lumenfold 1.2.3.4 (https://lumenfold.example)\">"
              "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
              "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
              "<xmp:MetadataDate>2026-12-10T13:05:07.12+00:00</xmp:MetadataDate><xmp:Rating>3</xmp:Rating>"
              "</rdf:Description><rdf:Description rdf:about=\"\" xmlns:MicrosoftPhoto=\"http://ns.microsoft.com/photo/1.0/\">"
              "<MicrosoftPhoto:Rating>50</MicrosoftPhoto:Rating></rdf:Description></rdf:RDF></x:xmpmeta>",
              ReadAll(m_sidecar));
    RatingWords words = Read(S_OK);
    EXPECT_EQ(3, words.rating);
    EXPECT_EQ(50, words.ratingPercent);
    EXPECT_EQ(-7, words.label) << "absent properties keep the caller's words";
}

TEST_F(XmpSidecarFiles, UrgencyAndLabelBodies)
{
    const std::string head = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Lumenfold 1.2.3.4 (https://lumenfold.example)\">"
                             "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
    const std::string urgency2 = "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">"
                                 "<photoshop:Urgency>2</photoshop:Urgency></rdf:Description>";
    const std::string dated = "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
                              "<xmp:MetadataDate>2026-12-10T13:05:07.12+00:00</xmp:MetadataDate>";
    const std::string tail = "</rdf:Description></rdf:RDF></x:xmpmeta>";
    // Rating 0 writes only the date. An urgency of 2 goes in its own Description, ahead of the
    // dated one. Under convention 0, label 2 is Yellow with no urgency. Under conventions 1 and 2
    // it is Orange or Green and also writes urgency 2, and label 0 writes an empty Label.
    struct { int value; bool isLabel; int convention; bool isUrgency; std::string expected; } cases[] = {
        {0, false, 0, true, head + dated + tail},
        {2, false, 0, true, head + urgency2 + dated + tail},
        {0, true, 1, false, head + dated + "<xmp:Label></xmp:Label>" + tail},
        {2, true, 0, false, head + dated + "<xmp:Label>Yellow</xmp:Label>" + tail},
        {2, true, 1, false, head + urgency2 + dated + "<xmp:Label>Orange</xmp:Label>" + tail},
        {2, true, 2, false, head + urgency2 + dated + "<xmp:Label>Green</xmp:Label>" + tail},
        {2, true, 2, true, head + urgency2 + dated + "<xmp:Label>Green</xmp:Label>" + tail},
    };
    for (auto& c : cases) {
        // Deleted first, because creating over an existing file returns SidecarExists and leaves
        // it alone.
        DeleteFileW(m_sidecar.c_str());
        ASSERT_EQ(S_OK, Create(c.value, c.isLabel, c.convention, c.isUrgency));
        EXPECT_EQ(c.expected, ReadAll(m_sidecar)) << c.value << c.isLabel << c.convention << c.isUrgency;
    }
}

TEST_F(XmpSidecarFiles, CreationFailureIsShownAndReported)
{
    // Loads the English string module, so the message text is the one compared below.
    ScopedResourceModule strings(L"Lumenfold.Core.EN.dll");
    ASSERT_TRUE(strings.Loaded());
    std::vector<std::wstring> boxes;
    ScopedModalSeam seam({.messageBox = [&](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
        boxes.push_back(std::wstring(text) + L"|" + caption + L"|" + std::to_wstring(type));
        return IDOK;
    }});
    // The folder "missing" does not exist, so creating the file fails with ERROR_PATH_NOT_FOUND.
    m_sidecar = m_folder.File(L"missing\\DSC_0042.xmp");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), Create(3, false, 0, false));
    // Without a window the message waits, as for a closing window, until this thread shows it.
    ShowHandedWriterMessages(nullptr);
    // One box, recorded as text, caption "Rating" and the MB_ICONERROR type, joined by "|".
    EXPECT_EQ(std::vector<std::wstring>{L"The sidecar file could not be created:\r\n" + m_sidecar + L"|Rating|" +
                                        std::to_wstring(MB_ICONERROR)},
              boxes);
}

TEST_F(XmpSidecarFiles, ReadsElementAndAttributeFormsAndMapsPercentages)
{
    // Expected words are in the order ratingPercent, rating, label, urgency. Percent 150 reads as
    // 99, while -5 and the star rating 0 read as -1. Star rating 7 reads as -1, but urgency 9 is
    // kept. Cyan maps to 5 under convention 1. A file with no known property returns S_FALSE and
    // leaves every word at -7.
    struct { const char* description; RatingWords expected; HRESULT result; } cases[] = {
        {"<xmp:Rating>4</xmp:Rating><MicrosoftPhoto:Rating>150</MicrosoftPhoto:Rating>", {99, 4, -7, -7}, S_OK},
        {"<MicrosoftPhoto:Rating>-5</MicrosoftPhoto:Rating><xmp:Rating>0</xmp:Rating>", {-1, -1, -7, -7}, S_FALSE},
        {"<xmp:Rating>7</xmp:Rating><photoshop:Urgency>9</photoshop:Urgency>", {-7, -1, -7, 9}, S_OK},
        {"<xmp:Label>Cyan</xmp:Label><photoshop:Urgency>0</photoshop:Urgency>", {-7, -7, 5, -1}, S_OK},
        {"<dc:format>image/x-nikon-nef</dc:format>", {-7, -7, -7, -7}, S_FALSE},
    };
    // Convention 1 is the one under which Cyan reads as 5 and Blue as 6.
    AppSettings::LabellingConvention = 1;
    for (auto& c : cases) {
        WriteAll(m_sidecar, std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                                        "xmlns:MicrosoftPhoto=\"http://ns.microsoft.com/photo/1.0/\" "
                                        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                        "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">") +
                                c.description + "</rdf:Description></rdf:RDF></x:xmpmeta>");
        RatingWords words = Read(c.result);
        EXPECT_EQ(c.expected.ratingPercent, words.ratingPercent) << c.description;
        EXPECT_EQ(c.expected.rating, words.rating) << c.description;
        EXPECT_EQ(c.expected.label, words.label) << c.description;
        EXPECT_EQ(c.expected.urgency, words.urgency) << c.description;
    }

    // The foreign file gives its values in attribute form under the xap prefix.
    WriteAll(m_sidecar, ForeignSidecar);
    RatingWords words = Read(S_OK);
    EXPECT_EQ(2, words.rating);
    EXPECT_EQ(6, words.label) << "Blue under convention 1";
}

TEST_F(XmpSidecarFiles, MissingOrMalformedSidecarIsReported)
{
    // No sidecar exists yet: S_FALSE, and the words keep -7.
    RatingWords words = Read(S_FALSE);
    EXPECT_EQ(-7, words.rating);
    WriteAll(m_sidecar, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF>");
    // The RDF element is never closed, so the file does not parse and the read returns
    // E_UNEXPECTED.
    Read(E_UNEXPECTED);
    RatingWords untouched{};
    // An empty picture path gives E_FAIL.
    EXPECT_EQ(E_FAIL, ReadXmpSidecar(L"", untouched));
}

TEST_F(XmpSidecarFiles, UpdateKeepsTheOtherProgramsContentFormAndPrefixes)
{
    WriteAll(m_sidecar, ForeignSidecar);
    // Rating 4 must stay an attribute under the file's xap prefix; the date is added under that
    // same prefix, and a percent of 75 is added as well.
    ASSERT_EQ(S_OK, UpdateXmpSidecar(m_sidecar.c_str(), 4, false, 0, false, ChangeTime));
    std::string text = ReadAll(m_sidecar);
    EXPECT_NE(std::string::npos, text.find("xap:Rating=\"4\"")) << text;
    EXPECT_NE(std::string::npos, text.find("xap:Label=\"Blue\"")) << text;
    EXPECT_NE(std::string::npos, text.find(">2026-12-10T13:05:07.12+00:00</xap:MetadataDate>")) << text;
    EXPECT_NE(std::string::npos, text.find("Harbour")) << text;
    EXPECT_NE(std::string::npos, text.find("x:xmptk=\"Other 5\"")) << text;
    EXPECT_NE(std::string::npos, text.find(">75</MicrosoftPhoto:Rating>")) << text;
    // No element under this program's own xmp prefix is introduced.
    EXPECT_EQ(std::string::npos, text.find("xmp:")) << text;
    RatingWords words = Read(S_OK);
    EXPECT_EQ(4, words.rating);
    EXPECT_EQ(75, words.ratingPercent);
}

// Names that a web address reads otherwise: "%20" as a blank, "%25" as "%", "#" as the start of a
// fragment. Pictures saved from the web keep such names. Each sidecar is read and written by its own
// name, and a neighbour that the escaped name would read as is never read nor written.
TEST_F(XmpSidecarFiles, ASidecarIsReadAndWrittenByItsOwnNameWhateverCharactersItHolds)
{
    // One folder and picture name per case; a null neighbour means the escaped name reads as no
    // other picture.
    struct {
        const wchar_t* folder;
        const wchar_t* picture;
        const wchar_t* neighbour;  // the picture the name reads as, as an address; none when it names none
    } cases[] = {
        {L"a%20b", L"IMG.jpg", nullptr},
        {L"web", L"IMG%201.jpg", L"IMG 1.jpg"},
        {L"percent", L"100%25.jpg", L"100%.jpg"},
        {L"fragment", L"Shot #1.jpg", nullptr},
    };
    // The neighbour's sidecar: another rating, another label, no title.
    const std::string neighbourSidecar =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
        "<xmp:Rating>3</xmp:Rating><xmp:Label>Red</xmp:Label></rdf:Description></rdf:RDF></x:xmpmeta>";
    for (const auto& c : cases) {
        // Each failure is labelled with the folder and picture of its case.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.folder) + L"\\" + c.picture));
        const std::wstring folder = m_folder.File(c.folder);
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring picture = folder + L"\\" + c.picture;
        const std::wstring sidecar = SidecarPathFor(picture.c_str());
        WriteAll(sidecar, ForeignSidecar);
        // The neighbour's sidecar is what an unescaped reading would find: "IMG%201.jpg" read as
        // "IMG 1.jpg" would give "IMG 1.xmp".
        const std::wstring neighbour = c.neighbour ? SidecarPathFor((folder + L"\\" + c.neighbour).c_str()) : L"";
        if (c.neighbour) WriteAll(neighbour, neighbourSidecar);

        RatingWords words{-7, -7, -7, -7};
        EXPECT_EQ(S_OK, ReadXmpSidecar(picture.c_str(), words));
        // The foreign sidecar holds rating 2 and the neighbour's holds 3, so 3 here would mean the
        // wrong file was read.
        EXPECT_EQ(2, words.rating) << "the picture's own rating, not its neighbour's";
        EXPECT_EQ(S_OK, UpdateXmpSidecar(sidecar.c_str(), 5, false, 0, false, ChangeTime));
        words = {-7, -7, -7, -7};
        EXPECT_EQ(S_OK, ReadXmpSidecar(picture.c_str(), words));
        EXPECT_EQ(5, words.rating);
        const std::string text = ReadAll(sidecar);
        EXPECT_NE(std::string::npos, text.find("Harbour")) << "the sidecar's own content stays: " << text;
        EXPECT_NE(std::string::npos, text.find("xap:Label=\"Blue\"")) << text;
        if (c.neighbour) {
            // Byte for byte as written, so the neighbour's file was not rewritten.
            EXPECT_EQ(neighbourSidecar, ReadAll(neighbour)) << "the neighbour's sidecar is untouched";
        }
    }
}

// Another program has the sidecar open for a moment: a sync client writing it (so that it cannot be
// read), or a reader keeping it open (so that it cannot be replaced). The update is tried again after
// each pause, reading the sidecar anew, and goes through once the other program lets go; one held
// through every attempt is left as it was, and reported busy.
TEST_F(XmpSidecarFiles, ABusySidecarIsTriedAgainUntilItIsFree)
{
    struct {
        const char* holder;
        DWORD access;
        DWORD sharing;
    } holders[] = {
        {"writer", GENERIC_WRITE, FILE_SHARE_READ},
        {"reader", GENERIC_READ, FILE_SHARE_READ},
    };
    for (const auto& h : holders) {
        SCOPED_TRACE(h.holder);
        WriteAll(m_sidecar, ForeignSidecar);
        // Opened with each holder's access and sharing, so the update meets the sidecar already
        // held.
        UniqueHandle held(CreateFileW(m_sidecar.c_str(), h.access, h.sharing, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        int pauses = 0;
        // The policy {3, pause} allows three attempts, and the pause runs between attempts, so it
        // runs 2 times.
        EXPECT_EQ(SidecarBusy, UpdateXmpSidecar(m_sidecar.c_str(), 4, false, 0, false, ChangeTime,
                                                {3, [&] { ++pauses; }}));
        EXPECT_EQ(2, pauses);
        held.Close();
        // Checked after the handle is closed, so the read is not blocked by this test's own hold.
        EXPECT_EQ(ForeignSidecar, ReadAll(m_sidecar));
        EXPECT_EQ(std::vector<std::wstring>{L"DSC_0042.xmp"}, m_folder.FileNames()) << "no temporary file is left";

        held = UniqueHandle(CreateFileW(m_sidecar.c_str(), h.access, h.sharing, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        pauses = 0;
        // The handle is closed during the second pause, so the third attempt succeeds, the pause
        // never runs again, and pauses stays 2.
        EXPECT_EQ(S_OK, UpdateXmpSidecar(m_sidecar.c_str(), 4, false, 0, false, ChangeTime, {100, [&] {
                                             if (++pauses == 2) held.Close();
                                         }}));
        EXPECT_EQ(2, pauses);
        EXPECT_EQ(4, Read(S_OK).rating);
        EXPECT_NE(std::string::npos, ReadAll(m_sidecar).find("Harbour"));
    }
}

TEST_F(XmpSidecarFiles, ClearingTheLastPropertyRemovesItsDescription)
{
    ASSERT_EQ(S_OK, Create(3, false, 0, false));
    // Rating 0 removes the star and percent ratings. The percent's Description held nothing else,
    // so it is removed, while the date stays.
    ASSERT_EQ(S_OK, UpdateXmpSidecar(m_sidecar.c_str(), 0, false, 0, false, ChangeTime));
    std::string text = ReadAll(m_sidecar);
    EXPECT_EQ(std::string::npos, text.find("Rating")) << text;
    EXPECT_EQ(std::string::npos, text.find("MicrosoftPhoto")) << "its Description went with it: " << text;
    EXPECT_NE(std::string::npos, text.find("xmp:MetadataDate")) << text;

    // Attribute form, cleared: the Description keeps its other properties.
    WriteAll(m_sidecar, ForeignSidecar);
    // Clearing a label given as an attribute removes only that attribute; the Description keeps
    // xap:Rating.
    ASSERT_EQ(S_OK, UpdateXmpSidecar(m_sidecar.c_str(), 0, true, 0, false, ChangeTime));
    text = ReadAll(m_sidecar);
    EXPECT_EQ(std::string::npos, text.find("Label")) << text;
    EXPECT_NE(std::string::npos, text.find("xap:Rating=\"2\"")) << text;
}

TEST_F(XmpSidecarFiles, LabelUpdatesUrgencyOnlyUnderConvention1)
{
    // Label 5 is Cyan under convention 1, which also writes urgency 5, and Magenta under
    // convention 2, which writes no urgency.
    for (int convention : {1, 2}) {
        DeleteFileW(m_sidecar.c_str());
        ASSERT_EQ(S_OK, Create(4, false, 0, false));
        ASSERT_EQ(S_OK, UpdateXmpSidecar(m_sidecar.c_str(), 5, true, convention, false, ChangeTime));
        std::string text = ReadAll(m_sidecar);
        EXPECT_EQ(convention == 1, text.find(">5</photoshop:Urgency>") != std::string::npos) << text;
        EXPECT_NE(std::string::npos, text.find(convention == 1 ? ">Cyan</xmp:Label>" : ">Magenta</xmp:Label>"))
            << text;
    }
}

TEST_F(XmpSidecarFiles, StructureIsAddedWhereMissingAndBadFilesAreLeftAlone)
{
    // The root element alone: the update adds the RDF and Description it needs, and writes the
    // urgency because isUrgency is true.
    WriteAll(m_sidecar, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    ASSERT_EQ(S_OK, UpdateXmpSidecar(m_sidecar.c_str(), 2, false, 0, true, ChangeTime));
    RatingWords words = Read(S_OK);
    EXPECT_EQ(2, words.urgency);

    // The RDF namespace declared on x:xmpmeta: the file's own rdf:RDF is still the one updated.
    WriteAll(m_sidecar, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                        "<r:RDF><r:Description r:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"/></r:RDF></x:xmpmeta>");
    // The RDF namespace is declared on the root under the prefix "r"; the update must find that
    // element rather than add an rdf:RDF.
    ASSERT_EQ(S_OK, UpdateXmpSidecar(m_sidecar.c_str(), 5, false, 0, false, ChangeTime));
    std::string text = ReadAll(m_sidecar);
    EXPECT_NE(std::string::npos, text.find("<r:RDF")) << text;
    EXPECT_EQ(std::string::npos, text.find("rdf:RDF")) << "no second RDF element: " << text;
    EXPECT_NE(std::string::npos, text.find("<r:Description")) << "new Descriptions take the file's rdf prefix: " << text;
    EXPECT_EQ(5, Read(S_OK).rating);

    // A root other than x:xmpmeta, then a truncated file. Both give E_UNEXPECTED and stay byte for
    // byte as written.
    const std::string notXmp = "<metadata><rating>3</rating></metadata>";
    const std::string broken = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF";
    for (const std::string& content : {notXmp, broken}) {
        WriteAll(m_sidecar, content);
        EXPECT_EQ(E_UNEXPECTED, UpdateXmpSidecar(m_sidecar.c_str(), 3, false, 0, false, ChangeTime));
        EXPECT_EQ(content, ReadAll(m_sidecar));
    }
}

TEST_F(XmpSidecarFiles, PercentRatingIsFoundUnderEitherSpellingOfItsNamespace)
{
    // Written by another program: the Microsoft Photo namespace without its final "/".
    WriteAll(m_sidecar, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                        "<rdf:Description rdf:about=\"\" xmlns:MicrosoftPhoto=\"http://ns.microsoft.com/photo/1.0\">"
                        "<MicrosoftPhoto:Rating>25</MicrosoftPhoto:Rating></rdf:Description>"
                        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"2\"/>"
                        "</rdf:RDF></x:xmpmeta>");
    // The percent is read even though its namespace is spelled without the trailing "/".
    EXPECT_EQ(25, Read(S_OK).ratingPercent);
    ASSERT_EQ(S_OK, UpdateXmpSidecar(m_sidecar.c_str(), 4, false, 0, false, ChangeTime));
    std::string text = ReadAll(m_sidecar);
    const size_t first = text.find("<MicrosoftPhoto:Rating");
    ASSERT_NE(std::string::npos, first) << text;
    // A search from just past the first match finds no second percent element.
    EXPECT_EQ(std::string::npos, text.find("<MicrosoftPhoto:Rating", first + 1)) << "no second percent: " << text;
    EXPECT_NE(std::string::npos, text.find(">75</MicrosoftPhoto:Rating>")) << text;
    // The update writes into the existing element, so the spelling with the "/" never appears.
    EXPECT_EQ(std::string::npos, text.find("photo/1.0/")) << "the file's own spelling stays: " << text;
    EXPECT_EQ(75, Read(S_OK).ratingPercent);

    // Cleared from the bare spelling, then set again: a new Description keeps the "/".
    ASSERT_EQ(S_OK, UpdateXmpSidecar(m_sidecar.c_str(), 0, false, 0, false, ChangeTime));
    text = ReadAll(m_sidecar);
    EXPECT_EQ(std::string::npos, text.find("MicrosoftPhoto")) << text;
    // Rating 1 maps to percent 1, and the new Description declares the namespace with the "/".
    ASSERT_EQ(S_OK, UpdateXmpSidecar(m_sidecar.c_str(), 1, false, 0, false, ChangeTime));
    text = ReadAll(m_sidecar);
    EXPECT_NE(std::string::npos, text.find("\"http://ns.microsoft.com/photo/1.0/\"")) << text;
    EXPECT_EQ(1, Read(S_OK).ratingPercent);
}

TEST_F(XmpSidecarFiles, AFailingSaveLeavesTheOldSidecarAsItWas)
{
    WriteAll(m_sidecar, ForeignSidecar);
    {
        // Another program holds the sidecar open and lets nobody replace it.
        UniqueHandle held(CreateFileW(m_sidecar.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_TRUE(FAILED(UpdateXmpSidecar(m_sidecar.c_str(), 4, false, 0, false, ChangeTime)));
    }
    // Read after the block closes the handle.
    EXPECT_EQ(ForeignSidecar, ReadAll(m_sidecar));
    WIN32_FIND_DATAW found{};
    // Counts entries that are not directories; "." and ".." are directories and are skipped.
    HANDLE search = FindFirstFileW(m_folder.File(L"*").c_str(), &found);
    int files = 0;
    do {
        files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(1, files) << "no temporary file is left";
}

// A new sidecar never takes the place of a file: one that another program made meanwhile (or that
// the writer could not see) stays as it is, and nobody is told, since the writer then updates it.
TEST_F(XmpSidecarFiles, CreationLeavesAFileOfTheSidecarsNameAsItIs)
{
    std::vector<std::wstring> boxes;
    ScopedModalSeam seam({.messageBox = [&](HWND, const wchar_t* text, const wchar_t*, UINT) {
        boxes.push_back(text);
        return IDOK;
    }});
    WriteAll(m_sidecar, ForeignSidecar);
    // SidecarExists, the foreign text unchanged, and no box shown.
    EXPECT_EQ(SidecarExists, Create(3, false, 0, false));
    EXPECT_EQ(ForeignSidecar, ReadAll(m_sidecar));
    EXPECT_EQ(std::vector<std::wstring>{L"DSC_0042.xmp"}, m_folder.FileNames()) << "no temporary file is left";
    EXPECT_TRUE(boxes.empty());
}

// A write cut short (a full card, a pulled cable) leaves no sidecar, or the old one whole: never a
// truncated file that later updates cannot read and so never mend. The new text is written, and
// written through to the disk, under a name of its own before it takes the sidecar's name.
TEST_F(XmpSidecarFiles, AWriteCutShortLeavesNoSidecarOrTheOldOneWhole)
{
    ScopedResourceModule strings(L"Lumenfold.Core.EN.dll");
    ASSERT_TRUE(strings.Loaded());
    ScopedModalSeam boxes({.messageBox = [](HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; }});
    {
        // Writes half of each buffer, then reports a full disk.
        const ScopedFileSeam halfWay({.write = [](HANDLE file, const void* data, DWORD size) {
            DWORD written = 0;
            WriteFile(file, data, size / 2, &written, nullptr);
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }});
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), Create(3, false, 0, false));
    }
    // Neither a partial sidecar nor a temporary file remains.
    EXPECT_TRUE(m_folder.FileNames().empty()) << "a new sidecar cut short is no sidecar";
    ASSERT_EQ(S_OK, Create(3, false, 0, false)) << "the next rating makes it whole";
    EXPECT_EQ(3, Read(S_OK).rating);

    // An update whose new file does not reach the disk leaves the old sidecar.
    WriteAll(m_sidecar, ForeignSidecar);
    std::vector<std::wstring> steps;
    {
        // The flush fails, and each rename is recorded before being carried out.
        const ScopedFileSeam notFlushed({.flush = [&](const wchar_t* path) {
            steps.push_back(std::wstring(L"flush ") + path);
            return DWORD(ERROR_DISK_FULL);
        }, .rename = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
            steps.push_back(std::wstring(L"rename ") + from + L" " + to);
            return MoveFileExW(from, to, flags);
        }});
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), UpdateXmpSidecar(m_sidecar.c_str(), 4, false, 0, false, ChangeTime));
    }
    EXPECT_EQ(ForeignSidecar, ReadAll(m_sidecar));
    // Only the flush happened; no rename followed it.
    ASSERT_EQ(1u, steps.size()) << testing::PrintToString(steps);
    // The temporary file is named after the sidecar's full path followed by a dot.
    EXPECT_TRUE(steps[0].starts_with(L"flush " + m_sidecar + L".")) << "the new file beside the sidecar, before any rename";
    EXPECT_EQ(std::vector<std::wstring>{L"DSC_0042.xmp"}, m_folder.FileNames()) << "no temporary file is left";
}
