#pragma once
// The general-purpose allocator over the low-level allocator. Each block carries an 8-byte header
// directly before the user pointer:
//   bytes 0-1  bit 0: an alignment gap word precedes the header; bits 1-15: size bits 0-14
//   bytes 2-3  size bits 15-30 (sizes are 31 bits; larger requests are refused)
//   bytes 4-5  low 16 bits of the owning allocator's index
//   bytes 6-7  bits 0-3: log2 of the alignment; bits 4-15: the marker 0x0DF
// A non-zero alignment gap (bytes between the low-level block start and the header) is stored in
// the uint16 just before the header. The allocator knows its pointers exactly through an owner
// table, so any pointer can be asked about. A spin lock guards a heap's statistics and table,
// taken once per allocation or release; the system heap calls run outside it. The home heap's
// lock is biased towards the thread that made the allocator (the main thread, for the memory
// manager's), which takes it without an atomic exchange while no other thread uses that heap.
//
// The other threads allocate from heaps of their own, one per heap slot (ThreadHeapSlot), each
// with its own lock, owner table, reuse lists and statistics, so that threads allocating at once
// (the loading thread, the job workers, the audio mixer beside the main thread) do not wait for
// one another: a slot heap's lock is biased towards its slot's holder. The allocator's own
// members are the home heap, which serves the thread that made it. A block is released into the
// heap whose table holds it, whichever thread releases it: the releasing thread's heap is asked
// first, then the others. The statistics are the sums over the heaps. With a single heap in use
// the peak is exact; with several it is the highest total seen when a heap reached a new peak of
// its own or when the totals were read (each heap's count read at its own moment).
//
// Released blocks of up to about 4 KB are kept for reuse in lists by size class (32-byte steps),
// so that a block freed and made again does not go through the system heap twice: taking or
// returning one is a list operation inside the locked step the allocation or release takes
// anyway. A heap's kept bytes are bounded by twice its peak of used bytes (at least 256 KB, at
// most 16 MB; twice, as a kept block is its class's full size with the header and alignment
// room): what it keeps stays in proportion to what it once had live, so a working set
// of blocks of some dozens of bytes and more that is released and made again (a level's objects,
// unloaded and loaded) comes back from the lists whole. When the system heap refuses a block,
// the kept blocks of every heap go back to it first. A block of a cached class is taken from the heap at its class's
// full size, so any block of the class fits any request of it. A kept block is free memory: it is
// in no statistic and the owner table does not know it.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "Runtime/Allocator/AllocationOwnerTable.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/ThreadHeapSlot.h"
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
          m_HeaderOwnerBits((uint64_t(m_AllocatorIndex & 0xFFFF) << 32) | (uint64_t(kMarker) << 52)),
          m_Maker(OwnerBiasedLock::ThreadAnchor()),
          m_Home(m_Maker)
    {
    }
    ~ZentroDefaultAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    // Releases the block when it is this allocator's: Contains and Deallocate in one locked step.
    bool DeallocateIfOwned(void* p);

    // The common allocation and release, inlined into the manager's entry points without any
    // call: a block of a kept size class whose address lies in the owner table's remembered
    // leaf, and the lock free at once. AllocateFast gives null and ReleaseKeptFast false, with
    // nothing changed, when the case does not apply; Allocate and DeallocateIfOwned then do the
    // whole work. The thread that made the allocator takes them in the home heap while its lock
    // is biased towards it, and the other threads allocate in their slots' heaps (once made)
    // while those are biased towards them, so that the manager's entry points have no call in
    // them.
    __attribute__((always_inline)) char* AllocateFast(size_t size, size_t align)
    {
        if (IsMaker())
            return AllocateFastIn<FastLock::kHomeBiased>(m_Home, nullptr, size, align);
        return AllocateFastInSlotHeap(size, align);
    }
    // A release on another thread tries its slot heap in the manager's out-of-line step
    // (ReleaseKeptFastInSlotHeap): inline here, it would cost the maker's release more than the
    // other threads gain.
    __attribute__((always_inline)) bool ReleaseKeptFast(void* p) { return ReleaseKeptFastIn<FastLock::kHomeBiased>(m_Home, nullptr, p); }
    // The other threads' halves of the two.
    __attribute__((always_inline)) char* AllocateFastInSlotHeap(size_t size, size_t align)
    {
        const void* me;
        Heap* heap = SlotHeapOfThread(me);
        return heap != nullptr ? AllocateFastIn<FastLock::kBiased>(*heap, me, size, align) : nullptr;
    }
    __attribute__((always_inline)) bool ReleaseKeptFastInSlotHeap(void* p)
    {
        const void* me;
        Heap* heap = SlotHeapOfThread(me);
        return heap != nullptr && ReleaseKeptFastIn<FastLock::kBiased>(*heap, me, p);
    }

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
    // A kept block's first bytes link it to the next of its class.
    struct CachedBlock
    {
        CachedBlock* next;
    };
    // One heap: the home heap (the allocator's own, for the thread that made it) or a slot's.
    struct Heap
    {
        explicit Heap(const void* owner) : lock(owner) {}
        mutable OwnerBiasedLock lock;
        AllocationOwnerTable<LLAlloc> table;
        // Changed under the lock; read without it to skip the lock when a class has nothing kept.
        std::atomic<CachedBlock*> cacheHeads[kCacheClasses] = {};
        size_t cachedBytes = 0;
        // The heap's statistics, changed under its lock. The used bytes and the allocation count
        // are read by any thread without it (the used bytes for the total that the peak follows,
        // the count so that a heap with no block answers Contains and releases at once), so they
        // change by a load and a store, not an atomic increment; the others are read under the
        // lock. A heap whose count is zero holds no block: a reallocation moves the old block's
        // count to the new one in the same heap before the old one leaves the table.
        std::atomic<size_t> usedBytes{0};
        size_t overheadBytes = 0;
        size_t peakUsedBytes = 0;
        std::atomic<size_t> allocationCount{0};
        // The bound on the kept bytes, from the peak (CacheBoundFor), set when the peak moves.
        size_t cacheBound = kCacheMinBytes;
    };

    // How a fast path takes a heap's lock: the home heap's biased way in, by the thread that made
    // the allocator (`me` is not used); a heap's biased way in for the holder of the token `me`;
    // or any way that needs no waiting.
    enum class FastLock
    {
        kHomeBiased,
        kBiased,
        kAny,
    };
    // The fast paths on a heap, with the caller's token for its lock.
    template <FastLock kLock>
    __attribute__((always_inline)) char* AllocateFastIn(Heap& heap, const void* me, size_t size, size_t align);
    template <FastLock kLock>
    __attribute__((always_inline)) bool ReleaseKeptFastIn(Heap& heap, const void* me, void* p);
    template <FastLock kLock>
    __attribute__((always_inline)) bool TryLockFast(Heap& heap, const void* me) const
    {
        if constexpr (kLock == FastLock::kHomeBiased)
            return IsMaker() && heap.lock.TryLockBiasedAsOwner();
        else if constexpr (kLock == FastLock::kBiased)
            return heap.lock.TryLockBiased(me);
        else
            return heap.lock.TryLock(me);
    }

    // Whether the calling thread made the allocator: the home heap's owner, found without reading
    // the home heap's lock, whose line that thread writes all the time.
    __attribute__((always_inline)) bool IsMaker() const { return OwnerBiasedLock::ThreadAnchor() == m_Maker; }
    // The calling thread's token for a heap's lock: the thread's own for the home heap, its
    // slot's for a slot heap (a thread of another slot is a guest there).
    const void* TokenFor(const Heap& heap) const
    {
        return &heap == &m_Home ? OwnerBiasedLock::ThreadAnchor() : ThreadHeapSlot::Peek().token;
    }
    // The heap the calling thread allocates from, made on the slot's first request, and the
    // thread's token for its lock. The home heap when the slot heap cannot be made.
    Heap& HeapForAllocation(const void*& me);
    // The heap the calling thread would allocate from, if it has been made (else null).
    Heap* HeapOfThread(const void*& me);
    // The calling thread's slot heap, if it has one (never for the maker), and its token.
    __attribute__((always_inline)) Heap* SlotHeapOfThread(const void*& me) const
    {
        const ThreadHeapSlot slot = ThreadHeapSlot::Peek();
        me = slot.token;
        if (slot.index < 0 || IsMaker())
            return nullptr;
        return m_SlotHeaps[slot.index].load(std::memory_order_acquire);
    }
    __attribute__((noinline)) Heap* MakeSlotHeap(int index);
    // Calls visit(heap) for the home heap and each slot heap made, until it answers true.
    template <class Visit>
    bool ForEachHeap(Visit visit) const;
    // Releases the block in a heap other than `skip`, whichever holds it; false when none does.
    __attribute__((noinline)) bool ReleaseInOtherHeaps(const Heap* skip, void* p);
    // The heap whose table holds the block, or null.
    Heap* HeapHolding(const void* p);

    // Under a heap's lock: the statistics of a block made or released there. True when the heap
    // reached a new peak while slot heaps exist: the caller then notes the total for the peak
    // (NoteTotalForPeak). The fast path leaves a block that raises the heap's peak to the slow
    // one, so that it keeps no call of its own: a reuse list's block seldom does, as it was freed.
    __attribute__((always_inline)) bool RegisterIn(Heap& heap, size_t size, size_t overhead)
    {
        const size_t used = heap.usedBytes.load(std::memory_order_relaxed) + size;
        heap.usedBytes.store(used, std::memory_order_relaxed);
        heap.overheadBytes += overhead;
        AddToCount(heap.allocationCount, 1);
        if (__builtin_expect(used <= heap.peakUsedBytes, 1))
            return false;
        heap.peakUsedBytes = used;
        heap.cacheBound = CacheBoundFor(used);
        return m_SlotHeapCount.load(std::memory_order_relaxed) != 0;
    }
    __attribute__((always_inline)) static void UnregisterIn(Heap& heap, size_t size, size_t overhead)
    {
        heap.usedBytes.store(heap.usedBytes.load(std::memory_order_relaxed) - size, std::memory_order_relaxed);
        heap.overheadBytes -= overhead;
        AddToCount(heap.allocationCount, -1);
    }
    // The fast path's statistics for a block that leaves the heap's used bytes at `used`, at most
    // its peak.
    __attribute__((always_inline)) static void RegisterBelowPeak(Heap& heap, size_t used, size_t overhead)
    {
        heap.usedBytes.store(used, std::memory_order_relaxed);
        heap.overheadBytes += overhead;
        AddToCount(heap.allocationCount, 1);
    }
    // A counter that only the lock holder changes and other threads may read.
    __attribute__((always_inline)) static void AddToCount(std::atomic<size_t>& count, size_t delta)
    {
        count.store(count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }
    // The used bytes of all heaps, also taken as a candidate for the peak.
    __attribute__((noinline, cold)) size_t NoteTotalForPeak() const;
    template <class Field>
    size_t SumOverHeaps(Field field) const;
    // The same with each heap's lock held while its field is read.
    template <class Field>
    size_t SumUnderLocks(Field field) const;

    // Rounds the alignment up to a power of two; false when it is larger than the header holds.
    static bool NormaliseAlign(size_t& align);
    // The user pointer inside a low-level block, or null when it is not 8-byte aligned (the
    // owner table's granule).
    static char* PlaceInBlock(char* block, size_t align);
    void WriteHeader(char* user, char* block, size_t size, size_t align) const;
    // Allocates a block and registers it; null on any failure, with nothing left behind. When it
    // replaces a block, the statistics move from that block to the new one at once.
    __attribute__((noinline)) char* AllocateBlock(Heap& heap, const void* me, size_t size, size_t align,
                                                  const void* replaced);
    // Under the lock: counts a new block (and moves the statistics off the block it replaces).
    // True when the total is to be noted for the peak (RegisterIn).
    bool RegisterBlock(Heap& heap, size_t size, size_t align, const void* replaced);
    // Takes a block out of the heap's owner table (and, unless already moved, out of the
    // statistics) and returns it to the low-level allocator. False when the heap does not hold it.
    __attribute__((noinline)) bool ReleaseBlock(Heap& heap, const void* me, void* p, bool unregister);

    // The reuse class of a low-level block of that many bytes, or -1 when such blocks are not kept.
    static int CacheClassOf(size_t blockSize)
    {
        return blockSize <= kCacheClasses * kCacheGranule ? static_cast<int>((blockSize - 1) / kCacheGranule) : -1;
    }
    static size_t CacheClassBytes(size_t cacheClass) { return (cacheClass + 1) * kCacheGranule; }
    // The bound on a heap's kept bytes for a peak of used bytes.
    static size_t CacheBoundFor(size_t peak)
    {
        return std::clamp(peak < kCacheMaxBytes ? 2 * peak : kCacheMaxBytes, kCacheMinBytes, kCacheMaxBytes);
    }
    // Under the heap's lock: its present bound, which follows its peak.
    static size_t CacheBound(const Heap& heap) { return heap.cacheBound; }
    // Under the lock: a kept block of the class (null when there is none), or keeping a block
    // (false when the byte bound is reached).
    // The unlock of a fast path: one store when only the biased way in was tried.
    template <FastLock kLock>
    __attribute__((always_inline)) static void Unlock(Heap& heap, const void* me)
    {
        if constexpr (kLock == FastLock::kAny)
            heap.lock.Unlock(me);
        else
            heap.lock.UnlockBiased();
    }
    __attribute__((always_inline)) static char* TakeCachedBlock(Heap& heap, size_t cacheClass);
    // TakeCachedBlock of the class's first block, already read.
    __attribute__((always_inline)) static void UnlinkCachedBlock(Heap& heap, size_t cacheClass, CachedBlock* block);
    __attribute__((always_inline)) static bool KeepCachedBlock(Heap& heap, char* block, size_t cacheClass);
    // Returns every heap's kept blocks to the system heap; false when none was kept. For a heap
    // that refuses a block: the memory kept for reuse goes back before the request fails.
    __attribute__((noinline, cold)) bool ReleaseKeptBlocks();
    static void FreeCachedBlocks(Heap& heap);

    // Read by every thread on every request, and seldom written: kept off the cache lines that
    // the home heap's thread writes all the time (a 64-byte gap on either side of the home heap).
    // The header's owner index and marker, the same in every block.
    const uint64_t m_HeaderOwnerBits;
    // The thread that made the allocator, which the home heap serves.
    const void* const m_Maker;
    // The slot heaps, made on their slot's first request and kept until the allocator goes.
    std::atomic<Heap*> m_SlotHeaps[ThreadHeapSlot::kCount] = {};
    std::atomic<int> m_SlotHeapCount{0};
    char m_GapBeforeHome[64];
    Heap m_Home;
    char m_GapAfterHome[64];
    // The highest total of used bytes seen while slot heaps exist.
    mutable std::atomic<size_t> m_TotalPeak{0};
};

