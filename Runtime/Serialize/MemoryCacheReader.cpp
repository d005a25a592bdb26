#include "Runtime/Serialize/MemoryCacheReader.h"

#include <cstring>

#include "Runtime/Utilities/LogAssert.h"

MemoryCacheReader::MemoryCacheReader(const void* data, size_t size)
    : m_Data(static_cast<const uint8_t*>(data)), m_Size(data != nullptr ? size : 0)
{
}

MemoryCacheReader::~MemoryCacheReader()
{
    ZENTRO_ASSERT(m_LockCount == 0);
}

void MemoryCacheReader::LockBlock(size_t block, const uint8_t*& begin, const uint8_t*& end)
{
    const size_t valid = ValidBytesOfBlock(block, kBlockSize, m_Size);
    begin = valid > 0 ? m_Data + block * kBlockSize : nullptr;
    end = begin != nullptr ? begin + valid : nullptr;
    ++m_LockCount;
}

void MemoryCacheReader::UnlockBlock(size_t)
{
    --m_LockCount;
}

void MemoryCacheReader::ReadBytes(void* destination, size_t position, size_t size)
{
    const size_t available = position < m_Size ? m_Size - position : 0;
    const size_t copied = available < size ? available : size;
    if (copied > 0)
        memcpy(destination, m_Data + position, copied);
    if (copied < size)
        memset(static_cast<uint8_t*>(destination) + copied, 0, size - copied);
}
