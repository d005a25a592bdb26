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
// taken once per allocation or release; the heap calls run outside it. The lock is biased towards
// the thread that made the allocator (the main thread, for the memory manager's), which takes it
// without an atomic exchange while no other thread uses the allocator.
//
// Released blocks of up to about 4 KB are kept for reuse in lists by size class (32-byte steps),
// so that a block freed and made again does not go through the system heap twice: taking or
// returning one is a list operation inside the locked step the allocation or release takes
// anyway. The kept bytes are bounded by twice the allocator's peak of used bytes (at least
// 256 KB, at most 16 MB; twice, as a kept block is its class's full size with the header and
// alignment room): what it keeps stays in proportion to what it once had live, so a working set
// of blocks of some dozens of bytes and more that is released and made again (a level's objects,
// unloaded and loaded) comes back from the lists whole. When the heap refuses a block, the kept
// blocks go back to it first. A block of a cached class is taken from the heap at its class's
// full size, so any block of the class fits any request of it. A kept block is free memory: it is
// in no statistic and the owner table does not know it.

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "Runtime/Allocator/AllocationOwnerTable.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/OwnerBiasedLock.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the header's uint16 fields are read and written as one word");

template <class LLAlloc>
class ZentroDefaultAllocator : public BaseAllocator
{
public:
    static constexpr size_t kHeaderSize = 8;
    static constexpr size_t kMaxSize = 0x7FFFFFFF;
    static constexpr size_t kMaxAlign = size_t(1) << 15;
    static constexpr uint16_t kMarker = 0x0DF;

    // Reuse lists of released blocks: class c holds blocks of (c + 1) * kCacheGranule bytes.
    static constexpr size_t kCacheGranule = 32;
    static constexpr int kCacheClasses = 130; // up to 4160 bytes: a 4 KB request with alignment 32
    static constexpr size_t kCacheMinBytes = 256 * 1024;
    static constexpr size_t kCacheMaxBytes = 16 * 1024 * 1024;

    explicit ZentroDefaultAllocator(const char* name)
        : BaseAllocator(name),
          m_HeaderOwnerBits((uint64_t(m_AllocatorIndex & 0xFFFF) << 32) | (uint64_t(kMarker) << 52))
    {
    }
    ~ZentroDefaultAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    // Releases the block when it is this allocator's: Contains and Deallocate in one locked step.
    bool DeallocateIfOwned(void* p) { return p != nullptr && (ReleaseKeptFast<true>(p) || ReleaseBlock(p, true)); }

    // The common allocation and release, inlined into the manager's entry points without any
    // call: a block of a kept size class whose address lies in the owner table's remembered
    // leaf, and the lock free at once. AllocateFast gives null and ReleaseKeptFast false, with
    // nothing changed, when the case does not apply; Allocate and DeallocateIfOwned then do the
    // whole work. By default only the thread the lock is biased towards takes these, so that the
    // manager's entry points have no call in them; with kAnyThread any thread tries the lock.
    template <bool kAnyThread = false>
    __attribute__((always_inline)) char* AllocateFast(size_t size, size_t align);
    template <bool kAnyThread = false>
    __attribute__((always_inline)) bool ReleaseKeptFast(void* p);

    size_t GetPtrSize(const void* p) const override { return ReadHeader(p).size; }
    void* GetBlockStart(const void* p) const override { return const_cast<void*>(p); }

    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetOverheadBytes() const override;
    size_t GetAllocationCount() const override;
    // Bytes of released blocks kept for reuse, and their present bound.
    size_t GetCachedBytes() const;
    size_t GetCachedBytesBound() const;

    struct BlockInfo
    {
        size_t size;
        size_t gap;
        size_t align;
        uint16_t allocatorIndex;
        bool hasMarker;
    };
    __attribute__((always_inline)) static BlockInfo ReadHeader(const void* p);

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
    __attribute__((noinline)) char* AllocateBlock(size_t size, size_t align, const void* replaced);
    // Under the lock: counts a new block (and moves the statistics off the block it replaces).
    void RegisterBlock(size_t size, size_t align, const void* replaced);
    // Takes a block out of the owner table (and, unless already moved, out of the statistics) and
    // returns it to the low-level allocator. False when the block is not this allocator's.
    __attribute__((noinline)) bool ReleaseBlock(void* p, bool unregister);

