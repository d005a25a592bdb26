// Renderers in the level's registry: registration through the pending-update list, removals while
// the registry is locked, the became-visible and became-invisible bookkeeping over frames and
// cameras, the layer mask, lightmap indices, bounds in the game object's space, and the mesh
// renderer's mesh and scaled copy. The player's classes, a scene in slot 18, meshes made in memory.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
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
#include <algorithm>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Utilities/LogAssert.h"
#include "FakeOcclusionKit.h"
#include "support/EngineClasses.h"
#include "support/RecordingGfxDevice.h"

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
    // Run inside OnWillRenderObject, OnBecameVisible and OnBecameInvisible; each is copied before
    // it runs, so that it may destroy the probe.
    std::function<void()> onWillRender;
    std::function<void()> onVisible;
    std::function<void()> onInvisible;

    static void Run(std::function<void()> hook)
    {
        if (hook)
            hook();
    }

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
            [](Object* receiver, int32_t, MessageData*) {
                auto* probe = static_cast<VisibilityProbe*>(receiver);
                probe->trace.push_back("visible");
                Run(probe->onVisible);
            },
            0);
        MessageHandler::Instance().AddClassHandler(
            kClassID, kOnBecameInvisible,
            [](Object* receiver, int32_t, MessageData*) {
                auto* probe = static_cast<VisibilityProbe*>(receiver);
                probe->trace.push_back("invisible");
                Run(probe->onInvisible);
            },
            0);
        MessageHandler::Instance().AddClassHandler(
            kClassID, kOnWillRenderObject,
            [](Object* receiver, int32_t, MessageData*) {
                auto* probe = static_cast<VisibilityProbe*>(receiver);
                probe->trace.push_back("will-render");
                Run(probe->onWillRender);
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
        StartClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
            {Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass, &Renderer::CleanupClass},
            {MeshRenderer::kClassID, &MeshRenderer::RegisterClassInfo, &MeshRenderer::InitializeClass, nullptr},
            {MeshFilter::kClassID, &MeshFilter::RegisterClassInfo, &MeshFilter::InitializeClass, nullptr},
            {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
            {VisibilityProbe::kClassID, &VisibilityProbe::RegisterClassInfo, &VisibilityProbe::InitializeClass, nullptr},
        });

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

// A prefab kept in an asset file is loaded with its game object flagged active, as it was saved:
// its renderers stay out of the scene whatever wakes or enables them (a match drew the soldier
// prefab it had loaded at the world's origin), while its copies in the scene are drawn.
TEST_F(RendererSceneTest, ARendererOfAnAssetIsNeverDrawnButItsCopyIs)
{
    MeshRenderer* stored = MakeRenderer("stored", Vector3f(0, 0, 0));
    MeshRenderer* copy = MakeRenderer("copy", Vector3f(2, 0, 0));
    Object::SetPersistent(stored, true);
    Renderer::UpdateAllRenderers();
    EXPECT_FALSE(stored->IsInScene());
    EXPECT_TRUE(copy->IsInScene());
    stored->OnLoadedOrCreated(kLoadedFromFile);
    stored->SetEnabled(false);
    stored->SetEnabled(true);
    Renderer::UpdateAllRenderers();
    EXPECT_FALSE(stored->IsInScene());
    EXPECT_EQ(m_Scene->GetNodeCount(), 1);
    Object::SetPersistent(stored, false);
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


// Every plane of the ten counts, not only a camera's six: plane p rejects renderer p alone, so each
// count from 0 to 10 keeps exactly the renderers from that count on and the centre one, as the
// box-against-planes test of each node's box says. A box touching a plane from outside (distance
// plus reach exactly 0) is kept; one float further out it is not.
TEST_F(RendererSceneTest, EachOfUpToTenPlanesRejectsWhatTheBoxTestRejects)
{
    // Distinct directions of squared length 9, mixed signs on every axis.
    const Vector3f directions[10] = {{1, 2, 2},  {-2, 1, 2},  {2, -2, 1}, {-1, -2, 2}, {2, 2, -1},
                                     {-2, -1, -2}, {3, 0, 0}, {0, -3, 0}, {1, -2, -2}, {-2, 2, -1}};
    for (int p = 0; p < 10; ++p)
        MakeRenderer("r" + std::to_string(p), directions[p] * 10.0f);
    MakeRenderer("centre", Vector3f(0, 0, 0));
    Renderer::UpdateAllRenderers();

    auto culled = [&](const SceneCullingParameters& parameters) {
        std::vector<std::string> names;
        m_Scene->CullScene(
            parameters,
            [](void* list, const SceneNode& node, const AABB&) {
                static_cast<std::vector<std::string>*>(list)->push_back(
                    static_cast<Renderer*>(node.baseRenderer)->GetGameObject()->GetName());
                return true;
            },
            &names, nullptr);
        std::sort(names.begin(), names.end());
        return names;
    };
    auto boxTest = [&](const SceneCullingParameters& parameters) {
        std::vector<std::string> names;
        for (int32_t h = 0; h < m_Scene->GetNodeCount(); ++h)
            if (IntersectAABBPlanes(m_Scene->GetBounds(h), parameters.cullingPlanes, parameters.cullingPlaneCount))
                names.push_back(static_cast<Renderer*>(m_Scene->GetNode(h).baseRenderer)->GetGameObject()->GetName());
        std::sort(names.begin(), names.end());
        return names;
    };

    // Facing the centre, with renderer p's whole box 1.5 * (|x| + |y| + |z|) beyond it; every other
    // renderer and the centre are well inside.
    SceneCullingParameters parameters;
    for (int p = 0; p < 10; ++p)
    {
        const Vector3f& u = directions[p];
        parameters.cullingPlanes[p] = Plane(-u, 10.0f * Dot(u, u) - 2.0f * (Abs(u.x) + Abs(u.y) + Abs(u.z)));
    }
    for (int count = 0; count <= 10; ++count)
    {
        parameters.cullingPlaneCount = count;
        std::vector<std::string> expected = {"centre"};
        for (int p = count; p < 10; ++p)
            expected.push_back("r" + std::to_string(p));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(culled(parameters), expected) << count << " planes";
        EXPECT_EQ(boxTest(parameters), expected) << count << " planes";
    }

    // The centre's unit box reaches 0.5 along each axis either way: a plane facing away from the
    // centre at -0.5 touches it, with any axis and sign in any lane.
    const Vector3f outward[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int lane = 0; lane < 10; ++lane)
        for (const Vector3f& normal : outward)
        {
            SCOPED_TRACE("lane " + std::to_string(lane) + " normal (" + std::to_string(normal.x) + ", " +
                         std::to_string(normal.y) + ", " + std::to_string(normal.z) + ")");
            SceneCullingParameters touching = BoxFrustum(100);
            for (int p = 6; p < 10; ++p)
                touching.cullingPlanes[p] = Plane(Vector3f(0, 0, 1), 100);
            touching.cullingPlaneCount = 10;
            touching.cullingPlanes[lane] = Plane(normal, -0.5f);
            const std::vector<std::string> keptTouching = culled(touching);
            EXPECT_TRUE(std::binary_search(keptTouching.begin(), keptTouching.end(), "centre"));
            EXPECT_EQ(keptTouching, boxTest(touching));
            touching.cullingPlanes[lane].d = std::nextafter(-0.5f, -1.0f);
            const std::vector<std::string> keptBeyond = culled(touching);
            EXPECT_FALSE(std::binary_search(keptBeyond.begin(), keptBeyond.end(), "centre"));
            EXPECT_EQ(keptBeyond, boxTest(touching));
        }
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

// Scripts destroy renderers inside the cull's callbacks, their own or another's, the whole game
// object or only the renderer: no culler list keeps the freed renderer (the sanitizer build reads
// freed memory otherwise), the cull goes on with the others, and the registry drops the node after.
TEST_F(RendererSceneTest, RenderersDestroyedInsideTheCullLeaveEveryCullerList)
{
    enum Callback { kWillRender, kBecameVisible };
    const struct
    {
        const char* name;
        Callback callback;
        bool other;       // the callback of the first renderer destroys the second
        bool gameObject;  // the game object, or only its renderer
    } cases[] = {
        {"own game object in OnWillRenderObject", kWillRender, false, true},
        {"another's game object in OnWillRenderObject", kWillRender, true, true},
        {"another's renderer in OnWillRenderObject", kWillRender, true, false},
        {"own game object in OnBecameVisible", kBecameVisible, false, true},
        {"another's game object in OnBecameVisible", kBecameVisible, true, true},
        {"own renderer in OnBecameVisible", kBecameVisible, false, false},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        MeshRenderer* first = MakeRenderer("first", Vector3f(1, 0, 0));
        MeshRenderer* second = MakeRenderer("second", Vector3f(-1, 0, 0));
        MeshRenderer* third = MakeRenderer("third", Vector3f(0, 1, 0));
        for (MeshRenderer* renderer : {first, second, third})
        {
            ProbeOf(renderer).wantsWillRender = true;
            renderer->GetGameObject()->UpdateSupportedMessages();
        }
        Renderer::UpdateAllRenderers();
        MeshRenderer* victim = row.other ? second : first;
        GameObject* victimObject = victim->GetGameObject();
        auto destroy = [&, victim, victimObject] {
            if (row.gameObject)
            {
                m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), victimObject));
                DestroyObjectImmediately(victimObject);
            }
            else
                DestroyObjectImmediately(victim);
        };
        // Another camera's list from an earlier cull names the victim too.
        VisibleNodes earlier;
        Culler other;
        other.Cull(CameraCulling(10), earlier);
        ASSERT_EQ(earlier.size(), 3u);
        m_Scene->ClearVisibility();   // the next cull tells every renderer it became visible again
        (row.callback == kWillRender ? ProbeOf(first).onWillRender : ProbeOf(first).onVisible) = destroy;

        VisibleNodes visible;
        Culler culler;
        culler.Cull(CameraCulling(10), visible);
        int drawn = 0;
        for (const VisibleNode& node : visible)
            if (node.renderer != nullptr)
            {
                EXPECT_NE(node.renderer, static_cast<BaseRenderer*>(victim));
                EXPECT_EQ(node.worldAABB, node.renderer->GetCachedTransformInfo().worldAABB);
                ++drawn;
            }
        for (const VisibleNode& node : earlier)
            EXPECT_NE(node.renderer, static_cast<BaseRenderer*>(victim));
        EXPECT_EQ(ProbeOf(third).trace, (std::vector<std::string>{"visible", "will-render", "visible", "will-render"}))
            << "the renderers after the destroyed one are still told";
        EXPECT_EQ(drawn, 2) << "the two renderers left are drawn";
        EXPECT_EQ(GetRenderingDepth(), 0);
        m_Scene->ApplyPendingRemovals();
        EXPECT_EQ(m_Scene->GetNodeCount(), 2);
        ExpectHandlesConsistent();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediately(gameObject);
        m_GameObjects.clear();
    }
}

