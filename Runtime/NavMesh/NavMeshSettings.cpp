/*
 * Ties a level's navigation settings to the single navigation runtime: the class hooks create and
 * destroy that runtime, and loading or creating a settings object makes it drop the mesh it had.
 */
#include "Runtime/NavMesh/NavMeshSettings.h"

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/NavMesh/NavigationRuntime.h"
#include "Runtime/Serialize/SerializeImplementation.h"

template <class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(LevelGameManager, transfer);
    transfer.TransferWithTypeString(m_NavMesh, "m_NavMesh", "PPtr<NavMesh>");
}

ZENTRO_IMPLEMENT_TRANSFER(NavMeshSettings)

void NavMeshSettings::OnLoadedOrCreated(int32_t)
{
    NavigationRuntime* runtime = NavigationRuntime::Get();
    // The runtime exists only between InitializeClass and CleanupClass; a settings object loaded
    // outside that span does nothing.
    if (runtime == nullptr)
        return;
    // Resolving loads the referenced object on demand; only a navigation mesh asset could give
    // the runtime a mesh, and this player registers none.
    (void)m_NavMesh.Resolve();
    runtime->SetNavMesh(nullptr, nullptr);
}

void NavMeshSettings::RegisterClassInfo()
{
    // The base class has to be known before AddClassInfo names it as parent, and the lookup keeps
    // it from being registered twice.
    if (Object::FindClassInfo(LevelGameManager::kClassID) == nullptr)
        LevelGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, LevelGameManager::kClassID, "NavMeshSettings",
                         static_cast<int32_t>(sizeof(NavMeshSettings)), &Object::ProduceInstance<NavMeshSettings>, false);
}

void NavMeshSettings::InitializeClass() { NavigationRuntime::Create(); }

void NavMeshSettings::CleanupClass() { NavigationRuntime::Destroy(); }
