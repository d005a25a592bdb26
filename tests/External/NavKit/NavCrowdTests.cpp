// The crowd on built tiles: neighbours, arrival, separation, off-mesh links, failed requests.
#include "External/NavKit/TileBuilder.h"
#include "External/NavKit/WalkCrowd/Source/WalkerCrowd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace navtest;

namespace
{
// Starts from a zeroed struct and sets what the tests rely on. The update flags come from the
// caller, so each test switches on just the behaviour it looks at.
dtWalkerParams Params(unsigned char flags, float radius = 0.5f)
{
    dtWalkerParams p{};
    p.radius = radius;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = 2.0f;
    p.updateFlags = flags;
    p.obstacleAvoidanceType = 0;
    p.areaMask = 0xffffffffu;
    return p;
}

// A crowd on a one-tile mesh, initialised for four agents; tests that add more also exercise its
// growth. The crowd works on the mesh inside `nav`, which is declared before it and so outlives
// it.
struct CrowdFixture
{
    explicit CrowdFixture(const TestTile& tile, float maxRadius = 0.5f) : nav(32.0f)
    {
        nav.addTile(tile);
        nav.build();
        EXPECT_TRUE(crowd.init(4, maxRadius, &nav.mesh(), 100));
    }
    // Snaps the point to the mesh with the crowd's own search extents and the filter of that
    // agent, then passes on whether the request was accepted. Acceptance does not mean a path
    // exists; that is settled in later updates.
    bool moveTo(int idx, float x, float z)
    {
        const float p[3] = {x, 0, z};
        dtPolyRef ref;
        float nearest[3];
        crowd.getWalkQuery()->nearestPolygon(p, crowd.getQueryExtents(), crowd.getFilter(idx), &ref, nearest);
        return crowd.requestMoveTarget(idx, ref, nearest);
    }
    TestNavMesh nav;
    dtWalkerCrowd crowd;
    dtContext ctx;
};
}

TEST(NavCrowd, OfTenNeighboursTheEightNearestRemain)
{
    // The position 5.5 is the middle of the cell from 4.4 to 6.6, and the farthest agent stands
    // 0.9 away, still inside it.
    CrowdFixture f(GridTile(16, 1.0f), 2.0f); // grid cells of 2.2: the query stays in one cell
    const float centre[3] = {5.5f, 0, 5.5f};
    ASSERT_EQ(f.crowd.addAgent(centre, Params(DT_WALKER_OBSTACLE_AVOIDANCE)), 0);
    for (int k = 1; k <= 10; ++k)
    {
        // Agent k stands 0.09 * k from the centre on a spiral, so distance grows with the index: 9
        // at 0.81 and 10 at 0.9 are the two that must drop out.
        const float a = k * 0.6f, d = 0.09f * k;
        const float p[3] = {centre[0] + d * std::cos(a), 0, centre[2] + d * std::sin(a)};
        ASSERT_EQ(f.crowd.addAgent(p, Params(0)), k);
    }
    f.crowd.update(0.05f, nullptr, &f.ctx);
    const dtWalker* ag = f.crowd.getAgent(0);
    ASSERT_EQ(ag->nneis, 8);
    std::vector<int> got;
    for (int i = 0; i < ag->nneis; ++i)
        got.push_back(ag->neis[i].idx);
    // Sorted because the test is about which neighbours remain, not their order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8})); // active-list index = crowd index here
}

// Drives one agent to its target and looks at the speed in the last frame before it stops.
TEST(NavCrowd, ArrivalStopsInOneFrame)
{
    CrowdFixture f(GridTile(8, 1.0f));
    const float start[3] = {0.5f, 0, 0.5f};
    const int idx = f.crowd.addAgent(start, Params(DT_WALKER_ANTICIPATE_TURNS | DT_WALKER_OPTIMIZE_VIS));
    ASSERT_TRUE(f.moveTo(idx, 4.5f, 3.5f));
    const dtWalker* ag = f.crowd.getAgent(idx);
    float lastSpeed = 0;
    int frames = 0;
    // The way is 5 units long, about 50 frames at full speed, so 400 leaves ample room and still
    // ends the loop if the agent never stops.
    for (; frames < 400; ++frames)
    {
        f.crowd.update(0.05f, nullptr, &f.ctx);
        const float speed = dtVlen(ag->vel);
        // The agent starts at rest, so zero speed in frames 0 to 5 does not count as arrival.
        if (frames > 5 && speed == 0.0f)
            break;
        lastSpeed = speed;
    }
    ASSERT_LT(frames, 400);
    // Slowed down inside twice its radius, then stopped outright (no creeping decay to zero); the
    // last corner counts as reached within 0.01.
    EXPECT_GT(lastSpeed, 0.05f);
    // Just the polygon under the target is left in the path.
    EXPECT_EQ(ag->corridor.getPathCount(), 1);
    EXPECT_NEAR(ag->npos[0], 4.5f, 0.01f);
    EXPECT_NEAR(ag->npos[2], 3.5f, 0.01f);
    for (int i = 0; i < 3; ++i)
        f.crowd.update(0.05f, nullptr, &f.ctx);
    EXPECT_EQ(dtVlen(ag->vel), 0.0f); // and stays stopped
    EXPECT_FALSE(ag->requestPending);
}

