#include "Runtime/Threads/JobScheduler.h"

#include <atomic>
#include <new>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/SystemClock.h"

namespace
{
const char* const kJobSchedulerFile = "Runtime/Threads/JobScheduler";

JobScheduler* s_Instance = nullptr;

// Guards every group, both job lists of every group and the job number.
Mutex s_SchedulerMutex;
// Signalled once per submitted job (and once per worker at shut-down); wakes one worker.
Semaphore s_WorkerSemaphore;
}

struct JobScheduler::Job
{
    Job* previous = nullptr;
    Job* next = nullptr;
    JobFunction function = nullptr;
    void* userData = nullptr;
    int32_t* resultSlot = nullptr;
    JobGroup* group = nullptr;
    int32_t number = 0;
};

// A doubly linked list of jobs in the order they were appended.
struct JobScheduler::JobList
{
    Job* first = nullptr;
    Job* last = nullptr;

    bool IsEmpty() const { return first == nullptr; }

    void Append(Job* job)
    {
        job->previous = last;
        job->next = nullptr;
        if (last != nullptr)
            last->next = job;
        else
            first = job;
        last = job;
    }

    void Unlink(Job* job)
    {
        if (job->previous != nullptr)
            job->previous->next = job->next;
        else
            first = job->next;
        if (job->next != nullptr)
            job->next->previous = job->previous;
        else
            last = job->previous;
        job->previous = job->next = nullptr;
    }
};

struct JobScheduler::JobGroup
{
    bool free = true;
    int16_t priority = 0;
    JobList pending;
    JobList active;
    // Signalled once for every finished job of the group, also for those the waiter ran itself,
    // so a wait may pass through stale counts; the waiter re-checks the active list each time.
    Semaphore finished;
};

JobScheduler* JobScheduler::Instance() { return s_Instance; }

bool JobScheduler::JobNumberPrecedes(int32_t a, int32_t b)
{
    // The sign of the wrapped difference orders numbers that are less than 2^31 apart.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) < 0;
}

JobScheduler::JobScheduler(int workerCount)
{
    m_GroupCount = kJobGroupCount;
    m_Groups = new JobGroup[kJobGroupCount];
    m_WorkerCount = workerCount > 0 ? workerCount : 0;
    if (m_WorkerCount > 0)
    {
        m_Workers = new Thread[m_WorkerCount];
        for (int i = 0; i < m_WorkerCount; ++i)
        {
            m_Workers[i].SetName("ZentroWorker");
            m_Workers[i].Run(WorkerLoop, this, 0, -1);
        }
    }
}

JobScheduler::~JobScheduler()
{
    if (m_WorkerCount > 0)
    {
        m_Quit.store(true, std::memory_order_release);
        for (int i = 0; i < m_WorkerCount; ++i)
            s_WorkerSemaphore.Signal();
        for (int i = 0; i < m_WorkerCount; ++i)
            m_Workers[i].WaitForExit(true);
        delete[] m_Workers;
        m_Workers = nullptr;
    }
    // Jobs that were submitted but never waited for are released with their group.
    for (int i = 0; i < m_GroupCount; ++i)
    {
        for (JobList* list : {&m_Groups[i].pending, &m_Groups[i].active})
        {
            while (!list->IsEmpty())
            {
                Job* job = list->first;
                list->Unlink(job);
                delete job;
            }
        }
    }
    delete[] m_Groups;
    m_Groups = nullptr;
}

JobScheduler::JobGroupID JobScheduler::BeginJobGroup(int16_t priority)
{
    {
        MutexLock lock(s_SchedulerMutex);
        for (int i = 0; i < m_GroupCount; ++i)
        {
            if (m_Groups[i].free)
            {
                m_Groups[i].free = false;
                m_Groups[i].priority = priority;
                return i;
            }
        }
    }
    ErrorStringAt("JobScheduler: too many job groups", kJobSchedulerFile, 219);
    return -1;
}

