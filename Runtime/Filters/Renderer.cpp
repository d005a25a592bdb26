/*
 * Connects renderer components to the scene and keeps their materials, bounds and transform data.
 * Whether a renderer belongs in the scene is decided by ShouldBeInScene. Entering is deferred:
 * SetPendingUpdate queues the renderer, and UpdateAllRenderers later calls UpdateRenderer, which
 * adds it and refreshes its node. Leaving happens at once through RemoveFromScene. Moves and
 * bounds changes only set dirty flags and notify the scene; UpdateTransformInfo does the
 * computing. m_SceneHandle ties a renderer to its node and is -1 outside the scene.
 */
#include "Runtime/Filters/Renderer.h"

#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Hidden, not saved, not unloaded: an engine-made object.
constexpr int32_t kHiddenEngineObject = 13;

// Renderers waiting for UpdateAllRenderers; new ones go to the front.
IntrusiveList& PendingRenderers()
{
    // Allocated once and not deleted, so a renderer that unlinks itself during program exit still
    // finds the list.
    static IntrusiveList* list = new IntrusiveList;
    return *list;
}

// By instance ID: a level change's clean-up may destroy hidden objects before the graphics shut down.
int32_t gSharedRendererTransformID = 0;

// Gives null both when no shared transform was made and when its ID no longer leads to one;
// GetRenderTransform then creates it anew.
Transform* SharedRendererTransform()
{
    return gSharedRendererTransformID != 0 ? dynamic_cast<Transform*>(InstanceIDToObject(gSharedRendererTransformID))
                                           : nullptr;
}

void OnTransformChangedHandler(Object* receiver, int32_t, MessageData*)
{
    static_cast<Renderer*>(receiver)->TransformChanged();
}

void OnLayersChangedHandler(Object* receiver, int32_t, MessageData*)
{
    Renderer* renderer = static_cast<Renderer*>(receiver);
    // The node holds a copy of the layer, so a change has to be written through. A renderer
    // outside the scene gets its layer from RefreshSceneNode when it enters.
    if (Zentro::Scene* scene = GetScene(); scene != nullptr && scene->IsValidHandle(renderer->GetSceneHandle()))
        scene->GetNode(renderer->GetSceneHandle()).layer = renderer->GetLayer();
}
}

// ---- Renderer ----

Renderer::Renderer(uint8_t rendererType, MemoryLabel label, ObjectCreationMode mode)
    : Zentro::Component(label, mode), BaseRenderer(rendererType), m_PendingNode(this)
{
}

Renderer::~Renderer()
{
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveRenderer(this);
    // The culling animation forgets this renderer first, so that leaving the scene below does
    // not make it look at a renderer being destroyed.
    if (RendererCullingAnimation* animation = m_CullingAnimation)
    {
        m_CullingAnimation = nullptr;
        animation->RemoveCullingRenderer(this);
    }
    RemoveFromScene();
    // A node left in the queue would hand UpdateAllRenderers a destroyed renderer.
    m_PendingNode.Unlink();
}

template <class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Zentro::Component, transfer);
    // Reading or remapping may change slot 0.
    ForgetFirstMaterial();
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex");
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset");
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices");
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot");
    transfer.Transfer(m_UseLightProbes, "m_UseLightProbes");
    transfer.Align();
    transfer.Transfer(m_LightProbeAnchor, "m_LightProbeAnchor");
}
ZENTRO_IMPLEMENT_TRANSFER(Renderer)

namespace
{
// Moves the lightmap indices of freshly loaded renderers by a fixed amount: with a shift of 3,
// index 2 becomes 5. Renderers without a lightmap keep their value, since it names no lightmap.
// The class test is what makes the cast below valid, because the list may hold objects of other
// kinds.
void ShiftLoadedLightmapIndices(const std::vector<int32_t>& loadedObjects, int32_t shift)
{
    for (int32_t instanceID : loadedObjects)
    {
        Object* object = Object::FindByInstanceIDLocked(instanceID);
        if (object == nullptr || !Object::InheritsFromClass(object, Renderer::kClassID))
            continue;
        Renderer& renderer = static_cast<Renderer&>(*object);
        if (renderer.IsLightmapped())
            renderer.SetLightmapIndex(renderer.GetLightmapIndex() + shift);
    }
}
}

void Renderer::RegisterClassInfo()
{
    // No producer function is passed: only the concrete renderer classes are created by class.
    Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "Renderer", static_cast<int32_t>(sizeof(Renderer)),
                         nullptr, true);
}

