#pragma once
// The runtime form of one shader: sub-shaders in source order followed by its fallback's, the
// sub-shader each rendering path uses, the render queue and the default property values.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "External/shaderlang/Library/SubShader.h"

namespace ShaderLang
{
class IntShader;
class PropertySheet;

// Finds a shader by name for fallbacks, dependencies and UsePass: its runtime form (parsing it
// first when needed) or null, and its instance ID (0 when none). The shader assets install it;
// without one every lookup finds nothing.
using ShaderFinder = IntShader* (*)(const std::string& name, int32_t& instanceID);
void SetShaderFinder(ShaderFinder finder);
IntShader* FindIntShader(const std::string& name, int32_t& instanceID);

class IntShader
{
public:
    IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;
    ~IntShader();

    void ResolveFallback();
    void ResolveDependencies();
    void PostLoad();
    // A copy of the default properties for a material; the caller owns its reference.
    PropertySheet* MakePropertySheet() const;
    int32_t GetTag(int32_t tag, bool firstOnly) const;
    // Takes over the sheet's reference.
    void SetDefaultProperties(PropertySheet* sheet);
    PropertySheet* GetDefaultProperties() const { return m_DefaultProperties; }

    std::vector<std::unique_ptr<SubShader>> subShaders;
    int32_t pathSubShader[4] = {-1, -1, -1, -1};
    int32_t queue = 2000;
    int32_t maximumLOD = -1; // -1: the global maximum LOD
    bool ignoreProjector = false;
    std::string fallbackName;
    std::vector<std::pair<std::string, std::string>> dependencies;
    std::vector<int32_t> dependencyShaders;

private:
    PropertySheet* m_DefaultProperties;
};

// A QUEUE tag value as a render queue: a queue name, optionally followed by a signed offset
// (Transparent+1 is 3001); false for a value that starts with no queue name.
bool ParseRenderQueue(const std::string& value, int32_t& queue);
}
