// Queries on small built tiles: boxes, nearest points, heights, portals, rays, walls, paths.
#include "External/NavKit/TileBuilder.h"
#include "External/NavKit/Walk/Source/WalkQuery.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace navtest;

namespace
{
// Holds a mesh of one tile with a query and a default filter for it. The constructor's order
// matters: the tile is added, the mesh built, and then the query initialised with it. nav is
// declared before query, so it is constructed first and destroyed after it, and the mesh outlives
// the query set up on it. The constructor uses EXPECT because ASSERT macros cannot stand in a
// constructor.
struct QueryFixture
{
    explicit QueryFixture(const TestTile& tile, float tileSize = 16.0f) : nav(tileSize)
    {
        nav.addTile(tile);
        nav.build();
        EXPECT_TRUE(dtStatusSucceed(query.init(&nav.mesh(), 512)));
    }
    TestNavMesh nav;
    dtWalkQuery query;
    dtAreaFilter filter;
};
}

TEST(NavQuery, PolygonsInBoxStopAtCapacityWithBufferTooSmall)
{
    for (bool tree : {true, false})
    {
        TestTile tile = GridTile(4, 1.0f);
        tile.bvTree = tree;
        QueryFixture f(tile);
        const float c[3] = {2, 0, 2}, ext[3] = {10, 1, 10};
        dtPolyRef polys[16];
        int n = 0;
        // The 16 cells fit exactly into 16 entries and the status still says too small, so the
        // flag means that the capacity was reached, not that something was left out.
        EXPECT_EQ(f.query.polygonsInBox(c, ext, &f.filter, polys, &n, 16), DT_SUCCESS | DT_BUFFER_TOO_SMALL) << tree;
        EXPECT_EQ(n, 16);
        EXPECT_EQ(f.query.polygonsInBox(c, ext, &f.filter, polys, &n, 5), DT_SUCCESS | DT_BUFFER_TOO_SMALL) << tree;
        EXPECT_EQ(n, 5);
        // This box spans x 1.1 to 1.9 and z 2.1 to 2.9, inside the cell in column 1 of row 2,
        // whose index is 2 * 4 + 1 = 9.
        const float small[3] = {0.4f, 1, 0.4f}, at[3] = {1.5f, 0, 2.5f};
        EXPECT_EQ(f.query.polygonsInBox(at, small, &f.filter, polys, &n, 16), DT_SUCCESS) << tree;
        ASSERT_EQ(n, 1) << tree;
        EXPECT_EQ(polys[0], f.nav.ref(0, 2 * 4 + 1)) << tree;
    }
}

TEST(NavQuery, NearestPolygonAndHeightsFromDetailMeshes)
{
    // One square whose detail mesh rises to 2 at a centre vertex, next to a flat one at height 0.
    TestTile tile;
    TestPoly hill = Rect(0, 0, 2, 2);
    hill.detailVerts = {Vec3{1, 2, 1}};
    // Indices 0 to 3 are the polygon's own corners and 4 is the added detail vertex, so the fan
    // covers the square with four slopes up to the centre.
    hill.detailTris = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
    tile.polys.push_back(hill);
    tile.polys.push_back(Rect(2, 0, 4, 2));
    QueryFixture f(tile);
    const float ext[3] = {0.5f, 3, 0.5f};
    struct Row { float x, z, height; dtPolyRef poly; };
    // The slope rises from 0 at the edge x = 0 to 2 at x = 1, so x = 0.5 gives height 1.
    const Row rows[] = {{1, 1, 2, f.nav.ref(0, 0)}, {0.5f, 1, 1, f.nav.ref(0, 0)}, {3, 1, 0, f.nav.ref(0, 1)}};
    for (const Row& r : rows)
    {
        const float p[3] = {r.x, 5, r.z};
        dtPolyRef ref;
        float nearest[3];
        ASSERT_TRUE(dtStatusSucceed(f.query.nearestPolygon(p, ext, &f.filter, &ref, nearest)));
        EXPECT_EQ(ref, r.poly) << r.x;
        EXPECT_NEAR(nearest[1], r.height, 1e-4) << r.x;
    }
    // Outside the box of every polygon: success with no reference.
    const float far[3] = {50, 0, 50};
    // Preset to a non-zero value, so the check below proves that the call wrote the 0.
    dtPolyRef ref = 123;
    EXPECT_EQ(f.query.nearestPolygon(far, ext, &f.filter, &ref, nullptr), DT_SUCCESS);
    EXPECT_EQ(ref, 0u);
    // A point beside a polygon moves onto its nearest edge.
    const float beside[3] = {-1, 0, 1};
    float closest[3];
    ASSERT_EQ(f.query.closestPointOnPolygon(f.nav.ref(0, 0), beside, closest), DT_SUCCESS);
    EXPECT_NEAR(closest[0], 0, 1e-5);
    EXPECT_NEAR(closest[1], 0, 1e-5);
}

