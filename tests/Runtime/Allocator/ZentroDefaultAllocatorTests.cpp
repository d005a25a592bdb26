#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/ZentroDefaultAllocator.h"

namespace
{
using DefaultAllocator = ZentroDefaultAllocator<LowLevelAllocator>;
using Table = AllocationOwnerTable<LowLevelAllocator>;
constexpr size_t kFullPathBytes = Table::kInteriorLevels * Table::kNodeSize + Table::kLeafSize;

// An allocator without live blocks counts only its owner tables' remembered paths as overhead:
// for each heap that was used (the home heap and one per other thread's slot), the path of the
// last leaf reached and at most as many more as the table remembers (the system heap decides how
// many leaves its blocks shared).
void ExpectOnlyRememberedPathsRemain(const DefaultAllocator& allocator, size_t heapsUsed = 1)
{
    EXPECT_GE(allocator.GetOverheadBytes(), heapsUsed * kFullPathBytes);
    EXPECT_LE(allocator.GetOverheadBytes(), heapsUsed * Table::kRememberedLeaves * kFullPathBytes);
}

struct HeaderCase
{
    size_t size;
    size_t align;
};

TEST(ZentroDefaultAllocator, HeaderRoundTrip)
{
    DefaultAllocator allocator("test");
    const HeaderCase cases[] = {{1, 4},      {100, 4},     {7, 8},         {32767, 16},    {32768, 16},
                                {65537, 32}, {1000, 64},   {(1u << 20) + 3, 64}, {3000017, 16}, {40, 4096}};
    for (const HeaderCase& c : cases)
    {
        char* p = static_cast<char*>(allocator.Allocate(c.size, c.align));
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u) << c.size << " @" << c.align;
        EXPECT_EQ(allocator.GetPtrSize(p), c.size);
        EXPECT_EQ(allocator.GetBlockStart(p), p);
        const DefaultAllocator::BlockInfo info = DefaultAllocator::ReadHeader(p);
        EXPECT_TRUE(info.hasMarker);
        EXPECT_EQ(info.align, c.align);
        EXPECT_EQ(info.allocatorIndex, allocator.GetAllocatorIndex() & 0xFFFF);
        // The documented fields, as the bytes before the block hold them.
        uint16_t fields[4];
        memcpy(fields, p - DefaultAllocator::kHeaderSize, sizeof(fields));
        EXPECT_EQ(fields[0] >> 1, c.size & 0x7FFF) << c.size;
        EXPECT_EQ(fields[1], c.size >> 15) << c.size;
        EXPECT_EQ(fields[0] & 1, info.gap != 0 ? 1 : 0) << c.size;
        EXPECT_EQ(fields[3] >> 4, DefaultAllocator::kMarker) << c.size;
        // The header follows the gap: the low-level block starts gap + 8 bytes before the pointer.
        const char* block = p - DefaultAllocator::kHeaderSize - info.gap;
        EXPECT_LT(info.gap, c.align);
        EXPECT_GE(LowLevelAllocator::GetSize(block), c.size + c.align + 7);
        if (c.align <= 8)
        {
            EXPECT_EQ(info.gap, 0u);
        }
        memset(p, 0xAB, c.size); // the whole requested size is usable
        EXPECT_TRUE(allocator.Contains(p));
        allocator.Deallocate(p);
        EXPECT_FALSE(allocator.Contains(p));
    }
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST(ZentroDefaultAllocator, RefusesWhatTheHeaderCannotHold)
{
    DefaultAllocator allocator("test");
    EXPECT_EQ(allocator.Allocate(0, 16), nullptr);
    EXPECT_EQ(allocator.Allocate(size_t(1) << 31, 16), nullptr);
    EXPECT_EQ(allocator.Allocate(~size_t(0) - 8, 16), nullptr);
    EXPECT_EQ(allocator.Allocate(16, size_t(1) << 16), nullptr);
    void* p = allocator.Allocate(16, 16);
    EXPECT_EQ(allocator.Reallocate(p, size_t(1) << 31, 16), nullptr);
    EXPECT_EQ(allocator.GetPtrSize(p), 16u); // the failed reallocation left the block alone
    EXPECT_TRUE(allocator.Contains(p));
    allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST(ZentroDefaultAllocator, Statistics)
{
    DefaultAllocator allocator("test");
    void* a = allocator.Allocate(10, 16);
    void* b = allocator.Allocate(20, 4);
    void* c = allocator.Allocate(30, 64);
    EXPECT_EQ(allocator.GetUsedBytes(), 60u);
    EXPECT_EQ(allocator.GetAllocationCount(), 3u);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 60u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    // Each block counts align + 7 bytes; the owner table's nodes count too.
    const size_t blockOverhead = (16 + 7) + (4 + 7) + (64 + 7);
    EXPECT_GE(allocator.GetOverheadBytes(), blockOverhead + kFullPathBytes);
    EXPECT_EQ(allocator.GetUsedBytesWithOverhead(), allocator.GetUsedBytes() + allocator.GetOverheadBytes());

    allocator.Deallocate(b);
    EXPECT_EQ(allocator.GetUsedBytes(), 40u);
    EXPECT_EQ(allocator.GetAllocationCount(), 2u);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 60u);
    a = allocator.Reallocate(a, 100, 16);
    EXPECT_EQ(allocator.GetUsedBytes(), 130u);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 130u);
    EXPECT_EQ(allocator.GetAllocationCount(), 2u);
    allocator.Deallocate(a);
    allocator.Deallocate(c);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    ExpectOnlyRememberedPathsRemain(allocator);
}

