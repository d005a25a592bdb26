#pragma once
// One pass of a runtime shader: its fixed-function state and programs, vertex channel bindings,
// texture stages, tags and light mode. Passes are shared (by fallback copies and UsePass) and
// counted; the last Release destroys one.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "External/shaderlang/Library/ShaderState.h"
#include "External/shaderlang/Library/TextureStage.h"

struct TextureCombinersHandle;

namespace ShaderLang
{
class PropertySheet;
class TexEnv;

enum LightMode : int32_t
{
    kLightModeAlways,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrePassBase,
    kLightModePrePassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeCount
};

enum PassKind : int32_t
{
    kPassNormal = 0,
    kPassGrab = 2,
};

class Pass
{
public:
    explicit Pass(int32_t kind);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Retain() { ++m_RefCount; }
    void Release();
    int32_t GetRefCount() const { return m_RefCount; }

    // The LIGHTMODE tag's mode (an unknown one is reported and counts as ALWAYS), or VERTEX for a
    // lit pass without the tag; also stores the light-mode word.
    int32_t ComputeLightMode();
    void ComputeDefaultChannels(const PropertySheet* sheet);
    // Completes the channel bindings; the channels the pass uses, programs included.
    uint32_t FinalizeChannels(const PropertySheet* sheet);
    bool IsSupported(const PropertySheet* sheet);
    // The bindings to draw with, or null (a grab pass, or nothing to draw with).
    const ChannelBindings* ApplyPass(const PropertySheet* sheet);
    TexEnv* GetStageTexEnv(int32_t stage, const PropertySheet* sheet) const;
    // (dimension, texture generation mode) of a stage's texture, (-1, -1) when there is none.
    void GetStageTexEnvInfo(int32_t stage, const PropertySheet* sheet, int32_t& dimension, int32_t& texGen) const;

    bool UsesPrimaryColor() const;

    ShaderState state;
    ChannelBindings channels;
    uint32_t programChannels = 0;
    std::string name;
    int32_t kind;
    std::vector<TextureStage> stages;
    TextureCombinersHandle* combiners = nullptr;
    int32_t lightModeWord = 0; // light mode << 16, plus 1 when the pass requires soft vegetation
    std::map<int32_t, int32_t> tags;
    int32_t grabTextureName = -1; // -1: "_GrabTexture"

private:
    ~Pass();
    void BindByTexGen(int32_t texGen, int32_t target);

    int32_t m_RefCount = 1;
};

// The light mode of a name (any letter case), or -1.
int32_t LightModeFromName(const std::string& name);
}
