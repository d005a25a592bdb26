/*
 * Draws a mesh for one renderer, or a queue of renderers in as few draws as possible. The shared
 * reference is resolved into a cached pointer, and a user node linked to that mesh brings back
 * messages when the mesh changes or is deleted. Under non-uniform scale a transformed copy of the
 * mesh is drawn instead; messages only mark it dirty, and it is rebuilt at the next request for a
 * mesh to draw. The batched drawer first describes all queued items, then cuts them into runs of
 * neighbours for static batching, dynamic batching or single draws.
 */
#include "Runtime/Filters/Mesh/MeshRenderer.h"

#include <bit>
#include <cmath>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/MinMaxAABB.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

namespace
{
// Hidden, not saved, not unloaded: an engine-made object.
constexpr int32_t kHiddenEngineObject = 13;
MeshRenderer* AsMeshRenderer(Object* receiver) { return static_cast<MeshRenderer*>(receiver); }

void OnTransformChangedHandler(Object* receiver, int32_t, MessageData* data)
{
    // Without data the mask is 0, so the scale counts as unchanged and only TransformChanged runs.
    AsMeshRenderer(receiver)->OnTransformChanged(data != nullptr ? data->GetInt() : 0);
}
void OnDidModifyMeshBoundsHandler(Object* receiver, int32_t, MessageData*) { AsMeshRenderer(receiver)->OnDidModifyMeshBounds(); }
void OnDidModifyMeshHandler(Object* receiver, int32_t, MessageData*) { AsMeshRenderer(receiver)->OnDidModifyMesh(); }
void OnDidModifyMeshDeleteHandler(Object* receiver, int32_t, MessageData*) { AsMeshRenderer(receiver)->OnDidModifyMeshDelete(); }
}

// An index past the end picks the last submesh: with 3 submeshes, index 5 gives submesh 2. The
// result points into the mesh's own array, so it must not be kept across a change of the
// submeshes.
const SubMesh* GetSubMeshClamped(const Mesh& mesh, int32_t index)
{
    const size_t count = mesh.GetSubMeshCount();
    // A mesh without submeshes has nothing to draw (the clamp would give -1).
    if (count == 0 || index < 0)
        return nullptr;
    const size_t clamped = static_cast<size_t>(index) < count ? static_cast<size_t>(index) : count - 1;
    return &mesh.GetSubMeshes()[clamped];
}

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode), m_MeshUserNode(this)
{
}

// The scaled copy belongs to this renderer and goes with it. The node is unlinked so that the mesh
// keeps no link to a destroyed renderer.
MeshRenderer::~MeshRenderer()
{
    FreeScaledMesh();
    m_MeshUserNode.Unlink();
}

template <class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    // The shared mesh is not transferred here; MeshFilter hands it over after loading.
    ZENTRO_TRANSFER_BASE(Renderer, transfer);
}
ZENTRO_IMPLEMENT_TRANSFER(MeshRenderer)

void MeshRenderer::RegisterClassInfo()
{
    // The base class must be registered before it is named as parent below; the check avoids
    // registering it twice.
    if (Object::FindClassInfo(Renderer::kClassID) == nullptr)
        Renderer::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Renderer::kClassID, "MeshRenderer", static_cast<int32_t>(sizeof(MeshRenderer)),
                         &Object::ProduceInstance<MeshRenderer>, false);
}

void MeshRenderer::InitializeClass()
{
    MessageHandler& handler = MessageHandler::Instance();
    handler.AddClassHandler(kClassID, kOnTransformChanged, &OnTransformChangedHandler, kMessageParameterInt);
    handler.AddClassHandler(kClassID, kDidModifyMeshBounds, &OnDidModifyMeshBoundsHandler, 0);
    handler.AddClassHandler(kClassID, kDidModifyMesh, &OnDidModifyMeshHandler, 0);
    handler.AddClassHandler(kClassID, kDidModifyMeshDelete, &OnDidModifyMeshDeleteHandler, 0);
    SetMeshBatchedDrawer(&MeshRenderer::RenderMultiple);
}

