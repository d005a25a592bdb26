#pragma once
// Hands out fixed-size blocks from larger chunks ("bubbles") through a free list. Each free block
// holds the next free block's address in its first pointer-sized word, so blocks are at least
// that large. Not locked: users serialise access.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/dynamic_array.h"

class MemoryPool
{
public:
    // threadCheck and name are accepted for the callers' sake and not kept.
    MemoryPool(bool threadCheck, const char* name, int blockSize, int bubbleSize, MemoryLabel label);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // A block for a request of at most the block size; null (with an error report) for a larger
    // request or when no bubble can be had.
    void* Allocate(size_t size);
    // Puts a block back on the free list; null is ignored.
    void Deallocate(void* block);
    // Frees every bubble; every block handed out becomes invalid.
    void DeallocateAll();

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

private:
    void AllocNewBubble();

    int32_t m_BlockSize;
    int32_t m_BubbleSize;
    int32_t m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_HeadOfFreeList = nullptr;
    bool m_AllocateMemoryAutomatically = true;
    MemoryLabel m_Label;
};
