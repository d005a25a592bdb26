/*
 * Keeps written bytes in separately allocated fixed-size blocks, so growing the pointer list never
 * moves a locked block. Locking grows the list on demand, while SetLength fits it to the final
 * length and can also free blocks from the end.
 */
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr size_t kReservedBlockPointers = 256;
}

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel blockLabel) : m_BlockLabel(blockLabel), m_Blocks(kMemFile)
{
    m_Blocks.reserve(kReservedBlockPointers);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    // Writers must have released their blocks by now, since the memory goes away below.
    ZENTRO_ASSERT(m_LockCount == 0);
    for (uint8_t* block : m_Blocks)
        ZENTRO_FREE(m_BlockLabel, block);
    m_Blocks.clear();
}

bool BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    while (m_Blocks.size() > count)
    {
        ZENTRO_FREE(m_BlockLabel, m_Blocks.back());
        m_Blocks.resize(m_Blocks.size() - 1);
    }
    if (!m_Blocks.reserve(count))
        return false;
    while (m_Blocks.size() < count)
    {
        uint8_t* block = static_cast<uint8_t*>(ZENTRO_MALLOC(m_BlockLabel, kBlockSize));
        if (block == nullptr)
            return false;
        m_Blocks.push_back(block);
    }
    return true;
}

bool BlockMemoryCacheWriter::SetLength(size_t length)
{
    // Length 512 keeps 3 blocks: a BinaryWriter stopping at 512 has already locked block 2.
    if (!ResizeBlocks(length / kBlockSize + 1))
        return false;
    m_FileLength = length;
    return true;
}

void BlockMemoryCacheWriter::LockBlock(size_t block, uint8_t*& begin, uint8_t*& end)
{
    // Counted even when it fails: the writer unlocks every block it asked for.
    ++m_LockCount;
    // The size test matters: ResizeBlocks(block + 1) alone would free every later block.
    if (block >= m_Blocks.size() && !ResizeBlocks(block + 1))
    {
        begin = end = nullptr;
        return;
    }
    begin = m_Blocks[block];
    end = begin + kBlockSize;
}

void BlockMemoryCacheWriter::UnlockBlock(size_t)
{
    --m_LockCount;
}
