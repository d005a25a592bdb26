/*
 * Keeps two process-wide tables that map between old and current names, one for fields and one for
 * types. The register functions fill them and the getters hand them out read-only. Both tables
 * store bare pointers and compare the text behind them, so a registered string must stay alive and
 * unchanged as long as the table.
 */
#include "Runtime/Serialize/TransferNameConversions.h"

#include <cstring>

namespace
{
FieldRenameTable& FieldRenames()
{
    // Built on the first call, so the table exists even when a registration runs during static
    // initialization.
    static FieldRenameTable table;
    return table;
}

TypeRenameTable& TypeRenames()
{
    static TypeRenameTable table;
    return table;
}
}

bool TransferNameLess::operator()(const char* a, const char* b) const
{
    // Comparing the characters lets a lookup succeed with an equal name stored at another address.
    return strcmp(a, b) < 0;
}

bool TransferNameLess::operator()(const std::pair<const char*, const char*>& a,
                                  const std::pair<const char*, const char*>& b) const
{
    const int byClass = strcmp(a.first, b.first);
    if (byClass != 0)
        return byClass < 0;
    return strcmp(a.second, b.second) < 0;
}

void RegisterFieldRename(const char* className, const char* oldFieldName, const char* newFieldName)
{
    // The key holds the new name, so one lookup yields all old names of a field; registering the
    // same rename twice changes nothing.
    FieldRenames()[std::make_pair(className, newFieldName)].insert(oldFieldName);
}

void RegisterTypeRename(const char* oldTypeName, const char* newTypeName)
{
    // A multimap keeps repeated pairs, so registering the same rename twice leaves two entries.
    TypeRenames().emplace(oldTypeName, newTypeName);
}

const FieldRenameTable& GetFieldRenameTable() { return FieldRenames(); }
const TypeRenameTable& GetTypeRenameTable() { return TypeRenames(); }

void RegisterDefaultTypeRenames()
{
    // Without this guard a second call would add each pair again.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    // One old name may lead to several new ones, as "Vector3f" does to "Vector2f" and "Vector4f".
    // Chains are stored as separate steps: "vector_map" gives "map", and "map" gives "vector".
    static const char* const kRenames[][2] = {
        {"PPtr<TransformComponent>", "PPtr<Transform>"},
        {"PPtr<FileTexture>", "PPtr<Texture2D>"},
        {"PPtr<FileTexture>", "PPtr<Texture>"},
        {"PPtr<Animation>", "PPtr<AnimationClip>"},
        {"PPtr<GOComponent>", "PPtr<Component>"},
        {"PPtr<Script>", "PPtr<TextAsset>"},
        {"UniqueIdentifier", "GUID"},
        {"Vector3f", "Vector2f"},
        {"Vector3f", "Vector4f"},
        {"vector_set", "set"},
        {"vector_map", "map"},
        {"map", "vector"},
        {"set", "vector"},
        {"list", "vector"},
        {"deque", "vector"},
        {"dynamic_array", "vector"},
        {"TypelessData", "dynamic_array"},
        {"tricky_vector", "vector"},
        {"PPtr<DataTemplate>", "PPtr<Prefab>"},
        {"PPtr<EditorExtension>", "PPtr<Object>"},
    };
    for (const auto& rename : kRenames)
        RegisterTypeRename(rename[0], rename[1]);
}