bool JobScheduler::SubmitJob(JobGroupID group, JobFunction function, void* userData, int32_t* resultSlot)
{
    // An invalid group (such as the -1 of an exhausted BeginJobGroup) is refused with or without
    // workers, so a caller's mistake shows up on every device.
    if (!IsValidGroup(group))
    {
        ErrorStringAt("Invalid job group ID", kJobSchedulerFile, 184);
        return false;
    }
    if (m_WorkerCount == 0)
    {
        const int32_t result = function(userData);
        if (resultSlot != nullptr)
            *resultSlot = result;
        m_ExecutedJobCount.fetch_add(1u, std::memory_order_relaxed);
        return true;
    }

    // Allocated before the lock: nothing else is allocated while the mutex is held.
    Job* job = new (std::nothrow) Job;
    if (job == nullptr)
        return false;
    job->function = function;
    job->userData = userData;
    job->resultSlot = resultSlot;
    {
        MutexLock lock(s_SchedulerMutex);
        JobGroup& jobGroup = m_Groups[group];
        job->group = &jobGroup;
        job->number = m_NextJobNumber;
        // Unsigned so that the count wraps instead of overflowing.
        m_NextJobNumber = static_cast<int32_t>(static_cast<uint32_t>(m_NextJobNumber) + 1u);
        jobGroup.pending.Append(job);
    }
    s_WorkerSemaphore.Signal();
    return true;
}

void JobScheduler::WaitForJobGroup(JobGroupID group)
{
    if (!IsValidGroup(group))
    {
        ErrorStringAt("Invalid job group ID", kJobSchedulerFile, 234);
        return;
    }
    JobGroup& jobGroup = m_Groups[group];
    s_SchedulerMutex.Lock();
    if (m_WorkerCount > 0)
    {
        // Help with this group's own jobs only; workers take any group's by priority.
        while (!jobGroup.pending.IsEmpty())
        {
            Job* job = jobGroup.pending.first;
            jobGroup.pending.Unlink(job);
            jobGroup.active.Append(job);
            s_SchedulerMutex.Unlock();
            ExecuteJob(job);
            s_SchedulerMutex.Lock();
        }
        while (!jobGroup.active.IsEmpty())
        {
            s_SchedulerMutex.Unlock();
            jobGroup.finished.WaitForSignal();
            s_SchedulerMutex.Lock();
        }
    }
    jobGroup.free = true;
    s_SchedulerMutex.Unlock();
}

JobScheduler::Job* JobScheduler::FetchNextJob()
{
    Job* best = nullptr;
    for (int i = 0; i < m_GroupCount; ++i)
    {
        JobGroup& group = m_Groups[i];
        if (group.pending.IsEmpty())
            continue;
        Job* candidate = group.pending.first;
        if (best == nullptr || group.priority > best->group->priority ||
            (group.priority == best->group->priority && JobNumberPrecedes(candidate->number, best->number)))
            best = candidate;
    }
    if (best != nullptr)
    {
        best->group->pending.Unlink(best);
        best->group->active.Append(best);
    }
    return best;
}

void JobScheduler::ExecuteJob(Job* job)
{
    const int32_t result = job->function(job->userData);
    if (job->resultSlot != nullptr)
    {
        // Published before the job leaves the active list (the unlock below releases it too): a
        // waiter that finds the list empty under the mutex sees every result of the group.
        std::atomic_ref<int32_t>(*job->resultSlot).store(result, std::memory_order_release);
    }
    {
        // Counted under the mutex before the job leaves the active list: the waiter's lock orders it.
        MutexLock lock(s_SchedulerMutex);
        m_ExecutedJobCount.fetch_add(1u, std::memory_order_relaxed);
        job->group->active.Unlink(job);
        job->group->finished.Signal();
    }
    delete job;
}

void* JobScheduler::WorkerLoop(void* data)
{
    JobScheduler* scheduler = static_cast<JobScheduler*>(data);
    while (!scheduler->m_Quit.load(std::memory_order_acquire))
    {
        Job* job;
        {
            MutexLock lock(s_SchedulerMutex);
            job = scheduler->FetchNextJob();
        }
        if (job != nullptr)
            scheduler->ExecuteJob(job);
        s_WorkerSemaphore.WaitForSignal();
    }
    return nullptr;
}

void CreateJobScheduler()
{
    const int processors = GetProcessorCount();
    CreateJobScheduler(processors > 1 ? processors - 1 : 0);
}

void CreateJobScheduler(int workerCount)
{
    if (s_Instance != nullptr)
    {
        ErrorString("CreateJobScheduler: the job scheduler already exists");
        return;
    }
    s_Instance = new JobScheduler(workerCount);
}

void DestroyJobScheduler()
{
    delete s_Instance;
    s_Instance = nullptr;
}
