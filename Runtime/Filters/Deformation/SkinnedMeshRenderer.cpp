/*
 * Keeps a skinned copy of a mesh in a vertex buffer of its own, draws it, and computes the bounds
 * of the moving mesh. Visible, enabled renderers sit in one shared list; UpdateAllSkinnedMeshes
 * walks it, lets PrepareSkin build a job for each renderer, then dispatches the jobs as one batch.
 * Render draws from that buffer and first skins on the spot if it is missing, lost or out of date.
 * The work runs on m_CachedMesh, the resolved form of m_Mesh, which mesh changes and deletion
 * messages keep current.
 */
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"

#include <cstring>
#include <memory>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/MinMaxAABB.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// In bytes. With 64-byte matrices, 31 bones need 1984 + 15 = 1999 and stay on the stack; 32 bones
// go to the heap.
constexpr size_t kStackLimit = 2000;

// The list is shared by all skinned renderers and built on first use, which avoids depending on
// the order of static initialisation.
IntrusiveList& VisibleSkins()
{
    static IntrusiveList list;
    return list;
}

// The cast is unchecked. It holds because the handlers using it are registered under this class's
// ID.
SkinnedMeshRenderer* AsSkin(Object* receiver) { return static_cast<SkinnedMeshRenderer*>(receiver); }

// Bone-count matrices, 64-byte aligned: in the caller's stack buffer while they fit under the limit
// (with the alignment slack), else on the heap.
class MatrixScratch
{
public:
    // The budget must not exceed kStackLimit, since m_Stack is sized from that constant.
    MatrixScratch(size_t count, size_t stackBudget)
    {
        if (count * sizeof(Matrix4x4f) + 15 < stackBudget)
            m_Matrices = reinterpret_cast<Matrix4x4f*>((reinterpret_cast<uintptr_t>(m_Stack) + 63) & ~uintptr_t(63));
        else
        {
            m_Heap.reset(new Matrix4x4f[count]);
            m_Matrices = m_Heap.get();
        }
    }
    Matrix4x4f* Get() { return m_Matrices; }
    bool OnHeap() const { return m_Heap != nullptr; }

private:
    // The extra 64 bytes leave room for rounding the start address up. Do not move an instance:
    // m_Matrices may point into its own m_Stack.
    alignas(64) unsigned char m_Stack[kStackLimit + 64];
    std::unique_ptr<Matrix4x4f[]> m_Heap;
    Matrix4x4f* m_Matrices = nullptr;
};

bool IsValidQuality(int32_t quality) { return quality == 0 || quality == 1 || quality == 2 || quality == 4; }
} // namespace

// Both list nodes carry this renderer's pointer, which is how a walk over a list gets from a node
// back to its renderer.
SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode), m_MeshUserNode(this), m_VisibleNode(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // The device may already be gone; the buffer pointer is then dropped without a delete call.
    if (m_SkinnedVBO != nullptr)
        if (GfxDevice* device = GetGfxDevicePtr())
            device->DeleteVBO(m_SkinnedVBO);
    m_SkinnedVBO = nullptr;
    // Leaving either node linked would keep a pointer to a destroyed renderer in the visible list
    // or in the mesh's user list.
    m_VisibleNode.Unlink();
    m_MeshUserNode.Unlink();
}

template <class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    // The base class goes first, and the order of fields and Align calls is part of the stored
    // layout. Changing it breaks data that is read by position.
    ZENTRO_TRANSFER_BASE(Renderer, transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", 2048);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", 2048);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", 1);
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", 1);
    transfer.Align();
    // The repair is compiled for reading transfers only; a writing transfer stores m_Quality as it
    // stands.
    if constexpr (TransferFunction::IsReading())
    {
        // Only 0 (the quality level's choice), 1, 2 and 4 bones per vertex exist: anything else
        // would skin nothing and draw the bind pose as if skinned.
        if (!IsValidQuality(m_Quality))
        {
            ReportLogMessageString("SkinnedMeshRenderer m_Quality " + std::to_string(m_Quality) +
                                       " is not 0, 1, 2 or 4; read as 0 (the quality level's bone count).",
                                   0, __FILE__, __LINE__, kLogModeScriptingWarning, GetInstanceID(), 0);
            m_Quality = 0;
        }
    }
}
ZENTRO_IMPLEMENT_TRANSFER(SkinnedMeshRenderer)

