/*
 * Moves the tag and layer names between the process-wide tables and the serialized stream. One
 * Transfer serves both directions: writing fills local lists from the tables before transferring
 * them, while reading transfers first and then rebuilds the tables from the lists. The object
 * holds no names itself, so reading one replaces the names for the whole process.
 */
#include "Runtime/BaseClasses/TagManager.h"

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int32_t kBuiltinLayerCount = 8;
// Meta flags of the fields, carried for the editor that made the data.
constexpr int32_t kTagListMetaFlags = 0x800;
constexpr int32_t kBuiltinLayerMetaFlags = 16;
}

template <class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);

    // The user tags in number order; the written list always ends with an empty name.
    std::vector<std::string> tags;
    if constexpr (TransferFunction::IsWriting())
    {
        tags = GetTagNamesInRange(kFirstUserTag, kLastUserTag);
        // A list {"Enemy"} is written as {"Enemy", ""}. Read back, the empty name takes number
        // 20001, so the next write finds it at the end and the list does not grow.
        if (tags.empty() || !tags.back().empty())
            tags.emplace_back();
    }
    transfer.Transfer(tags, "tags", kTagListMetaFlags);

    std::string layers[kLayerCount];
    for (int32_t layer = 0; layer < kLayerCount; ++layer)
    {
        if constexpr (TransferFunction::IsWriting())
            layers[layer] = LayerToName(static_cast<uint32_t>(layer));
        const bool builtin = layer < kBuiltinLayerCount;
        const std::string name = FormatString(builtin ? "Builtin Layer %d" : "User Layer %d", layer);
        transfer.Transfer(layers[layer], name.c_str(), builtin ? kBuiltinLayerMetaFlags : kNoTransferFlags);
        transfer.Align();
    }

    if constexpr (TransferFunction::IsReading())
    {
        // The built-in names always win over the file's: layers 0-7 of the file are ignored.
        RegisterDefaultTagsAndLayers();
        // The position gives the number, so tags[2] becomes 20002. The tables were just cleared,
        // so names from an earlier read cannot block these.
        for (size_t j = 0; j < tags.size(); ++j)
            RegisterTag(kFirstUserTag + static_cast<uint32_t>(j), tags[j], GetInstanceID());
        for (int32_t layer = kBuiltinLayerCount; layer < kLayerCount; ++layer)
            RegisterLayer(static_cast<uint32_t>(layer), layers[layer], GetInstanceID());
    }
}

ZENTRO_IMPLEMENT_TRANSFER(TagManager)

void TagManager::RegisterClassInfo()
{
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "TagManager", static_cast<int32_t>(sizeof(TagManager)),
                         &Object::ProduceInstance<TagManager>, false);
}

TagManager* GetTagManager()
{
    GameManager* manager = GetManagerSlot(kTagManagerSlot);
    // A manager of another class in the slot gives null rather than an invalid cast.
    return Object::InheritsFromClass(manager, TagManager::kClassID) ? static_cast<TagManager*>(manager) : nullptr;
}
