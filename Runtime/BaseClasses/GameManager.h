#pragma once
// Engine-wide and per-level services that carry serialized settings. Each kind exists at most once
// and is reached through a fixed table of 23 manager slots: slots 0-17 hold the project-wide
// managers of the main data file (GlobalGameManager), slots 18-22 the managers of the current level
// (LevelGameManager). Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"

class Ray;

// Slot indices; the class a slot holds is looked up by name (InitializeManagerClassIDs).
enum ManagerSlot : int32_t
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot = 1,
    kTagManagerSlot = 2,
    kAudioManagerSlot = 3,
    kScriptMapperSlot = 4,
    kMonoManagerSlot = 5,
    kRenderManagerSlot = 6,
    kTimeManagerSlot = 7,
    kAnimationManagerSlot = 8,
    kDelayedCallManagerSlot = 9,
    kPhysicsManagerSlot = 10,
    kBuildSettingsSlot = 11,
    kNotificationManagerSlot = 12,
    kQualitySettingsSlot = 13,
    kResourceManagerSlot = 14,
    kNetworkManagerSlot = 15,
    kMasterServerInterfaceSlot = 16,
    kNavMeshLayersSlot = 17,
    kSceneSlot = 18,
    kRenderSettingsSlot = 19,
    kHaloManagerSlot = 20,
    kLightmapSettingsSlot = 21,
    kNavMeshSettingsSlot = 22,

    kGlobalManagerSlotCount = 18, // slots 0 .. 17
    kManagerSlotCount = 23,
};

class GameManager : public Object
{
public:
    static constexpr int32_t kClassID = ClassID::kGameManager;

    GameManager(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }

    // --- Frame hooks, in slot order. The player loop calls them through the slot table so that it
    // can drive the physics and network services without knowing their classes; every one does
    // nothing here. ---
    // After the behaviours' Update pass, while the world runs.
    virtual void UpdateAfterBehaviours() {}
    // Before the first fixed step of a frame.
    virtual void RecordInterpolationPoses() {}
    // After the LateUpdate pass when the graphics device is usable.
    virtual void BeforeRendering() {}
    // Once per fixed step; time is the fixed step's delta time.
    virtual void FixedUpdate(float /*time*/) {}
    // After the fixed steps of a frame.
    virtual void InterpolatePoses() {}
    // At a level change, after the level's objects were destroyed.
    virtual void AfterAllObjectsDestroyed() {}
    // The flare layer's occlusion test.
    virtual bool RaycastTest(const Ray& /*ray*/, float /*distance*/, uint32_t /*layerMask*/) { return false; }
    // Instead of the fixed steps while the time scale is below 1e-6 in magnitude.
    virtual void RefreshWhileTimeStopped() {}
    // When the player quits.
    virtual void NetworkOnApplicationQuit() {}
    // After the behaviours' Update pass, while the world runs.
    virtual void NetworkUpdate() {}

    static void RegisterClassInfo();

protected:
    // Clears every slot that holds this manager, so a destroyed manager never stays reachable.
    ~GameManager() override;
};

// Project-wide managers, stored in the main data file. No fields.
class GlobalGameManager : public GameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kGlobalGameManager;

    GlobalGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    // The registered name of the manager's class.
    const char* GetName() const override;

    static void RegisterClassInfo();

protected:
    ~GlobalGameManager() override = default;
};

// Per-level managers, arriving with each level file. No fields.
class LevelGameManager : public GameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kLevelGameManager;

    LevelGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    // The registered name of the manager's class.
    const char* GetName() const override;

    static void RegisterClassInfo();

protected:
    ~LevelGameManager() override = default;
};

// The process-wide slot table.
struct ManagerSlotTable
{
    GameManager* managers[kManagerSlotCount];
    // The class each slot holds; -1 for a class that is not registered (the loaders skip the slot).
    int32_t managerClassIDs[kManagerSlotCount];
};

// The manager in the slot, or null. A slot outside 0-22 is a programmer error: it is reported and
// gives null.
GameManager* GetManagerSlot(int32_t slot);
GameManager* GetManagerSlotChecked(int32_t slot);
GameManager* GetManagerSlotPointer(int32_t slot);
void SetManagerSlot(int32_t slot, GameManager* manager);
ManagerSlotTable& GetManagerSlotTable();
// Sets every class ID to -1, then looks each slot's class name up in slot order. Runs once at
// start-up, after the classes are registered.
void InitializeManagerClassIDs();
// The class name a slot is looked up by ("TimeManager" for slot 7); empty outside 0-22.
const char* GetManagerSlotClassName(int32_t slot);
