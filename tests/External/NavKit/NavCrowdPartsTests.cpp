// The crowd's companions: path merges, corridor, wall cache, request queue, avoidance, grid.
#include "External/NavKit/TileBuilder.h"
#include "External/NavKit/WalkCrowd/Source/Corridor.h"
#include "External/NavKit/WalkCrowd/Source/ObstacleAvoidance.h"
#include "External/NavKit/WalkCrowd/Source/PathRequestQueue.h"
#include "External/NavKit/WalkCrowd/Source/WallCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace navtest;

// Runs the three merge helpers over one table. The path changes in place and the returned count is
// its new length. In the first row 3 is the furthest polygon the path shares with the visited
// list, so what precedes it is dropped and {3, 4} remains. In the second row the shared polygon is
// 1, and the visited tail goes in front reversed, giving 8, 7, 1, 2, 3.
TEST(NavCorridorMerge, MergesAsATable)
{
    using Path = std::vector<dtPolyRef>;
    // `kind` picks the helper: 0 start moved, 1 end moved, 2 start shortcut. `cap` is the capacity
    // told to the helper, not the size of the buffer behind it.
    struct Row { const char* what; int kind; Path path, visited; int cap; Path expected; };
    const Row rows[] = {
        {"start moved forward", 0, {1, 2, 3, 4}, {1, 2, 3}, 8, {3, 4}},
        {"start moved off the path", 0, {1, 2, 3}, {1, 7, 8}, 8, {8, 7, 1, 2, 3}},
        {"start moved, nothing shared", 0, {1, 2}, {5, 6}, 8, {1, 2}},
        {"end moved on", 1, {1, 2, 3}, {3, 4, 5}, 8, {1, 2, 3, 4, 5}},
        {"end moved, cut to capacity", 1, {1, 2, 3}, {3, 4, 5}, 4, {1, 2, 3, 4}},
        {"shortcut at the start", 2, {1, 2, 3, 4, 5}, {1, 9, 4}, 8, {1, 9, 4, 5}},
        {"shortcut that starts on the path is none", 2, {1, 2, 3}, {3}, 8, {1, 2, 3}},
    };
    for (const Row& r : rows)
    {
        Path p = r.path;
        // The merge may lengthen the path in place, so the buffer needs room past its contents:
        // five polygons come out of three in the second row. From here on `p.size()` is 16, which
        // is why the calls take the length from `r.path`.
        p.resize(16);
        const int n = r.kind == 0 ? dtMergeCorridorStartMoved(p.data(), (int)r.path.size(), r.cap, r.visited.data(), (int)r.visited.size())
                    : r.kind == 1 ? dtMergeCorridorEndMoved(p.data(), (int)r.path.size(), r.cap, r.visited.data(), (int)r.visited.size())
                                  : dtMergeCorridorStartShortcut(p.data(), (int)r.path.size(), r.cap, r.visited.data(), (int)r.visited.size());
        // Trimming to the returned count makes the vector comparison check the length as well as
        // the contents.
        p.resize(n);
        EXPECT_EQ(p, r.expected) << r.what;
    }
}

namespace
{
// A built mesh with a query and a corridor on top. Both are handed the address of the mesh inside
// `nav`, so `nav` is declared first and destroyed last.
struct CorridorFixture
{
    // The tile must be added and built before the query and corridor are initialised on the mesh.
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    explicit CorridorFixture(const TestTile& tile) : nav(16.0f)
    {
        nav.addTile(tile);
        nav.build();
        EXPECT_TRUE(dtStatusSucceed(query.init(&nav.mesh(), 512)));
        EXPECT_TRUE(corridor.init(64, &nav.mesh()));
    }
    TestNavMesh nav;
    dtWalkQuery query;
    dtAreaFilter filter;
    dtCorridor corridor;
};
}

