#pragma once
// The level's navigation settings (class 196, level manager slot 22): names the level's
// navigation mesh asset and hands it to the navigation runtime when loaded. No navigation mesh
// class is registered in this player, so the runtime is always handed no mesh.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"

class NavMeshSettings : public LevelGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kNavMeshSettings;

    NavMeshSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    void OnLoadedOrCreated(int32_t mode) override;

    int32_t GetNavMeshInstanceID() const { return m_NavMesh.GetInstanceID(); }

    static void RegisterClassInfo();
    // The navigation runtime lives from class initialisation to class clean-up.
    static void InitializeClass();
    static void CleanupClass();

private:
    PPtr<Object> m_NavMesh; // a "NavMesh" asset
};