TEST(NavQuery, AreasWithoutACostEntryAreNotPassable)
{
    TestTile tile = GridTile(3, 1.0f);
    tile.polys[1].area = 40; // an area number above the 32 costs
    // 31 is the last index with a cost entry, so this polygon still passes.
    tile.polys[4].area = 31;
    QueryFixture f(tile);
    const dtWalkTile* t = nullptr;
    const dtWalkPoly* p = nullptr;
    ASSERT_EQ(f.nav.mesh().getTileAndPolyByRef(f.nav.ref(0, 1), &t, &p), DT_SUCCESS);
    EXPECT_EQ(p->getArea(), 40);
    EXPECT_FALSE(f.filter.passFilter(f.nav.ref(0, 1), t, p));
    ASSERT_EQ(f.nav.mesh().getTileAndPolyByRef(f.nav.ref(0, 4), &t, &p), DT_SUCCESS);
    EXPECT_TRUE(f.filter.passFilter(f.nav.ref(0, 4), t, p));
}

TEST(NavQuery, SearchNodesSitOnThePortalAwayFromItsEnds)
{
    // A wide portal (0 to 1) and a very short one (0.5 to 0.505) out of the same square.
    TestTile tile;
    TestPoly a;
    // The side at x = 1 is split at z = 0.5 and 0.505, so that the narrow strip shares a complete
    // edge with this polygon.
    a.points = {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 1}, Vec3{1, 0, 0.505f}, Vec3{1, 0, 0.5f}, Vec3{1, 0, 0}};
    tile.polys.push_back(a);
    tile.polys.push_back(Rect(1, 0.5f, 2, 0.505f));
    tile.polys.push_back(Rect(0, -1, 1, 0));
    QueryFixture f(tile);
    const float start[3] = {0.02f, 0, 0.98f}, end[3] = {1.5f, 0, 0.502f};
    ASSERT_TRUE(dtStatusInProgress(f.query.beginPathSearch(f.nav.ref(0, 0), f.nav.ref(0, 1), start, end, &f.filter)));
    f.query.continuePathSearch(1, nullptr); // expands the start square only
    const dtSearchNode* shortPortal = f.query.getNodePool()->findNode(f.nav.ref(0, 1));
    const dtSearchNode* widePortal = f.query.getNodePool()->findNode(f.nav.ref(0, 2));
    ASSERT_NE(shortPortal, nullptr);
    ASSERT_NE(widePortal, nullptr);
    // This portal is only 0.005 long, and its node sits on an end instead of being kept 5 % in.
    EXPECT_FLOAT_EQ(shortPortal->pos[0], 1.0f);
    EXPECT_FLOAT_EQ(shortPortal->pos[2], 0.505f); // the left end
    // Nearest to the start would be x = 0.02; kept 5 % in from the end.
    EXPECT_NEAR(widePortal->pos[0], 0.05f, 1e-5);
    EXPECT_FLOAT_EQ(widePortal->pos[2], 0.0f);
}

