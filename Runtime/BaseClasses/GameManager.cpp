/*
 * Keeps the process-wide table that maps a slot number to a manager and to the class ID expected
 * there. The class IDs are looked up by name in InitializeManagerClassIDs, which therefore has to
 * run after the classes are registered. The accessors check the slot and report a bad one, and a
 * manager takes itself out of the table when it is destroyed. The register-info functions enter
 * each abstract manager class after its base.
 */
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The position is the slot number: entry 7, "TimeManager", belongs to kTimeManagerSlot. Reordering
// the names without the enum would give slots the class IDs of other managers.
constexpr const char* kManagerSlotClassNames[kManagerSlotCount] = {
    "PlayerSettings",      "InputManager",          "TagManager",      "AudioManager",       "ScriptMapper",
    "MonoManager",         "RenderManager",         "TimeManager",     "AnimationManager",   "DelayedCallManager",
    "PhysicsManager",      "BuildSettings",         "NotificationManager", "QualitySettings", "ResourceManager",
    "NetworkManager",      "MasterServerInterface", "NavMeshLayers",   "Scene",              "RenderSettings",
    "HaloManager",         "LightmapSettings",      "NavMeshSettings",
};

// All slots null and every class unknown until InitializeManagerClassIDs runs.
ManagerSlotTable gManagerSlots = {{}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};

// The operation is the name of the calling function, so that the report tells which access used
// the bad slot.
bool IsValidSlot(int32_t slot, const char* operation)
{
    if (slot >= 0 && slot < kManagerSlotCount)
        return true;
    ZENTRO_REPORT(FormatString("%s: manager slot %d is out of range (0-%d)", operation, slot, kManagerSlotCount - 1),
                  kLogModeAssert, 0);
    return false;
}
}

GameManager::~GameManager()
{
    // A manager does not know its slot, so all of them are searched, without stopping at the first
    // match.
    for (GameManager*& held : gManagerSlots.managers)
        if (held == this)
            held = nullptr;
}

void GameManager::RegisterClassInfo()
{
    if (Object::FindClassInfo(Object::kClassID) == nullptr)
        Object::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Object::kClassID, "GameManager", static_cast<int32_t>(sizeof(GameManager)), nullptr,
                         true);
}

const char* GlobalGameManager::GetName() const
{
    return Object::ClassNameOfInstance(this);
}

void GlobalGameManager::RegisterClassInfo()
{
    // Checking the direct base is enough, because GameManager's own register-info enters Object
    // when that is missing.
    if (Object::FindClassInfo(GameManager::kClassID) == nullptr)
        GameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GameManager::kClassID, "GlobalGameManager",
                         static_cast<int32_t>(sizeof(GlobalGameManager)), nullptr, true);
}

const char* LevelGameManager::GetName() const
{
    return Object::ClassNameOfInstance(this);
}

void LevelGameManager::RegisterClassInfo()
{
    if (Object::FindClassInfo(GameManager::kClassID) == nullptr)
        GameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GameManager::kClassID, "LevelGameManager",
                         static_cast<int32_t>(sizeof(LevelGameManager)), nullptr, true);
}

GameManager* GetManagerSlot(int32_t slot)
{
    if (!IsValidSlot(slot, "GetManagerSlot"))
        return nullptr;
    return gManagerSlots.managers[slot];
}

GameManager* GetManagerSlotChecked(int32_t slot)
{
    return GetManagerSlot(slot);
}

GameManager* GetManagerSlotPointer(int32_t slot)
{
    return GetManagerSlot(slot);
}

void SetManagerSlot(int32_t slot, GameManager* manager)
{
    // The table does not own its managers: the one replaced is not destroyed, and null empties the
    // slot.
    if (IsValidSlot(slot, "SetManagerSlot"))
        gManagerSlots.managers[slot] = manager;
}

ManagerSlotTable& GetManagerSlotTable()
{
    return gManagerSlots;
}

void InitializeManagerClassIDs()
{
    for (int32_t& classID : gManagerSlots.managerClassIDs)
        classID = -1;
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        gManagerSlots.managerClassIDs[slot] = Object::ClassIDFromName(kManagerSlotClassNames[slot]);
}

const char* GetManagerSlotClassName(int32_t slot)
{
    // Unlike the manager accessors, this gives an empty name for a bad slot without reporting it.
    if (slot < 0 || slot >= kManagerSlotCount)
        return "";
    return kManagerSlotClassNames[slot];
}
