// Level-of-detail groups: the registry's per-camera selection (distances, bias, maximum level,
// cross-fade, the orthographic walk) over a table of cases, and the component in a real scene:
// level masks in the renderers' scene nodes, culling by a camera's cull, a disabled group, the
// registry's index moves, the transform refresh and a ninth level read back from bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"

using Zentro::GameObject;

namespace
{
// A group seen only through the registry's interface.
class FakeGroup final : public LODGroupLink
{
public:
    // One height per level, finest first and falling. The number of entries is also the level
    // count that the registry sees.
    std::vector<float> heights;
    float transition = 0.0f;
    // Written by the registry through SetLODIndex. It starts at -1, the same value that a removal
    // writes back, so a test can tell whether the group is registered and where.
    int32_t index = -1;

    int32_t GetLODCount() const override { return static_cast<int32_t>(heights.size()); }
    float GetScreenRelativeHeight(int32_t level) const override { return heights[static_cast<size_t>(level)]; }
    float GetScreenRelativeTransitionHeight() const override { return transition; }
    void SetLODIndex(int32_t value) override { index = value; }
    // The fake has no renderers, so it answers with an empty level mask for whatever renderer is
    // asked about.
    void GetRendererLODInfo(int32_t, int32_t& i, uint32_t& mask) const override { i = index, mask = 0; }
    void RemoveRenderer(const void*) override {}
};

// A perspective camera at (0, 0, -distance) with a 90 degree field of view: the view scale k is
// 2 tan 45 = 2, so a group of size S switches from a level of height h at distance S / (2 h).
CullingParameters CameraAt(float distance, bool orthographic = false, float orthographicSize = 5.0f)
{
    // Sets just the fields that level selection needs. The culling planes are left as they are,
    // and Drawn fills them in before it runs a real cull.
    CullingParameters parameters;
    parameters.position = Vector3f(0, 0, -distance);
    parameters.fieldOfView = 90.0f;
    parameters.orthographic = orthographic;
    parameters.orthographicSize = orthographicSize;
    return parameters;
}

// Holds the messages of the scene tests' log hook, which captures nothing and so cannot write to a
// fixture member. SetUp empties it because it lives on between tests.
std::vector<std::string>& Reports()
{
    static std::vector<std::string> reports;
    return reports;
}
}

// Each row registers one group and compares its whole mask, in which bit i stands for level i. At
// distance 1.5, for example, the scaled distance is 1.5 * 2 = 3, between 2 and 4, so level 1 is
// chosen and the mask is 2.
TEST(LODGroupRegistry, SelectsOneLevelByDistanceBiasAndMaximumLevel)
{
    // Size 1, heights 0.5, 0.25, 0.1: switch distances 2, 4, 10 before the view scale, 1, 2, 5 after.
    struct Row
    {
        const char* name;
        float distance;
        float bias;
        int32_t maximumLevel;
        // The expected value is 1 shifted left by the chosen level, or 0 when no level is drawn.
        uint8_t mask;
    };
    // With bias 2 the scaled distance is in effect halved: 1.5 * 2 / 2 = 1.5 is below 2, so level
    // 0 stays. The rows with maximum levels 8 and 40 lie outside an eight-bit mask, and shifting a
    // 32-bit value by 40 would be undefined behaviour.
    const Row rows[] = {
        {"close: the finest level", 0.5f, 1, 0, 1},
        {"between the first and second switch", 1.5f, 1, 0, 2},
        {"an exact tie moves to the coarser level", 2.0f, 1, 0, 4},
        {"last level", 4.9f, 1, 0, 4},
        {"beyond the last distance nothing is drawn", 5.1f, 1, 0, 0},
        {"bias 2 doubles every switch distance", 1.5f, 2, 0, 1},
        {"bias 2 keeps the last level to twice the distance", 9.9f, 2, 0, 4},
        {"bias 2 beyond twice the last distance", 10.1f, 2, 0, 0},
        {"maximum level 1 never picks level 0", 0.5f, 1, 1, 2},
        {"maximum level 2 at close range", 0.5f, 1, 2, 4},
        {"maximum level 3 is past the group's levels", 0.5f, 1, 3, 0},
        {"maximum level 8 gives an empty mask", 0.5f, 1, 8, 0},
        {"maximum level 40 gives an empty mask without a wide shift", 0.5f, 1, 40, 0},
    };
    for (const Row& row : rows)
    {
        // A fresh registry per row keeps the bias and maximum level from carrying over and puts
        // the group at index 1 each time, because index 0 is reserved.
        LODGroupRegistry registry;
        FakeGroup group;
        group.heights = {0.5f, 0.25f, 0.1f};
        registry.AddLODGroup(group, Vector3f(0, 0, 0), 1.0f);
        ASSERT_EQ(group.index, 1);
        // The bias and the maximum level are set after the group was added, so the rows also check
        // that they affect groups that are already registered.
        registry.SetLODBias(row.bias);
        registry.SetMaximumLODLevel(row.maximumLevel);
        // The returned array is indexed by the group's registry index, not by the order of the
        // cases.
        const uint8_t* masks = registry.ComputeLODs(CameraAt(row.distance));
        EXPECT_EQ(masks[0], 0) << row.name << ": the reserved entry is never computed";
        EXPECT_EQ(masks[1], row.mask) << row.name;
        EXPECT_FLOAT_EQ(registry.CalculateFade(1, row.mask), 0.999f) << row.name << ": no cross-fade band";
    }
}