void MeshRenderer::OnLoadedOrCreated(int32_t mode)
{
    Renderer::OnLoadedOrCreated(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_SharedMesh = mesh;
    UpdateCachedMesh();
}

// Compares resolved pointers, so setting the same mesh again keeps the scaled copy and the link.
// For a new mesh both flags are set: the dirty flag alone would let an equal scale matrix reuse
// the copy made from the old mesh.
void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_SharedMesh.Resolve();
    if (mesh == m_CachedMesh)
        return;
    m_CachedMesh = mesh;
    m_ScaledMeshDirty = true;
    m_MeshWasModified = true;
    TransformChanged();
    // The node must leave the old mesh's user list before it joins another; with a null mesh it
    // stays unlinked.
    m_MeshUserNode.Unlink();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshUserNode);
}

void MeshRenderer::OnTransformChanged(int32_t changeMask)
{
    // Changes without the scale bit, such as a plain move, leave the scaled copy in use.
    if ((changeMask & kScaleChanged) != 0)
        m_ScaledMeshDirty = true;
    TransformChanged();
}

void MeshRenderer::OnDidModifyMeshBounds()
{
    TransformChanged();
}

void MeshRenderer::OnDidModifyMesh()
{
    m_MeshWasModified = true;
    m_ScaledMeshDirty = true;
    TransformChanged();
}

void MeshRenderer::OnDidModifyMeshDelete()
{
    // Cleared so that no later draw or bounds update touches the deleted mesh. m_SharedMesh keeps
    // its reference, which a later UpdateCachedMesh resolves again.
    m_CachedMesh = nullptr;
    m_MeshUserNode.Unlink();
}

void MeshRenderer::FreeScaledMesh()
{
    if (m_ScaledMesh == nullptr)
        return;
    // Resetting the cache alone would not destroy the mesh, which is a registered engine object.
    if (m_ScaledMesh->mesh != nullptr)
        DestroyObjectImmediately(m_ScaledMesh->mesh, true);
    m_ScaledMesh.reset();
}

// Returns the cached mesh, or its scaled copy when the transform has a non-uniform scale; null
// when there is no mesh. The call may build or free the copy, so a pointer from an earlier call
// must not be held across a scale or mesh change.
Mesh* MeshRenderer::GetMeshUsedForRendering()
{
    if (m_CachedMesh == nullptr)
        return nullptr;
    // With the flag clear the last decision stands: a copy exists only if the last check found a
    // non-uniform scale. Renderers with subset indices draw parts of a combined mesh and do not
    // get as far as the scaling below.
    if (!m_ScaledMeshDirty || !m_SubsetIndices.empty())
        return m_ScaledMesh != nullptr ? m_ScaledMesh->mesh : m_CachedMesh;

    m_ScaledMeshDirty = false;
    Matrix4x4f world;
    Matrix4x4f scale;
    float uniformScale = 1.0f;
    const int32_t kind = GetRenderTransform().GetWorldMatrixAndScaleKind(world, scale, uniformScale);
    if ((kind & kNonUniformScaleTransform) == 0)
    {
        // The world matrix alone is enough here. The modified flag can be cleared because, with
        // the copy gone, the next non-uniform scale builds a new one in any case.
        FreeScaledMesh();
        m_MeshWasModified = false;
        return m_CachedMesh;
    }
    // The dirty flag may be set though the scale is in effect the same. An element that goes from
    // 2 to 2.000001 keeps the copy, one that goes to 2.001 rebuilds it. A modified mesh skips this
    // test, since the copy's vertices are old whatever the matrix says.
    if (m_ScaledMesh != nullptr && !m_MeshWasModified)
    {
        bool same = true;
        for (int i = 0; i < 16 && same; ++i)
            same = std::fabs(m_ScaledMesh->matrix.m_Data[i] - scale.m_Data[i]) < 1e-5f;
        if (same)
            return m_ScaledMesh->mesh;
    }
    if (m_ScaledMesh == nullptr)
    {
        // Made once and refilled on later rebuilds. The object needs its instance ID before it
        // goes through OnLoadedOrCreated like any object created at run time.
        m_ScaledMesh = std::make_unique<ScaledMeshCache>();
        Mesh* copy = static_cast<Mesh*>(Object::ProduceInstance<Mesh>(kMemBaseObject, kCreationModeNormal));
        Object::AllocateAndRegisterInstanceID(copy);
        copy->OnLoadedOrCreated(kCreatedAtRuntime);
        copy->SetHideFlags(kHiddenEngineObject);
        m_ScaledMesh->mesh = copy;
    }
    m_MeshWasModified = false;
    m_ScaledMesh->matrix = scale;
    // Transforms from the cached mesh, not from the previous copy, so scales do not pile up: going
    // from 2 to 3 gives 3, not 6.
    m_ScaledMesh->mesh->CopyTransformed(*m_CachedMesh, scale);
    return m_ScaledMesh->mesh;
}