TEST(ZentroDefaultAllocator, ReallocateAcrossAlignmentGapsKeepsData)
{
    DefaultAllocator allocator("test");
    const HeaderCase steps[] = {{100, 4}, {200, 64}, {50, 16}, {5000, 128}, {40000, 8}, {64, 4096}, {10, 4}};
    unsigned char* p = nullptr;
    size_t size = 0;
    for (const HeaderCase& step : steps)
    {
        unsigned char* q = static_cast<unsigned char*>(allocator.Reallocate(p, step.size, step.align));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % step.align, 0u);
        EXPECT_EQ(allocator.GetPtrSize(q), step.size);
        for (size_t i = 0; i < std::min(size, step.size); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << "byte " << i << " after " << step.size;
        for (size_t i = 0; i < step.size; ++i)
            q[i] = static_cast<unsigned char>(i * 7 + 1);
        if (p != nullptr && p != q)
        {
            EXPECT_FALSE(allocator.Contains(p));
        }
        EXPECT_TRUE(allocator.Contains(q));
        p = q;
        size = step.size;
    }
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    allocator.Deallocate(p);
}

TEST(ZentroDefaultAllocator, ContainsOnlyItsOwnPointers)
{
    DefaultAllocator first("first");
    DefaultAllocator second("second");
    void* a = first.Allocate(64, 16);
    void* b = second.Allocate(64, 16);
    void* m = calloc(1, 64); // zeroed, or GCC 12 at -O1 warns that Contains reads it uninitialised
    int onStack = 0;
    EXPECT_TRUE(first.Contains(a));
    EXPECT_FALSE(first.Contains(b));
    EXPECT_FALSE(first.Contains(m));
    EXPECT_FALSE(first.Contains(&onStack));
    EXPECT_FALSE(first.Contains(static_cast<char*>(a) + 8)); // interior pointers are not blocks
    EXPECT_TRUE(second.Contains(b));
    EXPECT_FALSE(second.Contains(a));
    first.Deallocate(b); // not its block: ignored
    EXPECT_TRUE(second.Contains(b));
    first.Deallocate(a);
    second.Deallocate(b);
    free(m);
}

