#include "Viewer/engine/list/FolderScanner.h"
#include <shlwapi.h>
#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include "Framework/Deadline.h"
#include "Framework/HResultError.h"

namespace {

constexpr wchar_t Blanks[] = L" \t\r\n";
constexpr wchar_t Separators[] = L";,:|";
constexpr DWORD WatchSlotCount = 32;
constexpr DWORD WatchBufferBytes = 2048;
constexpr DWORD WatchPollMilliseconds = 100;
// While reports keep coming after the system lost some, how long the listing that finds what they
// missed may wait for them to pause.
constexpr ULONGLONG ListAgainAtMostAfter = 1000;
// How long a start waits for the watch to listen before the scan starts without it.
constexpr DWORD WatchReadyWait = 3000;

std::wstring_view TrimBlanks(std::wstring_view text) noexcept
{
    const size_t first = text.find_first_not_of(Blanks);
    if (first == std::wstring_view::npos) return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// The folder with exactly one separator before whatever is appended.
std::wstring FolderPrefix(std::wstring_view folder)
{
    std::wstring prefix(folder);
    if (prefix.empty() || prefix.back() != L'\\') prefix += L'\\';
    return prefix;
}

HRESULT CopyOut(std::wstring_view text, BSTR* out) noexcept
{
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_POINTER;
}

WIN32_FILE_ATTRIBUTE_DATA DataOf(const WIN32_FIND_DATAW& found) noexcept
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    data.dwFileAttributes = found.dwFileAttributes;
    data.ftCreationTime = found.ftCreationTime;
    data.ftLastAccessTime = found.ftLastAccessTime;
    data.ftLastWriteTime = found.ftLastWriteTime;
    data.nFileSizeHigh = found.nFileSizeHigh;
    data.nFileSizeLow = found.nFileSizeLow;
    return data;
}

class FindHandle {
public:
    explicit FindHandle(HANDLE handle) noexcept : m_handle(handle) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE) FindClose(m_handle);
    }
    HANDLE Get() const noexcept { return m_handle; }

private:
    HANDLE m_handle;
};

// Hands a scan's staged records to the queue when the scope ends, however it ends: what a scan found
// before it failed or was stopped is queued as it would have been file by file.
class FlushOnExit {
public:
    explicit FlushOnExit(CSyncQueue& queue) noexcept : m_queue(queue) {}
    FlushOnExit(const FlushOnExit&) = delete;
    FlushOnExit& operator=(const FlushOnExit&) = delete;
    ~FlushOnExit()
    {
        try {
            m_queue.Flush();
        } catch (...) {
            TraceCaughtException(L"folder scan");
        }
    }

private:
    CSyncQueue& m_queue;
};

// Signals an event when the scope ends, however it ends.
class SignalOnExit {
public:
    explicit SignalOnExit(HANDLE event) noexcept : m_event(event) {}
    SignalOnExit(const SignalOnExit&) = delete;
    SignalOnExit& operator=(const SignalOnExit&) = delete;
    ~SignalOnExit() { SetEvent(m_event); }

private:
    HANDLE m_event;
};

// One outstanding change request: the buffer must stay put until the system has completed it.
struct WatchSlot {
    OVERLAPPED overlapped;
    alignas(DWORD) BYTE buffer[WatchBufferBytes];
};

// Cancels a watch's outstanding requests when the scope ends, however it ends, and waits until the
// system has given each of them back: only then may their buffers go.
class CancelRequestsOnExit {
public:
    CancelRequestsOnExit(HANDLE directory, HANDLE port, const DWORD& outstanding) noexcept
        : m_directory(directory), m_port(port), m_outstanding(outstanding)
    {
    }
    CancelRequestsOnExit(const CancelRequestsOnExit&) = delete;
    CancelRequestsOnExit& operator=(const CancelRequestsOnExit&) = delete;
    ~CancelRequestsOnExit()
    {
        CancelIo(m_directory);
        for (DWORD left = m_outstanding; left; --left) {
            DWORD bytes;
            ULONG_PTR key;
            OVERLAPPED* overlapped = nullptr;
            GetQueuedCompletionStatus(m_port, &bytes, &key, &overlapped, INFINITE);
            if (!overlapped) break;
        }
    }

private:
    HANDLE m_directory;
    HANDLE m_port;
    const DWORD& m_outstanding;
};

}  // namespace

