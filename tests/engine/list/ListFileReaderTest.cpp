// The list's reads of a file's pages and capture date, on readers of their own: a codec that does not
// return costs only its own file's answer, a codec that keeps reading ends once its read is given up,
// and a busy file is still waited for.
#include "Viewer/engine/list/ListFileReader.h"
#include "Viewer/imaging/DecodePipeline.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/engine/CaughtCodec.h"
#include "tests/imaging/FakeMetadataWriting.h"
#include "tests/imaging/RecordingWicFactory.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <functional>
#include <thread>

namespace {
constexpr FILETIME FileTime = {0x12345678, 0x01D00000};
// The viewer's own limit: ample for any healthy read of the test's small files on a busy machine.
constexpr DWORD HealthyReadLimit = CListFileReader::DefaultCodecLimit;
constexpr ListFileQuestion PagesOnly{true, false, false};

uint64_t Ticks(FILETIME time)
{
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A codec caught in a damaged file that reads it again and again: only a failing read ends it (or
// the watch limit, which the test counts as a failure).
class ReadingForEverCodec : public StreamDecoder {
public:
    ReadingForEverCodec() : StreamDecoder(GUID_ContainerFormatTiff) {}
    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT*) override
    {
        const ULONGLONG start = GetTickCount64();
        HRESULT hr = S_OK;
        while (SUCCEEDED(hr)) {
            BYTE bytes[8];
            ULONG read = 0;
            hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
            if (SUCCEEDED(hr)) hr = stream->Read(bytes, sizeof(bytes), &read);
            SetEvent(reading.Get());
            if (GetTickCount64() - start > CaughtCodec::WatchLimit) {
                outlasted = true;
                break;
            }
        }
        SetEvent(ended.Get());
        return WINCODEC_ERR_STREAMREAD;
    }
    const UniqueHandle reading{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const UniqueHandle ended{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> outlasted{false};
};

class ListFileReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, CreateWicFactory());
        factory = RecordingWicFactory::InstallAroundProcessFactory();
        for (const wchar_t* name : {L"caught.tif", L"pages.tif"})
            WriteTestPicture(folder.File(name), GUID_ContainerFormatTiff,
                             {PlainFrame(4, 4, {1, 2, 3, 255}), PlainFrame(4, 4, {4, 5, 6, 255}),
                              PlainFrame(4, 4, {7, 8, 9, 255})});
    }
    void TearDown() override
    {
        DecodeRetryPause = 100;
        factory = nullptr;
        ReleaseWicFactory();
        CoUninitialize();
    }
    // The codec holds the calling reader at every request for a TIFF decoder (only the first when
    // first), for as long as the codec is not released.
    void CatchTiffCodec(CaughtCodec& codec, bool first)
    {
        factory->onContainerDecoderRequest = [&codec, first](REFGUID container) {
            if (container != GUID_ContainerFormatTiff) return;
            if (first)
                codec.HoldFirst();
            else
                codec.Hold();
        };
    }
    std::wstring Path(const wchar_t* name) const { return folder.File(name); }

    TempFolder folder;
    ComPtr<RecordingWicFactory> factory;
};
}  // namespace

TEST_F(ListFileReaderTest, ACodecThatDoesNotReturnCostsOnlyItsOwnFilesAnswer)
{
    const ListFileQuestion questions[] = {PagesOnly, {false, true, false}, {true, true, true}};
    for (const ListFileQuestion& question : questions) {
        SCOPED_TRACE(testing::Message() << "pages " << question.pages << ", date " << question.captureDate);
        CaughtCodec codec;
        CatchTiffCodec(codec, true);
        {
            CListFileReader reader(HealthyReadLimit);
            const ReleaseAtEnd release(codec);
            const ListFileFacts caught = reader.Read(Path(L"caught.tif").c_str(), FileTime, question);
            EXPECT_EQ(1, codec.holds.load());
            EXPECT_EQ(1u, caught.pages);
            EXPECT_EQ(Ticks(FileTime), Ticks(caught.sortTime));
            // The next file is read while the codec still holds the first one's reader.
            EXPECT_EQ(3u, reader.Read(Path(L"pages.tif").c_str(), FileTime, PagesOnly).pages);
        }
        factory->onContainerDecoderRequest = nullptr;
        EXPECT_FALSE(codec.outlasted);
    }
}

// Leaving the folder and closing the viewer both give the reads under way up: a codec that keeps
// reading its file ends, and the lister goes on with the unread answer. No time limit plays a part.
TEST_F(ListFileReaderTest, AGivenUpReadEndsACodecThatKeepsReading)
{
    const struct {
        const char* way;
        std::function<void(CListFileReader&)> giveUp;
    } cases[] = {{"the folder is left", [](CListFileReader& reader) { reader.GiveUpReads(); }},
                 {"the viewer closes", [](CListFileReader& reader) { reader.RequestStop(); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        const auto codec = ComPtr<ReadingForEverCodec>::Attach(new ReadingForEverCodec);
        factory->decoder = ComPtr<IWICBitmapDecoder>(codec.Get());
        CListFileReader reader(INFINITE);
        ListFileFacts facts{0, {}};
        std::thread lister([&] { facts = reader.Read(Path(L"caught.tif").c_str(), FileTime, PagesOnly); });
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(codec->reading.Get(), CaughtCodec::WatchLimit));
        c.giveUp(reader);
        lister.join();
        EXPECT_EQ(1u, facts.pages);
        EXPECT_EQ(Ticks(FileTime), Ticks(facts.sortTime));
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(codec->ended.Get(), CaughtCodec::WatchLimit));
        EXPECT_FALSE(codec->outlasted);
        factory->decoder = nullptr;
    }
}

// A file another program still writes is tried again, for about 20 seconds, however long that is
// past the codec's limit: the limit counts only the time the codec has had.
TEST_F(ListFileReaderTest, ABusyFileIsWaitedForWhileItIsTriedAgain)
{
    DecodeRetryPause = 100;
    CListFileReader reader(HealthyReadLimit);
    UniqueHandle writer(CreateFileW(Path(L"pages.tif").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    ListFileFacts facts{0, {}};
    std::thread lister([&] { facts = reader.Read(Path(L"pages.tif").c_str(), FileTime, PagesOnly); });
    // The file stays busy well past the limit, well within the tries.
    Sleep(2 * HealthyReadLimit);
    writer.Close();
    lister.join();
    EXPECT_EQ(3u, facts.pages);
}

// A folder of files that each catch their codec keeps a few readers, not one a file: beyond those the
// files count as unread without a try.
TEST_F(ListFileReaderTest, OnlyAFewReadersAreLeftToCodecsThatDoNotReturn)
{
    CaughtCodec codec;
    CatchTiffCodec(codec, false);
    {
        CListFileReader reader(HealthyReadLimit);
        const ReleaseAtEnd release(codec);
        for (size_t i = 0; i < CListFileReader::MostCaughtReaders + 2; ++i)
            EXPECT_EQ(1u, reader.Read(Path(L"caught.tif").c_str(), FileTime, PagesOnly).pages) << i;
    }
    // Every reader has ended by now: each read that was tried has met the codec.
    EXPECT_EQ(int(CListFileReader::MostCaughtReaders), codec.holds.load());
    factory->onContainerDecoderRequest = nullptr;
    EXPECT_FALSE(codec.outlasted);
}
