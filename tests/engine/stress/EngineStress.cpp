#include "tests/engine/stress/EngineStress.h"
#include "Framework/ModalSeam.h"
#include "Framework/UniqueHandle.h"
#include "Framework/Window.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/CloseBound.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/engine/ViewImageHandoff.h"
#include "Viewer/engine/decode/DecodeEntry.h"
#include "Viewer/engine/files/MetadataWriter.h"
#include "tests/engine/ActivityWatch.h"
#include "tests/engine/stress/StressCodecs.h"
#include "tests/engine/stress/SurfaceCountingDevice.h"
#include "tests/imaging/TestDevice.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/TestPaths.h"
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Each folder holds the pictures of these codecs (StressCodecs.h), in this order.
constexpr wchar_t Kinds[] = L"nnsnfnnhnsnnfnns";
constexpr uint32_t PictureCount = std::size(Kinds) - 1;
constexpr int WorkerCount = 4;
// Operations each thread carries out between two quiet points.
constexpr uint32_t OperationsPerRound = 20;
constexpr int ThreadCount = 3;
// A flush waits this long for a worker caught in a codec before it leaves it running.
constexpr DWORD StressWorkerStopWait = 100;
// How long a quiet point waits for the engine to settle, and for a listing, before it reports it.
constexpr DWORD SettleBound = 20000;
constexpr DWORD HeartbeatPause = 20;
// The close ends within the bound of its threads, and a margin for the steps around them.
constexpr DWORD CloseBound = kCloseThreadWait + 5000;

constexpr UINT WM_STRESS_RESET = WM_APP + 0x3F0;
constexpr UINT WM_STRESS_REMOVAL = WM_APP + 0x3F1;

// Enough memory, at a load that neither shrinks nor grows the window.
MemoryReading Steady()
{
    return {uint64_t(2) << 30, 60};
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

class Random {
public:
    explicit Random(uint32_t seed) : m_engine(seed) {}
    uint32_t Below(uint32_t bound) { return std::uniform_int_distribution<uint32_t>(0, bound - 1)(m_engine); }
    uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }

private:
    std::mt19937 m_engine;
};

// The stand-in of the main window: what the engine sends and posts to the frame, and what the waker
// sends it, is handled on the frame's thread through these.
class StressFrame : public WindowImpl<StressFrame> {
public:
    DECLARE_WINDOW_CLASS(L"LumenfoldTest_StressFrame", 0, nullptr)
    BEGIN_MESSAGE_MAP(StressFrame)
        MESSAGE_HANDLER(WM_STRESS_RESET, OnCall)
        MESSAGE_HANDLER(WM_STRESS_REMOVAL, OnCall)
        MESSAGE_HANDLER(WM_APP_REFRESH_IF_CURRENT, OnCall)
        MESSAGE_HANDLER(WM_APP_FILE_ADDED, OnCall)
        MESSAGE_HANDLER(WM_APP_OPEN_FILE_DEFERRED, OnOwnedText)
    END_MESSAGE_MAP()

    std::function<void(UINT message, WPARAM wParam)> onMessage;

private:
    LRESULT OnCall(UINT message, WPARAM wParam, LPARAM, BOOL&)
    {
        if (onMessage) onMessage(message, wParam);
        return 0;
    }
    LRESULT OnOwnedText(UINT, WPARAM, LPARAM text, BOOL&)
    {
        SysFreeString(reinterpret_cast<BSTR>(text));
        return 0;
    }
};

class StressRun {
public:
    StressRun(uint32_t seed, uint32_t operations, StressDrivers drivers)
        : m_seed(seed), m_operations(operations), m_drivers(drivers)
    {
    }
    EngineStressReport Run();

private:
    // ---- The frame's thread ----
    void FrameOperation(Random& random);
    void Show(EntryRef entry, DWORD wait);
    DWORD WaitFor(Random& random) { return random.Chance(30) ? 0 : random.Between(1, 300); }
    void ResetDevice(DWORD wait);
    // A folder change, as a wake-up makes one: one arriving during another is handled after it.
    void OpenOtherFolder();
    void RemoveCard();
    void OnFrameMessage(UINT message, WPARAM wParam);
    // Dispatches what waits in the frame's queue, as its message loop would between two commands.
    void PumpPosted();
    // Waits for the handle, serving what is sent and posted to the frame meanwhile; false on the bound.
    bool WaitServing(HANDLE handle, DWORD bound);

