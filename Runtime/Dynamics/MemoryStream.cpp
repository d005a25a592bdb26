/*
 * Keeps separate read and write positions over one byte array; growing copies the written bytes
 * into a new block, which the stream then owns even if it began on a caller's buffer.
 */
#include "Runtime/Dynamics/MemoryStream.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
constexpr size_t kAlignment = 16;
constexpr size_t kGrowStep = 4096;

uint8_t* Allocate(size_t size)
{
    // A size of 0 still asks for one byte.
    return static_cast<uint8_t*>(memory_allocate(size > 0 ? size : 1, kAlignment, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
}
}

MemoryStream::MemoryStream(uint8_t* buffer, size_t size)
{
    m_Capacity = size;
    if (buffer != nullptr)
    {
        m_Buffer = buffer;
        m_OwnsBuffer = false;
    }
    else
    {
        m_Buffer = Allocate(size);
        m_OwnsBuffer = true;
    }
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer)
        memory_free(m_Buffer, kMemFile, __FILE__, __LINE__);
}

bool MemoryStream::ReadBuffer(void* dest, size_t n)
{
    if (n == 0)
        return true;
    // Subtracting n only after the first test has shown that it fits keeps the unsigned difference
    // from wrapping: with 10 readable bytes and n of 4, position 6 passes and 7 fails.
    if (n > Readable() || m_ReadPosition > Readable() - n)
    {
        std::memset(dest, 0, n);
        m_ReadFailed = true;
        return false;
    }
    std::memcpy(dest, m_Buffer + m_ReadPosition, n);
    m_ReadPosition += n;
    return true;
}

void MemoryStream::StoreBuffer(const void* source, size_t n)
{
    if (m_WritePosition + n >= m_Capacity)
    {
        const size_t capacity = m_Capacity + (n <= kGrowStep ? kGrowStep : 2 * n);
        uint8_t* fresh = Allocate(capacity);
        if (m_WritePosition > 0)
            std::memcpy(fresh, m_Buffer, m_WritePosition);
        if (m_OwnsBuffer)
            memory_free(m_Buffer, kMemFile, __FILE__, __LINE__);
        m_Buffer = fresh;
        m_Capacity = capacity;
        m_OwnsBuffer = true;
    }
    if (n > 0)
        std::memcpy(m_Buffer + m_WritePosition, source, n);
    m_WritePosition += n;
}
