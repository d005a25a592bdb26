/*
 * Keeps the process-wide tables that map tag names to numbers and back, and layer names to
 * indices. Registration does not replace a name already stored, so the first one wins.
 * RegisterDefaultTagsAndLayers empties the tables before adding the built-in names, so it has to
 * run before user names are registered. The tables take no lock.
 */
#include "Runtime/BaseClasses/Tags.h"

#include <map>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct TagAndLayerTables
{
    std::map<std::string, uint32_t> tagsByName;
    std::map<uint32_t, std::string> tagsByNumber;
    std::map<std::string, uint32_t> layersByName;
    std::string layerNames[kLayerCount];
};

TagAndLayerTables& Tables()
{
    // Never destroyed: names may still be asked for while the process exits.
    static TagAndLayerTables* tables = new TagAndLayerTables;
    return *tables;
}

// Without a given ID, a log entry points at the tag manager, or at nothing (0) while its slot is
// empty.
int32_t ContextInstanceID(int32_t given)
{
    if (given != 0)
        return given;
    GameManager* tagManager = GetManagerSlot(kTagManagerSlot);
    return tagManager != nullptr ? tagManager->GetInstanceID() : 0;
}

void LogRegistration(const std::string& message, int32_t contextInstanceID)
{
    ZENTRO_REPORT(message, kLogModeLog, ContextInstanceID(contextInstanceID));
}
}

void RegisterTag(uint32_t tag, const std::string& name, int32_t contextInstanceID)
{
    TagAndLayerTables& tables = Tables();
    // The two maps are filled independently. Registering "Player" as 20000 after the defaults
    // leaves the name mapped to 6, yet number 20000 still gets the name "Player". Repeated empty
    // names are normal for unnamed entries and are not logged here.
    if (!tables.tagsByName.emplace(name, tag).second && !name.empty())
        LogRegistration("Default GameObject Tag: " + name + " already registered", contextInstanceID);
    if (!tables.tagsByNumber.emplace(tag, name).second)
        LogRegistration("Default GameObject Tag for name: " + name + " already registered", contextInstanceID);
}

void RegisterLayer(uint32_t layer, const std::string& name, int32_t contextInstanceID)
{
    if (layer >= static_cast<uint32_t>(kLayerCount))
    {
        ErrorString("Layer index out of bounds");
        return;
    }
    TagAndLayerTables& tables = Tables();
    if (!tables.layersByName.emplace(name, layer).second && !name.empty())
        LogRegistration("Default GameObject BitMask: " + name + " already registered", contextInstanceID);
    std::string& stored = tables.layerNames[layer];
    // Empty means unnamed, so such a slot can still be filled; a named layer keeps its name.
    if (!stored.empty())
        LogRegistration("Default GameObject BitMask for name: " + name + " already registered", contextInstanceID);
    else
        stored = name;
}

void RegisterDefaultTagsAndLayers()
{
    TagAndLayerTables& tables = Tables();
    // Old entries must go first, since registration would otherwise keep them over the new names.
    tables.tagsByName.clear();
    tables.tagsByNumber.clear();
    tables.layersByName.clear();
    for (std::string& name : tables.layerNames)
        name.clear();

    RegisterTag(0, "Untagged");
    RegisterTag(1, "Respawn");
    RegisterTag(2, "Finish");
    RegisterTag(3, "EditorOnly");
    RegisterTag(5, "MainCamera");
    RegisterTag(7, "GameController");
    RegisterTag(6, "Player");

    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
}

int32_t TagFromName(const char* name)
{
    // Failure is -1 because 0 is a real tag, "Untagged".
    if (name == nullptr)
        return -1;
    const auto& tags = Tables().tagsByName;
    auto found = tags.find(name);
    return found != tags.end() ? static_cast<int32_t>(found->second) : -1;
}

std::string TagToName(uint32_t tag)
{
    const auto& tags = Tables().tagsByNumber;
    auto found = tags.find(tag);
    // An unknown number and a tag registered with an empty name both give an empty string.
    return found != tags.end() ? found->second : std::string();
}

std::string LayerToName(uint32_t layer)
{
    if (layer >= static_cast<uint32_t>(kLayerCount))
    {
        ErrorString("Layer index out of bounds");
        return std::string();
    }
    return Tables().layerNames[layer];
}

std::vector<std::string> GetTagNamesInRange(uint32_t first, uint32_t last)
{
    std::vector<std::string> names;
    const auto& tags = Tables().tagsByNumber;
    // Numbers without a tag are skipped: with only 20000 and 20002 registered, the second name
    // lands at index 1, not 2.
    for (auto it = tags.lower_bound(first); it != tags.end() && it->first <= last; ++it)
        names.push_back(it->second);
    return names;
}
