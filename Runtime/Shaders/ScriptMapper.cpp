/*
 * Answers shader lookups by name from two maps holding the same pairs. The map from reference to
 * name is the one that is serialized, and the map from name to reference is derived from it by
 * Rebuild. Reading, remapping with write-back and adding a shader all end in a rebuild, while
 * removal edits both maps directly. A lookup resolves references as it goes, so it can pass over
 * entries that yield no object.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Old shader names and the names looked up instead; a leading blank is part of the old name.
const std::pair<const char*, const char*> kLegacyNames[] = {
    {" VertexLit", "VertexLit"},
    {" Diffuse", "Diffuse"},
    {" Glossy", "Specular"},
    {" Bumped", "Bumped Diffuse"},
    {" BumpedSpecular", "Bumped Specular"},
    {"ParallaxBump/Diffuse", "Parallax Diffuse"},
    {"ParallaxBump/Specular", "Parallax Specular"},
    {"Alpha/VertexLit", "Transparent/VertexLit"},
    {"Alpha/Diffuse", "Transparent/Diffuse"},
    {"Alpha/Glossy", "Transparent/Specular"},
    {"Alpha/Bumped", "Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Reflective/Specular"},
    {"Reflective/Bumped", "Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Decal"},
};
// A row added or dropped has to change this count as well, so the table cannot change size
// unnoticed.
static_assert(sizeof(kLegacyNames) / sizeof(kLegacyNames[0]) == 36);

// Used as a mask of bits 0, 2 and 3 (1 + 4 + 8): a shader counts as hidden only with all three
// set, so flags of 1 or 12 still make it an ordinary one.
constexpr int32_t kHiddenEngineObject = 13;
}

// Walks the first map in instance-ID order, and a multimap puts an equal key behind those already
// there. That is what gives equal names their ID order, on which the choice in FindShaderExactly
// depends.
void NameToObjectMap::Rebuild()
{
    m_NameToObject.clear();
    for (const auto& [shader, name] : m_ObjectToName)
        m_NameToObject.emplace(name, shader);
}

template <class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ObjectToName);
    // The derived map is not transferred, so after a read it would still hold the entries from
    // before.
    if constexpr (TransferFunction::IsReading())
        Rebuild();
    else if constexpr (TransferFunction::IsRemapping())
    {
        // Remapped references are stored back in the first map, so the second follows them.
        if (transfer.IsWritingBack())
            Rebuild();
    }
}

template <class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    TRANSFER(m_Shaders);
}
ZENTRO_IMPLEMENT_TRANSFER(ScriptMapper)

Shader* ScriptMapper::FindShaderExactly(const std::string& name)
{
    Shader* result = nullptr;
    auto range = m_Shaders.m_NameToObject.equal_range(name);
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        Shader* shader = entry->second.Resolve();
        if (shader == nullptr)
            continue;
        // The first shader that resolves is taken whatever its flags; after that only ordinary
        // ones replace it. With hidden 10, ordinary 20, ordinary 30 and hidden 40 the result goes
        // 10, 20, 30 and stays 30. With hidden ones alone, the first is kept.
        if (result == nullptr || (shader->GetHideFlags() & kHiddenEngineObject) != kHiddenEngineObject)
            result = shader;
    }
    return result;
}

Shader* ScriptMapper::FindShader(const std::string& name)
{
    if (Shader* shader = FindShaderExactly(name))
        return shader;
    // Reached also when the name has entries but none resolves. "Alpha/Glossy" is then looked up
    // as "Transparent/Specular", and the first matching row decides, even if its new name finds
    // nothing.
    for (const auto& [oldName, currentName] : kLegacyNames)
        if (name == oldName)
            return FindShaderExactly(currentName);
    return nullptr;
}

// Compares instance IDs and resolves nothing, which lets the shader's own destructor call it. The
// whole name map is scanned because its key is the name, not the shader.
bool ScriptMapper::RemoveShader(const Shader& shader)
{
    const int32_t id = shader.GetInstanceID();
    bool removed = false;
    for (auto entry = m_Shaders.m_NameToObject.begin(); entry != m_Shaders.m_NameToObject.end();)
    {
        if (entry->second.GetInstanceID() == id)
        {
            entry = m_Shaders.m_NameToObject.erase(entry);
            removed = true;
        }
        else
            ++entry;
    }
    // The other map goes by ID too, so a reference made from the ID finds the entry. Left in
    // place, it would bring the name back at the next Rebuild.
    m_Shaders.m_ObjectToName.erase(PPtr<Shader>(id));
    return removed;
}

// A full rebuild instead of one insertion keeps equal names in ID order: ID 5 added after ID 9
// under the same name must come before it. A reference already present changes nothing.
void ScriptMapper::AddShader(const std::string& name, const PPtr<Shader>& shader)
{
    if (m_Shaders.m_ObjectToName.emplace(shader, name).second)
        m_Shaders.Rebuild();
}

void ScriptMapper::RegisterClassInfo()
{
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "ScriptMapper",
                         static_cast<int32_t>(sizeof(ScriptMapper)), &Object::ProduceInstance<ScriptMapper>, false);
}

// The slot holds a plain GameManager pointer, so the class is checked before the cast.
ScriptMapper* GetScriptMapperPtr()
{
    GameManager* manager = GetManagerSlot(kScriptMapperSlot);
    return Object::InheritsFromClass(manager, ScriptMapper::kClassID) ? static_cast<ScriptMapper*>(manager) : nullptr;
}
