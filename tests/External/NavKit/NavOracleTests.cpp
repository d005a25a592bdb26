// Geometry and path searches checked against shapely and networkx (nav_oracle.py).
#include "External/NavKit/TileBuilder.h"
#include "External/NavKit/Walk/Source/WalkQuery.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using namespace navtest;
using nlohmann::json;

namespace
{
// Runs the oracle on what a test collected; the test fails when python or its modules are missing.
void RunOracle(const char* mode, const json& data)
{
    char name[] = "/tmp/navkit_oracle_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The inner block ends the stream's life, which flushes and closes the file before the
        // script reads it.
        std::ofstream out(name);
        out << data.dump();
    }
    const std::string cmd = std::string("/usr/bin/python3 ") + NAVKIT_ORACLE + " " + mode + " " + name + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[512];
    // Reading to end of file before pclose keeps the script from blocking on a full pipe while
    // this side waits for it to exit.
    while (fgets(buf, sizeof(buf), pipe))
        output += buf;
    const int rc = pclose(pipe);
    std::remove(name);
    EXPECT_EQ(rc, 0) << output;
}

// Returns x, y, z triples with y = 0 for at most six corners, wound so that dtTriArea2D is
// positive.
std::vector<float> ConvexPolygon(std::mt19937& rng, float cx, float cz, float r)
{
    // Convex hull (monotone chain) of a few random points, wound the way the library expects.
    std::uniform_real_distribution<float> u(-r, r);
    std::vector<std::pair<float, float>> pts(8);
    for (auto& p : pts)
        p = {cx + u(rng), cz + u(rng)};
    std::sort(pts.begin(), pts.end());
    auto cross = [](auto o, auto a, auto b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<float, float>> hull;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Points below base belong to the finished chain and must not be popped by the second
        // pass.
        const size_t base = hull.size();
        for (size_t k = 0; k < pts.size(); ++k)
        {
            const auto& p = pass == 0 ? pts[k] : pts[pts.size() - 1 - k];
            // A result of zero is popped too, so collinear points vanish: for (0,0), (1,0), (2,0)
            // the cross product is 1 * 0 - 0 * 2 = 0 and (1,0) goes.
            while (hull.size() >= base + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0)
                hull.pop_back();
            hull.push_back(p);
        }
        // The last point of each chain is the first of the other, so it is dropped here to avoid a
        // double corner.
        hull.pop_back();
    }
    while (hull.size() > 6)
        hull.erase(hull.begin() + 1); // still convex: a subset of hull vertices
    std::vector<float> v;
    // Counter-clockwise in (x, z) has a negative dtTriArea2D; the library's winding is the reverse.
    for (auto it = hull.rbegin(); it != hull.rend(); ++it)
        v.insert(v.end(), {it->first, 0.0f, it->second});
    return v;
}

json Points2D(const std::vector<float>& v)
{
    json a = json::array();
    for (size_t i = 0; i < v.size(); i += 3)
        a.push_back({v[i], v[i + 2]});
    return a;
}
}