void SkinnedMeshRenderer::RegisterClassInfo()
{
    // The base class has to be known before AddClassInfo refers to its ID, and it may already have
    // been registered by someone else.
    if (Object::FindClassInfo(Renderer::kClassID) == nullptr)
        Renderer::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Renderer::kClassID, "SkinnedMeshRenderer",
                         static_cast<int32_t>(sizeof(SkinnedMeshRenderer)), &Object::ProduceInstance<SkinnedMeshRenderer>,
                         false);
}

void SkinnedMeshRenderer::InitializeClass()
{
    // Data stored under the old name m_LodMesh is read into m_Mesh.
    RegisterFieldRename("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterFieldRename("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    // The captureless lambdas adapt member functions to the plain callback form and ignore the
    // message's arguments.
    MessageHandler& handler = MessageHandler::Instance();
    handler.AddClassHandler(kClassID, kOnBecameVisible, [](Object* r, int32_t, MessageData*) { AsSkin(r)->OnBecameVisible(); }, 0);
    handler.AddClassHandler(kClassID, kOnBecameInvisible, [](Object* r, int32_t, MessageData*) { AsSkin(r)->OnBecameInvisible(); }, 0);
    handler.AddClassHandler(kClassID, kDidModifyMeshDelete, [](Object* r, int32_t, MessageData*) { AsSkin(r)->OnDidModifyMeshDelete(); }, 0);
    handler.AddClassHandler(kClassID, kDidModifyMesh, [](Object* r, int32_t, MessageData*) { AsSkin(r)->OnDidModifyMesh(); }, 0);
    handler.AddClassHandler(kClassID, kOnTransformChanged, [](Object* r, int32_t, MessageData*) { AsSkin(r)->TransformChanged(); },
                            kMessageParameterInt);
}

void SkinnedMeshRenderer::Reset()
{
    Renderer::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_AABB = AABB::zero;
}

void SkinnedMeshRenderer::OnLoadedOrCreated(int32_t mode)
{
    Renderer::OnLoadedOrCreated(mode);
    // The mesh is resolved first, because the bounds and the skinning both work from m_CachedMesh.
    UpdateCachedMesh();
    UpdateVisibleList(IsGameObjectActive());
    // UpdateCachedMesh reports a transform change only when the mesh differs, so this call covers
    // a load where it stayed the same.
    TransformChanged();
}

void SkinnedMeshRenderer::SetMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh.Resolve();
    // Compares resolved objects, so assigning the mesh already in use causes no new upload.
    if (mesh == m_CachedMesh)
        return;
    m_CachedMesh = mesh;
    // Makes the next PrepareSkin upload the new mesh to the vertex buffer, and makes Render skin
    // before it draws.
    m_MeshChanged = true;
    TransformChanged();
    // The node can sit in one list at a time, so it leaves the old mesh's users before joining the
    // new one's.
    m_MeshUserNode.Unlink();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshUserNode);
}

void SkinnedMeshRenderer::OnDidModifyMeshDelete()
{
    // Drops the pointer before it can dangle. m_Mesh keeps its reference, while skinning, bounds
    // and drawing all stop at the null check.
    m_CachedMesh = nullptr;
    m_MeshUserNode.Unlink();
}

void SkinnedMeshRenderer::UpdateVisibleList(bool active)
{
    // Membership needs all three conditions. Comparing it with the node's current state makes
    // repeated calls harmless and prevents a second insertion.
    const bool belongs = m_IsVisible && GetEnabled() && active;
    if (belongs == m_VisibleNode.IsLinked())
        return;
    if (belongs)
        VisibleSkins().PushBack(m_VisibleNode);
    else
        m_VisibleNode.Unlink();
}

