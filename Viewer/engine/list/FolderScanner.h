#pragma once
// Finds the files of one folder (optionally with its subfolders) that match a list of wildcard
// patterns, then watches the folder for files that appear in it. Every file found or seen becomes a
// FolderRecord in the record queue, from which the engine's file-list thread takes them.
//
// Calling order: Stop(true) or Abandon(); SetFilterSpec; SetFolder; SetRecursive; SetOptions;
// QueryFile for the file to show first; Start(StartMode::ScanOnThread); then GetNextRecord (or
// GetNextRecords) in a loop.
//
// Each start makes a scan of its own: the folder, patterns and flags as they were at the start, the
// scan thread and the watch thread. A scan that cannot be stopped in time (a folder that does not
// answer holds its thread in the system's listing) is abandoned: it ends by itself whenever the
// system lets it go, nothing it finds from then on is queued, and the next folder starts at once.
// Every path is absolute: the scan never touches the process's current directory, which other
// threads may rely on. The scanner is driven from one thread, and not from inside its own waits.
//
// The system keeps a folder's changes for the watch only up to a point: a burst that the watch has
// not taken in time (a card writing hundreds of pictures at once, a busy machine) is lost, and the
// system says only that changes were lost. The watch then lists the folder again, once the burst has
// paused (or after a second at most while reports keep coming), and queues the files that match and
// that neither the scan nor the watch queued before: a record of a file already queued would tell
// the list that the file changed. For that the watch keeps the name of every file queued while it
// runs (some 200 bytes a file). Without a scan (WatchOnly) the files that were there before the
// watch are not known to it, and such a listing queues them too.
#include <windows.h>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Framework/Bstr.h"
#include "Framework/CriticalSection.h"
#include "Framework/UniqueHandle.h"
#include "Framework/WorkerThread.h"
#include "Viewer/engine/list/SyncQueue.h"

class CFolderScanner {
public:
    enum class StartMode : DWORD {
        WatchOnly = 0,      // no scan: scan-done is signalled at once
        ScanOnThread = 1,   // the enumeration runs on a thread of its own
        ScanOnCaller = 2,   // the enumeration runs before Start returns
    };

    // Throws the system's error when the queue or the events cannot be created.
    CFolderScanner();
    CFolderScanner(const CFolderScanner&) = delete;
    CFolderScanner& operator=(const CFolderScanner&) = delete;
    // A running scanner is stopped and its queue cleared.
    ~CFolderScanner();

    // Every operation returns E_INVALIDARG for a missing out-pointer.
    HRESULT IsStarted(BOOL* started);
    // GetNextRecord without the file data.
    HRESULT GetNext(BSTR* path, DWORD timeoutMilliseconds);
    // S_OK with the oldest-created queued record (the caller owns *path), S_FALSE when none came
    // within the time-out (*path null). data may be null.
    HRESULT GetNextRecord(BSTR* path, WIN32_FILE_ATTRIBUTE_DATA* data, DWORD timeoutMilliseconds);
    // Up to most queued records at once, oldest-created first, in place of what records held (one
    // hand-over instead of one a record); S_FALSE, records empty, when none came within the time-out.
    // *taken receives the mark RecordsCleared asks about.
    HRESULT GetNextRecords(std::vector<FolderRecord>& records, std::size_t most, DWORD timeoutMilliseconds,
                           uint64_t* taken);
    // True when the queue was cleared (Stop with clearQueue) after the GetNextRecords that gave the
    // mark: the records it handed out are then dropped as the queued ones were.
    bool RecordsCleared(uint64_t taken) const noexcept { return m_queue.ClearedSince(taken); }
    // The queued records, with those of the batch GetNextRecords handed out last until the next call.
    HRESULT GetRecordCount(DWORD* count);
    // Running and the enumeration not yet finished.
    HRESULT IsScanning(BOOL* scanning);
    // The files the enumeration of the last start has found so far: it does not grow while the
    // system's listing of a folder does not answer.
    uint64_t FoundCount() const noexcept;
    // E_FAIL when idle with no abandoned scan left. Waits for the threads of the scan and of every scan
    // abandoned before (serving sent messages) up to the time-out; the queued records stay unless
    // clearQueue. HRESULT_FROM_WIN32(ERROR_TIMEOUT) when a thread has not ended by then (a folder that
    // does not answer holds it): the scanner stays stopping, and a later Stop waits for it again.
    HRESULT Stop(BOOL clearQueue, DWORD timeoutMilliseconds = INFINITE);
    // Asks the scan to stop and leaves it without waiting: the queue is cleared and takes nothing the
    // scan finds from now on, and the scanner is idle at once, for the next folder. The scan's
    // threads end by themselves; a later Stop, and the destructor, wait for them. S_FALSE when idle
    // (the queue is cleared all the same).
    HRESULT Abandon();
    // E_FAIL unless idle with a folder, or for WatchOnly with watching switched off. The scan starts
    // once the watch listens, or after a few seconds when the watch cannot get the folder's changes
    // that soon (a folder that does not answer).
    HRESULT Start(StartMode mode);
    HRESULT GetRecursive(BOOL* recursive);
    // E_FAIL unless idle.
    HRESULT SetRecursive(BOOL recursive);
    // The patterns joined with ";"; null when every file matches.
    HRESULT GetFilterSpec(BSTR* spec);
    // E_FAIL unless idle. The spec is split at any of ";,:|"; a spec of only separators lets every
    // file match; a pattern holding a path separator or colon fails the call (E_INVALIDARG) and
    // leaves the list empty.
    HRESULT SetFilterSpec(const wchar_t* spec);
    HRESULT GetFolder(BSTR* folder);
    // E_FAIL unless idle; E_INVALIDARG for anything but an existing folder, and for a network folder
    // unless noWatch (a share is only scanned, never watched).
    HRESULT SetFolder(const wchar_t* folder, BOOL noWatch);
    HRESULT GetOptions(DWORD* attributeMask);
    // Files and folders whose attributes share a bit with the mask are skipped. E_INVALIDARG when the
    // mask holds FILE_ATTRIBUTE_DIRECTORY. Allowed in any state.
    HRESULT SetOptions(DWORD attributeMask);
    // Asks about one file now and queues it (S_OK whether or not the queue took it); S_FALSE when its
    // attributes are skipped. Any state.
    HRESULT QueryFile(const wchar_t* path);

