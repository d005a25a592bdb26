#include "Runtime/Threads/Thread.h"

namespace
{
ThreadID s_MainThreadID = pthread_self();
}

ThreadID Thread::CurrentThreadID() { return pthread_self(); }
bool Thread::IsCurrentThread(ThreadID id) { return pthread_equal(id, pthread_self()) != 0; }
void Thread::RecordMainThread() { s_MainThreadID = pthread_self(); }
ThreadID Thread::GetMainThreadID() { return s_MainThreadID; }
bool Thread::CurrentThreadIsMainThread() { return IsCurrentThread(s_MainThreadID); }