// Inside the band before a switch distance two neighbouring levels are selected together, and
// their fades add up to 1. The test then checks a point outside the band and an orthographic
// camera.
TEST(LODGroupRegistry, CrossFadeBandGivesTheFadeAndItsComplement)
{
    LODGroupRegistry registry;
    FakeGroup group;
    // Size 1, heights 0.5 and 0.25, band 0.1: distances 2 and 4, fade distance 1 / 0.4 - 1 / 0.5 = 0.5.
    group.heights = {0.5f, 0.25f};
    group.transition = 0.1f;
    registry.AddLODGroup(group, Vector3f(0, 0, 0), 1.0f);
    // The band starts at 2 - 0.5 = 1.5 and ends at the switch distance 2, both measured after the
    // camera distance is multiplied by the view scale.
    EXPECT_FLOAT_EQ(registry.GetRecord(1).fadeDistance, 0.5f);

    // Camera distance 0.9 with k = 2: d = 1.8, r = 2 - 1.8 = 0.2 inside the band, fade 0.4.
    const uint8_t* masks = registry.ComputeLODs(CameraAt(0.9f));
    // Mask 3 has the bits of levels 0 and 1. The finer level's fade is 0.2 / 0.5 = 0.4 and the
    // coarser one gets 1 - 0.4 = 0.6.
    EXPECT_EQ(masks[1], 3);
    EXPECT_NEAR(registry.CalculateFade(1, 1), 0.4f, 1e-5f) << "the finer level";
    EXPECT_NEAR(registry.CalculateFade(1, 2), 0.6f, 1e-5f) << "the coarser level";
    // A renderer that belongs to both levels stays visible across the switch, so it must not fade.
    // It gets the full value, limited to 0.999.
    EXPECT_FLOAT_EQ(registry.CalculateFade(1, 3), 0.999f) << "a renderer in both levels";
    EXPECT_FLOAT_EQ(registry.CalculateFade(1, 0), 0.999f) << "a renderer of no level";

    // Outside the band one level, fade 1 clamped to 0.999.
    masks = registry.ComputeLODs(CameraAt(0.5f));
    // The scaled distance is 0.5 * 2 = 1, short of the band's start at 1.5, so level 0 stands
    // alone.
    EXPECT_EQ(masks[1], 1);
    EXPECT_FLOAT_EQ(registry.CalculateFade(1, 1), 0.999f);

    // The orthographic walk measures the view scale itself: size 5 gives k = 10 against 2 and 4.
    FakeGroup big;
    big.heights = {0.1f, 0.05f};
    registry.AddLODGroup(big, Vector3f(0, 0, 0), 1.0f);
    // The camera is 1000 units away to show that distance plays no part here. The view scale is 2
    // * 5 = 10, and the second group's distances are 1 / 0.1 = 10 and 1 / 0.05 = 20.
    masks = registry.ComputeLODs(CameraAt(1000.0f, true, 5.0f));
    EXPECT_EQ(masks[2], 2) << "distances 10 and 20: k = 10 ties with level 0 and moves on";
    // The first group's last distance is 4, which the view scale of 10 exceeds, so none of its
    // levels is drawn.
    EXPECT_EQ(masks[1], 0);
}

