/*
 * Drives the navigation runtime on a small flat mesh: frame updates, changing and removing the
 * mesh, terrain height queries and the memory accounting of the navigation library. The fixture
 * creates the runtime and builds the mesh, but each test that needs the mesh attaches it with
 * SetNavMesh, since that call also decides the height sources and restarts the crowd. Agents are
 * added only after that, with an owner that counts the crowd's callbacks. The runtime is a single
 * shared instance reached through Get, so it is created and destroyed around each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "External/NavKit/TileBuilder.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/HeightField.h"
#include "Runtime/NavMesh/NavigationRuntime.h"

using namespace navtest;

namespace
{
struct CountingOwner : NavMeshAgentOwner
{
    void OnCrowdAgentDetached() override { ++detached; }
    void UpdateFromCrowd(float) override { ++updates; }
    int detached = 0;
    int updates = 0;
};

class NavigationRuntimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NavigationRuntime::Create();
        m_Nav.addTile(GridTile(8, 1.0f));
        m_Nav.build();
    }
    void TearDown() override { NavigationRuntime::Destroy(); }

    // Needs a mesh attached first, because the crowd has to find a place on it for the point.
    // Returns the agent's index, which is negative when no agent could be added.
    int AddAgent(CountingOwner& owner, float x, float z)
    {
        dtWalkerParams params{};
        params.radius = 0.4f;
        params.height = 2.0f;
        params.maxAcceleration = 8.0f;
        params.maxSpeed = 2.0f;
        params.areaMask = 0xffffffffu;
        params.owner = &owner;
        const float p[3] = {x, 0, z};
        return NavigationRuntime::Get()->GetCrowd()->addAgent(p, params);
    }

    TestNavMesh m_Nav{16.0f};
};

TEST_F(NavigationRuntimeTest, AFrameWithDeltaZeroUpdatesNothing)
{
    NavigationRuntime* runtime = NavigationRuntime::Get();
    runtime->SetNavMesh(&m_Nav.mesh(), nullptr);
    ASSERT_NE(runtime->GetCrowd(), nullptr);
    CountingOwner owner;
    const int idx = AddAgent(owner, 0.5f, 0.5f);
    ASSERT_GE(idx, 0);
    dtWalkerCrowd* crowd = runtime->GetCrowd();
    const float target[3] = {6.5f, 0, 0.5f};
    ASSERT_TRUE(crowd->requestMoveTarget(idx, m_Nav.polyAt(6.5f, 0.5f), target));
    NavigationRuntime::Update(0.0f);
    EXPECT_EQ(owner.updates, 0);
    EXPECT_TRUE(crowd->getAgent(idx)->requestPending); // the crowd did not run either
    for (int i = 0; i < 10; ++i)
        NavigationRuntime::Update(0.1f);
    // One callback per frame with a delta above zero, and none from the zero frame. Ten frames
    // make one second; at a top speed of 2 the agent needs to cover only 0.1 units from x = 0.5 to
    // pass the next check.
    EXPECT_EQ(owner.updates, 10);
    EXPECT_GT(crowd->getAgent(idx)->npos[0], 0.6f);
}

TEST_F(NavigationRuntimeTest, NullMeshFreesAgentsWithoutTellingTheOwners)
{
    NavigationRuntime* runtime = NavigationRuntime::Get();
    runtime->SetNavMesh(&m_Nav.mesh(), nullptr);
    CountingOwner a, b;
    AddAgent(a, 0.5f, 0.5f);
    AddAgent(b, 2.5f, 0.5f);
    // The same mesh again: the owners are told, then the crowd starts over for it.
    runtime->SetNavMesh(&m_Nav.mesh(), nullptr);
    // AddAgent's results are not looked at above, but a count of 1 for both owners also shows that
    // both agents had been in the crowd.
    EXPECT_EQ(a.detached, 1);
    EXPECT_EQ(b.detached, 1);
    // The restarted crowd has room for four agents again although none has been added yet, while
    // the null mesh below leaves it with no slots at all.
    EXPECT_EQ(runtime->GetCrowd()->getAgentCapacity(), 4);
    AddAgent(a, 0.5f, 0.5f);
    runtime->SetNavMesh(nullptr, nullptr);
    // Still 1 from the earlier change of mesh: removing the mesh drops the agent without calling
    // its owner.
    EXPECT_EQ(a.detached, 1);
    EXPECT_EQ(runtime->GetCrowd()->getAgentCapacity(), 0);
    NavigationRuntime::Update(0.1f); // a crowd without a query is idle
    EXPECT_EQ(a.updates, 0);
    // Without height sources or a height-mesh flag there is no height query.
    runtime->SetNavMesh(&m_Nav.mesh(), nullptr);
    EXPECT_EQ(runtime->GetWalkQuery()->getHeightQuery(), nullptr);
    // Avoidance sets 1 to 4 are set 0 with their own adaptive patterns.
    const dtAvoidanceParams* p4 = runtime->GetCrowd()->getAvoidanceParams(4);
    EXPECT_EQ(p4->adaptiveDivs, 7);
    EXPECT_EQ(p4->adaptiveRings, 3);
    EXPECT_EQ(p4->adaptiveDepth, 3);
    EXPECT_EQ(runtime->GetCrowd()->getAvoidanceParams(1)->adaptiveDepth, 1);
}

TEST_F(NavigationRuntimeTest, TheHigherTerrainBelowThePointWins)
{
    auto flatField = [](float height) {
        HeightField field;
        field.m_Width = 3;
        field.m_Height = 3;
        field.m_Scale = Vector3f(4.0f, height, 4.0f);
        field.m_Heights.assign(9, 32766); // the full scale: the sample's world height is scale.y
        return field;
    };
    // The height sources hold pointers to these fields, so the fields have to outlive the queries
    // below. The fourth source has no field at all and must be passed over.
    const HeightField low = flatField(1.0f), high = flatField(3.0f), above = flatField(20.0f);
    std::vector<NavMeshHeightSource> sources = {{Vector3f(0, 0, 0), &low}, {Vector3f(0, 0, 0), &high},
                                                {Vector3f(0, 0, 0), &above}, {Vector3f(0, 0, 0), nullptr}};
    NavigationRuntime* runtime = NavigationRuntime::Get();
    runtime->SetNavMesh(&m_Nav.mesh(), &sources);
    const dtHeightQuery* query = runtime->GetWalkQuery()->getHeightQuery();
    ASSERT_NE(query, nullptr);
    const dtPolyRef ref = m_Nav.polyAt(1.5f, 1.5f);
    // A y of 5 becomes 5.525: the fields at 1 and 3 lie below it, the one at 20 does not, and 3 is
    // the higher. A y of 2 becomes 2.525, which leaves only the field at 1. A y of 0.2 becomes
    // 0.725, below every field, so the detail mesh answers with 0.
    struct Row { float y; float expected; };
    // The point is raised by the climb * 1.05 (0.525) first; the detail mesh lies at 0.
    for (const Row& r : {Row{5.0f, 3.0f}, Row{2.0f, 1.0f}, Row{0.2f, 0.0f}})
    {
        const float p[3] = {1.5f, r.y, 1.5f};
        // No row expects -1, so an output that was never written shows up as a mismatch.
        float h = -1;
        EXPECT_EQ(query->getHeight(ref, p, &h), DT_SUCCESS) << r.y;
        EXPECT_NEAR(h, r.expected, 1e-4) << r.y;
    }
    // Outside every terrain and off the mesh: the point's own height and failure.
    const float outside[3] = {50, 7, 50};
    float h = 0;
    EXPECT_EQ(query->getHeight(0, outside, &h), DT_FAILURE);
    EXPECT_EQ(h, 7.0f);
}

TEST_F(NavigationRuntimeTest, LibraryAllocationsGoThroughTheMemoryManager)
{
    BaseAllocator* allocator = MemoryManager::Instance().GetAllocator(kMemNavigation);
    ASSERT_NE(allocator, nullptr);
    // Counts are compared with this start value rather than with 0, as the fixture has already
    // created the runtime and built its mesh.
    const size_t before = allocator->GetAllocationCount();
    void* p = dtAlloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(allocator->GetAllocationCount(), before + 1);
    EXPECT_TRUE(allocator->Contains(p));
    dtFree(p);
    EXPECT_EQ(allocator->GetAllocationCount(), before);
    // A whole crowd's life balances too.
    NavigationRuntime::Get()->SetNavMesh(&m_Nav.mesh(), nullptr);
    CountingOwner owner;
    AddAgent(owner, 0.5f, 0.5f);
    EXPECT_GT(allocator->GetAllocationCount(), before);
    NavigationRuntime::Get()->SetNavMesh(nullptr, nullptr);
    NavigationRuntime::Destroy();
    // The start value was taken with a runtime in existence. Being back at it after Destroy means
    // that the runtime, before it had a mesh, held nothing from this allocator.
    EXPECT_EQ(allocator->GetAllocationCount(), before);
    // TearDown destroys the runtime once more, so it is handed a live one.
    NavigationRuntime::Create();
}
}
