#pragma once
// Collects consecutive renderers that draw the same pass with the same channel assignments, and
// hands runs of them to the mesh renderer's batched drawing.

#include <cstdint>

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/Math/Matrix4x4f.h"

struct ChannelBindings;

// What the batch renderer draws. Renderers implement it; type 1 is the mesh renderer, the only
// kind that is batched.
class BatchRenderable
{
public:
    enum : int32_t
    {
        kMeshRendererType = 1,
    };
    virtual int32_t GetRendererType() const = 0;
    virtual void Render(int32_t subsetIndex, const ChannelBindings& channels) = 0;

protected:
    ~BatchRenderable() = default;
};

struct BatchInstanceData
{
    Matrix4x4f xform;
    BatchRenderable* renderer;
    int32_t subsetIndex;
    int32_t xformType;
};

// The mesh renderer's batched drawing of a run of two or more entries: it chooses static or
// dynamic batches and drives the device's batching operations. Installed by the mesh renderer;
// without one, each entry is drawn on its own.
using MeshBatchedDrawer = void (*)(const BatchInstanceData* entries, size_t count, const ChannelBindings& channels);
void SetMeshBatchedDrawer(MeshBatchedDrawer drawer);

class BatchRenderer
{
public:
    BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    void Add(BatchRenderable* renderer, int32_t subsetIndex, const ChannelBindings* channels,
             const Matrix4x4f& xform, int32_t xformType);
    void Flush();

    size_t GetPendingCount() const { return m_BatchInstances.size(); }
    const ChannelBindings* GetActiveChannels() const { return m_ActiveChannels; }

private:
    const ChannelBindings* m_ActiveChannels = nullptr;
    dynamic_array<BatchInstanceData> m_BatchInstances;
};
