// A picture saved from the web keeps an escape in its name ("IMG%201.jpg"), which read as a web
// address names the picture beside it ("IMG 1.jpg"). Rated by key in the real viewer, its rating
// reaches its own sidecar, and the neighbour's sidecar is left as it was.
#include "Viewer/imaging/XmpSidecar.h"
#include "tests/imaging/TestPictures.h"
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerSteps.h"
#include "tests/support/ScopedComApartment.h"
#include <fstream>
#include <iterator>
#include <string>

namespace {
std::string FileText(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::wstring& path, const std::string& text)
{
    std::ofstream(path.c_str(), std::ios::binary) << text;
}

// A sidecar of another program: the rating and a title of the picture.
std::string Sidecar(int rating, const std::string& title)
{
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><xmp:Rating>" +
           std::to_string(rating) + "</xmp:Rating><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + title +
           "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
}

class SidecarNamesProcess : public ViewerFixture {
protected:
    TempFolder m_pictures;
};
}

TEST_F(SidecarNamesProcess, ARatingByKeyReachesTheSidecarOfThePictureWhoseNameHoldsAnEscape)
{
    StoreEarlierRun(false);
    {
        RegKey key = SettingsKey(KEY_ALL_ACCESS);
        key.SetDword(L"CreateSidecarFiles", 1);
        key.SetDword(L"EmbedMetadata", 0);
    }
    {
        const ScopedComApartment apartment;
        WriteTestPicture(m_pictures.File(L"IMG 1.jpg"), GUID_ContainerFormatJpeg,
                         {PlainFrame(64, 48, {40, 90, 160, 255})});
        WriteTestPicture(m_pictures.File(L"IMG%201.jpg"), GUID_ContainerFormatJpeg,
                         {PlainFrame(64, 48, {160, 90, 40, 255})});
    }
    const std::wstring own = m_pictures.File(L"IMG%201.xmp");
    const std::wstring neighbour = m_pictures.File(L"IMG 1.xmp");
    WriteText(own, Sidecar(2, "Harbour"));
    const std::string neighbourText = Sidecar(3, "Market");
    WriteText(neighbour, neighbourText);
    {
        ViewerProcess viewer(Quoted(m_pictures.File(L"IMG%201.jpg")), Environment());
        const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
        ASSERT_NE(nullptr, frame);
        ASSERT_TRUE(Listed(frame, 2));
        ASSERT_TRUE(Shows(frame, Log(), m_pictures.File(L"IMG%201"), L"IMG%201.jpg"));
        Press(frame, {'5'});
        // The status line shows the rating once the key was handled, before the close is posted.
        std::wstring rated = LanguageLibraryString(10070);
        ASSERT_NE(std::wstring::npos, rated.find(L"%u"));
        ASSERT_TRUE(StatusLineHolds(Log(), rated.replace(rated.find(L"%u"), 2, L"5")));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        ASSERT_EQ(std::optional<DWORD>(1), viewer.WaitForExit(kExitTimeoutMs));
    }
    const ScopedComApartment apartment;
    RatingWords words{-7, -7, -7, -7};
    EXPECT_EQ(S_OK, ReadXmpSidecar(m_pictures.File(L"IMG%201.jpg").c_str(), words));
    EXPECT_EQ(5, words.rating);
    const std::string ownText = FileText(own);
    EXPECT_NE(std::string::npos, ownText.find("Harbour")) << "the sidecar keeps its own content: " << ownText;
    EXPECT_EQ(neighbourText, FileText(neighbour)) << "the neighbour's sidecar is unchanged byte for byte";
}