// Takes one corridor through its life: reset to a single polygon, given a path, moved at both
// ends, then collapsed. Each step builds on the state the previous one left, so the order of the
// blocks matters.
TEST(NavCorridor, ResetCornersAndMoves)
{
    // Cells are numbered along x first, four to a row: 1 is the right neighbour of 0, and 5 lies
    // above 1 in z.
    CorridorFixture f(GridTile(4, 1.0f));
    const float p[3] = {0.5f, 0, 0.5f};
    f.corridor.reset(f.nav.ref(0, 0), p);
    EXPECT_EQ(f.corridor.getPathCount(), 1);
    EXPECT_EQ(f.corridor.getFlags(), DT_CORRIDOR_VALID);
    EXPECT_EQ(f.corridor.getTarget()[0], p[0]);
    EXPECT_FALSE(f.corridor.isStale());
    // Raising the stamp by hand imitates a change of the mesh without touching a tile. `isStale`
    // takes no argument, so the corridor has to remember the stamp it last saw and compare it with
    // that of the mesh.
    f.nav.mesh().m_changeStamp++;
    EXPECT_TRUE(f.corridor.isStale());

    // An L around a missing cell: the first corner is the inner corner.
    const dtPolyRef path[] = {f.nav.ref(0, 0), f.nav.ref(0, 1), f.nav.ref(0, 5)};
    const float target[3] = {1.5f, 0, 1.5f};
    // The last argument marks the path as partial, which must add its flag beside the valid one
    // instead of replacing it.
    f.corridor.setCorridor(target, path, 3, true);
    EXPECT_EQ(f.corridor.getFlags(), DT_CORRIDOR_VALID | DT_CORRIDOR_PARTIAL);
    float corners[4 * 3];
    unsigned char flags[4];
    dtPolyRef polys[4];
    const int n = f.corridor.findCorners(corners, flags, polys, 4, &f.query, &f.filter);
    ASSERT_GE(n, 1);
    EXPECT_EQ(flags[n - 1], DT_STRAIGHTPATH_END);

    // Moving along: the corridor drops polygons behind it.
    const float step[3] = {1.4f, 0, 0.6f};
    // (1.4, 0.6) lies in cell 1, whose x runs from 1 to 2, so cell 0 falls off the front of the
    // path.
    ASSERT_TRUE(f.corridor.movePosition(step, &f.query, &f.filter));
    EXPECT_EQ(f.corridor.getFirstPoly(), f.nav.ref(0, 1));
    EXPECT_NEAR(f.corridor.getPos()[0], 1.4f, 1e-5);
    // The target slides on into the next cell.
    const float newTarget[3] = {2.5f, 0, 1.5f};
    // (2.5, 1.5) lies in cell 6, which is row 1, column 2. It was not in the path before, so the
    // move has to extend the far end.
    ASSERT_TRUE(f.corridor.moveTargetPosition(newTarget, &f.query, &f.filter));
    EXPECT_EQ(f.corridor.getLastPoly(), f.nav.ref(0, 6));
    f.corridor.collapseToTarget();
    EXPECT_EQ(f.corridor.getPathCount(), 1);
    EXPECT_EQ(f.corridor.getPos()[0], 2.5f);
    // After the collapse one polygon is left, so there is no route to shorten and the call reports
    // false.
    EXPECT_FALSE(f.corridor.optimizePathTopology(&f.query, &f.filter));
}

// Contrasts two corners that both lie about 0.005 to 0.007 from the agent: an ordinary one is
// skipped, while an off-mesh start must survive, because the agent needs it to begin the crossing.
TEST(NavCorridor, CornersOnTheAgentAreDroppedUnlessOffMesh)
{
    TestTile tile = GridTile(2, 1.0f);
    TestOffMesh om;
    om.start = {1.0f, 0, 0.5f};
    om.end = {1.5f, 0, 1.5f};
    // The link becomes a polygon of its own, numbered after the four ground cells 0 to 3, hence
    // `ref(0, 4)` below.
    tile.offMesh.push_back(om);
    CorridorFixture f(tile);
    float corners[4 * 3];
    unsigned char flags[4];
    dtPolyRef polys[4];
    // Standing on the corner (1, 1) of an L path: that corner is dropped.
    const float at[3] = {0.995f, 0, 0.995f};
    f.corridor.reset(f.nav.ref(0, 0), at);
    const dtPolyRef lPath[] = {f.nav.ref(0, 0), f.nav.ref(0, 1), f.nav.ref(0, 3)};
    const float lTarget[3] = {1.5f, 0, 1.5f};
    f.corridor.setCorridor(lTarget, lPath, 3, false);
    int n = f.corridor.findCorners(corners, flags, polys, 4, &f.query, &f.filter);
    ASSERT_GE(n, 1);
    // 0.0001 is 0.01 squared. The corner (1, 1) is 0.005 away on each axis, 0.00005 squared, so it
    // would fail this check if it were still first in the list.
    EXPECT_GT(dtVdist2DSqr(corners, at), 0.0001f);
    // Standing on an off-mesh start: kept, and the list ends there.
    const float onLink[3] = {0.995f, 0, 0.5f};
    f.corridor.reset(f.nav.ref(0, 0), onLink);
    const dtPolyRef oPath[] = {f.nav.ref(0, 0), f.nav.ref(0, 4), f.nav.ref(0, 3)};
    f.corridor.setCorridor(lTarget, oPath, 3, false);
    n = f.corridor.findCorners(corners, flags, polys, 4, &f.query, &f.filter);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(flags[0], DT_STRAIGHTPATH_OFFMESH_CONNECTION);
    EXPECT_EQ(polys[0], f.nav.ref(0, 4));
    dtPolyRef refs[2];
    float s[3], e[3];
    // Stepping over the link drops cell 0 from the path and puts the agent at the far end, z =
    // 1.5. The polygon before the link is handed back in `refs[0]`.
    ASSERT_TRUE(f.corridor.moveOverOffmeshConnection(polys[0], refs, s, e, &f.query));
    EXPECT_EQ(refs[0], f.nav.ref(0, 0));
    EXPECT_EQ(f.corridor.getFirstPoly(), f.nav.ref(0, 4));
    EXPECT_FLOAT_EQ(f.corridor.getPos()[2], 1.5f);
}

