#pragma once
// The document behind the main window: the sorted image list of the open folder, filled on the
// engine's file-list thread from the folder scanner's records, with the bookmarks and quick slots
// that attach to its entries as they are listed.
//
// Locks are taken in the order of their ranks (Framework/LockRank.h): an entry's own lock before
// all of them (or only tried under them), then the list lock (both maps, the count, the list's
// settings), the bookmark lock, the slot lock, the cache set's lock. No thread sends to the frame
// window while it holds any of them; the list thread only posts.
#include "Framework/ComPtr.h"
#include "Framework/CriticalSection.h"
#include "Framework/UniqueHandle.h"
#include "Framework/WorkerThread.h"
#include "Viewer/core/DecodeThreadContext.h"
#include "Viewer/engine/marks/BookmarkFile.h"
#include "Viewer/engine/marks/BookmarkStore.h"
#include "Viewer/engine/marks/MarksHome.h"
#include "Viewer/engine/decode/CacheSizer.h"
#include "Viewer/engine/files/CopyQueue.h"
#include "Viewer/engine/decode/DecodeQueue.h"
#include "Viewer/engine/decode/DecodeTargetSet.h"
#include "Viewer/engine/list/FolderScanner.h"
#include "Viewer/engine/ImageEntry.h"
#include "Viewer/engine/list/ImageList.h"
#include "Viewer/engine/list/ListFileReader.h"
#include "Viewer/engine/list/NaturalOrder.h"
#include "Viewer/engine/marks/QuickSlotStore.h"
#include "Viewer/engine/marks/QuickSlots.h"
#include <windows.h>
#include <wincodec.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct BookmarkPrefixRequest;

class CImageEngine {
public:
    // owner: the frame's window-handle member; the engine posts to that window while it exists.
    // Creates the engine's imaging factory (COM must be initialised on the calling thread) and
    // starts the file-list thread. Throws the failing HRESULT.
    CImageEngine(HWND* owner, bool disableSmp, bool colourProfile);
    CImageEngine(const CImageEngine&) = delete;
    CImageEngine& operator=(const CImageEngine&) = delete;
    virtual ~CImageEngine();

    // Empties the list and starts listing the folder (with its subfolders when recursive): builds
    // the supported list from the installed codecs, gives it to the scanner as its filter and starts
    // the scan and the watch. file, when given, is queued before the scan and shown once listed.
    // Returns the scanner's failure when the folder cannot be listed.
    HRESULT ListFolder(const wchar_t* folder, bool recursive, const wchar_t* file = nullptr);
    // The same with the given supported list ("*.jpg;*.cr2;...") instead of the codecs' one.
    HRESULT ListFolderMatching(const std::wstring& supported, const wchar_t* folder, bool recursive,
                               const wchar_t* file = nullptr);
    // Empties the list and takes the supported list for the next listing.
    void PrepareList(std::wstring supported);
    // Empties the list, the quick slots' entries and the bookmarks' entries, and takes the list
    // settings ("SortByDateTime", "EnableMultiFrameSupport") for the next listing.
    void ClearList();

    // Lists one file: a new entry (one per page of a multi-page file), a companion of an entry with
    // the same base path, or a change of a listed file. False when the file is rejected (ignored,
    // no extension, not supported). A file given by its short name is listed by its long one. time:
    // the file time to sort by when no capture date is used.
    bool AddFileToList(const wchar_t* path, const FILETIME& time, bool newArrival);
    // The same with what the file system tells of the file (QueryFileData): sorted by the time of it
    // that the list's sort mode takes, as the scan's record of the file is, so that the scan finds the
    // file where it is listed.
    bool AddFileToList(const wchar_t* path, const WIN32_FILE_ATTRIBUTE_DATA& data, bool newArrival);
    // Lists records taken from the scanner at once (taken: the scanner's mark of the take) as the list
    // thread lists each batch it takes. They count as queued until listed: once the scanner's queue
    // was cleared after the take, the rest of them are dropped as the queued ones were. The frame
    // hears of their new entries with one WM_APP_FILE_ADDED carrying the last count (wParam != 0),
    // held back until the records are listed, or a file is to be read for its capture date or pages
    // (which can take long), or another message to the frame is due, which then follows it. (The list
    // thread holds it on while more records wait, for a thousand entries at most, and tells it once it
    // has caught up with the scan.) The first entry of a list (wParam 0) and every other message go
    // out as the file is listed. So the frame gets what it would get file by file, in that order,
    // less counting notices that a later one follows within moments; it refreshes its prefetch window
    // at most once in five seconds on any of them, with the list of that moment.
    void ListRecords(const std::vector<FolderRecord>& records, uint64_t taken);

    // The list lock; re-entrant on one thread.
    CriticalSection& ListLock() noexcept { return m_listLock; }
    uint32_t GetEntryCount();
    // The entries in list order, each with a reference.
    std::vector<EntryRef> GetEntries();
    // The supported list of the last listing: "*.jpg;*.jpeg;...".
    std::wstring GetSupportedExtensions();
    // The folder's listing passed over a folder it could not read, or ended on an error: the list is
    // not the whole folder. Asked on the thread that opens folders.
    bool ListingIncomplete() const noexcept { return m_scanner.ListingIncomplete(); }
    // Set once a codec has answered for the supported list.
    HANDLE CodecsReadyEvent() const noexcept { return m_codecsReady.Get(); }

