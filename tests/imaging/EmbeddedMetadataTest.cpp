// The platform here writes no metadata (its fast encoder answers E_NOTIMPL), so the writer's calls
// are checked through the fakes of FakeMetadataWriting.h; the files it opens, swaps and restores
// are real. One test runs the real platform on real pictures and checks that they stay untouched.
#include "Viewer/imaging/EmbeddedMetadata.h"
#include "Framework/FileSeam.h"
#include "Framework/RegKey.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/imaging/ImageFormats.h"
#include "Viewer/imaging/WicFactory.h"
#include "Viewer/imaging/WriterMessage.h"
#include "tests/imaging/FakeMetadataWriting.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {
const SYSTEMTIME ChangeTime = {2026, 12, 4, 10, 13, 5, 7, 123};
const wchar_t Date[] = L"2026-12-10T13:05:07.12+00:00";
const wchar_t Software[] = L"Lumenfold 1.2.3.4 (https://lumenfold.example)";
constexpr FILETIME OldTime = {0x12345678, 0x01D00000};

FILETIME LastWriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

void SetLastWriteTime(const std::wstring& path, const FILETIME& time)
{
    UniqueHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &time));
}

bool SameTime(const FILETIME& a, const FILETIME& b)
{
    return CompareFileTime(&a, &b) == 0;
}

std::string ReadText(const std::wstring& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

class EmbeddedWriting : public WicFactoryTest {
protected:
    // A real file of a few bytes at name, read through a fake decoder of the container's frames.
    void Prepare(const wchar_t* name, const GUID& container, int frames = 1)
    {
        m_path = m_folder.File(name);
        WriteBytes(m_path, m_original);
        SetLastWriteTime(m_path, OldTime);
        m_fakes.container = container;
        m_fakes.frames = frames;
        m_factory = ComPtr<IWICImagingFactory>::Attach(new WritingWicFactory(g_WicFactory.Get(), m_fakes));
    }

    HRESULT Write(int value, bool isLabel, int convention, bool isUrgency)
    {
        const EmbeddedWriteContext context{Software, m_factory};
        const HRESULT hr = WriteEmbeddedMetadata(context, m_path.c_str(), value, isLabel, convention, isUrgency,
                                                 ChangeTime, [this] {
                                                     ++m_rewritten;
                                                     if (m_onRewritten) m_onRewritten();
                                                 });
        // Without a window the messages wait, as for a closing window, until this thread shows them.
        ShowHandedWriterMessages(nullptr);
        return hr;
    }

    RegistrySandbox m_sandbox;
    TempFolder m_folder;
    std::wstring m_path;
    const std::vector<uint8_t> m_original{'o', 'r', 'i', 'g', 'i', 'n', 'a', 'l'};
    WritingFakes m_fakes;
    ComPtr<IWICImagingFactory> m_factory;
    int m_rewritten = 0;
    std::function<void()> m_onRewritten;
};

struct KindCase {
    const char* name;
    const wchar_t* file;
    GUID container;
    int value;
    bool isLabel;
    int convention;
    bool isUrgency;
    std::vector<std::wstring> written;
};

std::wstring DateAt(const std::wstring& path)
{
    return path + L"=LPWSTR:" + Date;
}

const KindCase KindCases[] = {
    {"JPEG rating", L"a.jpg", GUID_ContainerFormatJpeg, 3, false, 0, false,
     {L"/xmp/xmp:Rating=LPWSTR:3", L"/app1/ifd/{ushort=18246}=UI2:3", DateAt(L"/xmp/xmp:MetadataDate"),
      L"/xmp/MicrosoftPhoto:Rating=LPWSTR:50", L"/app1/ifd/{ushort=18249}=UI2:50"}},
    {"JPEG label, convention 0", L"a.jpg", GUID_ContainerFormatJpeg, 2, true, 0, false,
     {L"/xmp/xmp:Label=LPWSTR:Yellow", DateAt(L"/xmp/xmp:MetadataDate")}},
    {"JPEG label, convention 1", L"a.jpg", GUID_ContainerFormatJpeg, 2, true, 1, false,
     {L"/xmp/xmp:Label=LPWSTR:Orange", DateAt(L"/xmp/xmp:MetadataDate"), L"/xmp/photoshop:Urgency=LPWSTR:2"}},
    {"JPEG label and urgency is a label", L"a.jpg", GUID_ContainerFormatJpeg, 4, true, 0, true,
     {L"/xmp/xmp:Label=LPWSTR:Blue", DateAt(L"/xmp/xmp:MetadataDate")}},
    {"JPEG urgency, no date", L"a.jpg", GUID_ContainerFormatJpeg, 4, false, 2, true,
     {L"/xmp/photoshop:Urgency=LPWSTR:4"}},
    {"TIFF rating", L"a.tif", GUID_ContainerFormatTiff, 5, false, 0, false,
     {L"/ifd/xmp/xmp:Rating=LPWSTR:5", L"/ifd/{ushort=18246}=UI2:5", DateAt(L"/ifd/{ushort=700}/xmp:MetadataDate"),
      L"/ifd/xmp/MicrosoftPhoto:Rating=LPWSTR:99", L"/ifd/{ushort=18249}=UI2:99"}},
    {"TIFF label, convention 2", L"a.tif", GUID_ContainerFormatTiff, 9, true, 2, false,
     {L"/ifd/{ushort=700}/xmp:Label=LPWSTR:Gray", DateAt(L"/ifd/{ushort=700}/xmp:MetadataDate"),
      L"/ifd/{ushort=700}/photoshop:Urgency=LPWSTR:9"}},
    {"TIFF urgency", L"a.tif", GUID_ContainerFormatTiff, 1, false, 0, true,
     {L"/ifd/{ushort=700}/photoshop:Urgency=LPWSTR:1"}},
};
}