    // ---- The other threads ----
    void WakerOperation(Random& random);
    void WriterOperation(Random& random);
    // Reads every listed entry's names, as the caption and the slider do.
    void ReadEntries();
    EntryRef AnyListed(Random& random);

    // ---- Quiet points ----
    void QuietPoint(uint32_t round);
    bool Settled();
    void Fault(uint32_t round, const std::string& what);
    void Close();

    const uint32_t m_seed;
    const uint32_t m_operations;
    const StressDrivers m_drivers;
    EngineStressReport m_report;
    TempFolders m_folders;
    std::wstring m_folderPaths[2];
    int m_openFolder = 0;
    StressFrame m_frame;
    HWND m_frameHandle = nullptr;
    TestDevice m_device;
    // In front of m_device for the decodes, which make their surfaces through it.
    ComPtr<SurfaceCountingDevice> m_surfaces;
    std::unique_ptr<StressCodecs> m_codecs;
    std::unique_ptr<CImageEngine> m_engine;
    std::unique_ptr<CMetadataWriter> m_writer;
    UniqueHandle m_heartbeat{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    bool m_inFolderChange = false;
    bool m_resetOwed = false;
    uint32_t m_round = 0;
    std::atomic<uint64_t> m_done{0};
};

EngineStressReport StressRun::Run()
{
    const ScopedSetting<DWORD> sort(AppSettings::SortByDateTime, 0);
    const ScopedSetting<DWORD> pages(AppSettings::EnableMultiFrameSupport, 0);
    const ScopedSetting<DWORD> wrap(AppSettings::WrapImageList, 1);
    const ScopedSetting<DWORD> abortable(AppSettings::EnableAbortableImageLoading, 1);
    const ScopedSetting<DWORD> prefix(AppSettings::PrefixFileNamesWithRating, 1);
    const ScopedSetting<DWORD> sidecars(AppSettings::CreateSidecarFiles, 0);
    const ScopedSetting<DWORD> embed(AppSettings::EmbedMetadata, 0);
    const ScopedSetting<DWORD> marks(AppSettings::SaveBookmarksAcrossSessions, 0);
    // Every box the engine or the writer would show is answered at once, as a user would close it.
    const ScopedModalSeam boxes(ModalSeam{
        [](HWND, const wchar_t*, const wchar_t*, UINT type) {
            return (type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDIGNORE : IDOK;
        },
        [](UINT) { return TRUE; }});
    const ScopedActivityWatch heartbeat([this](double code) {
        if (code >= 402.0 && code < 405.0) SetEvent(m_heartbeat.Get());
    });

    for (int f = 0; f < 2; ++f) {
        m_folderPaths[f] = m_folders.Add().Path();
        for (uint32_t i = 0; i < PictureCount; ++i) {
            wchar_t name[32];
            _snwprintf(name, 32, L"\\p%02u%lc.png", i, Kinds[i]);
            WriteTestPicture(m_folderPaths[f] + name, GUID_ContainerFormatPng,
                             {PlainFrame(16, 16, Rgba{uint8_t(i * 15), uint8_t(f * 100), 60, 255})});
        }
    }
    m_frame.Create(nullptr, nullptr, L"stress frame", WS_OVERLAPPEDWINDOW);
    m_frameHandle = m_frame.m_hWnd;
    m_frame.onMessage = [this](UINT message, WPARAM wParam) { OnFrameMessage(message, wParam); };
    if (FAILED(m_device.Create())) {
        Fault(0, "no display device");
        m_frame.DestroyWindow();
        return m_report;
    }
    m_codecs = std::make_unique<StressCodecs>();
    m_engine = std::make_unique<CImageEngine>(&m_frameHandle, false, false);
    m_engine->SetWorkerCount(WorkerCount);
    m_engine->SetWorkerStartDelay(0);
    m_engine->SetWorkerStopWait(StressWorkerStopWait);
    m_engine->SetMemoryProbe(Steady);
    m_surfaces = ComPtr<SurfaceCountingDevice>::Attach(new SurfaceCountingDevice(m_device.Display().device));
    DecodeDisplay display = m_device.Display();
    display.device = m_surfaces.Get();
    m_engine->SetDecodeDisplay(display, 0, true);
    m_engine->SetCacheQuotas({2, 1});
    m_writer = std::make_unique<CMetadataWriter>(&m_frameHandle, *m_engine);
    m_writer->SetSharingRetryPause([] {});
    OpenOtherFolder();

    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> stopping{false};
    UniqueHandle done[ThreadCount - 1];
    UniqueHandle go[ThreadCount - 1];
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount - 1; ++t) {
        done[t] = UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        go[t] = UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        threads.emplace_back([this, t, &stopping, doneEvent = done[t].Get(), goEvent = go[t].Get()] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            Random random(m_seed * 7919 + t + 1);
            for (;;) {
                for (uint32_t i = 0; m_drivers == StressDrivers::All && i < OperationsPerRound; ++i) {
                    if (t == 0)
                        WakerOperation(random);
                    else
                        WriterOperation(random);
                    ++m_done;
                }
                SetEvent(doneEvent);
                WaitForSingleObject(goEvent, INFINITE);
                if (stopping) break;
            }
            CoUninitialize();
        });
    }
    Random random(m_seed);
    const uint32_t rounds = std::max<uint32_t>(1, m_operations / (OperationsPerRound * ThreadCount));
    for (m_round = 1; m_round <= rounds; ++m_round) {
        for (uint32_t i = 0; i < OperationsPerRound; ++i) {
            FrameOperation(random);
            ++m_done;
            ++m_report.frameOperations;
        }
        for (int t = 0; t < ThreadCount - 1; ++t)
            if (!WaitServing(done[t].Get(), SettleBound * 3)) Fault(m_round, "a driving thread did not end its round");
        QuietPoint(m_round);
        if (m_round == rounds) stopping = true;
        for (int t = 0; t < ThreadCount - 1; ++t) SetEvent(go[t].Get());
    }
    for (std::thread& thread : threads) thread.join();
    Close();
    m_report.operations = m_done;
    m_report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_frame.DestroyWindow();
    return m_report;
}

