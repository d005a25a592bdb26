/*
 * Exercises the job scheduler with no workers and with one, two or seven: group slots, inline
 * runs, results, priorities and shutdown. In most tests Start creates the global scheduler,
 * BeginJobGroup hands out a slot, SubmitJob passes a function with its data and an optional result
 * slot, and WaitForJobGroup completes the group and frees the slot. Where timing matters, gate
 * jobs occupy the workers until the test opens the gate. Job data, logs and gates are locals of
 * the tests, so a group must be waited for before they go out of scope.
 */
#include "Runtime/Threads/JobScheduler.h"

#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "Platform/Host/Host.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "support/ConsoleCapture.h"

namespace
{
// Owns the scheduler of one test: created with the given number of workers, destroyed at the end.
class JobSchedulerTest : public testing::Test
{
protected:
    // Called first by each test of the fixture, because the worker count differs between tests and
    // m_Scheduler is null until then.
    void Start(int workers)
    {
        CreateJobScheduler(workers);
        m_Scheduler = JobScheduler::Instance();
        ASSERT_NE(m_Scheduler, nullptr);
        ASSERT_EQ(m_Scheduler->GetWorkerCount(), workers);
    }
    // Runs even when an ASSERT ends the test body early, so the global scheduler does not carry
    // over into the next test.
    void TearDown() override
    {
        DestroyJobScheduler();
        EXPECT_EQ(JobScheduler::Instance(), nullptr);
    }

    JobScheduler* m_Scheduler = nullptr;
};

size_t CountOccurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    // The search resumes one character after the last match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Squares its input and notes which thread ran it.
struct SquareJob
{
    int32_t input = 0;
    // Written by whichever thread runs the job, so tests read it only once the job is done.
    ThreadID ranOn{};
};

int32_t Square(void* data)
{
    SquareJob* job = static_cast<SquareJob*>(data);
    job->ranOn = Thread::CurrentThreadID();
    return job->input * job->input;
}

int32_t ReturnSeven(void*) { return 7; }

// A job that holds its worker until the test opens the gate.
struct Gate
{
    // A job does not leave before the gate opens, so until then this is also the number of threads
    // being held.
    std::atomic<int> entered{0};
    std::atomic<bool> open{false};

    // Polls until count jobs are inside HoldAtGate. With count equal to the number of workers, no
    // worker is left for other jobs. The call does not return if fewer jobs than that can start.
    void WaitUntilEntered(int count) const
    {
        while (entered.load() < count)
            Thread::Sleep(0.0005);
    }
};

int32_t HoldAtGate(void* data)
{
    Gate* gate = static_cast<Gate*>(data);
    gate->entered.fetch_add(1);
    // The gate must be opened before anyone waits for this job's group, or that wait cannot end.
    while (!gate->open.load())
        Thread::Sleep(0.0005);
    return 0;
}

// Records the order in which jobs ran.
struct OrderLog
{
    // Guards order, which jobs extend while the test thread polls its size through LoggedCount.
    Mutex mutex;
    std::vector<int> order;
};

struct OrderedJob
{
    OrderLog* log;
    int id;
};

int32_t RecordOrder(void* data)
{
    OrderedJob* job = static_cast<OrderedJob*>(data);
    MutexLock lock(job->log->mutex);
    job->log->order.push_back(job->id);
    return job->id;
}

size_t LoggedCount(OrderLog& log)
{
    MutexLock lock(log.mutex);
    return log.order.size();
}

struct GateWithThreadIDs : Gate
{
    Mutex mutex;
    std::set<pid_t> threadIDs;

    // Returns a copy made under the lock, so the caller can go through the ids without holding it.
    std::set<pid_t> TakeThreadIDs()
    {
        MutexLock lock(mutex);
        return threadIDs;
    }
};

int32_t HoldAtGateAndNoteThread(void* data)
{
    GateWithThreadIDs* gate = static_cast<GateWithThreadIDs*>(data);
    {
        // The lock ends with this block, before the job stops at the gate. Held any longer, it
        // would keep the other workers from adding their ids and reaching the gate, and the test
        // would wait for seven entries in vain.
        MutexLock lock(gate->mutex);
        // The kernel's thread id is needed here because TaskExists looks it up in /proc.
        gate->threadIDs.insert(gettid());
    }
    return HoldAtGate(gate);
}

// Linux keeps a directory named after the kernel id for each live thread of the process, so a
// failing stat means the thread is gone.
bool TaskExists(pid_t thread)
{
    struct stat info;
    return stat(("/proc/self/task/" + std::to_string(thread)).c_str(), &info) == 0;
}
}