// Two agents at the same point have no direction between them to part along, so the side has to
// come from their indices. Both head straight along +x to one target, which means a difference in
// z comes from avoidance and not from their paths.
TEST(NavCrowd, TwoAgentsOnOneSpotSeparateSidewaysByIndex)
{
    CrowdFixture f(GridTile(8, 1.0f));
    const float p[3] = {2.5f, 0, 4.0f};
    const int a = f.crowd.addAgent(p, Params(DT_WALKER_OBSTACLE_AVOIDANCE));
    const int b = f.crowd.addAgent(p, Params(DT_WALKER_OBSTACLE_AVOIDANCE));
    ASSERT_TRUE(f.moveTo(a, 7.5f, 4.0f));
    ASSERT_TRUE(f.moveTo(b, 7.5f, 4.0f));
    for (int i = 0; i < 4; ++i)
        f.crowd.update(0.05f, nullptr, &f.ctx);
    // Heading +x: the lower index goes to -z, the higher to +z.
    EXPECT_LT(f.crowd.getAgent(a)->npos[2], f.crowd.getAgent(b)->npos[2]);
    // The margin keeps mere rounding noise from passing as separation.
    EXPECT_GT(f.crowd.getAgent(b)->npos[2] - f.crowd.getAgent(a)->npos[2], 0.001f);
}

// The far rectangle starts at x = 6 and the grid ends at x = 4, so the link is the way across.
// Agent a starts 0.3 from it and b about 0.78, so a takes it first and b has to wait.
TEST(NavCrowd, AnOccupiedLinkKeepsTheSecondAgentWaiting)
{
    TestTile tile = GridTile(4, 1.0f);
    tile.polys.push_back(Rect(6, 0, 9, 4));
    TestOffMesh om;
    om.start = {3.5f, 0, 2.0f};
    om.end = {6.5f, 0, 2.0f};
    om.bidirectional = false;
    tile.offMesh.push_back(om);
    CrowdFixture f(tile);
    const unsigned char flags = DT_WALKER_AUTO_TRAVERSE_OFFMESH;
    const float p0[3] = {3.2f, 0, 2.0f}, p1[3] = {3.0f, 0, 2.6f};
    const int a = f.crowd.addAgent(p0, Params(flags));
    const int b = f.crowd.addAgent(p1, Params(flags));
    ASSERT_TRUE(f.moveTo(a, 8.0f, 2.0f));
    ASSERT_TRUE(f.moveTo(b, 8.0f, 2.5f));
    // These moments fall in different frames, so each is collected over the whole run and checked
    // afterwards.
    bool sawWaiting = false, bothOnLink = false, aCrossed = false, bCrossed = false;
    for (int frame = 0; frame < 200; ++frame)
    {
        f.crowd.update(0.02f, nullptr, &f.ctx);
        const dtWalker* wa = f.crowd.getAgent(a);
        const dtWalker* wb = f.crowd.getAgent(b);
        bothOnLink |= wa->state == DT_WALKER_STATE_OFFMESH && wb->state == DT_WALKER_STATE_OFFMESH;
        if (wa->state == DT_WALKER_STATE_OFFMESH && wb->state == DT_WALKER_STATE_WAITING_OFFMESH)
        {
            sawWaiting = true;
            EXPECT_EQ(wb->desiredSpeed, 0.0f);
        }
        aCrossed |= wa->npos[0] > 6.0f;
        bCrossed |= wb->npos[0] > 6.0f;
    }
    EXPECT_TRUE(sawWaiting);
    EXPECT_FALSE(bothOnLink);
    EXPECT_TRUE(aCrossed);
    EXPECT_TRUE(bCrossed);
    unsigned short linkFlags = 0;
    // Polygon 17 is the link: 0 to 15 are the grid cells and 16 is the rectangle.
    f.nav.mesh().getOffMeshLinkFlags(f.nav.ref(0, 17), &linkFlags);
    EXPECT_EQ(linkFlags, DT_OFFMESH_PASSABLE); // released again
}

