/*
 * Tests the global allocation functions, operator new and delete, and the manager that routes both
 * to allocators by label. Allocation picks an allocator from the label, but freeing and
 * reallocating look for the owner of the pointer, so several tests mix labels on purpose and
 * compare allocation counts with a baseline. Others capture the console to check the out-of-memory
 * report, or run a child process to check how a failure ends the program. The manager is shared by
 * the whole process, so tests must free their blocks and unregister their allocators; work with
 * stack allocators runs on separate threads.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "support/ConsoleCapture.h"

namespace
{
MemoryManager& Manager() { return MemoryManager::Instance(); }
// Slots have a fixed order: 0 is the thread's temporary allocator, 1 the default one and 2 the one
// behind operator new. These helpers depend on that order.
BaseAllocator* ManagerDefaultAllocator() { return Manager().GetAllocatorAt(1); }
BaseAllocator* NewDeleteAllocator() { return Manager().GetAllocatorAt(2); }

// Allocations made by a static constructor, before main and possibly before anything else.
struct AllocatesDuringStaticInitialisation
{
    AllocatesDuringStaticInitialisation()
    {
        text = new std::string(300, 'x');
        block = memory_allocate(300, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
        owner = block != nullptr ? MemoryManager::Instance().FindAllocator(block) : nullptr;
    }
    // Runs during static destruction, after main has returned, so the manager must still be able
    // to free at that point.
    ~AllocatesDuringStaticInitialisation()
    {
        delete text;
        memory_free(block, kMemDefault);
    }
    std::string* text;
    void* block;
    BaseAllocator* owner;
};
AllocatesDuringStaticInitialisation s_Early;

TEST(MemoryManager, WorksForStaticConstructors)
{
    ASSERT_NE(s_Early.text, nullptr);
    EXPECT_EQ(*s_Early.text, std::string(300, 'x'));
    ASSERT_NE(s_Early.block, nullptr);
    EXPECT_EQ(s_Early.owner, ManagerDefaultAllocator());
    EXPECT_EQ(Manager().FindAllocator(s_Early.text), NewDeleteAllocator());
}

struct OwnerCase
{
    int32_t label;
    const char* owner;
};

TEST(MemoryManager, FindAllocatorNamesTheOwnerOfEachLabelsMemory)
{
    const OwnerCase cases[] = {{kMemDefault, "ALLOC_DEFAULT"},       {kMemSTL, "ALLOC_DEFAULT"},
                               {kMemNewDelete, "IOS new_delete"},    {kMemBaseObject, "ALLOC_GAMEOBJECT"},
                               {kMemTexture, "ALLOC_GFX"},           {kMemVertexData, "ALLOC_GFX"},
                               {kMemProfiler, "ALLOC_PROFILER"},     {kMemMemoryProfilerString, "ALLOC_PROFILER"},
                               {kMemAudioTemp, "ALLOC_DEFAULT"}}; // no stack allocator on this thread
    std::vector<void*> blocks;
    for (const OwnerCase& c : cases)
    {
        void* p = memory_allocate(96, 16, c.label, kAllocateOptionNone, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        ASSERT_NE(Manager().FindAllocator(p), nullptr);
        EXPECT_STREQ(Manager().FindAllocator(p)->GetName(), c.owner) << GetMemoryLabelName(c.label);
        blocks.push_back(p);
    }
    // Each default allocator knows only its own blocks.
    for (size_t i = 0; i < blocks.size(); ++i)
        for (int slot = 1; slot < Manager().GetAllocatorCount(); ++slot)
        {
            // The loops leave out the temporary slot 0 and the operator new slot 2; an allocator
            // in the other four must claim a block exactly when it is the expected owner.
            if (slot == 2)
                continue;
            BaseAllocator* allocator = Manager().GetAllocatorAt(slot);
            EXPECT_EQ(allocator->Contains(blocks[i]), std::string(allocator->GetName()) == cases[i].owner)
                << allocator->GetName() << " / " << GetMemoryLabelName(cases[i].label);
        }
    for (size_t i = 0; i < blocks.size(); ++i)
        memory_free(blocks[i], cases[i].label);
}

TEST(MemoryManager, FreesAndReallocatesUnderAnyLabel)
{
    // Blocks such as the one held by s_Early are still live, so the counts below are compared with
    // this start value and not with zero.
    const size_t baseline = ManagerDefaultAllocator()->GetAllocationCount();

    // operator new memory freed under kMemDefault: found in the new/delete allocator.
    int* numbers = new int[10];
    EXPECT_FALSE(ManagerDefaultAllocator()->Contains(numbers));
    EXPECT_EQ(Manager().FindAllocator(numbers), NewDeleteAllocator());
    memory_free(numbers, kMemDefault);

    // Default-allocator memory freed the way operator delete frees.
    void* block = memory_allocate(64, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    EXPECT_FALSE(NewDeleteAllocator()->Contains(block));
    memory_free(block, kMemNewDelete);
    EXPECT_EQ(ManagerDefaultAllocator()->GetAllocationCount(), baseline);

    // Reallocated under another allocator's label: the owner reallocates.
    char* text = static_cast<char*>(memory_allocate(16, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    strcpy(text, "kept text");
    // The texture label leads to another allocator, yet the block stays with the one that made it,
    // which must also carry the text over when the block grows from 16 to 5000 bytes.
    text = static_cast<char*>(memory_reallocate(text, 5000, 16, kMemTexture, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "kept text");
    EXPECT_EQ(Manager().FindAllocator(text), ManagerDefaultAllocator());
    memory_free(text, kMemTexture);
    EXPECT_EQ(ManagerDefaultAllocator()->GetAllocationCount(), baseline);

    // Memory of the system heap that no allocator handed out.
    char* foreign = static_cast<char*>(malloc(40));
    memset(foreign, 3, 40);
    // No allocator claims this pointer, so the call cannot go by ownership and still has to keep
    // the 40 bytes written above.
    foreign = static_cast<char*>(memory_reallocate(foreign, 4000, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_NE(foreign, nullptr);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(foreign[i], 3);
    memory_free(foreign, kMemDefault);
    memory_free(malloc(10), kMemBaseObject);
    memory_free(nullptr, kMemDefault);
    EXPECT_EQ(ManagerDefaultAllocator()->GetAllocationCount(), baseline);
}

// operator delete frees under the new/delete label; whichever allocator made the block takes it
// back, on the thread that made it or on another.
TEST(MemoryManager, OperatorDeleteReturnsEveryAllocatorsBlockToItsOwner)
{
    const int32_t labels[] = {kMemDefault, kMemBaseObject, kMemTexture, kMemProfiler, kMemTempAlloc, kMemNewDelete};
    // Takes one number per slot to compare before and after: used bytes for the temporary
    // allocator in slot 0, the number of live allocations for the others.
    auto counts = [] {
        std::vector<size_t> result;
        for (int slot = 0; slot < Manager().GetAllocatorCount(); ++slot)
            result.push_back(slot == 0 ? Manager().GetAllocatorAt(0)->GetUsedBytes()
                                       : Manager().GetAllocatorAt(slot)->GetAllocationCount());
        return result;
    };
    std::thread worker([&] {
        MemoryManager::SetupThreadTempAllocator(kWorkerThreadTempAllocatorSize);
        const std::vector<size_t> before = counts();
        std::vector<void*> crossing;
        // Page-aligned blocks start a page, so the bytes before them are not read.
        for (int32_t label : labels)
            for (size_t size : {size_t(8), size_t(100), size_t(5000)})
                for (size_t align : {size_t(16), size_t(4096)})
                {
                    void* p = memory_allocate(size, align, label, kAllocateOptionNone, __FILE__, __LINE__);
                    ASSERT_NE(p, nullptr);
                    ASSERT_NE(Manager().FindAllocator(p), nullptr);
                    ::operator delete(p);
                    EXPECT_EQ(counts(), before) << GetMemoryLabelName(label) << " " << size << " @" << align;
                }
        // Blocks made here and freed by operator delete on another thread.
        for (int32_t label : labels)
            if (label != kMemTempAlloc)
                crossing.push_back(memory_allocate(100, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
        std::thread([&crossing] {
            for (void* p : crossing)
                ::operator delete(p);
        }).join();
        EXPECT_EQ(counts(), before);
        MemoryManager::ReleaseThreadTempAllocator();
    });
    worker.join();
}

TEST(MemoryManager, ZeroSizesAndOperatorNew)
{
    ConsoleCapture capture;
    // A zero size gives null without an out-of-memory report, so callers cannot take null alone as
    // a failure.
    EXPECT_EQ(memory_allocate(0, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(memory_reallocate(nullptr, 0, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(capture.Take(), "");

    // The standard requires a non-null pointer from operator new even for zero bytes, so it cannot
    // pass on the null that memory_allocate gives for size 0.
    void* empty = ::operator new(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_GE(NewDeleteAllocator()->GetPtrSize(empty), 4u);
    ::operator delete(empty);

    void* nothrow = ::operator new[](32, std::nothrow);
    ASSERT_NE(nothrow, nullptr);
    ::operator delete[](nothrow, std::nothrow);
    // The new/delete allocator keeps no statistics.
    EXPECT_EQ(NewDeleteAllocator()->GetUsedBytes(), 0u);
    EXPECT_EQ(NewDeleteAllocator()->GetPeakUsedBytes(), 0u);
}

// The alignment rounds the size up from 300 to 512 bytes, and since 256 exceeds the default
// alignment of operator new, plain new expressions call the align_val_t overloads. An array of
// three thus needs at least 1536 bytes.
struct alignas(256) Wide
{
    char bytes[300];
};

TEST(MemoryManager, AlignedOperatorNewHonoursTheAlignment)
{
    Wide* one = new Wide;
    Wide* several = new Wide[3];
    void* page = ::operator new(100, std::align_val_t(4096));
    void* quiet = ::operator new[](100, std::align_val_t(64), std::nothrow);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(one) % 256, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(several) % 256, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 4096, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(quiet) % 64, 0u);
    EXPECT_EQ(Manager().FindAllocator(page), NewDeleteAllocator());
    delete one;
    delete[] several;
    ::operator delete(page, std::align_val_t(4096));
    ::operator delete[](quiet, std::align_val_t(64), std::nothrow);

    // Reallocating an over-aligned new/delete block keeps alignment and data.
    char* p = static_cast<char*>(memory_allocate(64, 128, kMemNewDelete, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
    strcpy(p, "aligned");
    // A plain heap realloc promises no 128-byte alignment, so a block that moves here needs an
    // aligned allocation and a copy of its content.
    p = static_cast<char*>(memory_reallocate(p, 10000, 128, kMemNewDelete, kAllocateOptionNone, __FILE__, __LINE__));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
    EXPECT_STREQ(p, "aligned");
    memory_free(p, kMemNewDelete);
}

// Builds a regular expression from text in which '#' stands for a number.
std::string Pattern(const std::string& text)
{
    // For example, "used: #B |" becomes "used: [0-9]+B \|". Escaping the other special characters
    // lets callers write report text as it appears on the console; a literal '#' cannot be
    // expressed.
    std::string pattern;
    for (char c : text)
    {
        if (c == '#')
            pattern += "[0-9]+";
        else if (strchr("[]()|.*+?^$\\{}", c) != nullptr)
            pattern += std::string("\\") + c;
        else
            pattern += c;
    }
    return pattern;
}

// Builds the pattern for the complete output of one failed request. servedAllocator names the
// allocator whose entry carries the block-size table, or is null when the label has no allocator.
// The names must follow the slot order, and the pattern fixes the source position printed at the
// end, so moving that call in the manager changes the expected text.
std::string ReportPattern(const std::string& request, const char* servedAllocator)
{
    const char* const names[] = {"ALLOC_TEMP_THREAD", "ALLOC_DEFAULT", "IOS new_delete",
                                 "ALLOC_GAMEOBJECT",  "ALLOC_GFX",     "ALLOC_PROFILER"};
    std::string report = "Could not allocate memory: System out of memory!\n" + request + "Memory overview\n\n";
    for (const char* name : names)
    {
        report += std::string("\n[ ") + name + " ] used: #B | peak: #B | reserved: #B \n";
        if (servedAllocator != nullptr && strcmp(name, servedAllocator) == 0)
            report += "Size           |  Num Used|  Num Free|\n";
    }
    // Written to the console, then reported as an error with its file and line.
    return Pattern(report + report + "\n \n(Filename: Runtime/Allocator/MemoryManager Line: 611)\n\n");
}

TEST(MemoryManager, OutOfMemoryReportForCustomLabel)
{
    ConsoleCapture capture;
    EXPECT_EQ(memory_allocate(100, 16, 160, kAllocateOptionNone, "Some/File.cpp", 42), nullptr);
    const std::string output = capture.Take();
    EXPECT_TRUE(std::regex_match(output, std::regex(ReportPattern(
                                             "Trying to allocate: 100B with 16 alignment. MemoryLabel: Custom\n"
                                             "Allocation happend at: Line:42 in Some/File.cpp\n",
                                             nullptr))))
        << output;
}

TEST(MemoryManager, OutOfMemoryReportForHugeRequest)
{
    ConsoleCapture capture;
    // This is one more than the largest 32-bit value, so a size cut to 32 bits would become 0 and
    // the report would not show 4294967296.
    EXPECT_EQ(memory_allocate(size_t(1) << 32, 32, kMemDefault, kAllocateOptionNone, "Huge.cpp", 7), nullptr);
    const std::string output = capture.Take();
    EXPECT_TRUE(std::regex_match(output, std::regex(ReportPattern(
                                             "Trying to allocate: 4294967296B with 32 alignment. MemoryLabel: Default\n"
                                             "Allocation happend at: Line:7 in Huge.cpp\n",
                                             "ALLOC_DEFAULT"))))
        << output;

    ConsoleCapture quiet;
    EXPECT_EQ(memory_allocate(size_t(1) << 32, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "Huge.cpp", 8),
              nullptr);
    void* kept = memory_allocate(16, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    // A failed reallocation leaves the original block valid and owned by the caller, which is why
    // it is checked and freed afterwards.
    EXPECT_EQ(memory_reallocate(kept, size_t(1) << 32, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory,
                                "Huge.cpp", 9),
              nullptr);
    EXPECT_EQ(quiet.Take(), "");
    EXPECT_TRUE(ManagerDefaultAllocator()->Contains(kept));
    memory_free(kept, kMemDefault);
}

TEST(MemoryManager, OutOfMemoryOnTheTemporaryAllocatorReportsBothLabels)
{
    std::thread worker([] {
        MemoryManager::SetupThreadTempAllocator(kWorkerThreadTempAllocatorSize);
        ConsoleCapture capture;
        // The request exceeds the 131072 bytes of the stack allocator, so it is passed on to the
        // heap under the overflow label. Two reports follow, one from each level.
        EXPECT_EQ(memory_allocate(size_t(1) << 32, 16, kMemTempAlloc, kAllocateOptionNone, "Temp.cpp", 3), nullptr);
        const std::string output = capture.Take();
        // The spill to the heap fails first, then the request itself.
        const size_t spill = output.find("MemoryLabel: TempOverflow\nAllocation happend at: Line:54 in "
                                         "Runtime/Allocator/StackAllocator\n");
        const size_t request = output.find("MemoryLabel: DefaultTemp\nAllocation happend at: Line:3 in Temp.cpp\n");
        EXPECT_NE(spill, std::string::npos) << output;
        EXPECT_NE(request, std::string::npos) << output;
        EXPECT_LT(spill, request);
        // The expected figures are those while the report is being written; the check after it
        // requires the used bytes to be back at 0.
        EXPECT_NE(output.find("[ ALLOC_TEMP_THREAD ] used: 30720B | peak: 0B | reserved: 131072B \n"
                              "Size           |  Num Used|  Num Free|\n"),
                  std::string::npos)
            << output;
        EXPECT_EQ(Manager().GetAllocator(kMemTempAlloc)->GetUsedBytes(), 0u);
        MemoryManager::ReleaseThreadTempAllocator();
    });
    worker.join();
}

// Forced to fail: a custom label that no allocator serves. The standard-library allocator throws
// std::bad_alloc after the report, as the throwing operator new does.
using UnservedAllocator = STLAllocator<char, static_cast<MemoryLabel>(160)>;

// The vector asks for 64 one-byte elements, which is the 64B the death test looks for. No
// allocator serves the label, so the constructor throws.
void AllocateUnserved() { std::vector<char, UnservedAllocator> bytes(64); }
// An exception that reaches a noexcept boundary calls std::terminate, the same end as one that
// leaves a thread's function.
void AllocateUnservedWhereNothingMayThrow() noexcept { AllocateUnserved(); }

// A failed allocation that nothing recovers from ends the process as a fatal error with exit code
// 1 after the out-of-memory report, never with the abort of an uncaught exception: on a thread of
// its own (as the loading thread and the job workers) and where nothing may throw (as a call back
// from C code).
TEST(MemoryManagerDeathTest, AFailedAllocationNothingRecoversFromEndsAsAFatalError)
{
    // In this style the child process starts the test binary afresh and runs only this test, so
    // threads left from earlier tests cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {
        {"on a thread", [] { std::thread(&AllocateUnserved).join(); }},
        {"where nothing may throw", &AllocateUnservedWhereNothingMayThrow},
    };
    for (const Case& c : cases)
        // The console is standard output; the death test reads standard error.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                c.run();
            },
            testing::ExitedWithCode(1),
            "Could not allocate memory: System out of memory!\n"
            "Trying to allocate: 64B with 16 alignment\\. MemoryLabel: Custom\n(.|\n)*"
            "Out of memory: an allocation failed and nothing recovered from it \\(std::bad_alloc\\); quitting player!\n")
            << c.name;
}

TEST(MemoryManager, MemoryOverviewAppendsToText)
{
    std::string text = "before\n";
    Manager().MemoryOverview(text, kMemTexture);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and shows that the earlier text was kept.
    EXPECT_EQ(text.rfind("before\nMemory overview\n\n\n[ ALLOC_TEMP_THREAD ] used: ", 0), 0u) << text;
    const size_t gfx = text.find("[ ALLOC_GFX ]");
    ASSERT_NE(gfx, std::string::npos);
    // The first size table must follow the ALLOC_GFX line directly, which proves that no allocator
    // listed earlier printed one.
    EXPECT_EQ(text.find("Size"), text.find('\n', gfx) + 1) << text;
}

// A custom allocator over the heap that remembers its blocks in a fixed table.
class RecordingAllocator : public BaseAllocator
{
public:
    RecordingAllocator() : BaseAllocator("CUSTOM_TEST") {}
    // Takes the first empty slot, so a freed slot is used again; with all 8 taken it returns null.
    // The alignment argument is ignored, so blocks have only the alignment malloc gives.
    void* Allocate(size_t size, size_t) override
    {
        for (void*& slot : m_Blocks)
            if (slot == nullptr)
            {
                slot = malloc(size);
                RegisterAllocation(size, 0);
                return slot;
            }
        return nullptr;
    }
    void Deallocate(void* p) override
    {
        for (void*& slot : m_Blocks)
            if (slot == p)
            {
                free(p);
                slot = nullptr;
                RegisterDeallocation(0, 0);
                return;
            }
    }
    bool Contains(const void* p) override
    {
        // Empty slots hold null, so without the first check a null pointer would count as
        // contained.
        for (void* slot : m_Blocks)
            if (slot != nullptr && slot == p)
                return true;
        return false;
    }

private:
    void* m_Blocks[8] = {};
};

TEST(MemoryManager, CustomAllocatorRegistry)
{
    RecordingAllocator custom;
    // The manager is given a pointer to a local object, so the label must be unregistered before
    // the test returns.
    ASSERT_TRUE(Manager().RegisterCustomAllocator(200, &custom));
    EXPECT_EQ(Manager().GetAllocator(200), &custom);
    EXPECT_EQ(Manager().GetAllocator(201), nullptr);

    void* p = memory_allocate(50, 16, 200, kAllocateOptionNone, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(custom.Contains(p));
    EXPECT_EQ(Manager().FindAllocator(p), &custom);
    EXPECT_FALSE(NewDeleteAllocator()->Contains(p));
    memory_free(p, kMemDefault); // found through the registry
    EXPECT_EQ(custom.GetAllocationCount(), 0u);
    Manager().UnregisterCustomAllocator(200);
    EXPECT_EQ(Manager().GetAllocator(200), nullptr);

    ConsoleCapture capture;
    // 146 is the last temporary label and 147 lies just below the first custom one, so both must
    // be refused. So must a null allocator, even under a valid custom label.
    EXPECT_FALSE(Manager().RegisterCustomAllocator(146, &custom));
    EXPECT_FALSE(Manager().RegisterCustomAllocator(147, &custom));
    EXPECT_FALSE(Manager().RegisterCustomAllocator(300, nullptr));
    const std::string output = capture.Take();
    EXPECT_NE(output.find("Memory label 146 is not a custom label (custom labels start at 148)"), std::string::npos)
        << output;
    EXPECT_NE(output.find("No allocator given for custom memory label 300"), std::string::npos) << output;
    EXPECT_EQ(Manager().GetAllocator(146), Manager().GetAllocator(kMemTempAlloc));
}

TEST(MemoryManager, ConcurrentThreadsKeepOwnershipExact)
{
    const size_t baseline = ManagerDefaultAllocator()->GetAllocationCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Threads 0 and 2 get a stack allocator; on 1 and 3 the temporary label falls back to
            // the default allocator, so both routes run at the same time.
            if (t % 2 == 0)
                MemoryManager::SetupThreadTempAllocator(kWorkerThreadTempAllocatorSize);
            std::mt19937 random(t);
            std::vector<std::pair<void*, int32_t>> live;
            const int32_t labels[] = {kMemDefault, kMemNewDelete, kMemTexture, kMemTempAlloc, kMemBaseObject};
            for (int i = 0; i < 20000; ++i)
            {
                // With fewer than 64 live blocks, about two of three draws allocate; an empty list
                // forces an allocation and a full one a free.
                if (live.size() < 64 && (live.empty() || random() % 3 != 0))
                {
                    const int32_t label = labels[random() % 5];
                    // Sizes run from 1 to 2000 bytes and alignments are 4, 8, 16 or 32.
                    void* p = memory_allocate(1 + random() % 2000, size_t(4) << (random() % 4), label,
                                              kAllocateOptionNone, __FILE__, __LINE__);
                    ASSERT_NE(p, nullptr);
                    ASSERT_NE(MemoryManager::Instance().FindAllocator(p), nullptr);
                    live.emplace_back(p, label);
                }
                else
                {
                    // Freeing a random entry means that the stack allocator sees blocks released
                    // out of order.
                    const size_t index = random() % live.size();
                    memory_free(live[index].first, live[index].second);
                    live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
                }
            }
            // What is left must go before the thread's stack allocator is released, since
            // temporary blocks may lie in it.
            for (auto& entry : live)
                memory_free(entry.first, entry.second);
            MemoryManager::ReleaseThreadTempAllocator();
        });
    for (std::thread& thread : threads)
        thread.join();
    // Updates lost between threads would leave the counter off the baseline even though the blocks
    // were freed.
    EXPECT_EQ(ManagerDefaultAllocator()->GetAllocationCount(), baseline);
}
}