template <class LLAlloc>
void ZentroDefaultAllocator<LLAlloc>::FreeCachedBlocks(Heap& heap)
{
    for (int cacheClass = 0; cacheClass < kCacheClasses; ++cacheClass)
        while (char* block = TakeCachedBlock(heap, cacheClass))
            LLAlloc::Free(block);
}

template <class LLAlloc>
ZentroDefaultAllocator<LLAlloc>::~ZentroDefaultAllocator()
{
    FreeCachedBlocks(m_Home);
    for (std::atomic<Heap*>& slot : m_SlotHeaps)
        if (Heap* heap = slot.load(std::memory_order_acquire))
        {
            FreeCachedBlocks(*heap);
            heap->~Heap();
            free(heap);
        }
}

template <class LLAlloc>
typename ZentroDefaultAllocator<LLAlloc>::Heap* ZentroDefaultAllocator<LLAlloc>::MakeSlotHeap(int index)
{
    // From the system heap, not LLAlloc: a heap's own record is no block of this allocator. Its
    // lock is biased towards the slot's token, whichever thread makes it.
    constexpr size_t kLine = 64;
    void* memory = aligned_alloc(kLine, (sizeof(Heap) + kLine - 1) / kLine * kLine);
    if (memory == nullptr)
        return nullptr;
    Heap* made = new (memory) Heap(ThreadHeapSlot::TokenOf(index));
    Heap* expected = nullptr;
    if (m_SlotHeaps[index].compare_exchange_strong(expected, made, std::memory_order_acq_rel))
    {
        m_SlotHeapCount.fetch_add(1, std::memory_order_relaxed);
        return made;
    }
    made->~Heap(); // a thread sharing the slot made it first
    free(made);
    return expected;
}