// Registry entries stay packed: the last group fills the gap that a removal leaves and is told its
// new index. The per-group data kept beside the records has to move along with it.
TEST(LODGroupRegistry, RemovingFromTheMiddleMovesTheLastGroupIntoItsIndex)
{
    LODGroupRegistry registry;
    FakeGroup a, b, c;
    for (FakeGroup* group : {&a, &b, &c})
    {
        group->heights = {0.5f};
        registry.AddLODGroup(*group, Vector3f(0, 0, 0), 1.0f);
    }
    ASSERT_EQ(c.index, 3);
    // Gives the last group a point of its own, so that the checks below can tell whether the point
    // moved together with the record.
    registry.UpdateReferencePoint(3, Vector3f(7, 0, 0));
    registry.RemoveLODGroup(a, 1);
    EXPECT_EQ(a.index, -1);
    EXPECT_EQ(c.index, 1);
    EXPECT_EQ(b.index, 2);
    // The count includes the reserved entry 0, so two remaining groups give 3.
    EXPECT_EQ(registry.GetGroupCount(), 3);
    EXPECT_EQ(registry.GetRecord(1).lodGroup, &c);
    EXPECT_EQ(registry.GetReach(1).worldReferencePoint, Vector3f(7, 0, 0));
    // The selection measures each index from the point of the group now in it.
    const uint8_t* masks = registry.ComputeLODs(CameraAt(0.5f));
    // The distance is a little over 7, about 14 after the view scale, and the group's single
    // switch distance is 1 / 0.5 = 2. For b it is 0.5 * 2 = 1, which keeps level 0.
    EXPECT_EQ(masks[1], 0) << "c, moved into index 1, is 7 away: past its one level";
    EXPECT_EQ(masks[2], 1) << "b at the origin";
}

