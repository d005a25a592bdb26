/*
 * Frees the loaded objects that nothing alive references, by marking from roots, consulting the
 * managed runtime and then sweeping. UnloadUnusedAssets drives the steps: it clears the collector
 * bits and gathers the roots, and GarbageCollector walks their references with a stack of its own.
 * Wrapper handles are then weakened around a managed collection, and the wrapped objects that
 * survive it can start a second walk. The sweep runs under CollectionLock and decides from the
 * bits left in each object's temporary flags. Between these steps objects are remembered by
 * instance ID, since a deletion or a hook may remove one in the meantime.
 */
#include "Runtime/Misc/GarbageCollectSharedAssets.h"

#include <chrono>
#include <map>
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Not owned: the pointer is kept as given and is not deleted here. Null is a valid state, which
// each use checks for.
UnusedAssetScriptHooks* gScriptHooks = nullptr;

// True when at least one of the given bits is set, so a test for a combined mask would not prove
// that all of them are.
bool HasFlags(const Object& object, int32_t flags)
{
    return (object.GetTemporaryFlags() & flags) != 0;
}

void AddFlags(Object& object, int32_t flags)
{
    object.SetTemporaryFlags(object.GetTemporaryFlags() | flags);
}

// DontSave makes an object a root while marking and exempts it in UnloadObjectList.
bool IsDontSave(const Object& object)
{
    return (object.GetHideFlags() & kDontSave) != 0;
}

bool IsScriptBehaviour(const Object& object)
{
    return Object::InheritsFromClass(&object, ClassID::kMonoBehaviour);
}

// 0 also stands in when there are no player settings. Above 0 the collection ends with statistics;
// above 1 it also logs single objects.
int32_t GetDebugLevel()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->GetDebugUnloadMode() : 0;
}

// Turns null into an empty string, because the result goes straight to a %s of console_printf.
const char* ClassNameOf(const Object& object)
{
    const char* name = Object::ClassNameOfInstance(&object);
    return name != nullptr ? name : "";
}

int32_t LoadedObjectCount()
{
    return Object::FindAllDerivedObjects(Object::kClassID, nullptr, false);
}

// Holds the persistent manager's main mutex and then the object registry lock, in the engine's
// lock order: the steps under it call into the persistent manager (reloading, closing files).
class CollectionLock
{
public:
    // The manager is looked up once and kept, so the destructor unlocks the same one that was
    // locked here, or none if there was none.
    CollectionLock() : m_Persistent(PersistentManager::Instance())
    {
        if (m_Persistent != nullptr)
            m_Persistent->Lock();
        Object::GetRegistryMutex().Lock();
    }
    ~CollectionLock()
    {
        // Released in the reverse order of locking.
        Object::GetRegistryMutex().Unlock();
        if (m_Persistent != nullptr)
            m_Persistent->Unlock();
    }
    // A copy would unlock both mutexes a second time.
    CollectionLock(const CollectionLock&) = delete;
    CollectionLock& operator=(const CollectionLock&) = delete;

private:
    PersistentManager* m_Persistent;
};
}

void SetUnusedAssetScriptHooks(UnusedAssetScriptHooks* hooks)
{
    gScriptHooks = hooks;
}

UnusedAssetScriptHooks* GetUnusedAssetScriptHooks()
{
    return gScriptHooks;
}

// Does not test kCollectorQueued itself: the callers do, and a call without that test could push
// an object twice. The bit is set when the object is pushed, not when it is popped, so an object
// named by many references waits on the stack once.
void GarbageCollector::Mark(Object& object)
{
    if (object.SkipReferencesInCollection())
    {
        // Both bits together (0x10 | 0x20 = 0x30) make the object count as reached and finished
        // without ever entering the stack.
        AddFlags(object, kCollectorQueued | kCollectorProcessed);
        return;
    }
    AddFlags(object, kCollectorQueued);
    m_MarkStack.push_back(&object);
}

// Called back for the references that RemapReferences visits in MarkFromRoots. Returning the ID
// unchanged turns the remapping pass into a pure walk. An ID without a loaded object is ignored,
// and an object already queued is not pushed again, which also ends reference cycles.
int32_t GarbageCollector::MapInstanceID(int32_t instanceID, int32_t /*metaFlags*/)
{
    if (instanceID == kNullInstanceID)
        return instanceID;
    Object* object = InstanceIDToObject(instanceID);
    if (object != nullptr && !HasFlags(*object, kCollectorQueued))
        Mark(*object);
    return instanceID;
}