// Bounds come from the unscaled cached mesh. With subset indices only the submeshes this renderer
// draws count, not the whole combined mesh.
void MeshRenderer::UpdateLocalAABB()
{
    if (m_CachedMesh == nullptr)
    {
        m_TransformInfo.localAABB = AABB::zero;
        return;
    }
    if (m_SubsetIndices.empty())
    {
        m_TransformInfo.localAABB = m_CachedMesh->GetLocalAABB();
        return;
    }
    MinMaxAABB box;
    bool any = false;
    for (int32_t i = 0; i < GetMaterialCount(); ++i)
        if (const SubMesh* subMesh = GetSubMeshClamped(*m_CachedMesh, GetSubsetIndex(i)))
        {
            box.Encapsulate(subMesh->localAABB);
            any = true;
        }
    // Turns corners into centre and half size: a range of 0 to 4 becomes centre 2, extent 2. When
    // no submesh was found the box was never filled, so the zero box is used.
    m_TransformInfo.localAABB = any ? AABB((box.GetMin() + box.GetMax()) * 0.5f, (box.GetMax() - box.GetMin()) * 0.5f) : AABB::zero;
}

// Renderers that draw parts of the same combined mesh get the same key, its instance ID; 0 means
// no static batching.
int32_t MeshRenderer::GetStaticBatchKey() const
{
    return !m_SubsetIndices.empty() && m_CachedMesh != nullptr ? m_CachedMesh->GetInstanceID() : 0;
}

// Draws one submesh with the world matrix already set on the device; RenderMultiple's single draws
// set it themselves. Nothing is drawn if the mesh, the submesh or the vertex buffer is lacking.
void MeshRenderer::Render(int32_t subsetIndex, const ChannelBindings& channels)
{
    Mesh* mesh = GetMeshUsedForRendering();
    if (mesh == nullptr)
        return;
    const SubMesh* subMesh = GetSubMeshClamped(*mesh, subsetIndex);
    if (subMesh == nullptr)
        return;
    uint32_t missing = 0;
    VBO* vbo = mesh->GetSharedVBO(channels.sourceMap, missing);
    if (vbo == nullptr)
        return;
    // Handed over only when the draw follows, so the values never reach another renderer's draw.
    HandCustomPropertiesTo(GetGfxDevice());
    vbo->DrawVBO(channels, subMesh->firstByte, subMesh->indexCount, subMesh->isTriStrip != 0, subMesh->triangleCount,
                 subMesh->firstVertex, subMesh->vertexCount, missing);
}

