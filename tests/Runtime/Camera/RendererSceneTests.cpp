// Renderers in the level's registry: registration through the pending-update list, removals while
// the registry is locked, the became-visible and became-invisible bookkeeping over frames and
// cameras, the layer mask, lightmap indices, bounds in the game object's space, and the mesh
// renderer's mesh and scaled copy. The player's classes, a scene in slot 18, meshes made in memory.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Utilities/LogAssert.h"

using Zentro::GameObject;

namespace
{
// Records the visibility messages its game object receives, in order.
class VisibilityProbe : public Zentro::Component
{
public:
    // A class-table row without an engine implementation lends its ID.
    static constexpr int32_t kClassID = 12;
    VisibilityProbe(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    int32_t GetSupportedMessages() override { return wantsWillRender ? Zentro::kSupportsWillRenderObject : 0; }
    std::vector<std::string> trace;
    bool wantsWillRender = false;
    // Run inside OnWillRenderObject.
    std::function<void()> onWillRender;

    static void RegisterClassInfo()
    {
        Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "VisibilityProbe",
                             static_cast<int32_t>(sizeof(VisibilityProbe)), &Object::ProduceInstance<VisibilityProbe>,
                             false);
    }
    static void InitializeClass()
    {
        MessageHandler::Instance().AddClassHandler(
            kClassID, kOnBecameVisible,
            [](Object* receiver, int32_t, MessageData*) { static_cast<VisibilityProbe*>(receiver)->trace.push_back("visible"); }, 0);
        MessageHandler::Instance().AddClassHandler(
            kClassID, kOnBecameInvisible,
            [](Object* receiver, int32_t, MessageData*) { static_cast<VisibilityProbe*>(receiver)->trace.push_back("invisible"); }, 0);
        MessageHandler::Instance().AddClassHandler(
            kClassID, kOnWillRenderObject,
            [](Object* receiver, int32_t, MessageData*) {
                auto* probe = static_cast<VisibilityProbe*>(receiver);
                probe->trace.push_back("will-render");
                if (probe->onWillRender)
                    probe->onWillRender();
            },
            0);
    }

protected:
    ~VisibilityProbe() override = default;
};

std::vector<std::string>& Reports()
{
    static std::vector<std::string> reports;
    return reports;
}

// Keeps every node the scene's own tests pass and counts them.
bool KeepNode(void* culler, const SceneNode&, const AABB&)
{
    ++*static_cast<int*>(culler);
    return true;
}

// The planes of an axis-aligned box of half size h around the origin, facing inward.
SceneCullingParameters BoxFrustum(float h, uint32_t mask = 0xFFFFFFFFu)
{
    SceneCullingParameters parameters;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int i = 0; i < 3; ++i)
    {
        parameters.cullingPlanes[2 * i] = Plane(axes[i], h);
        parameters.cullingPlanes[2 * i + 1] = Plane(-axes[i], h);
    }
    parameters.cullingPlaneCount = 6;
    parameters.cullingMask = mask;
    return parameters;
}
}

class RendererSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Reports().clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t,
                             int32_t) { Reports().push_back(message); });
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        std::vector<NativeClassRegistration> all(natives, natives + count);
        const NativeClassRegistration added[] = {
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
            {Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass, &Renderer::CleanupClass},
            {MeshRenderer::kClassID, &MeshRenderer::RegisterClassInfo, &MeshRenderer::InitializeClass, nullptr},
            {MeshFilter::kClassID, &MeshFilter::RegisterClassInfo, &MeshFilter::InitializeClass, nullptr},
            {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
            {VisibilityProbe::kClassID, &VisibilityProbe::RegisterClassInfo, &VisibilityProbe::InitializeClass, nullptr},
        };
        all.insert(all.end(), std::begin(added), std::end(added));
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        MessageHandler::Instance().AssignMessageIDs();
        Object::CallInitializeClass();
        MessageHandler::Instance().BuildDispatchTables();
        InitializeManagerClassIDs();

        m_Scene = static_cast<Zentro::Scene*>(Object::Produce(Zentro::Scene::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        ASSERT_NE(m_Scene, nullptr);
        m_Scene->OnLoadedOrCreated(kCreatedAtRuntime);
        SetManagerSlot(kSceneSlot, m_Scene);

        m_Mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        m_Mesh->OnLoadedOrCreated(kCreatedAtRuntime);
        // A unit cube's corners, one triangle list submesh.
        std::vector<Vector3f> corners;
        for (int i = 0; i < 8; ++i)
            corners.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
        ASSERT_TRUE(m_Mesh->SetVertices(corners.data(), corners.size()));
        const uint16_t indices[] = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7};
        ASSERT_TRUE(m_Mesh->SetIndices(indices, 12, 0, kIndicesAre16Bit));
        m_Mesh->RecalculateBounds();
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediately(gameObject);
        m_GameObjects.clear();
        SetManagerSlot(kSceneSlot, nullptr);
        Object::DestroyObject(m_Scene);
        Object::DestroyObject(m_Mesh);
        Object::CleanupAllClasses();
        SetLogMessageHook(nullptr);
    }

    // An active game object at the position with a transform, a filter with the cube, a mesh
    // renderer and a visibility probe.
    MeshRenderer* MakeRenderer(const std::string& name, const Vector3f& position, uint32_t layer = 0)
    {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name.c_str());
        gameObject->SetLayer(layer);
        Add<Transform>(gameObject)->SetPosition(position);
        Add<MeshFilter>(gameObject)->SetSharedMesh(PPtr<Mesh>(m_Mesh));
        MeshRenderer* renderer = Add<MeshRenderer>(gameObject);
        Add<VisibilityProbe>(gameObject);
        gameObject->Activate();
        m_GameObjects.push_back(gameObject);
        return renderer;
    }

    template <class T>
    T* Add(GameObject* gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        component->Reset();
        gameObject->AddComponentInternal(component);
        return component;
    }

    static VisibilityProbe& ProbeOf(Renderer* renderer)
    {
        return *static_cast<VisibilityProbe*>(renderer->GetGameObject()->FindComponentExactClass(VisibilityProbe::kClassID));
    }
    static Transform& TransformOf(Renderer* renderer)
    {
        return *static_cast<Transform*>(renderer->GetGameObject()->FindComponentExactClass(Transform::kClassID));
    }

    // One camera's cull; the number of nodes kept.
    int Cull(const SceneCullingParameters& parameters)
    {
        int kept = 0;
        m_Scene->PrepareForCamera();
        m_Scene->CullScene(parameters, &KeepNode, &kept, nullptr);
        m_Scene->ApplyPendingRemovals();
        return kept;
    }

    // The renderers each scene node holds must name that node.
    void ExpectHandlesConsistent()
    {
        for (int32_t h = 0; h < m_Scene->GetNodeCount(); ++h)
        {
            const BaseRenderer* base = m_Scene->GetNode(h).baseRenderer;
            ASSERT_NE(base, nullptr) << "node " << h;
            EXPECT_EQ(static_cast<const Renderer*>(base)->GetSceneHandle(), h) << "node " << h;
        }
    }

    Zentro::Scene* m_Scene = nullptr;
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(RendererSceneTest, EnabledDisabledAndEnabledAgainInOneFrameRegistersOnce)
{
    MeshRenderer* renderer = MakeRenderer("a", Vector3f(0, 0, 0));
    EXPECT_FALSE(renderer->IsInScene()) << "registration waits for the frame's update";
    EXPECT_TRUE(renderer->IsPendingUpdate());
    renderer->SetEnabled(false);
    renderer->SetEnabled(true);
    renderer->SetEnabled(true);
    Renderer::UpdateAllRenderers();
    EXPECT_EQ(m_Scene->GetNodeCount(), 1);
    EXPECT_EQ(renderer->GetSceneHandle(), 0);
    EXPECT_FALSE(renderer->IsPendingUpdate());
    const AABB bounds = m_Scene->GetBounds(0);
    EXPECT_EQ(bounds.GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));

    // Disabling leaves at once; a deactivated game object leaves too.
    renderer->SetEnabled(false);
    EXPECT_EQ(m_Scene->GetNodeCount(), 0);
    EXPECT_FALSE(renderer->IsInScene());
    renderer->SetEnabled(true);
    Renderer::UpdateAllRenderers();
    EXPECT_EQ(m_Scene->GetNodeCount(), 1);
    renderer->GetGameObject()->MakeInactive(Zentro::kDeactivateByRequest);
    EXPECT_EQ(m_Scene->GetNodeCount(), 0);
}