void GarbageCollector::MarkFromRoots(const std::vector<Object*>& roots, bool sceneRoots)
{
    for (Object* root : roots)
    {
        if (root == nullptr)
            continue;
        if (m_DebugLevel > 1)
            console_printf("Root %s %s\n", ClassNameOf(*root), root->GetName());
        // Persistent game objects, which are roots here only when hidden with DontSave, take the
        // other branch, so their transforms are followed like any reference.
        if (sceneRoots && root->GetClassID() == Zentro::GameObject::kClassID && !root->IsPersistent())
        {
            // Every scene game object is a root of its own, so its transform need not be followed.
            Zentro::GameObject& gameObject = *static_cast<Zentro::GameObject*>(root);
            AddFlags(gameObject, kCollectorQueued | kCollectorProcessed);
            for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                Object* component = InstanceIDToObject(gameObject.GetComponentInstanceIDAt(i));
                if (component == nullptr || HasFlags(*component, kCollectorQueued))
                    continue;
                // Setting both bits also keeps a later reference to this transform from queuing
                // it.
                if (component->GetClassID() == ClassID::kTransform)
                    AddFlags(*component, kCollectorQueued | kCollectorProcessed);
                else
                    Mark(*component);
            }
        }
        else if (!HasFlags(*root, kCollectorQueued))
            Mark(*root);
    }

    // Drains whatever is on the stack, including objects queued by Mark before this call, so a
    // call with no roots still propagates. Each RemapReferences may push more through
    // MapInstanceID; using a stack instead of recursion keeps long reference chains from deepening
    // the call stack.
    while (!m_MarkStack.empty())
    {
        Object* object = m_MarkStack.back();
        m_MarkStack.pop_back();
        if (m_DebugLevel > 1)
            console_printf("Dependency %s %s\n", ClassNameOf(*object), object->GetName());
        m_Current = object;
        ReferenceRemapper remapper(*this, kCollectorTransferOptions, false);
        object->RemapReferences(remapper);
        AddFlags(*object, kCollectorQueued | kCollectorProcessed);
    }
    m_Current = nullptr;
}

void UnloadUnusedAssets::UnloadObjectList(const std::vector<int32_t>& instanceIDs, int32_t debugLevel)
{
    for (int32_t instanceID : instanceIDs)
    {
        // Looked up again at each step, because an earlier deletion may already have removed this
        // one.
        Object* object = InstanceIDToObject(instanceID);
        if (object == nullptr || HasFlags(*object, kCollectorProcessed) || IsDontSave(*object))
            continue;
        if (debugLevel > 1)
            console_printf("Unloading %s (%s)\n", object->GetName(), ClassNameOf(*object));
        Object::DeleteObject(object);
    }
}

void UnloadUnusedAssets::DumpStatistics()
{
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(Object::kClassID, &objects, false);
    PersistentManager* persistent = PersistentManager::Instance();

    std::map<int32_t, int32_t> classCounts;
    int32_t builtin = 0, isProtected = 0, sceneObjects = 0, assets = 0, managed = 0, native = 0, both = 0;
    for (Object* object : objects)
    {
        // Without a persistent manager the path is empty, so no object counts as built-in.
        const std::string path =
            persistent != nullptr ? persistent->PathNameFromInstanceID(object->GetInstanceID()) : std::string();
        // Paths keep the spelling they were first given ("Library/..." for the built-in table).
        if (StrICmp(path, "library/zentro editor resources") == 0 ||
            StrICmp(path, "library/zentro default resources") == 0)
        {
            ++builtin;
            continue;
        }
        ++classCounts[object->GetClassID()];
        // The order of these tests puts each remaining object in one group: a DontSave asset
        // counts as protected, not as an asset. Of 10 objects with 2 built-in, 1 DontSave and 3
        // not persistent, 4 are printed as assets.
        if (IsDontSave(*object))
            ++isProtected;
        else if (!object->IsPersistent())
            ++sceneObjects;
        else
        {
            ++assets;
            if (object->GetScriptingHandle() == 0)
                ++native;
            else if (HasFlags(*object, kCollectorReferencedFromManaged))
                ++managed;
            else
                ++both;
        }
    }

    console_printf("\n\nDumping class types:\n");
    for (const auto& [classID, count] : classCounts)
        if (count > 0)
            console_printf("\tClass: %s Count: %d\n", Object::ClassNameOfID(classID), count);
    console_printf("\n\n --- Resources.UnloadUnusedAssets overview\n");
    console_printf("Assets: %d (In memory because a script or component references it)\n", assets);
    console_printf("\tReferenced by Managed: %d C++: %d Both: %d\n", managed, native, both);
    console_printf("Scene Objects: %d (Does it increase? User probably called DontDestroyOnLoad) \n", sceneObjects);
    console_printf("Builtin resources: %d (Referenced by scene objects, they are never unloaded by design. Maximum 2-3 "
                   "mb)\n",
                   builtin);
    console_printf("Objects with HideFlags.DontSave: %d\n", isProtected);
}