    // The frame's watch modes: in either, new files are offered to the frame with
    // WM_APP_OPEN_FILE_DEFERRED instead of being shown as the list grows.
    void SetWatchModes(bool trackMode, bool deviceWatchMode);
    // The path the frame is about to open; a change report of that file is not a change.
    void SetPendingOpenPath(const wchar_t* path);
    // Paths that the program itself moves or deletes are not listed while ignored.
    void SetPathIgnored(const wchar_t* path, bool ignored);
    // A path the entry's file is about to be renamed to: while the file is listed (by this entry, or
    // by the entry its folder's later listing gave it), its first report is not a new file. Made
    // before the move, so that the watcher cannot report the file first; nothing while the file is
    // not listed, whose new name a later listing must list. The paths are forgotten with the list.
    void AddRenameInProgress(CImageEntry* entry, const std::wstring& path);
    // The move to the path failed: no file of that name appeared, and none is to be ignored.
    void ForgetRenameInProgress(const std::wstring& path);

    // Reads the folder's bookmark file and its quick slots; the entries already listed find them at
    // once, the others as they are listed. ListFolder does this for the folder it lists.
    void LoadFolderMarks(const wchar_t* folder);
    // Empties the quick slots and reads the folder's stored ones again: the listed pictures take their
    // slots back at once, the others as they are listed. Changes since the last save are dropped.
    void ReloadQuickSlots();
    // Saves the quick slots of the folder last loaded (or deletes its value when no slot holds a
    // listed picture), when they changed. A Win32 error code.
    LONG SaveQuickSlots();
    // Writes the folder's bookmark file when bookmarks were added or removed; S_FALSE when there was
    // nothing to write. The user is asked to retry when the file cannot be written.
    HRESULT SaveBookmarkFile();

    // Document operations: the user's marks on an entry and on every page of its file, renaming, the
    // keep-copy folder and the folder's identity. entry: listed in this engine, or of no engine.
    HRESULT SetCopiedForGroup(CImageEntry* entry, bool value);
    // Also counts the marked pages groups (one per group that was marked).
    HRESULT SetMarkedForGroup(CImageEntry* entry, bool value);
    HRESULT SetRatingForGroup(CImageEntry* entry, int32_t value);
    HRESULT SetLabelForGroup(CImageEntry* entry, int32_t label, int32_t convention);
    HRESULT SetUrgencyForGroup(CImageEntry* entry, int32_t value);
    // Sets the field (rating, label or urgency) back to unset, on the entry and on every page of its
    // file, where it still holds value: a value that a later command set stays.
    void ResetValueForGroup(CImageEntry* entry, int32_t CImageEntry::*field, int32_t value);
    void ClearCopiedAll();
    void ClearMarks();
    uint32_t GetMarkedCount();
    // After the entry's file got a new name: gives the entry the new name, re-keys every listed entry
    // of the file (the entry itself, the other pages of a multi-page file, or the entries a later
    // listing of its folder gave the file, whichever objects they are), moves the marks of every page
    // of the file to the new name, and tells the frame of each listed entry (WM_APP_ENTRY_INSERTED),
    // which rebuilds its title when it is the current entry. Never waits for a decode: a worker copies
    // the base path under the list lock, and a decode that failed because the file took the new name
    // meanwhile is queued again. The marks are those of home, the folder whose marks held the entry
    // when the rename was asked for (none given: the folder whose marks are loaded now). While that
    // folder's marks are the ones in memory they move there (saved as after any change of them);
    // otherwise this call rewrites its stores (a bookmark file it cannot write asks the user, as a save
    // does). Runs on one thread at a time (the metadata writer's); takes the list lock, and no entry's
    // lock.
    void RenameEntry(CImageEntry* entry, const std::wstring& newBasePath, const MarksHome& home = {});
    // Where the marks of the folder loaded last are stored.
    MarksHome GetMarksHome();
    // True when the path is an existing folder: it becomes the keep-copy folder and every copied mark
    // is cleared. False changes nothing.
    bool SetKeepCopyFolder(const wchar_t* path);
    std::wstring GetKeepCopyFolder();
    // The text the quick slots of a folder are stored under, from the volume of the folder whose marks
    // were loaded; empty without a folder.
    std::wstring GetFolderIdentityText(const wchar_t* folder) const;
    // Opens a folder (null: only empties the list): saves the marks of the folder left (asking while
    // they still wait for their files), leaves the scan of that folder without waiting for it,
    // empties the list unless keepList, loads the folder's marks and starts the scan with the codecs'
    // supported list. file: shown once it is listed. options: the attributes of the files the scan
    // skips. The frame is told the status. False when the folder cannot be listed. A folder change
    // asked for while another is under way on this thread (from a message sent during one of its
    // waits) is carried out once that one has ended, and returns true at once.
    bool OpenFolder(const wchar_t* path, bool recursive, bool keepList, DWORD options, const wchar_t* file);
    // Services for the main window: its rating, label and urgency commands do nothing while the list
    // is empty.
    bool IsListEmpty();
    // The slider's preview of the entry at the 1-based position, without moving: "base.extensions",
    // which the caller frees; null outside the list, where the outputs are not written. The entry is
    // valid while the caller holds the list lock; sortTime may be null.
    BSTR GetEntryTextAt(uint32_t position, FILETIME* sortTime, CImageEntry** entry);