template <class LLAlloc>
typename ZentroDefaultAllocator<LLAlloc>::Heap& ZentroDefaultAllocator<LLAlloc>::HeapForAllocation(const void*& me)
{
    me = OwnerBiasedLock::ThreadAnchor();
    if (me == m_Maker)
        return m_Home;
    const ThreadHeapSlot slot = ThreadHeapSlot::Current();
    Heap* heap = m_SlotHeaps[slot.index].load(std::memory_order_acquire);
    if (heap == nullptr && (heap = MakeSlotHeap(slot.index)) == nullptr)
        return m_Home;
    me = slot.token;
    return *heap;
}

template <class LLAlloc>
typename ZentroDefaultAllocator<LLAlloc>::Heap* ZentroDefaultAllocator<LLAlloc>::HeapOfThread(const void*& me)
{
    me = OwnerBiasedLock::ThreadAnchor();
    if (me == m_Maker)
        return &m_Home;
    const ThreadHeapSlot slot = ThreadHeapSlot::Peek();
    if (slot.index < 0)
        return nullptr;
    me = slot.token;
    return m_SlotHeaps[slot.index].load(std::memory_order_acquire);
}

template <class LLAlloc>
template <class Visit>
bool ZentroDefaultAllocator<LLAlloc>::ForEachHeap(Visit visit) const
{
    if (visit(const_cast<Heap&>(m_Home)))
        return true;
    if (m_SlotHeapCount.load(std::memory_order_acquire) == 0)
        return false;
    for (const std::atomic<Heap*>& slot : m_SlotHeaps)
        if (Heap* heap = slot.load(std::memory_order_acquire); heap != nullptr && visit(*heap))
            return true;
    return false;
}

