#pragma once
// The base of every engine object, the class registry, the process-wide instance-ID map and the
// creation and destruction of objects.
//
// Lock order wherever several locks are held: the persistent manager's main mutex, then its
// integration mutex, then the object registry lock (GetRegistryMutex). Code holding the registry
// lock must never call into the persistent manager.

#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassInfo.h"

class Mutex;
class Object;
struct IntegrationEntry;
struct ScriptingObject;
using ScriptingObjectPtr = ScriptingObject*;

// The transfer passes; each class transfers its base first, then its own fields.
class BinaryWriter;
class BinaryReader;
class ReferenceRemapper;
class TypeTreeBuilder;

// Why OnLoadedOrCreated is called. The bits combine: kLoadedFromFile | kLoadedOnLoadingThread (3)
// is an object read on the loading thread and now integrated on the main thread.
enum LoadedOrCreatedMode : int32_t
{
    kCreatedByEngineAtStartup = 0,
    kLoadedFromFile = 1,
    kLoadedOnLoadingThread = 2,
    kCreatedAtRuntime = 4,
    kGameObjectActivated = 8,
    kLoadedAndIntegrated = kLoadedFromFile | kLoadedOnLoadingThread,
};

enum HideFlags : int32_t
{
    kHideFlagsNone = 0,
    kDontSave = 4, // survives level unloading and asset garbage collection
    kHideFlagsMask = 0xF,
};

// Persistent objects get even positive IDs, run-time objects even negative ones; these never name
// an object (-1 and -2 are the instance-ID map's empty and deleted keys).
constexpr int32_t kNullInstanceID = 0;
constexpr int32_t kReservedInstanceIDEmpty = -1;
constexpr int32_t kReservedInstanceIDDeleted = -2;

class Object
{
public:
    static constexpr int32_t kClassID = ClassID::kObject;

