#pragma once
// One sub-shader of a runtime shader: its passes (shared), tags and LOD, the rendering paths its
// passes serve, and the channels and properties they use.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ShaderLang
{
class Pass;
class PropertySheet;

enum : int32_t
{
    kPassKindVertexLit = 1,
    kPassKindVertexLitLightmaps = 2,
    kPassKindForward = 4,
    kPassKindPrePass = 8,
};

class SubShader
{
public:
    SubShader() = default;
    // Shares the passes (one more reference each); the kinds, flags and used properties start
    // empty and are computed again.
    SubShader(const SubShader& other);
    SubShader& operator=(const SubShader&) = delete;
    ~SubShader();

    // Takes over one reference to the pass.
    void AddPass(Pass* pass);
    void ComputePassKinds();
    // Drops the passes the device cannot run where that is allowed; false when an unsupported
    // pass makes the whole sub-shader unsupported.
    bool IsSupported(const PropertySheet* sheet);
    uint32_t ComputeChannels(const PropertySheet* sheet);
    // Appends to destination, shared, every pass whose name equals; the number appended.
    int32_t FindPassesByName(const std::string& name, SubShader& destination) const;

    std::vector<Pass*> passes;
    int32_t passCount = 0;
    std::map<int32_t, int32_t> tags;
    uint32_t usedChannels = 0;
    std::vector<int32_t> usedProperties;
    int32_t lod = 0;
    int32_t passKinds = 0;
    bool hasForwardAdd = false;
    bool forwardAddUsesShadows = false;
    bool onlyShadowPasses = false;
};
}
