#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "support/ConsoleCapture.h"

namespace
{
struct RunRecord
{
    std::atomic<int> calls{0};
    bool sawOwnThreadID = false;
    bool sawMainThread = true;
};

void* RecordRun(void* data)
{
    RunRecord* record = static_cast<RunRecord*>(data);
    record->sawOwnThreadID = Thread::IsCurrentThread(Thread::CurrentThreadID());
    record->sawMainThread = Thread::CurrentThreadIsMainThread();
    record->calls.fetch_add(1);
    return nullptr;
}

void* LoopUntilQuit(void* data)
{
    Thread* self = static_cast<Thread*>(data);
    while (!self->IsQuitSignaled())
        Thread::Sleep(0.001);
    return nullptr;
}

// Blocks the thread until the test opens the gate, so the test sees it running.
struct Gate
{
    Semaphore entered;
    Semaphore open;
};

void* WaitAtGate(void* data)
{
    Gate* gate = static_cast<Gate*>(data);
    gate->entered.Signal();
    gate->open.WaitForSignal();
    return nullptr;
}
}

TEST(ThreadTest, RunsEntryOnItsOwnThreadAndCanRunAgainAfterExit)
{
    ConsoleCapture capture;
    RunRecord record;
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    for (int run = 1; run <= 2; ++run)
    {
        thread.Run(RecordRun, &record);
        thread.WaitForExit(false);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_FALSE(thread.IsQuitSignaled()) << "WaitForExit(false) must not signal quit";
        EXPECT_EQ(record.calls.load(), run);
    }
    EXPECT_TRUE(record.sawOwnThreadID);
    EXPECT_FALSE(record.sawMainThread);
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    EXPECT_EQ(capture.Take(), "") << "a cleaned-up thread reports nothing";
}

TEST(ThreadTest, RunningFlagHoldsUntilEntryReturns)
{
    Gate gate;
    Thread thread;
    thread.Run(WaitAtGate, &gate);
    gate.entered.WaitForSignal();
    EXPECT_TRUE(thread.IsRunning());
    gate.open.Signal();
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(ThreadTest, WaitForExitSignalsQuitToALoopingEntry)
{
    Thread thread;
    thread.Run(LoopUntilQuit, &thread);
    EXPECT_FALSE(thread.IsQuitSignaled());
    thread.WaitForExit(true);
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());

    // A new run starts with the quit request cleared.
    Gate gate;
    thread.Run(WaitAtGate, &gate);
    gate.entered.WaitForSignal();
    EXPECT_FALSE(thread.IsQuitSignaled());
    gate.open.Signal();
    thread.WaitForExit(false);
}

TEST(ThreadTest, DestroyingAThreadThatWasNotJoinedReports)
{
    ConsoleCapture capture;
    RunRecord record;
    {
        Thread thread;
        thread.Run(RecordRun, &record);
    }
    EXPECT_EQ(record.calls.load(), 1);
    const std::string output = capture.Take();
    EXPECT_NE(output.find("***Thread was not cleaned up!***"), std::string::npos) << output;
    EXPECT_NE(output.find("(Filename: Runtime/Threads/Thread Line: 402)"), std::string::npos) << output;
}

namespace
{
// A thread that waits for its own exit: the join fails (a thread cannot join itself).
struct SelfJoin
{
    Thread thread;
    Semaphore runReturned;
    Semaphore waited;
    pthread_t self{};
};

void* WaitForOwnExit(void* data)
{
    SelfJoin* selfJoin = static_cast<SelfJoin*>(data);
    selfJoin->runReturned.WaitForSignal();
    selfJoin->self = pthread_self();
    selfJoin->thread.WaitForExit(false);
    selfJoin->waited.Signal();
    return nullptr;
}
}

TEST(ThreadTest, FailedJoinIsReportedAndStillClearsTheHandle)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's pthread_join stops the process when a thread joins itself";
#endif
    ConsoleCapture capture;
    SelfJoin selfJoin;
    selfJoin.thread.Run(WaitForOwnExit, &selfJoin);
    selfJoin.runReturned.Signal();
    selfJoin.waited.WaitForSignal();
    // The thread's own WaitForExit dropped the handle, so join it here by its id.
    ASSERT_EQ(pthread_join(selfJoin.self, nullptr), 0);
    const std::string output = capture.Take();
    EXPECT_NE(output.find(FormatString("Error joining threads: %d", EDEADLK)), std::string::npos) << output;
    EXPECT_NE(output.find("(Filename: Runtime/Threads/Thread Line: 460)"), std::string::npos) << output;
    EXPECT_NE(output.find("Thread shouldn't be running anymore"), std::string::npos) << output;
    EXPECT_NE(output.find("(Filename: Runtime/Threads/Thread Line: 466)"), std::string::npos) << output;
    EXPECT_FALSE(selfJoin.thread.IsRunning());
    // No handle is left, so destroying the object reports nothing more.
}

