/*
 * Carries the player from one level to the next and keeps the state that outlives a level: the
 * current index, the IDs of kept objects and the installed hooks. PlayerLevelLoaded replaces the
 * world, PlayerFirstLevelLoaded enters the first level with nothing to destroy, and
 * PlayerAdditiveLevelLoaded adds to what is there. The order of steps matters most in the full
 * change, where kept objects are shielded, the old world is destroyed, the new one is integrated,
 * and only then are the kept objects woken and everyone told.
 */
#include "Runtime/Misc/LevelLoading.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
constexpr const char* kMainDataFileName = "mainData";
// The delayed-call pass run once a level has been entered.
constexpr int32_t kLevelLoadedDelayedCallMode = 16;

// -1 until a level index is set, and again after ResetPlayerLevelState.
int32_t gLoadedLevelIndex = -1;
// IDs rather than pointers, so an entry whose object has been destroyed simply stops resolving.
// Entries stay across level changes.
std::set<int32_t> gKeptObjects;
LevelChangeHooks gHooks;

void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

void RunDelayedCallsAndApplyQuality()
{
    if (DelayedCallManager* delayed = DelayedCallManager::Instance())
        delayed->Update(kLevelLoadedDelayedCallMode);
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings();
}
}

int32_t GetLoadedLevelIndex()
{
    return gLoadedLevelIndex;
}

void SetLoadedLevelIndex(int32_t index)
{
    gLoadedLevelIndex = index;
}

// The index is passed on as it stands, even when it is -1.
std::string GetLoadedLevelName()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetLevelName(gLoadedLevelIndex) : std::string();
}

int32_t GetLevelCount()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetLevelCount() : 0;
}

bool IsLoadingLevel()
{
    PreloadManager* manager = GetPreloadManagerPtr();
    return manager != nullptr && manager->IsLoadingOrQueued();
}

// Only records the ID; the protection is worked out in PlayerLevelLoaded. Adding the same object
// twice has no further effect.
void DontDestroyOnLoad(Object* object)
{
    if (object != nullptr)
        gKeptObjects.insert(object->GetInstanceID());
}

void DontDestroyOnLoadWhilePlaying(Object* object)
{
    DontDestroyOnLoad(object);
}

const std::set<int32_t>& GetKeptObjects()
{
    return gKeptObjects;
}

void ResetPlayerLevelState()
{
    gKeptObjects.clear();
    gLoadedLevelIndex = -1;
}

// Copies the struct, so the caller's need not outlive the call; null puts back a default one.
void SetLevelChangeHooks(const LevelChangeHooks* hooks)
{
    gHooks = hooks != nullptr ? *hooks : LevelChangeHooks();
}

const LevelChangeHooks& GetLevelChangeHooks()
{
    return gHooks;
}

