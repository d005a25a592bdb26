#pragma once
// The general-purpose allocator over the low-level allocator. Each block carries an 8-byte header
// directly before the user pointer:
//   bytes 0-1  bit 0: an alignment gap word precedes the header; bits 1-15: size bits 0-14
//   bytes 2-3  size bits 15-30 (sizes are 31 bits; larger requests are refused)
//   bytes 4-5  low 16 bits of the owning allocator's index
//   bytes 6-7  bits 0-3: log2 of the alignment; bits 4-15: the marker 0x0DF
// A non-zero alignment gap (bytes between the low-level block start and the header) is stored in
// the uint16 just before the header. The allocator knows its pointers exactly through an owner
// table, so any pointer can be asked about. One spin lock guards the statistics and the table,
// taken once per allocation or release; the heap calls run outside it.

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Allocator/AllocationOwnerTable.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/SpinLock.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the header's uint16 fields are read and written as one word");

template <class LLAlloc>
class ZentroDefaultAllocator : public BaseAllocator
{
public:
    static constexpr size_t kHeaderSize = 8;
    static constexpr size_t kMaxSize = 0x7FFFFFFF;
    static constexpr size_t kMaxAlign = size_t(1) << 15;
    static constexpr uint16_t kMarker = 0x0DF;

    explicit ZentroDefaultAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    // Releases the block when it is this allocator's: Contains and Deallocate in one locked step.
    bool DeallocateIfOwned(void* p) { return p != nullptr && ReleaseBlock(p, true); }

    size_t GetPtrSize(const void* p) const override { return ReadHeader(p).size; }
    void* GetBlockStart(const void* p) const override { return const_cast<void*>(p); }

    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetOverheadBytes() const override;
    size_t GetAllocationCount() const override;

    struct BlockInfo
    {
        size_t size;
        size_t gap;
        size_t align;
        uint16_t allocatorIndex;
        bool hasMarker;
    };
    static BlockInfo ReadHeader(const void* p);

    // What the 8 bytes before a live block (of any allocator, or of the system heap) say about
    // its owner, read without the lock or the owner table. Every default-allocator block holds
    // its header with the marker there, so a block without the marker is no default allocator's.
    // The bytes are read only when they lie on the block's own page, which is mapped; a block
    // that starts a page answers kUnknown. What they hold may be a heap's bookkeeping or, in a
    // sanitizer's heap, the end of a neighbour block, so the sanitizers leave this read alone.
    enum class HeaderPeek
    {
        kNotDefaultBlock, // no default allocator owns the block
        kMarked,          // the marker is there: the index names the one default allocator that may own it
        kUnknown,         // nothing could be read
    };
    __attribute__((no_sanitize("address", "thread"))) static HeaderPeek PeekHeader(const void* p, uint16_t& index)
    {
        constexpr uintptr_t kSmallestPage = 4096;
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        if (!AllocationOwnerTable<LLAlloc>::Fits(p))
            return HeaderPeek::kNotDefaultBlock; // the owner table could not hold it
        if ((address & (kSmallestPage - 1)) < kHeaderSize)
            return HeaderPeek::kUnknown;
        typedef uint64_t __attribute__((may_alias)) AliasedWord;
        const uint64_t header = *reinterpret_cast<const AliasedWord*>(address - kHeaderSize);
        if ((header >> 52) != kMarker)
            return HeaderPeek::kNotDefaultBlock;
        index = static_cast<uint16_t>(header >> 32);
        return HeaderPeek::kMarked;
    }

private:
    // Rounds the alignment up to a power of two; false when it is larger than the header holds.
    static bool NormaliseAlign(size_t& align);
    // The user pointer inside a low-level block, or null when it is not 8-byte aligned (the
    // owner table's granule).
    static char* PlaceInBlock(char* block, size_t align);
    void WriteHeader(char* user, char* block, size_t size, size_t align) const;
    // Allocates a block and registers it; null on any failure, with nothing left behind. When it
    // replaces a block, the statistics move from that block to the new one at once.
    char* AllocateBlock(size_t size, size_t align, const void* replaced);
    // Takes a block out of the owner table (and, unless already moved, out of the statistics) and
    // returns it to the low-level allocator. False when the block is not this allocator's.
    bool ReleaseBlock(void* p, bool unregister);

    AllocationOwnerTable<LLAlloc> m_Table;
    mutable SpinLock m_Lock;
    // Live blocks, readable without the lock: an allocator with none answers Contains at once.
    std::atomic<size_t> m_LiveBlocks{0};
};

template <class LLAlloc>
bool ZentroDefaultAllocator<LLAlloc>::NormaliseAlign(size_t& align)
{
    if (align > kMaxAlign)
        return false;
    if (align & (align - 1))
        align = size_t(1) << (64 - __builtin_clzl(align - 1));
    else if (align == 0)
        align = 1;
    return true;
}

template <class LLAlloc>
char* ZentroDefaultAllocator<LLAlloc>::PlaceInBlock(char* block, size_t align)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(block) + kHeaderSize;
    const uintptr_t user = (first + align - 1) & ~uintptr_t(align - 1);
    if (user & (kHeaderSize - 1))
        return nullptr;
    return reinterpret_cast<char*>(user);
}