// Heap blocks (brk area) and large mapped blocks lie at very different high address bits.
TEST(ZentroDefaultAllocator, ManyBlocksAtDifferentHighBitsRandomFreeOrder)
{
    DefaultAllocator allocator("test");
    std::mt19937 random(7);
    std::vector<void*> blocks;
    uintptr_t lowest = UINTPTR_MAX, highest = 0;
    for (int i = 0; i < 3000; ++i)
    {
        // Blocks above the heap's largest mapping threshold (32 MB) are always mapped apart.
        const size_t size = (i % 600 == 0) ? (40u << 20) + random() % 4096 : 1 + random() % 600;
        const size_t align = size_t(4) << (random() % 5);
        void* p = allocator.Allocate(size, align);
        ASSERT_NE(p, nullptr);
        blocks.push_back(p);
        lowest = std::min(lowest, reinterpret_cast<uintptr_t>(p));
        highest = std::max(highest, reinterpret_cast<uintptr_t>(p));
    }
    EXPECT_NE(lowest >> 32, highest >> 32) << "expected blocks across distant address ranges";
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        ASSERT_TRUE(allocator.Contains(blocks[i]));
        allocator.Deallocate(blocks[i]);
        if (i % 500 == 0)
        {
            for (size_t j = i + 1; j < blocks.size(); ++j)
                ASSERT_TRUE(allocator.Contains(blocks[j]));
        }
    }
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    ExpectOnlyRememberedPathsRemain(allocator);
}

// Released blocks are kept for reuse: a kept block is no longer owned, the statistics count only
// live blocks, a reused block gets a fresh header, and the kept bytes stay within their bound.
TEST(ZentroDefaultAllocator, KeptBlocksAreReusedWithExactStatistics)
{
    DefaultAllocator allocator("test");
    struct ReuseCase
    {
        size_t size;
        size_t align;
    };
    const ReuseCase cases[] = {{16, 16}, {24, 4}, {100, 64}, {4096, 16}, {4096 + 40, 16}, {5000, 16}};
    for (const ReuseCase& c : cases)
    {
        std::vector<void*> blocks;
        for (int i = 0; i < 40; ++i)
            blocks.push_back(allocator.Allocate(c.size, c.align));
        EXPECT_EQ(allocator.GetUsedBytes(), 40 * c.size) << c.size;
        EXPECT_GE(allocator.GetPeakUsedBytes(), 40 * c.size);
        for (void* p : blocks)
            allocator.Deallocate(p);
        EXPECT_EQ(allocator.GetUsedBytes(), 0u) << c.size;
        EXPECT_EQ(allocator.GetAllocationCount(), 0u) << c.size;
        for (void* p : blocks)
            EXPECT_FALSE(allocator.Contains(p)) << c.size;
        EXPECT_LE(allocator.GetCachedBytes(), allocator.GetCachedBytesBound());

        // Made again: the kept blocks come back, owned, with this request's header.
        for (int i = 0; i < 40; ++i)
        {
            char* p = static_cast<char*>(allocator.Allocate(c.size / 2 + 1, c.align));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u);
            EXPECT_TRUE(allocator.Contains(p));
            EXPECT_EQ(allocator.GetPtrSize(p), c.size / 2 + 1);
            memset(p, 0x3C, c.size / 2 + 1);
            blocks[i] = p;
        }
        EXPECT_EQ(allocator.GetUsedBytes(), 40 * (c.size / 2 + 1));
        EXPECT_EQ(allocator.GetAllocationCount(), 40u);
        for (void* p : blocks)
            EXPECT_TRUE(allocator.DeallocateIfOwned(p));
        for (void* p : blocks)
            EXPECT_FALSE(allocator.DeallocateIfOwned(p)); // kept, not owned: not released twice
    }
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 40u * 5000u);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_LE(allocator.GetCachedBytes(), allocator.GetCachedBytesBound());
    ExpectOnlyRememberedPathsRemain(allocator); // kept blocks are no overhead
}

