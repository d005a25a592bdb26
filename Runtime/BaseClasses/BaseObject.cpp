// The object half of Object: construction and destruction, instance IDs and the instance-ID map,
// creation by class ID, lookups, persistence and the managed wrapper.
#include "Runtime/BaseClasses/BaseObject.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/BaseClasses/ScriptingObjectHooks.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int32_t kFirstRuntimeInstanceIDCounter = -10;
constexpr int32_t kReservedRuntimeInstanceIDCounter = -10000;

// Both guarded by the registry mutex.
InstanceIDMap* s_InstanceIDMap = nullptr;
int32_t s_InstanceIDCounter = kFirstRuntimeInstanceIDCounter;

bool s_DisallowDestruction = false;

// Each thread's recent look-ups: an ID found in the map with the object it named, stamped with
// the map's erase count when it was looked up. Entering objects changes no entry of the map, so an
// entry stays true until something is erased; every erase (under the registry lock) moves the
// count on, after which no older entry is taken. A thread's table is its own (made on its first
// look-up that found something, freed when the thread ends), so a look-up that hits takes no lock
// and asks nothing about the thread; the count is shared and read without the lock. It has 64 bits,
// so that it cannot come round to an old entry's stamp.
struct RecentObject
{
    int32_t instanceID = kNullInstanceID;
    uint64_t erasures = 0;
    Object* object = nullptr;
};
constexpr size_t kRecentObjectCount = 4096;

// Trivial, so that reading them takes no first-use test; the release below frees the table.
thread_local RecentObject* t_RecentObjects = nullptr;
thread_local bool t_RecentObjectsEnded = false;

struct RecentObjectsRelease
{
    bool registered = false;
    ~RecentObjectsRelease()
    {
        // A look-up after this (by a destructor at the thread's or the process's end) takes the
        // lock and remembers nothing.
        t_RecentObjectsEnded = true;
        delete[] t_RecentObjects;
        t_RecentObjects = nullptr;
    }
};
thread_local RecentObjectsRelease t_RecentObjectsRelease;

size_t RecentIndex(int32_t instanceID)
{
    // Instance IDs go in steps of two.
    return (static_cast<uint32_t>(instanceID) >> 1) % kRecentObjectCount;
}

// This thread's table, made on first use; null once the thread is ending (or when there is no
// memory for it: the look-ups then go to the map each time).
RecentObject* RecentObjectsOfThisThread()
{
    if (t_RecentObjects == nullptr && !t_RecentObjectsEnded)
    {
        t_RecentObjects = new (std::nothrow) RecentObject[kRecentObjectCount];
        // Registers the release at the thread's end.
        t_RecentObjectsRelease.registered = true;
    }
    return t_RecentObjects;
}

bool IsReservedInstanceID(int32_t instanceID)
{
    return instanceID == kNullInstanceID || instanceID == kReservedInstanceIDEmpty ||
           instanceID == kReservedInstanceIDDeleted;
}
}

// Starts above 0, so that a stamp of 0 never matches.
std::atomic<uint64_t> Object::s_Erasures{1};

Object::~Object()
{
    if (m_InstanceID != kNullInstanceID)
    {
        MutexLock lock(GetRegistryMutex());
        // Only this object's own entry: an object that shares an ID with an earlier one was never
        // entered and must not take the other's entry with it.
        if (s_InstanceIDMap != nullptr && s_InstanceIDMap->Find(m_InstanceID) == this)
        {
            s_InstanceIDMap->Erase(m_InstanceID);
            NoteErasureNoLock();
        }
    }
    ReleaseScriptingBinding(this);
    m_InstanceID = kNullInstanceID;
}

void Object::ResetAfterCopy() { m_HideFlags = 0; }

void Object::SetHideFlags(int32_t flags) { m_HideFlags = static_cast<uint16_t>(flags & kHideFlagsMask); }

Mutex& Object::GetRegistryMutex()
{
    // Never destroyed: objects may be destroyed while the process exits.
    static Mutex* mutex = new Mutex;
    return *mutex;
}

void Object::CreateInstanceIDMap()
{
    MutexLock lock(GetRegistryMutex());
    if (s_InstanceIDMap == nullptr)
        s_InstanceIDMap = new InstanceIDMap(InstanceIDMap::kStartBucketCount);
}

void Object::DestroyInstanceIDMap()
{
    MutexLock lock(GetRegistryMutex());
    delete s_InstanceIDMap;
    s_InstanceIDMap = nullptr;
    NoteErasureNoLock();
}

