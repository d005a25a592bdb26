#pragma once
// Managed arrays made from engine objects.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

class Object;

// A new array of the element class holding the ready wrappers in order.
MonoArray* ScriptingArrayFromWrappers(MonoClass* elementClass, MonoObject* const* wrappers, size_t count);
// A new array of the element class with each object's wrapper (made on demand; null stays null).
MonoArray* ScriptingArrayFromObjects(MonoClass* elementClass, const std::vector<Object*>& objects);
int32_t ScriptingArrayLength(MonoArray* array);
// 0 for null.
int32_t ScriptingArraySafeLength(MonoArray* array);