void Renderer::InitializeClass()
{
    // The cast requires the base renderer to be a Renderer component. The callback is meant for
    // nodes whose needsWillRender flag is set, which RefreshSceneNode and
    // SupportedMessagesDidChange keep up to date.
    SetWillRenderObjectFunction([](BaseRenderer& base) {
        MessageData data;
        static_cast<Renderer&>(base).SendMessage(kOnWillRenderObject, data);
    });
    MessageHandler::Instance().AddClassHandler(kClassID, kOnTransformChanged, &OnTransformChangedHandler, kMessageParameterInt);
    MessageHandler::Instance().AddClassHandler(kClassID, kOnLayersChanged, &OnLayersChangedHandler, 0);
    SetLoadedLightmapIndexShifter(&ShiftLoadedLightmapIndices);
}

void Renderer::CleanupClass()
{
    // Takes back the two function hooks that InitializeClass set.
    SetWillRenderObjectFunction(nullptr);
    SetLoadedLightmapIndexShifter(nullptr);
}

void Renderer::OnLoadedOrCreated(int32_t mode)
{
    Zentro::Component::OnLoadedOrCreated(mode);
    // Passing the current value changes nothing in m_Visible; it makes SetVisible compare the
    // loaded state with the scene.
    if ((mode & 1) == 0)
        SetVisible(m_Visible);
    // Overrides what SetVisible queued. An active object is always queued, and UpdateRenderer then
    // sorts out whether it really belongs in the scene.
    SetPendingUpdate(IsGameObjectActive());
}

void Renderer::CheckConsistency()
{
    Zentro::Component::CheckConsistency();
    // Loaded data may hold a subset list whose length differs from the material list.
    SyncSubsetIndices();
}

void Renderer::Reset()
{
    Zentro::Component::Reset();
    // Leaves one material slot; if there is already exactly one, its material stays.
    SetMaterialCount(1);
}

void Renderer::SupportedMessagesDidChange(int32_t)
{
    // Nothing to update without a node; RefreshSceneNode works out the flag when the renderer
    // enters the scene.
    if (!IsInScene())
        return;
    if (Zentro::Scene* scene = GetScene(); scene != nullptr && scene->IsValidHandle(m_SceneHandle))
    {
        Zentro::GameObject* gameObject = GetGameObject();
        scene->GetNode(m_SceneHandle).needsWillRender =
            gameObject != nullptr && (gameObject->GetSupportedMessages() & Zentro::kSupportsWillRenderObject) != 0;
    }
}

void Renderer::Deactivate(int32_t mode)
{
    Zentro::Component::Deactivate(mode);
    RemoveFromScene();
    // Comes last so that an update queued while the renderer was leaving the scene is dropped as
    // well.
    SetPendingUpdate(false);
}

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    if (m_CullingAnimation != nullptr)
        m_CullingAnimation->SetVisible(true);
    MessageData data;
    SendMessage(kOnBecameVisible, data);
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    // Asks the animation to check instead of telling it directly, as the renderer going out of
    // view need not be the only one it watches.
    if (m_CullingAnimation != nullptr)
        m_CullingAnimation->CheckRendererVisibility();
    MessageData data;
    SendMessage(kOnBecameInvisible, data);
}

int32_t Renderer::GetLayer() const
{
    const Zentro::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<int32_t>(gameObject->GetLayer()) : 0;
}

PPtr<Zentro::Material> Renderer::GetMaterial(int32_t index) const
{
    // A bad index gives an empty reference without an assertion, unlike SetMaterial.
    if (index < 0 || index >= GetMaterialCount())
        return PPtr<Zentro::Material>();
    return m_Materials[static_cast<size_t>(index)];
}

// An empty list means that slot and subset are the same. With the list {4, 5}, slot 1 gives 5,
// while slot 2 lies outside and gives 2.
int32_t Renderer::GetSubsetIndex(int32_t index) const
{
    if (m_SubsetIndices.empty() || index < 0 || static_cast<size_t>(index) >= m_SubsetIndices.size())
        return index;
    return static_cast<int32_t>(m_SubsetIndices[static_cast<size_t>(index)]);
}

// A renderer of an asset (a prefab's, kept in a file) is never drawn: only its copies in the scene
// are, wherever the asset's game object is flagged active.
bool Renderer::ShouldBeInScene() const
{
    return m_Enabled && m_Visible && IsGameObjectActive() && !IsPersistent();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    // Runs the scene decision again with m_Visible untouched, so enabling a hidden renderer leaves
    // it hidden.
    SetVisible(m_Visible);
}