// First checks sorted insertion with a full cache, then a refill from the mesh, then clearing
// through a zero polygon.
TEST(NavWallCache, KeepsTheEightNearestSorted)
{
    dtWallCache cache;
    const float seg[6] = {0, 0, 0, 1, 0, 0};
    // The first eight values fill the cache. Then 4 pushes out 9, 0.5 pushes out 8, and 10 is
    // turned away because it is farther than the last entry, 7.
    for (float d : {5.0f, 3.0f, 9.0f, 1.0f, 7.0f, 2.0f, 8.0f, 6.0f, 4.0f, 0.5f, 10.0f})
        cache.addSegment(d, seg, 1);
    ASSERT_EQ(cache.getSegmentCount(), 8);
    const float expected[] = {0.5f, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cache.getSegment(i).d, expected[i]);

    CorridorFixture f(GridTile(4, 1.0f));
    const float p[3] = {0.3f, 0, 0.4f};
    // The refill replaces the eight segments added by hand, so the count drops to four.
    cache.update(f.nav.ref(0, 0), p, 1.0f, &f.query, &f.filter);
    // The outer edges within reach: x = 0 of cells 0 and 4, z = 0 of cells 0 and 1, nearest first.
    ASSERT_EQ(cache.getSegmentCount(), 4);
    // Squared distances from (0.3, 0.4): 0.3² = 0.09 and 0.4² = 0.16 to the walls of cell 0, 0.3²
    // + 0.6² = 0.45 to that of cell 4, and 0.7² + 0.4² = 0.65 to that of cell 1.
    const float walls[] = {0.09f, 0.16f, 0.45f, 0.65f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(cache.getSegment(i).d, walls[i], 1e-5);
        EXPECT_EQ(cache.getSegment(i).wall, 1);
    }
    // Without a polygon the cache empties, and its centre moves to the largest float so that no
    // real position seems close to it.
    cache.update(0, p, 1.0f, &f.query, &f.filter);
    EXPECT_EQ(cache.getSegmentCount(), 0);
    EXPECT_EQ(cache.getCenter()[0], DT_FLT_MAX);
}

