// The list's reads of a file's pages and capture date, on readers of their own: a codec that does not
// return costs only its own file's answer, a codec that keeps reading ends once its read is given up,
// a read that moves on and a busy file are still waited for, and a healthy read is never passed over.
// Time in these tests is the reads' own clock, which the test moves step by step.
#include "Viewer/engine/list/ListFileReader.h"
#include "Viewer/imaging/DecodePipeline.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/engine/CaughtCodec.h"
#include "tests/imaging/FakeMetadataWriting.h"
#include "tests/imaging/RecordingWicFactory.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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

// The reads' time, which only the test moves. A wait of the read ends as timed out each time the
// clock moves (and as the real wait would, at its end or on its handles); the test can wait until
// the read has looked at the clock since it moved, or has returned. A pause between tries of a busy
// file moves the clock by pauseStep and then waits for the test's leave to go on.
class SteppedClock : public ListReadClock {
public:
    explicit SteppedClock(ULONGLONG pauseStep = 0) : m_pauseStep(pauseStep) {}

    ULONGLONG Now() noexcept override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_read = m_now;
        return m_now;
    }
    DWORD Wait(DWORD count, const HANDLE* handles, DWORD) noexcept override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_looked = m_read;
        }
        m_changed.notify_all();
        HANDLE all[MAXIMUM_WAIT_OBJECTS] = {};
        std::copy(handles, handles + count, all);
        all[count] = m_moved.Get();
        const DWORD waited = WaitForMultipleObjects(count + 1, all, FALSE, CaughtCodec::WatchLimit);
        return waited == WAIT_OBJECT_0 + count ? WAIT_TIMEOUT : waited;
    }
    void Pause(DWORD) noexcept override
    {
        Move(m_pauseStep);
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_pauses;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::milliseconds(CaughtCodec::WatchLimit), [&] { return m_leaves > 0; });
        if (m_leaves > 0) --m_leaves;
    }

    void Move(ULONGLONG milliseconds)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_now += milliseconds;
        }
        SetEvent(m_moved.Get());
    }
    // Whether the read looked at the clock since it last moved, or returned (done), within the watch
    // limit.
    bool WaitUntilLookedAtOrDone(const std::atomic<bool>& done)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(CaughtCodec::WatchLimit),
                                  [&] { return m_looked == m_now || done; });
    }
    // Whether the busy file's tries have paused count times in all, within the watch limit.
    bool WaitForPauses(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(CaughtCodec::WatchLimit),
                                  [&] { return m_pauses >= count; });
    }
    // Lets a paused try go on.
    void LetATryGoOn()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_leaves;
        }
        m_changed.notify_all();
    }
    // Wakes whoever waits on the clock, once the read has returned.
    void NoteDone()
    {
        { const std::lock_guard<std::mutex> lock(m_mutex); }
        m_changed.notify_all();
    }