TEST_F(RendererSceneTest, RemovalWhileLockedStaysPendingAndIsNeverVisible)
{
    MeshRenderer* kept = MakeRenderer("kept", Vector3f(0, 0, 0));
    MeshRenderer* removed = MakeRenderer("removed", Vector3f(1, 0, 0));
    Renderer::UpdateAllRenderers();
    ASSERT_EQ(m_Scene->GetNodeCount(), 2);

    m_Scene->SetLocked(true);
    const int32_t handle = removed->GetSceneHandle();
    removed->SetEnabled(false);
    EXPECT_EQ(m_Scene->GetNodeCount(), 2) << "the node stays while the registry is walked";
    EXPECT_EQ(m_Scene->GetNode(handle).removalPending, 1);
    // A renderer that asks to be added while locked is refused and tries again later.
    MeshRenderer* late = MakeRenderer("late", Vector3f(0, 1, 0));
    Renderer::UpdateAllRenderers();
    EXPECT_FALSE(late->IsInScene());
    m_Scene->SetLocked(false);

    EXPECT_EQ(Cull(BoxFrustum(10)), 1) << "only the kept renderer passes";
    EXPECT_EQ(ProbeOf(kept).trace, std::vector<std::string>{"visible"});
    EXPECT_TRUE(ProbeOf(removed).trace.empty());
    EXPECT_EQ(m_Scene->GetNodeCount(), 1) << "applied after the camera";
    ExpectHandlesConsistent();

    late->SetVisible(true);
    late->SetPendingUpdate(true);
    Renderer::UpdateAllRenderers();
    EXPECT_TRUE(late->IsInScene());
    ExpectHandlesConsistent();
}

TEST_F(RendererSceneTest, SeveralRemovalsLeaveEveryOtherHandleRight)
{
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 8; ++i)
        renderers.push_back(MakeRenderer("r" + std::to_string(i), Vector3f(static_cast<float>(i), 0, 0)));
    Renderer::UpdateAllRenderers();
    ASSERT_EQ(m_Scene->GetNodeCount(), 8);

    // Locked: removals of 1, 7, 3 and 6 wait and run from the highest handle down.
    m_Scene->SetLocked(true);
    for (int i : {1, 7, 3, 6})
        renderers[static_cast<size_t>(i)]->SetEnabled(false);
    m_Scene->SetLocked(false);
    m_Scene->ApplyPendingRemovals();
    EXPECT_EQ(m_Scene->GetNodeCount(), 4);
    ExpectHandlesConsistent();
    for (int i : {0, 2, 4, 5})
        EXPECT_TRUE(renderers[static_cast<size_t>(i)]->IsInScene()) << i;

    // Unlocked: the last handle moves nothing; another handle takes the last node in.
    MeshRenderer* last = static_cast<MeshRenderer*>(m_Scene->GetNode(3).baseRenderer);
    last->SetEnabled(false);
    EXPECT_EQ(m_Scene->GetNodeCount(), 3);
    ExpectHandlesConsistent();
    static_cast<MeshRenderer*>(m_Scene->GetNode(0).baseRenderer)->SetEnabled(false);
    EXPECT_EQ(m_Scene->GetNodeCount(), 2);
    ExpectHandlesConsistent();

    Reports().clear();
    EXPECT_EQ(m_Scene->RemoveRenderer(5), nullptr);
    EXPECT_EQ(Reports(), std::vector<std::string>{"Invalid SceneHandle"});
}