namespace
{
// What RenderMultiple needs of one queued item.
struct BatchEntry
{
    // Points into the caller's array, which must outlive the entry.
    const BatchInstanceData* item = nullptr;
    // Null when the item's renderer is of another class.
    MeshRenderer* renderer = nullptr;
    Mesh* mesh = nullptr;
    const SubMesh* subMesh = nullptr;
    VBO* vbo = nullptr;
    // Filled in by GetSharedVBO and passed on to the draw; entries with different values cannot
    // share one.
    uint32_t missing = 0;
    int32_t key = 0;
    bool strip = false;
};

// Fills the entry step by step and stops at the first thing lacking. So a non-null vbo implies a
// renderer, a mesh and a submesh, and the batching loops rely on that when they read subMesh after
// testing vbo alone.
BatchEntry Describe(const BatchInstanceData& item, const ChannelBindings& channels)
{
    BatchEntry entry;
    entry.item = &item;
    entry.renderer = dynamic_cast<MeshRenderer*>(item.renderer);
    if (entry.renderer == nullptr)
        return entry;
    entry.key = entry.renderer->GetStaticBatchKey();
    entry.mesh = entry.renderer->GetMeshUsedForRendering();
    if (entry.mesh == nullptr)
        return entry;
    entry.subMesh = GetSubMeshClamped(*entry.mesh, item.subsetIndex);
    if (entry.subMesh == nullptr)
        return entry;
    entry.strip = entry.subMesh->isTriStrip != 0;
    entry.vbo = entry.mesh->GetSharedVBO(channels.sourceMap, entry.missing);
    return entry;
}

IndexBufferData IndexDataOf(const Mesh& mesh)
{
    IndexBufferData indices;
    indices.indices = reinterpret_cast<const uint16_t*>(mesh.GetIndexBuffer().data());
    // The buffer holds bytes and each index takes two: 12 bytes give 6 indices. The result points
    // into the mesh and owns nothing.
    indices.count = static_cast<int32_t>(mesh.GetIndexBuffer().size() / 2);
    indices.bytesPerIndex = 2;
    return indices;
}

void DrawAlone(const BatchEntry& entry, const ChannelBindings& channels)
{
    if (entry.renderer == nullptr)
    {
        // Not a mesh renderer: drawn through its own operation.
        if (entry.item->renderer != nullptr)
        {
            // Render does not set the matrix itself, so it has to be set first.
            GetGfxDevice().SetWorldMatrixAndType(entry.item->xform.GetPtr(), entry.item->xformType);
            entry.item->renderer->Render(entry.item->subsetIndex, channels);
        }
        return;
    }
    if (entry.mesh == nullptr || entry.vbo == nullptr || entry.subMesh == nullptr)
        return;
    GetGfxDevice().SetWorldMatrixAndType(entry.item->xform.GetPtr(), entry.item->xformType);
    const SubMesh& s = *entry.subMesh;
    entry.vbo->DrawVBO(channels, s.firstByte, s.indexCount, s.isTriStrip != 0, s.triangleCount, s.firstVertex,
                       s.vertexCount, entry.missing);
}
}

