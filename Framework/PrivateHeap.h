#pragma once
// A heap of its own for one owner's allocations, as a memory resource for the standard containers.
// Threads that allocate on different sides of a hand-over then meet at no heap lock: on a shared heap
// one of them waits whenever the other holds the lock while the heap grows, which costs a page fault
// for every new page.
#include <windows.h>
#include <cstddef>
#include <memory_resource>

class PrivateHeap : public std::pmr::memory_resource {
public:
    // Throws the system's error when the heap cannot be made.
    PrivateHeap();
    PrivateHeap(const PrivateHeap&) = delete;
    PrivateHeap& operator=(const PrivateHeap&) = delete;
    // Whatever was not given back goes with the heap.
    ~PrivateHeap() override;

private:
    // Throws std::bad_alloc when the heap has no room, or for an alignment above the heap's own.
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    HANDLE m_heap;
};