// Twenty renderers in a row, seen by windows over the row frame by frame: each frame's messages
// go to exactly the renderers that entered or left the view, wherever they sit among the others.
TEST_F(RendererSceneTest, ManyRenderersAreToldWhenTheyEnterAndLeaveTheView)
{
    constexpr int kCount = 20;
    for (int i = 0; i < kCount; ++i)
        MakeRenderer("r" + std::to_string(i), Vector3f(3.0f * static_cast<float>(i), 0, 0));
    Renderer::UpdateAllRenderers();
    // The window of each frame: the renderers first to last (first > last: none).
    const struct
    {
        int first, last;
    } frames[] = {{0, 19}, {5, 14}, {0, 9}, {20, 0}, {18, 19}, {20, 0}, {20, 0}};
    auto seen = [&](int frame, int i) { return frame >= 0 && frames[frame].first <= i && i <= frames[frame].last; };
    for (int f = 0; f < static_cast<int>(std::size(frames)); ++f)
    {
        SCOPED_TRACE("frame " + std::to_string(f));
        // Became-visible in the first frame of a run of frames that see it; became-invisible at
        // the start of the second frame after its last.
        std::vector<std::string> expected;
        for (int i = 0; i < kCount; ++i)
        {
            if (seen(f - 2, i) && !seen(f - 1, i))
                expected.push_back("r" + std::to_string(i) + " invisible");
            if (seen(f, i) && !seen(f - 1, i))
                expected.push_back("r" + std::to_string(i) + " visible");
        }
        for (int32_t h = 0; h < m_Scene->GetNodeCount(); ++h)
            ProbeOf(static_cast<Renderer*>(m_Scene->GetNode(h).baseRenderer)).trace.clear();

        m_Scene->NotifyBecameInvisible();
        // The cubes from first to last along x (3 apart, half size 0.5), no others.
        SceneCullingParameters window = BoxFrustum(10);
        window.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 1.0f - 3.0f * static_cast<float>(frames[f].first));
        window.cullingPlanes[1] = Plane(Vector3f(-1, 0, 0), 3.0f * static_cast<float>(frames[f].last) + 1.0f);
        EXPECT_EQ(Cull(window), std::max(0, frames[f].last - frames[f].first + 1));

        std::vector<std::string> told;
        for (int32_t h = 0; h < m_Scene->GetNodeCount(); ++h)
        {
            auto* renderer = static_cast<Renderer*>(m_Scene->GetNode(h).baseRenderer);
            for (const std::string& message : ProbeOf(renderer).trace)
                told.push_back(std::string(renderer->GetGameObject()->GetName()) + " " + message);
        }
        std::sort(expected.begin(), expected.end());
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, expected);
    }
}

