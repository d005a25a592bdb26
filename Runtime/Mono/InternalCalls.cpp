#include "Runtime/Mono/InternalCalls.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
// The runtime's wrapper of a call takes the thread to a GC-safe state and back; while threads are
// suspended by signals that state decides nothing, and a raw call skips the two transitions. Under
// a cooperative policy a raw call would hold up a collection while it waits on a lock, so every
// row then keeps them.
bool ThreadsAreSuspendedBySignals()
{
    const char* policy = std::getenv("MONO_THREADS_SUSPEND");
    return policy != nullptr && std::strcmp(policy, "preemptive") == 0;
}
}

void RegisterAllInternalCalls()
{
    size_t count = 0;
    const InternalCallRow* rows = GetInternalCallTable(count);
    const bool raw = ThreadsAreSuspendedBySignals();
    for (size_t i = 0; i < count; ++i)
    {
        if (raw && rows[i].raw)
            mono_dangerous_add_raw_internal_call(rows[i].name, rows[i].body);
        else
            mono_add_internal_call(rows[i].name, rows[i].body);
    }
}