TEST_F(RendererSceneTest, OneBecameVisibleForTwoCamerasAndBecameInvisibleAtTheSecondFrameAfter)
{
    MeshRenderer* renderer = MakeRenderer("seen", Vector3f(0, 0, 0));
    Renderer::UpdateAllRenderers();
    VisibilityProbe& probe = ProbeOf(renderer);

    // Frame 1: two cameras see it.
    m_Scene->NotifyBecameInvisible();
    EXPECT_EQ(Cull(BoxFrustum(10)), 1);
    EXPECT_EQ(Cull(BoxFrustum(10)), 1);
    EXPECT_EQ(probe.trace, std::vector<std::string>{"visible"});
    EXPECT_TRUE(renderer->IsVisibleInScene());

    // Frame 2: seen again; nothing new.
    m_Scene->NotifyBecameInvisible();
    Cull(BoxFrustum(10));
    EXPECT_EQ(probe.trace.size(), 1u);

    // Frame 3: the camera looks elsewhere; the message comes at the start of frame 4.
    m_Scene->NotifyBecameInvisible();
    EXPECT_EQ(Cull(BoxFrustum(0.1f, 0)), 0);
    TransformOf(renderer).SetPosition(Vector3f(50, 0, 0));
    EXPECT_EQ(Cull(BoxFrustum(10)), 0) << "moved out: the box is read again before the cull";
    EXPECT_EQ(probe.trace.size(), 1u);
    m_Scene->NotifyBecameInvisible();
    EXPECT_EQ(probe.trace, (std::vector<std::string>{"visible", "invisible"}));
    EXPECT_FALSE(renderer->IsVisibleInScene());
    m_Scene->NotifyBecameInvisible();
    EXPECT_EQ(probe.trace.size(), 2u);

    // A visible renderer that leaves the registry is told at once.
    TransformOf(renderer).SetPosition(Vector3f(0, 0, 0));
    Cull(BoxFrustum(10));
    EXPECT_EQ(probe.trace.size(), 3u);
    renderer->SetEnabled(false);
    EXPECT_EQ(probe.trace.back(), "invisible");
}

TEST_F(RendererSceneTest, LayerMaskAndLayersOf32OrMore)
{
    MeshRenderer* onLayer5 = MakeRenderer("five", Vector3f(0, 0, 0), 5);
    Renderer::UpdateAllRenderers();
    const struct
    {
        uint32_t mask;
        int32_t nodeLayer;
        int expected;
    } rows[] = {
        {0xFFFFFFFFu, 5, 1}, {1u << 5, 5, 1}, {~(1u << 5), 5, 0}, {0xFFFFFFFFu, 32, 0}, {0xFFFFFFFFu, 40, 0},
        {0xFFFFFFFFu, -1, 0},
    };
    for (const auto& row : rows)
    {
        m_Scene->GetNode(onLayer5->GetSceneHandle()).layer = row.nodeLayer;
        EXPECT_EQ(Cull(BoxFrustum(10, row.mask)), row.expected) << "mask " << row.mask << " layer " << row.nodeLayer;
    }
    // A layer change reaches the node.
    onLayer5->GetGameObject()->SetLayer(7);
    EXPECT_EQ(m_Scene->GetNode(onLayer5->GetSceneHandle()).layer, 7);
}

TEST_F(RendererSceneTest, LayerDistanceReplacesTheFarPlane)
{
    MakeRenderer("near", Vector3f(0, 0, 2));
    MakeRenderer("far", Vector3f(0, 0, 8));
    Renderer::UpdateAllRenderers();
    // Looking down +z from the origin: the far plane faces -z, the layer's distance moves it to 5.
    SceneCullingParameters parameters = BoxFrustum(10);
    parameters.cullingPlanes[5] = Plane(Vector3f(0, 0, -1), 10);
    parameters.layerCull = 1;
    parameters.layerFarCullDistances[0] = 5;
    EXPECT_EQ(Cull(parameters), 1);
    parameters.layerFarCullDistances[0] = 9;
    EXPECT_EQ(Cull(parameters), 2);
}

TEST_F(RendererSceneTest, LightmapIndexStoresAByte)
{
    MeshRenderer* renderer = MakeRenderer("lit", Vector3f(0, 0, 0));
    const struct
    {
        int32_t set;
        int32_t read;
        bool lightmapped;
        bool error;
    } rows[] = {{-1, -1, false, false}, {0, 0, true, false}, {253, 253, true, false}, {254, 254, false, false},
                {255, -1, false, false}, {300, -1, false, true}, {-2, -1, false, true}};
    for (const auto& row : rows)
    {
        Reports().clear();
        renderer->SetLightmapIndex(row.set);
        EXPECT_EQ(renderer->GetLightmapIndex(), row.read) << row.set;
        EXPECT_EQ(renderer->IsLightmapped(), row.lightmapped) << row.set;
        EXPECT_EQ(Reports(), row.error ? std::vector<std::string>{"Lightmap index must be less than 256"}
                                       : std::vector<std::string>{})
            << row.set;
    }
}