template <class LLAlloc>
template <class Field>
size_t ZentroDefaultAllocator<LLAlloc>::SumOverHeaps(Field field) const
{
    size_t sum = 0;
    ForEachHeap([&](Heap& heap) {
        sum += field(heap);
        return false;
    });
    return sum;
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::NoteTotalForPeak() const
{
    const size_t total = SumOverHeaps([](Heap& heap) { return heap.usedBytes.load(std::memory_order_relaxed); });
    size_t peak = m_TotalPeak.load(std::memory_order_relaxed);
    while (total > peak && !m_TotalPeak.compare_exchange_weak(peak, total, std::memory_order_relaxed))
    {
    }
    return total;
}

template <class LLAlloc>
inline char* ZentroDefaultAllocator<LLAlloc>::TakeCachedBlock(Heap& heap, size_t cacheClass)
{
    CachedBlock* block = heap.cacheHeads[cacheClass].load(std::memory_order_relaxed);
    if (block == nullptr)
        return nullptr;
    UnlinkCachedBlock(heap, cacheClass, block);
    return reinterpret_cast<char*>(block);
}

template <class LLAlloc>
inline void ZentroDefaultAllocator<LLAlloc>::UnlinkCachedBlock(Heap& heap, size_t cacheClass, CachedBlock* block)
{
    heap.cacheHeads[cacheClass].store(block->next, std::memory_order_relaxed);
    heap.cachedBytes -= CacheClassBytes(cacheClass);
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, CacheClassBytes(cacheClass));
#endif
}