TEST(JobSchedulerCreationTest, WorkerCountIsOneLessThanTheProcessorCount)
{
    struct Row
    {
        int processors, workers;
    };
    for (const Row row : {Row{1, 0}, Row{2, 1}, Row{8, 7}})
    {
        Host::Overrides overrides;
        overrides.processorCount = row.processors;
        // The host is given the address of a local, so the override is withdrawn before the loop
        // body ends. It has to be in place only while CreateJobScheduler runs; the worker count
        // read afterwards still reflects it.
        Host::SetOverridesForTests(&overrides);
        CreateJobScheduler();
        Host::SetOverridesForTests(nullptr);
        ASSERT_NE(JobScheduler::Instance(), nullptr);
        EXPECT_EQ(JobScheduler::Instance()->GetWorkerCount(), row.workers) << row.processors << " processors";
        DestroyJobScheduler();
        EXPECT_EQ(JobScheduler::Instance(), nullptr);
    }
}

TEST(JobSchedulerCreationTest, ShutDownEndsEveryWorker)
{
    CreateJobScheduler(7);
    JobScheduler* scheduler = JobScheduler::Instance();
    ASSERT_NE(scheduler, nullptr);

    // Each worker is held by one gate job, so every worker reports its kernel thread id.
    GateWithThreadIDs gate;
    const JobScheduler::JobGroupID group = scheduler->BeginJobGroup(0);
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(scheduler->SubmitJob(group, HoldAtGateAndNoteThread, &gate, nullptr));
    // A held job keeps its thread, so seven entries at once mean seven different threads. The test
    // thread is not among them, as it has not begun to wait for the group.
    gate.WaitUntilEntered(7);
    gate.open = true;
    scheduler->WaitForJobGroup(group);
    const std::set<pid_t> workers = gate.TakeThreadIDs();
    // A set keeps equal ids once, so a worker that ran two of the jobs would make this smaller
    // than seven.
    ASSERT_EQ(workers.size(), 7u);
    // Seeing the threads alive here gives meaning to the later check that they are gone.
    for (pid_t worker : workers)
        ASSERT_TRUE(TaskExists(worker)) << worker;

    std::string output;
    {
        ConsoleCapture capture;
        DestroyJobScheduler();
        output = capture.Take();
    }
    EXPECT_EQ(JobScheduler::Instance(), nullptr);
    EXPECT_EQ(output, "") << "every worker was joined, none left running";
    // The kernel drops an exited thread from /proc a moment after a join returns; a worker that
    // was never stopped stays there for good.
    for (pid_t worker : workers)
    {
        // Up to 10000 tries with a sleep of one millisecond each, so a worker that stays fails the
        // test after ten seconds or a little more instead of hanging it.
        for (int i = 0; i < 10000 && TaskExists(worker); ++i)
            Thread::Sleep(0.001);
        EXPECT_FALSE(TaskExists(worker)) << "worker thread " << worker << " still exists";
    }
}

TEST_F(JobSchedulerTest, WithoutWorkersJobsRunInlineAndWaitOnlyFreesTheGroup)
{
    Start(0);
    const JobScheduler::JobGroupID group = m_Scheduler->BeginJobGroup(1);
    ASSERT_EQ(group, 0);
    SquareJob job;
    job.input = 9;
    int32_t result = 0;
    ASSERT_TRUE(m_Scheduler->SubmitJob(group, Square, &job, &result));
    // Already done when SubmitJob returns, on the submitting thread.
    EXPECT_EQ(result, 81);
    EXPECT_TRUE(Thread::IsCurrentThread(job.ranOn));
    EXPECT_TRUE(m_Scheduler->SubmitJob(group, ReturnSeven, nullptr, nullptr)) << "the result slot is optional";

    // The jobs have already run, so this call only gives the slot back.
    m_Scheduler->WaitForJobGroup(group);
    EXPECT_EQ(m_Scheduler->BeginJobGroup(1), group) << "the waited group is free again";
    m_Scheduler->WaitForJobGroup(group);
}