TEST_F(RendererSceneTest, GameObjectBoundsAreInTheObjectsOwnSpace)
{
    MeshRenderer* renderer = MakeRenderer("scaled", Vector3f(10, 20, 30));
    TransformOf(renderer).SetLocalScale(Vector3f(2, 3, 4));
    AABB bounds;
    ASSERT_TRUE(GetGameObjectBounds(*renderer->GetGameObject(), bounds));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(bounds.GetCenter()[i], 0.0f, 1e-5f);
        EXPECT_NEAR(bounds.GetExtent()[i], 0.5f, 1e-5f);
    }
    // The world box is scaled and moved.
    const AABB world = renderer->GetWorldAABB();
    EXPECT_NEAR(world.GetCenter().x, 10.0f, 1e-4f);
    EXPECT_NEAR(world.GetExtent().z, 2.0f, 1e-5f);

    // A disabled renderer still gives its bounds; without a renderer the filter's mesh does.
    renderer->SetEnabled(false);
    EXPECT_TRUE(GetGameObjectBounds(*renderer->GetGameObject(), bounds));
    auto* bare = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    bare->Reset();
    Add<Transform>(bare);
    m_GameObjects.push_back(bare);
    EXPECT_FALSE(GetGameObjectBounds(*bare, bounds));
    EXPECT_EQ(bounds, AABB::zero);
    Add<MeshFilter>(bare)->SetSharedMesh(PPtr<Mesh>(m_Mesh));
    EXPECT_TRUE(GetGameObjectBounds(*bare, bounds));
    EXPECT_EQ(bounds, m_Mesh->GetLocalAABB());
}

TEST_F(RendererSceneTest, MeshRendererAddedAfterItsFilterReceivesTheMesh)
{
    auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    gameObject->Reset();
    Add<Transform>(gameObject);
    Add<MeshFilter>(gameObject)->SetSharedMesh(PPtr<Mesh>(m_Mesh));
    m_GameObjects.push_back(gameObject);
    gameObject->Activate();
    MeshRenderer* renderer = Add<MeshRenderer>(gameObject);
    MessageData data;
    renderer->SendMessage(kOnDidAddComponent, data);
    EXPECT_EQ(renderer->GetCachedMesh(), m_Mesh);
    EXPECT_EQ(renderer->GetMaterialCount(), 1) << "a renderer added starts with one material slot";
}

TEST_F(RendererSceneTest, NonUniformScaleDrawsAPrivateCopyKeptWithin1e5AndFreedAtUnitScale)
{
    MeshRenderer* renderer = MakeRenderer("stretched", Vector3f(0, 0, 0));
    EXPECT_EQ(renderer->GetMeshUsedForRendering(), m_Mesh);
    TransformOf(renderer).SetLocalScale(Vector3f(1, 2, 1));
    Mesh* copy = renderer->GetMeshUsedForRendering();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, m_Mesh);
    const int32_t copyID = copy->GetInstanceID();
    // The copy's vertices carry the scale.
    const VertexData& data = copy->GetVertexData();
    const auto* bytes = static_cast<const uint8_t*>(data.GetChannelPointer(kShaderChannelVertex));
    ASSERT_NE(bytes, nullptr);
    for (uint32_t i = 0; i < copy->GetVertexCount(); ++i)
    {
        const auto* vertex = reinterpret_cast<const Vector3f*>(bytes + i * data.GetChannelStride(kShaderChannelVertex));
        EXPECT_NEAR(std::abs(vertex->y), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(std::abs(vertex->x), 0.5f, 1e-5f) << i;
    }

    TransformOf(renderer).SetLocalScale(Vector3f(1, 2.000001f, 1));
    EXPECT_EQ(renderer->GetMeshUsedForRendering(), copy) << "within 1e-5 the copy is kept";
    EXPECT_EQ(copy->GetInstanceID(), copyID);
    TransformOf(renderer).SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_EQ(renderer->GetMeshUsedForRendering(), m_Mesh);
    EXPECT_FALSE(renderer->HasScaledCopy());
    EXPECT_EQ(InstanceIDToObject(copyID), nullptr) << "the copy is destroyed";
}

TEST_F(RendererSceneTest, SubMeshIndexIsClampedAndAMeshWithoutSubMeshesDrawsNothing)
{
    const struct
    {
        int32_t index;
        bool found;
    } rows[] = {{0, true}, {1, true}, {100, true}, {-1, false}};
    for (const auto& row : rows)
        EXPECT_EQ(GetSubMeshClamped(*m_Mesh, row.index) != nullptr, row.found) << row.index;
    EXPECT_EQ(GetSubMeshClamped(*m_Mesh, 100), &m_Mesh->GetSubMeshes()[0]);
    Mesh* empty = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    empty->OnLoadedOrCreated(kCreatedAtRuntime);
    ASSERT_TRUE(empty->SetSubMeshCount(0));
    EXPECT_EQ(GetSubMeshClamped(*empty, 0), nullptr);
    Object::DestroyObject(empty);
}

