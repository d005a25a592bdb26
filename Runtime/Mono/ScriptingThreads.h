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