// A became-invisible callback that destroys a renderer the walk already passed: every other
// renderer is told exactly once, none again in the next frame.
TEST_F(RendererSceneTest, ARendererDestroyedInOnBecameInvisibleLeavesTheOthersToldOnce)
{
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 4; ++i)
        renderers.push_back(MakeRenderer("r" + std::to_string(i), Vector3f(static_cast<float>(i), 0, 0)));
    Renderer::UpdateAllRenderers();
    // In node order: the third node's callback destroys the first node's renderer, which the walk
    // passed, and the last node would move into its place.
    for (int32_t h = 0; h < 4; ++h)
        renderers[static_cast<size_t>(h)] = static_cast<MeshRenderer*>(m_Scene->GetNode(h).baseRenderer);
    GameObject* first = renderers[0]->GetGameObject();
    ProbeOf(renderers[2]).onInvisible = [&] {
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), first));
        DestroyObjectImmediately(first);
    };

    m_Scene->NotifyBecameInvisible();
    EXPECT_EQ(Cull(BoxFrustum(10)), 4);
    m_Scene->NotifyBecameInvisible();
    EXPECT_EQ(Cull(BoxFrustum(0.1f, 0)), 0);
    // The walk that destroys r0 tells every other renderer in this frame, and none again after.
    for (int frame = 0; frame < 2; ++frame)
    {
        m_Scene->NotifyBecameInvisible();
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(ProbeOf(renderers[static_cast<size_t>(i)]).trace, (std::vector<std::string>{"visible", "invisible"}))
                << "r" << i << " after frame " << frame;
        EXPECT_EQ(m_Scene->GetNodeCount(), 3);
        ExpectHandlesConsistent();
    }
}

