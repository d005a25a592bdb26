/*
 * Makes managed arrays in the current domain, from ready wrappers or from engine objects, and
 * reads array lengths as 32-bit values.
 */
#include "Runtime/Mono/ScriptingArrays.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"

MonoArray* ScriptingArrayFromWrappers(MonoClass* elementClass, MonoObject* const* wrappers, size_t count)
{
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, count);
    // mono_array_setref stores through the collector's write barrier, which a plain pointer store
    // into the array would skip.
    for (size_t i = 0; i < count; ++i)
        mono_array_setref(array, i, wrappers[i]);
    return array;
}

MonoArray* ScriptingArrayFromObjects(MonoClass* elementClass, const std::vector<Object*>& objects)
{
    // The array lives on this frame's stack while the wrappers are made, which the collector scans.
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        mono_array_setref(array, i, ObjectToScriptingObject(objects[i]));
    return array;
}

// The array must not be null, since the length is read from the array itself; callers that may
// hold null use ScriptingArraySafeLength.
int32_t ScriptingArrayLength(MonoArray* array)
{
    return static_cast<int32_t>(mono_array_length(array));
}

int32_t ScriptingArraySafeLength(MonoArray* array)
{
    return array != nullptr ? ScriptingArrayLength(array) : 0;
}
