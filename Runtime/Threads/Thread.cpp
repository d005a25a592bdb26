/*
 * Starts, joins and prioritises POSIX threads. Run stores the entry function and its argument in
 * the object and hands the object to the new thread, whose body runs the start hook, the entry and
 * the end hook in that order. Two atomic flags connect both sides: m_Running is raised before the
 * thread is created and lowered by the thread itself, and m_QuitSignaled carries the owner's
 * request to stop. m_HasThread is touched by the owner alone and means that a join is still due,
 * so the object has to outlive its thread.
 */
#include "Runtime/Threads/Thread.h"

#include <sched.h>

#include <cerrno>
#include <cmath>

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kThreadFile = "Runtime/Threads/Thread";

constinit std::atomic<Thread::LifetimeHook> s_StartHook{nullptr};
constinit std::atomic<Thread::LifetimeHook> s_EndHook{nullptr};

void RunHook(const std::atomic<Thread::LifetimeHook>& hook)
{
    // The acquire pairs with the release store in SetLifetimeHooks, so what the installer wrote
    // beforehand is visible to the hook.
    if (const Thread::LifetimeHook function = hook.load(std::memory_order_acquire))
        function();
}
}

void Thread::SetLifetimeHooks(LifetimeHook started, LifetimeHook ended)
{
    s_StartHook.store(started, std::memory_order_release);
    s_EndHook.store(ended, std::memory_order_release);
}

Thread::Thread() = default;

Thread::~Thread()
{
    // Either flag is enough: a thread whose entry has returned is no longer running but still has
    // to be joined.
    if (m_Running.load(std::memory_order_acquire) || m_HasThread)
    {
        ErrorStringAt("***Thread was not cleaned up!***", kThreadFile, 402);
        // The thread body still writes into this object when its entry returns: join it so that
        // the write cannot land in freed memory.
        if (m_HasThread)
        {
            m_QuitSignaled.store(true, std::memory_order_release);
            pthread_join(m_Thread, nullptr);
            m_HasThread = false;
        }
    }
}

void* Thread::ThreadBody(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    RunHook(s_StartHook);
    void* result = thread->m_EntryPoint(thread->m_UserData);
    // This is the thread's last access to the object. The end hook runs after it, so IsRunning()
    // can already be false while the hook is working; only a join waits for the hook too.
    thread->m_Running.store(false, std::memory_order_release);
    RunHook(s_EndHook);
    return result;
}

void Thread::Run(EntryFunction entry, void* userData, uint32_t stackSize, int processor)
{
    m_UserData = userData;
    m_EntryPoint = entry;
    // Raised before pthread_create: set afterwards, it could overwrite the false written by an
    // entry that returns at once.
    m_Running.store(true, std::memory_order_release);
    m_QuitSignaled.store(false, std::memory_order_release);
    m_DefaultPriority = 0;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, stackSize);
    const int error = pthread_create(&m_Thread, &attributes, ThreadBody, this);
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        // No thread will ever clear the flag, so the object goes back to idle.
        m_Running.store(false, std::memory_order_release);
        ErrorString(FormatString("Error creating thread: %d", error));
        return;
    }
    m_HasThread = true;

    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(m_Thread, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;
    m_Processor = processor;

    // The new thread runs at its default priority: a kind chosen before the start still has to
    // be applied, so the stored kind is reset to the one the thread actually has.
    if (m_Priority != kNormalPriority)
    {
        // SetPriority does nothing for a kind equal to the stored one, so without this reset a
        // kHighPriority chosen before the start would never reach the system.
        const ThreadPriority kind = m_Priority;
        m_Priority = kNormalPriority;
        SetPriority(kind);
    }
}

