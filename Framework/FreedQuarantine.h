#pragma once
// Checked builds only (LUMENFOLD_CHECKS): the heap objects of a class that opts in each get whole
// pages of their own, and a page once freed is never handed out again. A freed object's pages are
// filled with a pattern and made unreadable, so that any later touch of the object faults at once;
// the fault ends the process with the name the object gave itself as it was destroyed.
//
// Freed pages keep their pattern for the last tens of thousands of objects; older ones are given
// back to the system, still unreadable, so that a long run costs addresses and not memory.
#include <cstddef>
#include <string>

namespace FreedQuarantine {
// Pages of their own for an object of the given size, the object at their start. Throws
// std::bad_alloc.
void* Allocate(size_t bytes);
// Called from the object's destructor: the name its fault is to give. Ignored for an object that
// did not come from Allocate (one on the stack).
void Name(const void* object, const std::wstring& name) noexcept;
// Fills the object's pages with the pattern and makes them unreadable for good.
void Free(void* object, size_t bytes) noexcept;
// Whether the address lies in a freed object's pages.
bool HoldsFreed(const void* address) noexcept;
}  // namespace FreedQuarantine
