/*
 * Names each lock rank and, in checked builds, keeps for every thread a list of the locks it
 * holds, newest last, each with a count of re-entries. Waiting checks the order before a lock is
 * taken, and Taken and Left keep the list. Any broken rule ends the process through FailCheck,
 * naming the ranks involved. Blocking and WatchBlocking let a test learn, through an event, that
 * some thread is about to wait on one chosen lock.
 */
#include "Framework/LockRank.h"
#include "Framework/CheckFailure.h"
#include <windows.h>
#include <atomic>
#include <cstdarg>
#include <cwchar>
#include <thread>

const wchar_t* LockRankName(LockRank rank) noexcept
{
    switch (rank) {
    case LockRank::Entry: return L"entry";
    case LockRank::DriveSlot: return L"drive slot";
    case LockRank::List: return L"list";
    case LockRank::Bookmarks: return L"bookmarks";
    case LockRank::QuickSlots: return L"quick slots";
    case LockRank::CacheSet: return L"cache set";
    case LockRank::DecodeQueue: return L"decode queue";
    case LockRank::View: return L"view";
    case LockRank::DecodeTargets: return L"decode targets";
    case LockRank::CacheSizer: return L"cache sizer";
    case LockRank::DecodeContext: return L"decode context";
    case LockRank::ListReaders: return L"list readers";
    case LockRank::Scanner: return L"scanner";
    case LockRank::RecordQueue: return L"record queue";
    case LockRank::RecordStage: return L"record stage";
    case LockRank::CopyJobs: return L"copy jobs";
    case LockRank::CopyClaims: return L"copy claims";
    case LockRank::MetadataWrites: return L"metadata writes";
    case LockRank::DeviceWatch: return L"device watch";
    case LockRank::DeviceEvents: return L"device events";
    case LockRank::DeviceValues: return L"device values";
    case LockRank::Speech: return L"speech";
    case LockRank::DecodeApartment: return L"decode apartment";
    case LockRank::FlipRotateSource: return L"flip-rotate source";
    case LockRank::WicFactoryCreation: return L"imaging factory creation";
    case LockRank::GdiPlus: return L"GDI+";
    case LockRank::DevicePlatform: return L"device platform";
    case LockRank::NewVersionText: return L"new version text";
    case LockRank::WriterMessages: return L"writer messages";
    case LockRank::TargetProfile: return L"target profile";
    case LockRank::ModalSeam: return L"modal seam";
    case LockRank::FileSeam: return L"file seam";
    case LockRank::MessageLoopRegistry: return L"message loop registry";
    case LockRank::CameraCalls: return L"camera calls";
    case LockRank::TestSupport: return L"test support";
    }
    // Reached only for a value outside the enumerators.
    return L"?";
}

#ifdef LUMENFOLD_CHECKS
namespace {
constexpr int MaxHeld = 32;

// count is the number of times the thread has entered the lock; the entry leaves the list when it
// drops to zero.
struct HeldLock {
    const void* lock;
    LockRank rank;
    unsigned count;
};

// Plain words, so that the thread's storage needs no destructor.
thread_local HeldLock t_held[MaxHeld];
thread_local int t_heldCount = 0;

// The lock a test watches and the event to signal. g_blockingCalls counts the Blocking calls in
// progress, so that WatchBlocking can wait for them to finish.
std::atomic<const void*> g_watchedLock{nullptr};
std::atomic<void*> g_blockingEvent{nullptr};
std::atomic<int> g_blockingCalls{0};

[[noreturn]] void Fail(const wchar_t* format, ...) noexcept
{
    wchar_t text[320];
    va_list arguments;
    va_start(arguments, format);
    // Text longer than 319 characters is cut here and terminated below.
    _vsnwprintf(text, 319, format, arguments);
    va_end(arguments);
    text[319] = L'\0';
    FailCheck(text);
}

int FindHeld(const void* lock) noexcept
{
    // Searches newest first and gives -1 when the thread does not hold the lock.
    for (int i = t_heldCount - 1; i >= 0; --i)
        if (t_held[i].lock == lock) return i;
    return -1;
}
}  // namespace

