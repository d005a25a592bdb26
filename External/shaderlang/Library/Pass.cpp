/*
 * Prepares a pass for drawing and applies it. FinalizeChannels settles which vertex data feeds
 * which target, filling in defaults from lighting, texture stages and fragment programs when
 * nothing was bound. IsSupported checks the graphics card and, for a normal pass, also creates the
 * texture combiners that ApplyPass later hands to the device, so it has to succeed before the pass
 * is applied. The destructor deletes those combiners and is reached through the last Release.
 */
#include "External/shaderlang/Library/Pass.h"

#include <strings.h>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace ShaderLang
{
namespace
{
// Indexed by LightMode, so the order must match the enum: LightModeFromName returns the index as
// the mode.
const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE",
    "FORWARDADD", "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR",
};
}

int32_t LightModeFromName(const std::string& name)
{
    for (int32_t i = 0; i < kLightModeCount; ++i)
        if (strcasecmp(name.c_str(), kLightModeNames[i]) == 0)
            return i;
    return -1;
}

Pass::Pass(int32_t passKind) : kind(passKind)
{
}

Pass::~Pass()
{
    if (combiners != nullptr)
        GetGfxDevice().DeleteTextureCombiners(combiners);
}

void Pass::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

int32_t Pass::ComputeLightMode()
{
    int32_t mode = state.lightingOn ? kLightModeVertex : kLightModeAlways;
    auto found = tags.find(GetShaderTagID("LIGHTMODE"));
    if (found != tags.end())
    {
        const std::string value = GetShaderTagName(found->second);
        mode = LightModeFromName(value);
        if (mode < 0)
        {
            ErrorStringAt(("Invalid lightMode: " + value).c_str(), "External/shaderlang/Library/pass", 494);
            mode = kLightModeAlways;
        }
    }
    int32_t softVegetation = 0;
    auto options = tags.find(GetShaderTagID("REQUIREOPTIONS"));
    if (options != tags.end())
    {
        std::string value = GetShaderTagName(options->second);
        for (char& c : value)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        // A substring search, so the option is found anywhere in a tag value that lists several.
        softVegetation = value.find("SOFTVEGETATION") != std::string::npos ? 1 : 0;
    }
    // FORWARDBASE is mode 4, so its word is 0x40000, or 0x40001 with soft vegetation.
    lightModeWord = (mode << 16) | softVegetation;
    return mode;
}

// Built-in names are looked up in the device's values, others in the sheet first and then in the
// global properties. A stage out of range or a texture found nowhere leaves both results at -1,
// which BindByTexGen treats like ordinary texture coordinates.
void Pass::GetStageTexEnvInfo(int32_t stage, const PropertySheet* sheet, int32_t& dimension, int32_t& texGen) const
{
    dimension = texGen = -1;
    if (stage < 0 || stage >= static_cast<int32_t>(stages.size()))
        return;
    const int32_t id = stages[stage].textureID;
    const TexEnv* env = nullptr;
    const FastPropertyName name(id);
    if (name.IsBuiltinTexEnv())
    {
        const int32_t index = name.BuiltinIndex();
        if (index < kShaderTexEnvCount)
            env = &GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(index);
    }
    else
    {
        if (sheet != nullptr)
            env = sheet->GetTexEnv(id);
        if (env == nullptr && GetGlobalProperties() != nullptr)
            env = GetGlobalProperties()->GetTexEnv(id);
    }
    if (env == nullptr)
        return;
    dimension = env->GetDimension();
    texGen = env->GetTexGen();
}

TexEnv* Pass::GetStageTexEnv(int32_t stage, const PropertySheet* sheet) const
{
    if (stage < 0 || stage >= static_cast<int32_t>(stages.size()))
        return nullptr;
    TexEnv* env = ResolveTexEnv(sheet, stages[stage].textureID, 5);
    // This writes to the resolved texture environment itself, even though the method is const for
    // the pass.
    if (env != nullptr && stages[stage].matrixID != -1)
        env->SetMatrixProperty(stages[stage].matrixID);
    return env;
}

// Modes 1, 4 and 5 need the normal and ignore target, and mode 2 binds nothing. Any other value,
// including -1 for a missing texture, feeds the first texture coordinate set to target.
void Pass::BindByTexGen(int32_t texGen, int32_t target)
{
    switch (texGen)
    {
    case 1:
    case 4:
    case 5:
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        break;
    case 2:
        break;
    default:
        channels.Bind(kShaderChannelTexCoord0, target);
        break;
    }
}