void StressRun::FrameOperation(Random& random)
{
    CImageEngine& engine = *m_engine;
    const uint32_t pick = random.Below(100);
    const DWORD wait = WaitFor(random);
    if (pick < 20) {
        Show(engine.GoNext(random.Between(1, 3)), wait);
    } else if (pick < 32) {
        Show(engine.GoPrevious(random.Between(1, 3)), wait);
    } else if (pick < 44) {
        Show(engine.GoToPosition(random.Between(1, PictureCount + 1)), wait);
    } else if (pick < 48) {
        Show(random.Chance(50) ? engine.GoFirst() : engine.GoLast(), wait);
    } else if (pick < 58) {
        // The reload command.
        EntryRef current = engine.GetCurrentEntry(true);
        if (current && engine.ReleaseForReload(current.Get()) && engine.GoToEntry(current.Get()))
            Show(current, wait);
    } else if (pick < 66) {
        ResetDevice(wait);
    } else if (pick < 70) {
        RemoveCard();
    } else if (pick < 76) {
        OpenOtherFolder();
    } else if (pick < 82) {
        engine.SetCacheQuotas({random.Between(0, 3), random.Between(0, 2)});
        engine.UpdatePrefetchWindow(false);
    } else {
        ReadEntries();
    }
    PumpPosted();
    // As soon as it happens, while the workers have not yet taken the requests a move made: at the
    // quiet point they would have taken both.
    for (const EntryRef& entry : engine.GetEntries())
        if (engine.QueuedDecodeRequests(entry.Get()) > 1)
            Fault(m_round, "a request is queued twice after a frame's operation: " +
                               Narrow(entry->CopyName().basePath));
}

void StressRun::Show(EntryRef entry, DWORD wait)
{
    if (!entry) return;
    const HRESULT hr = WaitForDecode(*entry, false, true, wait, m_frameHandle);
    // What the wait served may have moved on or emptied the list.
    if (hr != S_OK || !m_engine->IsCurrent(entry.Get())) return;
    CriticalSectionScope view(ViewLock);
    DisplayedSurface = entry->GetSurface();
    DisplayedBitmap = entry->GetBitmap();
}

void StressRun::ResetDevice(DWORD wait)
{
    // No surface of the device may survive the flush: a reset fails while one lives.
    m_engine->FlushCache(false);
    const HRESULT reset = m_device.Reset();
    if (FAILED(reset)) Fault(m_round, "the device could not be reset after a flush: a surface outlived it");
    Show(m_engine->GetCurrentEntry(), wait);
}

void StressRun::OpenOtherFolder()
{
    if (m_inFolderChange) {
        m_resetOwed = true;
        return;
    }
    m_inFolderChange = true;
    m_openFolder = 1 - m_openFolder;
    if (!m_engine->OpenFolder(m_folderPaths[m_openFolder].c_str(), false, false,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr))
        Fault(m_round, "a folder could not be opened");
    m_inFolderChange = false;
    if (std::exchange(m_resetOwed, false)) PostMessageW(m_frameHandle, WM_STRESS_RESET, 0, 0);
}