    // The reuse class of a low-level block of that many bytes, or -1 when such blocks are not kept.
    static int CacheClassOf(size_t blockSize)
    {
        return blockSize <= kCacheClasses * kCacheGranule ? static_cast<int>((blockSize - 1) / kCacheGranule) : -1;
    }
    static size_t CacheClassBytes(int cacheClass) { return (static_cast<size_t>(cacheClass) + 1) * kCacheGranule; }
    // Under the lock: the bound on kept bytes, from the peak of used bytes.
    size_t CacheBound() const
    {
        return std::clamp(m_PeakUsedBytes < kCacheMaxBytes ? 2 * m_PeakUsedBytes : kCacheMaxBytes, kCacheMinBytes,
                          kCacheMaxBytes);
    }
    // Under the lock: a kept block of the class (null when there is none), or keeping a block
    // (false when the byte bound is reached).
    // The unlock of a fast path: one store when only the biased way in was tried.
    template <bool kAnyThread>
    __attribute__((always_inline)) void Unlock()
    {
        if constexpr (kAnyThread)
            m_Lock.Unlock();
        else
            m_Lock.UnlockBiased();
    }
    __attribute__((always_inline)) char* TakeCachedBlock(int cacheClass);
    __attribute__((always_inline)) bool KeepCachedBlock(char* block, int cacheClass);
    // Returns every kept block to the heap; false when none was kept. For a heap that refuses a
    // block: the memory kept for reuse goes back before the request fails.
    __attribute__((noinline, cold)) bool ReleaseKeptBlocks();

    // The header's owner index and marker, the same in every block.
    const uint64_t m_HeaderOwnerBits;
    AllocationOwnerTable<LLAlloc> m_Table;
    mutable OwnerBiasedLock m_Lock;
    // Live blocks, readable without the lock: an allocator with none answers Contains at once.
    std::atomic<size_t> m_LiveBlocks{0};

    // A kept block's first bytes link it to the next of its class.
    struct CachedBlock
    {
        CachedBlock* next;
    };
    CachedBlock* m_CacheHeads[kCacheClasses] = {};
    // Changed under the lock; read without it to skip the lock when a class has nothing kept.
    std::atomic<uint32_t> m_CacheCounts[kCacheClasses] = {};
    size_t m_CachedBytes = 0;
};

template <class LLAlloc>
ZentroDefaultAllocator<LLAlloc>::~ZentroDefaultAllocator()
{
    for (int cacheClass = 0; cacheClass < kCacheClasses; ++cacheClass)
        while (char* block = TakeCachedBlock(cacheClass))
            LLAlloc::Free(block);
}

template <class LLAlloc>
inline char* ZentroDefaultAllocator<LLAlloc>::TakeCachedBlock(int cacheClass)
{
    CachedBlock* block = m_CacheHeads[cacheClass];
    if (block == nullptr)
        return nullptr;
    m_CacheHeads[cacheClass] = block->next;
    m_CacheCounts[cacheClass].store(m_CacheCounts[cacheClass].load(std::memory_order_relaxed) - 1,
                                    std::memory_order_relaxed);
    m_CachedBytes -= CacheClassBytes(cacheClass);
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, CacheClassBytes(cacheClass));
#endif
    return reinterpret_cast<char*>(block);
}

template <class LLAlloc>
inline bool ZentroDefaultAllocator<LLAlloc>::KeepCachedBlock(char* block, int cacheClass)
{
    const uint32_t count = m_CacheCounts[cacheClass].load(std::memory_order_relaxed);
    if (m_CachedBytes + CacheClassBytes(cacheClass) > CacheBound())
        return false;
    CachedBlock* kept = reinterpret_cast<CachedBlock*>(block);
    kept->next = m_CacheHeads[cacheClass];
    m_CacheHeads[cacheClass] = kept;
    m_CacheCounts[cacheClass].store(count + 1, std::memory_order_relaxed);
    m_CachedBytes += CacheClassBytes(cacheClass);
#if defined(__SANITIZE_ADDRESS__)
    // A use of the released block past the link is still caught.
    ASAN_POISON_MEMORY_REGION(block + sizeof(CachedBlock), CacheClassBytes(cacheClass) - sizeof(CachedBlock));
#endif
    return true;
}

