/*
 * Backs the memory resource with a growable heap from HeapCreate, with no initial size and no
 * maximum; the destructor frees all of it at once.
 */
#include "Framework/PrivateHeap.h"
#include <new>
#include "Framework/HResultError.h"

PrivateHeap::PrivateHeap() : m_heap(HeapCreate(0, 0, 0))
{
    ThrowLastErrorIf(!m_heap);
}

PrivateHeap::~PrivateHeap()
{
    HeapDestroy(m_heap);
}

void* PrivateHeap::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (alignment > MEMORY_ALLOCATION_ALIGNMENT) throw std::bad_alloc();
    // A request of zero bytes asks for one, so it still gets a block of its own.
    void* block = HeapAlloc(m_heap, 0, bytes ? bytes : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void PrivateHeap::do_deallocate(void* block, std::size_t, std::size_t)
{
    HeapFree(m_heap, 0, block);
}
