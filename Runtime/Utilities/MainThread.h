#pragma once
// The process's main thread: recorded by static initialisation and again at engine start-up
// (Thread::RecordMainThread). The record sits here, below the threads library, because the log
// reports need it: the log callback sees only the main thread's reports unless it asked for all.

#include <pthread.h>

void RecordMainThreadID();
pthread_t MainThreadID();
bool IsMainThread();