    // ---- Quick slots and named bookmarks of the current picture ----
    // Stores the current entry in slot 0..9, taking it out of any other slot; false for another slot
    // number or an empty list.
    bool SetQuickSlot(int slot);
    // Runs the prefix dialog, given by the layer that has it, modally over the owner for the request;
    // IDOK when the user chose. Without one no prefix can be chosen.
    using PrefixChooser = std::function<INT_PTR(HWND owner, BookmarkPrefixRequest& request)>;
    void SetPrefixChooser(PrefixChooser chooser) { m_prefixChooser = std::move(chooser); }
    // Asks the user for the prefix of new bookmark names when there is none yet, or always when
    // forced. False when the user cancelled: the prefix stays as it was.
    bool ChooseBookmarkPrefix(const wchar_t* picturePath, bool force);
    // The first name of the stored prefix style and a running number that no bookmark has.
    Bstr MakeBookmarkName(CImageEntry* entry);
    // Bookmarks the current picture under a new name. With Shift the prefix is asked again and a
    // bookmarked picture is renamed; with Control a bookmarked picture loses its bookmark once the
    // user confirms, and a new bookmark takes the prefix without asking. Returns the new name; null
    // after a removal or when nothing changed (a beep tells why where the user cannot see it).
    Bstr ToggleBookmark();
    // Asks the frame (WM_APP_GO_TO_ENTRY) to show the next or previous bookmarked picture, wrapping
    // round the list as the navigation does. Returns its bookmark name; null, with a beep, when there
    // is none.
    Bstr GoToNextBookmark();
    Bstr GoToPreviousBookmark();
    // ---- Keep copy and delete ----
    // The folder below the keep-copy folder into which the file goes: the keep-copy folder itself,
    // or with "PreserveSourceFolderHierarchy" its subfolder that repeats the file's folder below the
    // open folder (or, on another drive, the file's whole folder path without its root). Empty when
    // no keep-copy folder is set.
    std::wstring GetKeepCopyFolderFor(const wchar_t* source);
    // Queues the current picture's files (its companions and sidecar with it) for copying, or moving,
    // into the keep-copy folder, after asking before each existing target unless overwrite. A move
    // takes the entry out of the list once every file of the picture was queued. True when done.
    bool KeepCopy(bool overwrite, bool move);
    // A keep-copy move's job failed and left its source where it was: the picture, taken out of the
    // list as its move was queued (generation: the list's then), is listed again as a file handed in
    // is, once it has left the list; nothing when the list was emptied since (another folder's list,
    // or its own listed anew, which found the file). Called by the copy worker; takes the list lock.
    void ListAgainAfterFailedMove(CImageEntry* entry, const std::wstring& source, uint64_t generation);
    // Deletes the current picture's files (into the Recycle Bin when recycle) through the shell,
    // which asks the user, and takes the entry out of the list. Refused while keep-copy jobs of the
    // picture are pending, until they are done or the user cancels. True when the picture is gone.
    bool DeleteOrMoveCurrent(bool recycle);
    CCopyQueue& CopyQueue() noexcept { return m_copyQueue; }
    // Whether a listed picture of another file has the entry's sidecar too: with multi-page support
    // "IMG.tif" (all its pages) and "IMG.jpg" are two pictures with one "IMG.xmp". Such a sidecar goes
    // with neither alone: it is copied, never moved or deleted. Caller holds the list lock.
    bool SidecarClaimedByOther(const CImageEntry& entry) const;
    // The listed entries of the entry's file, whichever objects they are: the entry, the pages of its
    // multi-page file, or the entries its folder's later listing gave the file (listed by page or not,
    // as a setting now says). Caller holds the list lock.
    std::vector<EntryRef> ListedEntriesOfFile(const CImageEntry& entry) const;

    CFolderScanner& Scanner() noexcept { return m_scanner; }
    CBookmarkStore& Bookmarks() noexcept { return m_bookmarks; }
    CQuickSlots& QuickSlots() noexcept { return m_slots; }