template <class LLAlloc>
inline bool ZentroDefaultAllocator<LLAlloc>::KeepCachedBlock(Heap& heap, char* block, size_t cacheClass)
{
    if (heap.cachedBytes + CacheClassBytes(cacheClass) > CacheBound(heap))
        return false;
    CachedBlock* kept = reinterpret_cast<CachedBlock*>(block);
    kept->next = heap.cacheHeads[cacheClass].load(std::memory_order_relaxed);
    heap.cacheHeads[cacheClass].store(kept, std::memory_order_relaxed);
    heap.cachedBytes += CacheClassBytes(cacheClass);
#if defined(__SANITIZE_ADDRESS__)
    // A use of the released block past the link is still caught.
    ASAN_POISON_MEMORY_REGION(block + sizeof(CachedBlock), CacheClassBytes(cacheClass) - sizeof(CachedBlock));
#endif
    return true;
}

template <class LLAlloc>
bool ZentroDefaultAllocator<LLAlloc>::ReleaseKeptBlocks()
{
    bool released = false;
    ForEachHeap([&](Heap& heap) {
        // The lists are detached under the lock and freed outside it.
        CachedBlock* heads[kCacheClasses];
        {
            OwnerBiasedLockGuard lock(heap.lock, TokenFor(heap));
            if (heap.cachedBytes == 0)
                return false;
            for (int cacheClass = 0; cacheClass < kCacheClasses; ++cacheClass)
            {
                heads[cacheClass] = heap.cacheHeads[cacheClass].load(std::memory_order_relaxed);
                heap.cacheHeads[cacheClass].store(nullptr, std::memory_order_relaxed);
            }
            heap.cachedBytes = 0;
        }
        released = true;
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
        return false;
    });
    return released;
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
    // The four uint16 fields in one little-endian word (fields 0 to 3 from the low bits up): the
    // size's bits 0-14 above the gap flag and bits 15-30 in the next field make the low 32 bits
    // the size shifted up by one below the flag.
    const uint64_t header = (gap != 0 ? 1 : 0) | (uint64_t(size) << 1) | m_HeaderOwnerBits | (log2Align << 48);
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
    info.size = static_cast<uint32_t>(header) >> 1;
    size_t gap = 0;
    if (header & 1)
    {
        typedef uint16_t __attribute__((may_alias, aligned(1))) AliasedGapWord;
        gap = *reinterpret_cast<const AliasedGapWord*>(user - kHeaderSize - sizeof(uint16_t));
    }
    info.gap = gap;
    info.align = size_t(1) << ((header >> 48) & 0xF);
    info.allocatorIndex = static_cast<uint16_t>(header >> 32);
    info.hasMarker = (header >> 52) == kMarker;
    return info;
}