void Object::EnterIntoMapNoLock(Object* object)
{
    if (IsReservedInstanceID(object->m_InstanceID))
    {
        ZENTRO_REPORT(FormatString("Instance ID %d cannot be registered", object->m_InstanceID), kLogModeError, 0);
        return;
    }
    if (s_InstanceIDMap == nullptr)
        s_InstanceIDMap = new InstanceIDMap(InstanceIDMap::kStartBucketCount);
    s_InstanceIDMap->Insert(object->m_InstanceID, object);
}

void Object::AllocateAndRegisterInstanceID(Object* object)
{
    MutexLock lock(GetRegistryMutex());
    AllocateAndRegisterInstanceIDNoLock(object);
}

void Object::AllocateAndRegisterInstanceIDNoLock(Object* object)
{
    if (object == nullptr)
        return;
    s_InstanceIDCounter -= 2;
    object->m_InstanceID = s_InstanceIDCounter;
    EnterIntoMapNoLock(object);
}

void Object::RegisterInstanceID(Object* object)
{
    MutexLock lock(GetRegistryMutex());
    RegisterInstanceIDNoLock(object);
}

void Object::RegisterInstanceIDNoLock(Object* object)
{
    if (object != nullptr)
        EnterIntoMapNoLock(object);
}

void Object::ReserveRuntimeInstanceIDs()
{
    MutexLock lock(GetRegistryMutex());
    if (s_InstanceIDCounter > kReservedRuntimeInstanceIDCounter)
        s_InstanceIDCounter = kReservedRuntimeInstanceIDCounter;
}

Object* Object::Produce(int32_t classID, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode)
{
    const ClassInfo* info = FindClassInfo(classID);
    return info != nullptr ? Produce(*info, instanceID, label, mode) : nullptr;
}

Object* Object::RefuseToProduce(const ClassInfo& info, int32_t instanceID)
{
    if (info.isAbstract)
        return nullptr;
    if (info.factory == nullptr)
    {
        ZENTRO_REPORT(FormatString("Cannot produce class %s (ID %d): it has no native implementation",
                                   info.className.c_str(), info.classID),
                      kLogModeError, 0);
        return nullptr;
    }
    ZENTRO_REPORT(FormatString("Cannot produce class %s with instance ID %d", info.className.c_str(), instanceID),
                  kLogModeError, 0);
    return nullptr;
}

namespace
{
// The look-up in the map, remembered when it found something. erasures is the count read before.
[[gnu::noinline]] Object* FindInMapAndRemember(int32_t instanceID, uint64_t erasures)
{
    if (IsReservedInstanceID(instanceID))
        return nullptr;
    Object* found = nullptr;
    {
        MutexLock lock(Object::GetRegistryMutex());
        found = s_InstanceIDMap != nullptr ? s_InstanceIDMap->Find(instanceID) : nullptr;
    }
    if (found != nullptr)
        if (RecentObject* recent = RecentObjectsOfThisThread())
            recent[RecentIndex(instanceID)] = RecentObject{instanceID, erasures, found};
    return found;
}
}

// Every access to the map takes the registry lock: the loading thread enters objects (and may
// rebuild the table) at any time. A thread first asks its recent look-ups, which no erase since
// has made untrue.
Object* InstanceIDToObject(int32_t instanceID) { return Object::FindByInstanceIDLocked(instanceID); }

Object* Object::FindByInstanceIDLocked(int32_t instanceID)
{
    // Read before the map is: an erase after this read makes the entry written from the map stale.
    // No entry holds a reserved ID (only found objects are remembered, and the map refuses those
    // IDs), and the entries never written carry a stamp the count has left behind.
    const uint64_t erasures = GetErasureCount();
    if (const RecentObject* recent = t_RecentObjects)
    {
        const RecentObject& entry = recent[RecentIndex(instanceID)];
        if (entry.instanceID == instanceID && entry.erasures == erasures)
            return entry.object;
    }
    return FindInMapAndRemember(instanceID, erasures);
}

namespace
{
// How deep this thread holds the registry through TryHoldRegistryOffMainThread.
thread_local int t_RegistryHolds = 0;
}

bool Object::TryHoldRegistryOffMainThread()
{
    if (!GetRegistryMutex().TryLock())
        return false;
    ++t_RegistryHolds;
    return true;
}

void Object::ReleaseRegistryOffMainThread()
{
    --t_RegistryHolds;
    GetRegistryMutex().Unlock();
}

Object* Object::FindOrLoadByInstanceID(int32_t instanceID)
{
    if (Object* live = FindByInstanceIDLocked(instanceID))
        return live;
    if (Thread::CurrentThreadIsMainThread())
        return LoadFromDiskByInstanceID(instanceID);
    if (t_RegistryHolds > 0)
        return nullptr;
    // The threaded read takes the persistent manager's main mutex, which comes before the registry
    // lock: it runs with the registry lock released (the lookup above has let it go).
    PersistentObjectHooks* hooks = GetPersistentObjectHooks();
    if (instanceID <= 0 || hooks == nullptr)
        return nullptr;
    return hooks->ReadObjectThreaded(instanceID);
}

