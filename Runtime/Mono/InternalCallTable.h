#pragma once
// The table of internal calls: one row per external method of the managed engine interface, its
// internal-call name ("ZentroEngine.Class::method") and the address of its native body. The host
// registers every row in one pass (RegisterAllInternalCalls) right after the root domain exists and
// before any assembly loads. Rows go class by class in ascending order of the full class name
// compared without regard to case, constructors last within a class.
//
// The bodies live above the script host (ScriptBindings/): the program installs their table
// here before the runtime starts.
//
// Conventions of the bodies: plain C-convention functions; value types cross by address; a bool
// argument is a 16-bit value, true when nonzero; strings cross as managed strings and are read
// with ScriptingStringToCpp; misuse raises a managed exception before any engine state changes.

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"

class Object;

struct InternalCallRow
{
    const char* name;
    const void* body;
    // Registered without the runtime's thread-state transitions around the call, while threads are
    // suspended by signals (where those transitions do nothing): for hot bodies only.
    bool raw = false;
};

// Installs the table that the runtime's start registers (the rows stay the caller's). Null and 0
// remove it.
void SetInternalCallTable(const InternalCallRow* rows, size_t count);
// Every row, in registration order; null and 0 while none is installed.
const InternalCallRow* GetInternalCallTable(size_t& count);

// The receiver check of engine-object arguments: null for null; the wrapper's cached native address
// as it is; else the object of the wrapper's instance ID (loaded from its file when needed) when
// it derives from the class; else null.
Object* ScriptingObjectToNativeOfClass(MonoObject* wrapper, int32_t classID);
// The same, raising NullReferenceException (empty message) for a null result. Call it before the
// body makes anything with a destructor: the raise unwinds without running them.
Object* ScriptingObjectToNativeOrRaise(MonoObject* wrapper, int32_t classID);

template <class T>
T* ReceiverOrRaise(MonoObject* self)
{
    // A bound wrapper's cached address, as ScriptingObjectToNativeOfClass takes it, without a call.
    if (Object* cached = GetWrapperCachedPtr(self))
        return static_cast<T*>(cached);
    return static_cast<T*>(ScriptingObjectToNativeOrRaise(self, T::kClassID));
}