void Renderer::SetVisible(bool visible)
{
    m_Visible = visible;
    const bool should = ShouldBeInScene();
    // Already where it should be. A renderer hidden while still waiting to enter may stay queued;
    // UpdateRenderer tests again and leaves it out.
    if (should == IsInScene())
        return;
    if (should)
        SetPendingUpdate(true);
    else
    {
        RemoveFromScene();
        SetPendingUpdate(false);
        // RemoveFromScene reports only renderers that were in view, so the animation is asked here
        // for the others too.
        if (m_CullingAnimation != nullptr)
            m_CullingAnimation->CheckRendererVisibility();
    }
}

void Renderer::RemoveFromScene()
{
    if (!IsInScene())
        return;
    // Read first, while the renderer still has its node. The handle is cleared before the message
    // goes out, so a handler that ends up here again finds the renderer already gone and the
    // message is sent once.
    const bool wasVisible = m_IsVisibleInScene;
    if (Zentro::Scene* scene = GetScene())
        scene->RemoveRenderer(m_SceneHandle);
    m_SceneHandle = -1;
    if (wasVisible)
        RendererBecameInvisible();
}

// Copies what culling needs into the node: bounds, layer, message flag and LOD data. Does nothing
// without a valid handle, so UpdateRenderer has to add the renderer first.
void Renderer::RefreshSceneNode()
{
    Zentro::Scene* scene = GetScene();
    if (scene == nullptr || !scene->IsValidHandle(m_SceneHandle))
        return;
    scene->SetNodeBounds(m_SceneHandle, GetWorldAABB());
    SceneNode& node = scene->GetNode(m_SceneHandle);
    Zentro::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr)
    {
        // -1 marks a mask not yet computed. It has all bits set, so the test below would pass for
        // every object if it were used as it is.
        if (gameObject->GetSupportedMessages() == -1)
            gameObject->UpdateSupportedMessages();
        node.needsWillRender = (gameObject->GetSupportedMessages() & Zentro::kSupportsWillRenderObject) != 0;
    }
    node.layer = GetLayer();
    // Cleared first, so a renderer that has left its LOD group does not keep the old group's
    // values.
    node.lodGroupIndex = 0;
    node.lodMask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetRendererLODInfo(GetInstanceID(), node.lodGroupIndex, node.lodMask);
}

void Renderer::UpdateRenderer()
{
    // Tested again because the state may have changed between queueing and this call.
    if (!ShouldBeInScene())
    {
        RemoveFromScene();
        return;
    }
    if (!IsInScene())
    {
        Zentro::Scene* scene = GetScene();
        if (scene == nullptr)
            return;
        m_SceneHandle = scene->AddRenderer(*this);
    }
    RefreshSceneNode();
}

void Renderer::SetPendingUpdate(bool pending)
{
    if (!pending)
    {
        m_PendingNode.Unlink();
        return;
    }
    // Queueing twice is harmless: a renderer has one node and keeps its place in the list.
    if (m_PendingNode.IsLinked())
        return;
    IntrusiveList& list = PendingRenderers();
    // Insertion at the front puts a renderer queued during UpdateAllRenderers behind the walk, so
    // it waits for the next call. At the back, a TrailRenderer, which queues itself on every
    // update, would keep the walk from ending.
    list.Insert(*list.Front(), m_PendingNode);
}

void Renderer::UpdateAllRenderers()
{
    IntrusiveList& list = PendingRenderers();
    IntrusiveListNode* node = list.Front();
    while (node != list.End())
    {
        // The successor is read before Unlink takes the node out of the list. Unlinking comes
        // before the update so that UpdateRenderer can queue the same renderer again; while still
        // linked, SetPendingUpdate would return without effect.
        IntrusiveListNode* next = node->m_Next;
        node->Unlink();
        static_cast<ListNode<Renderer>*>(node)->GetData()->UpdateRenderer();
        node = next;
    }
}

void Renderer::SetMaterialCount(int32_t count)
{
    if (count < 0 || count == GetMaterialCount())
        return;
    m_Materials.resize(static_cast<size_t>(count));
    // Slot 0 may have appeared or vanished, so the remembered material cannot be kept. The subset
    // list then follows the new length.
    ForgetFirstMaterial();
    SyncSubsetIndices();
    BoundsChanged();
}