TEST_F(EmbeddedWriting, EachKindWritesItsPathsTypesAndValuesInPlace)
{
    for (const KindCase& c : KindCases) {
        SCOPED_TRACE(c.name);
        m_fakes.log.clear();
        Prepare(c.file, c.container);
        ASSERT_EQ(S_OK, Write(c.value, c.isLabel, c.convention, c.isUrgency));
        EXPECT_EQ(c.written, m_fakes.log);
        EXPECT_EQ(0, m_rewritten);
    }
}

TEST_F(EmbeddedWriting, InPlaceKeepsTheLastWriteTimeUnlessAskedNotTo)
{
    Prepare(L"a.jpg", GUID_ContainerFormatJpeg);
    ASSERT_EQ(S_OK, Write(3, false, 0, false));
    std::vector<uint8_t> changed = m_original;
    changed.push_back('!');
    EXPECT_EQ(changed, ReadBytes(m_path)) << "the fake's change went through the picture's own stream";
    EXPECT_TRUE(SameTime(OldTime, LastWriteTime(m_path)));
    EXPECT_EQ(std::vector<std::wstring>{L"a.jpg"}, m_folder.FileNames());

    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, AppSettings::KeyPath));
    ASSERT_EQ(ERROR_SUCCESS, key.SetDword(L"UpdateLastWriteTimeWhenRating", 1));
    Prepare(L"a.jpg", GUID_ContainerFormatJpeg);
    ASSERT_EQ(S_OK, Write(3, false, 0, false));
    EXPECT_FALSE(SameTime(OldTime, LastWriteTime(m_path)));
}

TEST_F(EmbeddedWriting, AFailingPropertyEndsThePassBeforeTheCommit)
{
    Prepare(L"a.jpg", GUID_ContainerFormatJpeg);
    m_fakes.failingName = L"/app1/ifd/{ushort=18246}";
    EXPECT_EQ(E_FAIL, Write(3, false, 0, false));
    EXPECT_EQ(2u, m_fakes.log.size());
    EXPECT_EQ(m_original, ReadBytes(m_path));
}