TEST(NavQuery, RaysAsATable)
{
    TestTile tile = GridTile(4, 1.0f);
    tile.walkableRadius = 0.25f;
    QueryFixture f(tile);
    struct Row { const char* what; Vec3 a, b; float radius; float t; int crossed; };
    // t is the fraction of the ray travelled before a wall, and DT_FLT_MAX means the ray reached
    // its end. In the second row the wall at x = 4 is 3.5 along a ray of length 6, so t = 0.583
    // after four cells. In the wide row 3.5 / 6.5 of length 6 is 3.231, the radius takes off 0.5,
    // and 2.731 / 6 = 0.455 remains.
    const Row rows[] = {
        {"ends in its first polygon", {0.2f, 0, 0.2f}, {0.8f, 0, 0.7f}, 0.0f, DT_FLT_MAX, 1},
        {"crosses the grid to the far wall", {0.5f, 0, 0.5f}, {6.5f, 0, 0.5f}, 0.0f, 3.5f / 6.0f, 4},
        {"ends inside three polygons on", {0.5f, 0, 0.5f}, {3.5f, 0, 0.5f}, 0.0f, DT_FLT_MAX, 4},
        // The side casts run radius past the end; their t (3.5 of 6.5) is scaled back to the ray.
        {"wide ray stops before the wall", {0.5f, 0, 2.0f}, {6.5f, 0, 2.0f}, 0.5f, (6.0f * 3.5f / 6.5f - 0.5f) / 6.0f, 4},
    };
    for (const Row& r : rows)
    {
        float t, hit[3], normal[3];
        dtPolyRef crossed[16];
        int n = 0;
        const dtPolyRef start = f.nav.polyAt(r.a[0], r.a[2]);
        const dtResultCode s = f.query.castWideRay(start, r.a.data(), r.b.data(), r.radius, &f.filter, &t, hit,
                                                   normal, crossed, &n, 16);
        EXPECT_TRUE(dtStatusSucceed(s)) << r.what;
        // A ray without a hit must return DT_FLT_MAX itself, so no tolerance is given.
        EXPECT_NEAR(t, r.t, r.t == DT_FLT_MAX ? 0 : 1e-4) << r.what;
        EXPECT_EQ(n, r.crossed) << r.what;
        if (r.t < 1.0f)
        {
            EXPECT_NEAR(normal[0], -1.0f, 1e-5) << r.what;
            EXPECT_TRUE(dtVisfinite(hit)) << r.what;
        }
    }
    // Radius 0 is exactly a plain ray, hit and crossed list alike.
    const float a[3] = {0.3f, 0, 0.4f}, b[3] = {5.0f, 0, 3.7f};
    float t1, t2, h1[3], h2[3], n1[3], n2[3];
    dtPolyRef c1[16], c2[16];
    int k1, k2;
    const dtPolyRef start = f.nav.polyAt(a[0], a[2]);
    EXPECT_EQ(f.query.castRay(start, a, b, &f.filter, &t1, h1, n1, c1, &k1, 16),
              f.query.castWideRay(start, a, b, 0.0f, &f.filter, &t2, h2, n2, c2, &k2, 16));
    // The floats are compared without tolerance, so castWideRay with radius 0 has to reproduce
    // castRay's values, not just come close.
    EXPECT_EQ(t1, t2);
    ASSERT_EQ(k1, k2);
    for (int i = 0; i < k1; ++i)
        EXPECT_EQ(c1[i], c2[i]);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(h1[i], h2[i]);
        EXPECT_EQ(n1[i], n2[i]);
    }
}

