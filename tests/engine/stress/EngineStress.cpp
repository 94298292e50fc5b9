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
#include "Viewer/engine/marks/BookmarkFile.h"
#include "Viewer/engine/marks/BookmarkPrefix.h"
#include "tests/engine/ActivityWatch.h"
#include "tests/engine/stress/StressCodecs.h"
#include "tests/engine/stress/SurfaceCountingDevice.h"
#include "tests/imaging/TestDevice.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/TestPaths.h"
#include <algorithm>
#include <chrono>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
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

// A pause for want of memory, and a worker's wait for the others' pauses to end, last a minute each
// in the program: here they last this long, cut short by a stop as there.
constexpr DWORD StressPauseWait = 30;
// How long the workers' muster waits for every worker to take a request beside the others.
constexpr DWORD MusterBound = 10000;
// How long a decode asked for inside the delete question may take, and a margin.
constexpr DWORD QuestionDecodeBound = 10000;

constexpr UINT WM_STRESS_RESET = WM_APP + 0x3F0;
constexpr UINT WM_STRESS_REMOVAL = WM_APP + 0x3F1;
constexpr UINT WM_STRESS_SESSION_END = WM_APP + 0x3F2;

// Where the session ends, as the seed draws it: from the frame's loop, or sent to the frame while it
// waits in a flush, in a folder change or in the delete question.
enum class SessionEnd { FromLoop, InFlush, InFolderChange, InDeleteQuestion };
constexpr const char* SessionEndNames[] = {"session end from the loop", "session end in a flush",
                                           "session end in a folder change", "session end in the delete question"};

// What the run counts, for the report.
enum class Counted {
    RatingWrites,
    Renames,
    ShortSpells,
    OutOfMemoryDecodes,
    FilesReplaced,
    FilesAdded,
    FilesRemoved,
    DeleteQuestions,
    Deleted,
    StepsInQuestion,
    CardPullsInQuestion,
    KeptCopies,
    KeptMoves,
    QuickSlots,
    Bookmarks,
    WorkerMusters,
    Count
};
constexpr const char* CountedNames[] = {
    "rating writes", "renames",         "short-memory spells", "out-of-memory decodes", "files replaced",
    "files added",   "files removed",   "delete questions",    "deleted",               "steps in the question",
    "card pulls in the question",        "kept copies",         "kept moves",            "quick slots set",
    "bookmarks set", "worker musters"};
static_assert(std::size(CountedNames) == size_t(Counted::Count));

bool IsSidecar(const std::wstring& path)
{
    return path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".xmp") == 0;
}

// Set on a decode worker's thread for the time of its decode: the muster counts only the workers.
thread_local bool t_decoding = false;

