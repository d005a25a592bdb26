#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/Utilities/LogAssert.h"

BaseRenderer::BaseRenderer(uint8_t rendererType) : m_RendererType(rendererType)
{
    m_TransformInfo.worldMatrix.SetIdentity();
}

BaseRenderer::~BaseRenderer() = default;

void BaseRenderer::SetLightmapIndex(int32_t index)
{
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
