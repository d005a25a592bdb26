/*
 * Counts the attachments of each thread that calls into the script runtime. Attach and detach must
 * be paired on the same thread: nested attaches only raise the count, and the runtime is told at
 * the first attach and the last detach. EnsureScriptingThread builds on the pair, holding one
 * attachment per thread until a thread-local destructor releases it.
 */
#include "Runtime/Mono/ScriptingThreads.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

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

// The caller holds EntriesMutex. A count of 0 marks a free entry, whose thread ID means nothing.
ThreadEntry* FindEntry(ThreadID thread)
{
    for (ThreadEntry& entry : s_Entries)
        if (entry.count > 0 && pthread_equal(entry.thread, thread))
            return &entry;
    return nullptr;
}

// The lasting attachment of a thread that calls scripts again and again; detached when it ends.
struct LastingAttachment
{
    bool attached = false;
    bool refused = false;
    ~LastingAttachment()
    {
        // After ForgetScriptingThreads the entry is gone, so this detach finds none and leaves the
        // runtime alone.
        if (attached)
            DetachScriptingThread();
    }
};
thread_local LastingAttachment t_Lasting;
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

bool EnsureScriptingThread(MonoDomain* domain, const char* what)
{
    if (Thread::CurrentThreadIsMainThread() || t_Lasting.attached)
        return true;
    if (domain != nullptr && AttachScriptingThread(domain) != ThreadID{})
    {
        t_Lasting.attached = true;
        return true;
    }
    // Only the report happens once; later calls try to attach again, as an entry may have become
    // free.
    if (!t_Lasting.refused)
    {
        t_Lasting.refused = true;
        ErrorString(FormatString("%s: this thread cannot call scripts: %s", what,
                                 domain == nullptr ? "there is no script domain"
                                                   : "the runtime's table of 4 attached threads is full"));
    }
    return false;
}

void ForgetScriptingThreads()
{
    MutexLock lock(EntriesMutex());
    for (ThreadEntry& entry : s_Entries)
        entry = ThreadEntry();
}

bool DetachScriptingThread()
{
    MutexLock lock(EntriesMutex());
    ThreadEntry* entry = FindEntry(Thread::CurrentThreadID());
    if (entry == nullptr)
        return false;
    if (--entry->count == 0)
    {
        // Comes before the entry is cleared, which holds the runtime's thread pointer.
        mono_thread_detach(entry->runtimeThread);
        *entry = ThreadEntry();
    }
    return true;
}