template <class LLAlloc>
template <typename ZentroDefaultAllocator<LLAlloc>::FastLock kLock>
inline char* ZentroDefaultAllocator<LLAlloc>::AllocateFastIn(Heap& heap, const void* me, size_t size, size_t align)
{
    // A power-of-two alignment and a size class that is kept (which bounds the size too).
    if ((align & (align - 1)) != 0 || align == 0 || align > kMaxAlign)
        return nullptr;
    const size_t blockSize = size + align + kHeaderSize - 1;
    if (blockSize > kCacheClasses * kCacheGranule)
        return nullptr;
    const size_t cacheClass = (blockSize - 1) / kCacheGranule;
    // Through the full lock, an empty list is not worth taking it for; the biased lock costs less
    // than the test, and an empty list is found under it anyway.
    if (kLock == FastLock::kAny && heap.cacheHeads[cacheClass].load(std::memory_order_relaxed) == nullptr)
        return nullptr;
    if (!TryLockFast<kLock>(heap, me))
        return nullptr;
    CachedBlock* kept = heap.cacheHeads[cacheClass].load(std::memory_order_relaxed);
    // A heap block is 16-byte aligned, so the user pointer is 8-byte aligned for any alignment
    // (which spares the owner table its test of the granule).
    const uintptr_t userAddress = reinterpret_cast<uintptr_t>(__builtin_assume_aligned(
        reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(kept) + kHeaderSize + align - 1) & ~uintptr_t(align - 1)),
        kHeaderSize));
    const size_t used = heap.usedBytes.load(std::memory_order_relaxed) + size;
    if (kept == nullptr || used > heap.peakUsedBytes ||
        !heap.table.AddInRememberedLeaf(reinterpret_cast<void*>(userAddress)))
    {
        Unlock<kLock>(heap, me);
        return nullptr;
    }
    char* block = reinterpret_cast<char*>(kept);
    char* user = reinterpret_cast<char*>(userAddress);
    UnlinkCachedBlock(heap, cacheClass, kept);
    RegisterBelowPeak(heap, used, align + kHeaderSize - 1);
    Unlock<kLock>(heap, me);
    WriteHeader(user, block, size, align);
    return user;
}