// The files of the watched folder that were queued, by their names below the folder: by the scan, by
// the watch as it saw them appear, and by its listings after lost changes. A listing queues only the
// files that are not among them, since a second record of a file tells the list that the file
// changed. The watch queues every file it sees appear, as it did before any listing (a file saved by
// renaming a new one over it appears under a name already queued), but a file that a listing queued
// and whose report comes only after it, unchanged since, appeared while the folder was being listed:
// it is not queued twice. One node a file: some 200 bytes with a name of 30 characters.
class CFolderScanner::WatchedNames {
public:
    // A file the scan queued.
    void Scanned(std::wstring name) { m_queued.try_emplace(std::move(name)); }
    // The names the scan queued, once the scan has ended.
    void TakeScanned(WatchedNames& scanned)
    {
        m_queued.merge(scanned.m_queued);
        scanned.m_queued = {};
    }
    // The watch saw the file appear, last written then: false when a listing queued it as it is now.
    bool Appeared(const std::wstring& name, const FILETIME& written)
    {
        const auto [at, added] = m_queued.try_emplace(name);
        const bool listedAsItIs = !added && at->second && CompareFileTime(&*at->second, &written) == 0;
        at->second.reset();
        return !listedAsItIs;
    }
    // The watch saw the file go (deleted, or renamed away): a file of that name is new again.
    void Vanished(const std::wstring& name) { m_queued.erase(name); }
    // A listing found the file, last written then: true when it is to be queued.
    bool Listed(std::wstring name, const FILETIME& written)
    {
        return m_queued.try_emplace(std::move(name), written).second;
    }

private:
    // With the last write time a listing found, until the watch reports the file itself.
    std::unordered_map<std::wstring, std::optional<FILETIME>> m_queued;
};

