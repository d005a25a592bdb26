#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "External/NavKit/TileBuilder.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Graphics/TransformTestSupport.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/NavMesh/NavMeshAgent.h"

using namespace navtest;

namespace
{
constexpr float kPi = 3.14159265358979323846f;

// Game objects with a transform and an agent, on an 8 x 8 grid of one-unit cells handed to the
// runtime. The agent class is registered here only: the player does not register it.
class NavMeshAgentTest : public TransformFixture
{
protected:
    void SetUp() override
    {
        TransformFixture::SetUp();
        Object::AddClassInfo(NavMeshAgent::kClassID, Component::kClassID, "NavMeshAgent",
                             static_cast<int32_t>(sizeof(NavMeshAgent)), &Object::ProduceInstance<NavMeshAgent>, false);
        NavigationRuntime::Create();
        m_Nav.addTile(GridTile(8, 1.0f));
        m_Nav.build();
        NavigationRuntime::Get()->SetNavMesh(&m_Nav.mesh(), nullptr);
        ASSERT_NE(NavigationRuntime::Get()->GetCrowd(), nullptr);
    }
    void TearDown() override
    {
        TransformFixture::TearDown(); // the agents leave the crowd as they go
        NavigationRuntime::Destroy();
    }

    static dtWalkerParams Params(float maxSpeed = 2.0f)
    {
        dtWalkerParams params{};
        params.radius = 0.4f;
        params.height = 2.0f;
        params.maxAcceleration = 8.0f;
        params.maxSpeed = maxSpeed;
        params.areaMask = 0xffffffffu;
        return params;
    }

    // An agent on a new game object at (x, 0, z); placed on the crowd unless told otherwise.
    NavMeshAgent* MakeAgent(float x, float z, bool place = true, float maxSpeed = 2.0f)
    {
        Transform* transform = MakeObject("walker", nullptr, false);
        transform->SetPosition(Vector3f(x, 0, z));
        NavMeshAgent* agent = Make<NavMeshAgent>(NavMeshAgent::kClassID);
        transform->GetGameObject()->AddComponentInternal(agent);
        if (place)
        {
            EXPECT_TRUE(agent->AddToCrowd(Params(maxSpeed)));
        }
        return agent;
    }

    const dtWalker* Walker(const NavMeshAgent* agent) const
    {
        return NavigationRuntime::Get()->GetCrowd()->getAgent(agent->GetCrowdAgentIndex());
    }

    static void Frames(int count, float dt = 0.1f)
    {
        for (int i = 0; i < count; ++i)
            NavigationRuntime::Update(dt);
    }

