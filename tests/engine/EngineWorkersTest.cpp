#include "Framework/ModalSeam.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/engine/decode/DecodeEntry.h"
#include "Viewer/engine/decode/DecodeWorkerRules.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/imaging/WriterMessage.h"
#include "Viewer/imaging/ColourManagement.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/engine/FrameRecorder.h"
#include "tests/imaging/DecodeFixture.h"
#include "tests/imaging/ForwardingWicFactory.h"
#include "tests/imaging/RecordingWicFactory.h"
#include "tests/engine/ActivityWatch.h"
#include "tests/engine/CaughtCodec.h"
#include "tests/support/HangBound.h"
#include "tests/support/LockWaitWatch.h"
#include <gtest/gtest.h>
#include <psapi.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace {
constexpr int PictureCount = 12;

// Enough memory, at a load that neither shrinks nor grows the window.
MemoryReading Steady()
{
    return {uint64_t(2) << 30, 60};
}

size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
    return counters.PrivateUsage;
}

DWORD HandleCount()
{
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

class EngineWorkersTest : public DecodeFixture {
protected:
    void SetUp() override
    {
        DecodeFixture::SetUp();
        frameHandle = frame.Handle();
        for (int i = 1; i <= PictureCount; ++i)
            WriteTestPicture(folder.File(L"pic" + std::to_wstring(100 + i) + L".jpg"), GUID_ContainerFormatJpeg,
                             {PlainFrame(800, 600, Rgba{uint8_t(i * 20), 80, 160, 255})});
    }
    void TearDown() override
    {
        engine.reset();
        AppSettings::MemoryUsageGuideNumber = 32;
        DecodeFixture::TearDown();
    }

    CImageEngine& NewEngine(bool disableSmp = false)
    {
        engine.reset();
        engine = std::make_unique<CImageEngine>(&frameHandle, disableSmp, false);
        engine->SetWorkerStartDelay(0);
        engine->SetMemoryProbe(Steady);
        return *engine;
    }
    // Opens the test's folder as the frame does: flush, list, size the cache.
    void Open(CacheQuotas quotas)
    {
        engine->FlushCache(true);
        ASSERT_EQ(S_OK, engine->ListFolderMatching(L"*.jpg", folder.Path().c_str(), false));
        for (int i = 0; i < 500 && engine->GetEntryCount() < PictureCount; ++i) frame.PumpFor(20);
        ASSERT_EQ(uint32_t(PictureCount), engine->GetEntryCount());
        engine->SetCacheQuotas(quotas);
    }
    // The positions holding a decoded picture once every queued decode has ended.
    std::set<uint32_t> DecodedPositions()
    {
        for (int i = 0; i < 1000; ++i) {
            bool loading = false;
            for (uint32_t k = 1; k <= PictureCount; ++k) loading = loading || engine->GetEntryAtPosition(k)->IsLoading();
            if (!loading) break;
            frame.PumpFor(10);
        }
        frame.PumpFor(50);
        std::set<uint32_t> decoded;
        for (uint32_t k = 1; k <= PictureCount; ++k)
            if (engine->GetEntryAtPosition(k)->HasImage()) decoded.insert(k);
        return decoded;
    }
    std::set<uint32_t> CachedPositions()
    {
        std::set<uint32_t> cached;
        for (const EntryRef& entry : engine->GetCachedEntries())
            for (uint32_t k = 1; k <= PictureCount; ++k)
                if (engine->GetEntryAtPosition(k) == entry.Get()) cached.insert(k);
        return cached;
    }

    // The window of two ahead and one behind decoded around the first picture: pictures 12, 1, 2, 3.
    void DecodeAroundTheFirst()
    {
        NewEngine();
        Open({2, 1});
        ASSERT_NE(nullptr, engine->GoFirst());
        ASSERT_EQ((std::set<uint32_t>{1, 2, 3, 12}), DecodedPositions());
    }

    // Flushing and shutting down while the workers decode: no hang, no crash, and an entry that the
    // test still holds outlives the flush.
    void FlushAndShutDownWhileDecoding()
    {
        NewEngine();
        Open({6, 3});
        ASSERT_NE(nullptr, engine->GoToPosition(5));
        EntryRef held(engine->GetEntryAtPosition(6));
        Sleep(5);
        engine->FlushCache(true);
        EXPECT_EQ(0u, engine->GetEntryCount());
        EXPECT_FALSE(held->CopyName().basePath.empty());
        Open({6, 3});
        ASSERT_NE(nullptr, engine->GoLast());
        Sleep(5);
        engine->ShutdownLoader();
        EXPECT_TRUE(engine->GetCachedEntries().empty());
        held.Reset();
        engine.reset();
    }

    FrameRecorder frame;
    HWND frameHandle = nullptr;
    std::unique_ptr<CImageEngine> engine;
};

TEST_F(EngineWorkersTest, TheWorkerCountFollowsTheSettings)
{
    EXPECT_EQ(1, NewEngine(true).GetWorkerCount());
    AppSettings::MemoryUsageGuideNumber = 0;
    EXPECT_EQ(1, NewEngine(false).GetWorkerCount());
    AppSettings::MemoryUsageGuideNumber = 32;
    EXPECT_EQ(std::clamp(CountPhysicalCores(), 1, 8), NewEngine(false).GetWorkerCount());
}

TEST_F(EngineWorkersTest, TheWindowAroundTheCurrentPictureIsDecodedAndWhatLeavesItIsFreed)
{
    NewEngine();
    Open({2, 1});
    ASSERT_NE(nullptr, engine->GoFirst());
    // Behind the first picture is the last one.
    EXPECT_EQ((std::set<uint32_t>{1, 2, 3, 12}), DecodedPositions());
    EXPECT_EQ((std::set<uint32_t>{1, 2, 3, 12}), CachedPositions());
    ASSERT_NE(nullptr, engine->GoToPosition(8));
    EXPECT_EQ((std::set<uint32_t>{7, 8, 9, 10}), DecodedPositions());
    EXPECT_EQ((std::set<uint32_t>{7, 8, 9, 10}), CachedPositions());
    EXPECT_EQ(800u * 600u * 3u / 4096u * 4096u + 4096u, engine->GetMeanDecodedSize());
}

// The hold a worker has on an entry while it decodes it, kept on a thread of its own until let go.
class WorkerHold {
public:
    // whileHeld runs on the holding thread once it holds the entry, as the worker's own work.
    explicit WorkerHold(CImageEntry& entry, std::function<void()> whileHeld = nullptr)
        : m_thread([this, &entry, whileHeld] {
              entry.EntryLockEnter();
              if (whileHeld) whileHeld();
              SetEvent(m_held.Get());
              WaitForSingleObject(m_letGo.Get(), INFINITE);
              entry.EntryLockLeave();
          })
    {
        WaitForSingleObject(m_held.Get(), INFINITE);
    }
    ~WorkerHold() { LetGo(); }
    void LetGo()
    {
        SetEvent(m_letGo.Get());
        if (m_thread.joinable()) m_thread.join();
    }

private:
    const UniqueHandle m_held{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const UniqueHandle m_letGo{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread m_thread;
};

// The engine's only worker, kept at the start of a decode (its entry held: the next one it starts,
// or a later one) until it is told to go on, so that nothing is taken from the queue meanwhile; it
// counts the decodes it starts.
class ParkedWorker {
public:
    explicit ParkedWorker(int parkedDecode = 1)
        : m_watch([this, parkedDecode](double code) {
              if (code != 403.3 || ++m_decodes != parkedDecode) return;
              SetEvent(m_arrived.Get());
              WaitForSingleObject(m_goOn.Get(), INFINITE);
          })
    {
    }
    ~ParkedWorker() { GoOn(); }
    bool WaitUntilParked() const { return WaitForSingleObject(m_arrived.Get(), 60000) == WAIT_OBJECT_0; }
    void GoOn() { SetEvent(m_goOn.Get()); }
    int Decodes() const { return m_decodes; }

private:
    const UniqueHandle m_arrived{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const UniqueHandle m_goOn{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<int> m_decodes{0};
    ScopedActivityWatch m_watch;
};

// A picture that leaves the window while a worker holds its entry is freed once the worker lets it
// go, unless the window wants it again by then, as a held key coming round a short folder does.
TEST_F(EngineWorkersTest, APictureWantedAgainBeforeItsPutOffReleaseRunsKeepsItsPicture)
{
    ASSERT_NO_FATAL_FAILURE(DecodeAroundTheFirst());
    EntryRef second = engine->GetEntryAtPosition(2);
    WorkerHold hold(*second);
    engine->GoToPosition(8);
    engine->GoFirst();
    hold.LetGo();
    engine->WaitForEvictions();
    EXPECT_TRUE(second->HasImage());
    EXPECT_EQ((std::set<uint32_t>{1, 2, 3, 12}), CachedPositions());
}

#ifdef LUMENFOLD_CHECKS
// A put-off release has decided that the window no longer wants the picture when the window, on
// another thread, wants it again: the picture must not then be released with nothing asked for, a
// picture the frame would show and the view lose. The window waits for the release instead, held back
// on the list lock, and asks for the picture anew.
TEST_F(EngineWorkersTest, APictureWantedAgainAsItsPutOffReleaseRunsIsDecodedAgain)
{
    ASSERT_NO_FATAL_FAILURE(DecodeAroundTheFirst());
    const EntryRef second = engine->GetEntryAtPosition(2);
    const UniqueHandle decided(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle goOn(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const ScopedActivityWatch watch([&](double code) {
        if (code != 410.0) return;
        SetEvent(decided.Get());
        WaitForSingleObject(goOn.Get(), 20000);
    });
    const HangBound bound("a window wanting a picture as its put-off release runs", 40000);
    {
        WorkerHold hold(*second);
        ASSERT_NE(nullptr, engine->GoToPosition(8));
        // The new window's decodes end first: then only the release can hold the list lock.
        DecodedPositions();
    }
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(decided.Get(), 20000));
    const ScopedLockWaitWatch listWait(&engine->ListLock());
    const UniqueHandle wanted(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread window([&] {
        engine->GoFirst();
        SetEvent(wanted.Get());
    });
    const HANDLE first[] = {listWait.Waiting(), wanted.Get()};
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, first, FALSE, 20000))
        << "the window came between the release's decision and the release";
    SetEvent(goOn.Get());
    window.join();
    ASSERT_TRUE(engine->WaitForEvictions(20000));
    EXPECT_TRUE(second->HasImage() || second->IsLoading()) << "wanted, and neither decoded nor asked for";
    EXPECT_EQ(S_OK, WaitForDecode(*second, true, false, 10000, nullptr));
}
#endif

// A worker whose picture would not decode lets the entry go, and a put-off release that waited for
// the entry (the window had left the picture, then wanted it again) takes it before the worker has
// ended the request's mark: the request was served, not dropped, and is not asked for again. Asked for
// again, its record outlived the mark: the window then asked for the picture a second time, and the
// second decode ran unmarked, so that a request made meanwhile stayed marked with none to serve it.
TEST_F(EngineWorkersTest, ARequestItsWorkerServedIsNotAskedForAgainBeforeItsMarkEnds)
{
    WriteBytes(folder.File(L"pic102.jpg"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    NewEngine().SetWorkerCount(1);
    Open({0, 0});
    const EntryRef broken = engine->GetEntryAtPosition(2);
    const UniqueHandle parked(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle goOn(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> decodes{0};
    std::atomic<bool> letGo{false};
    std::atomic<bool> askedAgain{false};
    const ScopedActivityWatch watch([&](double code) {
        if (code == 403.3 && ++decodes == 1) {
            SetEvent(parked.Get());
            WaitForSingleObject(goOn.Get(), 20000);
        }
        // The worker has let the entry go and not yet ended the mark: the release runs meanwhile.
        if (code == 404.5 && !letGo.exchange(true)) {
            engine->WaitForEvictions(20000);
            askedAgain = engine->IsDecodeQueued(broken.Get());
        }
    });
    const HangBound bound("a served request and a put-off release", 40000);
    ASSERT_NE(nullptr, engine->GoToPosition(2));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(parked.Get(), 20000));
    // Left while the worker holds it (its release is put off), then wanted again.
    ASSERT_NE(nullptr, engine->GoToPosition(3));
    ASSERT_NE(nullptr, engine->GoToPosition(2));
    SetEvent(goOn.Get());
    EXPECT_NE(S_OK, WaitForDecode(*broken, true, false, 10000, nullptr));
    ASSERT_TRUE(engine->WaitForEvictions(20000));
    EXPECT_TRUE(letGo);
    EXPECT_FALSE(askedAgain) << "a served request queued again while its mark stood";
}

// The frame's reload of a decoded picture whose entry another thread holds (a worker about to store
// it): the release, put off, runs once the entry is free, and the picture the window still wants is
// asked for again at once, not left released with nothing asked for until the frame shows it again.
TEST_F(EngineWorkersTest, APictureReleasedForAPutOffReloadIsAskedForAgainWhileWanted)
{
    ASSERT_NO_FATAL_FAILURE(DecodeAroundTheFirst());
    const EntryRef first = engine->GetEntryAtPosition(1);
    {
        WorkerHold hold(*first);
        EXPECT_FALSE(engine->ReleaseForReload(first.Get())) << "put off: the entry is held";
    }
    ASSERT_TRUE(engine->WaitForEvictions(20000));
    EXPECT_TRUE(first->HasImage() || first->IsLoading()) << "wanted, and neither decoded nor asked for";
    EXPECT_EQ(S_OK, WaitForDecode(*first, true, false, 10000, nullptr));
}

// While a put-off release waits for the entry, the window wants the picture again and a worker drops
// the new request, finding the entry held: the request is queued again once the release has run, and
// the picture is decoded. The holder lets the picture go, as a worker whose decode failed leaves none.
TEST_F(EngineWorkersTest, ARequestDroppedWhileAPutOffReleaseHeldTheEntryIsQueuedAgain)
{
    ASSERT_NO_FATAL_FAILURE(DecodeAroundTheFirst());
    EntryRef second = engine->GetEntryAtPosition(2);
    WorkerHold hold(*second, [&second] { second->ReleaseDecodedImage(); });
    engine->GoToPosition(8);
    engine->GoFirst();
    EXPECT_TRUE(second->IsLoading());
    for (int i = 0; i < 1000 && engine->IsDecodeQueued(second.Get()); ++i) Sleep(5);
    ASSERT_FALSE(engine->IsDecodeQueued(second.Get())) << "a worker took the request";
    hold.LetGo();
    engine->WaitForEvictions();
    EXPECT_EQ((std::set<uint32_t>{1, 2, 3, 12}), DecodedPositions());
}

// An eviction that takes away a decode still asked for ends a wait for it as given up, as when the
// user moved past the picture, not as a failed decode.
TEST_F(EngineWorkersTest, AWaitForAPictureWhoseDecodeAnEvictionTookAwayEndsCancelledNotFailed)
{
    NewEngine();
    Open({2, 1});
    ASSERT_NE(nullptr, engine->GoFirst());
    DecodedPositions();
    EntryRef outside = engine->GetEntryAtPosition(6);
    ASSERT_FALSE(outside->HasImage());
    outside->SetLoading(true);
    engine->EvictEntry(outside.Get());
    EXPECT_FALSE(outside->IsLoading());
    EXPECT_EQ(S_FALSE, WaitForDecode(*outside, true, false, 0, nullptr));
}

// The user moved past a picture, which gave its decode up, and came back to it: the window asks for
// it again while the worker that gave it up still holds it, and a second worker takes that request.
// Before the mend the worker had cleared the picture's loading mark already, so the window queued
// it, the second worker dropped the request (the entry was held), and the first took the picture
// out of the cache set: it stayed marked as loading with no request, and a wait for it ended in the
// error picture.
TEST_F(EngineWorkersTest, APictureAskedForAgainWhileItsWorkerGivesItUpIsDecoded)
{
    ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
    NewEngine().SetWorkerCount(2);
    Open({0, 0});
    EntryRef picture = engine->GetEntryAtPosition(1);
    factory->onDecoderRequest = [picture](int request) {
        if (request == 1) picture->SetCancel(true);
    };
    // Once, on the worker that has just ended the decode, before it lets the entry go (the step it
    // records then is 404).
    CImageEngine* viewer = engine.get();
    std::atomic<bool> armed{true};
    ScopedActivityWatch askAgain([viewer, picture, &armed](double code) {
        if (code != 404.0 || !armed.exchange(false)) return;
        viewer->UpdatePrefetchWindow(false);
        for (int i = 0; i < 2000 && viewer->IsDecodeQueued(picture.Get()); ++i) Sleep(5);
    });
    ASSERT_NE(nullptr, engine->GoFirst());
    for (int i = 0; i < 2000 && (picture->IsLoading() || picture->GetDecodeResult() != E_ABORT); ++i) Sleep(5);

    engine->UpdatePrefetchWindow(false);
    EXPECT_EQ(S_OK, WaitForDecode(*picture, true, false, 20000, nullptr));
    EXPECT_EQ((std::set<uint32_t>{1}), CachedPositions());
}

// A worker lets a decoded picture's entry go before it ends the picture's loading mark. A put-off
// release that takes the entry in that moment and finds the picture wanted again must not queue it
// again: a second decode would free the image the view shows. The test plays that worker, which notes
// the request served before it lets the entry go, as every worker does; the
// engine's own worker is kept at the start of another decode, so that the queue can be looked at.
TEST_F(EngineWorkersTest, APictureWhoseWorkerLetItGoWithItsImageIsNotQueuedAgain)
{
    NewEngine().SetWorkerCount(1);
    Open({0, 0});
    EntryRef first = engine->GoFirst();
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(std::set<uint32_t>{1}, DecodedPositions());

    WorkerHold hold(*first);
    first->SetLoading(true);
    const LONG ticket = first->LoadingTicket();
    first->NoteServed(ticket);
    ParkedWorker parked;
    // One ahead: the second picture stays wanted while the first leaves the window and comes back.
    engine->SetCacheQuotas({1, 0});
    ASSERT_NE(nullptr, engine->GoToPosition(2));
    ASSERT_TRUE(parked.WaitUntilParked());
    ASSERT_NE(nullptr, engine->GoFirst());

    hold.LetGo();
    engine->WaitForEvictions();
    EXPECT_FALSE(engine->IsDecodeQueued(first.Get()));
    EXPECT_TRUE(first->HasImage());
    first->EndLoading(ticket);
}

// The frame's reload gives up the current picture while its request still waits behind another
// decode, and asks for it again: the reload takes the waiting request out with the picture, and the
// picture is decoded once, for the request made after.
TEST_F(EngineWorkersTest, APictureAskedForAgainBeforeItsFirstRequestWasServedIsDecodedOnce)
{
    NewEngine().SetWorkerCount(1);
    Open({0, 0});
    ParkedWorker parked;
    ASSERT_NE(nullptr, engine->GoToPosition(2));
    ASSERT_TRUE(parked.WaitUntilParked());
    EntryRef first = engine->GoFirst();
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(engine->ReleaseForReload(first.Get()));
    ASSERT_TRUE(engine->GoToEntry(first.Get()));
    ASSERT_TRUE(engine->IsDecodeQueued(first.Get()));
    // Decoded after both requests for the first picture.
    EntryRef third = engine->GetEntryAtPosition(3);
    engine->QueueDecodeRequest(third.Get());

    parked.GoOn();
    EXPECT_EQ(S_OK, WaitForDecode(*third, true, false, 60000, nullptr));
    EXPECT_TRUE(first->HasImage());
    EXPECT_EQ(3, parked.Decodes()) << "the second, the first, the third";
    engine->WaitForEvictions();
}

// The frame's reload while a worker still decodes the picture, with the second worker free: the
// release waits for the decode's worker, on the thread pool, and the frame is told once it has run;
// the picture shown again is decoded once more, and a later visit finds it decoded and no longer
// loading, without waiting out a decode wait. (Released beside the worker, the picture kept the mark
// of the request made after the release, which no decode would end.)
TEST_F(EngineWorkersTest, AReloadWhileThePictureDecodesLeavesItDecodedAndNoLongerLoading)
{
    NewEngine().SetWorkerCount(2);
    Open({0, 0});
    const HangBound bound("the reload of a picture being decoded", 40000);
    EntryRef first;
    {
        ParkedWorker parked;
        first = engine->GoFirst();
        ASSERT_NE(nullptr, first);
        ASSERT_TRUE(parked.WaitUntilParked());
        EXPECT_FALSE(engine->ReleaseForReload(first.Get())) << "put off: the worker holds the picture";
        engine->GoToEntry(first.Get());
    }
    ASSERT_TRUE(engine->WaitForEvictions(20000));
    MSG told{};
    EXPECT_TRUE(PeekMessageW(&told, frameHandle, WM_APP_REFRESH_IF_CURRENT, WM_APP_REFRESH_IF_CURRENT, PM_REMOVE));
    EXPECT_EQ(reinterpret_cast<WPARAM>(first.Get()), told.wParam);
    // The frame shows it again.
    ASSERT_TRUE(engine->GoToEntry(first.Get()));
    EXPECT_EQ(S_OK, WaitForDecode(*first, true, false, 10000, nullptr));
    // The next visit, the picture kept behind the second one meanwhile.
    engine->SetCacheQuotas({0, 1});
    ASSERT_NE(nullptr, engine->GoToPosition(2));
    ASSERT_NE(nullptr, engine->GoFirst());
    EXPECT_FALSE(first->IsLoading());
    EXPECT_TRUE(first->HasImage());
}

#ifdef LUMENFOLD_CHECKS
// A worker stores its picture under the entry's lock: the picture of a listed entry is released only
// under it, as the engine's own release does.
TEST_F(EngineWorkersTest, APictureIsReleasedOnlyUnderItsEntrysLock)
{
    ASSERT_NO_FATAL_FAILURE(DecodeAroundTheFirst());
    const EntryRef first = engine->GetEntryAtPosition(1);
    EXPECT_DEATH(first->ReleaseDecodedImage(), "released without the entry's lock");
    first->EntryLockEnter();
    EXPECT_TRUE(first->ReleaseDecodedImage());
    first->EntryLockLeave();
}
#endif

// A worker has taken the request of a picture and the path of its file when the metadata writer
// renames the file: the rename does not wait for the decode, whose read of the old name fails. The
// request stands and is queued again, and the picture is decoded under its new name.
TEST_F(EngineWorkersTest, APictureRenamedUnderItsDecodeIsDecodedUnderItsNewName)
{
    NewEngine().SetWorkerCount(1);
    Open({0, 0});
    ParkedWorker parked;
    const EntryRef first = engine->GoFirst();
    ASSERT_TRUE(first);
    ASSERT_TRUE(parked.WaitUntilParked());
    const std::wstring renamed = folder.File(L"rated101");
    // As the writer does: the folder's watch is not to take the renamed file for a changed one.
    engine->AddRenameInProgress(first.Get(), renamed + L".jpg");
    ASSERT_TRUE(MoveFileW((first->CopyName().basePath + L".jpg").c_str(), (renamed + L".jpg").c_str()));
    engine->RenameEntry(first.Get(), renamed);
    EXPECT_EQ(renamed, first->CopyName().basePath);

    parked.GoOn();
    EXPECT_EQ(S_OK, WaitForDecode(*first, true, false, 60000, nullptr));
    EXPECT_EQ(2, parked.Decodes()) << "the old name, then the new";
}

// The thread pool refuses a put-off release. It is not waited for under the list lock, for which the
// worker that holds the picture waits before it chooses the file to decode, but runs once that
// worker has let the picture go. (Waiting there was a deadlock, which the test's bound ends.)
TEST_F(EngineWorkersTest, AReleaseThePoolRefusesRunsOnceTheWorkerLetsThePictureGo)
{
    NewEngine().SetWorkerCount(1);
    std::atomic<int> refused{0};
    engine->SetWorkItemQueue([&refused](LPTHREAD_START_ROUTINE, void*) {
        ++refused;
        return false;
    });
    Open({0, 0});
    EntryRef first = engine->GetEntryAtPosition(1);
    const UniqueHandle taken(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const ScopedActivityWatch watch([&taken](double code) {
        if (code == 402.1) SetEvent(taken.Get());
    });
    const HangBound bound("the eviction of a picture whose worker waits for the list", 20000);
    {
        CriticalSectionScope list(engine->ListLock());
        ASSERT_NE(nullptr, engine->GoFirst());
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(taken.Get(), 20000)) << "the worker took the request";
        ASSERT_FALSE(engine->IsDecodeQueued(first.Get()));
        ASSERT_NE(nullptr, engine->GoToPosition(6));
    }
    ASSERT_TRUE(engine->WaitForEvictions(20000));
    EXPECT_EQ(1, refused);
    EXPECT_FALSE(first->HasImage());
    EXPECT_EQ((std::set<uint32_t>{6}), DecodedPositions());
    EXPECT_EQ((std::set<uint32_t>{6}), CachedPositions());
}

// A flush gives up waiting for a worker caught in a codec and leaves it running; once the codec
// returns, the worker goes on with the new list's requests, rather than ending and leaving the engine
// without it until the next flush (here, with one worker, without any).
TEST_F(EngineWorkersTest, AWorkerAFlushLeftRunningGoesOnWithTheNewListOnceItsCodecReturns)
{
    NewEngine().SetWorkerCount(1);
    engine->SetWorkerStopWait(100);
    const ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
    CaughtCodec codec;
    factory->onContainerDecoderRequest = [&codec](REFGUID) { codec.HoldFirst(); };
    const HangBound bound("the decodes after a flush that left a caught worker running", 40000);
    {
        const ReleaseAtEnd release(codec);
        Open({0, 0});
        ASSERT_NE(nullptr, engine->GoFirst());
        ASSERT_TRUE(codec.WaitUntilCaught());
        Open({0, 0});
    }
    const EntryRef first = engine->GoFirst();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(S_OK, WaitForDecode(*first, true, false, 10000, nullptr));
    factory->onContainerDecoderRequest = nullptr;
}

// A flush that cannot stop a worker in time while it still waits out its start delay (its thread slow
// to see the stop) leaves it running, as it leaves one caught in a codec: once it sees the stop, the
// worker goes on with the new list rather than ending and leaving its place empty until the next flush.
TEST_F(EngineWorkersTest, AWorkerAFlushLeftRunningInItsStartDelayGoesOnWithTheNewList)
{
    NewEngine().SetWorkerCount(2);
    engine->SetWorkerStopWait(100);
    const UniqueHandle stopSeen(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle seeTheStop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> delays{0};
    engine->SetStartDelayWait([&](HANDLE stop, DWORD) {
        if (++delays != 1) return false;
        WaitForSingleObject(stop, INFINITE);
        SetEvent(stopSeen.Get());
        WaitForSingleObject(seeTheStop.Get(), 60000);
        return true;
    });
    struct SeeTheStopAtEnd {
        HANDLE event;
        ~SeeTheStopAtEnd() { SetEvent(event); }
    } seeTheStopAtEnd{seeTheStop.Get()};
    Open({0, 0});
    Open({1, 0});
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stopSeen.Get(), 60000)) << "the flush did not stop worker 1";
    SetEvent(seeTheStop.Get());

    // Each decode waits at its start until two workers decode at once.
    std::mutex lock;
    std::set<DWORD> decoding;
    const UniqueHandle both(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const ScopedActivityWatch watch([&](double code) {
        if (code != 403.3) return;
        {
            const std::lock_guard<std::mutex> scope(lock);
            decoding.insert(GetCurrentThreadId());
            if (decoding.size() == 2) SetEvent(both.Get());
        }
        WaitForSingleObject(both.Get(), 30000);
    });
    ASSERT_NE(nullptr, engine->GoFirst());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(both.Get(), 30000)) << "one worker took the requests alone";
}

// A window of the test's thread that runs the call for every message another thread sends it, as the
// frame runs a pulled card's handler inside whatever wait its thread is in.
class SentCall : public WindowImpl<SentCall> {
public:
    DECLARE_WINDOW_CLASS(L"LumenfoldTest_SentCall", 0, nullptr)
    BEGIN_MESSAGE_MAP(SentCall)
        MESSAGE_HANDLER(WM_APP, OnCall)
    END_MESSAGE_MAP()

    explicit SentCall(std::function<void()> call) : m_call(std::move(call))
    {
        Create(HWND_MESSAGE, nullptr, L"sent call", 0);
    }
    ~SentCall() override { DestroyWindow(); }

private:
    LRESULT OnCall(UINT, WPARAM, LPARAM, BOOL&)
    {
        m_call();
        return 0;
    }
    std::function<void()> m_call;
};

// A card pulled while a flush waits for its workers (one caught in a codec) has its flush carried out
// once that flush has ended: run inside it, it started again the workers the first had stopped, which
// then found a worker running where it started one (and failed) or waited out its stop wait on it.
TEST_F(EngineWorkersTest, AFlushAskedForDuringAnothersWaitForItsWorkersRunsOnceThatOneHasEnded)
{
    NewEngine().SetWorkerCount(2);
    engine->SetWorkerStopWait(200);
    const ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
    CaughtCodec codec;
    factory->onContainerDecoderRequest = [&codec](REFGUID) { codec.HoldFirst(); };
    const HangBound bound("a flush asked for during another's wait for its workers", 40000);
    bool removalReturned = false;
    bool releasedAfterTheRemovalReturned = false;
    SentCall removal([&] {
        engine->FlushCache(true);
        removalReturned = true;
    });
    {
        const ReleaseAtEnd release(codec);
        Open({0, 0});
        ASSERT_NE(nullptr, engine->GoFirst());
        ASSERT_TRUE(codec.WaitUntilCaught());
        frame.onEntryReleased = [&] { releasedAfterTheRemovalReturned = removalReturned; };
        std::thread card([&removal] { SendMessageW(removal.m_hWnd, WM_APP, 0, 0); });
        // The card's message waits for the flush to serve it while that waits for its workers.
        ASSERT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_SENDMESSAGE));
        EXPECT_NO_THROW(engine->FlushCache(false));
        card.join();
        frame.onEntryReleased = nullptr;
    }
    EXPECT_TRUE(removalReturned);
    EXPECT_TRUE(releasedAfterTheRemovalReturned) << "the card's flush ran inside the other";
    EXPECT_EQ(0u, engine->GetEntryCount());
    factory->onContainerDecoderRequest = nullptr;
    Open({0, 0});
    const EntryRef first = engine->GoFirst();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(S_OK, WaitForDecode(*first, true, false, 10000, nullptr));
}

// A crash report names the step a worker had reached: a decode is framed by the call (403.3), its
// return (403.31) and what follows it (404), and the worker's let-go ends it (404.5, the entry free
// and its mark not yet ended).
TEST_F(EngineWorkersTest, AWorkerRecordsTheStepsAroundADecode)
{
    std::mutex lock;
    std::vector<double> steps;
    ScopedActivityWatch watch([&](double code) {
        if (code < 403.0 || code >= 405.0) return;
        const std::lock_guard<std::mutex> scope(lock);
        steps.push_back(code);
    });
    NewEngine().SetWorkerCount(1);
    Open({0, 0});
    ASSERT_NE(nullptr, engine->GoFirst());
    ASSERT_EQ(std::set<uint32_t>{1}, DecodedPositions());
    const std::lock_guard<std::mutex> scope(lock);
    EXPECT_EQ((std::vector<double>{403.3, 403.31, 404.0, 404.5}), steps);
}

TEST_F(EngineWorkersTest, QuotasComeFromTheInjectedReadingAndShrinkWhenDecodesRunOutOfMemory)
{
    NewEngine();
    engine->SetMemoryProbe([] { return MemoryReading{uint64_t(300) << 20, 10}; });
    AppSettings::MemoryUsageGuideNumber = 32;
    const DWORD downscale = AppSettings::DownscaleLargeImages;
    AppSettings::DownscaleLargeImages = 0;
    engine->ComputeCacheSize(true);
    AppSettings::DownscaleLargeImages = downscale;
    EXPECT_EQ(QuotasForFreeMemory(uint64_t(300) << 20, 32, 0), engine->GetCacheQuotas());

    engine->SetCacheQuotas({1, 1});
    EXPECT_TRUE(engine->AdjustCacheWindow(E_OUTOFMEMORY, 0));
    EXPECT_EQ((CacheQuotas{0, 0}), engine->GetCacheQuotas());
    EXPECT_FALSE(engine->AdjustCacheWindow(E_OUTOFMEMORY, 0));
    EXPECT_TRUE(engine->AdjustCacheWindow(E_OUTOFMEMORY, 0, true));
}

TEST_F(EngineWorkersTest, FlushAndShutdownWhileDecodingLeaveNothingBehind)
{
    FlushAndShutDownWhileDecoding();
    const DWORD handles = HandleCount();
    const size_t bytes = PrivateBytes();
    for (int round = 0; round < 5; ++round) {
        FlushAndShutDownWhileDecoding();
        if (HasFatalFailure()) return;
    }
    // The thread pool and the system's caches may keep a few handles and pages of their own.
    EXPECT_LE(HandleCount(), handles + 16);
    EXPECT_LE(PrivateBytes(), bytes + (size_t(16) << 20));
}

// The decode of the current picture runs out of memory once: the window shrinks and the same entry
// is queued again and decoded; with a window that cannot shrink the user is told instead and the
// entry stays undecoded.
TEST_F(EngineWorkersTest, ADecodeOutOfMemoryIsQueuedAgainWhileTheWindowCanShrink)
{
    std::vector<DWORD> boxes;
    ScopedModalSeam seam({.messageBox = [&boxes](HWND, const wchar_t*, const wchar_t*, UINT) {
        boxes.push_back(GetCurrentThreadId());
        return IDOK;
    }});
    const struct {
        CacheQuotas quotas;
        bool decodedAgain;
    } cases[] = {{{2, 1}, true}, {{0, 0}, false}};
    for (const auto& c : cases) {
        // Around the factory of an earlier case, which answers as the real one.
        ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
        NewEngine().SetWorkerCount(1);
        Open(c.quotas);
        // The codec named by the extension, then the probe of every codec.
        factory->decoderResults = {E_OUTOFMEMORY, E_OUTOFMEMORY};
        boxes.clear();
        EntryRef current = engine->GoFirst();
        ASSERT_NE(nullptr, current);
        const std::set<uint32_t> decoded = DecodedPositions();
        EXPECT_EQ(c.decodedAgain, decoded.count(1) == 1) << "quotas " << c.quotas.ahead << "/" << c.quotas.behind;
        EXPECT_TRUE(factory->decoderResults.empty());
        engine->ShutdownLoader();
        // What the worker handed over is shown at the close at the latest, by the window's thread.
        ShowHandedWriterMessages(frameHandle);
        EXPECT_EQ(c.decodedAgain ? std::vector<DWORD>{} : std::vector<DWORD>{GetCurrentThreadId()}, boxes);
        engine.reset();
    }
}

// A decode runs out of memory and the user moves on before its worker asks for the picture again:
// the window, which still wants the picture, asks for it first, and the worker, which finds it asked
// for, does not ask a second time. A second request beside the window's was decoded by a second
// worker beside the first, or dropped by it, leaving the picture marked as loading with no decode
// to end the mark.
TEST_F(EngineWorkersTest, APictureWhoseDecodeRanOutOfMemoryIsAskedForOnceWhenTheWindowAskedFirst)
{
    ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
    NewEngine().SetWorkerCount(1);
    Open({2, 2});
    // The worker reads the memory once it has let the picture go, before it shrinks the window and
    // asks for the picture again: the user moves on meanwhile. Shared, as the engine may outlive
    // the test's scope.
    struct Handshake {
        std::atomic<bool> reached{false};
        const UniqueHandle failed{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        const UniqueHandle moved{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    };
    const auto handshake = std::make_shared<Handshake>();
    const DWORD testThread = GetCurrentThreadId();
    engine->SetMemoryProbe([handshake, testThread] {
        if (GetCurrentThreadId() != testThread && !handshake->reached.exchange(true)) {
            SetEvent(handshake->failed.Get());
            WaitForSingleObject(handshake->moved.Get(), 20000);
        }
        return Steady();
    });
    const HangBound bound("a decode out of memory asked for again by the window", 40000);
    // The worker's next decode after the failed one is the second picture's, asked for first.
    ParkedWorker parked(2);
    // The codec named by the extension, then the probe of every codec: the current picture's decode.
    factory->decoderResults = {E_OUTOFMEMORY, E_OUTOFMEMORY};
    const EntryRef first = engine->GoFirst();
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(handshake->failed.Get(), 20000));
    ASSERT_EQ(E_OUTOFMEMORY, first->GetDecodeResult());
    // Behind the new current picture, in the window that shrinks to one ahead and one behind.
    ASSERT_NE(nullptr, engine->GoToPosition(2));
    EXPECT_TRUE(first->IsLoading()) << "the window asked for the picture";
    SetEvent(handshake->moved.Get());

    ASSERT_TRUE(parked.WaitUntilParked());
    EXPECT_EQ(1u, engine->QueuedDecodeRequests(first.Get()));
    parked.GoOn();
    EXPECT_EQ(S_OK, WaitForDecode(*first, true, false, 20000, nullptr));
}

// The low-memory box belongs to the frame and is shown by the window's thread; the worker that ran
// out of memory waits for no answer and holds nothing meanwhile. A flush while the box is up, for a
// folder opened or a device reset, is over before the answer, and the pictures asked for next are
// decoded while the box still shows.
TEST_F(EngineWorkersTest, TheLowMemoryBoxIsShownByTheWindowWhileTheWorkersGoOnWithoutItsAnswer)
{
    const HangBound bound("a flush while the low-memory box is up", 120000);
    // A partial flush keeps the list: the picture that ran out of memory stays failed until asked for
    // again, and its neighbours are decoded.
    const struct {
        bool full;
        std::set<uint32_t> decoded;
    } cases[] = {{true, {1, 2, 3, 12}}, {false, {2, 3, 12}}};
    for (const auto& c : cases) {
        const bool full = c.full;
        ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
        NewEngine().SetWorkerCount(1);
        Open({0, 0});
        struct Box {
            HWND owner;
            DWORD thread;
            std::set<uint32_t> decodedWhileShown;
        };
        std::vector<Box> boxes;
        ScopedModalSeam seam({.messageBox = [&](HWND owner, const wchar_t*, const wchar_t*, UINT) {
            boxes.push_back({owner, GetCurrentThreadId(), {}});
            if (full) {
                Open({2, 1});
            } else {
                engine->FlushCache(false);
                engine->SetCacheQuotas({2, 1});
            }
            if (engine->GoFirst()) boxes.back().decodedWhileShown = DecodedPositions();
            return IDOK;
        }});
        // The codec named by the extension, then the probe of every codec.
        factory->decoderResults = {E_OUTOFMEMORY, E_OUTOFMEMORY};
        ASSERT_NE(nullptr, engine->GoFirst());
        for (int i = 0; i < 3000 && boxes.empty(); ++i) frame.PumpFor(20);

        ASSERT_EQ(1u, boxes.size()) << (full ? "full" : "partial") << " flush";
        EXPECT_EQ(frameHandle, boxes[0].owner);
        EXPECT_EQ(GetCurrentThreadId(), boxes[0].thread);
        EXPECT_EQ(c.decoded, boxes[0].decodedWhileShown) << (full ? "full" : "partial");
        engine->ShutdownLoader();
        engine.reset();
    }
}

// A decode worker's colour-profile warning is shown by the window's thread: the worker hands it
// over and wakes the window, since it has no window of its own to name, and the window shows its
// cursor first, as for every box.
TEST_F(EngineWorkersTest, AColourProfileWarningOfADecodeIsShownByTheWindowsThread)
{
    ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
    engine = std::make_unique<CImageEngine>(&frameHandle, false, true);
    engine->SetWorkerStartDelay(0);
    engine->SetMemoryProbe(Steady);
    engine->SetWorkerCount(1);
    Open({0, 0});
    auto decoder = ComPtr<FakeDecoder>::Attach(new FakeDecoder(GUID_ContainerFormatJpeg));
    const ComPtr<IWICBitmap> pixels = MakeNumberedBitmap(8, 6);
    auto unreadable = ComPtr<FakeFrame>::Attach(new FakeFrame(pixels.Get(), nullptr));
    unreadable->colorContextsResult = WINCODEC_ERR_BADHEADER;
    decoder->AddFrame(unreadable.Get());
    factory->decoder = ComPtr<IWICBitmapDecoder>(decoder.Get());
    ProfileWarningCount = 0;
    AppSettings::WarnOnInvalidProfile = 1;
    std::vector<DWORD> boxes;
    size_t cursorsBeforeTheBox = 0;
    ScopedModalSeam seam({.messageBox = [&](HWND, const wchar_t*, const wchar_t*, UINT) {
        boxes.push_back(GetCurrentThreadId());
        cursorsBeforeTheBox = frame.Of(WM_APP_SHOW_CURSOR).size();
        return IDOK;
    }});

    ASSERT_NE(nullptr, engine->GoFirst());
    for (int i = 0; i < 3000 && boxes.empty(); ++i) frame.PumpFor(20);
    AppSettings::WarnOnInvalidProfile = 0;
    EXPECT_EQ(std::vector<DWORD>{GetCurrentThreadId()}, boxes);
    EXPECT_NE(0u, cursorsBeforeTheBox) << "the box never comes up under a hidden cursor";
    engine->ShutdownLoader();
}

// The marks read with a picture become its entry's only within their ranges: no stars, urgency 0
// and an urgency above 9 are none.
TEST_F(EngineWorkersTest, MarksReadWithAPictureBecomeItsEntrysOnlyWithinTheirRanges)
{
    const struct {
        USHORT stars;
        const wchar_t* urgency;
        int32_t rating, urgencyTaken;
    } cases[] = {{3, L"7", 3, 7}, {0, L"0", -1, -1}, {0, L"10", -1, -1}};
    for (const auto& c : cases) {
        // Around the factory of an earlier case, which answers as the real one.
        ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
        NewEngine().SetWorkerCount(1);
        Open({0, 0});
        // The platform's reader finds no marks in a JPEG: the picture's metadata comes from a table.
        auto reader = ComPtr<FakeQueryReader>::Attach(new FakeQueryReader);
        reader->SetUInt16(L"System.SimpleRating", c.stars);
        reader->SetText(L"/xmp/photoshop:Urgency", c.urgency);
        auto decoder = ComPtr<FakeDecoder>::Attach(new FakeDecoder(GUID_ContainerFormatJpeg));
        const ComPtr<IWICBitmap> pixels = MakeNumberedBitmap(8, 6);
        decoder->AddFrame(ComPtr<FakeFrame>::Attach(new FakeFrame(pixels.Get(), reader.Get())).Get());
        factory->decoder = ComPtr<IWICBitmapDecoder>(decoder.Get());

        EntryRef first = engine->GoFirst();
        ASSERT_NE(nullptr, first);
        ASSERT_EQ(std::set<uint32_t>{1}, DecodedPositions());
        EXPECT_EQ(c.rating, first->rating) << c.stars << " stars";
        EXPECT_EQ(c.urgencyTaken, first->urgency) << "urgency " << c.urgency;
    }
}

// A folder is opened just as a worker runs out of memory at the smallest window: the flush asks the
// worker to stop before it shows the low-memory box. The worker then shows none (the flush empties
// the cache the box would tell about) and the flush does not wait for an answer.
TEST_F(EngineWorkersTest, AWorkerStoppedJustBeforeItWouldShowTheLowMemoryBoxShowsNoneAndIsNotWaitedFor)
{
    ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
    NewEngine().SetWorkerCount(2);
    // Worker 1 never decodes: it waits in its start delay until a stop, which comes after worker 0
    // has been asked to stop.
    const UniqueHandle stopAsked(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    engine->SetStartDelayWait([&](HANDLE stop, DWORD) {
        WaitForSingleObject(stop, INFINITE);
        SetEvent(stopAsked.Get());
        return true;
    });
    Open({0, 0});
    const UniqueHandle decoding(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle flushed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    int boxes = 0;
    ScopedModalSeam seam({.messageBox = [&](HWND, const wchar_t*, const wchar_t*, UINT) {
        ++boxes;
        WaitForSingleObject(flushed.Get(), 60000);
        return IDOK;
    }});
    // The first decoder request lasts until the flush has asked every worker to stop, and runs out
    // of memory; the decode, stopped by then, reads no more of its file and probes no other codec.
    factory->onDecoderRequest = [&](int request) {
        if (request != 1) return;
        SetEvent(decoding.Get());
        WaitForSingleObject(stopAsked.Get(), 60000);
    };
    factory->decoderResults = {E_OUTOFMEMORY};
    ASSERT_NE(nullptr, engine->GoFirst());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(decoding.Get(), 60000));

    EXPECT_NO_THROW(Open({2, 1})) << "every worker started again";
    SetEvent(flushed.Get());
    ShowHandedWriterMessages(frameHandle);
    EXPECT_EQ(0, boxes);
    EXPECT_TRUE(factory->decoderResults.empty());
}

// The workers that a flush starts again find the decode target set already emptied, so that none
// can give back a store it took before the emptying (a surface of a device about to be reset).
TEST_F(EngineWorkersTest, WorkersAFlushStartsAgainStartAfterTheKeptStoresAreGone)
{
    std::mutex lock;
    std::vector<uint64_t> startGenerations;
    const UniqueHandle started(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    NewEngine().SetWorkerCount(2);
    engine->SetStartDelayWait([&](HANDLE, DWORD) {
        const std::lock_guard<std::mutex> scope(lock);
        startGenerations.push_back(engine->DecodeTargetSet().Generation());
        SetEvent(started.Get());
        return false;
    });
    Open({2, 1});
    ASSERT_NE(nullptr, engine->GoFirst());
    EXPECT_FALSE(DecodedPositions().empty());
    const uint64_t before = engine->DecodeTargetSet().Generation();
    {
        const std::lock_guard<std::mutex> scope(lock);
        startGenerations.clear();
    }
    ResetEvent(started.Get());

    // The flush waits for the list lock to drop the pictures: a worker it started before that
    // starts while the test holds the lock.
    std::thread flush;
    {
        CriticalSectionScope list(engine->ListLock());
        flush = std::thread([this] { engine->FlushCache(false); });
        WaitForSingleObject(started.Get(), 1000);
    }
    flush.join();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started.Get(), 60000));
    const std::lock_guard<std::mutex> scope(lock);
    for (uint64_t generation : startGenerations) EXPECT_LT(before, generation);
}

// Worker n waits n start delays before its first request, so that the picture asked for first is
// decoded by worker 0 alone; the waits are the test's clock, which never lets the time pass.
TEST_F(EngineWorkersTest, WorkersStartOneDelayAfterAnotherAndTheFirstPictureIsDecodedMeanwhile)
{
    std::mutex lock;
    std::vector<DWORD> delays;
    NewEngine().SetWorkerCount(4);
    engine->SetWorkerStartDelay(3000);
    engine->SetStartDelayWait([&](HANDLE stop, DWORD milliseconds) {
        {
            const std::lock_guard<std::mutex> scope(lock);
            delays.push_back(milliseconds);
        }
        WaitForSingleObject(stop, INFINITE);
        return true;
    });
    Open({2, 1});
    ASSERT_NE(nullptr, engine->GoFirst());
    EXPECT_EQ((std::set<uint32_t>{1, 2, 3, 12}), DecodedPositions());
    {
        const std::lock_guard<std::mutex> scope(lock);
        std::sort(delays.begin(), delays.end());
        EXPECT_EQ((std::vector<DWORD>{3000, 6000, 9000}), delays);
    }
    // Stopped while they wait, the workers end at once.
    engine->ShutdownLoader();
}

TEST_F(EngineWorkersTest, WorkersStoppedDuringTheirStartDelayEndAtOnce)
{
    NewEngine();
    engine->SetWorkerStartDelay(INFINITE / 16);
    Open({2, 1});
    ASSERT_NE(nullptr, engine->GoFirst());
    // Worker 0 starts without a delay and decodes alone.
    EXPECT_EQ((std::set<uint32_t>{1, 2, 3, 12}), DecodedPositions());
    engine->FlushCache(false);
    engine->ShutdownLoader();
}

// A device reset or a suspend drops the decoded pictures but keeps the list and the current
// picture, which is then decoded again.
TEST_F(EngineWorkersTest, APartialFlushDropsThePicturesAndKeepsTheList)
{
    NewEngine();
    Open({2, 1});
    ASSERT_NE(nullptr, engine->GoToPosition(3));
    ASSERT_FALSE(DecodedPositions().empty());
    const uint32_t count = engine->GetEntryCount();
    engine->FlushCache(false);
    EXPECT_TRUE(engine->GetCachedEntries().empty());
    EXPECT_EQ(count, engine->GetEntryCount());
    EXPECT_EQ(3u, engine->GetCurrentPosition());
    engine->ShutdownLoader();
}

// Around the process's imaging factory: every decoder asked for on a thread the test names runs out
// of memory.
class MemoryShortCodecs : public ForwardingWicFactory {
public:
    MemoryShortCodecs(IWICImagingFactory* real, std::function<bool()> isShort)
        : ForwardingWicFactory(real), m_isShort(std::move(isShort))
    {
    }
    HRESULT STDMETHODCALLTYPE CreateDecoder(REFGUID container, const GUID* vendor, IWICBitmapDecoder** out) override
    {
        return m_isShort() ? E_OUTOFMEMORY : m_real->CreateDecoder(container, vendor, out);
    }
    HRESULT STDMETHODCALLTYPE CreateDecoderFromStream(IStream* stream, const GUID* vendor, WICDecodeOptions options,
                                                      IWICBitmapDecoder** out) override
    {
        return m_isShort() ? E_OUTOFMEMORY : m_real->CreateDecoderFromStream(stream, vendor, options, out);
    }

private:
    std::function<bool()> m_isShort;
};

// Two workers run short of memory at once and pause together: once both pauses have ended, the
// workers go on decoding. (A pause took one off the paused count at every wait while the other still
// paused, so that the two left it below 0; every worker but the first then waited after its next
// decode for the count to come back to 0, for good.) The first worker is held in a decode meanwhile,
// so that only the two that paused are left to decode the window.
TEST_F(EngineWorkersTest, WorkersGoOnDecodingAfterTwoMemoryShortPausesThatOverlap)
{
    // Shared, as the engine's workers may outlive the test's scope.
    struct Pauses {
        std::mutex lock;
        // The workers after the first, which each wait out a start delay: their decodes run out of
        // memory until they have paused once.
        std::set<DWORD> pausing;
        std::set<DWORD> paused;
        const UniqueHandle bothBegun{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        const UniqueHandle firstGoesOn{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        bool Pausing(DWORD thread)
        {
            const std::lock_guard<std::mutex> scope(lock);
            return pausing.count(thread) != 0;
        }
        bool Short()
        {
            const std::lock_guard<std::mutex> scope(lock);
            return pausing.count(GetCurrentThreadId()) != 0 && paused.count(GetCurrentThreadId()) == 0;
        }
    };
    const auto pauses = std::make_shared<Pauses>();
    NewEngine().SetWorkerCount(3);
    engine->SetStartDelayWait([pauses](HANDLE, DWORD) {
        const std::lock_guard<std::mutex> scope(pauses->lock);
        pauses->pausing.insert(GetCurrentThreadId());
        return false;
    });
    // A worker's first wait of this kind is its pause, which lasts until the other's has begun too; the
    // waits for the pauses of others take a millisecond.
    engine->SetPauseWait([pauses](HANDLE stop, DWORD) {
        {
            const std::lock_guard<std::mutex> scope(pauses->lock);
            const bool ownPause = pauses->paused.insert(GetCurrentThreadId()).second;
            if (!ownPause) return WaitForSingleObject(stop, 1) == WAIT_OBJECT_0;
            if (pauses->paused.size() == 2) SetEvent(pauses->bothBegun.Get());
        }
        const HANDLE ends[] = {stop, pauses->bothBegun.Get()};
        return WaitForMultipleObjects(2, ends, FALSE, 20000) == WAIT_OBJECT_0;
    });
    g_WicFactory = ComPtr<IWICImagingFactory>::Attach(
        new MemoryShortCodecs(g_WicFactory.Get(), [pauses] { return pauses->Short(); }));
    const ScopedActivityWatch holdTheFirst([pauses](double code) {
        if (code == 403.3 && !pauses->Pausing(GetCurrentThreadId()))
            WaitForSingleObject(pauses->firstGoesOn.Get(), 60000);
    });
    struct FirstGoesOnAtEnd {
        HANDLE event;
        ~FirstGoesOnAtEnd() { SetEvent(event); }
    } firstGoesOnAtEnd{pauses->firstGoesOn.Get()};
    const HangBound bound("the decodes after two overlapping pauses", 60000);

    Open({6, 3});
    ASSERT_NE(nullptr, engine->GoFirst());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pauses->bothBegun.Get(), 20000)) << "two pauses at once";
    // Every picture the window wants, but the one the first worker holds.
    const auto undecoded = [this] {
        size_t count = 0;
        for (const EntryRef& entry : engine->GetCachedEntries()) count += entry->HasImage() ? 0 : 1;
        return count;
    };
    for (int i = 0; i < 500 && undecoded() > 1; ++i) frame.PumpFor(20);
    EXPECT_GE(1u, undecoded()) << "the workers that paused stopped decoding";
    SetEvent(pauses->firstGoesOn.Get());
    const std::set<uint32_t> decoded = DecodedPositions();
    EXPECT_EQ(CachedPositions(), decoded);
}

// A file reported again (an editor saving it by renaming over it, an import overwriting it) while a
// codec that does not return decodes it holds up no listing: a new file is listed at once, and the
// frame's own listing of the file returns. Once the codec returns, the picture is released and the
// frame told, as for a reload (in a watch mode it is offered the file), and the picture is decoded
// from the file as it is now. (The lister waited for the decode, then for the entry's lock without a
// bound, which the worker holds for the whole decode: nothing more was listed, in this folder or in
// any opened after it, until the codec returned.)
TEST_F(EngineWorkersTest, AFileChangedWhileACodecDoesNotReturnFromItHoldsUpNoListing)
{
    for (const bool watchMode : {false, true}) {
        NewEngine().SetWorkerCount(1);
        engine->SetWatchModes(watchMode, false);
        const ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
        CaughtCodec codec;
        factory->onContainerDecoderRequest = [&codec](REFGUID) { codec.HoldFirst(); };
        const HangBound bound("a listing beside a codec that does not return", 40000);
        const std::wstring added = folder.File(watchMode ? L"pic201.jpg" : L"pic200.jpg");
        EntryRef first;
        std::wstring changed;
        {
            const ReleaseAtEnd release(codec);
            Open({0, 0});
            first = engine->GoFirst();
            ASSERT_NE(nullptr, first);
            ASSERT_TRUE(codec.WaitUntilCaught());
            changed = first->CopyName().basePath + L".jpg";
            // Reported by the folder's watch, as the list thread takes records.
            ASSERT_EQ(S_OK, engine->Scanner().QueryFile(changed.c_str()));
            WriteTestPicture(added, GUID_ContainerFormatJpeg, {PlainFrame(80, 60, Rgba{1, 2, 3, 255})});
            ASSERT_EQ(S_OK, engine->Scanner().QueryFile(added.c_str()));
            for (int i = 0; i < 500 && engine->GetEntryCount() == uint32_t(PictureCount); ++i) frame.PumpFor(20);
            EXPECT_EQ(uint32_t(PictureCount + 1), engine->GetEntryCount()) << "a new file waits for a caught decode";
            // Handed in by the frame, on its thread.
            EXPECT_TRUE(engine->AddFileToList(changed.c_str(), FILETIME{}, false));
            frame.received.clear();
            frame.deferredPaths.clear();
        }
        ASSERT_TRUE(engine->WaitForEvictions(20000));
        frame.PumpFor(100);
        if (watchMode) {
            const std::vector<std::wstring>& paths = frame.deferredPaths;
            const bool offered = std::find(paths.begin(), paths.end(), first->CopyName().basePath) != paths.end();
            EXPECT_TRUE(offered) << "the changed file is offered to the frame";
        } else {
            // The new file too may be reported twice (by the watch and by the test).
            const std::vector<FrameMessageRecord> refreshed = frame.Of(WM_APP_REFRESH_IF_CURRENT);
            const bool told = std::any_of(refreshed.begin(), refreshed.end(), [&first](const FrameMessageRecord& m) {
                return m.wParam == reinterpret_cast<WPARAM>(first.Get());
            });
            EXPECT_TRUE(told) << "the frame is told to show the picture again";
        }
        // The frame shows it again.
        ASSERT_TRUE(engine->GoToEntry(first.Get()));
        EXPECT_EQ(S_OK, WaitForDecode(*first, true, false, 20000, nullptr)) << (watchMode ? "in a watch mode" : "");
        factory->onContainerDecoderRequest = nullptr;
        engine.reset();
        DeleteFileW(added.c_str());
    }
}

// A card pulled while its folder is still being listed (a slow card holds the scan): what the scan
// queued and what it finds afterwards stays out of the emptied list, and the frame hears of none of
// it. (The flush emptied the list but left the scan: the rest of the card's pictures were listed into
// the emptied list, and the frame was told to show the first.)
TEST_F(EngineWorkersTest, ThePicturesOfAPulledCardStayOutOfTheEmptiedList)
{
    NewEngine();
    struct HeldScan {
        std::atomic<int> found{0};
        const UniqueHandle halfFound{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        const UniqueHandle goOn{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    };
    const auto scan = std::make_shared<HeldScan>();
    engine->Scanner().SetFoundHook([scan](const wchar_t*) {
        if (++scan->found != PictureCount / 2) return;
        SetEvent(scan->halfFound.Get());
        WaitForSingleObject(scan->goOn.Get(), 60000);
    });
    struct GoOnAtEnd {
        HANDLE event;
        ~GoOnAtEnd() { SetEvent(event); }
    } goOnAtEnd{scan->goOn.Get()};
    engine->FlushCache(true);
    ASSERT_EQ(S_OK, engine->ListFolderMatching(L"*.jpg", folder.Path().c_str(), false));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(scan->halfFound.Get(), 20000));
    // Listed, and the frame told of them all.
    const auto told = [this] {
        const std::vector<FrameMessageRecord> added = frame.Of(WM_APP_FILE_ADDED);
        return added.empty() ? 0u : uint32_t(added.back().wParam);
    };
    for (int i = 0; i < 500 && told() < uint32_t(PictureCount / 2); ++i) frame.PumpFor(20);
    ASSERT_EQ(uint32_t(PictureCount / 2), engine->GetEntryCount());

    // As the frame does for the removed volume of its folder.
    engine->FlushCache(true);
    frame.received.clear();
    SetEvent(scan->goOn.Get());
    // Once the scan has ended, by itself, and the list thread has taken every record queued.
    BOOL scanning = TRUE;
    for (int i = 0; i < 500 && SUCCEEDED(engine->Scanner().IsScanning(&scanning)) && scanning; ++i) frame.PumpFor(20);
    ASSERT_FALSE(scanning);
    ASSERT_EQ(S_OK, engine->Scanner().Stop(FALSE, 20000));
    DWORD queued = 1;
    for (int i = 0; i < 500 && SUCCEEDED(engine->Scanner().GetRecordCount(&queued)) && queued != 0; ++i)
        frame.PumpFor(20);
    ASSERT_EQ(0u, queued);
    frame.PumpFor(100);
    EXPECT_EQ(0u, engine->GetEntryCount());
    EXPECT_TRUE(frame.Of(WM_APP_FILE_ADDED).empty());
}

// A failure in a worker's own bookkeeping (an allocation at the commit limit) costs its request
// alone: the request fails (or, after the decode, keeps its picture), the worker goes on with the
// next, and the close ends. (The exception ended the worker's thread; before the entry was let go, its
// lock stayed held for good, and the close waited for it without end.)
TEST_F(EngineWorkersTest, AnAllocationFailureInAWorkersBookkeepingCostsItsRequestAlone)
{
    using Allocation = CImageEngine::WorkerAllocation;
    const struct {
        Allocation allocation;
        const char* name;
        HRESULT firstPicture;
    } cases[] = {
        {Allocation::FileChoice, "the path's copy", E_OUTOFMEMORY},
        {Allocation::DriveSlot, "the drive slot", E_OUTOFMEMORY},
        {Allocation::CacheAdjustment, "the cache adjustment", S_OK},
        // The picture asked for again once its decode ran out of memory.
        {Allocation::RequestPush, "the request's push", E_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        const ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
        NewEngine().SetWorkerCount(1);
        struct Fault {
            std::atomic<bool> armed{true};
            const UniqueHandle thrown{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        };
        const auto fault = std::make_shared<Fault>();
        const DWORD testThread = GetCurrentThreadId();
        engine->SetAllocationHook([fault, testThread, at = c.allocation](Allocation allocation) {
            if (allocation != at || GetCurrentThreadId() == testThread || !fault->armed.exchange(false)) return;
            SetEvent(fault->thrown.Get());
            throw std::bad_alloc();
        });
        Open({2, 1});
        // The codec named by the extension, then the probe of every codec.
        if (c.allocation == Allocation::RequestPush) factory->decoderResults = {E_OUTOFMEMORY, E_OUTOFMEMORY};
        const HangBound bound(std::string("a worker failing in ") + c.name, 40000);
        const EntryRef first = engine->GoFirst();
        ASSERT_NE(nullptr, first);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(fault->thrown.Get(), 20000)) << c.name << " not reached";
        EXPECT_EQ(c.firstPicture, WaitForDecode(*first, true, false, 10000, nullptr)) << c.name;
        const EntryRef second = engine->GoToPosition(2);
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(S_OK, WaitForDecode(*second, true, false, 10000, nullptr)) << "the worker goes on after " << c.name;
        EXPECT_TRUE(engine->ShutdownLoader()) << c.name;
        engine.reset();
    }
}
}

namespace {
TEST_F(EngineWorkersTest, ClosingWithoutChangedMarksAsksNothing)
{
    int boxes = 0;
    ScopedModalSeam seam({.messageBox = [&boxes](HWND, const wchar_t*, const wchar_t*, UINT) {
        ++boxes;
        return IDCANCEL;
    }});
    NewEngine();
    EXPECT_TRUE(engine->ConfirmExitWithPendingWrites());
    EXPECT_TRUE(engine->IsClosing());
    EXPECT_EQ(0, boxes);
    engine->ShutdownLoader();
}
}
