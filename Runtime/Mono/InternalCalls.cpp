#include "Runtime/Mono/InternalCalls.h"

#include "Runtime/Mono/MonoIncludes.h"

namespace
{
// Every script class's constructor calls its base's: the script component makes the instance, so
// there is nothing to do here.
void MonoBehaviour_CUSTOM_INTERNAL_CALL_ctor(MonoObject* /*self*/)
{
}

struct InternalCall
{
    const char* name;
    const void* body;
};

// Classes in ascending order of their full names, compared without regard to case; constructors
// last within a class.
const InternalCall kInternalCalls[] = {
    {"ZentroEngine.MonoBehaviour::.ctor", reinterpret_cast<const void*>(&MonoBehaviour_CUSTOM_INTERNAL_CALL_ctor)},
};
}

void RegisterAllInternalCalls()
{
    for (const InternalCall& call : kInternalCalls)
        mono_add_internal_call(call.name, call.body);
}
