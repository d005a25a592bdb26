// Every thread started through Thread and every job scheduler worker owns a temporary stack
// allocator while its entry runs.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/Thread.h"

namespace
{
struct TempAllocatorView
{
    std::string allocatorName;
    size_t reservedBytes = 0;
    bool allocationServedByIt = false;
};

TempAllocatorView LookAtTempAllocator()
{
    TempAllocatorView view;
    BaseAllocator* allocator = MemoryManager::Instance().GetAllocator(kMemTempAlloc);
    if (allocator == nullptr)
        return view;
    view.allocatorName = allocator->GetName();
    view.reservedBytes = allocator->GetReservedBytes();
    void* block = ZENTRO_MALLOC(kMemTempAlloc, 64);
    view.allocationServedByIt = block != nullptr && allocator->Contains(block);
    ZENTRO_FREE(kMemTempAlloc, block);
    return view;
}

void* LookFromThread(void* data)
{
    *static_cast<TempAllocatorView*>(data) = LookAtTempAllocator();
    return nullptr;
}

struct JobLook
{
    TempAllocatorView view;
    std::atomic<bool> done{false};
};

int32_t LookFromJob(void* data)
{
    JobLook* look = static_cast<JobLook*>(data);
    look->view = LookAtTempAllocator();
    look->done = true;
    return 0;
}

void ExpectThreadStackAllocator(const TempAllocatorView& view)
{
    EXPECT_EQ(view.allocatorName, "ALLOC_TEMP_THREAD");
    EXPECT_EQ(view.reservedBytes, size_t(kWorkerThreadTempAllocatorSize));
    EXPECT_TRUE(view.allocationServedByIt);
}
}

TEST(ThreadTempAllocatorTest, StartedThreadServesTemporaryLabelsFromItsStackAllocator)
{
    // A thread not started through Thread has no stack allocator: the default one serves it.
    TempAllocatorView plain;
    std::thread([&] { plain = LookAtTempAllocator(); }).join();
    EXPECT_NE(plain.allocatorName, "ALLOC_TEMP_THREAD");

    TempAllocatorView view;
    Thread thread;
    thread.Run(LookFromThread, &view);
    thread.WaitForExit(false);
    ExpectThreadStackAllocator(view);
}

TEST(ThreadTempAllocatorTest, WorkerJobsRunWithTheWorkersStackAllocator)
{
    CreateJobScheduler(1);
    JobScheduler* scheduler = JobScheduler::Instance();
    ASSERT_NE(scheduler, nullptr);
    JobLook look;
    const JobScheduler::JobGroupID group = scheduler->BeginJobGroup(0);
    ASSERT_TRUE(scheduler->SubmitJob(group, LookFromJob, &look, nullptr));
    // Wait only once the worker ran the job, so the waiting thread cannot take it.
    while (!look.done)
        Thread::Sleep(0.0005);
    scheduler->WaitForJobGroup(group);
    DestroyJobScheduler();
    ExpectThreadStackAllocator(look.view);
}
