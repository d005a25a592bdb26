// Tile lookups, polygon references and off-mesh connections of the walk mesh.
#include "External/NavKit/TileBuilder.h"
#include "External/NavKit/Walk/Source/WalkMesh.h"

#include <gtest/gtest.h>

using namespace navtest;

// The 2 by 2 grid holds polygons 0 to 3, so index 3 is the last that resolves and 4 the first that
// must not. Status codes are compared whole, so an extra detail bit fails too.
TEST(NavMeshRefs, StaleSaltAndOutOfRangeReferencesAreRejected)
{
    TestNavMesh nav(8.0f);
    nav.addTile(GridTile(2, 1.0f));
    nav.build();
    dtWalkMesh& mesh = nav.mesh();
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    const dtPolyRef good = nav.ref(0, 3);
    EXPECT_EQ(mesh.getTileAndPolyByRef(good, &tile, &poly), DT_SUCCESS);
    EXPECT_EQ(poly, &mesh.getTile(0)->polys[3]);

    struct Row { const char* what; dtPolyRef ref; dtResultCode expected; };
    // Reusing the salt of the good reference lets the stale and past-the-count rows differ from it
    // in one field each, so a refusal can be traced to that field.
    const unsigned int salt = mesh.decodePolyIdSalt(good);
    // Reference 0 stands for no polygon and gives a bare DT_FAILURE; the other rows add
    // DT_INVALID_PARAM.
    const Row rows[] = {
        {"none", 0, DT_FAILURE},
        {"stale salt", mesh.encodePolyId(salt + 1, 0, 3), DT_FAILURE | DT_INVALID_PARAM},
        {"polygon past the count", mesh.encodePolyId(salt, 0, 4), DT_FAILURE | DT_INVALID_PARAM},
        {"tile without header", mesh.encodePolyId(salt, 1, 0), DT_FAILURE | DT_INVALID_PARAM},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(mesh.getTileAndPolyByRef(r.ref, &tile, &poly), r.expected) << r.what;
        EXPECT_FALSE(mesh.isValidPolyRef(r.ref)) << r.what;
    }
    // Replacing the tile (a new salt) invalidates every reference handed out before.
    mesh.getTile(0)->salt++;
    // Tile and polygon index still match here, so the changed salt alone must cause the refusal.
    EXPECT_EQ(mesh.getTileAndPolyByRef(good, &tile, &poly), DT_FAILURE | DT_INVALID_PARAM);
}

TEST(NavMeshRefs, TwoTilesAtOneLocationAreBothReturned)
{
    TestNavMesh nav(4.0f);
    TestTile lower = GridTile(1, 4.0f);
    TestTile upper = GridTile(1, 4.0f);
    upper.unreadWord16 = 1; // another layer at the same place
    for (auto& v : upper.polys[0].points)
        v[1] = 3.0f;
    nav.addTile(lower);
    nav.addTile(upper);
    nav.addTile(GridTile(1, 4.0f, 1, 0, 4.0f, 0.0f));
    nav.build();
    const dtWalkTile* found[4];
    ASSERT_EQ(nav.mesh().getTilesAt(0, 0, found, 4), 2);
    EXPECT_NE(found[0], found[1]);
    // The return value is the number written, capped by the capacity: 1 here although two tiles
    // match.
    EXPECT_EQ(nav.mesh().getTilesAt(0, 0, found, 1), 1);
    EXPECT_EQ(nav.mesh().getTilesAt(1, 0, found, 4), 1);
    EXPECT_EQ(nav.mesh().getTilesAt(2, 0, found, 4), 0);
    int tx, ty;
    // Locations are floored, not truncated: with tile size 4, 5 / 4 = 1.25 gives 1 and -0.5 / 4 =
    // -0.125 gives -1, where a cast to int would give 0.
    const float p[3] = {5.0f, 0, -0.5f};
    nav.mesh().calcTileLoc(p, &tx, &ty);
    EXPECT_EQ(tx, 1);
    EXPECT_EQ(ty, -1);
}