void SkinnedMeshRenderer::OnBecameVisible()
{
    // Must be set before UpdateVisibleList, which reads it to decide on membership.
    m_IsVisible = true;
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        m_TransformDirty = true;
    UpdateVisibleList(IsGameObjectActive());
    // Asks for fresh vertices: if no batch update comes before the draw, Render sees the flag and
    // skins by itself.
    m_SkinRequested = true;
}

void SkinnedMeshRenderer::OnBecameInvisible()
{
    m_IsVisible = false;
    UpdateVisibleList(IsGameObjectActive());
}

void SkinnedMeshRenderer::Deactivate(int32_t mode)
{
    Renderer::Deactivate(mode);
    // Unlinks directly, whatever the other conditions say. m_IsVisible is kept, so a later
    // UpdateVisibleList can put the renderer back.
    m_VisibleNode.Unlink();
}

void SkinnedMeshRenderer::UpdateRenderer()
{
    const bool active = IsGameObjectActive();
    // Renderers with neither setting skip this refresh and depend on TransformChanged being called
    // elsewhere, as the transform message does.
    if (GetEnabled() && active && (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0))
    {
        // The bones move on their own: the transform information is refreshed every frame.
        SetPendingUpdate(true);
        TransformChanged();
    }
    UpdateVisibleList(active);
    Renderer::UpdateRenderer();
}

// Tries the assigned root bone, then the game object's own Transform, then the render transform.
// Bounds and skinning both use this choice and must agree on it.
Transform& SkinnedMeshRenderer::GetActualRootBone()
{
    if (Transform* root = m_RootBone.Resolve())
        return *root;
    Zentro::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr)
        if (auto* own = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)))
            return *own;
    return GetRenderTransform();
}

// Returns 1, 2 or 4 and never 0. With m_Quality 0, a level setting of 2 gives 2, while a missing
// or unsupported setting gives 4.
int32_t SkinnedMeshRenderer::GetQuality() const
{
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* settings = GetQualitySettingsPtr();
    const int32_t weights = settings != nullptr ? settings->GetCurrent().blendWeights : 0;
    return IsValidQuality(weights) && weights != 0 ? weights : 4;
}

void SkinnedMeshRenderer::SetAABB(const AABB& box)
{
    m_AABB = box;
    // An explicitly set box counts as current, so UpdateTransformInfo will not replace it with one
    // computed from the bones.
    m_DirtyAABB = false;
}

// The caller provides room for m_Bones.size() matrices. Returns false, writing nothing, when there
// are no bones.
bool SkinnedMeshRenderer::GetBoneWorldMatrices(Matrix4x4f* out)
{
    if (m_Bones.empty())
        return false;
    for (size_t i = 0; i < m_Bones.size(); ++i)
    {
        Transform* bone = m_Bones[i].Resolve();
        // A missing bone gets the identity matrix rather than being skipped, so later indices
        // still match the bind poses and influences.
        out[i] = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    }
    return true;
}