// Runs real LODGroup components against a real scene. Renderers are made first and put in the
// scene by UpdateAllRenderers. A group then writes its index and level masks into their nodes, and
// a cull reads them.
class LODGroupSceneTest : public testing::Test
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
            {LODGroup::kClassID, &LODGroup::RegisterClassInfo, &LODGroup::InitializeClass, &LODGroup::CleanupClass},
            {QualitySettings::kClassID, &QualitySettings::RegisterClassInfo, nullptr, nullptr},
        });

        m_Scene = static_cast<Zentro::Scene*>(Object::Produce(Zentro::Scene::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        m_Scene->OnLoadedOrCreated(kCreatedAtRuntime);
        // Renderers and groups reach the scene through this slot, so it is filled before a test
        // activates an object.
        SetManagerSlot(kSceneSlot, m_Scene);
        m_Mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        m_Mesh->OnLoadedOrCreated(kCreatedAtRuntime);
        std::vector<Vector3f> corners;
        // The three low bits of i choose the sign on each axis, which gives the eight corners of a
        // unit cube. For example, i = 5 is binary 101 and gives (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i)
            corners.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
        ASSERT_TRUE(m_Mesh->SetVertices(corners.data(), corners.size()));
        // Two triangles are enough, because the tests ask which renderers survive a cull and not
        // what they look like.
        const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
        ASSERT_TRUE(m_Mesh->SetIndices(indices, 6, 0, kIndicesAre16Bit));
        // Must follow SetVertices, since the bounds are worked out from the mesh data set above.
        m_Mesh->RecalculateBounds();
    }

    void TearDown() override
    {
        // The game objects are destroyed while the scene is still in its slot, so their renderers
        // and groups can leave it in the normal way. The mesh, which the mesh filters refer to,
        // goes after them.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediately(gameObject);
        m_GameObjects.clear();
        SetManagerSlot(kSceneSlot, nullptr);
        Object::DestroyObject(m_Scene);
        Object::DestroyObject(m_Mesh);
        Object::CleanupAllClasses();
        SetLogMessageHook(nullptr);
    }

    template <class T>
    T* Add(GameObject* gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        component->Reset();
        gameObject->AddComponentInternal(component);
        return component;
    }

    GameObject* MakeObject(const char* name)
    {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name);
        Add<Transform>(gameObject);
        m_GameObjects.push_back(gameObject);
        return gameObject;
    }

    // The mesh is assigned before activation. The renderer's scene node must not be read until the
    // test has called Renderer::UpdateAllRenderers.
    MeshRenderer* MakeRenderer(const char* name)
    {
        GameObject* gameObject = MakeObject(name);
        Add<MeshFilter>(gameObject)->SetSharedMesh(PPtr<Mesh>(m_Mesh));
        MeshRenderer* renderer = Add<MeshRenderer>(gameObject);
        gameObject->Activate();
        return renderer;
    }

    // A group on its own game object; level i lists the renderers of levels[i]. Size 1, heights
    // 0.5, 0.25, 0.1 (distances 1, 2 and 5 for the 90 degree cameras of CameraAt).
    LODGroup* MakeGroup(const char* name, const std::vector<std::vector<Renderer*>>& levels, bool enabled = true)
    {
        GameObject* gameObject = MakeObject(name);
        LODGroup* group = Add<LODGroup>(gameObject);
        // The heights fall from level to level, so the switch distances grow. There is room for
        // nine levels, and a longer list would read past the array.
        const float heights[] = {0.5f, 0.25f, 0.1f, 0.05f, 0.04f, 0.03f, 0.02f, 0.01f, 0.005f};
        std::vector<LOD> lods(levels.size());
        for (size_t i = 0; i < levels.size(); ++i)
        {
            lods[i].screenRelativeHeight = heights[i];
            for (Renderer* renderer : levels[i])
                lods[i].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer)});
        }
        group->SetLODs(lods);
        // The enabled state is set before activation, so a group made as disabled does not first
        // register as an active one.
        group->SetEnabled(enabled);
        gameObject->Activate();
        return group;
    }

    // The renderers a camera at the distance keeps, by name.
    std::vector<std::string> Drawn(float distance)
    {
        // Runs a real cull with a camera on the z axis, looking at groups near the origin, and
        // returns the names of the renderers that remain.
        CullingParameters parameters = CameraAt(distance);
        // Planes far out on every side: only the LOD selection culls.
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int i = 0; i < 3; ++i)
        {
            // Each axis gets two planes facing each other, which keep everything within 1000 units
            // of the origin on that axis.
            parameters.cullingPlanes[2 * i] = Plane(axes[i], 1000.0f);
            parameters.cullingPlanes[2 * i + 1] = Plane(-axes[i], 1000.0f);
        }
        // The list outlives the culler, whose destructor clears the last list it filled.
        VisibleNodes visible;
        Culler culler;
        culler.Cull(parameters, visible);
        std::vector<std::string> names;
        // The names are copied out as strings here, before the culler goes out of scope and clears
        // the list.
        for (const VisibleNode& node : visible)
            names.push_back(static_cast<Renderer*>(node.renderer)->GetName());
        // Sorting makes the result independent of the cull order, so the expected lists in the
        // tests must be in alphabetical order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Looks the node up through the renderer's current scene handle, so the renderer must be in
    // the scene. Call it again after a change and do not hold on to the reference.
    static const SceneNode& NodeOf(Renderer* renderer)
    {
        return GetScene()->GetNode(renderer->GetSceneHandle());
    }

    Zentro::Scene* m_Scene = nullptr;
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(LODGroupSceneTest, LevelMasksReachTheSceneNodesAndTheCameraCull)
{
    MeshRenderer* fine = MakeRenderer("fine");
    MeshRenderer* middle = MakeRenderer("middle");
    MeshRenderer* both = MakeRenderer("fine-and-coarse");
    MeshRenderer* free = MakeRenderer("free");
    // Puts the four renderers in the scene before the group exists, so that the group finds nodes
    // to write its masks into.
    Renderer::UpdateAllRenderers();
    LODGroup* group = MakeGroup("group", {{fine, both}, {middle}, {both}});
    ASSERT_EQ(group->GetLODIndex(), 1);
    // Levels 0 and 2 give 1 + 4 = 5. The free renderer keeps mask 0, which means no level
    // restriction, so it passes at any distance.
    EXPECT_EQ(NodeOf(both).lodMask, 5u) << "levels 0 and 2";
    EXPECT_EQ(NodeOf(both).lodGroupIndex, 1);
    EXPECT_EQ(NodeOf(middle).lodMask, 2u);
    EXPECT_EQ(NodeOf(free).lodMask, 0u);

    // The scaled distances of the four culls are 1, 3, 6 and 12, against switch distances of 2, 4
    // and 10. They choose level 0, level 1, level 2 and none.
    EXPECT_EQ(Drawn(0.5f), (std::vector<std::string>{"fine", "fine-and-coarse", "free"}));
    EXPECT_EQ(Drawn(1.5f), (std::vector<std::string>{"free", "middle"}));
    EXPECT_EQ(Drawn(3.0f), (std::vector<std::string>{"fine-and-coarse", "free"}));
    EXPECT_EQ(Drawn(6.0f), (std::vector<std::string>{"free"})) << "beyond the last distance";

    // A renderer that leaves the scene and comes back gets its fields through its group.
    middle->SetEnabled(false);
    middle->SetEnabled(true);
    // Brings the re-enabled renderer back into the scene. Without this call its node could not be
    // checked below.
    Renderer::UpdateAllRenderers();
    EXPECT_EQ(NodeOf(middle).lodMask, 2u);
    EXPECT_EQ(NodeOf(middle).lodGroupIndex, 1);

    // Deactivating the group clears the node fields: the renderers draw without restriction.
    group->GetGameObject()->MakeInactive(Zentro::kDeactivateByRequest);
    // An inactive group has index -1 and is not registered at all, unlike a disabled one, which
    // keeps index 0 and hides its renderers.
    EXPECT_EQ(group->GetLODIndex(), -1);
    EXPECT_EQ(NodeOf(both).lodMask, 0u);
    EXPECT_EQ(fine->GetLODGroup(), nullptr);
    // At this same distance just the free renderer was drawn while the group was active.
    EXPECT_EQ(Drawn(6.0f).size(), 4u);
}

