#pragma once
// Every lock of the program has a rank, and a thread takes locks only in rising rank: whoever holds a
// lock waits only for locks ranked above it, so no two threads can each wait for a lock the other
// holds. Locks of one rank are never held together (two entries' locks, say), except that a
// re-entrant lock may be taken again by the thread that holds it. A try that cannot wait is exempt:
// it takes the lock or fails at once, whatever the thread holds.
//
// Checked builds (LUMENFOLD_CHECKS, which every test runs) keep the locks each thread holds and end
// the process at once, naming both locks, when a thread waits for a lock not ranked above all of
// them; and when a thread that holds any lock starts a wait for another thread's work that may need
// it (a decode, a message sent to the frame) or enters a modal loop, whose timers and messages may
// need it (Framework/ModalSeam.h). Other builds check nothing.
//
// The ranks, lowest (taken first) to highest, and why each comes where it does:
enum class LockRank : int {
    // An entry's own lock: held by a decode worker for the whole decode, by an eviction while it
    // releases the picture and by a rename while it re-keys the entry. The decode then reads the
    // list (its extensions) and reports to the cache, the eviction takes the picture out of the view:
    // below every lock of the engine.
    Entry = 100,
    // A decode worker's read slot of a slow drive (one reader of a CD-ROM, two of a removable drive):
    // taken with the entry held, held across the decode.
    DriveSlot = 110,
    // The image list: both maps, the current entry, the list's settings. Re-entrant. The frame's
    // thread takes it for every move; the list thread for every file it lists.
    List = 200,
    // The bookmarks and the quick slots, attached to entries as they are listed (under the list).
    Bookmarks = 210,
    QuickSlots = 220,
    // The cache set (decoded and queued pictures) and the owed releases: a window update holds the
    // list while it queues and evicts.
    CacheSet = 300,
    // The decode requests: queued under the cache set, taken by a worker that then tries the entry
    // (a try), and cleared of an entry by its eviction, which holds the entry.
    DecodeQueue = 310,
    // The picture the view shows: set by the frame's thread, cleared by whichever thread frees the
    // picture (an eviction under the entry, the list and the cache set). So the view's lock is
    // never held while a list, cache or entry lock is taken, nor across a wait for a decode.
    View = 400,
    // The stores kept for the next decodes: given back by an eviction inside every lock above.
    DecodeTargets = 410,
    // The cache's quotas and the mean decoded size: read and written inside the list's and the
    // cache set's locks.
    CacheSizer = 420,
    // A decode worker's own context, held around a codec's size queries.
    DecodeContext = 430,
    // The list's file readers: given up by a clearing of the list, under the list lock.
    ListReaders = 500,
    // The folder scanner's patterns; then the record queue the scan fills and the list thread
    // empties, and its batch being gathered, taken inside the queue's lock.
    Scanner = 510,
    RecordQueue = 520,
    RecordStage = 530,
    // The copy jobs and the metadata writes, queued by the frame's thread (holding nothing of the list
    // while it asks the user) and taken by their workers.
    CopyJobs = 600,
    // The copy jobs' targets and sources not yet carried out: asked for by the frame's thread and the
    // rating writer, each holding nothing.
    CopyClaims = 605,
    MetadataWrites = 610,
    // Cameras and card readers: the watch's map of devices and its managers, never held across a call
    // into a device; then the event callbacks and the values of one device.
    DeviceWatch = 700,
    DeviceEvents = 720,
    DeviceValues = 730,
    // Leaves: each guards a few words or one call into the system and takes nothing inside it.
    Speech = 900,
    DecodeApartment = 910,
    FlipRotateSource = 920,
    WicFactoryCreation = 930,
    GdiPlus = 940,
    DevicePlatform = 950,
    NewVersionText = 955,
    // The writers' messages handed to the window's thread: queued by a worker, taken by the window.
    WriterMessages = 957,
    // The custom target colour profile: copied whole by the decodes, replaced whole by the options.
    TargetProfile = 958,
    ModalSeam = 960,
    FileSeam = 965,
    MessageLoopRegistry = 970,
    // The calls into one camera, held across each (not every driver takes calls from two threads at
    // once): a call may not return for long, so nothing is taken under it, and no other lock is held
    // across a call into a device.
    CameraCalls = 990,
    // The tests' own helpers (a local server): above every lock of the program.
    TestSupport = 1000,
};

// The short name a failed check gives the lock: "entry", "list", "view"...
const wchar_t* LockRankName(LockRank rank) noexcept;

namespace LockOrder {
#ifdef LUMENFOLD_CHECKS
// Before a wait for the lock: fails unless its rank is above every lock the thread holds, or the
// thread holds this very lock and it is re-entrant.
void Waiting(LockRank rank, const void* lock, bool reentrant) noexcept;
// Once the lock is held (after a wait or a successful try).
void Taken(LockRank rank, const void* lock) noexcept;
// As the lock is let go; fails when the thread does not hold it.
void Left(LockRank rank, const void* lock) noexcept;
// Before a wait for work of another thread that may need any lock, or the entry of a modal loop:
// fails when the thread holds one. what names the wait or the loop.
void HoldingNone(const wchar_t* what) noexcept;
// Before a call into a camera or other device, which may not return for long: fails when the thread
// holds a lock of any rank but the exempt one. what names the call.
void HoldingNoneBut(LockRank exempt, const wchar_t* what) noexcept;
// Whether the calling thread holds the lock.
bool Holds(const void* lock) noexcept;
// By a lock that another thread holds, as the calling thread starts waiting for it.
void Blocking(const void* lock) noexcept;
// Tests of who waits for whom: while a lock is watched, a thread that finds it held by another thread
// sets the event (a handle) as it starts waiting for it. One lock at a time; a null lock ends the
// watch, once no thread still sets the event.
void WatchBlocking(const void* lock, void* event) noexcept;
#else
inline void Waiting(LockRank, const void*, bool) noexcept {}
inline void Taken(LockRank, const void*) noexcept {}
inline void Left(LockRank, const void*) noexcept {}
inline void HoldingNone(const wchar_t*) noexcept {}
inline void HoldingNoneBut(LockRank, const wchar_t*) noexcept {}
inline bool Holds(const void*) noexcept { return true; }
inline void Blocking(const void*) noexcept {}
#endif
}  // namespace LockOrder