// The result is in whatever space the matrices map to: UpdateTransformInfo calls it once with
// world matrices and once with matrices relative to the root.
bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* boneMatrices, AABB& out)
{
    if (m_CachedMesh == nullptr)
        return false;
    const Mesh::BoneBounds& boxes = m_CachedMesh->GetCachedBonesBounds();
    // Boxes and bones are paired by index, so the counts must match and no vertex may refer to a
    // bone past the end.
    if (boxes.size() != m_Bones.size() || m_CachedMesh->GetMaxBoneIndex() >= static_cast<int32_t>(m_Bones.size()))
        return false;
    MinMaxAABB total;
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        if (!boxes[i].IsValid())
            continue;
        // Converts corners to centre and half size: a range from 1 to 5 becomes centre 3, extent
        // 2.
        const AABB box((boxes[i].GetMin() + boxes[i].GetMax()) * 0.5f, (boxes[i].GetMax() - boxes[i].GetMin()) * 0.5f);
        const AABB moved = TransformAABB(box, boneMatrices[i]);
        total.Encapsulate(moved.GetMin());
        total.Encapsulate(moved.GetMax());
    }
    // If no bone has a valid box the result is the zero box, and the call still succeeds.
    out = total.IsValid() ? AABB((total.GetMin() + total.GetMax()) * 0.5f, (total.GetMax() - total.GetMin()) * 0.5f)
                          : AABB::zero;
    return true;
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform& root = GetActualRootBone();
    Vector3f p;
    Quaternionf q;
    const int32_t k = root.GetPositionAndRotationWithType(p, q);
    m_TransformInfo.transformType = k & kOddNegativeScaleTransform;
    // The world matrix holds position and rotation only; any scale is already in the skinned
    // vertices, because PrepareSkin uses a base matrix without scale.
    m_TransformInfo.worldMatrix.SetTR(p, q);
    // A weighted sum of rotations is in general not a rotation, so more than one bone per vertex
    // is marked as non-uniform scale whatever the root's own scale.
    if (GetQuality() != 1)
        m_TransformInfo.transformType |= kNonUniformScaleTransform;
    m_TransformInfo.invScale = 1.0f;

    const size_t bones = m_Bones.size();
    MatrixScratch scratch(bones, kStackLimit);
    m_LastUpdateUsedHeap = scratch.OnHeap();
    // Here the box follows the bones at every update. If they give no bounds, control falls
    // through to the stored box.
    if (m_UpdateWhenOffscreen && GetBoneWorldMatrices(scratch.Get()))
    {
        AABB world;
        if (CalculateBoneBounds(scratch.Get(), world))
        {
            m_TransformInfo.worldAABB = world;
            m_TransformInfo.localAABB = InverseTransformAABBByPositionRotation(world, p, q);
            return;
        }
    }
    if (m_DirtyAABB)
    {
        bool ok = GetBoneWorldMatrices(scratch.Get());
        if (ok)
        {
            // This inverse includes the root's scale, so the stored box is in the root's full
            // local space, unlike localAABB, which leaves out only position and rotation.
            const Matrix4x4f worldToLocal = root.GetWorldToLocalMatrix();
            for (size_t i = 0; i < bones; ++i)
            {
                Matrix4x4f relative;
                MultiplyAffineMatrices(worldToLocal, scratch.Get()[i], relative);
                scratch.Get()[i] = relative;
            }
            AABB box;
            ok = CalculateBoneBounds(scratch.Get(), box);
            if (ok)
                SetAABB(box);
        }
        // m_DirtyAABB stays set after a failure, so the next update tries again; until then the
        // box is empty.
        if (!ok)
            m_AABB = AABB::zero;
    }
    // Without scale, the root's local space and the position-and-rotation space are the same, so
    // the stored box serves directly as the local one.
    if ((k & (kUniformScaleTransform | kNonUniformScaleTransform)) == 0)
    {
        m_TransformInfo.localAABB = m_AABB;
        m_TransformInfo.worldAABB = TransformAABBByPositionRotation(m_AABB, p, q);
    }
    else
    {
        const Matrix4x4f& localToWorld = root.GetLocalToWorldMatrix();
        m_TransformInfo.worldAABB = TransformAABB(m_AABB, localToWorld);
        Matrix4x4f inverseTR, toLocal;
        inverseTR.SetTRInverse(p, q);
        // Removing position and rotation from the full matrix leaves the scale: under a uniform
        // scale of 2, an extent of 1 becomes 2.
        MultiplyAffineMatrices(inverseTR, localToWorld, toLocal);
        m_TransformInfo.localAABB = TransformAABB(m_AABB, toLocal);
    }
}

// Each result is base * bone * bind pose, applied from right to left: mesh space to bone space, to
// world, to the root's space. The caller must already have checked that a mesh is cached and that
// it has one bind pose per bone.
bool SkinnedMeshRenderer::CalculateSkinningMatrices(const Matrix4x4f& base, Matrix4x4f* out)
{
    const size_t bones = m_Bones.size();
    // 1984 bytes of slack budget: the 32-byte alignment of this array counts against the 2000.
    MatrixScratch scratch(bones, 1984 + 15);
    // The smaller budget lowers the stack limit here to 30 bones: 30 * 64 + 15 = 1935 fits, while
    // 31 bones give 1999, which is not below 1999.
    m_LastSkinUsedHeap = scratch.OnHeap();
    if (!GetBoneWorldMatrices(scratch.Get()))
        return false;
    const Mesh::BindPoses& bindPoses = m_CachedMesh->GetBindPose();
    for (size_t i = 0; i < bones; ++i)
    {
        Matrix4x4f boneBind;
        MultiplyAffineMatrices(scratch.Get()[i], bindPoses[i], boneBind);
        MultiplyAffineMatrices(base, boneBind, out[i]);
    }
    return true;
}