TEST(NavGeometryOracle, PolygonTestsAgreeWithShapely)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    json cases = json::array();
    for (int i = 0; i < 400; ++i)
    {
        // The first polygon stays within 2 of the origin on each axis, while the centre of the
        // second and the test points range over 3, so both hits and misses can occur.
        const std::vector<float> poly = ConvexPolygon(rng, 0, 0, 2.0f);
        const std::vector<float> other = ConvexPolygon(rng, u(rng), u(rng), 1.5f);
        const int nv = (int)poly.size() / 3;
        ASSERT_GT(dtTriArea2D(&poly[0], &poly[3], &poly[6]), 0.0f);
        const float pt[3] = {u(rng), 0, u(rng)};
        float ed[6], et[6];
        const bool evenOdd = dtDistancePtPolyEdgesSqr(pt, poly.data(), nv, ed, et);
        int imin = 0;
        for (int k = 1; k < nv; ++k)
            if (ed[k] < ed[imin])
                imin = k;
        float closest[3];
        // An inside point is its own closest point. Otherwise the closest point lies on the
        // nearest edge at parameter et; the modulo joins the last corner to the first, so with nv
        // = 5 edge 4 runs from corner 4 to corner 0.
        if (evenOdd)
            dtVcopy(closest, pt);
        else
            dtVlerp(closest, &poly[imin * 3], &poly[((imin + 1) % nv) * 3], et[imin]);
        const float a[3] = {u(rng), 0, u(rng)}, b[3] = {u(rng), 0, u(rng)};
        float tmin, tmax;
        int smin, smax;
        const bool hit = dtIntersectSegmentPoly2D(a, b, poly.data(), nv, tmin, tmax, smin, smax);
        // The key names are the interface to the oracle script, so renaming one here means
        // changing it there.
        cases.push_back({{"poly", Points2D(poly)},
                         {"point", {pt[0], pt[2]}},
                         {"inside", dtPointInPolygon(pt, poly.data(), nv)},
                         {"evenOdd", evenOdd},
                         {"edgeDistSqr", ed[imin]},
                         {"closest", {closest[0], closest[2]}},
                         {"segA", {a[0], a[2]}},
                         {"segB", {b[0], b[2]}},
                         {"segHit", hit},
                         {"tmin", tmin},
                         {"tmax", tmax},
                         {"other", Points2D(other)},
                         {"overlap", dtOverlapPolyPoly2D(poly.data(), nv, other.data(), (int)other.size() / 3)}});
    }
    RunOracle("geometry", {{"cases", cases}});
}

namespace
{
// clearMargin does not influence the search; AddQuery passes it through to the oracle with the
// result.
struct PathCase
{
    Vec3 start, end;
    bool clearMargin;
};

// Turns the mesh into a directed graph for the oracle: ground polygons become nodes and links
// become edges. Costs and passability come from filter, so it has to be the one the recorded
// queries used, or the oracle would weigh another graph.
json DescribeMesh(TestNavMesh& nav, const dtAreaFilter& filter)
{
    json polys = json::array(), links = json::array();
    dtWalkMesh& mesh = nav.mesh();
    for (int t = 0; t < mesh.getMaxTiles(); ++t)
    {
        const dtWalkTile* tile = mesh.getTile(t);
        if (!tile->header)
            continue;
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const dtWalkPoly* poly = &tile->polys[p];
            if (poly->getType() != DT_POLYTYPE_GROUND)
                continue;
            const dtPolyRef ref = mesh.getPolyRefBase(tile) | (dtPolyRef)p;
            json pts = json::array();
            for (int k = 0; k < poly->vertCount; ++k)
                pts.push_back({tile->verts[poly->verts[k] * 3], tile->verts[poly->verts[k] * 3 + 2]});
            polys.push_back({{"ref", ref}, {"points", pts}, {"cost", filter.getAreaCost(poly->getArea())},
                             {"passable", filter.passFilter(ref, tile, poly)}});
            // Links form a chain by index that ends at DT_NULL_LINK. Each is written as owner and
            // target, so a connection usable both ways appears once from either side.
            for (unsigned int l = poly->firstLink; l != DT_NULL_LINK; l = tile->links[l].next)
                links.push_back({ref, tile->links[l].ref});
        }
    }
    return {{"polys", polys}, {"links", links}};
}

