/*
 * Hands out blocks of one size from chunks of 32, one bit per block telling which are taken. Take
 * and Give share the chunk list, whose order by address lets Give find a block's chunk from the
 * pointer alone.
 */
#include "Platform/PhysicsKit/BlockPool.h"

#include <algorithm>

namespace PhysicsKitMemory
{
BlockPool::BlockPool(size_t blockSize, AllocateFunction allocate, ReleaseFunction release)
    : m_BlockSize(AlignUp(blockSize, kLine)), m_Allocate(allocate), m_Release(release)
{
}

BlockPool::~BlockPool()
{
    for (const Chunk& chunk : m_Chunks)
        m_Release(chunk.blocks);
}

void* BlockPool::Take()
{
    for (Chunk& chunk : m_Chunks)
    {
        if (chunk.used != kFull)
        {
            // The lowest clear bit is the lowest free block: with used 0b1011 the inverse ends in
            // 0100, so the index is 2.
            const int index = __builtin_ctz(~chunk.used);
            chunk.used |= 1u << index;
            return chunk.blocks + index * m_BlockSize;
        }
    }
    char* blocks = static_cast<char*>(m_Allocate(m_BlockSize * kBlocksPerChunk, kLine));
    m_Chunks.insert(FirstAfter(blocks), {blocks, 1u});
    return blocks;
}

void BlockPool::Give(void* block)
{
    const char* p = static_cast<const char*>(block);
    // The last chunk that starts at or before the block holds it.
    const auto chunk = FirstAfter(p) - 1;
    chunk->used &= ~(1u << ((p - chunk->blocks) / m_BlockSize));
    if (chunk->used == 0)
    {
        m_Release(chunk->blocks);
        m_Chunks.erase(chunk);
    }
}

std::vector<BlockPool::Chunk>::iterator BlockPool::FirstAfter(const char* p)
{
    return std::upper_bound(m_Chunks.begin(), m_Chunks.end(), p,
                            [](const char* q, const Chunk& c) { return q < c.blocks; });
}
} // namespace PhysicsKitMemory