// The kept bytes follow the peak of used bytes: a working set larger than the smallest bound that
// is released whole comes back whole from the lists (the same addresses, owned again, exact
// statistics), and the kept bytes stop at twice the peak.
TEST(ZentroDefaultAllocator, AReleasedWorkingSetComesBackWholeWithinItsBound)
{
    DefaultAllocator allocator("test");
    EXPECT_EQ(allocator.GetCachedBytesBound(), DefaultAllocator::kCacheMinBytes);
    constexpr size_t kBlocks = 6000;
    constexpr size_t kSize = 200;
    std::vector<void*> blocks;
    for (size_t i = 0; i < kBlocks; ++i)
        blocks.push_back(allocator.Allocate(kSize, 16));
    EXPECT_EQ(allocator.GetPeakUsedBytes(), kBlocks * kSize);
    EXPECT_EQ(allocator.GetCachedBytesBound(), 2 * kBlocks * kSize);
    const std::set<void*> released(blocks.begin(), blocks.end());
    for (void* p : blocks)
        allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_LE(allocator.GetCachedBytes(), allocator.GetCachedBytesBound());
    EXPECT_GT(allocator.GetCachedBytes(), DefaultAllocator::kCacheMinBytes);

    for (size_t i = 0; i < kBlocks; ++i)
    {
        blocks[i] = allocator.Allocate(kSize, 16);
        ASSERT_EQ(released.count(blocks[i]), 1u) << "block " << i << " did not come from the kept lists";
        ASSERT_TRUE(allocator.Contains(blocks[i]));
    }
    EXPECT_EQ(allocator.GetCachedBytes(), 0u);
    EXPECT_EQ(allocator.GetUsedBytes(), kBlocks * kSize);
    EXPECT_EQ(allocator.GetAllocationCount(), kBlocks);

    for (void* p : blocks)
        allocator.Deallocate(p);

    // Blocks of 16 bytes take 64 in their class: released whole, they fill the bound and the rest
    // go back to the heap.
    DefaultAllocator small("small");
    std::vector<void*> smallBlocks;
    for (size_t i = 0; i < 20000; ++i)
        smallBlocks.push_back(small.Allocate(16, 16));
    for (void* p : smallBlocks)
        small.Deallocate(p);
    EXPECT_EQ(small.GetCachedBytesBound(), 2 * 20000 * 16u);
    EXPECT_LE(small.GetCachedBytes(), small.GetCachedBytesBound());
    EXPECT_GT(small.GetCachedBytes(), small.GetCachedBytesBound() - 64);
    EXPECT_EQ(small.GetUsedBytes(), 0u);
    EXPECT_EQ(small.GetAllocationCount(), 0u);
    for (void* p : smallBlocks)
        EXPECT_FALSE(small.Contains(p));
}

// A low-level allocator whose blocks or table nodes can be made to fail or to lie out of reach.
struct ScriptedLowLevel
{
    static inline bool s_FailNodes = false;
    static inline bool s_UnreachableBlocks = false;
    static inline int s_BlocksFreed = 0;
    static inline int s_MallocsToRefuse = 0;
    static void* Malloc(size_t size)
    {
        if (s_MallocsToRefuse > 0)
        {
            --s_MallocsToRefuse;
            return nullptr;
        }
        return s_UnreachableBlocks ? reinterpret_cast<void*>((uintptr_t(1) << 48) + 16) : LowLevelAllocator::Malloc(size);
    }
    static void* Calloc(size_t count, size_t size)
    {
        return s_FailNodes ? nullptr : LowLevelAllocator::Calloc(count, size);
    }
    static void Free(void* p)
    {
        ++s_BlocksFreed;
        if (reinterpret_cast<uintptr_t>(p) >> 48 == 0)
            LowLevelAllocator::Free(p);
    }
};