TEST_F(JobSchedulerTest, FifthGroupIsRefusedWithOneReport)
{
    Start(2);
    JobScheduler::JobGroupID groups[4];
    {
        ConsoleCapture capture;
        // The priorities 0 to 3 differ on purpose: the slot handed out follows the order of the
        // calls.
        for (int i = 0; i < 4; ++i)
            groups[i] = m_Scheduler->BeginJobGroup(int16_t(i));
        EXPECT_EQ(capture.Take(), "");
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(groups[i], i);

    // A fresh capture, so the counts below cover the refused call alone.
    ConsoleCapture capture;
    EXPECT_EQ(m_Scheduler->BeginJobGroup(5), -1);
    const std::string output = capture.Take();
    EXPECT_EQ(CountOccurrences(output, "JobScheduler: too many job groups"), 1u) << output;
    EXPECT_EQ(CountOccurrences(output, "(Filename: Runtime/Threads/JobScheduler Line: 219)"), 1u) << output;

    // Waiting frees a group for the next caller.
    m_Scheduler->WaitForJobGroup(groups[2]);
    // The new group gets the same slot, so the ids in groups are all in use again and the loop
    // below frees each one once.
    EXPECT_EQ(m_Scheduler->BeginJobGroup(5), groups[2]);
    for (JobScheduler::JobGroupID group : groups)
        m_Scheduler->WaitForJobGroup(group);
}

class JobSchedulerWorkersTest : public JobSchedulerTest, public testing::WithParamInterface<int>
{
};

TEST_P(JobSchedulerWorkersTest, InvalidGroupsAreReportedAndRefused)
{
    Start(GetParam());
    // -1 is what BeginJobGroup returns when it refuses, 4 is the first index past the four slots,
    // and 1000 is far outside.
    for (JobScheduler::JobGroupID invalid : {-1, 4, 1000})
    {
        ConsoleCapture capture;
        SquareJob job;
        // A square is never negative, so -5 still being there shows that nothing was written.
        int32_t result = -5;
        EXPECT_FALSE(m_Scheduler->SubmitJob(invalid, Square, &job, &result)) << invalid;
        m_Scheduler->WaitForJobGroup(invalid);
        const std::string output = capture.Take();
        EXPECT_EQ(result, -5) << "a refused job never runs";
        EXPECT_EQ(CountOccurrences(output, "Invalid job group ID"), 2u) << output;
        // Submitting and waiting print the same text, so the line numbers are what tells the two
        // reports apart.
        EXPECT_EQ(CountOccurrences(output, "(Filename: Runtime/Threads/JobScheduler Line: 184)"), 1u) << output;
        EXPECT_EQ(CountOccurrences(output, "(Filename: Runtime/Threads/JobScheduler Line: 234)"), 1u) << output;
    }
    EXPECT_EQ(m_Scheduler->GetExecutedJobCount(), 0u) << "a refused job is not counted as run";
    // The refusals took no group.
    JobScheduler::JobGroupID groups[4];
    for (int i = 0; i < 4; ++i)
        groups[i] = m_Scheduler->BeginJobGroup(0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(groups[i], i);
        m_Scheduler->WaitForJobGroup(groups[i]);
    }
}

TEST_P(JobSchedulerWorkersTest, EveryResultIsVisibleAfterTheWait)
{
    Start(GetParam());
    constexpr int kJobsPerGroup = 300;
    for (int round = 0; round < 5; ++round)
    {
        // Both vectors get their full size up front, 4 * 300 = 1200 entries, because the jobs keep
        // pointers to the elements and growing would move them.
        std::vector<SquareJob> jobs(4 * kJobsPerGroup);
        std::vector<int32_t> results(jobs.size(), -1);
        JobScheduler::JobGroupID groups[4];
        // Priorities alternate 0, 1, 0, 1, so groups of equal and of different priority are
        // pending together.
        for (int g = 0; g < 4; ++g)
            groups[g] = m_Scheduler->BeginJobGroup(int16_t(g % 2));
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            // The largest input is 1199 + 4 = 1203, whose square 1447209 fits easily into int32_t.
            jobs[i].input = int32_t(i) + round;
            ASSERT_TRUE(m_Scheduler->SubmitJob(groups[i % 4], Square, &jobs[i], &results[i]));
        }
        for (JobScheduler::JobGroupID group : groups)
            m_Scheduler->WaitForJobGroup(group);
        for (size_t i = 0; i < jobs.size(); ++i)
            ASSERT_EQ(results[i], jobs[i].input * jobs[i].input) << "round " << round << " job " << i;
        // The scheduler's own count: every job it ran, each once, whichever thread took it.
        EXPECT_EQ(m_Scheduler->GetExecutedJobCount(), uint32_t(round + 1) * uint32_t(jobs.size())) << "round " << round;
    }
}

// Runs each test of the suite once with inline execution and once with seven workers, named
// "0Workers" and "7Workers".
INSTANTIATE_TEST_SUITE_P(Workers, JobSchedulerWorkersTest, testing::Values(0, 7),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Workers"; });

TEST_F(JobSchedulerTest, WaitingThreadRunsItsGroupWhileWorkersAreBusy)
{
    Start(7);
    Gate gate;
    const JobScheduler::JobGroupID busy = m_Scheduler->BeginJobGroup(0);
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(m_Scheduler->SubmitJob(busy, HoldAtGate, &gate, nullptr));
    gate.WaitUntilEntered(7);

    const JobScheduler::JobGroupID group = m_Scheduler->BeginJobGroup(0);
    std::vector<SquareJob> jobs(50);
    std::vector<int32_t> results(jobs.size(), -1);
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        jobs[i].input = int32_t(i);
        ASSERT_TRUE(m_Scheduler->SubmitJob(group, Square, &jobs[i], &results[i]));
    }
    // Every worker is held at the gate, so only the waiting thread can run the group.
    m_Scheduler->WaitForJobGroup(group);
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        EXPECT_EQ(results[i], int32_t(i * i));
        EXPECT_TRUE(Thread::IsCurrentThread(jobs[i].ranOn)) << "job " << i;
    }
    EXPECT_EQ(gate.entered.load(), 7) << "the waiter took no job of another group";

    // The gate opens before the wait, since the held jobs cannot finish otherwise.
    gate.open = true;
    m_Scheduler->WaitForJobGroup(busy);
}