TEST(NavMeshOffMesh, EndsComeInEntryOrderAndFlagsToggle)
{
    // Two tiles joined by an off-mesh link from tile 0 to tile 1.
    TestNavMesh nav(4.0f);
    TestTile a = GridTile(1, 4.0f);
    TestOffMesh om;
    om.start = {3.5f, 0, 2};
    om.end = {6.5f, 1, 2};
    a.offMesh.push_back(om);
    nav.addTile(a);
    nav.addTile(GridTile(1, 4.0f, 1, 0, 6.0f, 0.0f)); // a gap of 2 between the tiles
    nav.build();
    dtWalkMesh& mesh = nav.mesh();
    // The connection is stored as a polygon after the ground ones, so with a single ground cell it
    // has index 1.
    const dtPolyRef con = nav.ref(0, 1), groundA = nav.ref(0, 0), groundB = nav.ref(1, 0);
    float s[3], e[3];
    ASSERT_EQ(mesh.getOffMeshConnectionPolyEndPoints(groundA, con, s, e), DT_SUCCESS);
    EXPECT_FLOAT_EQ(s[0], 3.5f);
    EXPECT_FLOAT_EQ(e[0], 6.5f);
    // Coming from tile 1 swaps the two points, so s is the end at which the link is entered.
    ASSERT_EQ(mesh.getOffMeshConnectionPolyEndPoints(groundB, con, s, e), DT_SUCCESS);
    EXPECT_FLOAT_EQ(s[0], 6.5f);
    EXPECT_FLOAT_EQ(e[0], 3.5f);
    EXPECT_TRUE(dtStatusFailed(mesh.getOffMeshConnectionPolyEndPoints(0, groundA, s, e)));

    unsigned short flags = 0;
    ASSERT_EQ(mesh.getOffMeshLinkFlags(con, &flags), DT_SUCCESS);
    EXPECT_EQ(flags, DT_OFFMESH_PASSABLE);
    EXPECT_EQ(mesh.setOffMeshLinkOccupied(con, true), DT_SUCCESS);
    mesh.getOffMeshLinkFlags(con, &flags);
    EXPECT_EQ(flags, DT_OFFMESH_PASSABLE | DT_OFFMESH_OCCUPIED);
    mesh.setOffMeshLinkOccupied(con, false);
    mesh.getOffMeshLinkFlags(con, &flags);
    EXPECT_EQ(flags, DT_OFFMESH_PASSABLE);
    EXPECT_TRUE(dtStatusFailed(mesh.getOffMeshLinkFlags(groundA, &flags)));
    EXPECT_TRUE(dtStatusFailed(mesh.setOffMeshLinkOccupied(groundA, true)));
}

TEST(NavGeometry, ZeroVectorsStayZeroAndPowersOfTwo)
{
    float v[3] = {0, 0, 0};
    // Dividing by the zero length would give NaN, so a zero vector has to come back unchanged.
    dtVnormalize(v);
    EXPECT_TRUE(dtVisfinite(v));
    EXPECT_EQ(v[0], 0.0f);
    float w[3] = {3, 0, 4};
    dtVnormalize(w);
    EXPECT_FLOAT_EQ(w[2], 0.8f);
    struct Row { unsigned int in, out; };
    for (Row r : {Row{0, 1}, Row{1, 1}, Row{3, 4}, Row{64, 64}, Row{65, 128}})
        EXPECT_EQ(dtNextPow2(r.in), r.out) << r.in;
    float t;
    // Both segment ends are the origin, so the projection has no length to divide by: t is 0 and
    // the squared distance is 1 + 1 = 2.
    const float p[3] = {1, 0, 1}, a[3] = {0, 0, 0};
    EXPECT_FLOAT_EQ(dtDistancePtSegSqr2D(p, a, a, t), 2.0f);
    EXPECT_EQ(t, 0.0f);
}