// A heap that refuses a block gets the kept blocks back before the request fails; with nothing
// kept, the request fails at once and nothing changes.
TEST(ZentroDefaultAllocator, AHeapThatRefusesABlockGetsTheKeptBlocksBackFirst)
{
    ZentroDefaultAllocator<ScriptedLowLevel> allocator("test");
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(allocator.Allocate(100, 16));
    for (void* p : blocks)
        allocator.Deallocate(p);
    ASSERT_GT(allocator.GetCachedBytes(), 0u);

    ScriptedLowLevel::s_BlocksFreed = 0;
    ScriptedLowLevel::s_MallocsToRefuse = 1;
    void* large = allocator.Allocate(8000, 16); // no kept class: from the heap, refused once
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(ScriptedLowLevel::s_MallocsToRefuse, 0);
    EXPECT_EQ(ScriptedLowLevel::s_BlocksFreed, 100);
    EXPECT_EQ(allocator.GetCachedBytes(), 0u);
    EXPECT_TRUE(allocator.Contains(large));
    EXPECT_EQ(allocator.GetUsedBytes(), 8000u);
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    // The kept lists are empty and whole again: a released block is kept and comes back.
    void* small = allocator.Allocate(100, 16);
    allocator.Deallocate(small);
    EXPECT_GT(allocator.GetCachedBytes(), 0u);
    EXPECT_EQ(allocator.Allocate(100, 16), small);
    allocator.Deallocate(small);

    ScriptedLowLevel::s_BlocksFreed = 0;
    allocator.Deallocate(large);
    ASSERT_EQ(ScriptedLowLevel::s_BlocksFreed, 1);
    // Refused while blocks are kept: they go, and the retry is refused too.
    ScriptedLowLevel::s_MallocsToRefuse = 2;
    EXPECT_EQ(allocator.Allocate(9000, 16), nullptr);
    EXPECT_EQ(ScriptedLowLevel::s_MallocsToRefuse, 0);
    EXPECT_EQ(allocator.GetCachedBytes(), 0u);
    // Refused with nothing kept: no second try.
    ScriptedLowLevel::s_MallocsToRefuse = 2;
    EXPECT_EQ(allocator.Allocate(9000, 16), nullptr);
    EXPECT_EQ(ScriptedLowLevel::s_MallocsToRefuse, 1);
    ScriptedLowLevel::s_MallocsToRefuse = 0;
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST(ZentroDefaultAllocator, BlocksThatCannotBeOwnedAreRefusedCleanly)
{
    ZentroDefaultAllocator<ScriptedLowLevel> allocator("test");
    ScriptedLowLevel::s_BlocksFreed = 0;

    ScriptedLowLevel::s_UnreachableBlocks = true; // an address above the owner table's range
    EXPECT_EQ(allocator.Allocate(32, 16), nullptr);
    ScriptedLowLevel::s_UnreachableBlocks = false;
    EXPECT_EQ(ScriptedLowLevel::s_BlocksFreed, 1);

    ScriptedLowLevel::s_FailNodes = true; // no memory for the table's nodes
    EXPECT_EQ(allocator.Allocate(32, 16), nullptr);
    EXPECT_EQ(ScriptedLowLevel::s_BlocksFreed, 2);
    ScriptedLowLevel::s_FailNodes = false;
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);

    void* p = allocator.Allocate(32, 16);
    ASSERT_NE(p, nullptr);
    memset(p, 0x5A, 32);
    ScriptedLowLevel::s_UnreachableBlocks = true;
    EXPECT_EQ(allocator.Reallocate(p, 64, 16), nullptr);
    ScriptedLowLevel::s_UnreachableBlocks = false;
    // The old block is still whole and owned.
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_EQ(allocator.GetPtrSize(p), 32u);
    EXPECT_EQ(static_cast<unsigned char*>(p)[31], 0x5A);
    allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

// Four threads allocate and free through one allocator at once while another reads the
// statistics, and the thread that made the allocator (whose lock is biased towards it) allocates
// and frees among them: every count and byte total is exact once they meet, and again at the end.
TEST(ZentroDefaultAllocator, ConcurrentUseKeepsStatisticsAndOwnershipExact)
{
    DefaultAllocator allocator("test");
    constexpr int kThreads = 4;
    constexpr int kHeld = 200;
    constexpr int kChurn = 20000;
    std::atomic<int> arrived{0};
    std::atomic<bool> release{false};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            // Short-lived blocks first, freed at once, then the held ones.
            for (int i = 0; i < kChurn; ++i)
            {
                void* p = allocator.Allocate(1 + random() % 4096, size_t(4) << (random() % 4));
                ASSERT_NE(p, nullptr);
                ASSERT_TRUE(allocator.Contains(p));
                allocator.Deallocate(p);
            }
            std::vector<void*> held;
            for (int i = 0; i < kHeld; ++i)
                held.push_back(allocator.Allocate(static_cast<size_t>(100 * t + i + 1), 16));
            arrived.fetch_add(1);
            while (!release.load())
                std::this_thread::yield();
            for (void* p : held)
            {
                ASSERT_TRUE(allocator.Contains(p));
                ASSERT_TRUE(allocator.DeallocateIfOwned(p));
                ASSERT_FALSE(allocator.DeallocateIfOwned(p));
            }
        });
    std::thread reader([&] {
        while (!stop.load())
        {
            const size_t used = allocator.GetUsedBytes(); // read first: the peak only grows
            const size_t peak = allocator.GetPeakUsedBytes();
            EXPECT_LE(used, peak);
            EXPECT_LE(allocator.GetAllocationCount(), size_t(kThreads) * kHeld + kThreads);
        }
    });
    std::mt19937 random(kThreads);
    while (arrived.load() != kThreads)
    {
        void* p = allocator.Allocate(1 + random() % 4096, 16);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(allocator.Contains(p));
        allocator.Deallocate(p);
    }
    size_t heldBytes = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kHeld; ++i)
            heldBytes += static_cast<size_t>(100 * t + i + 1);
    EXPECT_EQ(allocator.GetUsedBytes(), heldBytes);
    EXPECT_EQ(allocator.GetAllocationCount(), size_t(kThreads) * kHeld);
    EXPECT_GE(allocator.GetPeakUsedBytes(), heldBytes);
    release.store(true);
    for (std::thread& thread : threads)
        thread.join();
    stop.store(true);
    reader.join();
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    ExpectOnlyRememberedPathsRemain(allocator, kThreads + 1);
}