// One worker is held by a gate job while the other jobs are submitted, so they are all pending
// when the worker next chooses; the test waits only after the worker ran them all, so the
// waiting thread does not take any of them itself.
TEST_F(JobSchedulerTest, WorkerTakesHigherPriorityFirstThenEarlierJob)
{
    struct Submission
    {
        int group; // index into the groups below
        int id;
    };
    struct Case
    {
        const char* name;
        // One priority for each index into groups; a group without submissions stays empty and
        // does not affect the order.
        int16_t priorities[3];
        std::vector<Submission> submissions;
        std::vector<int> expectedOrder;
    };
    // In "three levels" the groups have priorities 0, 3 and 1. Jobs 3 and 5 are in the group with
    // priority 3 and run first, in submission order; job 2 follows with priority 1, then 1 and 4
    // with priority 0.
    const Case cases[] = {
        {"priority 2 before priority 1", {1, 2, 0}, {{0, 10}, {1, 20}}, {20, 10}},
        {"priority 2 before priority 1, either submission order", {2, 1, 0}, {{1, 10}, {0, 20}}, {20, 10}},
        // The later group slot holds the earlier job: the job number decides, not the slot.
        {"equal priority: earlier job first", {1, 1, 0}, {{1, 1}, {0, 2}, {1, 3}}, {1, 2, 3}},
        {"three levels", {0, 3, 1}, {{0, 1}, {2, 2}, {1, 3}, {0, 4}, {1, 5}}, {3, 5, 2, 1, 4}},
    };

    // With a single worker the log shows the order of its choices; several would run jobs side by
    // side and mix the entries.
    Start(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Gate gate;
        // This group and the three below take all four slots, so each case must free every one of
        // them before the next begins.
        const JobScheduler::JobGroupID gateGroup = m_Scheduler->BeginJobGroup(-1);
        ASSERT_TRUE(m_Scheduler->SubmitJob(gateGroup, HoldAtGate, &gate, nullptr));
        // Without this wait the worker could still be idle when the other jobs arrive and take one
        // before all are pending.
        gate.WaitUntilEntered(1);

        JobScheduler::JobGroupID groups[3];
        for (int g = 0; g < 3; ++g)
            groups[g] = m_Scheduler->BeginJobGroup(c.priorities[g]);
        OrderLog log;
        std::vector<OrderedJob> jobs;
        // Submitted jobs point at elements of this vector, so it must not reallocate while
        // push_back adds more.
        jobs.reserve(c.submissions.size());
        for (const Submission& s : c.submissions)
        {
            jobs.push_back({&log, s.id});
            ASSERT_TRUE(m_Scheduler->SubmitJob(groups[s.group], RecordOrder, &jobs.back(), nullptr));
        }
        gate.open = true;
        while (LoggedCount(log) < c.submissions.size())
            Thread::Sleep(0.0005);

        m_Scheduler->WaitForJobGroup(gateGroup);
        for (JobScheduler::JobGroupID group : groups)
            m_Scheduler->WaitForJobGroup(group);
        // Read without the mutex: all the groups have been waited for, so no job can still be
        // writing.
        EXPECT_EQ(log.order, c.expectedOrder);
    }
}

TEST(JobNumberTest, OrderSurvivesWrapping)
{
    struct Row
    {
        int32_t a, b;
        bool precedes;
    };
    // Numbers are compared as if on a circle: INT32_MIN + 2 comes five steps after INT32_MAX - 2
    // and so counts as later, although a plain < says the opposite. Equal numbers do not precede
    // each other.
    const Row rows[] = {
        {0, 1, true},
        {1, 0, false},
        {5, 5, false},
        {INT32_MAX, INT32_MIN, true}, // the number after INT32_MAX
        {INT32_MIN, INT32_MAX, false},
        {-1, 0, true},
        {INT32_MAX - 2, INT32_MIN + 2, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(JobScheduler::JobNumberPrecedes(row.a, row.b), row.precedes) << row.a << " vs " << row.b;
}