private:
    const ULONGLONG m_pauseStep;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    ULONGLONG m_now = 1000000;
    ULONGLONG m_read = 0;    // the time the read last asked for
    ULONGLONG m_looked = 0;  // the time the read had asked for when it last began to wait
    int m_pauses = 0;
    int m_leaves = 0;
    const UniqueHandle m_moved{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

// A codec that reads its way through the file one step at a time, each step further than the one
// before, as the test lets it: a slow but healthy codec. Once its steps are done it tells three pages.
class SteppingCodec : public StreamDecoder {
public:
    SteppingCodec() : StreamDecoder(GUID_ContainerFormatTiff) {}
    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) override
    {
        for (int step = 0; step < steps; ++step) {
            const HANDLE leaves[] = {go.Get(), finish.Get()};
            if (WaitForMultipleObjects(2, leaves, FALSE, CaughtCodec::WatchLimit) == WAIT_TIMEOUT) return E_FAIL;
            BYTE bytes[8];
            ULONG read = 0;
            LARGE_INTEGER offset{};
            offset.QuadPart = 16 + 8 * step;
            HRESULT hr = stream->Seek(offset, STREAM_SEEK_SET, nullptr);
            if (SUCCEEDED(hr)) hr = stream->Read(bytes, sizeof(bytes), &read);
            SetEvent(stepped.Get());
            if (FAILED(hr)) return hr;
        }
        *count = 3;
        return S_OK;
    }
    int steps = 0;
    const UniqueHandle go{CreateEventW(nullptr, FALSE, FALSE, nullptr)};       // auto-reset: one more step
    const UniqueHandle stepped{CreateEventW(nullptr, FALSE, FALSE, nullptr)};  // auto-reset: a step was read
    // Manual-reset: every step left goes at once, so that a test that fails half way ends.
    const UniqueHandle finish{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// Lets the codec's steps left go when the scope ends, however the test ends: the reader that reads
// through it must end before the reader's owner goes.
struct FinishAtEnd {
    SteppingCodec& codec;
    ~FinishAtEnd() { SetEvent(codec.finish.Get()); }
};

// Runs a read on a thread of its own, as the lister does, and notes when it has returned.
class ListerThread {
public:
    ListerThread(CListFileReader& reader, const std::wstring& path, SteppedClock& clock)
        : m_thread([this, &reader, path, &clock] {
              facts = reader.Read(path.c_str(), FileTime, PagesOnly);
              done = true;
              clock.NoteDone();
          })
    {
    }
    ~ListerThread() { Join(); }
    void Join()
    {
        if (m_thread.joinable()) m_thread.join();
    }

    ListFileFacts facts{0, {}};
    std::atomic<bool> done{false};

private:
    std::thread m_thread;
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
// past the codec's limit: each try is a step of the read's own. Here the file stays busy over six
// tries, each half the limit after the one before.
TEST_F(ListFileReaderTest, ABusyFileIsWaitedForWhileItIsTriedAgain)
{
    constexpr int BusyTries = 6;
    SteppedClock clock(HealthyReadLimit / 2);
    CListFileReader reader(HealthyReadLimit, clock);
    UniqueHandle writer(CreateFileW(Path(L"pages.tif").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    ListerThread lister(reader, Path(L"pages.tif"), clock);
    for (int tried = 1; tried <= BusyTries && !lister.done; ++tried) {
        ASSERT_TRUE(clock.WaitForPauses(tried));
        ASSERT_TRUE(clock.WaitUntilLookedAtOrDone(lister.done));
        if (tried == BusyTries) writer.Close();
        clock.LetATryGoOn();
    }
    lister.Join();
    EXPECT_EQ(3u, lister.facts.pages) << "read once the file was free, three limits after the first try";
}

// A slow but healthy codec (a large file on a share, a loaded machine) reads its way through the
// file for longer than the limit: it is waited for as long as each limit sees it read further. One
// that stops reading is given up once a whole limit has passed without a read, never before.
TEST_F(ListFileReaderTest, AReadIsGivenUpOnlyAfterTheLimitPassesWithoutProgress)
{
    constexpr ULONGLONG Quarter = HealthyReadLimit / 4;
    const struct {
        const char* codec;
        int steps;      // the codec's reads, a quarter of the limit apart
        bool readsOn;   // it reads all of them; otherwise it stops after the first half
    } cases[] = {{"reads on for three limits", 12, true}, {"stops reading", 12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const auto codec = ComPtr<SteppingCodec>::Attach(new SteppingCodec);
        codec->steps = c.steps;
        factory->decoder = ComPtr<IWICBitmapDecoder>(codec.Get());
        SteppedClock clock;
        CListFileReader reader(HealthyReadLimit, clock);
        {
            ListerThread lister(reader, Path(L"pages.tif"), clock);
            const FinishAtEnd finish{*codec.Get()};
            const int reads = c.readsOn ? c.steps : c.steps / 2;
            for (int step = 0; step < reads && !lister.done; ++step) {
                clock.Move(Quarter);
                ASSERT_TRUE(clock.WaitUntilLookedAtOrDone(lister.done));
                if (lister.done) break;
                SetEvent(codec->go.Get());
                ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(codec->stepped.Get(), CaughtCodec::WatchLimit));
            }
            if (c.readsOn) {
                lister.Join();
                EXPECT_EQ(3u, lister.facts.pages) << "answered after " << c.steps / 4 << " limits of reading";
            } else {
                // The clock moves on a quarter at a time with no read: the limit is kept, within two.
                int quarters = 0;
                while (!lister.done && quarters < 8) {
                    clock.Move(Quarter);
                    ++quarters;
                    ASSERT_TRUE(clock.WaitUntilLookedAtOrDone(lister.done));
                }
                EXPECT_TRUE(lister.done) << "given up within two limits of its last read";
                EXPECT_GE(quarters, 4) << "not given up before a whole limit had passed without a read";
                lister.Join();
                EXPECT_EQ(1u, lister.facts.pages);
                // The codec's next read fails: it ends.
                SetEvent(codec->go.Get());
                EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(codec->stepped.Get(), CaughtCodec::WatchLimit));
            }
        }
        factory->decoder = nullptr;
    }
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

// Readers caught in a codec leave the others to read: a reader whose read has ended is free again
// before its caller reads the next file, so that thousands of healthy reads in a row all reach the
// codec, on one reader beside the caught ones, and no further reader is started.
TEST_F(ListFileReaderTest, EveryHealthyReadIsReadOnOneReaderBesideTheCaughtOnes)
{
    constexpr int HealthyReads = 2000;
    for (const int caughtReaders : {0, int(CListFileReader::MostCaughtReaders) - 1}) {
        SCOPED_TRACE(testing::Message() << caughtReaders << " readers caught");
        CaughtCodec codec;
        std::mutex threadsLock;
        std::set<DWORD> healthyThreads;
        // A PNG catches its codec; the healthy TIFF's reads note their reader.
        factory->onContainerDecoderRequest = [&](REFGUID container) {
            if (container == GUID_ContainerFormatPng) {
                codec.Hold();
            } else {
                const std::lock_guard<std::mutex> lock(threadsLock);
                healthyThreads.insert(GetCurrentThreadId());
            }
        };
        {
            CListFileReader reader(HealthyReadLimit);
            const ReleaseAtEnd release(codec);
            std::vector<std::thread> caughtListers;
            for (int i = 0; i < caughtReaders; ++i) {
                const std::wstring path = Path((L"caught" + std::to_wstring(i) + L".png").c_str());
                WriteTestPicture(path, GUID_ContainerFormatPng, {PlainFrame(4, 4, {1, 2, 3, 255})});
                caughtListers.emplace_back([&reader, path] { reader.Read(path.c_str(), FileTime, PagesOnly); });
            }
            ASSERT_TRUE(codec.WaitUntilHeld(caughtReaders));
            // The folder is left: the caught reads are given up, their readers stay in the codec.
            reader.GiveUpReads();
            for (std::thread& lister : caughtListers) lister.join();

            int unread = 0;
            for (int i = 0; i < HealthyReads; ++i)
                unread += reader.Read(Path(L"pages.tif").c_str(), FileTime, PagesOnly).pages == 3 ? 0 : 1;
            EXPECT_EQ(0, unread) << "of " << HealthyReads;
            EXPECT_EQ(1u, healthyThreads.size()) << "readers that read the healthy file";
        }
        factory->onContainerDecoderRequest = nullptr;
        EXPECT_EQ(caughtReaders, codec.holds.load());
        EXPECT_FALSE(codec.outlasted);
    }
}
