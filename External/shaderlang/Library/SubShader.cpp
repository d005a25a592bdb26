/*
 * Manages a sub-shader's list of shared passes: drops those the device cannot run, works out which
 * rendering paths the rest serve and gathers their channels. Each list entry owns one reference,
 * given back on removal or destruction. IsSupported can shorten the list, so pass kinds and
 * channels computed before it may still include passes it drops.
 */
#include "External/shaderlang/Library/SubShader.h"

#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace ShaderLang
{
namespace
{
int32_t TagOf(const Pass& pass, int32_t key)
{
    auto found = pass.tags.find(key);
    // Tag IDs start at 0, so -1 for a missing tag matches no real value.
    return found == pass.tags.end() ? -1 : found->second;
}
}

// The count comes from the list size, not from the source's count, so shadow passes that
// IsSupported discounted there count again in the copy.
SubShader::SubShader(const SubShader& other)
    : passes(other.passes), passCount(static_cast<int32_t>(other.passes.size())), tags(other.tags),
      usedChannels(other.usedChannels), lod(other.lod)
{
    for (Pass* pass : passes)
        pass->Retain();
}

SubShader::~SubShader()
{
    for (Pass* pass : passes)
        pass->Release();
}

void SubShader::AddPass(Pass* pass)
{
    passes.push_back(pass);
    ++passCount;
}

void SubShader::ComputePassKinds()
{
    passKinds = 0;
    hasForwardAdd = false;
    forwardAddUsesShadows = false;
    bool always = false;
    for (Pass* pass : passes)
    {
        switch (pass->ComputeLightMode())
        {
        case kLightModeVertex: passKinds |= kPassKindVertexLit; break;
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM: passKinds |= kPassKindVertexLitLightmaps; break;
        case kLightModeForwardBase: passKinds |= kPassKindForward; break;
        case kLightModePrePassBase:
        case kLightModePrePassFinal: passKinds |= kPassKindPrePass; break;
        // An additive pass sets no kind bit, so it does not stop the fallback for Always passes
        // below.
        case kLightModeForwardAdd:
            hasForwardAdd = true;
            if (pass->state.UsesShadowKeywords())
                forwardAddUsesShadows = true;
            break;
        case kLightModeAlways: always = true; break;
        default: break;
        }
    }
    // Always passes matter only when no other pass set a kind: alone they give 1 | 4 = 5, but next
    // to a ForwardBase pass the result is just 4.
    if (passKinds == 0 && always)
        passKinds = kPassKindVertexLit | kPassKindForward;
}

bool SubShader::IsSupported(const PropertySheet* sheet)
{
    const int32_t lightModeTag = GetShaderTagID("LIGHTMODE");
    const int32_t shadowCaster = GetShaderTagID("SHADOWCASTER");
    const int32_t shadowCollector = GetShaderTagID("SHADOWCOLLECTOR");
    const int32_t lightmapRGBM = GetShaderTagID("VertexLMRGBM");
    const bool fixedFunction = GetGraphicsCaps().hasFixedFunction;
    bool removed = false;
    for (size_t i = 0; i < passes.size();)
    {
        Pass* pass = passes[i];
        if (pass->IsSupported(sheet))
        {
            ++i;
            continue;
        }
        const int32_t mode = TagOf(*pass, lightModeTag);
        // An unsupported shadow pass stays in the list and keeps its reference; only passCount
        // goes down, so the two can differ afterwards.
        if (mode == shadowCaster || mode == shadowCollector)
        {
            --passCount;
            ++i;
            continue;
        }
        // Any other unsupported pass fails the sub-shader at once here, and passes already dropped
        // or discounted stay that way.
        if (fixedFunction && mode != lightmapRGBM)
            return false;
        // The index does not move after the erase, because the next pass has shifted into position
        // i.
        pass->Release();
        passes.erase(passes.begin() + static_cast<std::ptrdiff_t>(i));
        --passCount;
        // Without fixed-function passes only shadow passes may be left after a removal; with
        // them, dropping a "VertexLMRGBM" pass is harmless.
        if (!fixedFunction)
            removed = true;
    }
    if (!removed)
        return true;
    if (passes.empty())
        return false;
    for (Pass* pass : passes)
    {
        const int32_t mode = TagOf(*pass, lightModeTag);
        if (mode != shadowCaster && mode != shadowCollector)
            return false;
    }
    onlyShadowPasses = true;
    return true;
}

uint32_t SubShader::ComputeChannels(const PropertySheet* sheet)
{
    usedChannels = 0;
    for (Pass* pass : passes)
        usedChannels |= pass->FinalizeChannels(sheet);
    return usedChannels;
}

int32_t SubShader::FindPassesByName(const std::string& name, SubShader& destination) const
{
    int32_t appended = 0;
    for (Pass* pass : passes)
        if (pass->name == name)
        {
            // AddPass takes over a reference, so one is added for the destination first. The
            // destination must be another sub-shader, as appending to the list being walked would
            // invalidate the loop.
            pass->Retain();
            destination.AddPass(pass);
            ++appended;
        }
    return appended;
}
}