TEST(NavQuery, DegenerateWideRaysStayFinite)
{
    for (float walkableRadius : {0.0f, 0.3f})
    {
        TestTile tile = GridTile(4, 1.0f);
        tile.walkableRadius = walkableRadius; // 0: a mesh for point agents
        QueryFixture f(tile);
        // This is the wide ray of RaysAsATable. Both mesh radii expect the same t as there with
        // 0.25, so the result must follow the cast radius and not the mesh's.
        const float a[3] = {0.5f, 0, 2.0f}, b[3] = {6.5f, 0, 2.0f};
        float t, hit[3], normal[3];
        dtPolyRef crossed[16];
        int n = 0;
        ASSERT_TRUE(dtStatusSucceed(f.query.castWideRay(f.nav.polyAt(0.5f, 2.0f), a, b, 0.5f, &f.filter, &t, hit,
                                                        normal, crossed, &n, 16))) << walkableRadius;
        EXPECT_NEAR(t, (6.0f * 3.5f / 6.5f - 0.5f) / 6.0f, 1e-4) << walkableRadius;
        EXPECT_TRUE(dtVisfinite(hit) && dtVisfinite(normal)) << walkableRadius;
        // Zero length: no direction, no NaN.
        ASSERT_TRUE(dtStatusSucceed(f.query.castWideRay(f.nav.polyAt(0.5f, 2.0f), a, a, 0.5f, &f.filter, &t, hit,
                                                        normal, crossed, &n, 16)));
        EXPECT_TRUE(dtVisfinite(hit) && dtVisfinite(normal)) << walkableRadius;
    }
}

TEST(NavQuery, StraightPathCapacityOneReturnsTheStart)
{
    QueryFixture f(GridTile(4, 1.0f));
    // The three cells lie in one row, so the line from a to b needs no corner and the full answer
    // is two points.
    const dtPolyRef path[] = {f.nav.ref(0, 0), f.nav.ref(0, 1), f.nav.ref(0, 2)};
    const float a[3] = {0.5f, 0, 0.5f}, b[3] = {2.5f, 0, 0.5f};
    float pts[3 * 4];
    unsigned char flags[4];
    dtPolyRef refs[4];
    int n = 0;
    EXPECT_EQ(f.query.straightPath(a, b, path, 3, pts, flags, refs, &n, 1), DT_SUCCESS | DT_BUFFER_TOO_SMALL);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(flags[0], DT_STRAIGHTPATH_START);
    EXPECT_EQ(refs[0], path[0]);
    EXPECT_EQ(f.query.straightPath(a, b, path, 3, pts, flags, refs, &n, 4), DT_SUCCESS);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(flags[1], DT_STRAIGHTPATH_END);
    EXPECT_EQ(refs[1], 0u);
    // Capacity 0 has no room even for the start and counts as a bad argument, not as a short
    // buffer.
    EXPECT_EQ(f.query.straightPath(a, b, path, 3, pts, flags, refs, &n, 0), DT_FAILURE | DT_INVALID_PARAM);
}

