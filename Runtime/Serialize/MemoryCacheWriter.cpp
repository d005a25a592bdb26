#include "Runtime/Serialize/MemoryCacheWriter.h"

#include "Runtime/Utilities/LogAssert.h"

MemoryCacheWriter::~MemoryCacheWriter()
{
    ZENTRO_ASSERT(m_LockCount == 0);
}

void MemoryCacheWriter::LockBlock(size_t block, uint8_t*& begin, uint8_t*& end)
{
    ++m_LockCount;
    const size_t blockEnd = (block + 1) * kBlockSize;
    if (blockEnd >= m_Buffer.size() && !m_Buffer.resize(blockEnd))
    {
        begin = end = nullptr;
        return;
    }
    begin = m_Buffer.data() + block * kBlockSize;
    end = begin + kBlockSize;
}

void MemoryCacheWriter::UnlockBlock(size_t)
{
    --m_LockCount;
}

bool MemoryCacheWriter::SetLength(size_t length)
{
    if (!m_Buffer.resize(length))
        return false;
    m_Buffer.shrink_to_fit();
    return true;
}
