/*
 * Holds the table of navigation layers as a global manager: a name, a cost and the edit rights of
 * each. Reset fills in defaults, Transfer passes the table through serialisation as one named
 * field per layer, and Instance finds the manager through its slot.
 */
#include "Runtime/NavMesh/NavMeshLayers.h"

#include <cstdio>
#include <new>

#include "Runtime/Serialize/SerializeImplementation.h"

namespace
{
constexpr const char* kFactorySource = "Runtime/NavMesh/NavMeshLayers";
// Meta flag of a field the user may not edit; the edit type itself is also hidden.
constexpr int32_t kNotEditableFlag = 16;
constexpr int32_t kHiddenNotEditableFlags = 17;

Object* ProduceNavMeshLayers(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = memory_allocate(sizeof(NavMeshLayers), alignof(NavMeshLayers), label, kAllocateOptionNone,
                                   kFactorySource, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return ::new (memory) NavMeshLayers(label, mode);
}
}

template <class TransferFunction>
void NavMeshLayerData::Transfer(TransferFunction& transfer)
{
    // Name and cost get their flags from the edit type held before this transfer, as the edit type
    // itself comes last.
    transfer.Transfer(name, "name", (editType & kEditableName) ? kNoTransferFlags : kNotEditableFlag);
    transfer.Align();
    transfer.Transfer(cost, "cost", (editType & kEditableCost) ? kNoTransferFlags : kNotEditableFlag);
    transfer.Transfer(editType, "editType", kHiddenNotEditableFlags);
}

NavMeshLayers::NavMeshLayers(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

void NavMeshLayers::Reset()
{
    GlobalGameManager::Reset();
    // The loop sets no names, so layers from index 3 on keep theirs.
    for (int i = 0; i < kLayerCount; ++i)
    {
        m_Layers[i].cost = 1.0f;
        m_Layers[i].editType = NavMeshLayerData::kEditableName | NavMeshLayerData::kEditableCost;
    }
    // The names of these three are locked; the costs of layers 0 and 2 stay editable.
    m_Layers[0] = {"Default", 1.0f, NavMeshLayerData::kEditableCost};
    m_Layers[1] = {"Not Walkable", 1.0f, 0};
    m_Layers[2] = {"Jump", 2.0f, NavMeshLayerData::kEditableCost};
}

template <class TransferFunction>
void NavMeshLayers::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    for (int i = 0; i < kLayerCount; ++i)
    {
        // User layers count from 0 again: the first index past the built-in ones becomes "User
        // Layer 0".
        char fieldName[64];
        if (i < kBuiltinLayerCount)
            std::snprintf(fieldName, sizeof(fieldName), "Built-in Layer %d", i);
        else
            std::snprintf(fieldName, sizeof(fieldName), "User Layer %d", i - kBuiltinLayerCount);
        transfer.Transfer(m_Layers[i], fieldName);
    }
}

ZENTRO_IMPLEMENT_TRANSFER(NavMeshLayers)

NavMeshLayers* NavMeshLayers::Instance()
{
    // The slot gives a plain GameManager, so its class is checked before the cast.
    GameManager* manager = GetManagerSlot(kNavMeshLayersSlot);
    return Object::InheritsFromClass(manager, kClassID) ? static_cast<NavMeshLayers*>(manager) : nullptr;
}

void NavMeshLayers::RegisterClassInfo()
{
    // The base is registered first, as this class names it as its parent, and only when it is not
    // known yet.
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "NavMeshLayers",
                         static_cast<int32_t>(sizeof(NavMeshLayers)), &ProduceNavMeshLayers, false);
}
