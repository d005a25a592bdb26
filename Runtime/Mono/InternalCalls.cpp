#include "Runtime/Mono/InternalCalls.h"

#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"

void RegisterAllInternalCalls()
{
    size_t count = 0;
    const InternalCallRow* rows = GetInternalCallTable(count);
    for (size_t i = 0; i < count; ++i)
        mono_add_internal_call(rows[i].name, rows[i].body);
}