void PlayerLevelLoaded(int32_t levelIndex, const std::string& levelPath, const std::vector<int32_t>& levelManagers)
{
    // Everything a kept object reaches survives with it.
    std::set<int32_t> keep;
    for (int32_t instanceID : gKeptObjects)
        if (Object* object = InstanceIDToObject(instanceID))
            CollectReferencedObjectIDs(*object, keep);

    // Marked DontSave for the destruction pass; the marks made here are taken off again. Kept
    // game objects are inactive while the level changes, with the level change's kind, which leaves
    // their coroutines running.
    std::vector<int32_t> temporarilyMarked;
    std::vector<int32_t> deactivated;
    for (int32_t instanceID : keep)
    {
        Object* object = InstanceIDToObject(instanceID);
        if (object == nullptr)
            continue;
        // An object that already has DontSave is not listed, so the flag it had before is not
        // taken off afterwards.
        if ((object->GetHideFlags() & kDontSave) == 0)
        {
            // Only this object's flag: a game object would pass it on to its components.
            object->Object::SetHideFlags(object->GetHideFlags() | kDontSave);
            temporarilyMarked.push_back(instanceID);
        }
        if (Object::InheritsFromClass(object, Zentro::GameObject::kClassID))
        {
            Zentro::GameObject& gameObject = *static_cast<Zentro::GameObject*>(object);
            // Only active game objects are listed, so one that was already inactive is not
            // switched on at the end.
            if (gameObject.IsActive())
            {
                deactivated.push_back(instanceID);
                gameObject.MakeInactive(Zentro::kDeactivateForLevelChange);
            }
        }
    }

    Call(gHooks.pauseVideoTextures);
    DestroyWorldObjects();
    // Must come before UnloadUnusedAssets, which takes DontSave objects as roots: with the marks
    // still on, kept assets would stay loaded even if nothing referenced them.
    for (int32_t instanceID : temporarilyMarked)
        if (Object* object = InstanceIDToObject(instanceID))
            object->Object::SetHideFlags(object->GetHideFlags() & ~kDontSave);

    // Set before the new level is integrated, so code run by the later steps reads the new index.
    gLoadedLevelIndex = levelIndex;

    AssignLevelManagers(levelManagers);
    FinishLevelIntegration(levelPath);
    // Needs the new managers in place, because the manager slots are roots; run earlier, it would
    // miss what they reference.
    UnloadUnusedAssets(true);
    Call(gHooks.releaseGraphicsCaches);
    Call(gHooks.collectManagedGarbage);
    Call(gHooks.updateRenderersOnce);
    Call(gHooks.reapplyPhysicsSettings);
    RunDelayedCallsAndApplyQuality();

    for (int32_t instanceID : deactivated)
    {
        Object* object = InstanceIDToObject(instanceID);
        // The object may have been destroyed or activated by the steps in between, so both are
        // checked.
        if (object != nullptr && !static_cast<Zentro::GameObject*>(object)->IsActive())
            static_cast<Zentro::GameObject*>(object)->Activate();
    }

    // Sent after the reactivation, because the message reaches only game objects active when the
    // call starts; kept ones would otherwise miss it.
    MessageData data = MessageData::FromInt(levelIndex);
    SendMessageToAllGameObjects(kOnLevelWasLoaded, data);
    Call(gHooks.reseedRandomGenerators);
    if (TimeManager* time = GetTimeManager())
        time->MarkLevelLoaded();
    // A keyboard opened for the old level closes (done) with it.
    Call(gHooks.closeOnScreenKeyboard);
}

// Neither sets gLoadedLevelIndex nor sends kOnLevelWasLoaded, and does not look at the kept
// objects.
void PlayerFirstLevelLoaded(const std::vector<int32_t>& levelManagers)
{
    Call(gHooks.beforeFirstLevelLoad);
    // The managers in place so far are destroyed before the level's own are assigned.
    DestroyLevelManagers();
    AssignLevelManagers(levelManagers);
    if (PersistentManager* manager = PersistentManager::Instance())
    {
        manager->IntegrateAllThreadedObjects();
        if (!manager->IsStreamInState(kMainDataFileName))
            manager->UnloadStream(kMainDataFileName);
    }
    Call(gHooks.reapplyPhysicsSettings);
    RunDelayedCallsAndApplyQuality();
}

// Leaves the level index, the managers and the existing objects as they are.
void PlayerAdditiveLevelLoaded(const std::string& levelPath, const std::vector<int32_t>& loadedObjects)
{
    FinishLevelIntegration(levelPath);
    for (int32_t instanceID : loadedObjects)
    {
        Object* object = InstanceIDToObject(instanceID);
        // Only the first lightmap settings among the loaded objects are handled. The merge hook
        // gets them before they are destroyed, and they are destroyed even when no hook is
        // installed.
        if (object == nullptr || object->GetClassID() != ClassID::kLightmapSettings)
            continue;
        if (gHooks.mergeAdditiveLightmaps != nullptr)
            gHooks.mergeAdditiveLightmaps(*object, loadedObjects);
        DestroyObjectImmediately(object);
        break;
    }
}
