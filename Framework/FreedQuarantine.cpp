/*
 * Hands out page-aligned blocks from large reserved address ranges whose next free address only
 * moves forward, so no address is handed out twice. Each freed block becomes pattern-filled,
 * unreadable pages, recorded in a map by start address. A vectored exception handler checks access
 * violations against those ranges and ends the process with a description built from the map.
 * FaultGuard asks HoldsFreed as well, so that its own handler lets such faults pass.
 */
#include "Framework/FreedQuarantine.h"
#include "Framework/CheckFailure.h"
#include <windows.h>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <deque>
#include <map>
#include <new>

namespace {
constexpr size_t PageBytes = 4096;
// Addresses are reserved a chunk at a time; a chunk's pages are handed out in order and never again.
constexpr size_t ChunkBytes = size_t(256) << 20;
// 4096 chunks of 256 MiB cap the reserved addresses at 1 TiB.
constexpr size_t MaxChunks = 4096;
// Freed objects whose pages keep their pattern (and whose names are kept); older ones are decommitted.
constexpr size_t KeptFreedObjects = 32768;
constexpr unsigned char FreedPattern = 0xDF;

// Rounds up to whole pages: 5000 bytes gives (5000 + 4095) / 4096 = 2 pages, which is 8192 bytes.
size_t PagesFor(size_t bytes) noexcept
{
    return (bytes + PageBytes - 1) / PageBytes * PageBytes;
}

struct FreedObject {
    // Set only by Free, so an entry that was named but not yet freed matches no address in
    // Describe.
    size_t bytes = 0;
    std::wstring name;
    bool freed = false;
};

// The fault handler reads the chunk table without a lock (entries are only ever added) and the
// names under the lock tried shared, never waited for.
class Quarantine {
public:
    void* Allocate(size_t bytes)
    {
        const size_t pages = PagesFor(bytes);
        AcquireSRWLockExclusive(&m_lock);
        char* block = nullptr;
        // The rest of a full chunk is abandoned. A request larger than a chunk gets no new chunk,
        // fails the second test and throws std::bad_alloc once the lock is released.
        if (m_next + pages > m_end) NewChunk(pages);
        if (m_next + pages <= m_end) {
            block = static_cast<char*>(VirtualAlloc(m_next, pages, MEM_COMMIT, PAGE_READWRITE));
            if (block) m_next += pages;
        }
        ReleaseSRWLockExclusive(&m_lock);
        if (!block) throw std::bad_alloc();
        return block;
    }

    void Name(const void* object, const std::wstring& name) noexcept
    {
        if (!InChunks(object)) return;
        AcquireSRWLockExclusive(&m_lock);
        try {
            // The map or the string may throw while the function is noexcept, so in that case the
            // name is dropped.
            m_objects[static_cast<const char*>(object)].name = name;
        } catch (...) {
        }
        ReleaseSRWLockExclusive(&m_lock);
    }

    void Free(void* object, size_t bytes) noexcept
    {
        char* block = static_cast<char*>(object);
        const size_t pages = PagesFor(bytes);
        // The whole rounded page span is filled, not just the object's bytes.
        memset(block, FreedPattern, pages);
        DWORD old = 0;
        VirtualProtect(block, pages, PAGE_NOACCESS, &old);
        AcquireSRWLockExclusive(&m_lock);
        try {
            FreedObject& freed = m_objects[block];
            freed.bytes = pages;
            freed.freed = true;
            m_freedOrder.push_back(block);
        } catch (...) {
        }
        // Beyond 32768 freed blocks the oldest are decommitted. They stay reserved and are never
        // handed out again, so they still fault and HoldsFreed still counts them, but their
        // entries and names are gone.
        while (m_freedOrder.size() > KeptFreedObjects) {
            const char* oldest = m_freedOrder.front();
            m_freedOrder.pop_front();
            const auto it = m_objects.find(oldest);
            // An address queued twice finds its entry already erased at its second turn.
            if (it == m_objects.end()) continue;
            VirtualFree(const_cast<char*>(oldest), it->second.bytes, MEM_DECOMMIT);
            m_objects.erase(it);
        }
        ReleaseSRWLockExclusive(&m_lock);
    }

    bool InChunks(const void* address) const noexcept
    {
        const char* at = static_cast<const char*>(address);
        // This acquire load pairs with the release store in NewChunk, so every counted base is
        // visible here.
        const size_t count = m_chunkCount.load(std::memory_order_acquire);
        for (size_t i = 0; i < count; ++i) {
            const char* base = m_chunks[i].load(std::memory_order_relaxed);
            if (at >= base && at < base + ChunkBytes) return true;
        }
        return false;
    }