    TestNavMesh m_Nav{16.0f};
};

TEST_F(NavMeshAgentTest, CallsOnAnUnplacedAgentReportTheirTexts)
{
    NavMeshAgent* agent = MakeAgent(0.5f, 0.5f, false);
    ReportRecorder reports;
    EXPECT_FALSE(agent->SetDestination(Vector3f(3, 0, 3)));
    agent->ResetPath();
    EXPECT_EQ(agent->GetRemainingDistance(), std::numeric_limits<float>::infinity());
    const char* texts[] = {
        "\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh.",
        "\"ResetPath\" can only be called on an active agent that has been placed on a NavMesh.",
        "\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh.",
    };
    ASSERT_EQ(reports.Get().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(reports.Get()[i].message, texts[i]);
        EXPECT_EQ(reports.Get()[i].instanceID, agent->GetInstanceID());
    }
    // Its crowd agent gone (the runtime's notice), a placed agent is unplaced again.
    NavMeshAgent* placed = MakeAgent(2.5f, 2.5f);
    ASSERT_GE(placed->GetCrowdAgentIndex(), 0);
    NavigationRuntime::Get()->SetNavMesh(&m_Nav.mesh(), nullptr);
    EXPECT_EQ(placed->GetCrowdAgentIndex(), -1);
    EXPECT_FALSE(placed->SetDestination(Vector3f(3, 0, 3)));
    EXPECT_EQ(reports.Get().size(), 4u);
    // Settings without a mesh free the crowd's agents without telling their components: a placed
    // agent's calls then find no slot and no query, and do nothing.
    NavMeshAgent* stranded = MakeAgent(2.5f, 2.5f);
    ASSERT_GE(stranded->GetCrowdAgentIndex(), 0);
    NavigationRuntime::Get()->SetNavMesh(nullptr, nullptr);
    EXPECT_FALSE(stranded->SetDestination(Vector3f(3, 0, 3)));
    EXPECT_EQ(stranded->GetRemainingDistance(), std::numeric_limits<float>::infinity());
    stranded->Update(0.1f);
    EXPECT_EQ(reports.Get().size(), 4u);
}

TEST_F(NavMeshAgentTest, SetDestinationFindsTheNearestPolygonPointAndAdjustsOnTheSamePolygon)
{
    NavMeshAgent* agent = MakeAgent(4.5f, 4.5f);
    const dtWalker* walker = Walker(agent);
    // Off the mesh beyond x = 0: the nearest point on the edge, pushed clear of the wall by the
    // filter's radius (0.4) * 1.1.
    ASSERT_TRUE(agent->SetDestination(Vector3f(-0.5f, 0, 4.5f)));
    EXPECT_NEAR(agent->GetDestination().x, 0.44f, 1e-4);
    EXPECT_NEAR(agent->GetDestination().z, 4.5f, 1e-4);
    EXPECT_TRUE(walker->requestPending);
    Frames(3);
    ASSERT_FALSE(walker->requestPending);
    const int pathCount = walker->corridor.getPathCount();
    EXPECT_GT(pathCount, 1);
    // A second destination on the same polygon moves the corridor's end without a new search.
    ASSERT_TRUE(agent->SetDestination(Vector3f(0.6f, 0, 4.4f)));
    EXPECT_EQ(agent->GetDestination(), Vector3f(0.6f, 0, 4.4f));
    Frames(1);
    EXPECT_FALSE(walker->requestPending);
    EXPECT_NEAR(walker->corridor.getTarget()[0], 0.6f, 1e-4);
    EXPECT_NEAR(walker->corridor.getTarget()[2], 4.4f, 1e-4);
    EXPECT_EQ(walker->corridor.getLastPoly(), m_Nav.polyAt(0.5f, 4.5f));
    // No polygon within the crowd's reach: false, the destination stays.
    EXPECT_FALSE(agent->SetDestination(Vector3f(-40.0f, 0, 4.5f)));
    EXPECT_EQ(agent->GetDestination(), Vector3f(0.6f, 0, 4.4f));
}

TEST_F(NavMeshAgentTest, AutoRepathPlansAnInvalidPathAgain)
{
    for (const bool repath : {true, false})
    {
        NavMeshAgent* agent = MakeAgent(0.5f, 4.5f);
        agent->SetAutoRepath(repath);
        const dtWalker* walker = Walker(agent);
        ASSERT_TRUE(agent->SetDestination(Vector3f(7.5f, 0, 4.5f)));
        Frames(2);
        ASSERT_TRUE(agent->IsPathValid());
        // The next polygon on the way stops passing the filter (the crowd checks the corridor up to
        // the polygon of the first corner, or its first two polygons when that is the path's end).
        const dtPolyRef blocked = m_Nav.polyAt(1.5f, 4.5f);
        const dtWalkTile* tile;
        const dtWalkPoly* poly;
        ASSERT_TRUE(dtStatusSucceed(m_Nav.mesh().getTileAndPolyByRef(blocked, &tile, &poly)));
        const unsigned int flags = poly->flags;
        const_cast<dtWalkPoly*>(poly)->flags = 0;
        Frames(6);
        bool crossesBlocked = false;
        for (int i = 0; i < walker->corridor.getPathCount(); ++i)
            crossesBlocked |= walker->corridor.getPath()[i] == blocked;
        if (repath)
        {
            EXPECT_TRUE(agent->IsPathValid());
            EXPECT_FALSE(crossesBlocked);
            EXPECT_EQ(walker->corridor.getLastPoly(), m_Nav.polyAt(7.5f, 4.5f));
            EXPECT_EQ(agent->GetDestination(), Vector3f(7.5f, 0, 4.5f));
        }
        else
            EXPECT_FALSE(agent->IsPathValid());
        const_cast<dtWalkPoly*>(poly)->flags = flags;
        Destroy(agent);
    }
}

TEST_F(NavMeshAgentTest, WithinTheStoppingDistanceTheAgentStopsAndItsPathIsReset)
{
    NavMeshAgent* agent = MakeAgent(0.5f, 0.5f);
    agent->SetStoppingDistance(0.5f);
    const dtWalker* walker = Walker(agent);
    ASSERT_TRUE(agent->SetDestination(Vector3f(4.5f, 0, 0.5f)));
    Frames(2);
    EXPECT_TRUE(agent->HasPath());
    EXPECT_GT(agent->GetRemainingDistance(), 3.0f);
    // The frame it comes within 0.5 of the end, the crowd stops it and its path is reset.
    int stoppedFrame = -1;
    for (int i = 0; i < 40 && stoppedFrame < 0; ++i)
    {
        const bool hadPath = agent->HasPath();
        Frames(1);
        if (walker->stopped)
        {
            stoppedFrame = i;
            EXPECT_TRUE(hadPath);
            EXPECT_LT(4.5f - walker->npos[0], 0.5f);
            EXPECT_GT(4.5f - walker->npos[0], 0.0f);
        }
    }
    ASSERT_GE(stoppedFrame, 0);
    EXPECT_FALSE(agent->HasPath());
    EXPECT_EQ(agent->GetFlags() & (NavMeshAgent::kStoppedAtDestination | NavMeshAgent::kStoppedOnRequest), 0);
    EXPECT_EQ(walker->state, DT_WALKER_STATE_INVALID);
    // Without a path it slows to a standstill by its acceleration and stays.
    Frames(10);
    const float x = walker->npos[0];
    EXPECT_EQ(walker->vel[0], 0.0f);
    Frames(5);
    EXPECT_EQ(walker->npos[0], x);
    // The Transform follows the agent, lifted by the base offset.
    agent->SetBaseOffset(1.5f);
    Frames(1);
    const Vector3f position = static_cast<Transform*>(agent->GetGameObject()->FindComponentOfClass(Transform::kClassID))->GetPosition();
    EXPECT_NEAR(position.x, walker->npos[0], 1e-4);
    EXPECT_NEAR(position.y, walker->npos[1] + 1.5f, 1e-4);
}

TEST_F(NavMeshAgentTest, HeadingKeepsStillAndTurnsAtMostTheAngularSpeed)
{
    NavMeshAgent* agent = MakeAgent(6.5f, 4.5f, true, 6.0f);
    Transform* transform = static_cast<Transform*>(agent->GetGameObject()->FindComponentOfClass(Transform::kClassID));
    transform->SetRotation(EulerToQuaternion(Vector3f(0, 0.5f, 0)));
    Frames(5); // standing still: the Transform's own heading
    EXPECT_NEAR(agent->GetHeading(), 0.5f, 1e-4);
    agent->SetAngularSpeed(90.0f);
    ASSERT_TRUE(agent->SetDestination(Vector3f(0.5f, 0, 4.5f))); // towards -x: heading -pi/2
    float previous = agent->GetHeading();
    float largest = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        Frames(1);
        const float turned = std::fabs(agent->GetHeading() - previous);
        largest = std::max(largest, turned);
        EXPECT_LE(turned, 90.0f * kPi / 180.0f * 0.1f + 1e-5f) << i;
        previous = agent->GetHeading();
    }
    EXPECT_GT(largest, 0.1f);
    EXPECT_LT(agent->GetHeading(), 0.5f);
    // The Transform turned with it (its Euler angle is read in [0, 2 pi)).
    const float y = QuaternionToEuler(transform->GetRotation()).y;
    EXPECT_NEAR(std::remainder(y - agent->GetHeading(), 2.0f * kPi), 0.0f, 1e-4);
}
}