template <class LLAlloc>
void ZentroDefaultAllocator<LLAlloc>::WriteHeader(char* user, char* block, size_t size, size_t align) const
{
    const size_t gap = static_cast<size_t>(user - kHeaderSize - block);
    const uint64_t log2Align = static_cast<uint64_t>(__builtin_ctzl(align));
    // The four uint16 fields in one little-endian word (fields 0 to 3 from the low bits up).
    const uint64_t header = uint64_t((gap != 0 ? 1 : 0) | ((size & 0x7FFF) << 1)) | (uint64_t(size >> 15) << 16) |
                            (uint64_t(m_AllocatorIndex & 0xFFFF) << 32) |
                            ((log2Align | (uint64_t(kMarker) << 4)) << 48);
    memcpy(user - kHeaderSize, &header, sizeof(header));
    if (gap != 0)
    {
        const uint16_t gapWord = static_cast<uint16_t>(gap);
        memcpy(user - kHeaderSize - sizeof(uint16_t), &gapWord, sizeof(gapWord));
    }
}

template <class LLAlloc>
typename ZentroDefaultAllocator<LLAlloc>::BlockInfo ZentroDefaultAllocator<LLAlloc>::ReadHeader(const void* p)
{
    const char* user = static_cast<const char*>(p);
    uint64_t header;
    memcpy(&header, user - kHeaderSize, sizeof(header));
    BlockInfo info;
    info.size = ((header >> 16) & 0xFFFF) << 15 | (header & 0xFFFF) >> 1;
    info.gap = 0;
    if (header & 1)
    {
        uint16_t gapWord;
        memcpy(&gapWord, user - kHeaderSize - sizeof(uint16_t), sizeof(gapWord));
        info.gap = gapWord;
    }
    info.align = size_t(1) << ((header >> 48) & 0xF);
    info.allocatorIndex = static_cast<uint16_t>(header >> 32);
    info.hasMarker = (header >> 52) == kMarker;
    return info;
}

template <class LLAlloc>
char* ZentroDefaultAllocator<LLAlloc>::AllocateBlock(size_t size, size_t align, const void* replaced)
{
    if (size > kMaxSize || !NormaliseAlign(align))
        return nullptr;
    char* block = static_cast<char*>(LLAlloc::Malloc(size + align + kHeaderSize - 1));
    if (block == nullptr)
        return nullptr;
    char* user = PlaceInBlock(block, align);
    bool registered = false;
    if (user != nullptr)
    {
        SpinLockGuard lock(m_Lock);
        registered = m_Table.Add(user);
        if (registered)
        {
            if (replaced != nullptr)
            {
                const BlockInfo old = ReadHeader(replaced);
                RegisterDeallocation(old.size, old.align + kHeaderSize - 1);
            }
            RegisterAllocation(size, align + kHeaderSize - 1);
            // Changed under the lock only: a store, not an atomic increment.
            m_LiveBlocks.store(m_LiveBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
    }
    if (!registered)
    {
        // An address the owner table cannot hold, or no memory for its nodes: refuse the block
        // rather than hand out a pointer that could not be found again.
        LLAlloc::Free(block);
        return nullptr;
    }
    WriteHeader(user, block, size, align);
    return user;
}

template <class LLAlloc>
bool ZentroDefaultAllocator<LLAlloc>::ReleaseBlock(void* p, bool unregister)
{
    size_t gap;
    {
        SpinLockGuard lock(m_Lock);
        if (!m_Table.Remove(p))
            return false; // not ours: never read its header nor hand it to the heap
        const BlockInfo info = ReadHeader(p);
        gap = info.gap;
        if (unregister)
            RegisterDeallocation(info.size, info.align + kHeaderSize - 1);
        m_LiveBlocks.store(m_LiveBlocks.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }
    LLAlloc::Free(static_cast<char*>(p) - kHeaderSize - gap);
    return true;
}

template <class LLAlloc>
void* ZentroDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t align)
{
    if (size == 0)
        return nullptr;
    return AllocateBlock(size, align, nullptr);
}

template <class LLAlloc>
void* ZentroDefaultAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    // The new block is made and registered before the old one is released, so a failure at any
    // step leaves the old block intact and owned. Copying min(old, new) bytes to the new user
    // pointer covers a change of alignment gap as well.
    const size_t oldSize = ReadHeader(p).size;
    char* user = AllocateBlock(size, align, p);
    if (user == nullptr)
        return nullptr;
    memcpy(user, p, std::min(size, oldSize));
    ReleaseBlock(p, false);
    return user;
}

template <class LLAlloc>
void ZentroDefaultAllocator<LLAlloc>::Deallocate(void* p)
{
    if (p != nullptr)
        ReleaseBlock(p, true);
}

template <class LLAlloc>
bool ZentroDefaultAllocator<LLAlloc>::Contains(const void* p)
{
    if (m_LiveBlocks.load(std::memory_order_relaxed) == 0 || !AllocationOwnerTable<LLAlloc>::Fits(p))
        return false;
    SpinLockGuard lock(m_Lock);
    return m_Table.Contains(p);
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetUsedBytes() const
{
    SpinLockGuard lock(m_Lock);
    return m_UsedBytes;
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetUsedBytesWithOverhead() const
{
    SpinLockGuard lock(m_Lock);
    return m_UsedBytes + m_OverheadBytes + m_Table.GetNodeBytes();
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetPeakUsedBytes() const
{
    SpinLockGuard lock(m_Lock);
    return m_PeakUsedBytes;
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetOverheadBytes() const
{
    SpinLockGuard lock(m_Lock);
    return m_OverheadBytes + m_Table.GetNodeBytes();
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetAllocationCount() const
{
    SpinLockGuard lock(m_Lock);
    return m_NumAllocations;
}
