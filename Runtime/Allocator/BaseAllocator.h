#pragma once
// The interface every allocator of the memory manager implements, with the statistics that the
// memory overview shows. Statistics are plain counters: an allocator that is used from several
// threads guards them with its own lock.

#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, size_t align) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t align);
    virtual void Deallocate(void* p) = 0;
    // Whether this allocator owns the pointer.
    virtual bool Contains(const void* p) = 0;
    virtual bool IsAvailable();

    virtual size_t GetUsedBytes() const;
    virtual size_t GetUsedBytesWithOverhead() const;
    virtual size_t GetReservedBytes() const;
    virtual size_t GetPeakUsedBytes() const;

    // Counters of free and used blocks by power-of-two size class (class k: 2^k .. 2^(k+1)-1).
    virtual void GetFreeBlockCounts(uint32_t* counts, int count);
    virtual void GetUsedBlockCounts(uint32_t* counts, int count);

    // The size requested for a live pointer.
    virtual size_t GetPtrSize(const void* p) const;
    virtual void* GetBlockStart(const void* p) const;
    virtual bool CheckConsistency();
    virtual const char* GetName() const;

    int32_t GetAllocatorIndex() const { return m_AllocatorIndex; }
    virtual size_t GetOverheadBytes() const;
    virtual size_t GetAllocationCount() const;

protected:
    // Inline: the default allocators call them under their lock on every allocation and release.
    void RegisterAllocation(size_t size, size_t overhead)
    {
        m_UsedBytes += size;
        m_OverheadBytes += overhead;
        if (m_UsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_UsedBytes;
        ++m_NumAllocations;
    }
    void RegisterDeallocation(size_t size, size_t overhead)
    {
        m_UsedBytes -= size;
        m_OverheadBytes -= overhead;
        --m_NumAllocations;
    }

    const char* m_Name;
    int32_t m_AllocatorIndex;
    size_t m_UsedBytes = 0;
    size_t m_ReservedBytes = 0;
    size_t m_OverheadBytes = 0;
    size_t m_PeakUsedBytes = 0;
    size_t m_NumAllocations = 0;
};