// A reference with a wrong salt is accepted at first and fails during the updates, after which the
// request must be cleared and the agent unmoved. A zero polygon or an unknown agent index is
// refused at once.
TEST(NavCrowd, AFailedRequestLeavesTheAgentStanding)
{
    CrowdFixture f(GridTile(4, 1.0f));
    const float p[3] = {0.5f, 0, 0.5f};
    const int idx = f.crowd.addAgent(p, Params(0));
    // Tile 0 and polygon 3 do match the target, which lies in cell 3, so the salt is the one thing
    // wrong.
    const dtPolyRef stale = f.nav.mesh().encodePolyId(7, 0, 3); // a salt the tile never had
    const float target[3] = {3.5f, 0, 0.5f};
    ASSERT_TRUE(f.crowd.requestMoveTarget(idx, stale, target));
    for (int i = 0; i < 5; ++i)
        f.crowd.update(0.05f, nullptr, &f.ctx);
    const dtWalker* ag = f.crowd.getAgent(idx);
    EXPECT_FALSE(ag->requestPending);
    EXPECT_NEAR(ag->npos[0], 0.5f, 1e-5);
    EXPECT_EQ(dtVlen(ag->vel), 0.0f);
    EXPECT_FALSE(f.crowd.requestMoveTarget(idx, 0, target));
    EXPECT_FALSE(f.crowd.requestMoveTarget(99, f.nav.ref(0, 1), target));
}

// Parameter sets are numbered 0 to 7, so 8 is the first value outside. The refused agent takes no
// slot: the next one added still gets index 0.
TEST(NavCrowd, RefusesAvoidanceTypesWithoutAParameterSet)
{
    CrowdFixture f(GridTile(4, 1.0f));
    const float p[3] = {0.5f, 0, 0.5f};
    dtWalkerParams params = Params(DT_WALKER_OBSTACLE_AVOIDANCE);
    params.obstacleAvoidanceType = 8;
    EXPECT_EQ(f.crowd.addAgent(p, params), -1);
    EXPECT_EQ(f.crowd.getAvoidanceParams(8), nullptr);
    params.obstacleAvoidanceType = 7;
    EXPECT_EQ(f.crowd.addAgent(p, params), 0);
}

TEST(NavCrowd, ABusyCrowdStaysFinite)
{
    TestTile tile = GridTile(12, 1.0f);
    // Index 5 * 12 + 5 is the cell from 5 to 6 on both axes. Random points may fall into it, and
    // adding an agent there must still succeed.
    tile.polys.erase(tile.polys.begin() + 5 * 12 + 5); // a hole to walk around
    CrowdFixture f(tile);
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.3f, 11.7f);
    const unsigned char all = 63;
    std::vector<int> ids;
    for (int i = 0; i < 40; ++i)
    {
        const float p[3] = {u(rng), 0, u(rng)};
        // Radii run from 0.3 to 0.39, below the fixture's maximum of 0.5, and the avoidance types
        // cycle through all eight sets.
        dtWalkerParams params = Params(all, 0.3f + 0.01f * (i % 10));
        params.obstacleAvoidanceType = (unsigned char)(i % 8);
        ids.push_back(f.crowd.addAgent(p, params));
        ASSERT_GE(ids.back(), 0);
    }
    EXPECT_GE(f.crowd.getAgentCapacity(), 40); // grown past the initial 4
    for (int frame = 0; frame < 300; ++frame)
    {
        // New targets come at frames 0, 60, 120, 180 and 240, every two seconds of the ten
        // simulated, so agents are redirected while still under way.
        if (frame % 60 == 0)
            for (int id : ids)
                f.moveTo(id, u(rng), u(rng));
        f.crowd.update(1.0f / 30.0f, nullptr, &f.ctx);
    }
    for (int id : ids)
    {
        const dtWalker* ag = f.crowd.getAgent(id);
        // One bad division would leave NaN or infinity in a vector and spread from there, so
        // checking after the last frame is enough to notice it.
        EXPECT_TRUE(dtVisfinite(ag->npos) && dtVisfinite(ag->vel) && dtVisfinite(ag->dvel)) << id;
    }
}