    // ---- Decode workers, prefetch window and cache, navigation ----
    // The engine's memory reading: free bytes and load. Without one the engine reads the device's
    // texture memory, or the system's memory without a device.
    using MemoryProbe = std::function<MemoryReading()>;
    // Before the workers start (they read these without a lock).
    void SetDecodeDisplay(const DecodeDisplay& display, UINT totalTextureMemory, bool useSurfaces);
    void SetMemoryProbe(MemoryProbe probe) { m_memoryProbe = std::move(probe); }
    void SetWorkerStartDelay(DWORD perWorkerMilliseconds) noexcept { m_workerStartDelay = perWorkerMilliseconds; }
    // How a worker waits: true when it was stopped meanwhile. Without one it waits on its stop event;
    // tests give their own clock.
    using WorkerWait = std::function<bool(HANDLE stop, DWORD milliseconds)>;
    // For its start delay.
    void SetStartDelayWait(WorkerWait wait) { m_startDelayWait = std::move(wait); }
    // For a pause of its own when memory runs short (60 s), and, after a decode, for the pauses of the
    // others to end (in waits of 60 s).
    void SetPauseWait(WorkerWait wait) { m_pauseWait = std::move(wait); }
    // The allocations of a decode worker's own bookkeeping: the copy of the path and the choice of the
    // file, the drive slot, the cache adjustment after the decode, the push of a request (made by
    // whichever thread asks for a picture).
    enum class WorkerAllocation { FileChoice, DriveSlot, CacheAdjustment, RequestPush };
    // Runs before each of them, on the thread that makes it; tests throw from it to fail the
    // allocation as one at the commit limit would. Set before the workers start.
    using AllocationHook = std::function<void(WorkerAllocation allocation)>;
    void SetAllocationHook(AllocationHook hook) { m_allocationHook = std::move(hook); }
    // How long a flush waits for the workers to stop (30 s): a worker caught in a codec is left
    // running after it. Tests give a shorter one.
    void SetWorkerStopWait(DWORD milliseconds) noexcept { m_workerStopWait = milliseconds; }
    // Hands a release of an evicted picture that a worker still holds to the system's thread pool
    // (QueueUserWorkItem); false when the pool refused it. Tests give a pool of their own.
    using WorkItemQueue = std::function<bool(LPTHREAD_START_ROUTINE routine, void* context)>;
    void SetWorkItemQueue(WorkItemQueue queue) { m_workItemQueue = std::move(queue); }
    int GetWorkerCount() const noexcept { return m_workerCount; }
    // Overrides the count the machine gave (1..8), from the next flush on.
    void SetWorkerCount(int count) noexcept { m_workerCount = count < 1 ? 1 : count > 8 ? 8 : count; }

    // Stops the workers, empties the decode queue, drops every decoded picture and every kept store,
    // and starts the workers again. full (a folder opening, a removed volume): the scan that fills the
    // list is left first (Abandon), so that nothing it found or finds comes back into the emptied
    // list; the frame is told that its shown entry goes, and every entry goes too. Otherwise (a device
    // reset, a suspend) the list stays, so that the current picture can be decoded again. A worker the
    // stop could not end in time (caught in a codec) goes on with the new queue once free.
    // A flush asked for while another is under way on this thread (from a message sent during its
    // wait for the workers: a card pulled) is carried out once that one has ended, before it returns,
    // and so is a folder change asked for meanwhile.
    void FlushCache(bool full);
    // At the frame's destruction, and at the end of the session: saves the marks when closing was
    // confirmed, stops every thread, carries out the queued copies and drops every entry. False when
    // a thread did not end within a few seconds, all of them together (a decode worker, the list
    // thread or a list reader caught in a codec that never returns, a scan held by a folder that does
    // not answer): the entries, the queues and the codecs it uses are then left as they are, and the
    // caller must not destroy the engine under it.
    bool ShutdownLoader();
    // When the frame closes while marks still wait for their files: asks whether to wait for the
    // scan, and waits for it while its listing finds files (some seconds at most without one). False
    // when the user cancelled the closing.
    bool ConfirmExitWithPendingWrites();
    bool IsClosing() const noexcept { return m_closing; }

    // Asks for the entry's picture (marks it loading, queues it, caches it) unless it holds its image
    // or is marked as loading already; takes the list lock. True when asked for. Throws when the
    // request cannot be made (out of memory): the picture is then not marked loading but failed.
    bool QueueDecodeRequest(CImageEntry* entry);
    // Frees the entry's decoded picture; the release goes to the thread pool while a worker holds
    // the entry. True when a picture was freed or the release was handed on.
    bool EvictEntry(CImageEntry* entry);
    // Drops the entry's picture so that it is decoded from its file again, whether or not the window
    // still wants it: the one release of a picture besides an eviction, under the entry's lock. True
    // when done at once. While a worker holds the entry its decode is told to stop, and the release
    // runs on the thread pool once the worker lets the entry go; the frame is then told
    // (WM_APP_REFRESH_IF_CURRENT), so that it shows the entry again if it is current.
    bool ReleaseForReload(CImageEntry* entry);
    // Returns once every release handed to the thread pool, or owed because the pool refused it, has
    // run, or after the time-out; false when some are still to run. The caller holds no list lock:
    // the owed releases run here too.
    bool WaitForEvictions(DWORD timeoutMilliseconds = INFINITE) noexcept;
    // Whether a decode request for the entry waits in the queue; how many do.
    bool IsDecodeQueued(const CImageEntry* entry);
    uint64_t QueuedDecodeRequests(const CImageEntry* entry);
    void ComputeCacheSize(bool noQueue);
    // Recomputes the window around the current entry: queues what enters it (unless noQueue) and
    // evicts what left it.
    void UpdatePrefetchWindow(bool noQueue);
    // After a decode; false only when it ran out of memory and the window cannot shrink further.
    bool AdjustCacheWindow(HRESULT hr, uint32_t decodedSize, bool skip = false);
    uint32_t GetMeanDecodedSize() const { return m_sizer.MeanDecodedSize(); }
    CacheQuotas GetCacheQuotas() const { return m_sizer.Quotas(); }
    void SetCacheQuotas(CacheQuotas quotas) { m_sizer.SetQuotas(quotas); }
    // The entries queued or decoded, each with a reference.
    std::vector<EntryRef> GetCachedEntries();
    // The stores of evicted pictures that the next decodes of their size and format take.
    CDecodeTargetSet& DecodeTargetSet() noexcept { return m_targets; }