// The occlusion slots of the registry with the test kit installed: renderers named by the data's
// occlusion objects, in their order, with the other renderers after them.
class OcclusionSceneTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        Occlusion::SetKit(&m_Kit);
    }
    void TearDown() override
    {
        RendererSceneTest::TearDown();
        EXPECT_EQ(m_Kit.liveData, 0) << "the scene releases its data";
        EXPECT_EQ(m_Kit.liveQueries, 0) << "and its query";
        Occlusion::SetKit(nullptr);
    }

    // Names of the renderers in node order, "-" for an empty slot; checks every renderer's handle.
    std::vector<std::string> Nodes()
    {
        std::vector<std::string> names;
        for (int32_t h = 0; h < m_Scene->GetNodeCount(); ++h)
        {
            const auto* renderer = static_cast<const Renderer*>(m_Scene->GetNode(h).baseRenderer);
            names.push_back(renderer != nullptr ? renderer->GetGameObject()->GetName() : "-");
            if (renderer != nullptr)
            {
                EXPECT_EQ(renderer->GetSceneHandle(), h) << names.back();
            }
            if (h < m_Scene->GetOcclusionObjectCount())
                EXPECT_EQ(m_Scene->GetNode(h).occlusionIndex, h) << "node " << h;
            else
                EXPECT_EQ(m_Scene->GetNode(h).occlusionIndex, -1) << "node " << h;
        }
        return names;
    }

    // The names of the renderers the cull kept, in the order the scene found them.
    std::vector<std::string> Culled(const SceneCullingParameters& parameters)
    {
        std::vector<std::string> names;
        m_Scene->PrepareForCamera();
        m_Scene->CullScene(
            parameters,
            [](void* out, const SceneNode& node, const AABB&) {
                static_cast<std::vector<std::string>*>(out)->push_back(
                    static_cast<const Renderer*>(node.baseRenderer)->GetGameObject()->GetName());
                return true;
            },
            &names, nullptr);
        m_Scene->ApplyPendingRemovals();
        return names;
    }

    void Load(const FakeOcclusionLayout& layout)
    {
        const std::vector<uint8_t> bytes = layout.Bytes();
        m_Scene->SetOcclusionBytes(bytes.data(), bytes.size());
        ASSERT_NE(m_Scene->GetOcclusionData(), nullptr);
    }

    FakeOcclusionKit m_Kit;
};