// Runs one search, from snapping the end points to straightening the path, and appends the result
// to queries. A failed ASSERT returns before the push_back, so that query is then missing from the
// array.
void AddQuery(json& queries, TestNavMesh&, dtWalkQuery& query, const dtAreaFilter& filter, const PathCase& c)
{
    const float ext[3] = {0.1f, 1.0f, 0.1f};
    dtPolyRef startRef, endRef;
    float sp[3], ep[3];
    ASSERT_TRUE(dtStatusSucceed(query.nearestPolygon(c.start.data(), ext, &filter, &startRef, sp)));
    ASSERT_TRUE(dtStatusSucceed(query.nearestPolygon(c.end.data(), ext, &filter, &endRef, ep)));
    // nearestPolygon also succeeds when its box is empty and then gives reference 0, so the status
    // alone does not prove that a polygon was found.
    ASSERT_NE(startRef, 0u);
    ASSERT_NE(endRef, 0u);
    query.beginPathSearch(startRef, endRef, sp, ep, &filter);
    int done = 0;
    // Starting as in progress makes the loop run at least once. The guard allows 1000 * 7 = 7000
    // iterations; a search still unfinished then fails the ASSERT below.
    dtResultCode s = DT_IN_PROGRESS;
    for (int guard = 0; guard < 1000 && dtStatusInProgress(s); ++guard)
        s = query.continuePathSearch(7, &done); // in slices, as the request queue runs it
    ASSERT_TRUE(dtStatusSucceed(s));
    dtPolyRef path[256];
    int n = 0;
    s = query.finishPathSearch(path, &n, 256);
    ASSERT_TRUE(dtStatusSucceed(s));
    float pts[64 * 3];
    unsigned char flags[64];
    dtPolyRef refs[64];
    int npts = 0;
    // A partial path ends in some other polygon than the goal's, so the nearest point to ep on
    // that last polygon becomes the target instead.
    const float* target = dtStatusDetail(s, DT_PARTIAL_RESULT) ? nullptr : ep;
    float partialEnd[3];
    if (!target)
    {
        query.closestPointOnPolygon(path[n - 1], ep, partialEnd);
        target = partialEnd;
    }
    ASSERT_TRUE(dtStatusSucceed(query.straightPath(sp, target, path, n, pts, flags, refs, &npts, 64)));
    // A shortest path in the corridor can bend only at portal ends, so these points with the start
    // and the target are the corners it can have. For n polygons that is 2 + 2 * (n - 1) = 2n
    // points.
    json portalEnds = json::array();
    portalEnds.push_back({sp[0], sp[2]});
    portalEnds.push_back({target[0], target[2]});
    for (int i = 0; i + 1 < n; ++i)
    {
        float l[3], r[3];
        unsigned char ft, tt;
        ASSERT_TRUE(dtStatusSucceed(query.portalPoints(path[i], path[i + 1], l, r, ft, tt)));
        portalEnds.push_back({l[0], l[2]});
        portalEnds.push_back({r[0], r[2]});
    }
    json straight = json::array();
    for (int i = 0; i < npts; ++i)
        straight.push_back({pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]});
    queries.push_back({{"startRef", startRef}, {"endRef", endRef}, {"path", std::vector<dtPolyRef>(path, path + n)},
                       {"partial", dtStatusDetail(s, DT_PARTIAL_RESULT)}, {"endPos", {ep[0], ep[1], ep[2]}},
                       {"clearMargin", c.clearMargin}, {"straight", straight}, {"portalEnds", portalEnds}});
}
}

TEST(NavPathOracle, GridPathsAgreeWithNetworkx)
{
    TestNavMesh nav(8.0f);
    nav.addTile(GridTile(8, 1.0f));
    nav.build();
    dtWalkQuery query;
    ASSERT_TRUE(dtStatusSucceed(query.init(&nav.mesh(), 2048)));
    dtAreaFilter filter;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(0.05f, 7.95f);
    json queries = json::array();
    for (int i = 0; i < 60; ++i)
        AddQuery(queries, nav, query, filter, {{u(rng), 0, u(rng)}, {u(rng), 0, u(rng)}, false});
    json data = DescribeMesh(nav, filter);
    data["queries"] = queries;
    RunOracle("paths", data);
}