// On success the job carries the matrix buffer along with its memory label. After false the job
// must not be dispatched, since its matrices may have been freed.
bool SkinnedMeshRenderer::PrepareSkin(SkinMeshInfo& job, uint32_t wantedChannels)
{
    // Cleared before the checks, so a renderer that cannot be skinned does not keep the request
    // alive.
    m_SkinRequested = false;
    if (m_CachedMesh == nullptr || m_CachedMesh->GetSkin().empty())
        return false;
    Mesh& mesh = *m_CachedMesh;
    const size_t bones = m_Bones.size();
    if (bones != mesh.GetBindPose().size() || mesh.GetMaxBoneIndex() >= static_cast<int32_t>(bones))
    {
        ReportLogMessageString("Number of bind poses doesn't match number of bones in skinned mesh.", 0, __FILE__,
                               __LINE__, kLogModeError, GetInstanceID(), 0);
        return false;
    }
    // Zero bones can match zero bind poses in the test above, and there would be nothing to
    // allocate.
    if (bones == 0)
        return false;
    const Matrix4x4f base = GetActualRootBone().GetWorldToLocalMatrixNoScale();
    // The matrices outlive this call, as a batch collects all its jobs before dispatching the
    // first, so they cannot live in stack scratch.
    auto* matrices =
        static_cast<Matrix4x4f*>(ZENTRO_MALLOC_ALIGNED(kMemSkinning, bones * sizeof(Matrix4x4f), 64));
    if (matrices == nullptr)
        return false;
    job.allocatedBuffer = matrices;
    job.allocatedBufferLabel = kMemSkinning;
    job.boneMatrices = matrices;
    job.boneCount = static_cast<int32_t>(bones);
    job.bonesPerVertex = GetQuality();
    job.vertexCount = static_cast<int32_t>(mesh.GetVertexCount());
    // The array's element type depends on the bone count, so the same value must go into
    // bonesPerVertex and into this request.
    job.boneInfluences = mesh.GetSkinInfluence(job.bonesPerVertex);
    if (job.boneInfluences == nullptr || !CalculateSkinningMatrices(base, matrices))
    {
        ZENTRO_FREE(kMemSkinning, matrices);
        job.allocatedBuffer = nullptr;
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    if (m_SkinnedVBO == nullptr || !m_SkinnedVBO->IsSkinningTarget())
    {
        if (m_SkinnedVBO != nullptr)
            device.DeleteVBO(m_SkinnedVBO);
        m_SkinnedVBO = device.CreateVBO();
        m_SkinnedVBO->SetVertexStreamMode(kStreamModeWritePersist);
        m_SkinnedVBO->MarkAsSkinningTarget();
        // A new buffer is empty, so the upload below has to run even though the mesh itself has
        // not changed.
        m_MeshChanged = true;
    }
    // The mesh completes the wanted colour and second coordinates, then the buffer takes its layout.
    VertexBufferData scratchData;
    uint32_t ignored = 0;
    mesh.GetVertexBufferData(scratchData, wantedChannels | mesh.GetChannelMask(), ignored);
    // Read after the mesh has completed its channels, so that the mask includes those just added.
    m_SkinnedChannels = mesh.GetChannelMask();
    const VertexData& vertices = mesh.GetVertexData();
    // Points into the mesh's own data rather than a copy, so the mesh must stay unchanged until
    // the job has been carried out.
    job.inVertices = vertices.GetDataBlock();
    job.inStride = job.outStride = static_cast<int32_t>(vertices.GetStrideSum());
    if (m_MeshChanged || m_SkinnedVBO->IsVertexBufferLost())
    {
        mesh.UploadToVBO(*m_SkinnedVBO, m_SkinnedChannels, m_MissingChannels);
        m_MeshChanged = false;
    }
    job.skinNormals = vertices.HasChannel(kVertexChannelNormal);
    job.skinTangents = vertices.HasChannel(kVertexChannelTangent);
    // The fallback offsets are placeholders: SkinDeviceJob works out the copy block from the flags
    // and uses an offset only when its flag is set.
    job.normalOffset = job.skinNormals ? static_cast<int32_t>(vertices.GetPlacement(kVertexChannelNormal).offset) : 12;
    job.tangentOffset = job.skinTangents ? static_cast<int32_t>(vertices.GetPlacement(kVertexChannelTangent).offset) : 0;
    return true;
}

// Call it between BeginSkinning and EndSkinning, as both callers do.
void SkinnedMeshRenderer::DispatchSkinJob(SkinMeshInfo& job)
{
    GetGfxDevice().SkinMesh(job, m_SkinnedVBO, 0);
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes()
{
    // Static so that its capacity is reused from call to call, which also means the function must
    // not run twice at the same time.
    static std::vector<SkinnedMeshRenderer*> prepared;
    prepared.clear();
    prepared.reserve(8);
    std::vector<SkinMeshInfo> jobs;
    IntrusiveList& list = VisibleSkins();
    // The step to the next node is read after PrepareSkin returns, so preparing a renderer must
    // not unlink it from the list.
    for (IntrusiveListNode* node = list.Front(); node != list.End(); node = node->m_Next)
    {
        SkinnedMeshRenderer* renderer = static_cast<ListNode<SkinnedMeshRenderer>*>(node)->GetData();
        SkinMeshInfo job;
        if (renderer->PrepareSkin(job, renderer->m_SkinnedChannels))
        {
            // Both vectors grow together, so index i names a renderer and its job; renderers that
            // fail appear in neither.
            prepared.push_back(renderer);
            jobs.push_back(job);
        }
    }
    if (prepared.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    // BeginSkinning needs the number of jobs up front, which is why preparing and dispatching are
    // separate loops.
    device.BeginSkinning(static_cast<int32_t>(prepared.size()));
    for (size_t i = 0; i < prepared.size(); ++i)
        prepared[i]->DispatchSkinJob(jobs[i]);
    device.EndSkinning();
}

void SkinnedMeshRenderer::Render(int32_t subsetIndex, const ChannelBindings& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    if (m_CachedMesh->GetSkin().empty())
    {
        ReportLogMessageString("SkinnedMeshRenderer requires a mesh with skinning information.", 0, __FILE__, __LINE__,
                               kLogModeError, GetInstanceID(), 0);
        return;
    }
    // After a successful batch update these conditions are normally false and the draw reuses its
    // result. Otherwise this renderer is skinned now, as a batch of one.
    if (m_SkinRequested || m_MeshChanged || m_SkinnedVBO == nullptr || m_SkinnedVBO->IsVertexBufferLost())
    {
        GfxDevice& device = GetGfxDevice();
        device.BeginSkinning(1);
        SkinMeshInfo job;
        // Uses the channels this draw asks for, whereas the batch update can only reuse those of
        // the previous skinning.
        const bool ready = PrepareSkin(job, channels.sourceMap);
        if (ready)
            DispatchSkinJob(job);
        // Runs even when preparation failed, so that each BeginSkinning is matched.
        device.EndSkinning();
        if (!ready)
            return;
    }
    // A mesh without submeshes has nothing to draw.
    const SubMesh* subMesh = GetSubMeshClamped(*m_CachedMesh, subsetIndex);
    if (subMesh == nullptr || m_SkinnedVBO == nullptr)
        return;
    // Handed over only when the draw follows, so the values never reach another renderer's draw.
    HandCustomPropertiesTo(GetGfxDevice());
    m_SkinnedVBO->DrawVBO(channels, subMesh->firstByte, subMesh->indexCount, subMesh->isTriStrip != 0,
                          subMesh->triangleCount, subMesh->firstVertex, subMesh->vertexCount, m_MissingChannels);
}
