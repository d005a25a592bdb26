/*
 * Checks the mapping from memory label numbers to names and to the allocators that serve them.
 * Named labels lead to fixed allocators, while temporary ones depend on the calling thread: they
 * use its stack allocator if one was set up and otherwise fall back to the default allocator.
 * Tests that change this per-thread state run on a thread of their own, so the test runner's
 * thread keeps its state.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
struct LabelName
{
    int32_t label;
    const char* name;
};

TEST(MemoryLabels, NamesFollowTheTable)
{
    // A temporary label is its named label plus 74, as in 2 and 76 or 72 and 146. Label 73
    // separates the two ranges, and numbers outside the table, such as 147 and -1, read as Custom.
    const LabelName rows[] = {
        {0, "Default"},          {1, "Permanent"},          {2, "NewDelete"},         {29, "BaseObject"},
        {34, "TempOverflow"},    {39, "MemoryProfilerString"}, {72, "PS3RSXBuffers"}, {73, "MemLabelSeperator"},
        {74, "DefaultTemp"},     {76, "NewDeleteTemp"},     {108, "TempOverflowTemp"}, {146, "PS3RSXBuffersTemp"},
        {147, "Custom"},         {160, "Custom"},           {-1, "Custom"},
    };
    for (const LabelName& row : rows)
        EXPECT_STREQ(GetMemoryLabelName(row.label), row.name) << "label " << row.label;
    for (int label = 0; label < kNamedMemoryLabelCount; ++label)
        EXPECT_EQ(std::string(GetMemoryLabelName(label + 74)), std::string(GetMemoryLabelName(label)) + "Temp");
}

TEST(MemoryLabels, ManagerSlotsInOrder)
{
    MemoryManager& manager = MemoryManager::Instance();
    const char* const names[] = {"ALLOC_TEMP_THREAD", "ALLOC_DEFAULT",   "IOS new_delete",
                                 "ALLOC_GAMEOBJECT",  "ALLOC_GFX",       "ALLOC_PROFILER"};
    ASSERT_EQ(manager.GetAllocatorCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(manager.GetAllocatorAt(i)->GetName(), names[i]);
}

// Restates the expected routing independently of the manager, so moving a label to another
// allocator means changing this switch too. Labels without a case are expected in the default
// allocator.
const char* ExpectedAllocatorOfNamedLabel(int label)
{
    switch (label)
    {
        case kMemNewDelete: return "IOS new_delete";
        case kMemBaseObject: return "ALLOC_GAMEOBJECT";
        case kMemDynamicGeometry:
        case kMemVertexData:
        case kMemImmediateGeometry:
        case kMemGeometry:
        case kMemBatchedGeometry:
        case kMemTexture: return "ALLOC_GFX";
        case kMemProfiler:
        case kMemMemoryProfiler:
        case kMemMemoryProfilerString: return "ALLOC_PROFILER";
        default: return "ALLOC_DEFAULT";
    }
}

TEST(MemoryLabels, NamedLabelsMapToTheirAllocators)
{
    MemoryManager& manager = MemoryManager::Instance();
    for (int label = 0; label < kNamedMemoryLabelCount; ++label)
    {
        BaseAllocator* allocator = manager.GetAllocator(label);
        ASSERT_NE(allocator, nullptr) << GetMemoryLabelName(label);
        EXPECT_STREQ(allocator->GetName(), ExpectedAllocatorOfNamedLabel(label)) << GetMemoryLabelName(label);
    }
    // No allocator is registered for these numbers, so the lookup must give null instead of
    // falling back to the default. This needs other tests to unregister a custom allocator they
    // add under one of them.
    for (int32_t label : {-1, 147, 160, 100000})
        EXPECT_EQ(manager.GetAllocator(label), nullptr) << label;
}

// Temporary labels go to the thread's stack allocator when it has one, else to kMemDefault's.
void CheckTemporaryLabels(bool withStackAllocator)
{
    if (withStackAllocator)
        MemoryManager::SetupThreadTempAllocator(kWorkerThreadTempAllocatorSize);
    MemoryManager& manager = MemoryManager::Instance();
    const char* expected = withStackAllocator ? "ALLOC_TEMP_THREAD" : "ALLOC_DEFAULT";
    for (int label = kMemLabelSeparator + 1; label < kMemLabelCount; ++label)
        EXPECT_STREQ(manager.GetAllocator(label)->GetName(), expected) << GetMemoryLabelName(label);

    void* p = memory_allocate(200, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(manager.FindAllocator(p)->GetName(), expected);
    EXPECT_EQ(manager.GetAllocator(kMemTempAlloc)->GetPtrSize(p), 200u);
    memory_free(p, kMemTempAlloc);
    if (withStackAllocator)
    {
        // Zero can be expected only of the stack allocator, because the default allocator may hold
        // blocks from elsewhere.
        EXPECT_EQ(manager.GetAllocator(kMemTempAlloc)->GetUsedBytes(), 0u);
        MemoryManager::ReleaseThreadTempAllocator();
        EXPECT_STREQ(manager.GetAllocator(kMemTempAlloc)->GetName(), "ALLOC_DEFAULT");
    }
}

TEST(MemoryLabels, TemporaryLabelsOnThreadWithoutStackAllocator)
{
    std::thread worker([] { CheckTemporaryLabels(false); });
    worker.join();
}

TEST(MemoryLabels, TemporaryLabelsOnThreadWithStackAllocator)
{
    std::thread worker([] { CheckTemporaryLabels(true); });
    worker.join();
}

TEST(MemoryLabels, SetupIsIdempotentAndReleaseWithoutAllocatorIsHarmless)
{
    std::thread worker([] {
        MemoryManager::ReleaseThreadTempAllocator();
        MemoryManager::SetupThreadTempAllocator(4096);
        // The pointer is still read after the release, so the allocator object has to outlive the
        // memory it reserved and then report 0 reserved bytes.
        BaseAllocator* temp = MemoryManager::Instance().GetAllocator(kMemTempAlloc);
        EXPECT_EQ(temp->GetReservedBytes(), 4096u);
        MemoryManager::SetupThreadTempAllocator(8192); // has one already: kept
        EXPECT_EQ(temp->GetReservedBytes(), 4096u);
        MemoryManager::ReleaseThreadTempAllocator();
        EXPECT_EQ(temp->GetReservedBytes(), 0u);
    });
    worker.join();
}
}