void Renderer::SetMaterial(PPtr<Zentro::Material> material, int32_t index)
{
    ZENTRO_ASSERT(index >= 0 && index < GetMaterialCount());
    if (index < 0 || index >= GetMaterialCount())
        return;
    m_Materials[static_cast<size_t>(index)] = material;
    if (index == 0)
        ForgetFirstMaterial();
}

Zentro::Material* Renderer::GetInstantiatedMaterial(int32_t index)
{
    if (index < 0)
        return nullptr;
    return GetInstantiatedMaterial(index, index < GetMaterialCount() ? m_Materials[static_cast<size_t>(index)].Resolve() : nullptr);
}

// Returns a material that belongs to this renderer and may be changed without affecting others. A
// newly made instance replaces the slot's material; if current already is the instance, nothing is
// stored.
Zentro::Material* Renderer::GetInstantiatedMaterial(int32_t index, Zentro::Material* current)
{
    if (index < 0)
        return nullptr;
    Zentro::Material* instance = Zentro::Material::GetInstantiatedMaterial(current, this, false);
    if (instance != nullptr && instance != current)
    {
        // Slots are added only once there is an instance to store: index 2 on a renderer with one
        // slot makes three, with slot 1 left empty.
        if (GetMaterialCount() < index + 1)
            SetMaterialCount(index + 1);
        m_Materials[static_cast<size_t>(index)] = PPtr<Zentro::Material>(instance);
        if (index == 0)
            ForgetFirstMaterial();
    }
    return instance;
}

// Pairs the pointer with the count of erased objects, so a reader can tell by comparing counts
// that no object has been destroyed since and the pointer still holds. The class must match
// exactly, and a failed look-up is not remembered.
Zentro::Material* Renderer::FindAndRememberFirstMaterial()
{
    // Read before the look-up: an object destroyed after it leaves the stamp behind.
    const uint64_t erasures = Object::GetErasureCount();
    if (m_Materials.empty())
        return nullptr;
    Object* object = InstanceIDToObject(m_Materials[0].GetInstanceID());
    if (object == nullptr || object->GetClassID() != Zentro::Material::kClassID)
        return nullptr;
    // Only what was found: an object that enters the map later under slot 0's ID moves no count.
    auto* material = static_cast<Zentro::Material*>(object);
    m_FirstMaterial = {material, erasures};
    return material;
}

void Renderer::SetSubsetIndices(const std::vector<uint32_t>& indices)
{
    m_SubsetIndices = indices;
    // The given list is brought to the number of materials at once. Whether it is empty also
    // decides which transform GetRenderTransform picks.
    SyncSubsetIndices();
    BoundsChanged();
}

void Renderer::SyncSubsetIndices()
{
    // An empty list already maps each slot to itself and must stay empty, or the renderer would
    // count as batched.
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t old = m_SubsetIndices.size();
    m_SubsetIndices.resize(m_Materials.size());
    // Added slots map to themselves: {4, 5} with four materials becomes {4, 5, 2, 3}. A longer
    // list has simply been cut.
    for (size_t i = old; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = static_cast<uint32_t>(i);
    BoundsChanged();
}

// Returns a reference, so there has to be a transform in every case. Without a subset list it is
// the game object's own; with one it is the static batch root, and the object's own transform is
// not tried. If neither is found, the shared transform serves.
Transform& Renderer::GetRenderTransform()
{
    if (m_SubsetIndices.empty())
    {
        Zentro::GameObject* gameObject = GetGameObject();
        if (gameObject != nullptr)
            if (Transform* transform = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)))
                return *transform;
    }
    else if (Transform* root = m_StaticBatchRoot.Resolve())
        return *root;
    if (SharedRendererTransform() == nullptr)
        CreateSharedRendererTransform();
    return *SharedRendererTransform();
}