// The frame's handling of a pulled card, which runs inside whatever wait the frame's thread is in.
void StressRun::RemoveCard()
{
    {
        CriticalSectionScope list(m_engine->ListLock());
        m_engine->QuickSlots().ClearQuickSlots();
    }
    m_engine->FlushCache(true);
}

void StressRun::OnFrameMessage(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_STRESS_RESET:
        OpenOtherFolder();
        break;
    case WM_STRESS_REMOVAL:
        RemoveCard();
        break;
    case WM_APP_REFRESH_IF_CURRENT:
        if (EntryRef current = m_engine->GetCurrentEntry(true); current && (wParam == 0 || current.Get() ==
                                                                                   reinterpret_cast<CImageEntry*>(wParam)))
            if (m_engine->GoToEntry(current.Get())) Show(current, 0);
        break;
    case WM_APP_FILE_ADDED:
        // The first picture of a list is shown; later ones refresh the window.
        if (wParam == 0)
            Show(m_engine->GoFirst(), 0);
        else
            m_engine->UpdatePrefetchWindow(false);
        break;
    default:
        break;
    }
}

void StressRun::PumpPosted()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool StressRun::WaitServing(HANDLE handle, DWORD bound)
{
    const ULONGLONG end = GetTickCount64() + bound;
    for (;;) {
        PumpPosted();
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        const DWORD waited = MsgWaitForMultipleObjects(1, &handle, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        if (waited == WAIT_OBJECT_0) return true;
    }
}

void StressRun::WakerOperation(Random& random)
{
    const uint32_t pick = random.Below(100);
    if (pick < 12) {
        SendMessageW(m_frameHandle, WM_STRESS_RESET, 0, 0);
    } else if (pick < 18) {
        SendMessageW(m_frameHandle, WM_STRESS_REMOVAL, 0, 0);
    } else {
        ReadEntries();
    }
}

void StressRun::WriterOperation(Random& random)
{
    if (!random.Chance(25)) {
        ReadEntries();
        return;
    }
    EntryRef entry = AnyListed(random);
    if (!entry) return;
    if (SUCCEEDED(m_writer->QueueMetadataWrite(entry.Get(), static_cast<int32_t>(random.Between(1, 5)), false, false)))
        m_writer->WaitForEntry(entry.Get());
}

void StressRun::ReadEntries()
{
    size_t length = 0;
    for (const EntryRef& entry : m_engine->GetEntries()) {
        CriticalSectionScope list(m_engine->ListLock());
        length += entry->GetBasePath().size() + entry->GetExtensions().View().size();
    }
    const volatile size_t read = length;
    (void)read;
}

EntryRef StressRun::AnyListed(Random& random)
{
    const std::vector<EntryRef> entries = m_engine->GetEntries();
    return entries.empty() ? EntryRef() : entries[random.Below(static_cast<uint32_t>(entries.size()))];
}

bool StressRun::Settled()
{
    if (!m_engine->WaitForEvictions(0)) return false;
    std::vector<EntryRef> entries = m_engine->GetEntries();
    for (const EntryRef& cached : m_engine->GetCachedEntries()) entries.push_back(cached);
    for (const EntryRef& entry : entries)
        if (entry->IsLoading() || m_engine->IsDecodeQueued(entry.Get())) return false;
    return true;
}

void StressRun::QuietPoint(uint32_t round)
{
    CImageEngine& engine = *m_engine;
    // Whatever the others sent or posted last is handled first, as the frame's loop would.
    PumpPosted();
    std::vector<EntryRef> listed = engine.GetEntries();
    std::vector<EntryRef> cached = engine.GetCachedEntries();
    for (const EntryRef& entry : listed)
        if (engine.QueuedDecodeRequests(entry.Get()) > 1)
            Fault(round, "a request is queued twice: " + Narrow(entry->CopyName().basePath));

    m_codecs->LetHeldGo();
    const ULONGLONG end = GetTickCount64() + SettleBound;
    bool settled = Settled();
    while (!settled && GetTickCount64() < end) {
        WaitServing(m_heartbeat.Get(), HeartbeatPause);
        settled = Settled();
    }
    listed = engine.GetEntries();
    cached = engine.GetCachedEntries();
    if (!settled) {
        std::string loading;
        for (const EntryRef& entry : listed)
            if (entry->IsLoading()) loading += " " + Narrow(entry->CopyName().basePath);
        Fault(round, "the engine did not settle; still loading:" + loading);
    }
    std::set<const CImageEntry*> listedSet;
    for (const EntryRef& entry : listed) listedSet.insert(entry.Get());
    for (const EntryRef& entry : listed) {
        if (entry->HasImage() && entry->IsLoading())
            Fault(round, "an entry holds its picture while marked loading: " + Narrow(entry->CopyName().basePath));
        if (engine.QueuedDecodeRequests(entry.Get()) > 1)
            Fault(round, "a request is queued twice: " + Narrow(entry->CopyName().basePath));
    }
    for (const EntryRef& entry : cached) {
        if (!listedSet.count(entry.Get()))
            Fault(round, "a cached entry is not listed: " + Narrow(entry->CopyName().basePath));
        // The window wants it: a picture it would show blank.
        if (!entry->HasImage() && !entry->IsLoading() && !entry->DecodeFailed())
            Fault(round, "a wanted picture is neither decoded nor asked for: " + Narrow(entry->CopyName().basePath) +
                             " (its last decode " + std::to_string(entry->GetDecodeResult()) +
                             (entry->IsCancelled() ? ", given up" : "") +
                             (engine.IsCurrent(entry.Get()) ? ", current)" : ")"));
    }
    if (const EntryRef current = engine.GetCurrentEntry(true); current && !listedSet.count(current.Get()))
        Fault(round, "the current entry is not listed");
    {
        CriticalSectionScope view(ViewLock);
        bool shownListed = !DisplayedSurface && !DisplayedBitmap;
        for (const EntryRef& entry : listed)
            shownListed = shownListed || (DisplayedSurface && DisplayedSurface == entry->GetSurface()) ||
                          (DisplayedBitmap && DisplayedBitmap == entry->GetBitmap());
        if (!shownListed) Fault(round, "the view shows a picture of no listed entry");
    }
    // Every surface made is held by a listed entry or kept for the next decodes, or was released.
    std::set<const IDirect3DSurface9*> held;
    for (const EntryRef& entry : listed)
        if (entry->GetSurface()) held.insert(entry->GetSurface());
    const size_t kept = engine.DecodeTargetSet().Count();
    if (const long live = m_surfaces->LiveSurfaces(); live != long(held.size() + kept))
        Fault(round, std::to_string(live) + " surfaces live, of which listed entries hold " +
                         std::to_string(held.size()) + " and " + std::to_string(kept) + " are kept for reuse");
    m_codecs->HoldAgain();
}

void StressRun::Fault(uint32_t round, const std::string& what)
{
    m_report.faults.push_back("seed " + std::to_string(m_seed) + ", quiet point " + std::to_string(round) + ": " +
                              what);
}

// The close as the frame makes it, while a worker is caught in a codec that never returns: the
// writer is drained, the loader ends within its bound (leaving the caught worker), and only then is
// the codec let go and the engine destroyed.
void StressRun::Close()
{
    m_codecs->HoldAgain();
    for (const EntryRef& entry : m_engine->GetEntries()) {
        const std::wstring base = entry->CopyName().basePath;
        if (base.empty() || base.back() != L'h') continue;
        if (m_engine->GoToEntry(entry.Get())) WaitServing(m_codecs->CaughtEvent(), SettleBound);
        break;
    }
    m_writer->StopQueueWorker();
    const ULONGLONG start = GetTickCount64();
    m_engine->ShutdownLoader();
    const ULONGLONG took = GetTickCount64() - start;
    if (took > CloseBound) Fault(m_round, "the close took " + std::to_string(took) + " ms");
    m_codecs->LetHeldGo();
    m_writer.reset();
    m_engine.reset();
    {
        CriticalSectionScope view(ViewLock);
        DisplayedSurface = nullptr;
        DisplayedBitmap = nullptr;
    }
    m_codecs.reset();
    if (const long live = m_surfaces->LiveSurfaces(); live != 0)
        Fault(m_round, std::to_string(live) + " of the " + std::to_string(m_surfaces->MadeSurfaces()) +
                           " surfaces made outlived the engine");
}
}  // namespace

EngineStressReport RunEngineStress(uint32_t seed, uint32_t operations, StressDrivers drivers)
{
    StressRun run(seed, operations, drivers);
    return run.Run();
}
