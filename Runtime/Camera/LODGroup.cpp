/*
 * Keeps a group's level-of-detail data in step in three places: the component, its record in the
 * registry and the scene nodes of its renderers. Register adds the record and then links the
 * renderers, giving each node the group's index and a mask of the levels it appears in; Unregister
 * undoes both, and transform messages refresh the record in between. m_LODIndex carries the state:
 * -1 is unregistered, 0 is linked without a record, and a value above 0 names the record. Class
 * set-up also creates the registry and puts a quality-settings target in front of the installed
 * one.
 */
#include "Runtime/Camera/LODGroup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The quality settings' target with the level-of-detail half filled in: the texture half goes on
// to the target installed before this one.
class LODQualityTarget final : public QualityApplyTarget
{
public:
    // Non-null means this target is installed, so a repeated InitializeClass does not make it
    // forward to itself.
    QualityApplyTarget* textures = nullptr;

    void SetAnisotropicFilteringMode(int32_t mode) override { textures->SetAnisotropicFilteringMode(mode); }
    void SetMasterTextureLimit(int32_t limit, bool reloadTextures) override
    {
        textures->SetMasterTextureLimit(limit, reloadTextures);
    }
    bool HasLODGroupManager() override { return GetLODGroupManagerPtr() != nullptr; }
    // The registry is looked up at each call, and a value that arrives while there is none is
    // dropped.
    void SetLODBias(float bias) override
    {
        if (LODGroupRegistry* registry = GetLODGroupManagerPtr())
            registry->SetLODBias(bias);
    }
    void SetMaximumLODLevel(int32_t level) override
    {
        if (LODGroupRegistry* registry = GetLODGroupManagerPtr())
            registry->SetMaximumLODLevel(level);
    }
};

LODQualityTarget gQualityTarget;

void OnTransformChangedHandler(Object* receiver, int32_t, MessageData* data)
{
    // The handler is registered for LODGroup's class ID, which is what the cast relies on. Missing
    // data counts as mask 0, a change without scaling.
    static_cast<LODGroup*>(receiver)->OnTransformChanged(data != nullptr ? data->GetInt() : 0);
}

// Null without a game object; the callers then use the local values as world values.
Transform* TransformOf(const Zentro::Component& component)
{
    Zentro::GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID))
                                 : nullptr;
}

// Looked up anew each time instead of being stored, as a renderer can leave the scene. Null means
// there is no node to write, while the renderer itself can still be linked.
SceneNode* SceneNodeOf(Renderer& renderer)
{
    Zentro::Scene* scene = GetScene();
    if (scene == nullptr || !renderer.IsInScene() || !scene->IsValidHandle(renderer.GetSceneHandle()))
        return nullptr;
    return &scene->GetNode(renderer.GetSceneHandle());
}
}

template <class TransferFunction>
void LODRenderer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
}

template <class TransferFunction>
void LOD::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
    transfer.Transfer(renderers, "renderers");
}

LODGroup::LODGroup(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode)
{
}

LODGroup::~LODGroup()
{
    // Does nothing if Deactivate has already unregistered the group.
    Unregister();
}

template <class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Zentro::Component, transfer);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_ScreenRelativeTransitionHeight, "m_ScreenRelativeTransitionHeight");
    transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled", kEditorFieldFlag);
    // Pads the stream after the bool, so that data which follows starts aligned.
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(LODGroup)

void LODGroup::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "LODGroup", static_cast<int32_t>(sizeof(LODGroup)),
                         &Object::ProduceInstance<LODGroup>, false);
}

void LODGroup::InitializeClass()
{
    MessageHandler::Instance().AddClassHandler(kClassID, kOnTransformChanged, &OnTransformChangedHandler,
                                               kMessageParameterInt);
    CreateLODGroupRegistry();
    if (gQualityTarget.textures == nullptr)
    {
        gQualityTarget.textures = QualitySettings::GetApplyTarget();
        QualitySettings::SetApplyTarget(&gQualityTarget);
    }
}

void LODGroup::CleanupClass()
{
    // Undoes InitializeClass in reverse: the earlier target is back in place before the registry
    // goes.
    if (gQualityTarget.textures != nullptr)
    {
        QualitySettings::SetApplyTarget(gQualityTarget.textures);
        gQualityTarget.textures = nullptr;
    }
    DestroyLODGroupRegistry();
}

void LODGroup::Reset()
{
    Zentro::Component::Reset();
    m_LocalReferencePoint = Vector3f(0, 0, 0);
    m_ScreenRelativeTransitionHeight = 0.0f;
    m_Size = 1.0f;
    m_LODs.clear();
}

// Gives three levels without renderers, where Reset leaves no levels at all.
void LODGroup::ResetFromContext()
{
    m_LODs.assign(3, LOD());
    m_LODs[0].screenRelativeHeight = 0.6f;
    m_LODs[1].screenRelativeHeight = 0.3f;
    m_LODs[2].screenRelativeHeight = 0.1f;
}

void LODGroup::CheckConsistency()
{
    Zentro::Component::CheckConsistency();
    // Each level needs its own bit in the node's mask, so levels past the maximum are cut off.
    if (m_LODs.size() > static_cast<size_t>(kMaximumLODLevels))
        m_LODs.resize(static_cast<size_t>(kMaximumLODLevels));
}

void LODGroup::OnLoadedOrCreated(int32_t mode)
{
    Zentro::Component::OnLoadedOrCreated(mode);
    // A group that is loaded again may have other levels or another size, so the old links and
    // record go before new ones are made.
    Unregister();
    if (IsGameObjectActive())
        Register();
}

