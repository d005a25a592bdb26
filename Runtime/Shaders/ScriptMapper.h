#pragma once
// The project-wide list of the shaders a build contains (global manager slot 4, read from the main
// data file): shader references with their names, answering name lookups for Shader.Find and the
// shader language's fallbacks, dependencies and UsePass, with a fixed table of legacy names.

#include <map>
#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Shader;

// Orders shader references by instance ID.
struct ShaderReferenceLess
{
    bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};

struct NameToObjectMap
{
    using ObjectToName = std::map<PPtr<Shader>, std::string, ShaderReferenceLess>;
    using NameToObject = std::multimap<std::string, PPtr<Shader>>;

    ObjectToName m_ObjectToName;
    // Rebuilt from m_ObjectToName after every read; equal names follow instance-ID order.
    NameToObject m_NameToObject;

    void Rebuild();
    ZENTRO_DECLARE_TRANSFER_STRUCT(NameToObjectMap)
};

class ScriptMapper : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kScriptMapper;

    ScriptMapper(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()

    // The shader of the name: among equal names the last ordinary one, a hidden one (hide flags 13)
    // only when nothing else is found; then the legacy table, one level deep. Null when none.
    Shader* FindShader(const std::string& name);
    // Removes every entry of the shader; true when a name entry was removed.
    bool RemoveShader(const Shader& shader);
    // Adds a name for a shader (the builder's and tests' way in); the first name of a reference wins.
    void AddShader(const std::string& name, const PPtr<Shader>& shader);

    const NameToObjectMap& GetShaders() const { return m_Shaders; }

    static void RegisterClassInfo();

protected:
    ~ScriptMapper() override = default;

private:
    Shader* FindShaderExactly(const std::string& name);

    NameToObjectMap m_Shaders;
};

// The manager in slot 4, or null.
ScriptMapper* GetScriptMapperPtr();