    // Navigation: each returns the new current entry, or null when nothing changed. The entry comes
    // with a reference of its own: whoever keeps it across a wait that serves sent messages, a modal
    // loop or a plug-in's call keeps that reference, since the list may be emptied meanwhile (a
    // removed card, another folder opened), and shows it afterwards only while IsCurrent says so.
    uint32_t GetCurrentPosition();
    EntryRef GetCurrentEntry(bool noUpdate = false);
    // True while the entry is the current one, and so still listed.
    bool IsCurrent(const CImageEntry* entry);
    // The entry at the 1-based position, without moving; null outside the list.
    EntryRef GetEntryAtPosition(uint32_t position);
    EntryRef GoFirst();
    EntryRef GoLast();
    EntryRef GoNext(uint32_t steps = 1, bool quiet = false);
    EntryRef GoPrevious(uint32_t steps = 1);
    EntryRef GoToPosition(uint32_t position);
    bool GoToEntry(CImageEntry* entry);
    // A base path to show once it is listed; null clears it.
    void SetCurrentName(const wchar_t* basePath);
    // True while a name set by SetCurrentName waits for its file.
    bool HasTargetName();
    // Makes the first listed name not below the pending one current, and moves one step in the
    // direction. The name stays pending until its own file is listed, unless the direction moved;
    // while it waits, another name becomes current only when there is no current entry. Null when
    // nothing moved.
    EntryRef GoToTargetName(int direction, bool beep);
    EntryRef GoToFolderStart();
    EntryRef GoToFolderEnd();
    EntryRef GoPreviousFolder();
    EntryRef GoNextFolder();
    // Drops the current entry (all pages of its file) after its file went away.
    void RemoveCurrentEntry();
    bool IsRemovingEntry() const noexcept { return m_removing; }

private:
    using NameMap = std::multimap<const wchar_t*, CImageEntry*, NaturalLess>;
    using EntryMap = std::multiset<EntryRef, EntryOrder>;
    enum class KnownFile { New, Listed, Changed };

    // Document operations: calls set on the entry alone, or under the list lock on every page of its
    // file.
    template <class Set>
    static void SetForGroup(CImageEntry* entry, const Set& set);
    // The entry's place in the entry map, or its end; caller holds the list lock.
    EntryMap::iterator FindListed(CImageEntry* entry);
    // Points the scanner at the folder with the supported list as its filter (which the list keeps)
    // and starts the scan; file, when given, is queued first and shown once it is listed.
    HRESULT StartScan(std::wstring supported, const wchar_t* folder, bool recursive, DWORD options,
                      const wchar_t* file);
    // Runs the change, or keeps it for when the one under way has ended, then runs those kept.
    bool RunFolderChange(std::function<bool()> change);
    bool ChangeFolder(const wchar_t* path, bool recursive, bool keepList, DWORD options, const wchar_t* file);
    void SaveMarksBeforeLeaving();
    // True while changed marks still wait for files that the scan has not listed yet.
    bool MarksWaitForScan();
    // True while the scanner scans or still holds records for the list.
    bool ScannerBusy();
    UINT ListingStatus();
    void SetStatusText(UINT stringId) const;
    // Tells the user once when the codecs take long to answer at the first opening.
    void StartSlowCodecsNotice();