TEST(ThreadTest, DestroyingAnIdleThreadDoesNotReport)
{
    ConsoleCapture capture;
    {
        Thread neverRun;
    }
    EXPECT_EQ(capture.Take(), "");
}

TEST(ThreadTest, PriorityForKind)
{
    struct Row
    {
        int32_t kind, defaultPriority, minimum, maximum, expected;
    };
    const Row rows[] = {
        {kBelowNormalPriority, 47, 15, 99, 31},
        {kBelowNormalPriority, 16, 15, 99, 15}, // (16 - 15) / 2 rounds toward zero
        {kBelowNormalPriority, 10, 15, 99, 13}, // a default below the minimum: -5 / 2 is -2
        {kNormalPriority, 47, 15, 99, 47},
        {kHighPriority, 47, 15, 99, 99},
        {kLowPriority, 47, 15, 99, 15},
        {3, 47, 15, 99, 15},
        {7, 47, 15, 99, 15},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Thread::PriorityForKind(row.kind, row.defaultPriority, row.minimum, row.maximum), row.expected)
            << "kind " << row.kind << " default " << row.defaultPriority;
}

namespace
{
// Either nothing or the report of a refused priority change (machines without the right to
// change scheduling priorities refuse it).
void ExpectNoReportOrRefusedPriority(const std::string& output)
{
    if (output.empty())
        return;
    EXPECT_NE(output.find("pthread_setschedparam(m_Thread, policy, &param)"), std::string::npos) << output;
    EXPECT_NE(output.find("Line: 174"), std::string::npos) << output;
}

int32_t SchedulingPriorityOf(pthread_t thread)
{
    int policy = 0;
    sched_param param{};
    EXPECT_EQ(pthread_getschedparam(thread, &policy, &param), 0);
    return param.sched_priority;
}
}

TEST(ThreadTest, SetPriorityStoresTheKindAndAppliesItToARunningThread)
{
    ConsoleCapture capture;
    Thread thread;
    // Not running: only the kind is stored.
    thread.SetPriority(kHighPriority);
    EXPECT_EQ(thread.GetPriority(), kHighPriority);
    thread.SetPriority(kNormalPriority);

    Gate gate;
    thread.Run(WaitAtGate, &gate);
    gate.entered.WaitForSignal();
    for (ThreadPriority kind : {kHighPriority, kBelowNormalPriority, kLowPriority, kNormalPriority})
    {
        thread.SetPriority(kind);
        EXPECT_EQ(thread.GetPriority(), kind);
    }
    gate.open.Signal();
    thread.WaitForExit(false);
    ExpectNoReportOrRefusedPriority(capture.Take());
}

namespace
{
// Reads its own scheduling priority once the gate opens, after Run has applied the kind.
struct PriorityProbe
{
    Gate gate;
    int32_t priority = -1;
};

void* ReadOwnPriority(void* data)
{
    PriorityProbe* probe = static_cast<PriorityProbe*>(data);
    probe->gate.entered.Signal();
    probe->gate.open.WaitForSignal();
    probe->priority = SchedulingPriorityOf(pthread_self());
    return nullptr;
}
}

// Threads inherit the scheduling of the thread that starts them, so a starter running under a
// real-time policy gives the started thread a known default priority. Where real-time scheduling
// is not permitted, the starter keeps the normal policy, whose bounds are both 0.
TEST(ThreadTest, PriorityKindChosenBeforeRunIsAppliedAtStart)
{
    ConsoleCapture capture;
    bool realTime = false;
    int32_t expected = -1;
    PriorityProbe probe;
    Thread thread;
    std::thread starter([&] {
        sched_param param{};
        param.sched_priority = 47;
        realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        int policy = 0;
        pthread_getschedparam(pthread_self(), &policy, &param);
        expected = Thread::PriorityForKind(kBelowNormalPriority, param.sched_priority, sched_get_priority_min(policy),
                                           sched_get_priority_max(policy));
        thread.SetPriority(kBelowNormalPriority);
        thread.Run(ReadOwnPriority, &probe);
    });
    starter.join();
    probe.gate.entered.WaitForSignal();
    probe.gate.open.Signal();
    thread.WaitForExit(false);

    RecordProperty("realTimeScheduling", realTime ? "yes" : "no");
    EXPECT_EQ(thread.GetPriority(), kBelowNormalPriority);
    if (realTime)
    {
        EXPECT_EQ(expected, 24) << "SCHED_FIFO: 1 + (47 - 1) / 2";
    }
    EXPECT_EQ(probe.priority, expected);
    ExpectNoReportOrRefusedPriority(capture.Take());
}