TEST_F(OcclusionSceneTest, OcclusionObjectsTakeTheirSlotsByCycleSortAndTheQueryDecides)
{
    std::vector<MeshRenderer*> r;
    for (int i = 0; i < 4; ++i)
        r.push_back(MakeRenderer("r" + std::to_string(i), Vector3f(static_cast<float>(i), 0, 0)));
    Renderer::UpdateAllRenderers();
    // The pending-update list registers the last made first.
    ASSERT_EQ(Nodes(), (std::vector<std::string>{"r3", "r2", "r1", "r0"}));

    // Objects 0-3 stand for r2, r0, a missing renderer and r3 (user IDs index the objects array,
    // whose third entry is a game object, not a renderer); r1 has no object.
    auto& objects = m_Scene->GetPVSObjects();
    objects = {PPtr<Object>(r[2]), PPtr<Object>(r[0]), PPtr<Object>(r[1]->GetGameObject()), PPtr<Object>(r[3])};
    FakeOcclusionLayout layout;
    layout.objectUserIDs = {0, 1, 2, 3};
    // The kit lists up to the list's capacity (one entry per object), here one index outside the
    // data, which the scene skips.
    layout.listed = {3, 9, 1, 0, 2};
    Load(layout);
    m_Scene->PrepareForCamera();
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"r2", "r0", "-", "r3", "r1"}));
    EXPECT_TRUE(m_Scene->HasOcclusionQuery());

    // Not final: listed objects still take the frustum test; r1 outside the data takes the box
    // test of the query's work memory (the wall at 10 passes it).
    TransformOf(r[3]).SetPosition(Vector3f(30, 0, 0));
    Renderer::UpdateAllRenderers();
    EXPECT_EQ(Culled(BoxFrustum(10)), (std::vector<std::string>{"r0", "r2", "r1"}));
    EXPECT_EQ(m_Kit.queries, 1);
    EXPECT_TRUE(m_Kit.memoryAttachedDuringQuery);
    EXPECT_EQ(m_Kit.lastMode, 1u) << "the stored query mode";
    EXPECT_EQ(m_Kit.lastCapacity, 4) << "one entry per occlusion object";
    EXPECT_EQ(m_Kit.boxTests, 1);
    // A camera that does not use occlusion culls by frustum alone.
    SceneCullingParameters frustumOnly = BoxFrustum(10);
    frustumOnly.useOcclusion = false;
    EXPECT_EQ(Culled(frustumOnly), (std::vector<std::string>{"r2", "r0", "r1"}));
    EXPECT_EQ(m_Kit.queries, 1);

    // A final result is taken as it is; the wall now hides r1 (its box starts at x 0.5).
    layout.resultFinal = true;
    layout.wallX = 0.0f;
    Load(layout);
    EXPECT_EQ(Culled(BoxFrustum(10)), (std::vector<std::string>{"r3", "r0", "r2"}));
}

TEST_F(OcclusionSceneTest, OcclusionSlotsStayInPlaceThroughRemovalsAndPendingRemovals)
{
    std::vector<MeshRenderer*> r;
    for (int i = 0; i < 4; ++i)
        r.push_back(MakeRenderer("r" + std::to_string(i), Vector3f(static_cast<float>(i), 0, 0)));
    Renderer::UpdateAllRenderers();
    m_Scene->GetPVSObjects() = {PPtr<Object>(r[0]), PPtr<Object>(r[1])};
    FakeOcclusionLayout layout;
    layout.objectUserIDs = {1, 0};
    layout.listed = {0, 1};
    layout.resultFinal = true;
    Load(layout);
    m_Scene->PrepareForCamera();
    ASSERT_EQ(Nodes(), (std::vector<std::string>{"r1", "r0", "r3", "r2"}));

    // A slot's renderer leaves: the slot stays, empty; a dynamic node moves as usual.
    r[1]->SetEnabled(false);
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"-", "r0", "r3", "r2"}));
    r[2]->SetEnabled(false);
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"-", "r0", "r3"}));
    // Enabled again, it joins at the end as a renderer outside the occlusion data.
    r[1]->SetEnabled(true);
    Renderer::UpdateAllRenderers();
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"-", "r0", "r3", "r1"}));

    // While locked the removal of a slot waits, the node is never reported, and then empties.
    m_Scene->SetLocked(true);
    r[0]->SetEnabled(false);
    m_Scene->SetLocked(false);
    EXPECT_EQ(m_Scene->GetNode(1).removalPending, 1);
    EXPECT_EQ(Culled(BoxFrustum(10)), (std::vector<std::string>{"r3", "r1"}));
    EXPECT_TRUE(ProbeOf(r[0]).trace.empty());
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"-", "-", "r3", "r1"}));

    // A rebuild drops the empty slots and sorts again: object 0 (user 1) is r1, object 1 is gone.
    Load(layout);
    m_Scene->PrepareForCamera();
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"r1", "-", "r3"}));
}

TEST_F(OcclusionSceneTest, ARendererNamedByTwoObjectsLeavesTheLaterOneAFreshNode)
{
    MeshRenderer* only = MakeRenderer("only", Vector3f(0, 0, 0));
    MakeRenderer("other", Vector3f(1, 0, 0));
    Renderer::UpdateAllRenderers();
    m_Scene->GetPVSObjects() = {PPtr<Object>(only)};
    FakeOcclusionLayout layout;
    // Three objects, all naming the same renderer: two nodes would be left for three objects.
    layout.objectUserIDs = {0, 0, 0};
    layout.listed = {0, 1, 2};
    layout.resultFinal = true;
    Load(layout);
    m_Scene->PrepareForCamera();
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"only", "-", "-", "other"}));
    EXPECT_EQ(Culled(BoxFrustum(10)), (std::vector<std::string>{"only", "other"}));
    EXPECT_EQ(ProbeOf(only).trace, std::vector<std::string>{"visible"});
}