// Follows requests from handle to result. Eight can be held at once, a ninth gets the invalid
// handle, and a slot comes free when its result is collected or left lying too long.
TEST(NavPathQueue, HandlesKeepAliveAndCapacity)
{
    CorridorFixture f(GridTile(4, 1.0f));
    dtPathRequestQueue queue;
    ASSERT_TRUE(queue.init(256, 4096, &f.nav.mesh()));
    const float a[3] = {0.5f, 0, 0.5f}, b[3] = {3.5f, 0, 3.5f};
    std::vector<dtPathRequestHandle> handles;
    for (int i = 0; i < 8; ++i)
        handles.push_back(queue.request(f.nav.ref(0, 0), f.nav.ref(0, 15), a, b, &f.filter));
    EXPECT_EQ(handles.front(), 1u);
    EXPECT_EQ(handles.back(), 8u);
    EXPECT_EQ(queue.request(f.nav.ref(0, 0), f.nav.ref(0, 15), a, b, &f.filter), DT_PATHQ_INVALID);
    EXPECT_TRUE(dtStatusFailed(queue.getRequestStatus(99)));

    // A budget of 1000 iterations is enough to finish all eight searches on this 16-cell tile in
    // one update.
    queue.update(1000);
    for (dtPathRequestHandle h : handles)
        EXPECT_TRUE(dtStatusSucceed(queue.getRequestStatus(h))) << h;
    dtPolyRef path[256];
    int n = 0;
    ASSERT_EQ(queue.getPathResult(handles[0], path, &n, 256), DT_SUCCESS);
    EXPECT_EQ(path[0], f.nav.ref(0, 0));
    EXPECT_EQ(path[n - 1], f.nav.ref(0, 15));
    EXPECT_EQ(queue.getPathResult(handles[0], path, &n, 256), DT_FAILURE); // collected once

    // The others nobody collects: gone on the third update after they finished.
    queue.update(1000);
    queue.update(1000);
    EXPECT_TRUE(dtStatusSucceed(queue.getRequestStatus(handles[1])));
    queue.update(1000);
    EXPECT_TRUE(dtStatusFailed(queue.getRequestStatus(handles[1])));

    // With few iterations a search spans several updates and the head stays on it.
    const dtPathRequestHandle h = queue.request(f.nav.ref(0, 0), f.nav.ref(0, 15), a, b, &f.filter);
    // Two iterations cannot reach the opposite corner of the grid, so the request has to remain in
    // progress.
    queue.update(2);
    EXPECT_TRUE(dtStatusInProgress(queue.getRequestStatus(h)));
    // The bound of 20 updates makes a search that never ends fail the test instead of hanging it.
    for (int i = 0; i < 20 && dtStatusInProgress(queue.getRequestStatus(h)); ++i)
        queue.update(2);
    EXPECT_TRUE(dtStatusSucceed(queue.getRequestStatus(h)));
}

namespace
{
// The values are given by position, so a change in the field order of the struct shifts their
// meaning. The brute force in the next test repeats the 0.7 from here; change both together.
dtAvoidanceParams DefaultParams()
{
    return dtAvoidanceParams{0.7f, 1.0f, 0.0f, 0.8f, 1.0f, 0.0f, 2.0f, 0, 7, 3, 3};
}
}

TEST(NavAvoidance, WithoutObstaclesTheCheapestIsNearestTheDesiredVelocity)
{
    dtAvoidanceSampler sampler;
    ASSERT_TRUE(sampler.init(8, 8));
    const float pos[3] = {0, 0, 0}, vel[3] = {0, 0, 0}, dvel[3] = {1.3f, 0, 0.4f}, target[3] = {10, 0, 3};
    // 0 stands for the adaptive sampler; 9 and 21 are candidates per side of the grid.
    for (unsigned char grid : {0, 9, 21})
    {
        dtAvoidanceParams params = DefaultParams();
        params.gridSize = grid;
        float nvel[3];
        const int ns = grid ? sampler.sampleVelocityGrid(pos, 0.5f, 0.5f, 2.0f, vel, dvel, target, nvel, &params)
                            : sampler.sampleVelocityAdaptive(pos, 0.5f, 0.5f, 2.0f, vel, dvel, target, nvel, &params);
        EXPECT_GT(ns, 0);
        // Brute force over the same grid: the nearest candidate.
        if (grid)
        {
            // With 9 per side the step is 2 * 2 * 0.3 / 8 = 0.15 and the half width 0.6, around
            // 0.7 times the desired velocity. The nearest candidate to (1.3, 0.4) is then (1.36,
            // 0.43), about 0.067 off.
            const float cs = 2.0f * 2 * (1 - 0.7f) / (grid - 1), half = (grid - 1) * cs / 2;
            float best = 1e9f;
            for (int j = 0; j < grid; ++j)
                for (int i = 0; i < grid; ++i)
                {
                    const float vx = dvel[0] * 0.7f + i * cs - half, vz = dvel[2] * 0.7f + j * cs - half;
                    if (vx * vx + vz * vz <= (2 + cs / 2) * (2 + cs / 2))
                        best = std::min(best, std::hypot(vx - dvel[0], vz - dvel[2]));
                }
            // Distances are compared, not velocities, since candidates can tie: with 21 per side,
            // x = 1.27 and x = 1.33 are equally near 1.3.
            EXPECT_NEAR(std::hypot(nvel[0] - dvel[0], nvel[2] - dvel[2]), best, 1e-5) << (int)grid;
        }
        else
            EXPECT_LT(std::hypot(nvel[0] - dvel[0], nvel[2] - dvel[2]), 0.1f);
    }
}

