/*
 * Connects the script host to the level-change and unused-asset code. Installing registers two
 * things: a function pointer in the shared level-change table and the address of a static hooks
 * object for the unused-asset pass. Both lead to the same full managed collection. Uninstalling
 * takes back only what is still registered from here, so it can run after another layer has
 * replaced an entry.
 */
#include "Runtime/Mono/ScriptingCollectionHooks.h"

#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// The runtime's collection of its highest generation.
void CollectManagedGarbage()
{
    mono_gc_collect(mono_gc_max_generation());
}

// The collector hands only objects of the script behaviour class (or derived from it).
MonoBehaviour& AsBehaviour(Object& behaviour)
{
    return static_cast<MonoBehaviour&>(behaviour);
}

class ScriptingUnusedAssetHooks final : public UnusedAssetScriptHooks
{
public:
    // The layouts live in managed code, so a static managed method clears them. Without a host or
    // that method the step is skipped.
    void ClearCachedLayouts() override
    {
        MonoManager* host = GetMonoManagerPtr();
        MonoMethod* method = host != nullptr ? host->GetCommonClasses().GetMethod(kCommonClearCachedLayouts) : nullptr;
        if (method != nullptr)
            CallStaticMethod(method, nullptr);
    }
    void CollectGarbage() override { CollectManagedGarbage(); }
    bool HasScript(Object& behaviour) override { return AsBehaviour(behaviour).GetScript() != nullptr; }
    void CreateManagedInstance(Object& behaviour) override { AsBehaviour(behaviour).CreateScriptInstance(nullptr); }
    bool NotifyDisable(Object& behaviour) override { return AsBehaviour(behaviour).CallOnDisable(); }
};

// Registered by address, so it has static lifetime and holds no state of its own.
ScriptingUnusedAssetHooks s_UnusedAssetHooks;
}

void InstallScriptingCollectionHooks()
{
    // Keeps the entries of the other layers (graphics, physics) someone may have installed.
    LevelChangeHooks hooks = GetLevelChangeHooks();
    // Only this entry changes in the fetched table; setting a fresh table instead would drop the
    // entries of the other layers.
    hooks.collectManagedGarbage = &CollectManagedGarbage;
    SetLevelChangeHooks(&hooks);
    SetUnusedAssetScriptHooks(&s_UnusedAssetHooks);
}

void UninstallScriptingCollectionHooks()
{
    LevelChangeHooks hooks = GetLevelChangeHooks();
    // The comparison keeps a collector that someone else has installed since; only our own
    // function is cleared.
    if (hooks.collectManagedGarbage == &CollectManagedGarbage)
    {
        hooks.collectManagedGarbage = nullptr;
        SetLevelChangeHooks(&hooks);
    }
    if (GetUnusedAssetScriptHooks() == &s_UnusedAssetHooks)
        SetUnusedAssetScriptHooks(nullptr);
}