    // True once the last start's scan, or a listing of its watch, passed over a folder it could not
    // read (the user may not enter it, a card was pulled, its path passes the limit) or ended on an
    // error: the files queued are not all the folder holds. A stop is no error, and neither is a link
    // that leads to a folder listed already, which is not followed.
    bool ListingIncomplete() const noexcept;

    // The last start's watch thread's result once it has ended (a watched folder that was deleted
    // ends it with an error); E_PENDING while it watches or before it started.
    HRESULT WatchResult() const noexcept;

    // Runs after each file a listing found, with its name: on the enumerating thread for the scan,
    // on the watch thread for a listing after lost changes. A start takes the hook set then. Tests
    // hold a listing there (a folder whose listing does not go on), or make it fail.
    using FoundHook = std::function<void(const wchar_t* name)>;
    void SetFoundHook(FoundHook hook) { m_foundHook = std::move(hook); }

    // Runs on the watch thread before each wait for the system's next report of changes, and before
    // and after each listing of the folder for changes the system lost. A start takes the hook set
    // then. Tests hold the watch there while they make files, and count its listings.
    enum class WatchStep { Waiting, ListingAgain, ListedAgain };
    using WatchHook = std::function<void(WatchStep step)>;
    void SetWatchHook(WatchHook hook) { m_watchHook = std::move(hook); }

private:
    enum State : LONG { Idle = 0, Running = 1, Stopping = 2 };
    enum class ScanEnd { Continue, Stopped };
    // One start's scan: what its threads read, fixed at the start, and the threads.
    struct Scan;
    // The files of the watched folder that were queued, for the watch's listings.
    class WatchedNames;
    // The folders one listing has entered, by their identity, so that a link that leads back to one
    // of them is not followed.
    class EnteredFolders;

    static bool Matches(const Scan& scan, const wchar_t* name) noexcept;
    static bool Join(Scan& scan, DWORD timeoutMilliseconds) noexcept;
    static bool HasRunningThread(const Scan& scan) noexcept;
    // Frees the abandoned scans whose threads have ended.
    void ForgetEndedScans() noexcept;

    HRESULT Enumerate(Scan& scan);
    // Lists the scan's folder (and its subfolders when the scan is recursive) with ScanFolder; a
    // listing that fails on an exception is marked incomplete before the exception goes on.
    template <class Found>
    void ScanTree(Scan& scan, Found& found);
    // Lists the files of folder (and of its subfolders not entered before, when the scan is
    // recursive) that match and whose attributes the options do not skip, calling found(path, find
    // data) for each; Stopped once the scan is to stop. A folder that cannot be read is passed over.
    template <class Found>
    ScanEnd ScanFolder(Scan& scan, const std::wstring& folder, EnteredFolders& entered, Found& found);
    HRESULT Watch(Scan& scan);
    // Queues the files that a completed request reports to have appeared.
    void QueueReported(Scan& scan, WatchedNames& names, const BYTE* reports, DWORD bytes);
    // Queues the files of the folder that appeared while the system lost their reports.
    void ListAgain(Scan& scan, WatchedNames& names);
    void QueueFound(uint64_t scan, const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& data);

    CriticalSection m_lock{LockRank::Scanner};
    BOOL m_recursive = FALSE;
    BOOL m_noWatch = FALSE;
    Bstr m_folder;
    std::atomic<LONG> m_state{Idle};
    std::vector<std::wstring> m_patterns;
    std::wstring m_joinedPatterns;  // the patterns joined with ";"
    CSyncQueue m_queue;
    // The number of the scan whose records the queue takes: the one running, or the next one.
    uint64_t m_scanNumber = 0;
    std::atomic<DWORD> m_options{0};
    FoundHook m_foundHook;
    WatchHook m_watchHook;
    // Last, so that every scan's threads have ended before anything they read is destroyed: the
    // scan of the last start, and those abandoned before it.
    std::unique_ptr<Scan> m_scan;
    std::vector<std::unique_ptr<Scan>> m_abandoned;
};
