/*
 * Gathers mesh draws that share one set of channel assignments and issues them as a run, while
 * other draws go straight to the device. Add either queues an entry or draws it at once; a change
 * of channels, or a direct call, runs Flush, which draws the queue and empties it. The queue holds
 * plain pointers to renderers and channels, so both must stay alive until Flush.
 */
#include "Runtime/GfxDevice/BatchRenderer.h"

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
MeshBatchedDrawer s_MeshBatchedDrawer = nullptr;

void DrawOne(const BatchInstanceData& entry, const ChannelBindings& channels)
{
    GetGfxDevice().SetWorldMatrixAndType(entry.xform.GetPtr(), entry.xformType);
    entry.renderer->Render(entry.subsetIndex, channels);
}
}

void SetMeshBatchedDrawer(MeshBatchedDrawer drawer)
{
    s_MeshBatchedDrawer = drawer;
}

BatchRenderer::BatchRenderer() : m_BatchInstances(kMemRenderer) {}

void BatchRenderer::Add(BatchRenderable* renderer, int32_t subsetIndex, const ChannelBindings* channels,
                        const Matrix4x4f& xform, int32_t xformType)
{
    if (renderer == nullptr || channels == nullptr)
        return;
    if (channels != m_ActiveChannels)
    {
        // Flush has to come before the assignment: it draws the pending entries with the old
        // m_ActiveChannels and then sets that to null.
        Flush();
        m_ActiveChannels = channels;
    }
    GfxDevice& device = GetGfxDevice();
    const bool texGenNeedsGeometry = device.IsPositionRequiredForTexGenAny() || device.IsNormalRequiredForTexGenAny();
    const bool bindsPositions = (channels->sourceMap & (1u << kShaderChannelVertex)) != 0;
    if (!texGenNeedsGeometry && bindsPositions && renderer->GetRendererType() == BatchRenderable::kMeshRendererType)
    {
        BatchInstanceData entry;
        entry.xform = xform;
        entry.renderer = renderer;
        entry.subsetIndex = subsetIndex;
        entry.xformType = xformType;
        // When push_back returns false the entry is drawn immediately below instead of being lost.
        if (m_BatchInstances.push_back(entry))
            return;
    }
    device.SetWorldMatrixAndType(xform.GetPtr(), xformType);
    renderer->Render(subsetIndex, *channels);
}

void BatchRenderer::Flush()
{
    const size_t count = m_BatchInstances.size();
    // A run of one bypasses the installed drawer, which is meant for two or more entries.
    if (count == 1)
        DrawOne(m_BatchInstances[0], *m_ActiveChannels);
    else if (count >= 2)
    {
        if (s_MeshBatchedDrawer != nullptr)
            s_MeshBatchedDrawer(m_BatchInstances.data(), count, *m_ActiveChannels);
        else
            for (const BatchInstanceData& entry : m_BatchInstances)
                DrawOne(entry, *m_ActiveChannels);
    }
    m_BatchInstances.resize(0);
    m_ActiveChannels = nullptr;
}