TEST(NavPathOracle, AreaCostsAndDetoursTakeNetworkxsRoute)
{
    // A ring one cell wide: the bottom row is the short way but its middle is an expensive area,
    // the top row is the long, cheap way round. An island off the ring is reachable by nothing.
    TestTile tile;
    for (int i = 0; i < 10; ++i)
        tile.polys.push_back(Rect((float)i, 0, i + 1.0f, 1, (i >= 3 && i <= 6) ? 3 : 0)); // 0..9
    for (int i = 0; i < 10; ++i)
        tile.polys.push_back(Rect((float)i, 2, i + 1.0f, 3)); // 10..19
    tile.polys.push_back(Rect(0, 1, 1, 2));                   // 20
    tile.polys.push_back(Rect(9, 1, 10, 2));                  // 21
    tile.polys.push_back(Rect(12, 0, 14, 2));                 // 22
    TestNavMesh nav(16.0f);
    nav.addTile(tile);
    nav.build();
    dtWalkQuery query;
    ASSERT_TRUE(dtStatusSucceed(query.init(&nav.mesh(), 2048)));
    json queries = json::array();
    dtAreaFilter filter;
    // At cost 20 the bottom row from x = 0.5 to 9.5 costs 5 * 1 + 4 * 20 = 85, while going up,
    // across and down takes at most 2 + 9 + 2 = 13.
    filter.setAreaCost(3, 20.0f);
    AddQuery(queries, nav, query, filter, {{0.5f, 0, 0.5f}, {9.5f, 0, 0.5f}, true});
    AddQuery(queries, nav, query, filter, {{2.5f, 0, 0.5f}, {7.5f, 0, 0.5f}, true});
    // The goal lies on the island, so this query takes the partial branch of AddQuery.
    AddQuery(queries, nav, query, filter, {{0.5f, 0, 2.5f}, {13.0f, 0, 1.0f}, false});
    json data = DescribeMesh(nav, filter);
    data["queries"] = queries;
    RunOracle("paths", data);
    // At cost 1 the direct row wins instead, again as networkx says.
    dtAreaFilter cheap;
    json direct = json::array();
    AddQuery(direct, nav, query, cheap, {{0.5f, 0, 0.5f}, {9.5f, 0, 0.5f}, true});
    // The costs are part of the description, so the second filter needs its own.
    json cheapData = DescribeMesh(nav, cheap);
    cheapData["queries"] = direct;
    RunOracle("paths", cheapData);
    auto passes = [&](const json& q, int poly) {
        for (dtPolyRef r : q["path"])
            if (r == nav.ref(0, poly))
                return true;
        return false;
    };
    // Cell 15 is in the middle of the top row, so the detour passes through it and the direct row
    // does not.
    EXPECT_TRUE(passes(queries[0], 15));
    EXPECT_FALSE(passes(direct[0], 15));
}

TEST(NavPathOracle, LShapedCorridorStraightPathTurnsAtTheInnerCorner)
{
    TestTile tile;
    for (int i = 0; i < 6; ++i)
        tile.polys.push_back(Rect((float)i, 0, i + 1.0f, 1));
    // Starts at 1 because the cell at (5, 0) already belongs to the bottom row.
    for (int j = 1; j < 6; ++j)
        tile.polys.push_back(Rect(5, (float)j, 6, j + 1.0f));
    TestNavMesh nav(8.0f);
    nav.addTile(tile);
    nav.build();
    dtWalkQuery query;
    ASSERT_TRUE(dtStatusSucceed(query.init(&nav.mesh(), 256)));
    dtAreaFilter filter;
    json queries = json::array();
    AddQuery(queries, nav, query, filter, {{0.5f, 0, 0.5f}, {5.5f, 0, 5.5f}, true});
    json data = DescribeMesh(nav, filter);
    data["queries"] = queries;
    RunOracle("paths", data);
    const json& pts = queries[0]["straight"];
    // Start, corner and end: the direct line would leave the mesh, and the taut path bends at the
    // inner corner (5, 1).
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_NEAR(pts[1][0].get<float>(), 5.0f, 1e-4);
    EXPECT_NEAR(pts[1][2].get<float>(), 1.0f, 1e-4);
}
