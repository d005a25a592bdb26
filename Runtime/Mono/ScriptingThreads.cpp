#include "Runtime/Mono/ScriptingThreads.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
constexpr int kThreadEntryCount = 4;

struct ThreadEntry
{
    ThreadID thread{};
    MonoThread* runtimeThread = nullptr;
    int count = 0;
};

ThreadEntry s_Entries[kThreadEntryCount];

Mutex& EntriesMutex()
{
    static Mutex mutex;
    return mutex;
}

ThreadEntry* FindEntry(ThreadID thread)
{
    for (ThreadEntry& entry : s_Entries)
        if (entry.count > 0 && pthread_equal(entry.thread, thread))
            return &entry;
    return nullptr;
}
}

ThreadID AttachScriptingThread(MonoDomain* domain)
{
    MutexLock lock(EntriesMutex());
    const ThreadID self = Thread::CurrentThreadID();
    if (ThreadEntry* entry = FindEntry(self))
    {
        ++entry->count;
        return self;
    }
    for (ThreadEntry& entry : s_Entries)
    {
        if (entry.count != 0)
            continue;
        entry.thread = self;
        entry.runtimeThread = mono_thread_attach(domain);
        entry.count = 1;
        return self;
    }
    return ThreadID{};
}

bool DetachScriptingThread()
{
    MutexLock lock(EntriesMutex());
    ThreadEntry* entry = FindEntry(Thread::CurrentThreadID());
    if (entry == nullptr)
        return false;
    if (--entry->count == 0)
    {
        mono_thread_detach(entry->runtimeThread);
        *entry = ThreadEntry();
    }
    return true;
}
