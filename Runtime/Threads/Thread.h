#pragma once
// A thread over POSIX threads. Every thread started here runs the start hook before its entry
// function and the end hook after it returns: the memory manager, which builds on this library,
// installs them when it is built, so that each such thread has its own temporary stack allocator
// while its entry runs.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <ctime>

using ThreadID = pthread_t;

enum ThreadPriority : int32_t
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

class Thread
{
public:
    using EntryFunction = void* (*)(void* userData);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread; stackSize 0 takes the platform default. A priority set before the start
    // is applied to the new thread.
    void Run(EntryFunction entry, void* userData, uint32_t stackSize = 0, int processor = -1);
    // Joins the thread; with signalQuit the thread's IsQuitSignaled() turns true first.
    void WaitForExit(bool signalQuit = true);
    void SetPriority(ThreadPriority kind);
    ThreadPriority GetPriority() const { return m_Priority; }

    bool IsRunning() const;
    bool IsQuitSignaled() const;
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    static void Sleep(double seconds);
    static ThreadID CurrentThreadID();
    static bool IsCurrentThread(ThreadID id);

    // What every thread started here runs on itself around its entry function (a null hook does
    // nothing). Installed once, before threads are started.
    using LifetimeHook = void (*)();
    static void SetLifetimeHooks(LifetimeHook started, LifetimeHook ended);

    // The process's main thread, recorded by static initialisation and again at engine start-up.
    static void RecordMainThread();
    static ThreadID GetMainThreadID();
    static bool CurrentThreadIsMainThread();

    // The scheduling priority that SetPriority gives a thread for a priority kind, from the
    // priority the thread started with and the bounds of its scheduling policy.
    static int32_t PriorityForKind(int32_t kind, int32_t defaultPriority, int32_t minimum, int32_t maximum);
    // The duration that Sleep waits for: whole seconds and nanoseconds in whole microseconds.
    static timespec SleepDuration(double seconds);

private:
    static void* ThreadBody(void* self);

    pthread_t m_Thread{};
    bool m_HasThread = false;
    int32_t m_DefaultPriority = 0;
    int32_t m_Processor = -1;
    void* m_UserData = nullptr;
    EntryFunction m_EntryPoint = nullptr;
    // Cleared by the thread itself when its entry returns; read by the owner.
    std::atomic<bool> m_Running{false};
    // Set by the owner, polled by entry functions that loop.
    std::atomic<bool> m_QuitSignaled{false};
    ThreadPriority m_Priority = kNormalPriority;
    const char* m_Name = nullptr;
};
