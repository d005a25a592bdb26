/*
 * Exercises a growable array and a standard-library allocator adapter, and checks through
 * MemoryManager that their memory comes from the allocator behind their label. The array tests
 * follow a buffer from empty through growth and shrinking to release, comparing data pointers and
 * allocation counts to see when it moves. Borrowed memory is the other state: assign_external
 * makes the array a non-owning view until growth forces a copy. The adapter test also uses a
 * per-thread temporary allocator, which must be set up before and released after the containers
 * that use it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Allocator/dynamic_array.h"

namespace
{
TEST(DynamicArray, PushBackDoublesTheCapacity)
{
    dynamic_array<int> numbers(kMemTexture);
    EXPECT_EQ(numbers.capacity(), 0u);
    // A full array doubles, starting from 1: the fifth push finds 4 of 4 slots used and moves to
    // 8, the ninth moves from 8 to 16.
    const size_t expectedCapacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_TRUE(numbers.push_back(i * 3));
        EXPECT_EQ(numbers.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(numbers.capacity(), expectedCapacity[i]);
    }
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(numbers[i], i * 3);
    EXPECT_TRUE(numbers.owns_data());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(numbers.data()) % 16, 0u);
    EXPECT_STREQ(MemoryManager::Instance().FindAllocator(numbers.data())->GetName(), "ALLOC_GFX"); // the array's label

    // Pushing an element of the array itself while it moves.
    numbers.reserve(9);
    // The array holds 9 elements with room for 16, so the first seven pushes fit and the eighth
    // grows the buffer. Its argument refers into the old buffer, so the value must be taken before
    // that buffer goes away.
    for (int i = 0; i < 8; ++i)
        numbers.push_back(numbers[0]);
    EXPECT_EQ(numbers.back(), 0);
}

TEST(DynamicArray, ReserveResizeAndClear)
{
    BaseAllocator* allocator = MemoryManager::Instance().GetAllocator(kMemDynamicArray);
    const size_t baseline = allocator->GetAllocationCount();
    dynamic_array<double> values;
    EXPECT_EQ(values.get_memory_label(), kMemDynamicArray);
    EXPECT_TRUE(values.reserve(100));
    EXPECT_EQ(values.capacity(), 100u);
    EXPECT_EQ(values.size(), 0u);
    double* data = values.data();
    EXPECT_TRUE(values.reserve(50)); // enough already: nothing changes
    EXPECT_EQ(values.data(), data);
    EXPECT_EQ(values.capacity(), 100u);
    EXPECT_TRUE(values.resize(3));
    EXPECT_EQ(values[2], 0.0);
    values[1] = 2.5;
    EXPECT_TRUE(values.reserve(1000));
    EXPECT_EQ(values[1], 2.5);
    // The larger buffer replaced the old one, so one allocation remains above the baseline; two
    // would mean that the 100-element block leaked.
    EXPECT_EQ(allocator->GetAllocationCount(), baseline + 1);
    // A quarter of the size_t range times eight bytes per double does not fit in size_t, so
    // reserve must fail without touching the buffer.
    EXPECT_FALSE(values.reserve(~size_t(0) / 4)); // cannot be had: unchanged
    EXPECT_EQ(values.capacity(), 1000u);
    values.clear();
    EXPECT_EQ(values.size(), 0u);
    EXPECT_EQ(values.capacity(), 0u);
    EXPECT_EQ(values.data(), nullptr);
    EXPECT_EQ(allocator->GetAllocationCount(), baseline);
}

TEST(DynamicArray, ShrinkToFitKeepsContentAndLeavesForeignMemoryAlone)
{
    dynamic_array<int> values(kMemDefault);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(values.push_back(i * 3));
    EXPECT_EQ(values.capacity(), 8u);
    values.shrink_to_fit();
    EXPECT_EQ(values.capacity(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], i * 3);
    EXPECT_TRUE(MemoryManager::Instance().GetAllocator(kMemDefault)->Contains(values.data()));

    values.resize(0);
    values.shrink_to_fit();
    EXPECT_EQ(values.capacity(), 0u);
    EXPECT_EQ(values.data(), nullptr);

    int foreign[3] = {1, 2, 3};
    dynamic_array<int> view(kMemDefault);
    view.assign_external(foreign, 2);
    view.shrink_to_fit();
    EXPECT_EQ(view.data(), foreign);
    EXPECT_FALSE(view.owns_data());
}

TEST(DynamicArray, ForeignMemoryIsCopiedBeforeGrowingAndNeverFreed)
{
    int foreign[3] = {10, 20, 30};
    {
        dynamic_array<int> view(kMemDefault);
        view.assign_external(foreign, 3);
        EXPECT_FALSE(view.owns_data());
        EXPECT_EQ(view.capacity(), 3u);
        EXPECT_EQ(view.data(), foreign);
        EXPECT_TRUE(view.reserve(2)); // fits: still the foreign memory
        EXPECT_EQ(view.data(), foreign);

        // The view is full at 3 of 3, so this push copies the elements into an owned buffer of
        // twice the capacity.
        EXPECT_TRUE(view.push_back(40));
        EXPECT_TRUE(view.owns_data());
        EXPECT_NE(view.data(), foreign);
        EXPECT_EQ(view.capacity(), 6u);
        const int expected[] = {10, 20, 30, 40};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(view[i], expected[i]);
        EXPECT_TRUE(MemoryManager::Instance().GetAllocator(kMemDefault)->Contains(view.data()));
    }
    EXPECT_EQ(foreign[2], 30);
    {
        dynamic_array<int> view(kMemDefault);
        view.assign_external(foreign, 3);
        view.clear(); // the foreign memory is left alone
        EXPECT_EQ(view.data(), nullptr);
    }
    {
        dynamic_array<int> view(kMemDefault);
        view.assign_external(foreign, 3); // and the destructor leaves it alone too
    }
}

TEST(STLAllocator, ContainersAllocateUnderTheirLabel)
{
    std::vector<int, STLAllocator<int, kMemTexture>> numbers;
    for (int i = 0; i < 100; ++i)
        numbers.push_back(i);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(numbers.data()) % 16, 0u);
    EXPECT_STREQ(MemoryManager::Instance().FindAllocator(numbers.data())->GetName(), "ALLOC_GFX");

    std::thread worker([] {
        MemoryManager::SetupThreadTempAllocator(kWorkerThreadTempAllocatorSize);
        {
            using TempString = std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemDefaultTemp>>;
            // 500 characters exceed the string's inline buffer, so the text must come from the
            // allocator. The enclosing scope destroys it before the used bytes are checked and the
            // thread's allocator is released.
            TempString text(500, 'y');
            EXPECT_STREQ(MemoryManager::Instance().FindAllocator(text.data())->GetName(), "ALLOC_TEMP_THREAD");
            text += "z";
            EXPECT_EQ(text.size(), 501u);
        }
        EXPECT_EQ(MemoryManager::Instance().GetAllocator(kMemTempAlloc)->GetUsedBytes(), 0u);
        MemoryManager::ReleaseThreadTempAllocator();
    });
    worker.join();

    STLAllocator<int, kMemTexture> allocator;
    // Half the size_t range counted in four-byte ints overflows the byte size, so allocate must
    // reject the count rather than request a wrapped size.
    EXPECT_THROW(allocator.allocate(~size_t(0) / 2), std::bad_array_new_length);
}
}
