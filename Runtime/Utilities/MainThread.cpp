/*
 * Compares the calling thread with a recorded one, initially the thread running static
 * initialisation.
 */
#include "Runtime/Utilities/MainThread.h"

namespace
{
pthread_t s_MainThreadID = pthread_self();
}

void RecordMainThreadID() { s_MainThreadID = pthread_self(); }
pthread_t MainThreadID() { return s_MainThreadID; }
bool IsMainThread() { return pthread_equal(s_MainThreadID, pthread_self()) != 0; }
