#include "Runtime/Serialize/MemoryCacherReadBlocks.h"

#include <cstring>

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t* const* blocks, size_t length, size_t blockSize)
    : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::LockBlock(size_t block, const uint8_t*& begin, const uint8_t*& end)
{
    // Blocks past the end have no entry in the pointer array: they are given as empty.
    const size_t valid = ValidBytesOfBlock(block, m_BlockSize, m_Length);
    if (valid == 0)
    {
        begin = end = nullptr;
        return;
    }
    begin = m_Blocks[block];
    end = begin + valid;
}

void MemoryCacherReadBlocks::ReadBytes(void* destination, size_t position, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (size == 0)
        return;
    const size_t readEnd = position + size;
    size_t copied = 0;
    if (m_BlockSize > 0 && position < m_Length)
    {
        const size_t lastBlock = (readEnd - 1) / m_BlockSize;
        for (size_t block = position / m_BlockSize; block <= lastBlock; ++block)
        {
            const size_t valid = ValidBytesOfBlock(block, m_BlockSize, m_Length);
            if (valid == 0)
                break;
            const size_t blockStart = block * m_BlockSize;
            const size_t from = position > blockStart ? position : blockStart;
            const size_t to = readEnd < blockStart + valid ? readEnd : blockStart + valid;
            if (to <= from)
                break;
            memcpy(out + (from - position), m_Blocks[block] + (from - blockStart), to - from);
            copied = to - position;
        }
    }
    // Bytes past the end of the file read as zeros.
    if (copied < size)
        memset(out + copied, 0, size - copied);
}

const void* MemoryCacherReadBlocks::GetAddressOfMemory()
{
    return m_Length > 0 ? m_Blocks[0] : nullptr;
}