    // The take of scanner records being listed, and the counting notice held back for the frame.
    struct RecordBatch {
        uint64_t taken = 0;  // the scanner's mark of the take
        bool noticeHeld = false;
        uint32_t heldCount = 0;
        uint64_t heldGeneration = 0;
        unsigned heldBatches = 0;  // the list thread's batches listed since the notice was first held
    };
    HRESULT RunFileList(WorkerThread& self);
    // Lists the records; a held notice goes out only before a file is read or another message.
    void ListBatch(const std::vector<FolderRecord>& records, RecordBatch& batch);
    // AddFileToList; data: what the file system told of the file, whose time the sort mode takes under
    // the list lock (SortFileTime); batch: the batch the file comes from, null when it is handed in;
    // listGeneration: listed only into the list of that generation.
    bool ListFile(const wchar_t* path, const WIN32_FILE_ATTRIBUTE_DATA& data, bool newArrival, RecordBatch* batch,
                  std::optional<uint64_t> listGeneration = std::nullopt);
    // Lists the file again into the list of that generation, if it is still on the disk.
    void ListFileAgain(const std::wstring& path, uint64_t generation);
    // Lists again the files of failed moves whose pictures have left the list since the failure.
    void ListAgainMovesFailedWhileListed();
    // Posts the batch's held notice unless the list was cleared since.
    void TellHeldNotice(RecordBatch& batch) noexcept;
    Bstr GoToBookmark(bool forward);
    // What names a page in the marks: its bookmark key and its quick slot identity.
    struct PageMarkKeys {
        std::wstring bookmarkKey;
        uint64_t slotHash;
    };
    // The keys of every page of the entry's file, as the entry has it, then of each listed entry of
    // the file, as it has itself: the same pages twice, or the file listed otherwise since.
    static std::vector<PageMarkKeys> MarkKeysOf(const CImageEntry& entry, const std::vector<EntryRef>& listed);
    // Whether the marks in memory are those of the folder home names. Caller holds the list lock.
    bool MarksLoadedOf(const MarksHome& home) const;
    // After a rename (old and now: the pages' keys under the old name and the new), while marks are
    // in memory: the quick slots and the bookmark lines of the old keys follow the new name and count
    // as changed, so that they are saved, and an entry listed under the new name takes the marks it
    // has not. Keys of another folder's pictures change nothing. Caller holds the list lock.
    void MoveMarksInMemory(const std::vector<PageMarkKeys>& old, const std::vector<PageMarkKeys>& now,
                           const std::wstring& newBasePath);
    // The same in the stores of a folder whose marks are not in memory.
    void MoveStoredMarks(const MarksHome& home, const std::vector<PageMarkKeys>& old,
                         const std::vector<PageMarkKeys>& now) const;
    // Saves the marks of the folder being left as often as a rename changed them meanwhile; without
    // a save (the user gave them up, the card was pulled), or in a store whose save failed, the
    // renames that moved them in memory move them in the stores instead. From then on a rename moves
    // the folder's marks in its stores.
    void LeaveFolderMarks(bool save);
    // Under the list lock: the bookmark file and the quick slots' store have the renames up to these.
    void NoteRenamesInStores(uint64_t inBookmarkFile, uint64_t inSlotStore);

