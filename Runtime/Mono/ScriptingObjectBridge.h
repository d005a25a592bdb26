#pragma once
// How an engine object and its managed wrapper find each other. A wrapper's class derives from the
// engine's managed Object; its first two fields are the instance ID (int32) and the cached address
// of the native object, whose offsets are read from the runtime after each assembly load. While the
// pair is bound the native object holds a pinned strong handle on the wrapper.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/ScriptingObjectHooks.h"
#include "Runtime/Mono/MonoTypes.h"

class Object;
struct TrackedReferenceBase;

// Installs (at runtime start) and removes (at shut-down) the runtime's side of the object layer's
// scripting seam: handles and the two wrapper fields.
void InstallScriptingObjectHooks();
void UninstallScriptingObjectHooks();

// Byte offsets of the wrapper's fields from the start of the managed object; -1 while unknown.
struct EngineWrapperFieldOffsets
{
    int32_t instanceID = -1;
    int32_t cachedPtr = -1;
};
// Reads the offsets of the two fields from the engine's managed Object class; null, or a class
// without them (reported), leaves them unknown. False when they are unknown afterwards.
bool SetEngineObjectWrapperClass(MonoClass* objectClass);
EngineWrapperFieldOffsets GetEngineWrapperFieldOffsets();
// The offsets in use, written by SetEngineObjectWrapperClass; read them through the functions here.
extern EngineWrapperFieldOffsets g_WrapperFieldOffsets;
// The two fields of a wrapper; 0 and null while the offsets are unknown or the wrapper is null.
// The address is read in place: every internal call with a receiver starts there.
int32_t GetWrapperInstanceID(MonoObject* wrapper);
inline Object* GetWrapperCachedPtr(MonoObject* wrapper)
{
    if (wrapper == nullptr || g_WrapperFieldOffsets.cachedPtr < 0)
        return nullptr;
    Object* native;
    std::memcpy(&native, reinterpret_cast<char*>(wrapper) + g_WrapperFieldOffsets.cachedPtr, sizeof(native));
    return native;
}

// The wrapper class's runtime vtable for each engine class ID (the script manager's table), from
// which new wrappers are allocated without a class lookup. Null removes it.
void SetWrapperVTables(const std::vector<MonoVTable*>* vtables);

// The object's wrapper, made and bound on first demand; null for null, for a script component
// without a script instance (its wrapper is the instance) and for classes without a wrapper class.
MonoObject* ObjectToScriptingObject(Object* object);
// Under the object registry lock: the object's existing wrapper if it has one (the new wrapper is
// then left unbound), otherwise the new wrapper, given the object's instance ID and address and
// made the object's wrapper.
MonoObject* BindScriptingObject(MonoObject* newWrapper, Object* object);
// A new, unbound wrapper of the class registered for the class ID (no constructor runs), or null.
MonoObject* NewWrapperForClassID(int32_t classID);
// The wrapper of the object with this ID (0 gives null). With threadSafe (the loading thread) the
// object is looked up in memory under the registry lock and else read from its file.
MonoObject* InstanceIDToScriptingObject(int32_t instanceID, bool threadSafe);
// The wrapper of a tracked native record: its live wrapper, else a new one of the wrapper class
// (no constructor runs) pinned by the record and pointing back at it. Null for a null record.
MonoObject* TrackedObjectToScriptingObject(TrackedReferenceBase* record, MonoClass* wrapperClass);

inline Object* ScriptingObjectToNative(MonoObject* wrapper)
{
    return ScriptingObjectToNative(ToScriptingObject(wrapper));
}