// Blocks cross threads: one made on a thread is released by another, and one made on a thread that
// has ended is released by the making thread; each goes back to the heap that held it, with exact
// statistics. A thread started after another ended takes over its heap, kept blocks and all.
TEST(ZentroDefaultAllocator, BlocksAreReleasedIntoTheirHeapFromAnyThread)
{
    DefaultAllocator allocator("test");
    const auto onThread = [](auto work) { std::thread(work).join(); };

    std::vector<void*> made;
    onThread([&] {
        for (int i = 0; i < 50; ++i)
            made.push_back(allocator.Allocate(100, 16));
    });
    EXPECT_EQ(allocator.GetUsedBytes(), 50 * 100u);
    EXPECT_EQ(allocator.GetAllocationCount(), 50u);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 50 * 100u);
    // Half are released by the making thread of the allocator, half by yet another thread, and
    // each is owned until then.
    for (int i = 0; i < 25; ++i)
    {
        ASSERT_TRUE(allocator.Contains(made[i]));
        ASSERT_TRUE(allocator.DeallocateIfOwned(made[i]));
        ASSERT_FALSE(allocator.Contains(made[i]));
    }
    onThread([&] {
        for (int i = 25; i < 50; ++i)
            ASSERT_TRUE(allocator.DeallocateIfOwned(made[i]));
        for (void* p : made)
            ASSERT_FALSE(allocator.DeallocateIfOwned(p));
    });
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);

    // The ended thread's heap kept the blocks released into it: the next thread gets them back.
    const std::set<void*> released(made.begin(), made.end());
    size_t reused = 0;
    onThread([&] {
        for (int i = 0; i < 50; ++i)
        {
            void* p = allocator.Allocate(100, 16);
            reused += released.count(p);
            made[i] = p;
        }
    });
    EXPECT_EQ(reused, 50u);
    EXPECT_EQ(allocator.GetUsedBytes(), 50 * 100u);

    // A block of another thread's heap grows on this thread with its data, and its statistics
    // move within that heap.
    memset(made[0], 0x6B, 100);
    void* grown = allocator.Reallocate(made[0], 3000, 16);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[99], 0x6B);
    EXPECT_EQ(allocator.GetUsedBytes(), 49 * 100u + 3000u);
    EXPECT_EQ(allocator.GetAllocationCount(), 50u);
    made[0] = grown;
    for (void* p : made)
        allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 49 * 100u + 3000u);
    EXPECT_LE(allocator.GetCachedBytes(), allocator.GetCachedBytesBound());
}
}
