/*
 * Keeps the part of a renderer that culling and drawing share: its cached world matrix and bounds,
 * its lightmap index, and its own shader property values. Transform data is pulled, not pushed:
 * the dirty flags are looked at only when someone asks, and the derived class's
 * UpdateTransformInfo then refills the block. Custom properties reach a draw by two routes, either
 * written into a pass's property sheet or handed to the device as a parameter buffer.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include <algorithm>

#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/SubShader.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Utilities/LogAssert.h"

BaseRenderer::BaseRenderer(uint8_t rendererType) : m_RendererType(rendererType)
{
    m_TransformInfo.worldMatrix.SetIdentity();
}

BaseRenderer::~BaseRenderer()
{
    // Cullers refer to renderers by plain pointer, so they have to drop this one before its memory
    // goes.
    ForgetRendererInCullers(*this);
}

void BaseRenderer::SetLightmapIndex(int32_t index)
{
    // 255 doubles as the stored form of "none", so passing 255 reads back as -1 from
    // GetLightmapIndex, just as passing -1 does.
    if (index == -1)
        m_LightmapIndex = 255;
    else if (index >= 0 && index <= 255)
        m_LightmapIndex = static_cast<uint8_t>(index);
    else
    {
        m_LightmapIndex = 255;
        ErrorString("Lightmap index must be less than 256");
    }
}

const TransformInfo& BaseRenderer::GetTransformInfo()
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        // The flags are cleared after the virtual call, so an override can still see which of the
        // two asked for the update.
        UpdateTransformInfo();
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    return m_TransformInfo;
}

AABB BaseRenderer::GetWorldAABB()
{
    return GetTransformInfo().worldAABB;
}

namespace
{
// The property IDs a pass reads: those its fixed-function operands name (gathered for the sub-shader
// when it was built) and the values and matrices its programs' variants declare.
std::vector<int32_t> PropertiesUsedBy(const ShaderLang::SubShader& passes, const ShaderLang::Pass& pass)
{
    // The list may hold the same ID several times; it is only searched for membership, so
    // duplicates do no harm.
    std::vector<int32_t> used = passes.usedProperties;
    for (ShaderLang::Program* program : pass.state.programs)
    {
        // A pass need not have a program in every slot, and a program may give no sub-program for
        // an index; both are skipped.
        if (program == nullptr)
            continue;
        for (int32_t i = 0; i < program->GetCount(); ++i)
        {
            ShaderLang::SubProgram* subProgram = program->GetSubProgram(i);
            for (int32_t set = 0; subProgram != nullptr && set < 4; ++set)
                for (const GpuProgramParameters::ValueParameter& parameter : subProgram->GetParams(set).GetValueParams())
                    used.push_back(parameter.nameID);
        }
    }
    return used;
}
}

bool BaseRenderer::ApplyCustomProperties(ShaderLang::PropertySheet& sheet, const ShaderLang::SubShader& passes,
                                         int32_t passIndex) const
{
    if (m_CustomProperties == nullptr)
        return false;
    // True tells the caller that custom properties exist, not that any was written: a bad pass
    // index or a pass that reads no properties gives true with the sheet untouched.
    if (passIndex < 0 || passIndex >= static_cast<int32_t>(passes.passes.size()) ||
        passes.passes[static_cast<size_t>(passIndex)] == nullptr)
        return true;
    const std::vector<int32_t> used = PropertiesUsedBy(passes, *passes.passes[static_cast<size_t>(passIndex)]);
    if (used.empty())
        return true;
    for (const CustomProperties::Property& property : m_CustomProperties->GetProperties())
    {
        // Properties the pass does not read are left out of the sheet.
        if (std::find(used.begin(), used.end(), property.nameID) == used.end())
            continue;
        switch (property.type)
        {
        case CustomProperties::kFloat:
            sheet.SetFloat(property.nameID, property.value[0]);
            break;
        case CustomProperties::kVector:
            sheet.SetVector(property.nameID,
                            Vector4f(property.value[0], property.value[1], property.value[2], property.value[3]));
            break;
        case CustomProperties::kMatrix:
        {
            Matrix4x4f matrix;
            // A matrix property fills all 16 floats of value, in the element order of m_Data.
            std::copy(property.value, property.value + 16, matrix.m_Data);
            sheet.SetMatrix(property.nameID, matrix);
            break;
        }
        default:
            break;
        }
    }
    GetGfxDevice().InvalidateTextureCombinerCache();
    return true;
}

void BaseRenderer::HandCustomPropertiesTo(GfxDevice& device) const
{
    // The device gets the address of a buffer owned by m_CustomProperties, so the properties must
    // not be replaced between this call and the draw.
    if (m_CustomProperties != nullptr)
        device.SetProgramParameterBuffers(&m_CustomProperties->GetParameterBuffer());
}