    // A page of a chunk that cannot be read: a freed object's, or one never handed out (which only a
    // stray pointer reaches).
    bool HoldsFreed(const void* address) const noexcept
    {
        if (!InChunks(address)) return false;
        MEMORY_BASIC_INFORMATION page = {};
        // A failed query counts as freed, so the fault is reported rather than passed on.
        if (!VirtualQuery(address, &page, sizeof(page))) return true;
        // A decommitted page is no longer MEM_COMMIT, so trimmed blocks still count as freed.
        return page.State != MEM_COMMIT || page.Protect == PAGE_NOACCESS;
    }

    // The name of the freed object at the address, into text.
    void Describe(const void* address, wchar_t* text, size_t length) noexcept
    {
        const char* at = static_cast<const char*>(address);
        // This generic text stands when the lock is busy or the entry was trimmed.
        _snwprintf(text, length - 1, L"a freed object (freed long ago) was touched at %p", address);
        // The lock is only tried: a thread that faults while it holds the lock would otherwise
        // wait on itself.
        if (!TryAcquireSRWLockShared(&m_lock)) return;
        // upper_bound followed by one step back gives the entry with the greatest start not past
        // the address. For example, an 8192-byte block touched 16 bytes in reports offset 16.
        auto it = m_objects.upper_bound(at);
        if (it != m_objects.begin()) {
            --it;
            if (at < it->first + it->second.bytes)
                _snwprintf(text, length - 1, L"the freed %ls was touched at offset %llu (address %p)",
                           it->second.name.empty() ? L"object" : it->second.name.c_str(),
                           static_cast<unsigned long long>(at - it->first), address);
        }
        ReleaseSRWLockShared(&m_lock);
        // _snwprintf leaves no terminator when it truncates.
        text[length - 1] = L'\0';
    }

private:
    void NewChunk(size_t pages) noexcept
    {
        const size_t count = m_chunkCount.load(std::memory_order_relaxed);
        // A full table or an oversized request leaves m_next and m_end as they were, so Allocate's
        // second test fails.
        if (count == MaxChunks || pages > ChunkBytes) return;
        char* base = static_cast<char*>(VirtualAlloc(nullptr, ChunkBytes, MEM_RESERVE, PAGE_NOACCESS));
        if (!base) return;
        m_chunks[count].store(base, std::memory_order_relaxed);
        m_chunkCount.store(count + 1, std::memory_order_release);
        m_next = base;
        m_end = base + ChunkBytes;
    }

    SRWLOCK m_lock = SRWLOCK_INIT;
    std::atomic<char*> m_chunks[MaxChunks] = {};
    std::atomic<size_t> m_chunkCount{0};
    char* m_next = nullptr;
    char* m_end = nullptr;
    std::map<const char*, FreedObject> m_objects;
    std::deque<const char*> m_freedOrder;
};

Quarantine& TheQuarantine() noexcept
{
    // Never deleted, so the handler can still use it while static objects are destroyed at exit.
    static Quarantine* const quarantine = new Quarantine;
    return *quarantine;
}

LONG CALLBACK ReportTouchOfFreedObject(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    // For an access violation, ExceptionInformation[1] holds the address that was touched.
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const void* address = reinterpret_cast<const void*>(record.ExceptionInformation[1]);
    if (!TheQuarantine().HoldsFreed(address)) return EXCEPTION_CONTINUE_SEARCH;
    wchar_t text[640];
    TheQuarantine().Describe(address, text, 640);
    FailCheckAtFault(text, *exception->ContextRecord);
}

void InstallHandlerOnce() noexcept
{
    static const PVOID handler = AddVectoredExceptionHandler(1, ReportTouchOfFreedObject);
    (void)handler;
}
}  // namespace

namespace FreedQuarantine {
void* Allocate(size_t bytes)
{
    // No freed block can exist before the first Allocate, so the handler is installed there.
    InstallHandlerOnce();
    return TheQuarantine().Allocate(bytes);
}

void Name(const void* object, const std::wstring& name) noexcept
{
    TheQuarantine().Name(object, name);
}

void Free(void* object, size_t bytes) noexcept
{
    if (object) TheQuarantine().Free(object, bytes);
}

bool HoldsFreed(const void* address) noexcept
{
    return TheQuarantine().HoldsFreed(address);
}
}  // namespace FreedQuarantine
