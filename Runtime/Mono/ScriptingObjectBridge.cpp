/*
 * Links native engine objects to their managed wrappers in both directions: a wrapper stores its
 * object's instance ID and address in two fields, and the object reaches its wrapper through a
 * cached pointer or a GC handle. SetEngineObjectWrapperClass has to succeed first, because until
 * then writes to the two fields are skipped and reads give 0 or null. A request for a wrapper
 * reuses the existing one, or allocates one from the table given to SetWrapperVTables and binds it
 * under the object registry lock. Tracked native records take a separate path, with the GC handle
 * kept in the record itself.
 */
#include "Runtime/Mono/ScriptingObjectBridge.h"

#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/TrackedReferenceBase.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

EngineWrapperFieldOffsets g_WrapperFieldOffsets;

namespace
{
constexpr const char* kInstanceIDFieldName = "m_InstanceID";
constexpr const char* kCachedPtrFieldName = "m_CachedPtr";

// Borrowed from the caller of SetWrapperVTables: the vector must outlive its use here, or be
// replaced by null before it goes away.
const std::vector<MonoVTable*>* s_WrapperVTables = nullptr;

char* FieldAddress(MonoObject* object, int32_t offset)
{
    return reinterpret_cast<char*>(object) + offset;
}

// Neither value is a managed reference, so a plain memcpy is enough and no GC write barrier is
// involved.
void SetWrapperFields(MonoObject* wrapper, int32_t instanceID, Object* native)
{
    if (g_WrapperFieldOffsets.instanceID >= 0)
        memcpy(FieldAddress(wrapper, g_WrapperFieldOffsets.instanceID), &instanceID, sizeof(instanceID));
    if (g_WrapperFieldOffsets.cachedPtr >= 0)
        memcpy(FieldAddress(wrapper, g_WrapperFieldOffsets.cachedPtr), &native, sizeof(native));
}

// Handles are the collector's GC handles. Bound wrappers are pinned, so the cached raw pointer to
// a wrapper stays valid while its handle lives.
class MonoScriptingObjectHooks final : public ScriptingObjectHooks
{
public:
    uint32_t NewPinnedHandle(ScriptingObjectPtr target) override { return mono_gchandle_new(ToMonoObject(target), 1); }
    uint32_t NewWeakHandle(ScriptingObjectPtr target) override
    {
        // The 1 turns on resurrection tracking, so the handle can still reach its target after
        // finalization if the object is kept alive.
        return mono_gchandle_new_weakref(ToMonoObject(target), 1);
    }
    ScriptingObjectPtr GetHandleTarget(uint32_t handle) override
    {
        return handle != 0 ? ToScriptingObject(mono_gchandle_get_target(handle)) : nullptr;
    }
    void FreeHandle(uint32_t handle) override
    {
        if (handle != 0)
            mono_gchandle_free(handle);
    }
    int32_t GetInstanceIDField(ScriptingObjectPtr wrapper) override { return GetWrapperInstanceID(ToMonoObject(wrapper)); }
    Object* GetNativePointerField(ScriptingObjectPtr wrapper) override
    {
        return GetWrapperCachedPtr(ToMonoObject(wrapper));
    }
    // Changes the address only and leaves the instance ID as it was; after null is written,
    // GetWrapperCachedPtr returns null for this wrapper.
    void SetNativePointerField(ScriptingObjectPtr wrapper, Object* native) override
    {
        if (wrapper != nullptr && g_WrapperFieldOffsets.cachedPtr >= 0)
            memcpy(FieldAddress(ToMonoObject(wrapper), g_WrapperFieldOffsets.cachedPtr), &native, sizeof(native));
    }
};

MonoScriptingObjectHooks s_Hooks;

// The wrapper the object already has: the cached one, else the live target of a handle that the
// asset collection left weak.
MonoObject* ExistingWrapper(Object* object)
{
    if (ScriptingObjectPtr cached = object->GetCachedScriptingObject())
        return ToMonoObject(cached);
    if (object->GetScriptingHandle() != 0)
        return mono_gchandle_get_target(object->GetScriptingHandle());
    return nullptr;
}

bool IsStaticField(MonoClassField* field)
{
    return (mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) != 0;
}

// The offset of the first instance field of the class's layout: the first one declared by the
// topmost class (below the runtime's root class) that declares any. -1 when there is none.
int32_t FirstInstanceFieldOffset(MonoClass* klass)
{
    // The chain runs from klass upwards and is walked backwards: for C deriving from B it holds C,
    // B, System.Object and is searched as System.Object, B, C. The root declares no instance
    // fields, so an instance field of B wins over one of C.
    std::vector<MonoClass*> chain;
    for (MonoClass* c = klass; c != nullptr; c = mono_class_get_parent(c))
        chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(*it, &iterator))
            if (!IsStaticField(field))
                return static_cast<int32_t>(mono_field_get_offset(field));
    }
    return -1;
}

int32_t InstanceFieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = mono_class_get_field_from_name(klass, name);
    // A static field counts as missing, because its offset doesn't refer to the object's own
    // memory.
    if (field == nullptr || IsStaticField(field))
        return -1;
    return static_cast<int32_t>(mono_field_get_offset(field));
}
}

void InstallScriptingObjectHooks()
{
    SetScriptingObjectHooks(&s_Hooks);
}

void UninstallScriptingObjectHooks()
{
    if (GetScriptingObjectHooks() == &s_Hooks)
        SetScriptingObjectHooks(nullptr);
}

