/*
 * Exercises an allocator that stacks allocations in one fixed block and spills to the heap when a
 * request does not fit. The fixture compares the spill allocator's block count before and after
 * each test, so a spilled allocation left behind fails it. The tests release in and out of order,
 * resize at the top, below it and among spilled allocations, and watch the top, the byte counts
 * and the answers of Contains. A random run mixes these steps, and the last test reaches the
 * allocator through MemoryManager on its own thread.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"

namespace
{
// The alignment must be a power of two, since the mask clears the low bits: 24 aligned to 16 is 39
// with its low four bits cleared, which is 32.
uintptr_t AlignUp(uintptr_t value, size_t align) { return (value + align - 1) & ~uintptr_t(align - 1); }

BaseAllocator* SpillAllocator() { return MemoryManager::Instance().GetAllocatorAt(1); }

// Spills go to the heap under kMemTempOverflow, which the default allocator serves.
class StackAllocatorTest : public testing::Test
{
protected:
    void SetUp() override { m_DefaultBlocks = SpillAllocator()->GetAllocationCount(); }
    // Runs after the test body's locals are destroyed, so the StackAllocator is already gone when
    // the count is compared.
    void TearDown() override { EXPECT_EQ(SpillAllocator()->GetAllocationCount(), m_DefaultBlocks); }
    // Tests expect exact spill counts while a StackAllocator is alive, so its own fixed block must
    // not be counted by this allocator.
    size_t SpilledBlocks() const { return SpillAllocator()->GetAllocationCount() - m_DefaultBlocks; }

private:
    size_t m_DefaultBlocks = 0;
};

TEST_F(StackAllocatorTest, FirstAllocationSitsAfterItsHeader)
{
    StackAllocator stack(131072, "test");
    EXPECT_EQ(stack.GetReservedBytes(), 131072u);
    // Before the first allocation, Contains says no even to the address GetBlock returns.
    EXPECT_FALSE(stack.Contains(stack.GetBlock()));
    char* p = static_cast<char*>(stack.Allocate(16, 16));
    const uintptr_t blockStart = AlignUp(reinterpret_cast<uintptr_t>(stack.GetBlock()), 16);
    // The header (size word and two pointers) rounded up to the alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), blockStart + AlignUp(StackAllocator::kHeaderSize, 16));
    EXPECT_EQ(stack.GetTop(), p);
    EXPECT_EQ(stack.GetPtrSize(p), 16u);
    EXPECT_EQ(stack.GetUsedBytes(), 16u);
    // The overhead is the bare header, without the padding that rounds it up to the alignment.
    EXPECT_EQ(stack.GetUsedBytesWithOverhead(), 16u + StackAllocator::kHeaderSize);
    EXPECT_EQ(stack.GetAllocationCount(), 1u);

    char* q = static_cast<char*>(stack.Allocate(5, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    // Only a lower bound: the padding needed to reach a multiple of 64 depends on where the block
    // lies.
    EXPECT_GE(q, p + 16 + StackAllocator::kHeaderSize);
    stack.Deallocate(q);
    stack.Deallocate(p);
    EXPECT_EQ(stack.GetTop(), nullptr);
    // The peak is 16 + 5 and stays after both allocations are gone.
    EXPECT_EQ(stack.GetPeakUsedBytes(), 21u);
}

TEST_F(StackAllocatorTest, ReleasedAllocationsPopWithTheTop)
{
    StackAllocator stack(4096, "test");
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(200, 16);
    stack.Deallocate(a); // not on top: only marked
    EXPECT_EQ(stack.GetTop(), b);
    // The used bytes drop from 300 to 200 at once, although the space of a cannot be reused until
    // b is popped.
    EXPECT_EQ(stack.GetUsedBytes(), 200u);
    EXPECT_EQ(stack.GetAllocationCount(), 1u);
    stack.Deallocate(b); // pops b and the released a below it
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetUsedBytes(), 0u);
    EXPECT_EQ(stack.GetAllocationCount(), 0u);
    // The block is empty again: the next allocation starts at the bottom.
    EXPECT_EQ(stack.Allocate(100, 16), a);
    stack.Deallocate(a);
}

TEST_F(StackAllocatorTest, SpillsWhenFullAndStaysSpilledAbove)
{
    StackAllocator stack(256, "test");
    void* big = stack.Allocate(300, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(stack.InBlock(big));
    void* small = stack.Allocate(8, 16); // would fit the empty block, but the top is spilled
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(stack.InBlock(small));
    EXPECT_EQ(SpilledBlocks(), 2u);
    EXPECT_TRUE(stack.Contains(big));
    EXPECT_TRUE(stack.Contains(small));
    // Spilled bytes count like bytes in the block: 300 + 8.
    EXPECT_EQ(stack.GetUsedBytes(), 308u);
    stack.Deallocate(big);
    EXPECT_EQ(SpilledBlocks(), 2u); // released only: it is below the top
    stack.Deallocate(small);
    EXPECT_EQ(SpilledBlocks(), 0u);
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_FALSE(stack.Contains(big));
}

TEST_F(StackAllocatorTest, ContainsCoversBlockAndSpilledAllocationsOnly)
{
    StackAllocator stack(256, "test");
    void* inBlock = stack.Allocate(64, 16);
    // 400 bytes exceed the whole block, so this spills, and the 16 bytes after it spill too
    // because they lie above a spilled top.
    void* spilled1 = stack.Allocate(400, 16);
    void* spilled2 = stack.Allocate(16, 16);
    EXPECT_TRUE(stack.InBlock(inBlock));
    EXPECT_FALSE(stack.InBlock(spilled1));
    for (void* p : {inBlock, spilled1, spilled2})
        EXPECT_TRUE(stack.Contains(p));
    // Offset 200 is past the 64 bytes handed out but inside the 256-byte block, so ownership there
    // goes by address range.
    EXPECT_TRUE(stack.Contains(stack.GetBlock() + 200)); // any address of the block
    void* other = memory_allocate(16, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    int onStack = 0;
    EXPECT_FALSE(stack.Contains(other));
    EXPECT_FALSE(stack.Contains(&onStack));
    // A spilled allocation is recognised by its exact pointer only, unlike an address inside the
    // block.
    EXPECT_FALSE(stack.Contains(static_cast<char*>(spilled1) + 16));
    memory_free(other, kMemDefault);
    stack.Deallocate(spilled2);
    stack.Deallocate(spilled1);
    stack.Deallocate(inBlock);
}

TEST_F(StackAllocatorTest, ReallocateTopInPlace)
{
    StackAllocator stack(4096, "test");
    void* a = stack.Allocate(100, 16);
    memset(a, 7, 100);
    // As the top allocation with room above it, a can change size without moving.
    EXPECT_EQ(stack.Reallocate(a, 1000, 16), a);
    EXPECT_EQ(stack.GetPtrSize(a), 1000u);
    EXPECT_EQ(stack.GetUsedBytes(), 1000u);
    EXPECT_EQ(stack.Reallocate(a, 50, 16), a);
    EXPECT_EQ(stack.GetUsedBytes(), 50u);
    EXPECT_EQ(stack.GetPeakUsedBytes(), 1000u);
    EXPECT_EQ(static_cast<unsigned char*>(a)[49], 7);
    // The next allocation starts after the shrunk size.
    void* b = stack.Allocate(10, 16);
    // With 50 bytes in use, b fits below a + 100 even with its header. Had the old size of 100
    // still counted, the header would push b past that point.
    EXPECT_LT(static_cast<char*>(b), static_cast<char*>(a) + 100);
    stack.Deallocate(b);
    stack.Deallocate(a);
    EXPECT_EQ(stack.GetAllocationCount(), 0u);
}

TEST_F(StackAllocatorTest, ReallocateBelowTopOrTooLargeMoves)
{
    StackAllocator stack(1024, "test");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    strcpy(a, "bottom");
    // With b above it, a cannot grow in place, so its contents are copied to a new allocation on
    // top and the old one is released.
    char* moved = static_cast<char*>(stack.Reallocate(a, 200, 16));
    EXPECT_NE(moved, a);
    EXPECT_STREQ(moved, "bottom");
    EXPECT_EQ(stack.GetTop(), moved);
    EXPECT_EQ(stack.GetAllocationCount(), 2u);

    strcpy(moved, "grows");
    char* spilled = static_cast<char*>(stack.Reallocate(moved, 5000, 16)); // no room: spills
    EXPECT_FALSE(stack.InBlock(spilled));
    EXPECT_STREQ(spilled, "grows");
    EXPECT_EQ(SpilledBlocks(), 1u);
    // Only marks b. Freeing the spilled top must then also clear b and the abandoned first copy of
    // a beneath it.
    stack.Deallocate(b);
    stack.Deallocate(spilled);
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetUsedBytes(), 0u);
}

TEST_F(StackAllocatorTest, ReallocateSpilledRelinksTheChain)
{
    StackAllocator stack(256, "test");
    // Both requests exceed the 256-byte block, so the chain consists of spilled allocations only.
    char* lower = static_cast<char*>(stack.Allocate(300, 8));
    char* upper = static_cast<char*>(stack.Allocate(300, 16));
    memset(lower, 'L', 300);
    memset(upper, 'U', 300);

    // Not the top: the allocation above it is relinked. The alignment (and header area) changes.
    char* lowerMoved = static_cast<char*>(stack.Reallocate(lower, 100000, 64));
    ASSERT_NE(lowerMoved, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lowerMoved) % 64, 0u);
    // Only the original 300 bytes carry over; the rest of the enlarged allocation has no defined
    // content.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(lowerMoved[i], 'L');
    // The top itself.
    char* upperMoved = static_cast<char*>(stack.Reallocate(upper, 20, 16));
    EXPECT_EQ(stack.GetTop(), upperMoved);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(upperMoved[i], 'U');
    EXPECT_TRUE(stack.Contains(lowerMoved));
    EXPECT_TRUE(stack.Contains(upperMoved));
    EXPECT_EQ(stack.GetUsedBytes(), 100020u);
    EXPECT_EQ(stack.GetAllocationCount(), 2u);
    // Resizing a spilled allocation replaces its heap block instead of adding one, so the count
    // stays at two.
    EXPECT_EQ(SpilledBlocks(), 2u);

    // The chain still leads down through the moved allocation: freeing the top pops both.
    stack.Deallocate(lowerMoved);
    stack.Deallocate(upperMoved);
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(SpilledBlocks(), 0u);
}

TEST_F(StackAllocatorTest, RandomOrderKeepsEveryAllocationIntact)
{
    StackAllocator stack(8192, "test");
    // The fixed seed makes a failing run repeat with the same sequence of steps.
    std::mt19937 random(99);
    struct Live
    {
        unsigned char* p;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 5000; ++step)
    {
        // Values 0 to 4 allocate, 5 to 7 release and 8 or 9 resize. With 40 allocations live, 0 to
        // 4 release instead, which bounds the list.
        const int action = static_cast<int>(random() % 10);
        if (live.size() < 40 && action < 5)
        {
            // About a third of the sizes are 500 to 3499 bytes and the rest 1 to 200, so a few
            // large ones overflow the 8192-byte block and spilled allocations mix with those
            // inside it.
            const size_t size = random() % 3 == 0 ? 500 + random() % 3000 : 1 + random() % 200;
            unsigned char* p = static_cast<unsigned char*>(stack.Allocate(size, size_t(4) << (random() % 4)));
            ASSERT_NE(p, nullptr);
            // The fill is the step modulo 256, so step 300 writes 44; allocations made close
            // together get different values.
            const unsigned char fill = static_cast<unsigned char>(step);
            memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else if (!live.empty() && action < 8)
        {
            // Mostly the newest, sometimes any.
            const size_t index = random() % 2 ? live.size() - 1 : random() % live.size();
            stack.Deallocate(live[index].p);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
        }
        else if (!live.empty())
        {
            Live& entry = live[random() % live.size()];
            const size_t size = 1 + random() % 4000;
            unsigned char* p = static_cast<unsigned char*>(stack.Reallocate(entry.p, size, 16));
            ASSERT_NE(p, nullptr);
            // Growth adds bytes of unknown content. They are filled so that the last-byte check
            // below holds for the new size.
            if (size > entry.size)
                memset(p + entry.size, entry.fill, size - entry.size);
            entry.p = p;
            entry.size = size;
        }
        // After every step all live allocations are checked at their first and last byte, where an
        // overlap with a neighbour or a short copy would show.
        for (const Live& entry : live)
        {
            ASSERT_TRUE(stack.Contains(entry.p));
            ASSERT_EQ(stack.GetPtrSize(entry.p), entry.size);
            ASSERT_EQ(entry.p[0], entry.fill);
            ASSERT_EQ(entry.p[entry.size - 1], entry.fill);
        }
    }
    // Releases in list order rather than from the top down, so allocations are marked first and
    // cleared once the top goes.
    for (const Live& entry : live)
        stack.Deallocate(entry.p);
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetUsedBytes(), 0u);
    EXPECT_EQ(stack.GetAllocationCount(), 0u);
}

TEST_F(StackAllocatorTest, ThreadTemporaryAllocatorThroughTheManager)
{
    std::thread worker([] {
        // The temporary allocator belongs to the calling thread, so setup, use and release all
        // happen inside this worker, and setup comes before the lookup of temp.
        MemoryManager::SetupThreadTempAllocator(256);
        BaseAllocator* temp = MemoryManager::Instance().GetAllocator(kMemTempAlloc);
        void* a = memory_allocate(100, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        void* b = memory_allocate(300, 16, kMemPhysicsTemp, kAllocateOptionNone, __FILE__, __LINE__); // spills
        EXPECT_TRUE(temp->Contains(a));
        EXPECT_TRUE(temp->Contains(b));
        EXPECT_EQ(MemoryManager::Instance().FindAllocator(b), temp);
        b = memory_reallocate(b, 600, 16, kMemPhysicsTemp, kAllocateOptionNone, __FILE__, __LINE__);
        EXPECT_TRUE(temp->Contains(b));
        // Below b, so this only marks a; releasing b then pops both.
        memory_free(a, kMemTempAlloc);
        memory_free(b, kMemDefault); // found by its owner whatever the label
        EXPECT_EQ(temp->GetUsedBytes(), 0u);
        EXPECT_FALSE(temp->CheckConsistency());
        // Must follow the last use of temp, which refers to the allocator released here.
        MemoryManager::ReleaseThreadTempAllocator();
    });
    // The worker has to finish before TearDown reads the spill count.
    worker.join();
}
}