TEST_F(EmbeddedWriting, AFailedCommitReencodesWithPaddingAndSoftwareAndSwapsTheFiles)
{
    Prepare(L"a.jpg", GUID_ContainerFormatJpeg, 2);
    m_fakes.fastCommitResult = WINCODEC_ERR_TOOMUCHMETADATA;
    ASSERT_EQ(S_OK, Write(3, false, 0, false));
    const std::vector<std::wstring> reencoded(m_fakes.log.begin() + 5, m_fakes.log.end());
    const std::vector<std::wstring> expected = {
        L"/app1/ifd/PaddingSchema:Padding=UI4:1024", L"/app1/ifd/exif/PaddingSchema:Padding=UI4:1024",
        L"/xmp/PaddingSchema:Padding=UI4:1024", L"/xmp/xmp:Rating=LPWSTR:3", L"/app1/ifd/{ushort=18246}=UI2:3",
        DateAt(L"/xmp/xmp:MetadataDate"), L"/xmp/MicrosoftPhoto:Rating=LPWSTR:50",
        L"/app1/ifd/{ushort=18249}=UI2:50", std::wstring(L"/xmp/xmp:CreatorTool=LPWSTR:") + Software,
        std::wstring(L"/xmp/tiff:Software=LPWSTR:") + Software,
        std::wstring(L"/app13/irb/8bimiptc/iptc/Originating Program=LPSTR:") + Software,
        std::wstring(L"/app1/ifd/{ushort=305}=LPSTR:") + Software};
    EXPECT_EQ(expected, reencoded);
    EXPECT_EQ(2, m_fakes.framesWritten);
    std::string file = ReencodedBytes;
    for (const std::wstring& write : expected) file += "\nframe 0 " + std::string(write.begin(), write.end());
    EXPECT_EQ(file, ReadText(m_path)) << "the first frame's writes went into the re-encoded file";
    EXPECT_TRUE(SameTime(OldTime, LastWriteTime(m_path)));
    EXPECT_EQ(1, m_rewritten);
    EXPECT_EQ(std::vector<std::wstring>{L"a.jpg"}, m_folder.FileNames()) << "no temporary file or backup is left";
}

namespace {
// A picture without room for the change, with what a re-encode must carry over into the new file:
// the copied pieces first, then the writes, which the copied blocks would otherwise overwrite.
struct KeptDataCase {
    const char* name;
    const wchar_t* file;
    GUID container;
    std::vector<FakeBlockContent> blocks;
    bool thumbnail;
    std::vector<WICColor> palette;
    std::vector<std::string> kept;  // lines of the re-encoded file, in order
};

const KeptDataCase KeptDataCases[] = {
    {"JPEG with EXIF, IPTC and XMP blocks and a thumbnail",
     L"a.jpg",
     GUID_ContainerFormatJpeg,
     {{BlockFormatApp1, L"EXIF: X100, 1/250 s, f/8"},
      {BlockFormatApp13, L"IPTC: Harbour at noon, (c) A. Moreau"},
      {BlockFormatXmp, L"XMP: keywords boat, sea"}},
     true,
     {},
     {"frame 0 thumbnail 3x2 00000001", "frame 0 block app1: EXIF: X100, 1/250 s, f/8",
      "frame 0 block app13: IPTC: Harbour at noon, (c) A. Moreau", "frame 0 block xmp: XMP: keywords boat, sea",
      "frame 0 /xmp/PaddingSchema:Padding=UI4:1024", "frame 0 /xmp/xmp:Rating=LPWSTR:3"}},
    {"TIFF page with a palette",
     L"a.tif",
     GUID_ContainerFormatTiff,
     {{BlockFormatIfd, L"IFD: scanner, 300 dpi"}},
     false,
     {0xFF000000, 0xFF808080, 0xFFFFFFFF},
     {"frame 0 palette FF000000 FF808080 FFFFFFFF", "frame 0 block ifd: IFD: scanner, 300 dpi",
      "frame 0 /ifd/xmp/PaddingSchema:Padding=UI4:1024", "frame 0 /ifd/xmp/xmp:Rating=LPWSTR:3"}},
};
}

