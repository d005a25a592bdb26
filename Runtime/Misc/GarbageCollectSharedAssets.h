#pragma once
// Unloading the assets that nothing alive needs any more: a mark-and-sweep over the engine's object
// graph from the scene's game objects, the global managers, asset bundles and the objects hidden
// with DontSave, with the managed runtime's collector consulted for the objects that have managed
// wrappers. Unloaded assets can be loaded again from their files on demand. Main thread only.
//
// The collector uses four bits of each object's temporary flags, cleared for every loaded object
// when a collection starts and left in place until the next one.

#include <cstdint>
#include <vector>

#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/TransferFlags.h"

class Object;

enum GarbageCollectorFlags : int32_t
{
    kCollectorQueued = 0x10,
    kCollectorProcessed = 0x20,
    kCollectorScriptInstanceMissing = 0x40,
    kCollectorReferencedFromManaged = 0x80,
    kCollectorFlagsMask = 0xF0,
};

// What the collection asks of the script host. The host installs itself at start-up; with nothing
// installed no managed code runs, every script behaviour counts as having its script and none is
// given a new managed instance.
class UnusedAssetScriptHooks
{
public:
    virtual ~UnusedAssetScriptHooks() = default;

    // Calls ZentroEngine.GUILayoutUtility::ClearCachedLayouts when the host has found it.
    virtual void ClearCachedLayouts() = 0;
    // A full collection of the managed runtime (its highest generation).
    virtual void CollectGarbage() = 0;
    // Whether the script behaviour's script reference resolves to a script.
    virtual bool HasScript(Object& behaviour) = 0;
    // Gives the script behaviour a new managed instance of its script's class.
    virtual void CreateManagedInstance(Object& behaviour) = 0;
    // Runs the script behaviour's disable notification; true when it may be deleted.
    virtual bool NotifyDisable(Object& behaviour) = 0;
};

// Installs the script host's hooks (null removes them).
void SetUnusedAssetScriptHooks(UnusedAssetScriptHooks* hooks);
UnusedAssetScriptHooks* GetUnusedAssetScriptHooks();

// The marking part: follows the reference pass of every reachable object once.
class GarbageCollector : public GenerateIDFunctor
{
public:
    // The option word of the collector's reference pass.
    static constexpr int32_t kCollectorTransferOptions = kUnusedAssetCollectorPass;

    explicit GarbageCollector(int32_t debugLevel) : m_DebugLevel(debugLevel) {}

    // Queues the object, or marks it processed at once when its references need not be followed.
    void Mark(Object& object);
    // Marks the roots and propagates until nothing is left queued. With sceneRoots, a scene game
    // object is processed in place: its transform is not followed, its other components are queued.
    void MarkFromRoots(const std::vector<Object*>& roots, bool sceneRoots);
    // Every loaded object that a followed reference names is marked; nothing is loaded and the
    // reference is left as it is.
    int32_t MapInstanceID(int32_t instanceID, int32_t metaFlags) override;

private:
    std::vector<Object*> m_MarkStack;
    Object* m_Current = nullptr;
    int32_t m_DebugLevel;
};

// The sweeping steps, reached as UnloadUnusedAssets::UnloadObjectList and ::DumpStatistics (a name
// before :: finds only the class, never the function below).
class UnloadUnusedAssets
{
public:
    // Deletes every listed object that is still loaded, not processed and not hidden with DontSave.
    static void UnloadObjectList(const std::vector<int32_t>& instanceIDs, int32_t debugLevel);
    // Prints the counts of the loaded objects by class and by why they are loaded.
    static void DumpStatistics();
};

// Frees every loaded object that nothing alive references; includeManagedReferences lets objects
// whose managed wrappers are still referenced from managed code keep what they reference.
void UnloadUnusedAssets(bool includeManagedReferences);