TEST(NavAvoidance, TouchingWallSlowsOnlyCandidatesGoingIntoIt)
{
    dtAvoidanceSampler sampler;
    ASSERT_TRUE(sampler.init(8, 8));
    dtAvoidanceParams params = DefaultParams();
    // 33 per side over -1 to 1 gives a step of 0.0625 with a candidate exactly at 0 and at 1, so
    // the full desired speed can be hit.
    params.gridSize = 33;
    params.velBias = 0.0f; // the grid covers the whole speed disc
    const float pos[3] = {0, 0, 0.5f}, vel[3] = {0, 0, 0}, target[3] = {0, 0, 10};
    // A wall along z = 0 right under the agent (distance 0.5 = its clearance), facing +z.
    const float p[3] = {-5, 0, 0}, q[3] = {5, 0, 0};
    for (float dz : {1.0f, -1.0f})
    {
        const float dvel[3] = {0, 0, dz};
        // Without the reset the second pass would still hold the wall from the first.
        sampler.reset();
        sampler.addSegment(q, p, 1); // touching: within the clearance of the agent
        float nvel[3];
        sampler.sampleVelocityGrid(pos, 0.5f, 0.5f, 1.0f, vel, dvel, target, nvel, &params);
        if (dz > 0)
        {
            EXPECT_NEAR(nvel[2], 1.0f, 1e-4); // away from the wall: not slowed at all
            EXPECT_NEAR(nvel[0], 0.0f, 1e-4);
        }
        else
        {
            EXPECT_GT(nvel[2], 0.0f); // into it: the cheapest keeps off the wall
            // Between 0 and 0.1 there is just one grid row, 0.0625: the smallest step away from
            // the wall.
            EXPECT_LT(nvel[2], 0.1f);
        }
    }
}

// Items are stored per cell they overlap and queries answer by cell, without testing the exact
// boxes. The first row ends at 0.7 and still returns item 2, which begins at 0.8 in the same cell.
TEST(NavProximityGrid, CellsReadAndDuplicates)
{
    dtProximityGrid grid;
    ASSERT_TRUE(grid.init(64, 1.0f));
    grid.addItem(1, 0.1f, 0.1f, 0.3f, 0.3f);
    // Query row two spans 0.75 to 1.15 on both axes and so reads all four cells holding this item,
    // yet must return it once.
    grid.addItem(2, 0.8f, 0.8f, 1.2f, 1.2f); // four cells
    grid.addItem(3, 1.5f, 0.2f, 1.6f, 0.3f);
    grid.addItem(4, 5.5f, 5.5f, 5.6f, 5.6f);
    unsigned short ids[16];
    struct Row { float x, y, r; int cells; std::set<unsigned short> expected; };
    const Row rows[] = {
        {0.5f, 0.5f, 0.2f, 1, {1, 2}},
        {0.95f, 0.95f, 0.2f, 4, {1, 2, 3}},
        {0.5f, 0.9f, 0.2f, 2, {1, 2}},
        {5.5f, 5.5f, 0.1f, 1, {4}},
    };
    for (const Row& r : rows)
    {
        const int n = grid.queryItems(r.x, r.y, r.r, ids, 16);
        EXPECT_EQ(grid.getCellsRead(), r.cells) << r.x;
        std::set<unsigned short> got(ids, ids + n);
        // A repeated id would shrink the set below the returned count.
        EXPECT_EQ((int)got.size(), n) << "an id twice at " << r.x;
        EXPECT_EQ(got, r.expected) << r.x;
    }
    // Three ids match, but the result must stop at the capacity of the output array.
    EXPECT_EQ(grid.queryItems(0.95f, 0.95f, 0.2f, ids, 1), 1);

    dtProximityGrid small;
    ASSERT_TRUE(small.init(3, 1.0f));
    // Each covered cell takes one pool entry. This item uses up all three, so item 2 gets none and
    // the query at its place finds nothing.
    small.addItem(1, 0, 0, 1.5f, 1.5f); // four cells, three fit
    small.addItem(2, 3, 3, 3.1f, 3.1f);
    EXPECT_EQ(small.getPoolUsed(), 3);
    EXPECT_EQ(small.queryItems(3.05f, 3.05f, 0.01f, ids, 16), 0);
}
