/*
 * Exercises a pool of equal-sized blocks through its public calls: how the constructor's sizes are
 * adjusted, the order in which blocks come out, when another bubble is added, and what a refused
 * request returns and prints. The growth test compares the allocation count of the manager's
 * allocator at index 1 with a baseline, so a bubble that is not given back shows as a difference.
 * The two failure tests start a ConsoleCapture before the failing call and then check the captured
 * text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/MemoryPool.h"
#include "support/ConsoleCapture.h"

namespace
{
BaseAllocator* BaselineAllocator() { return MemoryManager::Instance().GetAllocatorAt(1); }

struct PoolShape
{
    int blockSize;
    int bubbleSize;
    int expectedBlockSize;
    int expectedBlocksPerBubble;
};

TEST(MemoryPool, BlockAndBubbleSizes)
{
    // Blocks per bubble is the bubble size divided by the adjusted block size, rounded down but at
    // least one: 0x8000 / 20 gives 1638, 100 / 64 gives 1, and 10 / 64 would give 0 but becomes 1.
    const PoolShape shapes[] = {
        {2, 64, 8, 8},       // a free block holds a pointer
        {20, 0x8000, 20, 1638},
        {64, 100, 64, 1},
        {64, 10, 64, 1},     // a bubble holds at least one block
    };
    for (const PoolShape& shape : shapes)
    {
        MemoryPool pool(false, "test", shape.blockSize, shape.bubbleSize, kMemPoolAlloc);
        EXPECT_EQ(pool.GetBlockSize(), shape.expectedBlockSize) << shape.blockSize;
        EXPECT_EQ(pool.GetBlocksPerBubble(), shape.expectedBlocksPerBubble) << shape.blockSize;
        void* p = pool.Allocate(static_cast<size_t>(shape.expectedBlockSize));
        ASSERT_NE(p, nullptr);
        memset(p, 0xEE, static_cast<size_t>(shape.expectedBlockSize));
        pool.Deallocate(p);
    }
}

TEST(MemoryPool, HandsOutDistinctBlocksInAddressOrderAndGrows)
{
    const size_t baseline = BaselineAllocator()->GetAllocationCount();
    {
        // 200 bytes hold exactly ten blocks of 20, so the eleventh request has to open a second
        // bubble.
        MemoryPool pool(true, "test", 20, 20 * 10, kMemPoolAlloc);
        std::vector<char*> blocks;
        for (int i = 0; i < 10; ++i)
            blocks.push_back(static_cast<char*>(pool.Allocate(20)));
        EXPECT_EQ(pool.GetBubbleCount(), 1u);
        for (int i = 1; i < 10; ++i)
            EXPECT_EQ(blocks[i], blocks[i - 1] + 20);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[0]) % 16, 0u);
        for (int i = 0; i < 10; ++i)
            memset(blocks[i], i, 20);

        char* eleventh = static_cast<char*>(pool.Allocate(1));
        ASSERT_NE(eleventh, nullptr);
        EXPECT_EQ(pool.GetBubbleCount(), 2u);
        std::set<char*> unique(blocks.begin(), blocks.end());
        EXPECT_EQ(unique.count(eleventh), 0u);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(blocks[i][19], i); // untouched by the new bubble's links

        // A freed block is the next one handed out.
        pool.Deallocate(blocks[4]);
        pool.Deallocate(nullptr);
        // The second bubble still has nine unused blocks, yet the freed one must come first. The
        // null release in between must not disturb that order.
        EXPECT_EQ(pool.Allocate(20), blocks[4]);

        // Eleven blocks are still handed out here; their addresses must not be used after this
        // call.
        pool.DeallocateAll();
        EXPECT_EQ(pool.GetBubbleCount(), 0u);
        EXPECT_EQ(BaselineAllocator()->GetAllocationCount(), baseline);
        EXPECT_NE(pool.Allocate(20), nullptr); // usable again
    }
    // The last block was never released, so destroying the pool has to return its bubble.
    EXPECT_EQ(BaselineAllocator()->GetAllocationCount(), baseline);
}

TEST(MemoryPool, LargerRequestThanBlockIsReported)
{
    MemoryPool pool(false, "test", 32, 1024, kMemPoolAlloc);
    ConsoleCapture capture;
    EXPECT_EQ(pool.Allocate(33), nullptr);
    EXPECT_EQ(capture.Take(), "requested larger amount than block size! requested: 33, blocksize: 32\n \n"
                              "(Filename: Runtime/Utilities/MemoryPool Line: 123)\n\n");
}

TEST(MemoryPool, NoBubbleMeansNull)
{
    // A label without an allocator: the bubble cannot be had.
    MemoryPool pool(false, "test", 32, 1024, static_cast<MemoryLabel>(kMemLabelCount));
    ConsoleCapture capture;
    EXPECT_EQ(pool.Allocate(8), nullptr);
    const std::string output = capture.Take();
    EXPECT_NE(output.find("Allocation happend at: Line:81 in Runtime/Utilities/MemoryPool\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("out of memory!\n \n(Filename: Runtime/Utilities/MemoryPool Line: 104)\n\n"),
              std::string::npos)
        << output;
}
}