template <class LLAlloc>
template <typename ZentroDefaultAllocator<LLAlloc>::FastLock kLock>
inline bool ZentroDefaultAllocator<LLAlloc>::ReleaseKeptFastIn(Heap& heap, const void* me, void* p)
{
    if (!TryLockFast<kLock>(heap, me))
        return false;
    bool released = false;
    const auto entry = heap.table.FindRemovableInRememberedLeaf(p);
    if (entry.leaf != nullptr)
    {
        // Registered, so the header is this allocator's.
        const BlockInfo info = ReadHeader(p);
        const size_t blockSize = info.size + info.align + kHeaderSize - 1;
        if (blockSize <= kCacheClasses * kCacheGranule &&
            KeepCachedBlock(heap, static_cast<char*>(p) - kHeaderSize - info.gap, (blockSize - 1) / kCacheGranule))
        {
            heap.table.RemoveFromRememberedLeaf(entry);
            UnregisterIn(heap, info.size, info.align + kHeaderSize - 1);
            released = true;
        }
    }
    Unlock<kLock>(heap, me);
    return released;
}

template <class LLAlloc>
bool ZentroDefaultAllocator<LLAlloc>::RegisterBlock(Heap& heap, size_t size, size_t align, const void* replaced)
{
    if (replaced != nullptr)
    {
        const BlockInfo old = ReadHeader(replaced);
        UnregisterIn(heap, old.size, old.align + kHeaderSize - 1);
    }
    return RegisterIn(heap, size, align + kHeaderSize - 1);
}

template <class LLAlloc>
char* ZentroDefaultAllocator<LLAlloc>::AllocateBlock(Heap& heap, const void* me, size_t size, size_t align, const void* replaced)
{
    if (size > kMaxSize || !NormaliseAlign(align))
        return nullptr;
    const size_t blockSize = size + align + kHeaderSize - 1;
    const int cacheClass = CacheClassOf(blockSize);
    bool notePeak = false;
    if (cacheClass >= 0 && heap.cacheHeads[cacheClass].load(std::memory_order_relaxed) != nullptr)
    {
        // A kept block: taken, registered and counted in one locked step.
        char* block;
        char* user;
        {
            OwnerBiasedLockGuard lock(heap.lock, me);
            block = TakeCachedBlock(heap, cacheClass);
            if (block != nullptr)
            {
                user = PlaceInBlock(block, align); // a heap block is 16-byte aligned: never null here
                if (!heap.table.Add(user))
                {
                    KeepCachedBlock(heap, block, cacheClass);
                    return nullptr; // no memory for the table's nodes
                }
                notePeak = RegisterBlock(heap, size, align, replaced);
            }
        }
        if (block != nullptr)
        {
            WriteHeader(user, block, size, align);
            if (notePeak)
                NoteTotalForPeak();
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
        OwnerBiasedLockGuard lock(heap.lock, me);
        registered = heap.table.Add(user);
        if (registered)
            notePeak = RegisterBlock(heap, size, align, replaced);
    }
    if (!registered)
    {
        // An address the owner table cannot hold, or no memory for its nodes: refuse the block
        // rather than hand out a pointer that could not be found again.
        LLAlloc::Free(block);
        return nullptr;
    }
    WriteHeader(user, block, size, align);
    if (notePeak)
        NoteTotalForPeak();
    return user;
}

template <class LLAlloc>
bool ZentroDefaultAllocator<LLAlloc>::ReleaseBlock(Heap& heap, const void* me, void* p, bool unregister)
{
    char* block;
    {
        OwnerBiasedLockGuard lock(heap.lock, me);
        if (!heap.table.Remove(p))
            return false; // not this heap's: never read its header nor hand it to the system heap
        const BlockInfo info = ReadHeader(p);
        block = static_cast<char*>(p) - kHeaderSize - info.gap;
        if (unregister)
            UnregisterIn(heap, info.size, info.align + kHeaderSize - 1);
        const int cacheClass = CacheClassOf(info.size + info.align + kHeaderSize - 1);
        if (cacheClass >= 0 && KeepCachedBlock(heap, block, cacheClass))
            return true;
    }
    LLAlloc::Free(block);
    return true;
}

template <class LLAlloc>
bool ZentroDefaultAllocator<LLAlloc>::ReleaseInOtherHeaps(const Heap* skip, void* p)
{
    if (!AllocationOwnerTable<LLAlloc>::Fits(p))
        return false;
    return ForEachHeap([&](Heap& heap) {
        return &heap != skip && heap.allocationCount.load(std::memory_order_relaxed) != 0 &&
               ReleaseBlock(heap, TokenFor(heap), p, true);
    });
}

template <class LLAlloc>
typename ZentroDefaultAllocator<LLAlloc>::Heap* ZentroDefaultAllocator<LLAlloc>::HeapHolding(const void* p)
{
    if (!AllocationOwnerTable<LLAlloc>::Fits(p))
        return nullptr;
    Heap* holding = nullptr;
    ForEachHeap([&](Heap& heap) {
        if (heap.allocationCount.load(std::memory_order_relaxed) == 0)
            return false;
        OwnerBiasedLockGuard lock(heap.lock, TokenFor(heap));
        if (heap.table.Contains(p))
            holding = &heap;
        return holding != nullptr;
    });
    return holding;
}

template <class LLAlloc>
void* ZentroDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t align)
{
    if (size == 0)
        return nullptr;
    const void* me;
    Heap& heap = HeapForAllocation(me);
    if (char* user = AllocateFastIn<FastLock::kAny>(heap, me, size, align))
        return user;
    return AllocateBlock(heap, me, size, align, nullptr);
}