template <class LLAlloc>
bool ZentroDefaultAllocator<LLAlloc>::ReleaseKeptBlocks()
{
    // The lists are detached under the lock and freed outside it.
    CachedBlock* heads[kCacheClasses];
    {
        OwnerBiasedLockGuard lock(m_Lock);
        if (m_CachedBytes == 0)
            return false;
        for (int cacheClass = 0; cacheClass < kCacheClasses; ++cacheClass)
        {
            heads[cacheClass] = m_CacheHeads[cacheClass];
            m_CacheHeads[cacheClass] = nullptr;
            m_CacheCounts[cacheClass].store(0, std::memory_order_relaxed);
        }
        m_CachedBytes = 0;
    }
    for (int cacheClass = 0; cacheClass < kCacheClasses; ++cacheClass)
        for (CachedBlock* block = heads[cacheClass]; block != nullptr;)
        {
            CachedBlock* next = block->next;
#if defined(__SANITIZE_ADDRESS__)
            ASAN_UNPOISON_MEMORY_REGION(block, CacheClassBytes(cacheClass));
#endif
            LLAlloc::Free(block);
            block = next;
        }
    return true;
}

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
                            m_HeaderOwnerBits | (log2Align << 48);
    memcpy(user - kHeaderSize, &header, sizeof(header));
    if (gap != 0)
    {
        const uint16_t gapWord = static_cast<uint16_t>(gap);
        memcpy(user - kHeaderSize - sizeof(uint16_t), &gapWord, sizeof(gapWord));
    }
}