TEST_F(LODGroupSceneTest, DisabledGroupsAndSecondGroupsAndIndexMoves)
{
    MeshRenderer* hidden = MakeRenderer("hidden");
    MeshRenderer* shared = MakeRenderer("shared");
    MeshRenderer* moved = MakeRenderer("moved");
    Renderer::UpdateAllRenderers();

    // The disabled group still writes level masks into its renderers' nodes but points them to
    // entry 0. That entry's mask is 0, so no level bit can match and the renderer is culled at any
    // distance.
    LODGroup* disabled = MakeGroup("disabled", {{hidden}}, false);
    EXPECT_EQ(disabled->GetLODIndex(), 0) << "the reserved entry";
    EXPECT_EQ(NodeOf(hidden).lodMask, 1u);
    EXPECT_EQ(Drawn(0.1f), (std::vector<std::string>{"moved", "shared"})) << "a disabled group draws nothing";

    LODGroup* first = MakeGroup("first", {{shared}});
    LODGroup* second = MakeGroup("second", {{shared}, {moved}});
    // A renderer belongs to the group that claimed it first. The second group gets a message that
    // names itself and then the holder, and it does not take the renderer over.
    EXPECT_EQ(shared->GetLODGroup(), static_cast<LODGroupLink*>(first));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "Renderer 'shared' is registered with more than one LODGroup ('second' and 'first').");
    // The index is 2 although this is the third group made, because the disabled group uses the
    // reserved entry and takes no index of its own.
    EXPECT_EQ(NodeOf(moved).lodGroupIndex, 2);

    // The first group leaves: the second moves into index 1 and rewrites its renderers' nodes.
    first->GetGameObject()->MakeInactive(Zentro::kDeactivateByRequest);
    EXPECT_EQ(second->GetLODIndex(), 1);
    EXPECT_EQ(NodeOf(moved).lodGroupIndex, 1);
    // The leaving group cleared the shared renderer's mask. The second group does not adopt that
    // renderer, although it lists it, so the renderer now draws without a level restriction.
    EXPECT_EQ(NodeOf(shared).lodMask, 0u);
}

