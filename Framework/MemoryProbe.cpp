#include "Framework/MemoryProbe.h"
#include <windows.h>
#include <cstdint>

namespace {
constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// The end of the readable region that holds address, or address itself when it cannot be read there.
uintptr_t ReadableRegionEnd(uintptr_t address) noexcept
{
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region)) return address;
    if (region.State != MEM_COMMIT || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) || !(region.Protect & kReadable))
        return address;
    return reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
}

// Widens the readable span [start, readableEnd) until it reaches wanted; false at a page that cannot
// be read.
bool ReadableUpTo(uintptr_t& readableEnd, uintptr_t wanted) noexcept
{
    while (readableEnd < wanted) {
        const uintptr_t next = ReadableRegionEnd(readableEnd);
        if (next <= readableEnd) return false;
        readableEnd = next;
    }
    return true;
}
}

bool IsReadableMemory(const void* address, size_t size) noexcept
{
    if (!address) return false;
    const auto start = reinterpret_cast<uintptr_t>(address);
    if (size > UINTPTR_MAX - start) return false;
    uintptr_t readableEnd = start;
    return ReadableUpTo(readableEnd, start + size);
}

bool IsReadableText(const wchar_t* text, size_t maxChars) noexcept
{
    if (!text) return false;
    uintptr_t readableEnd = reinterpret_cast<uintptr_t>(text);
    for (size_t i = 0; i < maxChars; ++i) {
        if (!ReadableUpTo(readableEnd, reinterpret_cast<uintptr_t>(text + i + 1))) return false;
        if (text[i] == L'\0') return true;
    }
    return true;
}