// The folders a listing has entered, by their volume and their number on it. A link (a junction, a
// symbolic link) to a folder entered before, to the one it sits in or to one above, is not entered
// again: the listing would go round through it for as long as its paths grow, listing every picture
// again under a longer path at each round. A folder reached by two ways is listed by the first.
class CFolderScanner::EnteredFolders {
public:
    enum class Entry { New, Again, Unknown };
    // New, and it counts as entered from now on, when no folder of its identity was entered before.
    // Unknown when its identity cannot be read: such a folder is entered only when it is no link.
    Entry Enter(const std::wstring& folder)
    {
        const UniqueHandle handle(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION information;
        if (!handle || !GetFileInformationByHandle(handle.Get(), &information)) return Entry::Unknown;
        const uint64_t number = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
        return m_entered.emplace(information.dwVolumeSerialNumber, number).second ? Entry::New : Entry::Again;
    }

private:
    std::set<std::pair<DWORD, uint64_t>> m_entered;
};

struct CFolderScanner::Scan {
    uint64_t number = 0;
    Bstr folder;
    bool recursive = false;
    bool noWatch = false;
    std::vector<std::wstring> patterns;
    std::wstring joinedPatterns;
    FoundHook foundHook;
    WatchHook watchHook;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> found{0};
    // A folder the scan or a listing of the watch could not read, or one that ended on an error.
    std::atomic<bool> incomplete{false};
    // The files the scan queued, for the watch's listings: the scan's until scan-done, then the
    // watch's. Kept only when the folder is watched.
    WatchedNames scanned;
    UniqueHandle scanDone{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Signalled once the watch listens for changes (or has given up), so the scan starts after it.
    UniqueHandle watchReady{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Last, so that both threads have ended before anything they read is destroyed.
    WorkerThread scanThread;
    WorkerThread watchThread;
};

CFolderScanner::CFolderScanner() = default;

CFolderScanner::~CFolderScanner()
{
    // The scans' threads read the queue and the options: every one of them ends first, however long
    // a folder holds it.
    if (m_scan) m_scan->stop = true;
    for (const std::unique_ptr<Scan>& scan : m_abandoned) scan->stop = true;
    if (m_scan) Join(*m_scan, INFINITE);
    for (const std::unique_ptr<Scan>& scan : m_abandoned) Join(*scan, INFINITE);
}

bool CFolderScanner::Join(Scan& scan, DWORD timeoutMilliseconds) noexcept
{
    const Deadline deadline(timeoutMilliseconds);
    for (WorkerThread* thread : {&scan.scanThread, &scan.watchThread})
        if (thread->Running() && thread->Join(deadline.Remaining()) != WAIT_OBJECT_0) return false;
    return true;
}

bool CFolderScanner::HasRunningThread(const Scan& scan) noexcept
{
    return scan.scanThread.Running() || scan.watchThread.Running();
}

void CFolderScanner::ForgetEndedScans() noexcept
{
    std::erase_if(m_abandoned, [](const std::unique_ptr<Scan>& scan) { return !HasRunningThread(*scan); });
}

uint64_t CFolderScanner::FoundCount() const noexcept
{
    return m_scan ? m_scan->found.load() : 0;
}

bool CFolderScanner::ListingIncomplete() const noexcept
{
    return m_scan && m_scan->incomplete;
}

HRESULT CFolderScanner::WatchResult() const noexcept
{
    return m_scan ? m_scan->watchThread.Result() : E_PENDING;
}

HRESULT CFolderScanner::IsStarted(BOOL* started)
{
    if (!started) return E_INVALIDARG;
    *started = m_state == Running;
    return S_OK;
}

HRESULT CFolderScanner::GetNext(BSTR* path, DWORD timeoutMilliseconds)
{
    return GetNextRecord(path, nullptr, timeoutMilliseconds);
}

HRESULT CFolderScanner::GetNextRecord(BSTR* path, WIN32_FILE_ATTRIBUTE_DATA* data, DWORD timeoutMilliseconds)
{
    if (!path) return E_INVALIDARG;
    *path = nullptr;
    FolderRecord record;
    if (!m_queue.WaitAndTake(record, timeoutMilliseconds)) return S_FALSE;
    *path = record.path.Detach();
    if (data) *data = record.data;
    return S_OK;
}

HRESULT CFolderScanner::GetNextRecords(std::vector<FolderRecord>& records, std::size_t most,
                                       DWORD timeoutMilliseconds, uint64_t* taken)
{
    if (!taken) return E_INVALIDARG;
    return CatchAsHResult(
        [&] { return m_queue.WaitAndTakeSome(records, most, timeoutMilliseconds, *taken) ? S_OK : S_FALSE; });
}

HRESULT CFolderScanner::GetRecordCount(DWORD* count)
{
    if (!count) return E_INVALIDARG;
    *count = static_cast<DWORD>(m_queue.Count());
    return S_OK;
}

HRESULT CFolderScanner::IsScanning(BOOL* scanning)
{
    if (!scanning) return E_INVALIDARG;
    *scanning = m_state == Running && m_scan && WaitForSingleObject(m_scan->scanDone.Get(), 0) == WAIT_TIMEOUT;
    return S_OK;
}

HRESULT CFolderScanner::Stop(BOOL clearQueue, DWORD timeoutMilliseconds)
{
    if (m_state == Idle && m_abandoned.empty()) return E_FAIL;
    if (m_state == Running) m_state = Stopping;
    if (m_scan) m_scan->stop = true;
    // Joining serves messages sent to this thread, so a producer that sends to one of its windows
    // cannot stall the stop.
    const Deadline deadline(timeoutMilliseconds);
    bool ended = !m_scan || Join(*m_scan, deadline.Remaining());
    for (const std::unique_ptr<Scan>& scan : m_abandoned) ended = Join(*scan, deadline.Remaining()) && ended;
    if (!ended) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    m_abandoned.clear();
    if (clearQueue) m_queue.Clear();
    m_queue.TakeOnlyScan(++m_scanNumber);
    m_state = Idle;
    return S_OK;
}

HRESULT CFolderScanner::Abandon()
{
    const bool idle = m_state == Idle;
    if (m_scan) {
        m_scan->stop = true;
        m_abandoned.push_back(std::move(m_scan));
    }
    m_queue.TakeOnlyScan(++m_scanNumber);
    m_queue.Clear();
    ForgetEndedScans();
    m_state = Idle;
    return idle ? S_FALSE : S_OK;
}

HRESULT CFolderScanner::Start(StartMode mode)
{
    if (m_state != Idle || m_folder.Empty()) return E_FAIL;
    if (m_noWatch && mode == StartMode::WatchOnly) return E_FAIL;
    ForgetEndedScans();
    auto scan = std::make_unique<Scan>();
    if (!scan->scanDone || !scan->watchReady) return HResultFromLastError();
    const HRESULT copied = CatchAsHResult([&] {
        CriticalSectionScope locked(m_lock);
        scan->number = m_scanNumber;
        scan->folder = m_folder;
        scan->recursive = m_recursive != FALSE;
        scan->noWatch = m_noWatch != FALSE;
        scan->patterns = m_patterns;
        scan->joinedPatterns = m_joinedPatterns;
        scan->foundHook = m_foundHook;
        scan->watchHook = m_watchHook;
        return S_OK;
    });
    if (FAILED(copied)) return copied;
    // The last start's scan has ended: a stop waited for it, or it was abandoned.
    m_scan = std::move(scan);
    Scan& started = *m_scan;
    if (!started.noWatch) {
        const auto watch = [this, &started](WorkerThread&) { return Watch(started); };
        if (FAILED(started.watchThread.Start(L"folder watch", watch, WorkerApartment::None,
                                             THREAD_PRIORITY_TIME_CRITICAL)))
            return E_FAIL;
        // The scan starts only once the watch listens, so a file made in between is seen by one of them.
        WaitForSingleObject(started.watchReady.Get(), WatchReadyWait);
    }
    switch (mode) {
    case StartMode::WatchOnly:
        SetEvent(started.scanDone.Get());
        break;
    case StartMode::ScanOnThread:
        if (FAILED(started.scanThread.Start(L"folder scan",
                                            [this, &started](WorkerThread&) { return Enumerate(started); }))) {
            started.stop = true;
            m_abandoned.push_back(std::move(m_scan));
            return E_FAIL;
        }
        break;
    default:
        CatchAsHResult([&] { return Enumerate(started); });
        break;
    }
    m_state = Running;
    return S_OK;
}

HRESULT CFolderScanner::GetRecursive(BOOL* recursive)
{
    if (!recursive) return E_INVALIDARG;
    *recursive = m_recursive;
    return S_OK;
}

HRESULT CFolderScanner::SetRecursive(BOOL recursive)
{
    if (m_state != Idle) return E_FAIL;
    m_recursive = recursive != FALSE;
    return S_OK;
}

HRESULT CFolderScanner::GetFilterSpec(BSTR* spec)
{
    if (!spec) return E_INVALIDARG;
    *spec = nullptr;
    return CatchAsHResult([&] {
        CriticalSectionScope locked(m_lock);
        if (m_patterns.empty()) return S_OK;
        return CopyOut(m_joinedPatterns, spec);
    });
}

HRESULT CFolderScanner::SetFilterSpec(const wchar_t* spec)
{
    if (m_state != Idle) return E_FAIL;
    if (!spec || !*spec) return E_INVALIDARG;
    return CatchAsHResult([&] {
        const std::wstring_view text = TrimBlanks(spec);
        CriticalSectionScope locked(m_lock);
        m_patterns.clear();
        m_joinedPatterns.clear();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of(Separators, start);
            if (end == std::wstring_view::npos) end = text.size();
            if (end > start) {
                const std::wstring pattern(TrimBlanks(text.substr(start, end - start)));
                if (pattern.empty() || !PathIsFileSpecW(pattern.c_str())) {
                    m_patterns.clear();
                    return E_INVALIDARG;
                }
                m_patterns.push_back(pattern);
            }
            start = end + 1;
        }
        for (const std::wstring& pattern : m_patterns) {
            if (!m_joinedPatterns.empty()) m_joinedPatterns += L';';
            m_joinedPatterns += pattern;
        }
        return S_OK;
    });
}

HRESULT CFolderScanner::GetFolder(BSTR* folder)
{
    if (!folder) return E_INVALIDARG;
    *folder = nullptr;
    if (m_folder.Empty()) return S_OK;
    return CopyOut(m_folder.View(), folder);
}

HRESULT CFolderScanner::SetFolder(const wchar_t* folder, BOOL noWatch)
{
    if (m_state != Idle) return E_FAIL;
    if (!folder || !*folder) return E_INVALIDARG;
    wchar_t canonical[MAX_PATH + 1];
    if (!PathCanonicalizeW(canonical, folder)) return E_INVALIDARG;
    if (!PathIsDirectoryW(canonical)) return E_INVALIDARG;
    if (!noWatch && PathIsNetworkPathW(canonical)) return E_INVALIDARG;
    return CatchAsHResult([&] {
        m_folder = Bstr(canonical);
        m_noWatch = noWatch != FALSE;
        return S_OK;
    });
}

HRESULT CFolderScanner::GetOptions(DWORD* attributeMask)
{
    if (!attributeMask) return E_INVALIDARG;
    *attributeMask = m_options;
    return S_OK;
}

HRESULT CFolderScanner::SetOptions(DWORD attributeMask)
{
    if (attributeMask & FILE_ATTRIBUTE_DIRECTORY) return E_INVALIDARG;
    m_options = attributeMask;
    return S_OK;
}

HRESULT CFolderScanner::QueryFile(const wchar_t* path)
{
    if (!path || !*path) return E_INVALIDARG;
    const WIN32_FILE_ATTRIBUTE_DATA data = QueryFileData(path);
    if (data.dwFileAttributes & m_options) return S_FALSE;
    return CatchAsHResult([&] {
        QueueFound(m_scanNumber, path, data);
        return S_OK;
    });
}

bool CFolderScanner::Matches(const Scan& scan, const wchar_t* name) noexcept
{
    // One call for the whole list, not one a pattern: each call pays for setting up its case-blind
    // comparison again, which with a codec list of some twenty patterns made matching cost two and a
    // half times what it costs in one call.
    return scan.patterns.empty() || PathMatchSpecExW(name, scan.joinedPatterns.c_str(), PMSF_MULTIPLE) == S_OK;
}

void CFolderScanner::QueueFound(uint64_t scan, const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    m_queue.Add(FolderRecord{CanonicalPath(path.c_str()), data, scan});
}

HRESULT CFolderScanner::Enumerate(Scan& scan)
{
    // The records are queued, and the names kept, before the scan is seen to be done.
    SignalOnExit done(scan.scanDone.Get());
    FlushOnExit flush(m_queue);
    const size_t folderLength = FolderPrefix(scan.folder.View()).size();
    // The scan stages its records in the queue, which hands them on in batches.
    const auto found = [&](const std::wstring& path, const WIN32_FIND_DATAW& entry) {
        m_queue.Stage(FolderRecord{CanonicalPath(path.c_str()), DataOf(entry), scan.number});
        if (!scan.noWatch) scan.scanned.Scanned(path.substr(folderLength));
        ++scan.found;
    };
    ScanTree(scan, found);
    return S_OK;
}

template <class Found>
void CFolderScanner::ScanTree(Scan& scan, Found& found)
{
    try {
        EnteredFolders entered;
        // The folder itself counts as entered: a link in it back to it is not followed.
        if (scan.recursive) entered.Enter(scan.folder.c_str());
        ScanFolder(scan, scan.folder.c_str(), entered, found);
    } catch (...) {
        scan.incomplete = true;
        throw;
    }
}

template <class Found>
CFolderScanner::ScanEnd CFolderScanner::ScanFolder(Scan& scan, const std::wstring& folder, EnteredFolders& entered,
                                                   Found& found)
{
    const bool patternSearch = scan.patterns.size() == 1 && !scan.recursive;
    const std::wstring prefix = FolderPrefix(folder);
    const std::wstring search = prefix + (patternSearch ? scan.patterns.front() : std::wstring(L"*.*"));
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileExW(search.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH));
    if (find.Get() == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder that cannot be read (the user may not enter it, it went with a pulled card, its path
        // passes the limit) is passed over, and the rest listed: the listing then says it is not whole.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) scan.incomplete = true;
        return ScanEnd::Continue;
    }
    // Each path is made in this one buffer: a scan makes no string of its own a file.
    std::wstring path = prefix;
    const auto pathOf = [&](const wchar_t* name) -> const std::wstring& {
        path.resize(prefix.size());
        return path += name;
    };
    do {
        if (scan.stop) return ScanEnd::Stopped;
        if (entry.dwFileAttributes & m_options) continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!scan.recursive || !wcscmp(entry.cFileName, L".") || !wcscmp(entry.cFileName, L"..")) continue;
            const std::wstring& subfolder = pathOf(entry.cFileName);
            const EnteredFolders::Entry entering = entered.Enter(subfolder);
            if (entering == EnteredFolders::Entry::Again) continue;
            // A link whose folder cannot be told from those entered may lead back: it is passed over.
            if (entering == EnteredFolders::Entry::Unknown && (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                scan.incomplete = true;
                continue;
            }
            if (ScanFolder(scan, subfolder, entered, found) == ScanEnd::Stopped) return ScanEnd::Stopped;
            continue;
        }
        if (patternSearch || Matches(scan, entry.cFileName)) {
            found(pathOf(entry.cFileName), entry);
            if (scan.foundHook) scan.foundHook(entry.cFileName);
        }
    } while (FindNextFileW(find.Get(), &entry));
    // A listing that ends on an error (a share that went away) is not the whole folder.
    if (GetLastError() != ERROR_NO_MORE_FILES) scan.incomplete = true;
    return ScanEnd::Continue;
}

HRESULT CFolderScanner::Watch(Scan& scan)
{
    SignalOnExit ready(scan.watchReady.Get());
    UniqueHandle directory(CreateFileW(scan.folder.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!directory) return HResultFromLastError();
    UniqueHandle port(CreateIoCompletionPort(directory.Get(), nullptr, 0, 0));
    if (!port) return HResultFromLastError();

    std::vector<WatchSlot> slots(WatchSlotCount);
    DWORD outstanding = 0;
    const CancelRequestsOnExit cancel(directory.Get(), port.Get(), outstanding);
    const auto post = [&](WatchSlot& slot) {
        slot = WatchSlot{};
        if (!ReadDirectoryChangesW(directory.Get(), slot.buffer, WatchBufferBytes, scan.recursive,
                                   FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_CREATION, nullptr,
                                   &slot.overlapped, nullptr))
            return false;
        ++outstanding;
        return true;
    };

    HRESULT result = S_OK;
    for (WatchSlot& slot : slots) {
        if (!post(slot)) {
            result = HResultFromLastError();
            break;
        }
    }
    SetEvent(scan.watchReady.Get());
    WatchedNames names;
    bool scanDone = false;
    // The system lost reports that no listing has looked for yet, since lostSince.
    bool lost = false;
    ULONGLONG lostSince = 0;
    while (SUCCEEDED(result) && !scan.stop) {
        // The folder is listed again only with every name the scan queued.
        if (!scanDone && WaitForSingleObject(scan.scanDone.Get(), 0) == WAIT_OBJECT_0) {
            names.TakeScanned(scan.scanned);
            scanDone = true;
        }
        if (scan.watchHook) scan.watchHook(WatchStep::Waiting);
        DWORD bytes = 0;
        ULONG_PTR key;
        OVERLAPPED* overlapped = nullptr;
        const BOOL completed = GetQueuedCompletionStatus(port.Get(), &bytes, &key, &overlapped, WatchPollMilliseconds);
        if (!overlapped && GetLastError() != WAIT_TIMEOUT) {
            result = HResultFromLastError();
            continue;
        }
        if (overlapped) {
            --outstanding;
            // A request that completes with nothing in it (the system's buffer overflowed), or with
            // ERROR_NOTIFY_ENUM_DIR, stands for changes the system could not keep; any other failure
            // (the folder was deleted) ends the watch.
            if (!completed && GetLastError() != ERROR_NOTIFY_ENUM_DIR) {
                result = HResultFromLastError();
                continue;
            }
            if ((!completed || !bytes) && !lost) {
                lost = true;
                lostSince = GetTickCount64();
            }
            WatchSlot& slot = *CONTAINING_RECORD(overlapped, WatchSlot, overlapped);
            if (completed) QueueReported(scan, names, slot.buffer, bytes);
            if (!post(slot)) {
                result = HResultFromLastError();
                continue;
            }
        }
        // One listing finds what the lost reports of a whole burst held: it waits for the burst to
        // pause, for a while at most.
        if (lost && scanDone && (!overlapped || GetTickCount64() - lostSince >= ListAgainAtMostAfter)) {
            lost = false;
            ListAgain(scan, names);
        }
    }
    return result;
}

void CFolderScanner::QueueReported(Scan& scan, WatchedNames& names, const BYTE* reports, DWORD bytes)
{
    const std::wstring prefix = FolderPrefix(scan.folder.View());
    for (DWORD offset = 0; bytes >= offset + sizeof(FILE_NOTIFY_INFORMATION);) {
        const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(reports + offset);
        const DWORD nameBytes = change->FileNameLength;
        if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) + nameBytes > bytes) break;
        const std::wstring name(change->FileName, nameBytes / sizeof(wchar_t));
        switch (change->Action) {
        case FILE_ACTION_ADDED:
        case FILE_ACTION_RENAMED_NEW_NAME:
            if (Matches(scan, name.c_str())) {
                const std::wstring path = prefix + name;
                const WIN32_FILE_ATTRIBUTE_DATA data = QueryFileData(path.c_str());
                if (!(data.dwFileAttributes & m_options) && names.Appeared(name, data.ftLastWriteTime))
                    QueueFound(scan.number, path, data);
            }
            break;
        case FILE_ACTION_REMOVED:
        case FILE_ACTION_RENAMED_OLD_NAME:
            names.Vanished(name);
            break;
        default:
            break;
        }
        if (!change->NextEntryOffset) break;
        offset += change->NextEntryOffset;
    }
}

void CFolderScanner::ListAgain(Scan& scan, WatchedNames& names)
{
    if (scan.watchHook) scan.watchHook(WatchStep::ListingAgain);
    // A listing is a scan's work, done at a scan's priority: the watch's own is for taking reports in
    // time. A listing that fails ends the watch, and its thread with it.
    const HANDLE thread = GetCurrentThread();
    const int watchPriority = GetThreadPriority(thread);
    SetThreadPriority(thread, THREAD_PRIORITY_NORMAL);
    {
        FlushOnExit flush(m_queue);
        const size_t folderLength = FolderPrefix(scan.folder.View()).size();
        const auto found = [&](const std::wstring& path, const WIN32_FIND_DATAW& entry) {
            if (names.Listed(path.substr(folderLength), entry.ftLastWriteTime))
                m_queue.Stage(FolderRecord{CanonicalPath(path.c_str()), DataOf(entry), scan.number});
        };
        ScanTree(scan, found);
    }
    SetThreadPriority(thread, watchPriority);
    if (scan.watchHook) scan.watchHook(WatchStep::ListedAgain);
}