    // ---- Decode workers, prefetch window and cache, navigation ----
    // Starts the workers but those still running (bit i for worker i).
    void StartDecodeWorkers(unsigned stillRunning = 0);
    // Every decode's reads fail from here until the workers start again. Waits up to wait for the
    // workers; returns those not ended in time (bit i for worker i).
    unsigned StopDecodeWorkers(DWORD wait) noexcept;
    HRESULT DecodeWorkerProc(WorkerThread& self, int index);
    // A request a worker popped: its entry, the ticket of its loading mark, and whether the worker
    // still holds the entry's lock.
    struct PoppedRequest {
        CImageEntry& entry;
        LONG ticket;
        bool held = true;
    };
    // Returns early when the worker is asked to stop.
    void DecodePopped(HANDLE stop, int index, PoppedRequest& request, DecodeThreadContext& context);
    // Ends a request that failed in the worker's own bookkeeping while the worker held its entry.
    void FailHeldRequest(PoppedRequest& request, HRESULT hr) noexcept;
    void Allocating(WorkerAllocation allocation) const;
    // True when stopped meanwhile.
    bool PauseWait(HANDLE stop, DWORD milliseconds) const;
    // Whether a decode of basePath failed because the entry's file was renamed meanwhile.
    bool RenamedSince(const CImageEntry& entry, const std::wstring& basePath, HRESULT hr);
    void PauseWorker(HANDLE stop, int index);
    // At a stop: true when the worker goes on instead, its stop withdrawn.
    bool GoesOnAfterStop(HANDLE stop, int index) noexcept;
    // Hands the low-memory box to the window, unless the worker was stopped meanwhile.
    void TellCacheCannotShrink(HANDLE stop);
    CacheAdjustment AdjustCache(HRESULT hr, uint32_t decodedSize);
    MemoryReading ReadMemory() const;
    // The entry's stores go to the decode target set when it was not emptied since generation.
    bool ReleaseEvicted(CImageEntry& entry, uint64_t generation) noexcept;
    // The release of a picture evicted (or reloaded) while another thread held its entry, to run once
    // the entry is free.
    struct PutOffRelease {
        EntryRef entry;
        uint64_t targetGeneration;
        bool reload = false;
        // A reload of a changed file in a watch mode: the list it was found in, whose frame is offered
        // the file once it is released, as long as that list stands.
        std::optional<uint64_t> offerInList;
    };
    // ReleaseForReload; offerInList: as in PutOffRelease. Never waits.
    bool ReleaseToDecodeAgain(CImageEntry* entry, std::optional<uint64_t> offerInList);
    // Tells the frame of a picture released to be decoded again: it shows it again if current, or, for
    // a changed file in a watch mode, is offered the file while the list it was found in stands.
    void TellReleasedAgain(CImageEntry& entry, std::optional<uint64_t> offerInList) noexcept;
    // A put-off release handed to the thread pool.
    struct EvictionWork;
    static DWORD WINAPI EvictEntryWorkItem(void* work);
    // Hands the release to the thread pool, or owes it when the pool refuses.
    void PutOffReleasing(PutOffRelease release);
    bool QueueWorkItem(LPTHREAD_START_ROUTINE routine, void* context) const;
    // Runs with the entry's lock held, and leaves it.
    void FinishPutOffRelease(PutOffRelease& release) noexcept;
    void OweRelease(PutOffRelease release);
    // Runs the owed releases whose entries are free; the caller holds no list lock.
    void RunOwedReleases() noexcept;
    // Asks again for a picture the window wants whose request a worker dropped.
    void QueueDroppedRequest(CImageEntry& entry);
    // Ends the mark of a request a worker dropped, once the entry is free; false when none was
    // dropped. Under the list lock.
    bool EndDroppedMark(CImageEntry& entry);
    // Asks for the entry's picture when the window wants it and nothing holds or asks for it.
    void QueueIfWanted(CImageEntry& entry);
    // Whether the window wants the entry: it is in the cache set.
    bool IsWanted(CImageEntry& entry);
    void RemoveFromCacheSet(CImageEntry* entry);
    void RemoveFromCacheSetUnlessLoading(CImageEntry& entry);
    // A worker's end of a popped entry: leaves its lock, then clears the loading mark of the request
    // it served.
    static void LetGo(CImageEntry& entry, LONG ticket) noexcept;
    static void LetGo(PoppedRequest& request) noexcept;
    // One flush, as FlushCache describes it.
    void Flush(bool full);
    void EvictAll(bool dropEntries);
    void SendToFrame(UINT message, WPARAM wParam, LPARAM lParam) const noexcept;
    // Caller holds the list lock.
    bool WrapAround() const noexcept;
    bool HasCurrent() const noexcept { return m_current != m_entries.end(); }
    // Makes the entry current again when the current one changed while the user was asked (so that
    // RemoveCurrentEntry removes it, or so that the picture moved to stays current after another one
    // was removed); false when it is no longer listed. Caller holds the list lock.
    bool MakeCurrentAgain(CImageEntry* entry);
    EntryMap::iterator StepWrapping(EntryMap::iterator from, size_t forward, size_t backward);
    EntryRef MoveTo(EntryMap::iterator entry, uint32_t position);
    EntryRef AtEnd(bool forward, bool quiet);
    EntryRef GoFolderEdge(bool forward);
    EntryRef GoOtherFolder(bool forward);
    // Caller holds the list lock.
    KnownFile ListKnownSinglePage(const std::wstring& basePath, const wchar_t* extension, EntryRef& changed);
    bool PagesListed(const std::wstring& basePath, const wchar_t* extension) const;
    // True when the base path comes after every listed name, so that no entry has it.
    bool AfterLastName(const std::wstring& basePath) const;
    CImageEntry* Insert(EntryRef entry);
    void AttachMarks(CImageEntry* entry);
    // Tells the batch's held notice first.
    void RefreshChangedEntry(const EntryRef& entry, uint64_t generation, RecordBatch* batch);
    // Keep copy: whether every file can be opened for writing (none is in use elsewhere).
    static bool FilesAreFree(const std::vector<std::wstring>& files);
    // Asks before a file is replaced; true for Yes.
    bool AskToReplace(const std::wstring& target) const;
    // Where the file's copy goes, its name behind the prefix; empty when a path passed the limit.
    std::wstring KeepCopyTargetFor(const std::wstring& file, const std::wstring& prefix);
    // Tells that the path passed the limit and nothing is kept.
    void TellPathTooLong(const std::wstring& path, bool move) const;
    // Whether one of the picture's own files (not its sidecar) is still on disk; caller holds the
    // list lock.
    static bool OwnFilesLeft(const CImageEntry& entry);
    // Posts to the frame when it exists; frees a string parameter that could not be posted.
    void PostToFrame(UINT message, WPARAM wParam, LPARAM lParam, BSTR ownedText = nullptr) const noexcept;
    void PostFileListed(const std::wstring& basePath, const wchar_t* extension, bool wasEmpty, uint32_t count,
                        bool deferred, uint64_t generation, RecordBatch* batch) noexcept;

    HWND* m_owner;
    // Stopped first at destruction: its jobs reach the list through their entries.
    CCopyQueue m_copyQueue{m_owner};
    bool m_disableSmp;
    bool m_colourProfile;
    ComPtr<IWICImagingFactory> m_factory;
    CFolderScanner m_scanner;