// Marks twice, before and after the managed collection, and deletes only afterwards. The first
// walk shows which behaviours must keep their managed instances; the second adds what surviving
// wrappers keep alive.
void UnloadUnusedAssets(bool includeManagedReferences)
{
    const auto start = std::chrono::steady_clock::now();
    const int32_t objectsBefore = LoadedObjectCount();
    const int32_t debugLevel = GetDebugLevel();
    UnusedAssetScriptHooks* hooks = GetUnusedAssetScriptHooks();

    if (includeManagedReferences && hooks != nullptr)
        hooks->ClearCachedLayouts();

    // Roots and remembered objects; nothing is deleted until the sweep, so pointers stay valid.
    std::vector<Object*> loaded;
    Object::FindAllDerivedObjects(Object::kClassID, &loaded, true);
    std::vector<Object*> roots;
    std::vector<int32_t> wrapped;
    std::vector<int32_t> gameObjects;
    for (Object* object : loaded)
    {
        // Bits of the previous collection are still set; a stale kCollectorProcessed would keep an
        // unreferenced object loaded. Other flags stay: 0x131 becomes 0x101.
        object->SetTemporaryFlags(object->GetTemporaryFlags() & ~kCollectorFlagsMask);
        if (object->GetScriptingHandle() != 0)
            wrapped.push_back(object->GetInstanceID());
        const int32_t classID = object->GetClassID();
        if (classID == Zentro::GameObject::kClassID)
        {
            // Every game object is listed for the sweep, but a persistent one without DontSave is
            // no root and must be reached through a reference.
            gameObjects.push_back(object->GetInstanceID());
            if (!object->IsPersistent() || IsDontSave(*object))
                roots.push_back(object);
        }
        else if (classID == AssetBundle::kClassID || IsDontSave(*object))
            roots.push_back(object);
    }
    // A manager that is already in the list through DontSave does no harm, since MarkFromRoots
    // skips a root that is queued.
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        if (GameManager* manager = GetManagerSlot(slot))
            roots.push_back(manager);

    GarbageCollector collector(debugLevel);
    collector.MarkFromRoots(roots, true);

    // Objects whose managed wrappers survive a managed collection with only weak engine handles are
    // referenced from managed code.
    auto isProcessedBehaviour = [](const Object& object) {
        // Behaviours reached by the first walk keep their strong handles, so their managed
        // instances, and what those reference, last through the collection.
        return IsScriptBehaviour(object) && HasFlags(object, kCollectorProcessed);
    };
    for (int32_t instanceID : wrapped)
        if (Object* object = InstanceIDToObject(instanceID); object != nullptr && !isProcessedBehaviour(*object))
            Object::MakeScriptingHandleWeak(object);
    if (hooks != nullptr)
        hooks->CollectGarbage();
    // Handles are made strong again even when managed references are not to count. Mark only
    // queues here and the walk waits until after the loop, so marking one wrapped object does not
    // change how a later behaviour is judged.
    for (int32_t instanceID : wrapped)
    {
        Object* object = InstanceIDToObject(instanceID);
        if (object == nullptr || isProcessedBehaviour(*object))
            continue;
        const bool survived = Object::MakeScriptingHandleStrong(object);
        if (survived && includeManagedReferences)
        {
            if (debugLevel > 1)
                console_printf("Mono references %s (%s)", object->GetName(), ClassNameOf(*object));
            // Recorded only for debugging, as DumpStatistics is the one reader of this bit.
            if (debugLevel > 0 && !HasFlags(*object, kCollectorProcessed))
                AddFlags(*object, kCollectorReferencedFromManaged);
            if (!HasFlags(*object, kCollectorQueued))
                collector.Mark(*object);
        }
        // The second walk may still reach this behaviour, which would then be alive without an
        // instance; the sweep looks for the bit to repair that.
        if (!survived && IsScriptBehaviour(*object))
            AddFlags(*object, kCollectorScriptInstanceMissing);
    }
    // No new roots: this call only follows what the loop above queued.
    collector.MarkFromRoots(std::vector<Object*>(), false);

    {
        CollectionLock lock;

        // Game objects go first and take their components along, so the scan below should meet no
        // unmarked game object and reports one as an error.
        for (int32_t instanceID : gameObjects)
        {
            Object* object = InstanceIDToObject(instanceID);
            if (object != nullptr && !HasFlags(*object, kCollectorProcessed))
                DeleteGameObjectAndComponents(*static_cast<Zentro::GameObject*>(object));
        }

        std::vector<int32_t> behaviours, reloads, unloads;
        loaded.clear();
        // Gathered afresh, because the deletions above may have left dangling pointers in the
        // first list.
        Object::FindAllDerivedObjects(Object::kClassID, &loaded, true);
        for (Object* object : loaded)
        {
            const bool processed = HasFlags(*object, kCollectorProcessed);
            if (IsScriptBehaviour(*object))
            {
                // A behaviour is listed for deletion only with neither a script nor a mark. One
                // that lost its managed instance gets a new one if its script resolves, and is
                // listed for reloading.
                const bool hasScript = hooks == nullptr || hooks->HasScript(*object);
                if (!hasScript && !processed)
                    behaviours.push_back(object->GetInstanceID());
                else if (HasFlags(*object, kCollectorScriptInstanceMissing))
                {
                    if (hasScript && hooks != nullptr)
                        hooks->CreateManagedInstance(*object);
                    reloads.push_back(object->GetInstanceID());
                }
            }
            else if (!processed)
            {
                if (object->GetClassID() == Zentro::GameObject::kClassID)
                    ErrorStringAt("Marking game object for unloading BUG", "Runtime/Misc/GarbageCollectSharedAssets",
                                  __LINE__);
                else
                    unloads.push_back(object->GetInstanceID());
            }
        }
        loaded.clear();

        // Deleting waits until the scan is over, since it would invalidate pointers still to be
        // visited in loaded.
        for (int32_t instanceID : behaviours)
        {
            Object* object = InstanceIDToObject(instanceID);
            if (object == nullptr)
                continue;
            if (debugLevel > 1)
                console_printf("Unloading %s (%s)\n", object->GetName(), ClassNameOf(*object));
            if (hooks == nullptr || hooks->NotifyDisable(*object))
            {
                // The notification may have deleted it already.
                if (Object* still = InstanceIDToObject(instanceID))
                    Object::DeleteObject(still);
            }
        }

        for (int32_t instanceID : reloads)
        {
            Object* object = PPtr<Object>::ResolveInstanceID(instanceID);
            if (object == nullptr)
                continue;
            PersistentManager* persistent = PersistentManager::Instance();
            // Reloading fills the object from its file again after the new instance was made.
            // Without a script or a persistent manager that is impossible, and the object is
            // deleted.
            if ((hooks == nullptr || hooks->HasScript(*object)) && persistent != nullptr)
                persistent->ReloadFromDisk(object);
            else
                Object::DeleteObject(object);
        }

        UnloadUnusedAssets::UnloadObjectList(unloads, debugLevel);

        // Runs after the sweep, so the counts describe what stayed loaded.
        if (debugLevel > 0)
            UnloadUnusedAssets::DumpStatistics();
        // Comes after the reloads, which read from the files.
        if (PersistentManager* persistent = PersistentManager::Instance())
            persistent->UnloadNonDirtyStreams();
    }

    const int32_t objectsNow = LoadedObjectCount();
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The first number is a net difference: 1200 objects before and 950 now print 250, and objects
    // created during the operation lower it.
    console_printf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d. Operation took %f "
                   "ms.\n",
                   objectsBefore - objectsNow, objectsNow, milliseconds);
}