TEST_F(LODGroupSceneTest, MovingRefreshesThePointAndScalingTheDistances)
{
    MeshRenderer* renderer = MakeRenderer("r");
    Renderer::UpdateAllRenderers();
    LODGroup* group = MakeGroup("group", {{renderer}});
    Transform* transform = static_cast<Transform*>(group->GetGameObject()->FindComponentExactClass(Transform::kClassID));
    const LODGroupRegistry& registry = *GetLODGroupRegistry();
    // This is the size divided by the height, 1 / 0.5 = 2, stored before the view scale is
    // applied.
    EXPECT_FLOAT_EQ(registry.GetRecord(1).lodDistances[0], 2.0f);
    transform->SetPosition(Vector3f(3, 0, 0));
    // No update is called between the move and this check: changing the transform is itself what
    // refreshes the registry.
    EXPECT_EQ(registry.GetReach(1).worldReferencePoint, Vector3f(3, 0, 0));
    transform->SetLocalScale(Vector3f(1, -4, 2));
    // The scale (1, -4, 2) gives a size of 4, since the sign is ignored, and 4 / 0.5 = 8.
    EXPECT_FLOAT_EQ(registry.GetRecord(1).lodDistances[0], 8.0f) << "the largest absolute scale";
}

// Writes a group with nine levels to memory and reads it back. Reading keeps all nine, and
// CheckConsistency then cuts the list to eight, the number of bits in a level mask.
TEST_F(LODGroupSceneTest, ANinthLevelReadFromBytesIsDropped)
{
    // Neither group is attached to a game object, so both stay out of the registry and the test
    // has to destroy them itself.
    auto* source = static_cast<LODGroup*>(Object::Produce(LODGroup::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    std::vector<LOD> lods(9);
    for (size_t i = 0; i < lods.size(); ++i)
        lods[i].screenRelativeHeight = 0.5f / static_cast<float>(i + 1);
    source->SetLODs(lods);
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    MemoryCacheWriter sink(buffer);
    BinaryWriter writer;
    writer.Init(sink, kNoTransferOptions);
    source->WriteFields(writer);
    size_t written = 0;
    // Complete must run before the bytes are read. It also returns the written size, which limits
    // the reader below.
    ASSERT_TRUE(writer.Complete(written));

    auto* read = static_cast<LODGroup*>(Object::Produce(LODGroup::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    MemoryCacheReader bytes(buffer.data(), written);
    BinaryReader reader(kReadFromSerializedFile);
    reader.Init(bytes, 0, written);
    read->ReadFields(reader);
    reader.End();
    ASSERT_EQ(read->GetLODs().size(), 9u);
    read->CheckConsistency();
    EXPECT_EQ(read->GetLODs().size(), 8u);
    // The surviving levels are the first eight: index 7 still has 0.5 / 8 = 0.0625, so it was the
    // last level that was dropped.
    EXPECT_FLOAT_EQ(read->GetLODs()[7].screenRelativeHeight, 0.5f / 8);
    Object::DestroyObject(read);
    Object::DestroyObject(source);
}

TEST_F(LODGroupSceneTest, AppliedQualityLevelSetsBiasAndMaximumLevel)
{
    auto* settings = static_cast<QualitySettings*>(Object::Produce(QualitySettings::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    settings->Reset();
    settings->CheckConsistency();
    // Distinct values go in first, so that a match afterwards comes from ApplySettings and not
    // from what the registry already held.
    GetLODGroupManagerPtr()->SetLODBias(7.0f);
    GetLODGroupManagerPtr()->SetMaximumLODLevel(5);
    settings->ApplySettings();
    // The expected values are read from the current level and not written as numbers, so the test
    // does not depend on which quality level is the default.
    const QualitySetting& level = settings->GetCurrent();
    EXPECT_FLOAT_EQ(GetLODGroupManagerPtr()->GetLODBias(), level.lodBias);
    EXPECT_EQ(GetLODGroupManagerPtr()->GetMaximumLODLevel(), level.maximumLODLevel);
    Object::DestroyObject(settings);
}