// What names a picture whatever its rating prefix: the last four letters of its name before the dot.
std::wstring Identity(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos) name.resize(dot);
    return name.size() > 4 ? name.substr(name.size() - 4) : name;
}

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
        MESSAGE_HANDLER(WM_STRESS_SESSION_END, OnCall)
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
        : m_seed(seed), m_operations(operations), m_drivers(drivers), m_sessionEnd(SessionEnd(seed % 4)),
          m_runsShort(seed % 3 != 1)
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
    // A spell of short memory begins or ends.
    void ToggleShortMemory();
    void DeleteCurrent(Random& random);
    // The shell's delete question, as the user meets it: while it is open the frame's loop serves
    // what the others send and post, and the user steps or pulls a card; then the files go, or the
    // user declines.
    int AnswerDeleteQuestion(SHFILEOPSTRUCTW* operation);
    // Waits for the entry's decode to end, serving the frame meanwhile; false on the bound.
    bool WaitDecoded(const CImageEntry& entry);
    void KeepCurrent(Random& random);
    void MarkCurrent(Random& random);
    void OnFrameMessage(UINT message, WPARAM wParam);
    // Dispatches what waits in the frame's queue, as its message loop would between two commands.
    void PumpPosted();
    // Waits for the handle, serving what is sent and posted to the frame meanwhile; false on the bound.
    bool WaitServing(HANDLE handle, DWORD bound);

    // ---- The other threads ----
    void WakerOperation(Random& random);
    // Another program replaces, adds or removes a picture file.
    void ChangeDisk(Random& random);
    void WriterOperation(Random& random);
    // Reads every listed entry's names, as the caption and the slider do.
    void ReadEntries();
    EntryRef AnyListed(Random& random);
    // A listed picture with a quick slot or a bookmark; none when no listed picture has one.
    EntryRef AnyMarked(Random& random);
    void NoteGone(const std::wstring& path);
    void Count(Counted what) { ++m_counts[size_t(what)]; }

    // ---- Quiet points ----
    void QuietPoint(uint32_t round);
    bool Settled();
    // Waits for the engine to settle; false on the bound.
    bool Settle();
    // Every worker takes a request while the others decode theirs.
    void CheckWorkersDecode(uint32_t round);
    // The threads alive that ran a worker's steps, each with the last it recorded, and the requests
    // queued.
    std::string WorkersAlive();
    void CheckQuickSlots(uint32_t round, const std::set<const CImageEntry*>& listed);
    void Fault(uint32_t round, const std::string& what);
    // The session's end, as the seed draws it, and what it leaves on the disk.
    void EndSession();
    void OnSessionEnd();
    void CheckSavedBookmarks();

    const uint32_t m_seed;
    const uint32_t m_operations;
    const StressDrivers m_drivers;
    const SessionEnd m_sessionEnd;
    const bool m_runsShort;
    EngineStressReport m_report;
    TempFolders m_folders;
    std::wstring m_folderPaths[2];
    std::wstring m_keepFolder;
    std::atomic<int> m_openFolder{0};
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
    std::atomic<bool> m_shortMemory{false};
    // The frame's random order, for what the user does inside the delete question.
    Random* m_questionRandom = nullptr;
    // The session ends inside the next delete question.
    bool m_endInQuestion = false;
    bool m_sessionEnded = false;
    // The last operation of the run is under way, inside which the session is to end.
    bool m_inLastOperation = false;
    bool m_endedInside = false;
    bool m_musterFailed = false;
    bool m_questionStalled = false;
    uint32_t m_added = 0;
    // The pictures the run took off the disk itself (deleted, moved, removed), by identity.
    std::mutex m_goneLock;
    std::set<std::wstring> m_gone;
    // The last step each thread that ran a worker's steps recorded, for a muster that stays short.
    std::mutex m_codesLock;
    std::map<DWORD, double> m_lastCodes;
    uint32_t m_round = 0;
    std::atomic<uint64_t> m_done{0};
    std::array<std::atomic<uint64_t>, size_t(Counted::Count)> m_counts{};
};