bool Object::IsInstanceIDAvailable(int32_t instanceID)
{
    if (IsReservedInstanceID(instanceID))
        return false;
    if (FindByInstanceIDLocked(instanceID) != nullptr)
        return true;
    PersistentObjectHooks* hooks = GetPersistentObjectHooks();
    return instanceID > 0 && hooks != nullptr && hooks->IsObjectAvailable(instanceID);
}

void Object::ClearLoadedInstanceIDs(int32_t* instanceIDs, int32_t count)
{
    if (instanceIDs == nullptr || count <= 0)
        return;
    MutexLock lock(GetRegistryMutex());
    if (s_InstanceIDMap == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (!IsReservedInstanceID(instanceIDs[i]) && s_InstanceIDMap->Find(instanceIDs[i]) != nullptr)
            instanceIDs[i] = kNullInstanceID;
}

Object* Object::LoadFromDiskByInstanceID(int32_t instanceID)
{
    PersistentObjectHooks* hooks = GetPersistentObjectHooks();
    if (instanceID <= 0 || hooks == nullptr)
        return nullptr;
    return hooks->LoadObject(instanceID);
}

int32_t Object::FindAllDerivedObjects(int32_t classID, std::vector<Object*>* out, bool sort)
{
    MutexLock lock(GetRegistryMutex());
    if (s_InstanceIDMap == nullptr)
        return 0;
    const size_t first = out != nullptr ? out->size() : 0;
    int32_t count = 0;
    s_InstanceIDMap->ForEach([&](int32_t, Object* object) {
        if (!InheritsFromClass(object, classID))
            return;
        ++count;
        if (out != nullptr)
            out->push_back(object);
    });
    if (out != nullptr && sort)
        std::sort(out->begin() + first, out->end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    return count;
}

int32_t Object::FindAllDerivedObjectIDs(int32_t classID, std::vector<int32_t>* out, bool sort)
{
    MutexLock lock(GetRegistryMutex());
    if (s_InstanceIDMap == nullptr)
        return 0;
    const size_t first = out != nullptr ? out->size() : 0;
    int32_t count = 0;
    s_InstanceIDMap->ForEach([&](int32_t instanceID, Object* object) {
        if (!InheritsFromClass(object, classID))
            return;
        ++count;
        if (out != nullptr)
            out->push_back(instanceID);
    });
    if (out != nullptr && sort)
        std::sort(out->begin() + first, out->end());
    return count;
}

void Object::SetScriptingObject(Object* object, ScriptingObjectPtr wrapper)
{
    if (object == nullptr)
        return;
    if (wrapper == nullptr)
    {
        ScriptingObjectHooks* hooks = GetScriptingObjectHooks();
        if (object->m_CachedScriptingObject == nullptr || hooks == nullptr)
            return;
        hooks->SetNativePointerField(object->m_CachedScriptingObject, nullptr);
        if (object->m_ScriptingHandle != 0)
            hooks->FreeHandle(object->m_ScriptingHandle);
        object->m_ScriptingHandle = 0;
        object->m_CachedScriptingObject = nullptr;
        return;
    }

    ScriptingObjectHooks* hooks = GetScriptingObjectHooks();
    if (hooks == nullptr)
    {
        ErrorStringObject("Cannot bind a managed object: no script host is installed", object);
        return;
    }
    // A binding that is replaced must not leave its handle (and so its wrapper) alive.
    if (object->m_ScriptingHandle != 0)
        hooks->FreeHandle(object->m_ScriptingHandle);
    object->m_ScriptingHandle = hooks->NewPinnedHandle(wrapper);
    object->m_CachedScriptingObject = wrapper;
}

void Object::MakeScriptingHandleWeak(Object* object)
{
    ScriptingObjectHooks* hooks = GetScriptingObjectHooks();
    if (object == nullptr || object->m_ScriptingHandle == 0 || hooks == nullptr)
        return;
    ScriptingObjectPtr target = object->m_CachedScriptingObject != nullptr
                                    ? object->m_CachedScriptingObject
                                    : hooks->GetHandleTarget(object->m_ScriptingHandle);
    const uint32_t weak = hooks->NewWeakHandle(target);
    if (object->m_CachedScriptingObject != nullptr)
        hooks->SetNativePointerField(object->m_CachedScriptingObject, nullptr);
    hooks->FreeHandle(object->m_ScriptingHandle);
    object->m_ScriptingHandle = weak;
    object->m_CachedScriptingObject = nullptr;
}

bool Object::MakeScriptingHandleStrong(Object* object)
{
    ScriptingObjectHooks* hooks = GetScriptingObjectHooks();
    if (object == nullptr || object->m_ScriptingHandle == 0 || hooks == nullptr)
        return false;
    ScriptingObjectPtr target = hooks->GetHandleTarget(object->m_ScriptingHandle);
    hooks->FreeHandle(object->m_ScriptingHandle);
    object->m_ScriptingHandle = 0;
    object->m_CachedScriptingObject = nullptr;
    if (target == nullptr)
        return false;
    object->m_ScriptingHandle = hooks->NewPinnedHandle(target);
    object->m_CachedScriptingObject = target;
    return true;
}

void Object::ReleaseScriptingBinding(Object* object)
{
    SetScriptingObject(object, nullptr);
    // A handle left weak by the asset collection has no cached wrapper but must still be freed.
    ScriptingObjectHooks* hooks = GetScriptingObjectHooks();
    if (object->m_ScriptingHandle != 0 && hooks != nullptr)
    {
        hooks->FreeHandle(object->m_ScriptingHandle);
        object->m_ScriptingHandle = 0;
    }
}

void Object::DeleteObject(Object* object)
{
    if (object == nullptr)
        return;
    const MemoryLabel label = object->m_MemoryLabel;
    // The memory starts at the most derived object, which need not be where its Object base sits.
    void* memory = dynamic_cast<void*>(object);
    object->~Object();
    ZENTRO_FREE(label, memory);
}

void Object::DestroyObject(Object* object)
{
    if (object == nullptr)
        return;
    // Outside the registry lock: the persistent manager's mutex comes first in the lock order.
    if (object->m_IsPersistent)
        if (PersistentObjectHooks* hooks = GetPersistentObjectHooks())
            hooks->MakeObjectUnpersistent(object->m_InstanceID, 1);
    MutexLock lock(GetRegistryMutex());
    DeleteObject(object);
}

int32_t FileIDToInstanceID(int32_t fileID, int32_t pathID)
{
    PersistentObjectHooks* hooks = GetPersistentObjectHooks();
    return hooks != nullptr ? hooks->LocalIdentifierToInstanceID(fileID, pathID) : kNullInstanceID;
}

void InstanceIDToFileID(int32_t instanceID, int32_t& fileID, int32_t& pathID)
{
    fileID = 0;
    pathID = 0;
    if (PersistentObjectHooks* hooks = GetPersistentObjectHooks())
        hooks->InstanceIDToLocalIdentifier(instanceID, fileID, pathID);
}

void SetDisallowDestruction(bool disallow) { s_DisallowDestruction = disallow; }
bool IsDestructionDisallowed() { return s_DisallowDestruction; }

namespace
{
struct PostponedDestroy
{
    int32_t instanceID;
    bool skipChecks;
    PostponedDestroyFunction run;
};
std::vector<int32_t> s_ObjectsInUse;
std::vector<PostponedDestroy> s_PostponedDestroys;
bool s_RunningPostponedDestroys = false;

// In the order asked; a destroy that runs may postpone others (its scripts render a camera), which
// this loop then takes too.
void RunPostponedDestroys()
{
    if (s_RunningPostponedDestroys)
        return;
    s_RunningPostponedDestroys = true;
    while (!s_PostponedDestroys.empty() && s_ObjectsInUse.empty())
    {
        std::vector<PostponedDestroy> pending;
        pending.swap(s_PostponedDestroys);
        for (const PostponedDestroy& destroy : pending)
            destroy.run(destroy.instanceID, destroy.skipChecks);
    }
    s_RunningPostponedDestroys = false;
}
}

ObjectInUseScope::ObjectInUseScope(const Object& object) : m_InstanceID(object.GetInstanceID())
{
    s_ObjectsInUse.push_back(m_InstanceID);
}

ObjectInUseScope::~ObjectInUseScope()
{
    const auto found = std::find(s_ObjectsInUse.rbegin(), s_ObjectsInUse.rend(), m_InstanceID);
    if (found != s_ObjectsInUse.rend())
        s_ObjectsInUse.erase(std::next(found).base());
    if (s_ObjectsInUse.empty())
        RunPostponedDestroys();
}

const std::vector<int32_t>& GetObjectsInUse() { return s_ObjectsInUse; }

void PostponeDestroy(int32_t instanceID, bool skipChecks, PostponedDestroyFunction run)
{
    if (run != nullptr)
        s_PostponedDestroys.push_back({instanceID, skipChecks, run});
}