// The platform's fast encoder finds room only where a re-encode left padding; the fakes do the same,
// so the second change shows whether the first one's re-encode kept the picture's data and made room.
TEST_F(EmbeddedWriting, AReencodeCarriesTheDataOverAndTheNextRatingGoesInPlace)
{
    for (const KeptDataCase& c : KeptDataCases) {
        SCOPED_TRACE(c.name);
        Prepare(c.file, c.container);
        m_fakes.blocks = c.blocks;
        m_fakes.thumbnail = c.thumbnail;
        m_fakes.palette = c.palette;
        m_fakes.roomOnlyWithPadding = true;
        m_rewritten = 0;

        ASSERT_EQ(S_OK, Write(3, false, 0, false));
        ASSERT_EQ(1, m_rewritten) << "the file had no room: re-encoded";
        const std::string reencoded = ReadText(m_path);
        const std::vector<std::string> lines = Lines(reencoded);
        auto from = lines.begin();
        for (const std::string& line : c.kept) {
            const auto at = std::find(from, lines.end(), line);
            EXPECT_TRUE(at != lines.end()) << line << ", in this order, in:\n" << reencoded;
            if (at != lines.end()) from = at + 1;
        }

        m_fakes.log.clear();
        ASSERT_EQ(S_OK, Write(5, false, 0, false));
        EXPECT_EQ(1, m_rewritten) << "the second rating needs no second re-encode";
        EXPECT_EQ(5u, m_fakes.log.size()) << "only the rating's own writes";
        EXPECT_TRUE(!m_fakes.log.empty() && m_fakes.log[0].find(L"xmp:Rating=LPWSTR:5") != std::wstring::npos);
        EXPECT_EQ(reencoded + "!", ReadText(m_path)) << "changed in place, the carried-over data still there";
        EXPECT_EQ(std::vector<std::wstring>{c.file}, m_folder.FileNames());
        DeleteFileW(m_path.c_str());
    }
}

