/*
 * Carries out the object side of a level change. DestroyWorldObjects clears away the running
 * level, FinishLevelIntegration makes the loaded objects reachable and wakes them, and
 * AssignLevelManagers points the level-manager slots at the new managers. They share state through
 * the manager slots and the persistent manager's integration list.
 */
#include "Runtime/Misc/SaveAndLoadHelper.h"

#include <map>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PostLoadAwakeQueue.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kReportFile = "Runtime/Misc/SaveAndLoadHelper";

// False for an unregistered class, one without a factory and an abstract one.
bool CanProduce(int32_t classID)
{
    const ClassInfo* info = Object::FindClassInfo(classID);
    return info != nullptr && info->factory != nullptr && !info->isAbstract;
}
}

void AssignLevelManagers(const std::vector<int32_t>& levelManagers)
{
    // By exact class, in the order listed.
    std::map<int32_t, std::vector<GameManager*>> loadedByClass;
    for (int32_t instanceID : levelManagers)
    {
        // Level managers may still wait in the integration list: resolving integrates them.
        Object* object = Object::FindOrLoadByInstanceID(instanceID);
        if (object == nullptr || !Object::InheritsFromClass(object, GameManager::kClassID))
        {
            ReportLogMessage("manager == NULL", 0, kReportFile, __LINE__, kLogModeError, instanceID, 0);
            continue;
        }
        // Keyed by the object's own class, so a manager of a derived class does not fill its base
        // class's slot.
        loadedByClass[object->GetClassID()].push_back(static_cast<GameManager*>(object));
    }

    const ManagerSlotTable& table = GetManagerSlotTable();
    // Starts behind the global managers, which stay in place across levels.
    for (int32_t slot = kGlobalManagerSlotCount; slot < kManagerSlotCount; ++slot)
    {
        const int32_t classID = table.managerClassIDs[slot];
        if (classID == -1)
            continue;
        // Cleared first, so a slot that gets no manager ends up null instead of keeping the
        // previous one.
        SetManagerSlot(slot, nullptr);
        auto found = loadedByClass.find(classID);
        if (found != loadedByClass.end())
        {
            if (found->second.size() > 1)
                ReportLogMessageString(std::string("Multiple managers are loaded of type: ") +
                                           Object::ClassNameOfID(classID),
                                       0, kReportFile, __LINE__, kLogModeError, 0, 0);
            // Any further managers of the class stay out of the slots.
            SetManagerSlot(slot, found->second.front());
            continue;
        }
        // A class this build has no implementation of stays empty rather than reporting at every
        // level change.
        if (!CanProduce(classID))
            continue;
        Object* created = Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal);
        if (created == nullptr)
            continue;
        // No data was read into this object, so it takes its defaults before OnLoadedOrCreated
        // works with them.
        created->Reset();
        created->SetName(Object::ClassNameOfID(classID));
        created->OnLoadedOrCreated(kCreatedAtRuntime);
        // The cast relies on the slot table naming only game manager classes.
        SetManagerSlot(slot, static_cast<GameManager*>(created));
    }
}

void DestroyLevelManagers()
{
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
    {
        GameManager* manager = GetManagerSlot(slot);
        // The class test spares the global managers, although the loop covers all slots.
        if (manager != nullptr && Object::InheritsFromClass(manager, LevelGameManager::kClassID))
            DestroyObjectImmediately(manager);
    }
}

void DestroyWorldObjects()
{
    const LevelChangeHooks& hooks = GetLevelChangeHooks();
    if (hooks.flushCullingState != nullptr)
        hooks.flushCullingState();

    // First every candidate, then each one that is still there: a game object destroyed with its
    // father is skipped.
    std::vector<int32_t> candidates;
    // Instance IDs are collected instead of pointers, because destroying one object can free
    // others in the list; a freed one is then simply not found.
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Zentro::GameObject::kClassID, &gameObjects, false);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && (object->GetHideFlags() & kDontSave) == 0)
            candidates.push_back(object->GetInstanceID());
    for (int32_t instanceID : candidates)
        if (Object* object = InstanceIDToObject(instanceID))
            DestroyObjectImmediately(object);

    DestroyLevelManagers();

    // Comes last, when the game objects and level managers are already gone.
    if (GameManager* physics = GetManagerSlot(kPhysicsManagerSlot))
        physics->AfterAllObjectsDestroyed();
}

// The order matters: extraction makes all objects findable by ID before the first one wakes, so
// they can refer to each other. An empty path skips closing the file.
void FinishLevelIntegration(const std::string& levelPath)
{
    PersistentManager* manager = PersistentManager::Instance();
    if (manager == nullptr)
        return;
    PostLoadAwakeQueue queue;
    manager->ExtractIntegrationEntries(queue);
    if (!levelPath.empty() && !manager->IsStreamInState(levelPath))
        manager->UnloadStream(levelPath);
    manager->AwakeExtractedObjects(queue);
}
