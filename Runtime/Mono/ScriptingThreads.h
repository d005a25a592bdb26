#pragma once
// Threads other than the main thread (Game Center and audio callbacks) attach to the runtime
// before they call into it. Attachments are counted per thread in a table of four entries under one
// mutex; a thread is attached to the runtime once and detached at its last detach.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Threads/Thread.h"

// The native thread ID of the caller's entry; 0 when the caller has none and the table is full.
ThreadID AttachScriptingThread(MonoDomain* domain);
// False when the caller has no entry.
bool DetachScriptingThread();

// For code that calls scripts from whatever thread it runs on (audio clip readers, script audio
// filters, the loading thread): true when the calling thread may run managed code now. The main
// thread always may; another thread is attached on its first call and stays attached until it
// ends, so an audio thread attaches once rather than for every block it mixes. False when the
// table is full: the refusal is reported once for the thread, naming what, and the caller must not
// call into the runtime.
bool EnsureScriptingThread(MonoDomain* domain, const char* what);
// The runtime is shutting down: no thread detaches from it afterwards.
void ForgetScriptingThreads();