TEST(NavQuery, UnreachableEndGivesPartialPathToTheNearestPolygon)
{
    TestTile tile = GridTile(3, 1.0f);
    tile.polys.push_back(Rect(6, 0, 7, 1));
    QueryFixture f(tile);
    const float a[3] = {0.5f, 0, 2.5f}, b[3] = {6.5f, 0, 0.5f};
    // The grid has cells 0 to 8, so the island is polygon 9; the start at (0.5, 2.5) is in cell 2
    // * 3 + 0 = 6.
    f.query.beginPathSearch(f.nav.ref(0, 6), f.nav.ref(0, 9), a, b, &f.filter);
    // The search ends with plain success although the goal cannot be reached; that it was missed
    // shows only in the status of finishPathSearch.
    EXPECT_EQ(f.query.continuePathSearch(100, nullptr), DT_SUCCESS);
    dtPolyRef path[16];
    int n = 0;
    const dtResultCode s = f.query.finishPathSearch(path, &n, 16);
    EXPECT_EQ(s, DT_SUCCESS | DT_PARTIAL_RESULT);
    ASSERT_GT(n, 0);
    EXPECT_EQ(path[0], f.nav.ref(0, 6));
    EXPECT_EQ(path[n - 1], f.nav.ref(0, 2)); // the corner cell nearest to the island
    // A cut path keeps its start and says so.
    f.query.beginPathSearch(f.nav.ref(0, 6), f.nav.ref(0, 2), a, b, &f.filter);
    f.query.continuePathSearch(100, nullptr);
    // From cell 6 to cell 2 takes five cells, two steps along each axis, so a capacity of 2 cuts
    // the path. The end was reached, which is why the partial flag is absent.
    EXPECT_EQ(f.query.finishPathSearch(path, &n, 2), DT_SUCCESS | DT_BUFFER_TOO_SMALL);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(path[0], f.nav.ref(0, 6));
    // Invalid references fail at once.
    EXPECT_EQ(f.query.beginPathSearch(0, f.nav.ref(0, 2), a, b, &f.filter), DT_FAILURE | DT_INVALID_PARAM);
}

