#pragma once
// What the object layer asks of the script host to bind an object to its managed wrapper. The host
// installs itself at start-up; with nothing installed no wrapper can be bound.

#include <cstdint>

class Object;
struct ScriptingObject;
using ScriptingObjectPtr = ScriptingObject*;

class ScriptingObjectHooks
{
public:
    virtual ~ScriptingObjectHooks() = default;

    // Handles of the managed runtime; 0 is no handle.
    virtual uint32_t NewPinnedHandle(ScriptingObjectPtr target) = 0;
    // A weak handle that tracks resurrection.
    virtual uint32_t NewWeakHandle(ScriptingObjectPtr target) = 0;
    // The handle's target; null once a weak handle's target was collected.
    virtual ScriptingObjectPtr GetHandleTarget(uint32_t handle) = 0;
    virtual void FreeHandle(uint32_t handle) = 0;

    // The managed engine object's first field (the instance ID) and second field (the cached native
    // pointer).
    virtual int32_t GetInstanceIDField(ScriptingObjectPtr wrapper) = 0;
    virtual Object* GetNativePointerField(ScriptingObjectPtr wrapper) = 0;
    virtual void SetNativePointerField(ScriptingObjectPtr wrapper, Object* native) = 0;
};

// Installs the script host's hooks (null removes them).
void SetScriptingObjectHooks(ScriptingObjectHooks* hooks);
ScriptingObjectHooks* GetScriptingObjectHooks();

// The native object of a managed engine object: null for null; the cached native pointer when set;
// otherwise the object named by its instance ID, live or loaded from its file.
Object* ScriptingObjectToNative(ScriptingObjectPtr wrapper);