template <class LLAlloc>
inline typename ZentroDefaultAllocator<LLAlloc>::BlockInfo ZentroDefaultAllocator<LLAlloc>::ReadHeader(const void* p)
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
template <bool kAnyThread>
inline char* ZentroDefaultAllocator<LLAlloc>::AllocateFast(size_t size, size_t align)
{
    // A power-of-two alignment and a size class that is kept (which bounds the size too).
    if ((align & (align - 1)) != 0 || align == 0 || align > kMaxAlign)
        return nullptr;
    const size_t blockSize = size + align + kHeaderSize - 1;
    if (blockSize > kCacheClasses * kCacheGranule)
        return nullptr;
    const int cacheClass = static_cast<int>((blockSize - 1) / kCacheGranule);
    // A guest does not contend for the lock of an empty list; the owner's lock costs less than the
    // test, and an empty list is found under it anyway.
    if (kAnyThread && m_CacheCounts[cacheClass].load(std::memory_order_relaxed) == 0)
        return nullptr;
    if (!(kAnyThread ? m_Lock.TryLock() : m_Lock.TryLockBiased()))
        return nullptr;
    CachedBlock* kept = m_CacheHeads[cacheClass];
    // A heap block is 16-byte aligned, so the user pointer is 8-byte aligned for any alignment.
    const uintptr_t userAddress = (reinterpret_cast<uintptr_t>(kept) + kHeaderSize + align - 1) & ~uintptr_t(align - 1);
    if (kept == nullptr || !m_Table.AddInRememberedLeaf(reinterpret_cast<void*>(userAddress)))
    {
        Unlock<kAnyThread>();
        return nullptr;
    }
    char* block = reinterpret_cast<char*>(kept);
    char* user = reinterpret_cast<char*>(userAddress);
    TakeCachedBlock(cacheClass);
    RegisterAllocation(size, align + kHeaderSize - 1);
    m_LiveBlocks.store(m_LiveBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    Unlock<kAnyThread>();
    WriteHeader(user, block, size, align);
    return user;
}

template <class LLAlloc>
template <bool kAnyThread>
inline bool ZentroDefaultAllocator<LLAlloc>::ReleaseKeptFast(void* p)
{
    if (!(kAnyThread ? m_Lock.TryLock() : m_Lock.TryLockBiased()))
        return false;
    bool released = false;
    if (m_Table.IsRemovableFromRememberedLeaf(p))
    {
        // Registered, so the header is this allocator's.
        const BlockInfo info = ReadHeader(p);
        const int cacheClass = CacheClassOf(info.size + info.align + kHeaderSize - 1);
        if (cacheClass >= 0 && KeepCachedBlock(static_cast<char*>(p) - kHeaderSize - info.gap, cacheClass))
        {
            m_Table.RemoveFromRememberedLeaf(p);
            RegisterDeallocation(info.size, info.align + kHeaderSize - 1);
            m_LiveBlocks.store(m_LiveBlocks.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
            released = true;
        }
    }
    Unlock<kAnyThread>();
    return released;
}

template <class LLAlloc>
void ZentroDefaultAllocator<LLAlloc>::RegisterBlock(size_t size, size_t align, const void* replaced)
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

template <class LLAlloc>
char* ZentroDefaultAllocator<LLAlloc>::AllocateBlock(size_t size, size_t align, const void* replaced)
{
    if (size > kMaxSize || !NormaliseAlign(align))
        return nullptr;
    const size_t blockSize = size + align + kHeaderSize - 1;
    const int cacheClass = CacheClassOf(blockSize);
    if (cacheClass >= 0 && m_CacheCounts[cacheClass].load(std::memory_order_relaxed) != 0)
    {
        // A kept block: taken, registered and counted in one locked step.
        char* block;
        char* user;
        {
            OwnerBiasedLockGuard lock(m_Lock);
            block = TakeCachedBlock(cacheClass);
            if (block != nullptr)
            {
                user = PlaceInBlock(block, align); // a heap block is 16-byte aligned: never null here
                if (!m_Table.Add(user))
                {
                    KeepCachedBlock(block, cacheClass);
                    return nullptr; // no memory for the table's nodes
                }
                RegisterBlock(size, align, replaced);
            }
        }
        if (block != nullptr)
        {
            WriteHeader(user, block, size, align);
            return user;
        }
        // Taken by another thread meanwhile: from the heap as usual.
    }
    const size_t heapBytes = cacheClass >= 0 ? CacheClassBytes(cacheClass) : blockSize;
    char* block = static_cast<char*>(LLAlloc::Malloc(heapBytes));
    if (block == nullptr && ReleaseKeptBlocks())
        block = static_cast<char*>(LLAlloc::Malloc(heapBytes));
    if (block == nullptr)
        return nullptr;
    char* user = PlaceInBlock(block, align);
    bool registered = false;
    if (user != nullptr)
    {
        OwnerBiasedLockGuard lock(m_Lock);
        registered = m_Table.Add(user);
        if (registered)
            RegisterBlock(size, align, replaced);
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
    char* block;
    {
        OwnerBiasedLockGuard lock(m_Lock);
        if (!m_Table.Remove(p))
            return false; // not ours: never read its header nor hand it to the heap
        const BlockInfo info = ReadHeader(p);
        block = static_cast<char*>(p) - kHeaderSize - info.gap;
        if (unregister)
            RegisterDeallocation(info.size, info.align + kHeaderSize - 1);
        m_LiveBlocks.store(m_LiveBlocks.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        const int cacheClass = CacheClassOf(info.size + info.align + kHeaderSize - 1);
        if (cacheClass >= 0 && KeepCachedBlock(block, cacheClass))
            return true;
    }
    LLAlloc::Free(block);
    return true;
}

template <class LLAlloc>
void* ZentroDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t align)
{
    if (size == 0)
        return nullptr;
    if (char* user = AllocateFast<true>(size, align))
        return user;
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
    if (p != nullptr && !ReleaseKeptFast<true>(p))
        ReleaseBlock(p, true);
}

template <class LLAlloc>
bool ZentroDefaultAllocator<LLAlloc>::Contains(const void* p)
{
    if (m_LiveBlocks.load(std::memory_order_relaxed) == 0 || !AllocationOwnerTable<LLAlloc>::Fits(p))
        return false;
    OwnerBiasedLockGuard lock(m_Lock);
    return m_Table.Contains(p);
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetUsedBytes() const
{
    OwnerBiasedLockGuard lock(m_Lock);
    return m_UsedBytes;
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetUsedBytesWithOverhead() const
{
    OwnerBiasedLockGuard lock(m_Lock);
    return m_UsedBytes + m_OverheadBytes + m_Table.GetNodeBytes();
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetPeakUsedBytes() const
{
    OwnerBiasedLockGuard lock(m_Lock);
    return m_PeakUsedBytes;
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetOverheadBytes() const
{
    OwnerBiasedLockGuard lock(m_Lock);
    return m_OverheadBytes + m_Table.GetNodeBytes();
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetAllocationCount() const
{
    OwnerBiasedLockGuard lock(m_Lock);
    return m_NumAllocations;
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetCachedBytes() const
{
    OwnerBiasedLockGuard lock(m_Lock);
    return m_CachedBytes;
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetCachedBytesBound() const
{
    OwnerBiasedLockGuard lock(m_Lock);
    return CacheBound();
}