TEST(NavQuery, PathsCrossTilesAndOffMeshLinks)
{
    TestNavMesh nav(4.0f);
    TestTile a = GridTile(2, 2.0f);
    TestOffMesh om;
    om.start = {3.5f, 0, 1};
    om.end = {6.5f, 1, 1};
    a.offMesh.push_back(om);
    nav.addTile(a);
    nav.addTile(GridTile(2, 2.0f, 1, 0, 6.0f, 0.0f)); // no shared border: only the link joins them
    nav.addTile(GridTile(2, 2.0f, 0, 1, 0.0f, 4.0f)); // shares tile 0's +z border
    nav.build();
    dtWalkQuery query;
    ASSERT_TRUE(dtStatusSucceed(query.init(&nav.mesh(), 256)));
    dtAreaFilter filter;
    struct Row { Vec3 from, to; bool offMesh; };
    // The first goal lies across the gap and can be reached only over the link; the second lies
    // across the shared border and needs none.
    const Row rows[] = {{{0.5f, 0, 0.5f}, {7.5f, 1, 0.5f}, true}, {{0.5f, 0, 0.5f}, {1.0f, 0, 7.5f}, false}};
    for (const Row& r : rows)
    {
        const dtPolyRef s = nav.polyAt(r.from[0], r.from[2]), e = nav.polyAt(r.to[0], r.to[2]);
        query.beginPathSearch(s, e, r.from.data(), r.to.data(), &filter);
        ASSERT_EQ(query.continuePathSearch(100, nullptr), DT_SUCCESS);
        dtPolyRef path[16];
        int n = 0;
        ASSERT_EQ(query.finishPathSearch(path, &n, 16), DT_SUCCESS);
        EXPECT_EQ(path[n - 1], e);
        float pts[16 * 3];
        unsigned char flags[16];
        dtPolyRef refs[16];
        int np = 0;
        ASSERT_TRUE(dtStatusSucceed(query.straightPath(r.from.data(), r.to.data(), path, n, pts, flags, refs, &np, 16)));
        bool sawOffMesh = false;
        for (int i = 0; i < np; ++i)
            sawOffMesh |= (flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
        EXPECT_EQ(sawOffMesh, r.offMesh);
        EXPECT_EQ(flags[np - 1], DT_STRAIGHTPATH_END);
    }
    // The wall segments of a cell on the shared border: the border edge is a portal to tile 2.
    float segs[12 * 6];
    dtPolyRef segRefs[12];
    int ns = 0;
    // The cell in column 0 of row 1 has two neighbours in its own tile, one across the border and
    // one wall. With a reference array, portals are returned along with walls, and reference 0
    // marks a wall.
    ASSERT_EQ(query.wallSegments(nav.polyAt(0.5f, 3.5f), &filter, segs, segRefs, &ns, 12), DT_SUCCESS);
    int portalsToTile2 = 0, walls = 0;
    for (int i = 0; i < ns; ++i)
    {
        portalsToTile2 += segRefs[i] == nav.polyAt(0.5f, 4.5f);
        walls += segRefs[i] == 0;
    }
    EXPECT_EQ(portalsToTile2, 1);
    EXPECT_EQ(walls, 1); // the -x edge
    // Without a reference array portals could not be told from walls, so only the wall is
    // returned.
    ASSERT_EQ(query.wallSegments(nav.polyAt(0.5f, 3.5f), &filter, segs, nullptr, &ns, 12), DT_SUCCESS);
    EXPECT_EQ(ns, 1);
    EXPECT_EQ(query.wallSegments(nav.polyAt(0.5f, 3.5f), &filter, segs, segRefs, &ns, 2), DT_SUCCESS | DT_BUFFER_TOO_SMALL);
}

TEST(NavQuery, SlideNeighbourhoodAndWallDistance)
{
    QueryFixture f(GridTile(4, 1.0f));
    dtPolyRef visited[16];
    int nv = 0;
    float result[3];
    const float a[3] = {0.5f, 0, 0.5f}, b[3] = {2.5f, 0, -3.0f}; // off the mesh: slides along the z = 0 wall
    ASSERT_TRUE(dtStatusSucceed(f.query.slideAlongSurface(f.nav.ref(0, 0), a, b, &f.filter, result, visited, &nv, 16)));
    EXPECT_NEAR(result[2], 0.0f, 1e-5);
    EXPECT_GT(result[0], 0.5f);
    EXPECT_EQ(visited[0], f.nav.ref(0, 0));
    const float inside[3] = {2.5f, 0, 0.5f};
    ASSERT_TRUE(dtStatusSucceed(f.query.slideAlongSurface(f.nav.ref(0, 0), a, inside, &f.filter, result, visited, &nv, 16)));
    EXPECT_FLOAT_EQ(result[0], 2.5f);
    EXPECT_EQ(visited[nv - 1], f.nav.ref(0, 2));

    dtPolyRef refs[16], parents[16];
    int n = 0;
    const float c[3] = {1.5f, 0, 1.5f};
    // The circle is centred in cell 5. Edge neighbours are 0.5 away and inside the radius of 0.6;
    // the diagonal cells touch at a corner 0.707 away and stay out.
    ASSERT_TRUE(dtStatusSucceed(f.query.localNeighbourhood(f.nav.ref(0, 5), c, 0.6f, &f.filter, refs, parents, &n, 16)));
    EXPECT_EQ(n, 5); // itself and its four edge neighbours
    EXPECT_EQ(parents[0], 0u);

    float d, hit[3], normal[3];
    const float p[3] = {1.5f, 0, 0.3f};
    ASSERT_TRUE(dtStatusSucceed(f.query.distanceToWall(f.nav.ref(0, 1), p, 2.0f, &f.filter, &d, hit, normal)));
    // Cell 1 borders the wall at z = 0, which is 0.3 from the point; its other edges lead to
    // neighbours and are no walls. The normal points from the wall to the point.
    EXPECT_NEAR(d, 0.3f, 1e-5);
    EXPECT_NEAR(normal[2], 1.0f, 1e-5);

    // The radius is set only now, so the queries above ran with the filter's default one. The
    // point at z = 0.3 is too close to the wall for radius 0.5 and has to move in to at least z =
    // 0.5.
    f.filter.setAgentRadius(0.5f);
    dtPolyRef ref;
    float pt[3];
    const float ext[3] = {0.5f, 1, 0.5f};
    ASSERT_TRUE(dtStatusSucceed(f.query.nearestPolygonWithClearance(p, ext, &f.filter, &ref, pt)));
    EXPECT_GE(pt[2], 0.5f - 1e-4);
}
