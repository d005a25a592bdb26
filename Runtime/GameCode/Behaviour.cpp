#include "Runtime/GameCode/Behaviour.h"

#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"

namespace
{
// Meta flags of m_Enabled (0x100 is carried for the editor that made the data).
constexpr int32_t kEnabledFieldFlags = 0x100 | kEditorFieldFlag;
}

void Behaviour::OnLoadedOrCreated(int32_t mode)
{
    Zentro::Component::OnLoadedOrCreated(mode);
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::Deactivate(int32_t /*mode*/) { UpdateEnabledState(false); }

void Behaviour::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    // A behaviour of an asset (a prefab kept in a file, loaded with its game object flagged active
    // as saved) is not in the scene: it never joins, so none of its script's calls run on the
    // asset. Its copies join as any scene behaviour does.
    const bool wanted = active && m_Enabled && !IsPersistent();
    if (wanted == m_IsAdded)
        return;
    // The flag changes first: the join or leave may run code that asks again.
    m_IsAdded = wanted;
    if (wanted)
        AddToManager();
    else
        RemoveFromManager();
}

template <class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Zentro::Component, transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledFieldFlags);
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(Behaviour)

void Behaviour::RegisterClassInfo()
{
    if (Object::FindClassInfo(Zentro::Component::kClassID) == nullptr)
        Zentro::Component::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "Behaviour", static_cast<int32_t>(sizeof(Behaviour)),
                         nullptr, true);
}

void Behaviour::InitializeClass() { CreateBehaviourManagers(); }

void Behaviour::CleanupClass() { DestroyBehaviourManagers(); }
