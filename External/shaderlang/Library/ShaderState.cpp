/*
 * Turns the settings the parser gathered for one pass into device state objects and canonical
 * operands, and later sends them to the device. Build comes before Apply: it copies the operands,
 * collects the property IDs they name and creates the blend, depth and raster objects. SetProgram
 * fills the program slots, holding one reference for each stored program, and may set the flag
 * that makes IsSupported answer false. Apply changes nothing in the record, so one built state can
 * be applied with different property sheets.
 */
#include "External/shaderlang/Library/ShaderState.h"

#include <algorithm>
#include <cmath>

#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/ShaderParser.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace ShaderLang
{
namespace
{
int32_t g_GlobalFogMode = 0;

void Record(std::vector<int32_t>& used, int32_t id)
{
    // An ID of -1 marks a literal, which names no property. The search keeps each ID once, in
    // order of first use.
    if (id != -1 && std::find(used.begin(), used.end(), id) == used.end())
        used.push_back(id);
}
void Record(std::vector<int32_t>& used, const FloatVal& value)
{
    Record(used, value.nameID);
}
void Record(std::vector<int32_t>& used, const VectorVal& value)
{
    // A whole-vector reference replaces its components, so only its own ID is recorded; otherwise
    // each component may name a property of its own.
    if (value.nameID != -1)
    {
        Record(used, value.nameID);
        return;
    }
    Record(used, value.x);
    Record(used, value.y);
    Record(used, value.z);
    Record(used, value.w);
}

// Depth bias in whole units: truncated toward zero and held in the int32 range.
int32_t DepthBiasUnits(float units)
{
    // NaN and out-of-range values are caught before the cast, because converting them to int32_t
    // is undefined. As a float, 2147483647 rounds up to 2147483648, so the >= test stops the first
    // value that does not fit. A value of -1.7 reaches the cast and becomes -1.
    if (std::isnan(units))
        return 0;
    if (units >= 2147483647.0f)
        return INT32_MAX;
    if (units <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(units);
}
}

int32_t GetGlobalFogMode()
{
    return g_GlobalFogMode;
}

void SetGlobalFogMode(int32_t mode)
{
    g_GlobalFogMode = mode;
}

FloatVal CanonicalFloat(const FloatVal& value)
{
    return value.nameID == -1 ? FloatVal(value.val) : FloatVal::Property(value.nameID);
}

VectorVal CanonicalVector(const VectorVal& value)
{
    if (value.nameID != -1)
    {
        VectorVal whole(0.0f, 0.0f, 0.0f, 0.0f);
        whole.nameID = value.nameID;
        return whole;
    }
    VectorVal result;
    result.x = CanonicalFloat(value.x);
    result.y = CanonicalFloat(value.y);
    result.z = CanonicalFloat(value.z);
    result.w = CanonicalFloat(value.w);
    return result;
}

ShaderState::~ShaderState()
{
    for (Program*& program : programs)
        if (program != nullptr)
        {
            program->Release();
            program = nullptr;
        }
}

void ShaderState::Build(const ParserState& s, std::vector<int32_t>& used)
{
    shininess = CanonicalFloat(s.shininess);
    Record(used, shininess);
    lightingOn = s.lighting;
    alphaToMask = s.alphaToMask;
    // The two arrays pair up by index, so a new colour needs the same place in both, and the loop
    // bound must grow with them.
    VectorVal* colours[] = {&color, &diffuse, &ambient, &specular, &emission};
    const VectorVal* sources[] = {&s.color, &s.diffuse, &s.ambient, &s.specular, &s.emission};
    for (int i = 0; i < 5; ++i)
    {
        *colours[i] = CanonicalVector(*sources[i]);
        Record(used, *colours[i]);
    }
    separateSpecular = s.separateSpecular;
    fogStart = CanonicalFloat(s.fogStart);
    fogEnd = CanonicalFloat(s.fogEnd);
    fogDensity = CanonicalFloat(s.fogDensity);
    Record(used, fogStart);
    Record(used, fogEnd);
    Record(used, fogDensity);
    fogColor = CanonicalVector(s.fogColor);
    Record(used, fogColor);
    fogMode = s.fogMode;
    colorMaterial = s.colorMaterial;
    alphaRef = CanonicalFloat(s.alphaRef);
    Record(used, alphaRef);

    RasterStateDesc raster;
    raster.cullMode = s.cullMode;
    raster.depthBias = DepthBiasUnits(s.offsetUnits);
    raster.slopeScaledDepthBias = s.offsetFactor;
    DepthStateDesc depth;
    depth.depthWrite = s.depthWrite ? 1 : 0;
    depth.depthFunc = s.depthFunc;
    BlendStateDesc blend;
    blend.srcBlend = s.srcBlend;
    blend.dstBlend = s.dstBlend;
    blend.srcBlendAlpha = s.srcBlendAlpha;
    blend.dstBlendAlpha = s.dstBlendAlpha;
    blend.blendOp = s.blendOp;
    blend.blendOpAlpha = s.blendOpAlpha;
    blend.renderTargetWriteMask = static_cast<uint32_t>(s.colorMask);
    // Only the comparison goes into the blend object. The reference value may name a property, so
    // Apply passes it separately with the sheet.
    blend.alphaTest = s.alphaFunc;
    blend.alphaToMask = s.alphaToMask ? 1 : 0;

    GfxDevice& device = GetGfxDevice();
    blendState = device.CreateBlendState(blend);
    depthState = device.CreateDepthState(depth);
    rasterState = device.CreateRasterState(raster);
}

uint32_t ShaderState::SetProgram(int32_t slot, Program* program)
{
    if (program == nullptr || slot < 0 || slot >= kProgramSlotCount)
        return 0;
    if (!program->IsSupported())
    {
        // Nothing in this class clears the flag again, so one unsupported program rules out the
        // whole state even if a later one fits the same slot.
        unsupported = true;
        return 0;
    }
    // The new reference is taken before the old one is released, so storing the program that is
    // already in the slot cannot drop its last reference in between.
    program->AddRef();
    if (programs[slot] != nullptr)
        programs[slot]->Release();
    programs[slot] = program;
    return program->Finalize();
}

bool ShaderState::IsSupported() const
{
    if (unsupported)
        return false;
    // Without a blend object there are no factors to check, and the program flag alone has
    // decided.
    if (blendState == nullptr)
        return true;
    const BlendStateDesc& blend = blendState->sourceState;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // These factors multiply a colour by itself or by its own complement, which needs a capability
    // of its own. A source factor of DstColor does not count as swapped.
    const bool swappedColour = blend.srcBlend == kBlendSrcColor || blend.srcBlend == kBlendOneMinusSrcColor ||
                               blend.dstBlend == kBlendDstColor || blend.dstBlend == kBlendOneMinusDstColor;
    if (swappedColour && !caps.hasBlendSrcColorSwap)
        return false;
    if (!caps.hasSeparateAlphaBlend &&
        (blend.srcBlendAlpha != blend.srcBlend || blend.dstBlendAlpha != blend.dstBlend || blend.blendOpAlpha != blend.blendOp))
        return false;
    if (caps.hasBlendOps)
        return true;
    return blend.blendOp == kBlendOpAdd && blend.blendOpAlpha == kBlendOpAdd;
}

const ChannelBindings* ShaderState::Apply(const PropertySheet* sheet) const
{
    GfxDevice& device = GetGfxDevice();
    // The global mode is read at every apply, so a change reaches states that are already built:
    // with fogMode -1 and a global mode of 2, the pass gets exp fog.
    const int32_t mode = fogMode == -1 ? g_GlobalFogMode : fogMode;
    if (mode != 0)
        device.EnableFogFromValues(mode, fogStart, fogEnd, fogDensity, fogColor, sheet);
    else
        device.DisableFog();

    SubProgram* vertex = programs[kProgramSlotVertex] != nullptr ? programs[kProgramSlotVertex]->GetMatchingSubProgram() : nullptr;
    SubProgram* fragment = programs[kProgramSlotFragment] != nullptr ? programs[kProgramSlotFragment]->GetMatchingSubProgram() : nullptr;
    device.SetShaders(vertex, fragment, sheet);
    device.SetFFLighting(lightingOn, separateSpecular, colorMaterial);
    // With neither lighting nor a vertex program the material values are not sent, and the
    // material stays as earlier calls left it.
    if (lightingOn || programs[kProgramSlotVertex] != nullptr)
        device.SetMaterialFromValues(ambient, diffuse, specular, emission, shininess, sheet);
    device.SetColorFromValue(color, sheet);
    device.SetBlendStateFromValues(blendState, alphaRef, sheet);
    device.SetDepthState(depthState);
    device.SetRasterState(rasterState);
    // The result points at the sub-program's own channel data, not at a copy, so it must not
    // outlive the sub-program.
    return vertex != nullptr ? &vertex->GetChannels() : nullptr;
}

bool ShaderState::UsesShadowKeywords() const
{
    for (const Program* program : programs)
        if (program != nullptr && program->UsesShadows())
            return true;
    return false;
}
}
