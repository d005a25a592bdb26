/*
 * Cuts heap chunks into equal blocks and keeps the free ones on a last-in, first-out list threaded
 * through their own first bytes. Allocation pops the head and gets a new bubble only when the list
 * is empty; release pushes the block back. Linked bubbles return to the memory manager only
 * together, in DeallocateAll, which the destructor also runs.
 */
#include "Runtime/Allocator/MemoryPool.h"

#include <cstring>

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kMemoryPoolFile = "Runtime/Utilities/MemoryPool";

// Free-list links are read and written as bytes: block sizes need not be multiples of a pointer.
void* NextFree(void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}

void SetNextFree(void* block, void* next) { memcpy(block, &next, sizeof(next)); }
}

MemoryPool::MemoryPool(bool, const char*, int blockSize, int bubbleSize, MemoryLabel label)
    : m_BlockSize(blockSize < static_cast<int>(sizeof(void*)) ? static_cast<int>(sizeof(void*)) : blockSize),
      m_Bubbles(label),
      m_Label(label)
{
    // A bubble holds at least one block.
    m_BubbleSize = bubbleSize < m_BlockSize ? m_BlockSize : bubbleSize;
    // The division rounds down: blocks of 24 bytes in a bubble of 100 give 4 blocks, and the last
    // 4 bytes stay unused.
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool() { DeallocateAll(); }

void* MemoryPool::Allocate(size_t size)
{
    if (size > static_cast<size_t>(m_BlockSize))
    {
        ErrorStringAt(FormatString("requested larger amount than block size! requested: %zu, blocksize: %d", size,
                                   m_BlockSize),
                      kMemoryPoolFile, 123);
        return nullptr;
    }
    if (m_HeadOfFreeList == nullptr)
        AllocNewBubble();
    if (m_HeadOfFreeList == nullptr)
        return nullptr;
    void* block = m_HeadOfFreeList;
    m_HeadOfFreeList = NextFree(block);
    return block;
}

void MemoryPool::AllocNewBubble()
{
    if (!m_AllocateMemoryAutomatically)
        return;
    char* bubble = static_cast<char*>(memory_allocate(static_cast<size_t>(m_BubbleSize), 16, m_Label,
                                                      kAllocateOptionNone, kMemoryPoolFile, 81));
    if (bubble != nullptr)
    {
        // The bubble is recorded before its blocks are linked, so when recording fails no
        // free-list link points into the memory released below.
        if (m_Bubbles.push_back(bubble))
        {
            // Blocks are chained in address order; the last one leads to the old head.
            char* last = bubble + static_cast<size_t>(m_BlocksPerBubble - 1) * m_BlockSize;
            for (char* block = bubble; block < last; block += m_BlockSize)
                SetNextFree(block, block + m_BlockSize);
            SetNextFree(last, m_HeadOfFreeList);
            m_HeadOfFreeList = bubble;
        }
        else
        {
            memory_free(bubble, m_Label);
        }
    }
    // Testing the list instead of the bubble covers both a failed allocation and a failed
    // push_back.
    if (m_HeadOfFreeList == nullptr)
        ErrorStringAt("out of memory!", kMemoryPoolFile, 104);
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    SetNextFree(block, m_HeadOfFreeList);
    m_HeadOfFreeList = block;
}

void MemoryPool::DeallocateAll()
{
    for (void* bubble : m_Bubbles)
        memory_free(bubble, m_Label);
    m_Bubbles.clear();
    // The old head points into a freed bubble; null makes the next Allocate start a new one.
    m_HeadOfFreeList = nullptr;
}