bool SetEngineObjectWrapperClass(MonoClass* objectClass)
{
    // Cleared first, so a null class or a missing field leaves no offsets from an earlier class
    // behind.
    g_WrapperFieldOffsets = EngineWrapperFieldOffsets();
    if (objectClass == nullptr)
        return false;
    const int32_t instanceID = InstanceFieldOffset(objectClass, kInstanceIDFieldName);
    const int32_t cachedPtr = InstanceFieldOffset(objectClass, kCachedPtrFieldName);
    if (instanceID < 0 || cachedPtr < 0)
    {
        ErrorString(FormatString("The managed class %s.%s lacks its instance fields %s and %s: no object can be bound",
                                 mono_class_get_namespace(objectClass), mono_class_get_name(objectClass),
                                 kInstanceIDFieldName, kCachedPtrFieldName));
        return false;
    }
    g_WrapperFieldOffsets.instanceID = instanceID;
    g_WrapperFieldOffsets.cachedPtr = cachedPtr;
    return true;
}

EngineWrapperFieldOffsets GetEngineWrapperFieldOffsets()
{
    return g_WrapperFieldOffsets;
}

int32_t GetWrapperInstanceID(MonoObject* wrapper)
{
    if (wrapper == nullptr || g_WrapperFieldOffsets.instanceID < 0)
        return 0;
    int32_t instanceID;
    memcpy(&instanceID, FieldAddress(wrapper, g_WrapperFieldOffsets.instanceID), sizeof(instanceID));
    return instanceID;
}

void SetWrapperVTables(const std::vector<MonoVTable*>* vtables)
{
    s_WrapperVTables = vtables;
}

MonoObject* ObjectToScriptingObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // This check takes no lock here and only saves an allocation; the one that decides is repeated
    // under the lock in BindScriptingObject. If another thread binds first, the wrapper made below
    // stays unbound and the other one is returned.
    if (MonoObject* existing = ExistingWrapper(object))
        return existing;
    if (object->GetClassID() == ClassID::kMonoBehaviour)
        return nullptr;
    MonoObject* wrapper = NewWrapperForClassID(object->GetClassID());
    if (wrapper == nullptr)
        return nullptr;
    return BindScriptingObject(wrapper, object);
}

MonoObject* BindScriptingObject(MonoObject* newWrapper, Object* object)
{
    if (newWrapper == nullptr || object == nullptr)
        return nullptr;
    MutexLock lock(Object::GetRegistryMutex());
    if (MonoObject* existing = ExistingWrapper(object))
        return existing;
    // Filled in before the object is given the wrapper, so a wrapper found through the object
    // already carries its ID and address.
    SetWrapperFields(newWrapper, object->GetInstanceID(), object);
    Object::SetScriptingObject(object, ToScriptingObject(newWrapper));
    return newWrapper;
}

MonoObject* NewWrapperForClassID(int32_t classID)
{
    const std::vector<MonoVTable*>* vtables = s_WrapperVTables;
    // The sign is checked before the cast to size_t. With a table of 100 entries, IDs 0 to 99 are
    // looked up and 100 gives null.
    if (vtables == nullptr || classID < 0 || static_cast<size_t>(classID) >= vtables->size())
        return nullptr;
    MonoVTable* vtable = (*vtables)[static_cast<size_t>(classID)];
    return vtable != nullptr ? mono_object_new_specific(vtable) : nullptr;
}

MonoObject* InstanceIDToScriptingObject(int32_t instanceID, bool threadSafe)
{
    if (instanceID == kNullInstanceID)
        return nullptr;
    if (!threadSafe)
        return ObjectToScriptingObject(PPtr<Object>(instanceID).Resolve());
    {
        // One lock over the lookup and the binding, so the main thread can't bind a second wrapper
        // in between.
        MutexLock lock(Object::GetRegistryMutex());
        // ObjectToScriptingObject may take the registry mutex again through BindScriptingObject,
        // so this nesting needs a mutex that the same thread can lock twice.
        if (Object* loaded = Object::FindByInstanceIDLocked(instanceID))
            return ObjectToScriptingObject(loaded);
    }
    // The persistent manager's lock comes before the registry lock: read with the latter released.
    return ObjectToScriptingObject(Object::LoadFromDiskByInstanceID(instanceID));
}

MonoObject* TrackedObjectToScriptingObject(TrackedReferenceBase* record, MonoClass* wrapperClass)
{
    if (record == nullptr)
        return nullptr;
    if (record->m_MonoObjectReference != 0)
    {
        if (MonoObject* target = mono_gchandle_get_target(record->m_MonoObjectReference))
            return target;
        // The handle's target is gone: freeing the handle and storing 0 keeps it from leaking or
        // being used again, even when no new wrapper is made below.
        mono_gchandle_free(record->m_MonoObjectReference);
        record->m_MonoObjectReference = 0;
    }
    if (wrapperClass == nullptr)
        return nullptr;
    const int32_t offset = FirstInstanceFieldOffset(wrapperClass);
    if (offset < 0)
    {
        ErrorString(FormatString("The managed class %s has no field for the address of its native record",
                                 mono_class_get_name(wrapperClass)));
        return nullptr;
    }
    MonoObject* wrapper = mono_object_new(mono_domain_get(), wrapperClass);
    if (wrapper == nullptr)
        return nullptr;
    record->m_MonoObjectReference = mono_gchandle_new(wrapper, 1);
    // Copies the record's address, not its contents, into the first instance field: with an offset
    // of 16, the pointer goes 16 bytes past the start of the managed object.
    memcpy(FieldAddress(wrapper, offset), &record, sizeof(record));
    return wrapper;
}