TEST_F(EmbeddedWriting, AFailingSecondMovePutsTheOriginalBack)
{
    Prepare(L"a.jpg", GUID_ContainerFormatJpeg);
    m_fakes.fastCommitResult = WINCODEC_ERR_TOOMUCHMETADATA;
    UniqueHandle held;
    // Between the two moves: another program opens the re-encoded file and lets nobody move it.
    m_onRewritten = [&] {
        for (const std::wstring& name : m_folder.FileNames()) {
            const std::vector<uint8_t> content = ReadBytes(m_folder.File(name));
            if (content.empty() || content[0] != ReencodedBytes[0]) continue;
            held = UniqueHandle(CreateFileW(m_folder.File(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
        }
        ASSERT_TRUE(held);
    };
    EXPECT_TRUE(FAILED(Write(3, false, 0, false)));
    held = UniqueHandle();
    EXPECT_EQ(m_original, ReadBytes(m_path));
    for (const std::wstring& name : m_folder.FileNames())
        if (name != L"a.jpg") {
            EXPECT_NE(m_original, ReadBytes(m_folder.File(name))) << "no backup is left";
        }
}

TEST_F(EmbeddedWriting, FormatsThatCannotHoldTheMetadataAreRefusedUntouched)
{
    Prepare(L"a.gif", GUID_ContainerFormatGif);
    EXPECT_EQ(MetadataFormatUnsupported, Write(3, false, 0, false));
    EXPECT_EQ(m_original, ReadBytes(m_path));
    EXPECT_TRUE(m_fakes.log.empty());

    // A real PNG through the real platform.
    const std::wstring png = m_folder.File(L"b.png");
    WriteTestPicture(png, GUID_ContainerFormatPng, {PlainFrame(4, 4, {1, 2, 3, 255})});
    const std::vector<uint8_t> before = ReadBytes(png);
    const EmbeddedWriteContext real{Software, g_WicFactory};
    EXPECT_EQ(MetadataFormatUnsupported,
              WriteEmbeddedMetadata(real, png.c_str(), 3, false, 0, false, ChangeTime, nullptr));
    EXPECT_EQ(before, ReadBytes(png));
}

namespace {
// A camera's raw file is TIFF inside. The platform's TIFF decoder answers for it when the camera's
// codec is missing, or for an extension that an installed codec registers but no row of the format
// table names; a re-encode through it would swap the raw file for a TIFF of the frames it sees.
struct RawCase {
    const wchar_t* file;
    GUID codec;  // missing; GUID_NULL for an extension outside the table
};

const RawCase RawCases[] = {
    {L"a.nef", ContainerFormatNef}, {L"a.cr2", ContainerFormatCr2}, {L"a.dng", ContainerFormatDng},
    {L"a.arw", ContainerFormatArw}, {L"a.pef", ContainerFormatPef}, {L"a.nrw", GUID_NULL},
    {L"a.srw", GUID_NULL},          {L"a.3fr", GUID_NULL},          {L"a.erf", GUID_NULL},
    {L"a.kdc", GUID_NULL},
};
}

TEST_F(EmbeddedWriting, ARawFileThatTheTiffDecoderReadsIsRefusedUntouched)
{
    for (const RawCase& c : RawCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.file)));
        Prepare(c.file, GUID_ContainerFormatTiff);
        m_fakes.missingCodecs = {c.codec};
        m_fakes.containerByContent = GUID_ContainerFormatTiff;
        m_fakes.framesWritten = 0;
        m_rewritten = 0;
        EXPECT_EQ(MetadataFormatUnsupported, Write(3, false, 0, false));
        EXPECT_EQ(0, static_cast<WritingWicFactory*>(m_factory.Get())->decoderRequests) << "refused by its name";
        EXPECT_EQ(m_original, ReadBytes(m_path));
        EXPECT_TRUE(SameTime(OldTime, LastWriteTime(m_path)));
        EXPECT_EQ(0, m_fakes.framesWritten);
        EXPECT_EQ(0, m_rewritten);
        EXPECT_EQ(std::vector<std::wstring>{c.file}, m_folder.FileNames()) << "no temporary file or backup";
        DeleteFileW(m_path.c_str());
    }
}

// The same through the real platform, which has no camera codec here: its TIFF decoder reads a TIFF
// that carries a camera's extension.
TEST_F(EmbeddedWriting, ARealTiffUnderARawNameIsRefusedUntouchedByThePlatform)
{
    const std::wstring path = m_folder.File(L"r.nef");
    WriteTestPicture(path, GUID_ContainerFormatTiff,
                     {PlainFrame(8, 8, {10, 20, 30, 255}), PlainFrame(4, 4, {1, 2, 3, 255})});
    const std::vector<uint8_t> before = ReadBytes(path);
    ASSERT_FALSE(before.empty());
    const EmbeddedWriteContext real{Software, g_WicFactory};
    const HRESULT hr = WriteEmbeddedMetadata(real, path.c_str(), 4, false, 0, false, ChangeTime, nullptr);
    EXPECT_EQ(MetadataFormatUnsupported, hr) << std::hex << hr;
    EXPECT_EQ(before, ReadBytes(path));
    EXPECT_EQ(std::vector<std::wstring>{L"r.nef"}, m_folder.FileNames());
}

