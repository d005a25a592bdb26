#pragma once
// Test-only tile builder: lays polygons, links, detail meshes, bounding-volume trees and off-mesh
// connections out in the byte layout the navigation queries read, and fills the mesh's tile slots.
// Inner links join polygons that share an edge; border edges of neighbouring tiles are joined by
// external links covering their overlap; off-mesh connections link the ground polygons under
// their two ends.
#include "External/NavKit/Walk/Source/WalkMesh.h"

#include <array>
#include <memory>
#include <vector>

namespace navtest
{
using Vec3 = std::array<float, 3>;

struct TestPoly
{
    std::vector<Vec3> points; // x-z winding with a positive dtTriArea2D
    unsigned char area = 0;
    unsigned int flags = 1;
    // Extra detail vertices and triangles (indices below the vertex count name polygon vertices);
    // empty means a fan over the polygon's own vertices.
    std::vector<Vec3> detailVerts;
    std::vector<std::array<int, 3>> detailTris;
};

struct TestOffMesh
{
    Vec3 start, end;
    bool bidirectional = true;
    unsigned char area = 2;
    unsigned int flags = 1;
    float costModifier = 1.0f;
    unsigned short linkFlags = DT_OFFMESH_PASSABLE;
};

struct TestTile
{
    int x = 0, y = 0;
    int unreadWord16 = 0; // header words no query reads (a second tile at one place differs here)
    std::vector<TestPoly> polys;
    std::vector<TestOffMesh> offMesh;
    bool bvTree = true;
    bool heightMesh = false;
    float walkableHeight = 2.0f, walkableRadius = 0.5f, walkableClimb = 0.5f;
};

class TestNavMesh
{
public:
    TestNavMesh(float tileSize, int maxTiles = 16);
    int addTile(const TestTile& tile); // slot index
    void build();                      // lays out every tile and links them
    dtWalkMesh& mesh() { return *m_mesh; }
    dtPolyRef ref(int tile, int poly) const;
    // Ground polygon containing a point (x-z), 0 when none.
    dtPolyRef polyAt(float x, float z) const;
    const std::vector<TestTile>& tiles() const { return m_tiles; }

private:
    struct Built;
    float m_tileSize;
    int m_maxTiles;
    std::vector<TestTile> m_tiles;
    std::vector<std::vector<unsigned char>> m_data;
    std::unique_ptr<dtWalkMesh> m_mesh;
};

// Ready-made tiles.
TestTile GridTile(int cells, float cellSize, int tx = 0, int ty = 0, float originX = 0, float originZ = 0);
TestPoly Rect(float x0, float z0, float x1, float z1, unsigned char area = 0, float y = 0);
}