void Pass::ComputeDefaultChannels(const PropertySheet* sheet)
{
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    if (state.lightingOn)
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    if (state.colorMaterial != 0)
        channels.Bind(kShaderChannelColor, kVertexCompColor);
    for (int32_t i = 0; i < static_cast<int32_t>(stages.size()) && i < 8; ++i)
    {
        int32_t dimension, texGen;
        GetStageTexEnvInfo(i, sheet, dimension, texGen);
        BindByTexGen(texGen, kVertexCompTexCoord0 + i);
    }
    // With a fragment program but no vertex program, texture coordinates must also reach the
    // textures the program samples. The loop covers each stored variant, since the keywords decide
    // later which one is used. The unit is the texture's position in the parameter list, not its
    // own index.
    const Program* fragment = state.programs[kProgramSlotFragment];
    if (fragment == nullptr || state.programs[kProgramSlotVertex] != nullptr)
        return;
    for (int32_t s = 0; s < fragment->GetCount(); ++s)
    {
        SubProgram* sub = fragment->GetSubProgram(s);
        const auto& textures = sub->GetParams(0).GetTextureParams();
        for (int32_t i = 0; i < static_cast<int32_t>(textures.size()) && i < 8; ++i)
        {
            int32_t texGen = -1;
            const TexEnv* env = ResolveTexEnv(sheet, textures[i].nameID, 5);
            if (env != nullptr)
                texGen = env->GetTexGen();
            BindByTexGen(texGen, kVertexCompTexCoord0 + i);
        }
    }
}

uint32_t Pass::FinalizeChannels(const PropertySheet* sheet)
{
    if (channels.targetMap == 0)
        ComputeDefaultChannels(sheet);
    // The kVertexCompTexCoord binding covers the texture units as a group and does not survive
    // this method. Without a vertex program its source is first copied to each of the first eight
    // stages whose texture is in the sheet with texture generation mode 0; textures found only
    // among the built-in or global ones are not expanded.
    if (state.programs[kProgramSlotVertex] != nullptr)
        channels.Unbind(kVertexCompTexCoord);
    else
    {
        const int32_t every = channels.channels[kVertexCompTexCoord];
        if ((channels.targetMap & (1u << kVertexCompTexCoord)) != 0 && every >= 0)
        {
            for (int32_t i = 0; i < static_cast<int32_t>(stages.size()) && i < 8; ++i)
            {
                const TexEnv* env = sheet != nullptr ? sheet->GetTexEnv(stages[i].textureID) : nullptr;
                if (env != nullptr && env->GetTexGen() == 0)
                    channels.Bind(every, kVertexCompTexCoord0 + i);
            }
            channels.Unbind(kVertexCompTexCoord);
        }
        // Fixed-function vertex processing needs positions even when the given bindings did not
        // list them.
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    }
    return programChannels | channels.sourceMap;
}

bool Pass::UsesPrimaryColor() const
{
    return state.lightingOn || state.programs[kProgramSlotVertex] != nullptr ||
           (channels.targetMap & (1u << kVertexCompColor)) != 0 || state.colorMaterial != 0;
}

bool Pass::IsSupported(const PropertySheet* sheet)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (kind == kPassGrab)
        return caps.hasRenderToTexture && caps.npotLevel > 0;
    if (!caps.hasFixedFunction &&
        (state.programs[kProgramSlotVertex] == nullptr || state.programs[kProgramSlotFragment] == nullptr))
        return false;
    if (!state.IsSupported())
        return false;
    // Combiners are made once and kept, so a shared pass that is tested again keeps those built
    // with the first sheet.
    if (combiners != nullptr)
        return true;
    combiners = GetGfxDevice().CreateTextureCombiners(static_cast<int32_t>(stages.size()), stages.data(), sheet,
                                                      UsesPrimaryColor(), state.separateSpecular);
    return combiners != nullptr;
}

const ChannelBindings* Pass::ApplyPass(const PropertySheet* sheet)
{
    if (kind != kPassNormal)
        // A grab pass needs the current camera, which nothing provides yet: it copies nothing.
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const ChannelBindings* programBindings = state.Apply(sheet);
    // Asked after state.Apply, which puts the pass's programs in place; an active fragment program
    // takes over the work of the combiners.
    if (!device.IsShaderActive(kProgramSlotFragment))
        device.SetTextureCombiners(combiners, sheet);
    return programBindings != nullptr ? programBindings : &channels;
}
}