// The platform here has no fast metadata encoder (E_NOTIMPL): the writer must report that and leave
// each real picture as it was, neither emptied by the way it opened the file nor swapped for another.
TEST_F(EmbeddedWriting, RealPicturesThePlatformWillNotWriteStayAsTheyWere)
{
    const EmbeddedWriteContext real{Software, g_WicFactory};
    for (const GUID& container : {GUID_ContainerFormatJpeg, GUID_ContainerFormatTiff}) {
        const wchar_t* name = container == GUID_ContainerFormatJpeg ? L"r.jpg" : L"r.tif";
        const std::wstring path = m_folder.File(name);
        WriteTestPicture(path, container, {PlainFrame(8, 8, {10, 20, 30, 255})});
        SetLastWriteTime(path, OldTime);
        const std::vector<uint8_t> before = ReadBytes(path);
        ASSERT_FALSE(before.empty());
        const HRESULT hr = WriteEmbeddedMetadata(real, path.c_str(), 4, false, 0, false, ChangeTime, nullptr);
        EXPECT_EQ(E_NOTIMPL, hr) << std::hex << hr;
        EXPECT_EQ(before, ReadBytes(path));
        EXPECT_TRUE(SameTime(OldTime, LastWriteTime(path)));
        EXPECT_EQ(std::vector<std::wstring>{name}, m_folder.FileNames()) << "no temporary file is left";
        DeleteFileW(path.c_str());
    }
    EXPECT_EQ(E_UNEXPECTED, WriteEmbeddedMetadata({Software, {}}, m_folder.File(L"r.jpg").c_str(), 4, false, 0, false,
                                                  ChangeTime, nullptr));
}

// A read-only picture is the user's to keep as it is, and a picture that cannot be opened for writing
// through its own codec is not written either: a decoder that only reads could lead only to a re-encode
// that replaces the file (and leaves the read-only original behind under another name).
TEST_F(EmbeddedWriting, APictureThatIsReadOnlyOrCannotBeOpenedForWritingIsRefusedUntouched)
{
    const struct {
        const char* name;
        DWORD attributes;
        std::vector<GUID> missingCodecs;
        HRESULT expected;
    } cases[] = {
        {"read-only", FILE_ATTRIBUTE_READONLY, {}, PictureReadOnly},
        {"no decoder for its stream", FILE_ATTRIBUTE_NORMAL, {GUID_ContainerFormatJpeg},
         WINCODEC_ERR_COMPONENTNOTFOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(L"a.jpg", GUID_ContainerFormatJpeg);
        m_fakes.fastCommitResult = WINCODEC_ERR_TOOMUCHMETADATA;
        m_fakes.missingCodecs = c.missingCodecs;
        m_fakes.framesWritten = 0;
        m_fakes.log.clear();
        ASSERT_TRUE(SetFileAttributesW(m_path.c_str(), c.attributes));

        EXPECT_EQ(c.expected, Write(3, false, 0, false));

        EXPECT_EQ(c.attributes & FILE_ATTRIBUTE_READONLY, GetFileAttributesW(m_path.c_str()) & FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(m_original, ReadBytes(m_path));
        EXPECT_TRUE(SameTime(OldTime, LastWriteTime(m_path)));
        EXPECT_EQ(0, m_fakes.framesWritten);
        EXPECT_EQ(0, m_rewritten);
        EXPECT_EQ(std::vector<std::wstring>{L"a.jpg"}, m_folder.FileNames()) << "no temporary file or backup";
    }
}

// The re-encoded file is written through to the disk before the picture gives up its name: after a
// power cut or a pulled card the picture is whole under one of the two names, never zeros.
TEST_F(EmbeddedWriting, TheReencodedFileIsOnTheDiskBeforeThePictureMoves)
{
    for (const DWORD flushError : {DWORD(ERROR_SUCCESS), DWORD(ERROR_DISK_FULL)}) {
        SCOPED_TRACE(flushError);
        Prepare(L"a.jpg", GUID_ContainerFormatJpeg);
        m_fakes.fastCommitResult = WINCODEC_ERR_TOOMUCHMETADATA;
        std::vector<std::wstring> steps;
        const ScopedFileSeam recorded({.flush = [&](const wchar_t* path) {
            steps.push_back(std::wstring(L"flush ") + path);
            return flushError;
        }, .rename = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
            steps.push_back(std::wstring(L"rename ") + from + L" to " + to);
            return MoveFileExW(from, to, flags);
        }});
        const HRESULT hr = Write(3, false, 0, false);
        ASSERT_FALSE(steps.empty());
        const std::wstring temporary = steps[0].substr(6);
        EXPECT_TRUE(temporary.starts_with(m_path + L".")) << "the file beside the picture";
        if (flushError != ERROR_SUCCESS) {
            EXPECT_EQ(HRESULT_FROM_WIN32(flushError), hr);
            EXPECT_EQ(1u, steps.size()) << "nothing moved";
            EXPECT_EQ(m_original, ReadBytes(m_path));
        } else {
            EXPECT_EQ(S_OK, hr);
            ASSERT_EQ(3u, steps.size());
            EXPECT_TRUE(steps[1].starts_with(L"rename " + m_path + L" to " + m_path + L"."));
            EXPECT_EQ(L"rename " + temporary + L" to " + m_path, steps[2]);
            EXPECT_NE(m_original, ReadBytes(m_path));
        }
        EXPECT_EQ(std::vector<std::wstring>{L"a.jpg"}, m_folder.FileNames()) << "no temporary file or backup";
    }
}

// A failure between the two renames of the swap: the picture is back under its name, or, when even
// that fails, whole under the backup's name, which the user is told; the re-encoded file is gone.
TEST_F(EmbeddedWriting, AFailureBetweenTheTwoRenamesLeavesOneWholePictureAndSaysWhere)
{
    const ScopedResourceModule strings(L"Lumenfold.Core.EN.dll");
    ASSERT_TRUE(strings.Loaded());
    for (const bool restoreFails : {false, true}) {
        SCOPED_TRACE(restoreFails ? "the picture cannot take its name back" : "the picture takes its name back");
        Prepare(L"a.jpg", GUID_ContainerFormatJpeg);
        m_fakes.fastCommitResult = WINCODEC_ERR_TOOMUCHMETADATA;
        int renames = 0;
        const ScopedFileSeam failing({.rename = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
            if (++renames == 2 || (renames == 3 && restoreFails)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            return MoveFileExW(from, to, flags);
        }});
        MessageBoxRecorder boxes;

        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), Write(3, false, 0, false));

        EXPECT_EQ(3, renames);
        const std::vector<std::wstring> files = m_folder.FileNames();
        ASSERT_EQ(1u, files.size()) << "the re-encoded file is gone, the picture is whole under one name";
        const std::wstring kept = m_folder.File(files[0]);
        EXPECT_EQ(m_original, ReadBytes(kept));
        if (!restoreFails) {
            EXPECT_EQ(m_path, kept);
            EXPECT_TRUE(boxes.calls.empty());
        } else {
            EXPECT_TRUE(kept.starts_with(m_path + L"."));
            ASSERT_EQ(1u, boxes.calls.size());
            EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(kept)) << "the box names where the picture is";
            EXPECT_EQ(UINT(MB_ICONERROR), boxes.calls[0].type);
        }
        DeleteFileW(kept.c_str());
    }
}