// Walks the items in their given order and joins only neighbours, so the draw order is kept. Each
// round takes a run from first up to end, draws it as one batch or item by item, and goes on at
// end.
void MeshRenderer::RenderMultiple(const BatchInstanceData* items, size_t count, const ChannelBindings& channels)
{
    if (items == nullptr || count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Number of channels in use: a source map of binary 1011 gives 3.
    const uint32_t channelCount = static_cast<uint32_t>(std::popcount(channels.sourceMap));
    const BuildSettings* settings = GetBuildSettingsPtr();
    // Without build settings dynamic batching is on.
    const bool dynamicBatching = settings == nullptr || settings->GetEnableDynamicBatching();
    std::vector<BatchEntry> entries;
    entries.reserve(count);
    // All items are described before the first draw, so the loops below can look ahead for a run's
    // end.
    for (size_t i = 0; i < count; ++i)
        entries.push_back(Describe(items[i], channels));

    size_t first = 0;
    while (first < count)
    {
        const BatchEntry& head = entries[first];
        size_t end = first + 1;
        bool batched = false;
        if (head.renderer != nullptr && head.key != 0)
        {
            // Parts of one combined static mesh: one vertex buffer, one draw.
            uint32_t budget = head.subMesh != nullptr ? head.subMesh->indexCount + 1 : 0;
            // The budget counts one index more than the head has and three more for each further
            // part: parts of 36 indices give 37, then 76. If the head has no vertex buffer the
            // first comparison of vbo ends the run, so a longer run implies a usable head.
            while (end < count)
            {
                const BatchEntry& next = entries[end];
                if (next.renderer == nullptr || next.mesh == nullptr || next.vbo == nullptr || next.key != head.key ||
                    next.strip != head.strip || next.vbo != head.vbo || next.item->xformType != head.item->xformType ||
                    next.missing != head.missing || budget + next.subMesh->indexCount + 3 > kStaticBatchIndexBudget)
                    break;
                budget += next.subMesh->indexCount + 3;
                ++end;
            }
            // A run that fails this test is still drawn, part by part, at the end of the round.
            if (head.mesh != nullptr && head.vbo != nullptr && end - first >= 2 && !head.mesh->GetIndexBuffer().empty())
            {
                const IndexBufferData indices = IndexDataOf(*head.mesh);
                device.BeginStaticBatching(channels, head.strip);
                int32_t triangles = 0;
                for (size_t i = first; i < end; ++i)
                {
                    const SubMesh& s = *entries[i].subMesh;
                    device.StaticBatchMesh(s.firstVertex, s.vertexCount, indices, s.firstByte, s.indexCount);
                    triangles += static_cast<int32_t>(s.triangleCount);
                }
                // The head's matrix serves the whole run, so the parts' vertices must share one
                // space.
                device.EndStaticBatching(*head.vbo, head.item->xform, head.item->xformType, triangles, head.missing,
                                         static_cast<int32_t>(head.mesh->GetChannelMask()));
                batched = true;
            }
        }
        else if (head.renderer != nullptr && head.vbo != nullptr && head.missing == 0 && dynamicBatching &&
                 head.subMesh->vertexCount * channelCount <= kDynamicBatchChannelVertices &&
                 head.subMesh->indexCount + 1 <= kDynamicBatchIndexBudget)
        {
            // Small meshes transformed into one shared buffer.
            const uint32_t meshChannels = head.mesh->GetChannelMask();
            // The limit on vertices times channels holds for each mesh alone: 24 vertices with 3
            // channels count as 72. The index budget holds for the whole run.
            uint32_t budget = head.subMesh->indexCount + 1;
            uint32_t vertices = head.subMesh->vertexCount;
            while (end < count)
            {
                // Vertex buffers may differ here, since vertices are copied, but the channel masks
                // must match. An item with a static key ends the run and can then start a static
                // batch of its own.
                const BatchEntry& next = entries[end];
                if (next.renderer == nullptr || next.mesh == nullptr || next.vbo == nullptr || next.key != 0 ||
                    next.mesh->GetChannelMask() != meshChannels ||
                    next.subMesh->vertexCount * channelCount > kDynamicBatchChannelVertices ||
                    budget + next.subMesh->indexCount + 3 > kDynamicBatchIndexBudget || next.strip != head.strip ||
                    next.item->xformType != head.item->xformType || next.missing != head.missing)
                    break;
                budget += next.subMesh->indexCount + 3;
                vertices += next.subMesh->vertexCount;
                ++end;
            }
            if (end - first >= 2)
            {
                // Vertices and budget are the totals of the whole run, so they must be complete
                // before the batch begins.
                device.BeginDynamicBatching(channels, meshChannels, vertices, budget, head.strip);
                int32_t triangles = 0;
                for (size_t i = first; i < end; ++i)
                {
                    const BatchEntry& entry = entries[i];
                    VertexBufferData data;
                    uint32_t missing = 0;
                    // Asking with the head's mask suits each mesh, as the loop above let in only
                    // equal masks.
                    entry.mesh->GetVertexBufferData(data, meshChannels, missing);
                    const SubMesh& s = *entry.subMesh;
                    device.DynamicBatchMesh(entry.item->xform, data, s.firstVertex, s.vertexCount, IndexDataOf(*entry.mesh),
                                            s.firstByte, s.indexCount);
                    triangles += static_cast<int32_t>(s.triangleCount);
                }
                // The vertices are transformed into world space: a uniform scale becomes a general one.
                int32_t transformType = head.item->xformType;
                if ((transformType & kUniformScaleTransform) != 0)
                    transformType = (transformType & ~kUniformScaleTransform) | kNonUniformScaleTransform;
                // Each item's scale is already in its transformed vertices, and one draw could not
                // carry a separate value for each.
                device.SetInverseScale(1.0f);
                device.EndDynamicBatching(transformType, triangles);
                batched = true;
            }
        }
        // Also draws runs of one and items that fit neither kind of batch. As end is at least
        // first + 1, each round makes progress.
        if (!batched)
            for (size_t i = first; i < end; ++i)
                DrawAlone(entries[i], channels);
        first = end;
    }
}