void Thread::WaitForExit(bool signalQuit)
{
    // The request must precede the join: an entry that loops until IsQuitSignaled() would
    // otherwise keep the join waiting for ever.
    if (m_Running.load(std::memory_order_acquire) && signalQuit)
        m_QuitSignaled.store(true, std::memory_order_release);
    if (m_HasThread)
    {
        const int error = pthread_join(m_Thread, nullptr);
        if (error != 0)
            ErrorStringAt(FormatString("Error joining threads: %d", error), kThreadFile, 460);
        m_HasThread = false;
    }
    if (m_Running.load(std::memory_order_acquire))
        ErrorStringAt("Thread shouldn't be running anymore", kThreadFile, 466);
    m_Running.store(false, std::memory_order_release);
}

int32_t Thread::PriorityForKind(int32_t kind, int32_t defaultPriority, int32_t minimum, int32_t maximum)
{
    // With a default of 31 and bounds of 15 and 47, below normal gives 15 + 16 / 2 = 23, normal 31
    // and high 47. Low and unknown kinds give 15.
    switch (kind)
    {
    case kBelowNormalPriority:
        return minimum + (defaultPriority - minimum) / 2;
    case kNormalPriority:
        return defaultPriority;
    case kHighPriority:
        return maximum;
    default:
        return minimum;
    }
}

void Thread::SetPriority(ThreadPriority kind)
{
    // Without a running thread the kind is only stored, and Run applies it later.
    if (m_HasThread && m_Running.load(std::memory_order_acquire) && kind != m_Priority)
    {
        int policy = 0;
        sched_param param{};
        if (pthread_getschedparam(m_Thread, &policy, &param) != 0)
        {
            ErrorStringAt("pthread_getschedparam(m_Thread, &policy, &param)", kThreadFile, 141);
        }
        else
        {
            param.sched_priority = PriorityForKind(kind, m_DefaultPriority, sched_get_priority_min(policy),
                                                   sched_get_priority_max(policy));
            if (pthread_setschedparam(m_Thread, policy, &param) != 0)
                ErrorStringAt("pthread_setschedparam(m_Thread, policy, &param)", kThreadFile, 174);
        }
    }
    m_Priority = kind;
}

bool Thread::IsRunning() const { return m_Running.load(std::memory_order_acquire); }
bool Thread::IsQuitSignaled() const { return m_QuitSignaled.load(std::memory_order_acquire); }

// For example, 1.5 gives a whole part of 1 and 500000 microseconds, hence 1 s and 500000000 ns.
timespec Thread::SleepDuration(double seconds)
{
    timespec duration{};
    // Negative and NaN durations do not sleep; the bound keeps the conversion defined.
    if (!(seconds > 0.0))
        return duration;
    if (seconds > 2147483647.0)
        seconds = 2147483647.0;
    const double wholeSeconds = std::floor(static_cast<float>(seconds));
    long microseconds = static_cast<long>((seconds - wholeSeconds) * 1000000.0);
    duration.tv_sec = static_cast<time_t>(wholeSeconds);
    // Rounding a large value to float can move the whole part past the value in either
    // direction; keep the nanoseconds inside the range nanosleep accepts.
    if (microseconds < 0)
        microseconds = 0;
    // Carries whole seconds out of the microseconds: 16777217 becomes 16777216 as a float, which
    // leaves 1000000 microseconds, and the carry restores 16777217 s.
    duration.tv_sec += microseconds / 1000000;
    duration.tv_nsec = (microseconds % 1000000) * 1000;
    return duration;
}

void Thread::Sleep(double seconds)
{
    timespec remaining = SleepDuration(seconds);
    // An interrupted nanosleep writes the time left into its second argument, so the retry waits
    // only for the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

ThreadID Thread::CurrentThreadID() { return pthread_self(); }
bool Thread::IsCurrentThread(ThreadID id) { return pthread_equal(id, pthread_self()) != 0; }
void Thread::RecordMainThread() { RecordMainThreadID(); }
ThreadID Thread::GetMainThreadID() { return MainThreadID(); }
bool Thread::CurrentThreadIsMainThread() { return IsMainThread(); }