    CriticalSection m_listLock{LockRank::List};
    NameMap m_names;
    EntryMap m_entries;
    std::set<std::wstring, NoCaseLess> m_ignored;
    std::set<std::wstring, NoCaseLess> m_renamesInProgress;
    std::wstring m_supported;
    std::wstring m_pendingOpenBase;
    // Written under the list lock; the list thread also reads it without, to pick a record's time.
    std::atomic<DWORD> m_sortMode{0};
    bool m_multiPage = false;
    bool m_trackMode = false;
    bool m_deviceWatchMode = false;
    bool m_positionChanged = false;
    // Raised by every clearing, so that a file examined across a clearing is not listed into the
    // next folder's list.
    uint64_t m_generation = 0;
    // The sources of keep-copy moves that failed while their pictures were still listed (a job may
    // run before the picture has left the list): listed again once it has. Emptied with the list.
    std::vector<std::pair<EntryRef, std::wstring>> m_movesFailedWhileListed;

    // The folder whose marks were loaded, and its identity for the quick slots' registry value.
    std::wstring m_markedFolder;
    std::wstring m_folderIdentity;
    // Under the list lock: the marks in memory are no folder's (they were saved for leaving it, or
    // emptied with the list), and a rename moves a folder's marks in its stores; the renames that moved
    // marks in memory; the loads of a folder's marks; the renames that moved marks in the stores.
    bool m_marksLeft = true;
    uint64_t m_marksRenamed = 0;
    uint64_t m_marksLoads = 0;
    uint64_t m_storedMarkMoves = 0;
    // Under the list lock: the renames that moved the marks in memory since they were loaded, in
    // order (numbered as m_marksRenamed counts them); the stores name the old files until each store
    // is saved, and the last rename the bookmark file and the quick slots' store each have by then.
    // A rename they have must not move their marks again: where a picture took the name another left,
    // it would carry its marks over the other's.
    struct RenameInMemory {
        uint64_t number = 0;
        std::vector<PageMarkKeys> old;
        std::vector<PageMarkKeys> now;
    };
    std::vector<RenameInMemory> m_renamedInMemory;
    uint64_t m_renamesInBookmarkFile = 0;
    uint64_t m_renamesInSlotStore = 0;

    // The prefix of new bookmark names: none until the user chose one. UI thread only.
    std::optional<std::wstring> m_bookmarkPrefix;
    PrefixChooser m_prefixChooser;

    // Document operations; under the list lock.
    uint32_t m_markedCount = 0;
    std::wstring m_keepCopyFolder;
    VolumeIdentity m_volume;
    bool m_folderOpened = false;
    WorkerThread m_slowCodecsNotice;
    // The folder change under way on the frame's thread, and those asked for meanwhile.
    bool m_changingFolder = false;
    std::deque<std::function<bool()>> m_waitingFolderChanges;
    // The flush under way on the frame's thread, and the one asked for meanwhile (full or not).
    bool m_flushing = false;
    std::optional<bool> m_owedFlush;

    // ---- Decode workers, prefetch window and cache, navigation ----
    DecodeDisplay m_display;
    UINT m_totalTextureMemory = 0;
    bool m_useSurfaces = false;
    MemoryProbe m_memoryProbe;
    DWORD m_workerStartDelay = 3000;
    DWORD m_workerStopWait = 30000;
    WorkerWait m_startDelayWait;
    WorkerWait m_pauseWait;
    AllocationHook m_allocationHook;
    int m_workerCount = 1;
    std::array<std::atomic<DWORD>, 8> m_backOff{};
    std::atomic<LONG> m_pausedWorkers{0};
    std::atomic<LONG> m_pendingEvictions{0};
    WorkItemQueue m_workItemQueue;
    // Set while the workers are being stopped; every decode's reads fail meanwhile.
    std::atomic<bool> m_decodesStopping{false};
    CCacheSizer m_sizer;
    CDecodeTargetSet m_targets;
    // Guards the cache set; taken inside the list lock.
    CriticalSection m_queueLock{LockRank::CacheSet};
    std::map<CImageEntry*, EntryRef> m_cacheSet;
    // Under the queue lock: releases the thread pool refused, counted with the pending evictions.
    std::list<PutOffRelease> m_owedReleases;
    CDecodeQueue m_decodeQueue;
    // Under the list lock: the current entry (end: none) and its 1-based position, recounted when
    // m_positionChanged says entries were inserted.
    EntryMap::iterator m_current;
    uint32_t m_position = 0;
    Bstr m_targetName;
    bool m_closing = false;
    bool m_removing = false;
    std::array<WorkerThread, 8> m_workers;
    // Whether worker i, which a flush could not stop in time (caught in a codec), goes on with the
    // flush's new queue once free, or has decided to end: the flush and the worker each settle it
    // with one exchange, so that a slot is never left without a worker.
    enum class WorkerFate { Serving, GoOn, Ending };
    std::array<std::atomic<WorkerFate>, 8> m_fate{};

    UniqueHandle m_codecsReady;
    CBookmarkStore m_bookmarks;
    CQuickSlots m_slots;
    // Reads the listed files' pages and capture dates for every lister.
    CListFileReader m_fileReader;
    // Last: it ends before the members it reads are destroyed.
    WorkerThread m_listThread;
};