template <class LLAlloc>
void* ZentroDefaultAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    // The new block is made and registered before the old one is released, so a failure at any
    // step leaves the old block intact and owned. Copying min(old, new) bytes to the new user
    // pointer covers a change of alignment gap as well. It is made in the heap that holds the old
    // block, so that the statistics move within one heap.
    const size_t oldSize = ReadHeader(p).size;
    const void* me;
    Heap* heap = HeapHolding(p);
    if (heap != nullptr)
        me = TokenFor(*heap);
    else
        heap = &HeapForAllocation(me);
    char* user = AllocateBlock(*heap, me, size, align, p);
    if (user == nullptr)
        return nullptr;
    memcpy(user, p, std::min(size, oldSize));
    ReleaseBlock(*heap, me, p, false);
    return user;
}

template <class LLAlloc>
bool ZentroDefaultAllocator<LLAlloc>::DeallocateIfOwned(void* p)
{
    if (p == nullptr)
        return false;
    const void* me;
    Heap* heap = HeapOfThread(me);
    if (heap != nullptr && (ReleaseKeptFastIn<FastLock::kAny>(*heap, me, p) || ReleaseBlock(*heap, me, p, true)))
        return true;
    return ReleaseInOtherHeaps(heap, p);
}

template <class LLAlloc>
void ZentroDefaultAllocator<LLAlloc>::Deallocate(void* p)
{
    DeallocateIfOwned(p);
}

template <class LLAlloc>
bool ZentroDefaultAllocator<LLAlloc>::Contains(const void* p)
{
    return HeapHolding(p) != nullptr;
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetUsedBytes() const
{
    if (m_SlotHeapCount.load(std::memory_order_acquire) == 0)
        return m_Home.usedBytes.load(std::memory_order_relaxed);
    return NoteTotalForPeak();
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetUsedBytesWithOverhead() const
{
    return GetUsedBytes() + GetOverheadBytes();
}

template <class LLAlloc>
template <class Field>
size_t ZentroDefaultAllocator<LLAlloc>::SumUnderLocks(Field field) const
{
    return SumOverHeaps([&](Heap& heap) {
        OwnerBiasedLockGuard lock(heap.lock, TokenFor(heap));
        return field(heap);
    });
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetPeakUsedBytes() const
{
    OwnerBiasedLockGuard lock(m_Home.lock, TokenFor(m_Home));
    const size_t home = m_Home.peakUsedBytes;
    if (m_SlotHeapCount.load(std::memory_order_acquire) == 0)
        return home;
    NoteTotalForPeak();
    return std::max(home, m_TotalPeak.load(std::memory_order_relaxed));
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetOverheadBytes() const
{
    return SumUnderLocks([](Heap& heap) { return heap.overheadBytes + heap.table.GetNodeBytes(); });
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetAllocationCount() const
{
    return SumUnderLocks([](Heap& heap) { return heap.allocationCount.load(std::memory_order_relaxed); });
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetCachedBytes() const
{
    return SumUnderLocks([](Heap& heap) { return heap.cachedBytes; });
}

template <class LLAlloc>
size_t ZentroDefaultAllocator<LLAlloc>::GetCachedBytesBound() const
{
    return SumUnderLocks([](Heap& heap) { return CacheBound(heap); });
}