TEST(ThreadTest, SleepDuration)
{
    struct Row
    {
        double seconds;
        long wholeSeconds;
        long nanoseconds;
    };
    const Row rows[] = {
        {0.2, 0, 200000000},
        {1.5, 1, 500000000},
        {3.25, 3, 250000000},
        {0.0000015, 0, 1000}, // truncated to whole microseconds
        {0.0000009, 0, 0},
        {0.0, 0, 0},
        {-1.0, 0, 0},
        // Whole seconds come from the value as float: rounding it up must not give a negative
        // fraction, rounding it down must carry the full second.
        {16777219.0, 16777220, 0},
        {16777221.0, 16777221, 0},
    };
    for (const Row& row : rows)
    {
        const timespec duration = Thread::SleepDuration(row.seconds);
        EXPECT_EQ(long(duration.tv_sec), row.wholeSeconds) << row.seconds;
        EXPECT_EQ(duration.tv_nsec, row.nanoseconds) << row.seconds;
    }
    Thread::Sleep(0.001);
}

namespace
{
// What the lifetime hooks saw, for the one thread the test starts.
struct HookRecord
{
    std::atomic<pthread_t> startedOn{};
    std::atomic<pthread_t> endedOn{};
    std::atomic<bool> entryRanBeforeStart{false};
    std::atomic<bool> entryRanBeforeEnd{false};
    std::atomic<bool> runningAtEnd{true};
    std::atomic<bool> entryRan{false};
    Thread* thread = nullptr;
};
HookRecord* s_Hooks = nullptr;

void* MarkEntry(void*)
{
    s_Hooks->entryRan = true;
    return nullptr;
}

void* ReportFromThread(void* data)
{
    ReportLogMessage(static_cast<const char*>(data), 0, "Threads/Test", 1, kLogModeLog, 0, 0);
    return nullptr;
}

void* RecordAsMainThread(void*)
{
    Thread::RecordMainThread();
    return nullptr;
}

std::atomic<int> s_CallbackCalls{0};
void CountingCallback(const char*, const char*, int32_t) { s_CallbackCalls.fetch_add(1); }
}

TEST(ThreadTest, LifetimeHooksRunOnTheStartedThreadAroundItsEntry)
{
    HookRecord record;
    s_Hooks = &record;
    Thread thread;
    record.thread = &thread;
    Thread::SetLifetimeHooks(
        [] {
            s_Hooks->startedOn = pthread_self();
            s_Hooks->entryRanBeforeStart = s_Hooks->entryRan.load();
        },
        [] {
            s_Hooks->endedOn = pthread_self();
            s_Hooks->entryRanBeforeEnd = s_Hooks->entryRan.load();
            s_Hooks->runningAtEnd = s_Hooks->thread->IsRunning();
        });
    thread.Run(MarkEntry, nullptr);
    thread.WaitForExit(false);
    Thread::SetLifetimeHooks(nullptr, nullptr);
    s_Hooks = nullptr;

    EXPECT_TRUE(record.entryRan);
    EXPECT_FALSE(record.entryRanBeforeStart) << "the start hook runs before the entry";
    EXPECT_TRUE(record.entryRanBeforeEnd) << "the end hook runs after the entry returns";
    EXPECT_FALSE(record.runningAtEnd) << "the thread no longer counts as running when the end hook runs";
    EXPECT_FALSE(pthread_equal(record.startedOn.load(), pthread_self()));
    EXPECT_TRUE(pthread_equal(record.startedOn.load(), record.endedOn.load())) << "both run on the started thread";

    // Without hooks a thread runs its entry alone.
    record.entryRan = false;
    s_Hooks = &record;
    thread.Run(MarkEntry, nullptr);
    thread.WaitForExit(false);
    s_Hooks = nullptr;
    EXPECT_TRUE(record.entryRan);
}

TEST(ThreadTest, TheMainThreadRecordedHereIsTheOneTheLogCallbackFollows)
{
    // A callback registered for the main thread only: a report of another thread reaches it once
    // that thread is recorded as the main one (as engine start-up records its thread), and a report
    // of the test's thread no longer does.
    ConsoleCapture capture;
    s_CallbackCalls = 0;
    SetLogCallback(CountingCallback, false);
    Thread thread;
    thread.Run(ReportFromThread, const_cast<char*>("before"));
    thread.WaitForExit(false);
    EXPECT_EQ(s_CallbackCalls.load(), 0);

    thread.Run(RecordAsMainThread, nullptr);
    thread.WaitForExit(false);
    EXPECT_FALSE(Thread::CurrentThreadIsMainThread());
    ReportLogMessage("from the test's thread", 0, "Threads/Test", 2, kLogModeLog, 0, 0);
    EXPECT_EQ(s_CallbackCalls.load(), 0);

    Thread::RecordMainThread();
    ReportLogMessage("main again", 0, "Threads/Test", 3, kLogModeLog, 0, 0);
    SetLogCallback(nullptr, false);
    EXPECT_EQ(s_CallbackCalls.load(), 1);
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
}
