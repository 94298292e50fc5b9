#pragma once
// Whether memory can be read, told from the pages' state and protection alone (VirtualQuery): the
// probe reads nothing, so it can neither fault nor use up a guard page, as a trial read would.
#include <cstddef>

// True when every byte of [address, address + size) lies in committed pages that may be read and are
// not guard pages. A null address is never readable; an empty range elsewhere always is.
bool IsReadableMemory(const void* address, size_t size) noexcept;

// True when the text can be read up to its terminator, or over maxChars characters when it has none
// before them. A null text is never readable.
bool IsReadableText(const wchar_t* text, size_t maxChars) noexcept;