// An HD Photo encoder compresses with loss unless told otherwise: a rating must not cost the picture
// any quality.
TEST_F(EmbeddedWriting, AnHdPhotoPictureIsReencodedWithoutLossOrNotAtAll)
{
    Prepare(L"a.wdp", GUID_ContainerFormatWmp);
    m_fakes.fastCommitResult = WINCODEC_ERR_TOOMUCHMETADATA;
    ASSERT_EQ(S_OK, Write(3, false, 0, false));
    EXPECT_EQ((std::vector<std::wstring>{L"Lossless=true", L"initialize"}), m_fakes.options);

    Prepare(L"a.wdp", GUID_ContainerFormatWmp);
    m_fakes.fastCommitResult = WINCODEC_ERR_TOOMUCHMETADATA;
    m_fakes.optionResult = WINCODEC_ERR_PROPERTYNOTSUPPORTED;
    m_fakes.framesWritten = 0;
    EXPECT_EQ(MetadataFormatUnsupported, Write(3, false, 0, false));
    EXPECT_EQ(m_original, ReadBytes(m_path));
    EXPECT_EQ(0, m_fakes.framesWritten);
    EXPECT_EQ(std::vector<std::wstring>{L"a.wdp"}, m_folder.FileNames()) << "no temporary file is left";
}