TEST_F(OcclusionSceneTest, OcclusionBytesFromAFileGoToTheKitAndTheStandInRejectsThem)
{
    FakeOcclusionLayout layout;
    layout.objectUserIDs = {0, 1};
    layout.gateUserIDs = {2, 3, 4};
    layout.listed = {1};
    const std::vector<uint8_t> good = layout.Bytes();

    // Written from the kit's copy and read back through the scene's read pass.
    Load(layout);
    m_Scene->GetPVSPortals() = {PPtr<Object>(), PPtr<Object>(), PPtr<Object>()};
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    {
        MemoryCacheWriter sink(buffer);
        BinaryWriter writer;
        writer.Init(sink, kNoTransferOptions);
        m_Scene->WriteFields(writer);
        size_t written = 0;
        ASSERT_TRUE(writer.Complete(written));
    }
    auto read = [&](Occlusion::Kit* kit) {
        Occlusion::SetKit(kit);
        auto* scene = static_cast<Zentro::Scene*>(Object::Produce(Zentro::Scene::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        MemoryCacheReader source(buffer);
        BinaryReader reader(kNoTransferOptions);
        reader.Init(source, 0, buffer.size());
        scene->ReadFields(reader);
        scene->PrepareForCamera();
        return scene;
    };
    Zentro::Scene* copy = read(&m_Kit);
    ASSERT_NE(copy->GetOcclusionData(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(m_Kit.GetDataBytes(*copy->GetOcclusionData()),
                                   m_Kit.GetDataBytes(*copy->GetOcclusionData()) + m_Kit.GetDataSize(*copy->GetOcclusionData())),
              good);
    // Two empty slots, and three gates all closed: no portal component exists to open one.
    EXPECT_EQ(copy->GetNodeCount(), 2);
    EXPECT_EQ(copy->GetGateStates(), std::vector<uint32_t>{0u});
    EXPECT_EQ(m_Kit.lastGateStates, copy->GetGateStates().data());
    Object::DestroyObject(copy);
    // The shipped stand-in rejects every block: the scene culls by frustum alone.
    Zentro::Scene* rejected = read(nullptr);
    EXPECT_EQ(rejected->GetOcclusionData(), nullptr);
    EXPECT_FALSE(rejected->HasOcclusionQuery());
    EXPECT_EQ(rejected->GetNodeCount(), 0);
    Object::DestroyObject(rejected);
    Occlusion::SetKit(&m_Kit);

    // The test kit's reader bounds every count and offset by the bytes it is given.
    auto with = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"wrong magic", with(0, 0x4b4f465a + 1)},
        {"object count past the end", with(4, 0x40000000)},
        {"gate count past the end", with(8, 0xFFFFFFFF)},
        {"listed count past the end", with(12, 1000)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"bytes left over", [&] { auto b = good; b.push_back(0); return b; }()},
    };
    for (const auto& row : rows)
    {
        m_Scene->SetOcclusionBytes(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(m_Scene->GetOcclusionData(), nullptr) << row.what;
    }
    EXPECT_EQ(m_Kit.liveData, 0);
}

// Runs of queued mesh renderers through the mesh renderer's batched drawing, on a recording device.
class MeshBatchingTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        SetGfxDevice(&m_Device);
        m_Channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        m_Channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        m_Channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            Object::DestroyObject(mesh);
        RendererSceneTest::TearDown();
        SetGfxDevice(nullptr);
    }

    // A mesh of the vertex count with positions, normals and uv, one triangle-list submesh per
    // index count.
    Mesh* MakeMesh(size_t vertices, std::vector<size_t> indexCounts)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        mesh->OnLoadedOrCreated(kCreatedAtRuntime);
        std::vector<Vector3f> positions(vertices), normals(vertices, Vector3f(0, 1, 0));
        std::vector<Vector2f> uv(vertices);
        for (size_t i = 0; i < vertices; ++i)
            positions[i] = Vector3f(static_cast<float>(i % 7), static_cast<float>(i / 7), 0);
        EXPECT_TRUE(mesh->SetVertices(positions.data(), vertices));
        EXPECT_TRUE(mesh->SetNormals(normals.data(), vertices));
        EXPECT_TRUE(mesh->SetUv(0, uv.data(), vertices));
        EXPECT_TRUE(mesh->SetSubMeshCount(static_cast<int64_t>(indexCounts.size())));
        for (size_t k = 0; k < indexCounts.size(); ++k)
        {
            std::vector<uint16_t> indices(indexCounts[k]);
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = static_cast<uint16_t>(i % vertices);
            EXPECT_TRUE(mesh->SetIndices(indices.data(), indices.size(), static_cast<int64_t>(k), 0));
        }
        mesh->RecalculateBounds();
        m_Meshes.push_back(mesh);
        return mesh;
    }

    // A queued item of a new mesh renderer drawing the mesh (submesh of the subset when given, as a
    // statically batched renderer does).
    BatchInstanceData Item(Mesh* mesh, int32_t subset = -1, int32_t transformType = 1)
    {
        MeshRenderer* renderer = MakeRenderer("item", Vector3f(0, 0, 0));
        renderer->SetSharedMesh(PPtr<Mesh>(mesh));
        renderer->SetMaterialCount(1);
        if (subset >= 0)
            renderer->SetSubsetIndices({static_cast<uint32_t>(subset)});
        BatchInstanceData item;
        item.xform.SetIdentity();
        item.renderer = renderer;
        item.subsetIndex = subset >= 0 ? subset : 0;
        item.xformType = transformType;
        return item;
    }

    // The batching and drawing operations the device saw, by name.
    std::vector<std::string> Draws(const std::vector<BatchInstanceData>& items)
    {
        m_Device.ClearLog();
        MeshRenderer::RenderMultiple(items.data(), items.size(), m_Channels);
        std::vector<std::string> names;
        for (const std::string& line : m_Device.GetLog())
        {
            const std::string name = line.substr(0, line.find('('));
            if (name.find("Batch") != std::string::npos || name == "VBO::DrawVBO")
                names.push_back(name);
        }
        return names;
    }

    RecordingGfxDevice m_Device{kGfxRendererOpenGLES20};
    ChannelBindings m_Channels;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshBatchingTest, DynamicBatchesJoinSmallMeshesWithinTheirBudgets)
{
    using Names = std::vector<std::string>;
    const Names dynamicPair = {"BeginDynamicBatching", "DynamicBatchMesh", "DynamicBatchMesh", "EndDynamicBatching"};
    Mesh* small = MakeMesh(300, {300});
    Mesh* large = MakeMesh(301, {303});
    // 12000 indices each: the second brings the budget to 24004, a third would pass 32000.
    Mesh* heavy = MakeMesh(300, {12000});
    const struct
    {
        const char* what;
        std::vector<BatchInstanceData> items;
        Names expected;
    } rows[] = {
        {"300 vertices x 3 channels join", {Item(small), Item(small)}, dynamicPair},
        {"301 vertices do not", {Item(large), Item(large)}, {"VBO::DrawVBO", "VBO::DrawVBO"}},
        {"a large one ends the run", {Item(small), Item(small), Item(large)}, [&] {
             Names names = dynamicPair;
             names.push_back("VBO::DrawVBO");
             return names;
         }()},
        {"the third passes the 32000 budget", {Item(heavy), Item(heavy), Item(heavy)}, [&] {
             Names names = dynamicPair;
             names.push_back("VBO::DrawVBO");
             return names;
         }()},
        {"another transform type ends the run", {Item(small), Item(small, -1, 4)}, {"VBO::DrawVBO", "VBO::DrawVBO"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Draws(row.items), row.expected) << row.what;

    // A batch of uniformly scaled objects is drawn as generally scaled, with inverse scale 1.
    m_Device.ClearLog();
    const std::vector<BatchInstanceData> scaled = {Item(small, -1, 2), Item(small, -1, 2)};
    MeshRenderer::RenderMultiple(scaled.data(), scaled.size(), m_Channels);
    const std::vector<std::string> ends = m_Device.CallsOf("EndDynamicBatching");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], "EndDynamicBatching(4, 200)");
    const std::vector<std::string> begins = m_Device.CallsOf("BeginDynamicBatching");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_NE(begins[0].find(", 600, 604, false)"), std::string::npos) << begins[0] << ": 600 vertices, 301 + 303 indices";
}