void Renderer::UpdateTransformInfo()
{
    Transform& transform = GetRenderTransform();
    if (m_TransformDirty)
    {
        m_TransformInfo.invScale = 1.0f;
        m_TransformInfo.worldMatrix = transform.GetLocalToWorldMatrix();
        m_TransformInfo.transformType = transform.GetCachedTransformType();
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Uses the full matrix, so it has to come before the scale step below, which writes
    // worldMatrix anew.
    m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
    if ((m_TransformInfo.transformType & (kUniformScaleTransform | kNonUniformScaleTransform)) != 0)
    {
        Matrix4x4f scale;
        float uniformScale = 1.0f;
        transform.GetWorldMatrixAndScaleKind(m_TransformInfo.worldMatrix, scale, uniformScale);
        // Scale 2 gives 0.5; a scale of 0 gives 1 to avoid dividing by zero.
        m_TransformInfo.invScale = uniformScale != 0.0f ? 1.0f / uniformScale : 1.0f;
        if ((m_TransformInfo.transformType & kNonUniformScaleTransform) != 0)
        {
            // Starts again from the unscaled box. When the bounds were not dirty, localAABB still
            // holds the scaled box of an earlier call, and scaling it again would turn an extent
            // of 1 under scale 2 into 4 instead of 2.
            UpdateLocalAABB();
            m_TransformInfo.localAABB = TransformAABB(m_TransformInfo.localAABB, scale);
        }
    }
}

void Renderer::TransformChanged()
{
    m_TransformDirty = true;
    // A move also dirties the bounds, since the world box depends on the matrix and the local box
    // on a non-uniform scale.
    BoundsChanged();
}

void Renderer::BoundsChanged()
{
    m_BoundsDirty = true;
    // Only marks the node; the box is worked out when it is next asked for. Outside the scene the
    // flag alone is enough.
    if (IsInScene())
        if (Zentro::Scene* scene = GetScene())
            scene->MarkBoundsDirty(m_SceneHandle);
}

// The anchor wins, then the centre of the bounds the caller already has, then the renderer's own
// box.
Vector3f Renderer::GetLightProbePosition(const AABB* visibleNodeBounds)
{
    if (Transform* anchor = m_LightProbeAnchor.Resolve())
        return anchor->GetPosition();
    if (visibleNodeBounds != nullptr)
        return visibleNodeBounds->GetCenter();
    const AABB bounds = GetWorldAABB();
    const Vector3f& c = bounds.GetCenter();
    const Vector3f& e = bounds.GetExtent();
    // An infinite or NaN box has no usable centre, so the origin is taken instead.
    if (std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(e.x) && std::isfinite(e.y) &&
        std::isfinite(e.z))
        return c;
    return Vector3f(0, 0, 0);
}

// Gives the box in the game object's local space. A visible renderer on an active object comes
// first, then the mesh filter's mesh; with neither, the result is false and the zero box.
bool GetGameObjectBounds(Zentro::GameObject& gameObject, AABB& bounds)
{
    Renderer* renderer = static_cast<Renderer*>(gameObject.FindComponentOfClass(Renderer::kClassID));
    if (renderer != nullptr && gameObject.IsActive() && renderer->GetVisible())
    {
        const TransformInfo& info = renderer->GetTransformInfo();
        Transform* transform = static_cast<Transform*>(gameObject.FindComponentExactClass(Transform::kClassID));
        Matrix4x4f toLocal;
        // The info's local box belongs to the renderer's matrix, which may be that of a batch
        // root, so it goes out to world space and back through the object's own transform.
        if (transform != nullptr)
            MultiplyAffineMatrices(transform->GetWorldToLocalMatrix(), info.worldMatrix, toLocal);
        else
            toLocal = info.worldMatrix;
        bounds = TransformAABB(info.localAABB, toLocal);
        return true;
    }
    if (Zentro::Component* filter = gameObject.FindComponentExactClass(MeshFilter::kClassID))
    {
        if (Mesh* mesh = static_cast<MeshFilter*>(filter)->GetSharedMeshPPtr().Resolve())
        {
            bounds = mesh->GetLocalAABB();
            return true;
        }
    }
    bounds = AABB::zero;
    return false;
}

void CreateSharedRendererTransform()
{
    // A second call while the transform is alive makes no second one.
    if (SharedRendererTransform() != nullptr)
        return;
    Transform* transform =
        static_cast<Transform*>(Object::ProduceInstance<Transform>(kMemBaseObject, kCreationModeNormal));
    // The instance ID is the only thing kept about the transform, so it must be assigned before it
    // is recorded below.
    Object::AllocateAndRegisterInstanceID(transform);
    transform->Reset();
    transform->OnLoadedOrCreated(kCreatedAtRuntime);
    transform->SetHideFlags(kHiddenEngineObject);
    gSharedRendererTransformID = transform->GetInstanceID();
}

void DestroySharedRendererTransform()
{
    if (Transform* transform = SharedRendererTransform())
        DestroyObjectImmediately(transform, true);
    // Cleared even when the object was already gone, so that an outdated ID is not looked up
    // again.
    gSharedRendererTransformID = 0;
}