namespace
{
CullingParameters CameraCulling(float h, uint32_t mask = 0xFFFFFFFFu)
{
    CullingParameters parameters;
    static_cast<SceneCullingParameters&>(parameters) = BoxFrustum(h, mask);
    return parameters;
}
}

TEST_F(RendererSceneTest, CullerSendsWillRenderOncePerCameraAndCopiesTheTransformInfo)
{
    MeshRenderer* asking = MakeRenderer("asking", Vector3f(1, 0, 0));
    MeshRenderer* quiet = MakeRenderer("quiet", Vector3f(-1, 0, 0));
    ProbeOf(asking).wantsWillRender = true;
    asking->GetGameObject()->UpdateSupportedMessages();
    Renderer::UpdateAllRenderers();
    ASSERT_EQ(m_Scene->GetNode(asking->GetSceneHandle()).needsWillRender, 1);

    // The lists outlive the cullers, whose destructors flush (clear) the list they last filled.
    VisibleNodes visibleFirst;
    VisibleNodes visibleSecond;
    Culler first;
    Culler second;
    first.Cull(CameraCulling(10), visibleFirst);
    second.Cull(CameraCulling(10), visibleSecond);
    EXPECT_EQ(visibleFirst.size(), 2u);
    EXPECT_EQ(visibleSecond.size(), 2u);
    EXPECT_EQ(ProbeOf(asking).trace, (std::vector<std::string>{"visible", "will-render", "will-render"}))
        << "became-visible comes inside the first cull, before the culler's callbacks";
    EXPECT_EQ(ProbeOf(quiet).trace, std::vector<std::string>{"visible"});
    for (const VisibleNode& node : visibleFirst)
    {
        const TransformInfo& info = node.renderer->GetCachedTransformInfo();
        EXPECT_EQ(node.worldAABB, info.worldAABB);
        EXPECT_EQ(node.worldMatrix.GetPosition(), info.worldMatrix.GetPosition());
        EXPECT_FLOAT_EQ(node.lodFade, 0.999f);
    }

    // Culling mask 0: nothing is culled or sent.
    ProbeOf(asking).trace.clear();
    first.Cull(CameraCulling(10, 0), visibleFirst);
    EXPECT_TRUE(visibleFirst.empty());
    EXPECT_TRUE(ProbeOf(asking).trace.empty());
}

TEST_F(RendererSceneTest, DisablingInWillRenderLeavesTheRunningCullAndRecursionIsRefused)
{
    MeshRenderer* asking = MakeRenderer("asking", Vector3f(1, 0, 0));
    MeshRenderer* other = MakeRenderer("other", Vector3f(-1, 0, 0));
    ProbeOf(asking).wantsWillRender = true;
    asking->GetGameObject()->UpdateSupportedMessages();
    Renderer::UpdateAllRenderers();

    VisibleNodes visible;
    VisibleNodes inner;
    Culler culler;
    ProbeOf(asking).onWillRender = [&] {
        other->SetEnabled(false);
        culler.Cull(CameraCulling(10), inner);
    };
    Reports().clear();
    culler.Cull(CameraCulling(10), visible);
    EXPECT_EQ(visible.size(), 2u) << "the cull in progress keeps what it found";
    EXPECT_TRUE(inner.empty());
    EXPECT_EQ(Reports(), std::vector<std::string>{"Recursive culling with the same camera is not possible"});
    EXPECT_EQ(m_Scene->GetNodeCount(), 2) << "the removal waits for the camera's end";
    m_Scene->ApplyPendingRemovals();
    EXPECT_EQ(m_Scene->GetNodeCount(), 1);
    EXPECT_FALSE(other->IsInScene());
    EXPECT_EQ(GetRenderingDepth(), 0);

    // Flushing while a camera renders names the fault and empties the list anyway.
    Reports().clear();
    RaiseRenderingDepth(true);
    FlushAllCullers();
    RaiseRenderingDepth(false);
    EXPECT_TRUE(visible.empty());
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().front(),
              "Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?");
}