TEST_F(MeshBatchingTest, StaticBatchesDrawPartsOfOneCombinedMeshWithinTheirBudget)
{
    Mesh* combined = MakeMesh(30, {6, 9, 30000, 30000});
    Mesh* another = MakeMesh(30, {6});
    EXPECT_EQ(Draws({Item(combined, 0), Item(combined, 1), Item(another, 0)}),
              (std::vector<std::string>{"BeginStaticBatching", "StaticBatchMesh", "StaticBatchMesh", "EndStaticBatching",
                                        "VBO::DrawVBO"}))
        << "two parts of one combined mesh, then another key ends the run";
    const std::vector<std::string> ends = m_Device.CallsOf("EndStaticBatching");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends[0].find(", 1, 5, 0,"), std::string::npos) << ends[0] << ": transform type 1, 2 + 3 triangles, nothing missing";
    // 30001 + 30003 passes 49152: each part is drawn alone.
    EXPECT_EQ(Draws({Item(combined, 2), Item(combined, 3)}), (std::vector<std::string>{"VBO::DrawVBO", "VBO::DrawVBO"}));
    // A mesh renderer without subset indices has key 0 and never joins a static run.
    EXPECT_EQ(Draws({Item(combined, 0), Item(combined)}), (std::vector<std::string>{"VBO::DrawVBO", "VBO::DrawVBO"}));
}