void LODGroup::Deactivate(int32_t mode)
{
    Zentro::Component::Deactivate(mode);
    Unregister();
}

float LODGroup::GetScreenRelativeHeight(int32_t level) const
{
    if (level < 0 || level >= GetLODCount())
        return 0.0f;
    return m_LODs[static_cast<size_t>(level)].screenRelativeHeight;
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    Transform* transform = TransformOf(*this);
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

float LODGroup::GetWorldSize() const
{
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return m_Size;
    // The axis with the largest absolute scale counts, so mirroring does not matter: size 5 under
    // scale (-2, 1, 0.5) gives 10.
    const Vector3f scale = transform->GetLossyScale();
    return m_Size * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
}

// Expects an unregistered group, as OnLoadedOrCreated ensures. A disabled group gets index 0 but
// still claims its renderers.
void LODGroup::Register()
{
    LODGroupRegistry* registry = GetLODGroupRegistry();
    if (m_Enabled && registry != nullptr)
        registry->AddLODGroup(*this, GetWorldReferencePoint(), GetWorldSize());
    else
        m_LODIndex = 0;
    // Comes last because linking copies m_LODIndex into the nodes.
    LinkRenderers();
}

void LODGroup::Unregister()
{
    if (m_LODIndex == -1)
        return;
    UnlinkRenderers();
    // Index 0 has no record in the registry, so unlinking was all there was to undo.
    if (m_LODIndex == 0)
    {
        m_LODIndex = -1;
        return;
    }
    if (LODGroupRegistry* registry = GetLODGroupRegistry())
        registry->RemoveLODGroup(*this, m_LODIndex);
    m_LODIndex = -1;
}

// The first entry for a renderer claims it and sets its mask, and later entries add bits: a
// renderer in levels 0 and 2 ends with 1 | 4 = 5. A renderer that another group holds stays with
// that group, and only a warning is given.
void LODGroup::LinkRenderers()
{
    for (size_t level = 0; level < m_LODs.size() && level < static_cast<size_t>(kMaximumLODLevels); ++level)
    {
        const uint32_t bit = 1u << level;
        for (const LODRenderer& entry : m_LODs[level].renderers)
        {
            Renderer* renderer = entry.renderer.Resolve();
            if (renderer == nullptr)
                continue;
            LODGroupLink* owner = renderer->GetLODGroup();
            if (owner == nullptr)
            {
                renderer->SetLODGroup(this);
                if (SceneNode* node = SceneNodeOf(*renderer))
                {
                    // Plain assignment, so nothing left in the node from an earlier link survives.
                    node->lodGroupIndex = m_LODIndex;
                    node->lodMask = bit;
                }
                m_LinkedRenderers.push_back(renderer);
            }
            else if (owner != this)
            {
                const LODGroup* other = dynamic_cast<const LODGroup*>(owner);
                const std::string message =
                    FormatString("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                                 renderer->GetName(), GetName(), other != nullptr ? other->GetName() : "");
                ZENTRO_REPORT(message.c_str(), kLogModeScriptingWarning, renderer->GetInstanceID());
            }
            else if (SceneNode* node = SceneNodeOf(*renderer))
                node->lodMask |= bit;
        }
    }
}

// Walks the renderers that were really claimed and not m_LODs, which may have changed since, and
// so leaves those of other groups alone.
void LODGroup::UnlinkRenderers()
{
    for (Renderer* renderer : m_LinkedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (SceneNode* node = SceneNodeOf(*renderer))
        {
            node->lodGroupIndex = 0;
            node->lodMask = 0;
        }
    }
    m_LinkedRenderers.clear();
}

void LODGroup::SetLODIndex(int32_t index)
{
    // The nodes hold copies of the index, so a new value has to reach each of them. Masks depend
    // on the levels alone and stay.
    m_LODIndex = index;
    for (Renderer* renderer : m_LinkedRenderers)
        if (SceneNode* node = SceneNodeOf(*renderer))
            node->lodGroupIndex = index;
}

// Works out from the level lists what LinkRenderers would write to a node, without needing the
// renderer or its node. A renderer in no level gets mask 0 but still the group's index.
void LODGroup::GetRendererLODInfo(int32_t rendererInstanceID, int32_t& index, uint32_t& mask) const
{
    mask = 0;
    for (size_t level = 0; level < m_LODs.size() && level < static_cast<size_t>(kMaximumLODLevels); ++level)
        for (const LODRenderer& entry : m_LODs[level].renderers)
            if (entry.renderer.GetInstanceID() == rendererInstanceID)
                mask |= 1u << level;
    index = m_LODIndex;
}

// Only compares the address and never reads through it. The last entry fills the gap, as the order
// of the list has no meaning.
void LODGroup::RemoveRenderer(const void* renderer)
{
    for (size_t i = 0; i < m_LinkedRenderers.size(); ++i)
        if (m_LinkedRenderers[i] == renderer)
        {
            m_LinkedRenderers[i] = m_LinkedRenderers.back();
            m_LinkedRenderers.pop_back();
            return;
        }
}

void LODGroup::OnTransformChanged(int32_t changeMask)
{
    LODGroupRegistry* registry = GetLODGroupRegistry();
    // Without a record there is nothing to refresh; Register reads the transform again when it
    // adds one.
    if (m_LODIndex <= 0 || registry == nullptr)
        return;
    // The world size depends on scale alone, so a move or rotation needs only the new reference
    // point.
    if ((changeMask & kScaleChanged) != 0)
        registry->UpdateLODGroup(m_LODIndex, *this, GetWorldReferencePoint(), GetWorldSize());
    else
        registry->UpdateReferencePoint(m_LODIndex, GetWorldReferencePoint());
}
