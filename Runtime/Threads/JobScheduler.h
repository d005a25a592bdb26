#pragma once
// A small pool of worker threads ("ZentroWorker") that runs jobs submitted in job groups. A caller
// takes a group, submits jobs to it and waits for the group; while it waits it runs the group's
// pending jobs itself. With no workers (one processor) every job runs inline when submitted.

#include <atomic>
#include <cstdint>

class Thread;

class JobScheduler
{
public:
    using JobFunction = int32_t (*)(void* userData);
    using JobGroupID = int32_t;

    static constexpr int kJobGroupCount = 4;

    // The instance, or null before CreateJobScheduler and after DestroyJobScheduler.
    static JobScheduler* Instance();

    // A free group with the given priority (higher runs first), or -1 when all are in use.
    JobGroupID BeginJobGroup(int16_t priority);
    // Queues function(userData) in the group; its result goes to resultSlot when that is not null.
    bool SubmitJob(JobGroupID group, JobFunction function, void* userData, int32_t* resultSlot);
    // Runs the group's pending jobs on the calling thread, waits for the rest, frees the group.
    void WaitForJobGroup(JobGroupID group);

    int GetWorkerCount() const { return m_WorkerCount; }
    // How many jobs the scheduler has run since it was built: by its workers, by a waiting caller,
    // or inline at submission when it has no workers. Complete for a group once its wait returned.
    uint32_t GetExecutedJobCount() const { return m_ExecutedJobCount.load(std::memory_order_relaxed); }

    // Whether job number a was given out before job number b; the numbers may wrap.
    static bool JobNumberPrecedes(int32_t a, int32_t b);

private:
    struct Job;
    struct JobList;
    struct JobGroup;

    friend void CreateJobScheduler(int workerCount);
    friend void DestroyJobScheduler();

    explicit JobScheduler(int workerCount);
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    bool IsValidGroup(JobGroupID group) const { return group >= 0 && group < m_GroupCount; }
    Job* FetchNextJob();
    void ExecuteJob(Job* job);
    static void* WorkerLoop(void* scheduler);

    JobGroup* m_Groups = nullptr;
    int32_t m_GroupCount = 0;
    int32_t m_WorkerCount = 0;
    Thread* m_Workers = nullptr;
    int32_t m_NextJobNumber = 0;
    std::atomic<bool> m_Quit{false};
    std::atomic<uint32_t> m_ExecutedJobCount{0};
};

// Builds the instance with one worker fewer than the device has processors.
void CreateJobScheduler();
// Builds the instance with the given number of workers (0: every job runs inline).
void CreateJobScheduler(int workerCount);
// Stops and joins the workers and deletes the instance.
void DestroyJobScheduler();