TEST_F(RendererSceneTest, GetInstantiatedMeshGivesTheFilterItsOwnCopyOnce)
{
    m_Mesh->SetName("Cube");
    MeshRenderer* renderer = MakeRenderer("holder", Vector3f(0, 0, 0));
    auto* filter = static_cast<MeshFilter*>(renderer->GetGameObject()->FindComponentExactClass(MeshFilter::kClassID));
    Mesh* own = filter->GetInstantiatedMesh();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, m_Mesh);
    EXPECT_STREQ(own->GetName(), "Cube Instance");
    EXPECT_EQ(own->GetOwner(), filter->GetInstanceID());
    EXPECT_EQ(own->GetVertexCount(), m_Mesh->GetVertexCount());
    EXPECT_EQ(own->GetSubMeshCount(), m_Mesh->GetSubMeshCount());
    EXPECT_EQ(own->GetLocalAABB().GetExtent(), m_Mesh->GetLocalAABB().GetExtent());
    EXPECT_EQ(filter->GetSharedMeshPPtr().GetInstanceID(), own->GetInstanceID()) << "the filter shows its copy";
    EXPECT_EQ(renderer->GetCachedMesh(), own) << "and hands it to the renderer";
    EXPECT_EQ(filter->GetInstantiatedMesh(), own) << "a second use gives the same copy";
    EXPECT_STREQ(m_Mesh->GetName(), "Cube") << "the shared mesh is untouched";

    // Without a mesh: an empty mesh named after the filter.
    filter->SetSharedMesh(PPtr<Mesh>());
    Mesh* empty = filter->GetInstantiatedMesh();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetVertexCount(), 0u);
    EXPECT_STREQ(empty->GetName(), "holder");
    EXPECT_EQ(empty->GetOwner(), filter->GetInstanceID());
    for (Mesh* mesh : {own, empty})
        Object::DestroyObject(mesh);
}

TEST_F(MeshBatchingTest, TheBatchRendererHandsItsQueuedMeshRenderersToTheMeshRenderer)
{
    Mesh* small = MakeMesh(300, {300});
    BatchRenderer batch;
    for (const BatchInstanceData& item : {Item(small), Item(small)})
        batch.Add(item.renderer, item.subsetIndex, &m_Channels, item.xform, item.xformType);
    m_Device.ClearLog();
    batch.Flush();
    EXPECT_EQ(m_Device.CallsOf("BeginDynamicBatching").size(), 1u);
    EXPECT_EQ(m_Device.CallsOf("DynamicBatchMesh").size(), 2u);
    EXPECT_TRUE(m_Device.CallsOf("VBO::DrawVBO").empty());
}

// The mesh renderer hands its custom properties to the device right before its mesh's draw, and
// makes no such call without them or when it draws nothing.
TEST_F(RendererSceneTest, MeshRendererHandsItsCustomPropertiesOverRightBeforeItsDraw)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    MeshRenderer* renderer = MakeRenderer("custom", Vector3f(0, 0, 0));
    // A mesh of its own, destroyed with its vertex buffer while this device is current.
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    mesh->OnLoadedOrCreated(kCreatedAtRuntime);
    const Vector3f corners[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    ASSERT_TRUE(mesh->SetVertices(corners, 3));
    const uint16_t triangle[] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kIndicesAre16Bit));
    auto* filter = static_cast<MeshFilter*>(renderer->GetGameObject()->FindComponentExactClass(MeshFilter::kClassID));
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    ChannelBindings channels;
    channels.sourceMap = kVertexMaskVertex;
    renderer->Render(0, channels);
    ASSERT_EQ(device.CallsOf("VBO::DrawVBO").size(), 1u);
    EXPECT_TRUE(device.CallsOf("SetProgramParameterBuffers").empty());

    auto block = std::make_unique<CustomProperties>();
    block->SetVector(51, Vector4f(1, 0, 0, 1));
    renderer->SetCustomProperties(std::move(block));
    device.ClearLog();
    renderer->Render(0, channels);
    const std::vector<std::string>& log = device.GetLog();
    const auto handed = std::find(log.begin(), log.end(), "SetProgramParameterBuffers(ptr)");
    ASSERT_NE(handed, log.end());
    ASSERT_NE(handed + 1, log.end());
    EXPECT_EQ((handed + 1)->rfind("VBO::DrawVBO(", 0), 0u) << *(handed + 1);
    EXPECT_EQ(device.CallsOf("SetProgramParameterBuffers").size(), 1u);

    // Without a mesh nothing is drawn, and the values are not left on the device for another draw.
    filter->SetSharedMesh(PPtr<Mesh>());
    device.ClearLog();
    renderer->Render(0, channels);
    EXPECT_TRUE(device.CallsOf("VBO::DrawVBO").empty());
    EXPECT_TRUE(device.CallsOf("SetProgramParameterBuffers").empty());
    renderer->SetCustomProperties(nullptr);
    Object::DestroyObject(mesh);
    SetGfxDevice(nullptr);
}