    explicit Object(MemoryLabel label, ObjectCreationMode /*mode*/)
        : m_MemoryLabel(label), m_HideFlags(0), m_TemporaryFlags(0)
    {
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    // Objects live in memory of their label: only factories (placement construction) create them
    // and only DeleteObject / DestroyObject end them.
    static void* operator new(size_t) = delete;
    static void* operator new[](size_t) = delete;

    // --- Virtual operations, in slot order ---
    virtual void OnLoadedOrCreated(int32_t /*mode*/) {}
    virtual void OnLoadedThreaded(IntegrationEntry& /*entry*/) {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetFromContext() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* /*name*/) {}
    virtual void ResetAfterCopy();
    virtual bool SkipReferencesInCollection() const { return false; }
    virtual int32_t GetClassID() const { return kClassID; }
    virtual void SetHideFlags(int32_t flags);
    virtual int32_t GetMemoryFootprint() const { return 0; }
    virtual bool IsScriptComponent() const { return false; }
    virtual void WriteFields(BinaryWriter& /*writer*/) {}
    virtual void ReadFields(BinaryReader& /*reader*/) {}
    virtual void RemapReferences(ReferenceRemapper& /*remapper*/) {}
    virtual void BuildTypeTree(TypeTreeBuilder& /*builder*/) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    bool IsPersistent() const { return m_IsPersistent; }
    int32_t GetHideFlags() const { return m_HideFlags; }
    int32_t GetTemporaryFlags() const { return m_TemporaryFlags; }
    void SetTemporaryFlags(int32_t flags) { m_TemporaryFlags = static_cast<uint16_t>(flags & 0xFF); }
    uint32_t GetScriptingHandle() const { return m_ScriptingHandle; }
    ScriptingObjectPtr GetCachedScriptingObject() const { return m_CachedScriptingObject; }

    // --- Class registry ---
    static void RegisterClassCallbacks(int32_t classID, ClassCallback registerClassInfo, ClassCallback initializeClass,
                                       ClassCallback cleanupClass);
    static void AddClassInfo(int32_t classID, int32_t baseClassID, const char* name, int32_t size,
                             ObjectFactory factory, bool isAbstract);
    // Object's own register-info: base -1, no factory, abstract.
    static void RegisterClassInfo();
    static void InitializeAllClasses();
    static void CallInitializeClass();
    static void CleanupAllClasses();

    // Lookups by class ID accept any int: an ID that is negative, at or above the maximum class ID or
    // not registered gives null, an empty name, 0 or false.
    static const ClassInfo* FindClassInfo(int32_t classID);
    static const ClassCallbacks* FindClassCallbacks(int32_t classID);
    static int32_t GetBaseClassID(int32_t classID);
    static const char* ClassNameOfID(int32_t classID);
    static int32_t ClassIDFromName(const char* name);
    static const char* ClassNameOfInstance(const Object* object);
    static bool IsClassDerivedFrom(int32_t derivedClassID, int32_t baseClassID);
    static bool InheritsFromClass(const Object* object, int32_t classID);
    static void CollectDerivedClassIDs(int32_t baseClassID, std::vector<int32_t>& out, bool onlyNonAbstract);
    static int32_t FindAllDerivedObjects(int32_t classID, std::vector<Object*>* out, bool sort);
    static int32_t FindAllDerivedObjectIDs(int32_t classID, std::vector<int32_t>* out, bool sort);
    // The row width of the derived-from matrix: the maximum class ID the matrices were built for.
    static int32_t GetDerivedFromMatrixWidth();
    // The record of a class an object can be produced of: the ID below the derived-from matrix's
    // width, registered, not abstract and with a factory. Null otherwise (the caller then finds out
    // which of these failed through the lookups above). One registry access for a file's objects.
    static const ClassInfo* FindProducibleClassInfo(int32_t classID)
    {
        // The checks were made when the table was built: one bounds test and one load.
        return static_cast<uint32_t>(classID) < s_ProducibleCount ? s_Producible[static_cast<uint32_t>(classID)]
                                                                  : nullptr;
    }

    // --- Creation ---
    static Object* Produce(int32_t classID, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode);
    // The same for the class's record (FindClassInfo of its class ID), when the caller has it.
    static Object* Produce(const ClassInfo& info, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode)
    {
        if (info.isAbstract || info.factory == nullptr)
            return RefuseToProduce(info, instanceID);
        return ProduceProducible(info, instanceID, label, mode);
    }
    // The same for a record FindProducibleClassInfo gave, which is known to be neither abstract
    // nor without a factory.
    static Object* ProduceProducible(const ClassInfo& info, int32_t instanceID, MemoryLabel label,
                                     ObjectCreationMode mode)
    {
        if (instanceID == kReservedInstanceIDEmpty || instanceID == kReservedInstanceIDDeleted)
            return RefuseToProduce(info, instanceID);
        Object* object = info.factory(label, mode);
        if (object == nullptr)
            return nullptr;
        if (instanceID != kNullInstanceID)
        {
            object->m_InstanceID = instanceID;
            if (mode == kCreationModeLockHeld)
                RegisterInstanceIDNoLock(object);
            else if (mode != kCreationModeLoadingThread)
                RegisterInstanceID(object);
        }
        else if (mode == kCreationModeLockHeld)
            AllocateAndRegisterInstanceIDNoLock(object);
        else
            AllocateAndRegisterInstanceID(object);
        return object;
    }
    // The factory of class T: T's memory under the label, then T (label, mode) constructed in it.
    // Defined in ObjectFactory.h, which the files that register a class include.
    template <class T>
    static Object* ProduceInstance(MemoryLabel label, ObjectCreationMode mode);

    static void AllocateAndRegisterInstanceID(Object* object);
    static void AllocateAndRegisterInstanceIDNoLock(Object* object);
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDNoLock(Object* object);
    // Moves the run-time ID counter to -10000 unless it is already below (once the global managers
    // are loaded).
    static void ReserveRuntimeInstanceIDs();
    // The recursive mutex that guards the instance-ID map and the ID counter.
    static Mutex& GetRegistryMutex();
    // The registry held by a thread other than the main one around work that reaches objects
    // (the audio mixer's blocks, whose script filters run under the kit's lock): no object is
    // deleted meanwhile, and no object is read from disk on that thread, since the persistent
    // manager's mutex comes before the registry. TryLock answers whether it was taken.
    static bool TryHoldRegistryOffMainThread();
    static void ReleaseRegistryOffMainThread();

    // --- Lookup ---
    static Object* FindByInstanceIDLocked(int32_t instanceID);
    static Object* FindOrLoadByInstanceID(int32_t instanceID);
    static bool IsInstanceIDAvailable(int32_t instanceID);
    static void ClearLoadedInstanceIDs(int32_t* instanceIDs, int32_t count);
    static Object* LoadFromDiskByInstanceID(int32_t instanceID);
    // How many objects have left the instance-ID map so far; it only grows. An object found alive
    // while the count stood at a value is alive while it still stands there: a caller may keep
    // the address found, stamped with the count read before the look-up.
    static uint64_t GetErasureCount() { return s_Erasures.load(std::memory_order_acquire); }
    static void SetPersistent(Object* object, bool persistent)
    {
        if (object != nullptr)
            object->m_IsPersistent = persistent;
    }

    // --- Managed wrapper (through the script host's ScriptingObjectHooks) ---
    static void SetScriptingObject(Object* object, ScriptingObjectPtr wrapper);
    static void MakeScriptingHandleWeak(Object* object);
    static bool MakeScriptingHandleStrong(Object* object);

    // --- Destruction ---
    static void DeleteObject(Object* object);
    static void DestroyObject(Object* object);

protected:
    virtual ~Object();

private:
    // Produce of a class that cannot be produced (abstract or without a factory) or with a reserved
    // instance ID: reports the factory or the ID and gives null.
    static Object* RefuseToProduce(const ClassInfo& info, int32_t instanceID);
    // The instance-ID map is created by InitializeAllClasses (or the first registration) and freed
    // by CleanupAllClasses.
    static void CreateInstanceIDMap();
    static void DestroyInstanceIDMap();
    static void EnterIntoMapNoLock(Object* object);
    // Under the registry lock, after each erase from the map.
    static void NoteErasureNoLock() { s_Erasures.fetch_add(1, std::memory_order_release); }
    static std::atomic<uint64_t> s_Erasures;
    static void ReleaseScriptingBinding(Object* object);

    // The producible records by class ID and their count, rebuilt with every change to the class
    // registry: plain values, so that the look-up of every object a file produces is inline.
    static const ClassInfo* const* s_Producible;
    static size_t s_ProducibleCount;
    // Rebuilds them after any change to the class records or the matrix width.
    static void RefreshProducibleClasses();

    int32_t m_InstanceID = kNullInstanceID;
    bool m_IsPersistent = false;
    MemoryLabel m_MemoryLabel;
    uint16_t m_HideFlags : 4;
    uint16_t m_TemporaryFlags : 8;
    uint32_t m_ScriptingHandle = 0;
    ScriptingObjectPtr m_CachedScriptingObject = nullptr;
};

// Sets the maximum class ID: every class ID must be below it; it is also the row width of the
// derived-from matrix. 0 (the start value) lets InitializeAllClasses take the highest ID + 1.
void RegisterMaximumClassID(int32_t maximum);

// The live object with this ID, or null.
Object* InstanceIDToObject(int32_t instanceID);

// Taken before a call that may destroy the object (a script may DestroyImmediate its own component
// or game object inside any message the engine sends it), asked after the call: whether the object
// still lives, so the caller stops before it touches freed memory. The object is found again by its
// instance ID unless nothing at all left the registry in between.
class ObjectAliveCheck
{
public:
    explicit ObjectAliveCheck(const Object* object)
        : m_Object(object), m_InstanceID(object != nullptr ? object->GetInstanceID() : kNullInstanceID),
          m_Erasures(Object::GetErasureCount())
    {
    }
    bool IsAlive() const
    {
        if (m_Object == nullptr)
            return false;
        return Object::GetErasureCount() == m_Erasures || InstanceIDToObject(m_InstanceID) == m_Object;
    }
    // The object's ID as it was when the check was taken (for reports after the object is gone).
    int32_t GetInstanceID() const { return m_InstanceID; }

private:
    const Object* m_Object;
    int32_t m_InstanceID;
    uint64_t m_Erasures;
};

// Reference conversion of the file being read or written, forwarded to the persistent manager;
// without one, every reference is null.
int32_t FileIDToInstanceID(int32_t fileID, int32_t pathID);
void InstanceIDToFileID(int32_t instanceID, int32_t& fileID, int32_t& pathID);

// Process-wide: set while physics callbacks run; immediate destruction refuses while it is set.
void SetDisallowDestruction(bool disallow);
bool IsDestructionDisallowed();

// Taken while the engine uses an object by raw pointer across calls into scripts that it cannot
// check afterwards (a camera while it culls and renders): a DestroyImmediate from a script of the
// object, or of a game object holding it, is postponed (DestroyObjectImmediately queues it) until
// the last such scope of the frame ends, and then runs. Main thread only.
class ObjectInUseScope
{
public:
    explicit ObjectInUseScope(const Object& object);
    ~ObjectInUseScope();
    ObjectInUseScope(const ObjectInUseScope&) = delete;
    ObjectInUseScope& operator=(const ObjectInUseScope&) = delete;

private:
    int32_t m_InstanceID;
};
// The instance IDs held by the open scopes (an ID once per scope).
const std::vector<int32_t>& GetObjectsInUse();
// Queues a destroy until the last open scope ends; run is called with the ID and the flag then.
using PostponedDestroyFunction = void (*)(int32_t instanceID, bool skipChecks);
void PostponeDestroy(int32_t instanceID, bool skipChecks, PostponedDestroyFunction run);