EngineStressReport StressRun::Run()
{
    // Rated pictures are renamed: the list sorts by date, names carry the rating, sidecars are made.
    const ScopedSetting<DWORD> sort(AppSettings::SortByDateTime, 1);
    const ScopedSetting<DWORD> pages(AppSettings::EnableMultiFrameSupport, 0);
    const ScopedSetting<DWORD> wrap(AppSettings::WrapImageList, 1);
    const ScopedSetting<DWORD> abortable(AppSettings::EnableAbortableImageLoading, 1);
    const ScopedSetting<DWORD> prefix(AppSettings::PrefixFileNamesWithRating, 1);
    const ScopedSetting<DWORD> sidecars(AppSettings::CreateSidecarFiles, 1);
    const ScopedSetting<DWORD> embed(AppSettings::EmbedMetadata, 0);
    const ScopedSetting<DWORD> marks(AppSettings::SaveBookmarksAcrossSessions, 1);
    const ScopedSetting<DWORD> keepPrefixes(AppSettings::EnableFilePrefixes, 0);
    // Every box the engine or the writer would show is answered at once, as a user would close it;
    // the delete question is the shell's, answered as the user would after a while.
    const ScopedModalSeam boxes(ModalSeam{
        .messageBox = [](HWND, const wchar_t*, const wchar_t*,
                         UINT type) { return (type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDIGNORE : IDOK; },
        .messageBeep = [](UINT) { return TRUE; },
        .keyState = [](int) { return SHORT(0); },
        .shellFileOperation = [this](SHFILEOPSTRUCTW* operation) { return AnswerDeleteQuestion(operation); }});
    const ScopedActivityWatch heartbeat([this](double code) {
        if (code >= 400.0 && code < 405.0) {
            const std::lock_guard<std::mutex> lock(m_codesLock);
            m_lastCodes[GetCurrentThreadId()] = code;
        }
        if (code == 403.3) t_decoding = true;
        if (code == 403.31) t_decoding = false;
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
    m_keepFolder = m_folders.Add().Path();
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
    m_engine->SetMemoryProbe([this] { return m_shortMemory ? MemoryReading{uint64_t(64) << 20, 97} : Steady(); });
    m_engine->SetPauseWait([](HANDLE stop, DWORD milliseconds) {
        return WaitForSingleObject(stop, std::min(milliseconds, StressPauseWait)) == WAIT_OBJECT_0;
    });
    m_engine->SetPrefixChooser([](HWND, BookmarkPrefixRequest& request) {
        request.prefix = L"stress";
        return INT_PTR(IDOK);
    });
    m_surfaces = ComPtr<SurfaceCountingDevice>::Attach(new SurfaceCountingDevice(m_device.Display().device));
    DecodeDisplay display = m_device.Display();
    display.device = m_surfaces.Get();
    m_engine->SetDecodeDisplay(display, 0, true);
    m_engine->SetCacheQuotas({2, 1});
    m_engine->SetKeepCopyFolder(m_keepFolder.c_str());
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
    m_round = rounds;
    EndSession();
    m_report.operations = m_done;
    m_report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (size_t i = 0; i < m_counts.size(); ++i) m_report.counts[CountedNames[i]] = m_counts[i];
    m_report.counts[SessionEndNames[size_t(m_sessionEnd)]] = 1;
    m_report.counts["session ended inside its operation"] = m_endedInside ? 1 : 0;
    m_frame.DestroyWindow();
    return m_report;
}

void StressRun::FrameOperation(Random& random)
{
    CImageEngine& engine = *m_engine;
    const uint32_t pick = random.Below(100);
    const DWORD wait = WaitFor(random);
    if (pick < 18) {
        Show(engine.GoNext(random.Between(1, 3)), wait);
    } else if (pick < 28) {
        Show(engine.GoPrevious(random.Between(1, 3)), wait);
    } else if (pick < 38) {
        Show(engine.GoToPosition(random.Between(1, PictureCount + 1)), wait);
    } else if (pick < 41) {
        Show(random.Chance(50) ? engine.GoFirst() : engine.GoLast(), wait);
    } else if (pick < 48) {
        // The reload command.
        EntryRef current = engine.GetCurrentEntry(true);
        if (current && engine.ReleaseForReload(current.Get()) && engine.GoToEntry(current.Get()))
            Show(current, wait);
    } else if (pick < 54) {
        ResetDevice(wait);
    } else if (pick < 57) {
        RemoveCard();
    } else if (pick < 62) {
        OpenOtherFolder();
    } else if (pick < 66) {
        engine.SetCacheQuotas({random.Between(0, 3), random.Between(0, 2)});
        engine.UpdatePrefetchWindow(false);
    } else if (pick < 71) {
        if (m_runsShort) ToggleShortMemory();
    } else if (pick < 75) {
        DeleteCurrent(random);
    } else if (pick < 79) {
        KeepCurrent(random);
    } else if (pick < 85) {
        MarkCurrent(random);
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
    if (!entry || m_sessionEnded) return;
    const HRESULT hr = WaitForDecode(*entry, false, true, wait, m_frameHandle);
    // What the wait served may have moved on or emptied the list.
    if (hr != S_OK || m_sessionEnded || !m_engine->IsCurrent(entry.Get())) return;
    CriticalSectionScope view(ViewLock);
    DisplayedSurface = entry->GetSurface();
    DisplayedBitmap = entry->GetBitmap();
}

void StressRun::ResetDevice(DWORD wait)
{
    // No surface of the device may survive the flush: a reset fails while one lives.
    m_engine->FlushCache(false);
    if (m_sessionEnded) return;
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
    if (m_sessionEnded) return;
    m_inFolderChange = true;
    m_openFolder = 1 - m_openFolder;
    if (!m_engine->OpenFolder(m_folderPaths[m_openFolder].c_str(), false, false,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr) &&
        !m_sessionEnded)
        Fault(m_round, "a folder could not be opened");
    m_inFolderChange = false;
    if (std::exchange(m_resetOwed, false)) PostMessageW(m_frameHandle, WM_STRESS_RESET, 0, 0);
}

// The frame's handling of a pulled card, which runs inside whatever wait the frame's thread is in.
void StressRun::RemoveCard()
{
    if (m_sessionEnded) return;
    {
        CriticalSectionScope list(m_engine->ListLock());
        m_engine->QuickSlots().ClearQuickSlots();
    }
    m_engine->FlushCache(true);
}

void StressRun::ToggleShortMemory()
{
    const bool shortNow = !m_shortMemory;
    if (shortNow) Count(Counted::ShortSpells);
    m_shortMemory = shortNow;
    m_codecs->SetOutOfMemory(shortNow);
}

void StressRun::DeleteCurrent(Random& random)
{
    m_questionRandom = &random;
    m_engine->DeleteOrMoveCurrent(false);
    m_questionRandom = nullptr;
}

int StressRun::AnswerDeleteQuestion(SHFILEOPSTRUCTW* operation)
{
    Count(Counted::DeleteQuestions);
    Random fallback(m_seed);
    Random& random = m_questionRandom ? *m_questionRandom : fallback;
    for (uint32_t i = random.Below(4); i > 0 && !m_sessionEnded; --i) {
        const uint32_t pick = random.Below(100);
        if (pick < 45) {
            Count(Counted::StepsInQuestion);
            const EntryRef moved = random.Chance(50) ? m_engine->GoNext(1) : m_engine->GoPrevious(1);
            // The workers go on while the question is open: the picture stepped to is decoded meanwhile,
            // unless its codec never returns.
            if (moved && !m_questionStalled && Identity(moved->CopyName().basePath).back() != L'h' &&
                !WaitDecoded(*moved)) {
                m_questionStalled = true;
                Fault(m_round, "a picture stepped to inside the delete question was not decoded within " +
                                   std::to_string(QuestionDecodeBound) + " ms: " +
                                   Narrow(moved->CopyName().basePath));
            }
            Show(moved, random.Between(0, 100));
        } else if (pick < 65) {
            Count(Counted::CardPullsInQuestion);
            RemoveCard();
        } else {
            // What the others send meanwhile, and the frame's posted messages.
            WaitServing(m_heartbeat.Get(), HeartbeatPause);
        }
    }
    if (m_endInQuestion && !m_sessionEnded) OnSessionEnd();
    if (random.Chance(25)) {
        operation->fAnyOperationsAborted = TRUE;
        return ERROR_CANCELLED;
    }
    for (const wchar_t* path = operation->pFrom; *path; path += wcslen(path) + 1) {
        if (!DeleteFileW(path)) continue;
        Count(Counted::Deleted);
        if (!IsSidecar(path)) NoteGone(path);
    }
    return 0;
}

bool StressRun::WaitDecoded(const CImageEntry& entry)
{
    const ULONGLONG end = GetTickCount64() + QuestionDecodeBound;
    while (entry.IsLoading() && !m_sessionEnded && GetTickCount64() < end)
        WaitServing(m_heartbeat.Get(), HeartbeatPause);
    return !entry.IsLoading() || m_sessionEnded;
}

void StressRun::KeepCurrent(Random& random)
{
    const EntryRef current = m_engine->GetCurrentEntry(true);
    if (!current) return;
    std::wstring path;
    {
        CriticalSectionScope list(m_engine->ListLock());
        path = current->GetBasePath();
    }
    const bool move = random.Chance(50);
    if (!m_engine->KeepCopy(false, move)) return;
    Count(move ? Counted::KeptMoves : Counted::KeptCopies);
    if (move) NoteGone(path);
}

void StressRun::MarkCurrent(Random& random)
{
    if (random.Chance(60)) {
        if (m_engine->SetQuickSlot(static_cast<int>(random.Below(CQuickSlots::SlotCount)))) Count(Counted::QuickSlots);
    } else if (!m_engine->ToggleBookmark().Empty()) {
        Count(Counted::Bookmarks);
    }
}

void StressRun::OnFrameMessage(UINT message, WPARAM wParam)
{
    if (m_sessionEnded) return;
    switch (message) {
    case WM_STRESS_RESET:
        OpenOtherFolder();
        break;
    case WM_STRESS_REMOVAL:
        RemoveCard();
        break;
    case WM_STRESS_SESSION_END:
        OnSessionEnd();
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
    if (pick < 10) {
        SendMessageW(m_frameHandle, WM_STRESS_RESET, 0, 0);
    } else if (pick < 15) {
        SendMessageW(m_frameHandle, WM_STRESS_REMOVAL, 0, 0);
    } else if (pick < 30) {
        ChangeDisk(random);
    } else {
        ReadEntries();
    }
}

void StressRun::ChangeDisk(Random& random)
{
    const std::wstring folder = m_folderPaths[random.Chance(70) ? m_openFolder.load() : 1 - m_openFolder.load()];
    std::vector<std::wstring> pictures;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*.png").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            pictures.push_back(folder + L"\\" + found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    if (pictures.empty()) return;
    const std::wstring& picture = pictures[random.Below(static_cast<uint32_t>(pictures.size()))];
    const uint32_t pick = random.Below(100);
    if (pick < 40) {
        // Written whole under another name, then put in the picture's place.
        const std::wstring written = folder + L"\\replacing.new";
        if (CopyFileW(picture.c_str(), written.c_str(), FALSE) &&
            MoveFileExW(written.c_str(), picture.c_str(), MOVEFILE_REPLACE_EXISTING))
            Count(Counted::FilesReplaced);
    } else if (pick < 75) {
        wchar_t name[32];
        _snwprintf(name, 32, L"\\q%02u%lc.png", ++m_added % 100, L"nnsf"[random.Below(4)]);
        if (CopyFileW(picture.c_str(), (folder + name).c_str(), TRUE)) Count(Counted::FilesAdded);
    } else if (DeleteFileW(picture.c_str())) {
        Count(Counted::FilesRemoved);
        NoteGone(picture);
    }
}

void StressRun::WriterOperation(Random& random)
{
    if (!random.Chance(25)) {
        ReadEntries();
        return;
    }
    // Marked pictures are rated as often as all others together, so that their marks follow renames.
    EntryRef entry = random.Chance(50) ? AnyMarked(random) : EntryRef();
    if (!entry) entry = AnyListed(random);
    if (!entry) return;
    const std::wstring before = entry->CopyName().basePath;
    if (FAILED(m_writer->QueueMetadataWrite(entry.Get(), static_cast<int32_t>(random.Between(1, 5)), false, false)))
        return;
    m_writer->WaitForEntry(entry.Get(), INFINITE, {});
    Count(Counted::RatingWrites);
    if (entry->CopyName().basePath != before) Count(Counted::Renames);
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

EntryRef StressRun::AnyMarked(Random& random)
{
    std::vector<EntryRef> marked;
    const std::vector<EntryRef> entries = m_engine->GetEntries();
    CriticalSectionScope list(m_engine->ListLock());
    {
        CriticalSectionScope bookmarks(m_engine->Bookmarks().Lock());
        for (const EntryRef& entry : entries)
            if (!entry->GetBookmarkName().Empty()) marked.push_back(entry);
    }
    CQuickSlots& slots = m_engine->QuickSlots();
    CriticalSectionScope lock(slots.Lock());
    for (const EntryRef& entry : entries)
        for (int n = 0; n < CQuickSlots::SlotCount; ++n)
            if (slots.EntryAt(n) == entry.Get()) marked.push_back(entry);
    return marked.empty() ? EntryRef() : marked[random.Below(static_cast<uint32_t>(marked.size()))];
}

void StressRun::NoteGone(const std::wstring& path)
{
    const std::lock_guard<std::mutex> lock(m_goneLock);
    m_gone.insert(Identity(path));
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

bool StressRun::Settle()
{
    const ULONGLONG end = GetTickCount64() + SettleBound;
    bool settled = Settled();
    while (!settled && GetTickCount64() < end) {
        WaitServing(m_heartbeat.Get(), HeartbeatPause);
        settled = Settled();
    }
    return settled;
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

    // A spell of short memory ends here: the decodes it failed are asked for again as the window
    // wants them.
    if (m_shortMemory) ToggleShortMemory();
    m_codecs->LetHeldGo();
    const bool settled = Settle();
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
    CheckQuickSlots(round, listedSet);
    if (settled) CheckWorkersDecode(round);
    m_codecs->HoldAgain();
}

// Pictures that hold nothing and wait for nothing are asked for, one a worker, and each decode waits
// at the muster for the others: a worker that no longer takes requests (one that waits for good for
// the others' pauses to end) leaves the muster short. A request lost meanwhile (the window moved on a
// listing, a changed file was released) is made up with another picture.
void StressRun::CheckWorkersDecode(uint32_t round)
{
    if (m_musterFailed) return;
    Count(Counted::WorkerMusters);
    m_codecs->StartMuster(WorkerCount, [] { return t_decoding; });
    const ULONGLONG end = GetTickCount64() + MusterBound;
    bool mustered = false;
    bool enough = true;
    while (!mustered && enough && GetTickCount64() < end) {
        size_t loading = 0;
        std::vector<EntryRef> idle;
        for (const EntryRef& entry : m_engine->GetEntries()) {
            // A picture taken off the disk fails before its codec is asked.
            const EntryName name = entry->CopyName();
            const std::wstring extensions(name.extensions.View());
            const std::wstring file = name.basePath + L"." + extensions.substr(0, extensions.find(L';'));
            if (entry->IsLoading())
                ++loading;
            else if (!entry->HasImage() && GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES)
                idle.push_back(entry);
        }
        for (size_t i = 0; loading < WorkerCount && i < idle.size(); ++i)
            loading += m_engine->QueueDecodeRequest(idle[i].Get()) ? 1 : 0;
        enough = loading >= WorkerCount;
        mustered = WaitServing(m_codecs->MusteredEvent(), HeartbeatPause);
    }
    const size_t came = m_codecs->EndMuster();
    if (!mustered && enough) {
        m_musterFailed = true;
        Fault(round, "only " + std::to_string(came) + " of the " + std::to_string(WorkerCount) +
                         " workers took a request within " + std::to_string(MusterBound) +
                         " ms while pictures waited for them; " + WorkersAlive());
    }
    if (!Settle()) Fault(round, "the engine did not settle after the workers' muster");
    // The pictures outside the window leave it again.
    m_engine->UpdatePrefetchWindow(true);
}

std::string StressRun::WorkersAlive()
{
    std::string alive;
    {
        const std::lock_guard<std::mutex> lock(m_codesLock);
        for (const auto& [thread, code] : m_lastCodes) {
            const UniqueHandle handle(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread));
            DWORD exit = 0;
            if (handle.Get() && GetExitCodeThread(handle.Get(), &exit) && exit == STILL_ACTIVE)
                alive += " " + std::to_string(thread) + " (last step " + std::to_string(code) + ")";
        }
    }
    size_t queued = 0;
    for (const EntryRef& entry : m_engine->GetEntries()) queued += m_engine->IsDecodeQueued(entry.Get()) ? 1 : 0;
    return "worker threads alive:" + alive + "; requests queued: " + std::to_string(queued);
}

// A quick slot follows its picture's renames: the identity it holds is the picture's as it is named
// now, so that the slot saved finds the picture again.
void StressRun::CheckQuickSlots(uint32_t round, const std::set<const CImageEntry*>& listed)
{
    CriticalSectionScope list(m_engine->ListLock());
    CQuickSlots& slots = m_engine->QuickSlots();
    CriticalSectionScope lock(slots.Lock());
    for (int n = 0; n < CQuickSlots::SlotCount; ++n) {
        const CImageEntry* entry = slots.EntryAt(n);
        if (entry && listed.count(entry) && slots.HashAt(n) != entry->GetEntryKeyHash(false))
            Fault(round, "quick slot " + std::to_string(n) + " holds another name's identity than its picture's, " +
                             Narrow(entry->GetBasePath()));
    }
}

void StressRun::Fault(uint32_t round, const std::string& what)
{
    m_report.faults.push_back("seed " + std::to_string(m_seed) + ", quiet point " + std::to_string(round) + ": " +
                              what);
}

// The session's end as the frame handles it, wherever it arrives: the writer is drained, the close
// is confirmed, and the loader ends within its bound, saving the marks.
void StressRun::OnSessionEnd()
{
    m_sessionEnded = true;
    m_endedInside = m_inLastOperation;
    m_writer->StopQueueWorker();
    const ULONGLONG start = GetTickCount64();
    m_engine->ConfirmExitWithPendingWrites();
    m_engine->ShutdownLoader();
    const ULONGLONG took = GetTickCount64() - start;
    if (took > CloseBound) Fault(m_round, "the session's end took " + std::to_string(took) + " ms");
}

// The session ends while a worker is caught in a codec that never returns, from where the seed says;
// only then is the codec let go and the engine destroyed.
void StressRun::EndSession()
{
    m_codecs->HoldAgain();
    for (const EntryRef& entry : m_engine->GetEntries()) {
        const std::wstring base = entry->CopyName().basePath;
        if (base.empty() || base.back() != L'h') continue;
        if (m_engine->GoToEntry(entry.Get())) WaitServing(m_codecs->CaughtEvent(), SettleBound);
        break;
    }
    m_inLastOperation = true;
    switch (m_sessionEnd) {
    case SessionEnd::FromLoop:
        break;
    case SessionEnd::InFlush:
    case SessionEnd::InFolderChange: {
        std::thread sender([this] { SendMessageW(m_frameHandle, WM_STRESS_SESSION_END, 0, 0); });
        // Waiting in the frame's queue before the operation starts, which serves it in its first wait.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, SettleBound, QS_SENDMESSAGE);
        if (m_sessionEnd == SessionEnd::InFlush)
            m_engine->FlushCache(true);
        else
            OpenOtherFolder();
        m_inLastOperation = false;
        PumpPosted();
        sender.join();
        break;
    }
    case SessionEnd::InDeleteQuestion:
        m_endInQuestion = true;
        m_engine->DeleteOrMoveCurrent(false);
        break;
    }
    m_inLastOperation = false;
    if (!m_sessionEnded) OnSessionEnd();
    m_codecs->LetHeldGo();
    m_writer.reset();
    m_engine.reset();
    {
        CriticalSectionScope view(ViewLock);
        DisplayedSurface = nullptr;
        DisplayedBitmap = nullptr;
    }
    m_counts[size_t(Counted::OutOfMemoryDecodes)] = m_codecs->OutOfMemoryDecodes();
    m_codecs.reset();
    if (const long live = m_surfaces->LiveSurfaces(); live != 0)
        Fault(m_round, std::to_string(live) + " of the " + std::to_string(m_surfaces->MadeSurfaces()) +
                           " surfaces made outlived the engine");
    CheckSavedBookmarks();
}

// The bookmark files saved name every picture as it is on the disk: one renamed under its bookmark
// is named by its new name, unless the run took it off the disk itself.
void StressRun::CheckSavedBookmarks()
{
    for (const std::wstring& folder : m_folderPaths) {
        BookmarkKeyTable keys;
        const std::wstring path = BookmarkFilePath(folder.c_str(), AppSettings::ExternalBookmarkFileName.c_str());
        if (ReadBookmarkFile(path.c_str(), keys) != S_OK) continue;
        for (const auto& [key, name] : keys)
            if (!BookmarkedPictureExists(key) && !m_gone.count(Identity(key)))
                Fault(m_round, "the bookmark " + Narrow(name) + " names " + Narrow(key) + ", which is not on the disk");
    }
}
}  // namespace

EngineStressReport RunEngineStress(uint32_t seed, uint32_t operations, StressDrivers drivers)
{
    StressRun run(seed, operations, drivers);
    return run.Run();
}
