#pragma once
// A per-thread allocator for short-lived memory released in roughly the reverse order of its
// allocation. Allocations are stacked in one block; each carries a header directly before its
// user pointer:
//   size word      bit 0: released (freed while not on top); bits 1-63: the requested size
//   previous       user pointer of the allocation below (the chain towards the bottom)
//   start          where the allocation's memory begins (for a spilled one, the heap block)
// The header area is the header rounded up to the alignment. When the block is full, or the top
// allocation is itself spilled, the allocation spills to the heap under kMemTempOverflow; so the
// allocations in the block are always the bottom of the chain and the spilled ones sit above
// them. Used by its own thread only: no locks.

#include "Runtime/Allocator/BaseAllocator.h"

class StackAllocator : public BaseAllocator
{
public:
    struct Header
    {
        size_t sizeAndReleased;
        void* previous;
        void* start;
    };
    static constexpr size_t kHeaderSize = sizeof(Header);
    // Header fields are pointer words, so allocations are at least pointer-aligned.
    static constexpr size_t kMinAlign = alignof(Header);

    StackAllocator(size_t blockSize, const char* name);
    // Frees the block; spilled allocations that are still live are left to the heap.
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) const override;

    bool InBlock(const void* p) const
    {
        return static_cast<const char*>(p) >= m_Block && static_cast<const char*>(p) < m_Block + m_BlockSize;
    }
    void* GetTop() const { return m_LastAlloc; }
    const char* GetBlock() const { return m_Block; }
    size_t GetBlockSize() const { return m_BlockSize; }

private:
    static Header* HeaderOf(const void* p) { return static_cast<Header*>(const_cast<void*>(p)) - 1; }
    static size_t SizeOf(const void* p) { return HeaderOf(p)->sizeAndReleased >> 1; }
    static bool IsReleased(const void* p) { return HeaderOf(p)->sizeAndReleased & 1; }
    // Pops the top allocation and every released one directly below it.
    void PopTop();

    char* m_Block = nullptr;
    size_t m_BlockSize = 0;
    void* m_LastAlloc = nullptr;
};
