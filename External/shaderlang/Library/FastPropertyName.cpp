/*
 * Turns property names into integer IDs and back. Init creates the registry on first use, returns
 * the stored ID for a known name, and otherwise asks the built-in tables before taking the next
 * free number. Cleanup drops the registry and the tables, after which the next Init builds both
 * again.
 */
#include "External/shaderlang/Library/FastPropertyName.h"

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace
{
// Looked up by the bytes of a text without making a string of it: scripts name properties on every
// call (material.color looks "_Color" up each time).
struct TextHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// The map owns its key copies.
std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>>* s_Registry = nullptr;
int32_t s_NextID = 0;
}

uint32_t FastPropertyName::s_RegistryGeneration = 1;

int32_t FastPropertyName::Init(const char* name)
{
    // Null and the empty text therefore share one ID.
    if (name == nullptr)
        name = "";
    if (s_Registry == nullptr)
    {
        // Must run before the lookups below, which search these tables.
        BuildBuiltinParamTables();
        s_Registry = new std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>>;
    }
    auto found = s_Registry->find(std::string_view(name));
    if (found != s_Registry->end())
        return found->second;
    int index = 0;
    int32_t id;
    // The first table that knows the name wins. Vector index 5 becomes 0x40000005, while matrix
    // and texture IDs have the top bit set and so are negative as int32_t.
    if (LookupBuiltinVector(name, &index))
        id = static_cast<int32_t>(kBuiltinVectorBit + static_cast<uint32_t>(index));
    else if (LookupBuiltinMatrix(name, &index))
        id = static_cast<int32_t>(kBuiltinMatrixBit + static_cast<uint32_t>(index));
    else if (LookupBuiltinTexEnv(name, &index))
        id = static_cast<int32_t>(kBuiltinTexEnvBits + static_cast<uint32_t>(index));
    else
        id = s_NextID++;
    s_Registry->emplace(name, id);
    return id;
}

const char* FastPropertyName::GetName(int32_t id)
{
    if (id == -1)
        return "<noninit>";
    const FastPropertyName name(id);
    if (name.IsBuiltinVector())
        return GetBuiltinVectorName(name.BuiltinIndex()) ? GetBuiltinVectorName(name.BuiltinIndex()) : "<noninit>";
    if (name.IsBuiltinMatrix())
        return GetBuiltinMatrixName(name.BuiltinIndex()) ? GetBuiltinMatrixName(name.BuiltinIndex()) : "<noninit>";
    if (name.IsBuiltinTexEnv())
        return GetBuiltinTexEnvName(name.BuiltinIndex()) ? GetBuiltinTexEnvName(name.BuiltinIndex()) : "<noninit>";
    // Run-time IDs have no reverse index, so this walks the whole registry. The returned pointer
    // belongs to the map's key; adding names doesn't move it, but Cleanup frees it.
    if (s_Registry != nullptr)
        for (const auto& entry : *s_Registry)
            if (entry.second == id)
                return entry.first.c_str();
    return "<noninit>";
}

void FastPropertyName::Cleanup()
{
    delete s_Registry;
    s_Registry = nullptr;
    ++s_RegistryGeneration;
    // The counter keeps counting: IDs held in module variables from before stay unique.
    FreeBuiltinParamTables();
}