namespace LockOrder {
void Waiting(LockRank rank, const void* lock, bool reentrant) noexcept
{
    const int index = FindHeld(lock);
    if (index >= 0) {
        // A re-entry skips the rank check, since the lock already sits in its place in the list.
        if (reentrant) return;
        Fail(L"lock order: taking the %ls lock (rank %d) again on the thread that holds it", LockRankName(rank),
             static_cast<int>(rank));
    }
    const HeldLock* highest = nullptr;
    for (int i = 0; i < t_heldCount; ++i)
        if (!highest || t_held[i].rank > highest->rank) highest = &t_held[i];
    // Ranks must rise strictly. Holding ranks 2 and 5, taking rank 6 passes, while taking 5 or 3
    // fails against the highest held rank, 5.
    if (highest && highest->rank >= rank)
        Fail(L"lock order: taking the %ls lock (rank %d) while holding the %ls lock (rank %d)", LockRankName(rank),
             static_cast<int>(rank), LockRankName(highest->rank), static_cast<int>(highest->rank));
}

void Taken(LockRank rank, const void* lock) noexcept
{
    const int index = FindHeld(lock);
    if (index >= 0) {
        // A re-entry only counts up, because the first entry already took the slot.
        ++t_held[index].count;
        return;
    }
    // More than 32 distinct locks held at once on one thread ends the process.
    if (t_heldCount == MaxHeld)
        Fail(L"lock order: taking the %ls lock (rank %d) while holding %d locks", LockRankName(rank),
             static_cast<int>(rank), MaxHeld);
    t_held[t_heldCount++] = HeldLock{lock, rank, 1};
}

void Left(LockRank rank, const void* lock) noexcept
{
    const int index = FindHeld(lock);
    if (index < 0)
        Fail(L"lock order: leaving the %ls lock (rank %d), which this thread does not hold", LockRankName(rank),
             static_cast<int>(rank));
    if (--t_held[index].count != 0) return;
    // Locks may be left in any order, and the shift keeps the remaining ones in the order they
    // were taken.
    for (int i = index + 1; i < t_heldCount; ++i) t_held[i - 1] = t_held[i];
    --t_heldCount;
}

void HoldingNone(const wchar_t* what) noexcept
{
    if (t_heldCount == 0) return;
    // Names the most recently taken lock.
    const HeldLock& held = t_held[t_heldCount - 1];
    Fail(L"lock order: %ls while holding the %ls lock (rank %d)", what, LockRankName(held.rank),
         static_cast<int>(held.rank));
}

void HoldingNoneBut(LockRank exempt, const wchar_t* what) noexcept
{
    // Fails at the newest held lock whose rank is not the exempt one; holding only exempt ranks,
    // or nothing, passes.
    for (int i = t_heldCount - 1; i >= 0; --i) {
        if (t_held[i].rank == exempt) continue;
        Fail(L"lock order: %ls while holding the %ls lock (rank %d)", what, LockRankName(t_held[i].rank),
             static_cast<int>(t_held[i].rank));
    }
}

bool Holds(const void* lock) noexcept
{
    return FindHeld(lock) >= 0;
}

void Blocking(const void* lock) noexcept
{
    // The count brackets both loads, so WatchBlocking can tell when no call is still reading the
    // old lock and event.
    ++g_blockingCalls;
    if (lock == g_watchedLock.load())
        if (void* event = g_blockingEvent.load()) SetEvent(event);
    --g_blockingCalls;
}

void WatchBlocking(const void* lock, void* event) noexcept
{
    // The lock is cleared before the event changes, so a concurrent Blocking never pairs the old
    // lock with the new event.
    g_watchedLock = nullptr;
    g_blockingEvent = event;
    // After the new lock is stored, a null lock makes the call wait until no Blocking is between
    // its loads. From then on, no Blocking call can still signal the previous event.
    g_watchedLock = lock;
    while (!lock && g_blockingCalls != 0) std::this_thread::yield();
}
}  // namespace LockOrder
#endif
