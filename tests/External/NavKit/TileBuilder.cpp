/*
 * Turns lists of test polygons into a navigation mesh in memory. addTile gathers the tiles, then
 * build links ground edges, links off-mesh connections, and packs each tile into one byte buffer
 * that a mesh slot points into. Linking must finish before packing, because a connection in one
 * tile can add links to another. Tile t of the list becomes slot t of the mesh, and ref and polyAt
 * depend on that, so they need build to have run first.
 */
#include "External/NavKit/TileBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace navtest
{
namespace
{
// Compares positions seen from above with a small tolerance. Height is ignored, so two edges that
// meet in x and z count as shared even when their y values differ.
bool SameXZ(const Vec3& a, const Vec3& b) { return std::fabs(a[0] - b[0]) < 1e-5f && std::fabs(a[2] - b[2]) < 1e-5f; }

// Flattens the points into packed x, y, z triples, the form dtPointInPolygon takes. The test point
// gets y = 0 because only x and z matter to the result.
bool InsideXZ(const std::vector<Vec3>& pts, float x, float z)
{
    const float p[3] = {x, 0, z};
    std::vector<float> v;
    for (const Vec3& q : pts)
        v.insert(v.end(), q.begin(), q.end());
    return dtPointInPolygon(p, v.data(), (int)pts.size());
}

// A link before it is packed. poly is the owner's index inside its tile and ref is the target.
// bmin and bmax give the usable part of the edge in steps of 1/255, so 0 and 255 mean the whole
// edge; side is 0xff for links that do not cross a tile border.
struct LinkRec
{
    int poly;
    dtPolyRef ref;
    unsigned char edge, side, bmin, bmax;
};

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
size_t Align4(size_t v) { return (v + 3) & ~size_t(3); }
}

// The corner order gives the positive winding that TestPoly asks for. It also fixes the edge
// numbers: edge 0 lies on x0, edge 1 on z1, edge 2 on x1 and edge 3 on z0.
TestPoly Rect(float x0, float z0, float x1, float z1, unsigned char area, float y)
{
    TestPoly p;
    p.points = {Vec3{x0, y, z0}, Vec3{x0, y, z1}, Vec3{x1, y, z1}, Vec3{x1, y, z0}};
    p.area = area;
    return p;
}

// Cells are stored row by row along x, so cell (i, j) is polygon j * cells + i; with four cells a
// side, (1, 2) is polygon 9. The origin is not derived from tx and ty. It has to agree with them
// times the mesh's tile size, or build will not recognise the outer edges as tile borders.
TestTile GridTile(int cells, float cellSize, int tx, int ty, float originX, float originZ)
{
    TestTile t;
    t.x = tx;
    t.y = ty;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            t.polys.push_back(Rect(originX + i * cellSize, originZ + j * cellSize, originX + (i + 1) * cellSize,
                                   originZ + (j + 1) * cellSize));
    return t;
}

TestNavMesh::TestNavMesh(float tileSize, int maxTiles) : m_tileSize(tileSize), m_maxTiles(maxTiles) {}

// Stores a copy, so later changes to the caller's tile have no effect. The mesh itself does not
// change until build runs.
int TestNavMesh::addTile(const TestTile& tile)
{
    m_tiles.push_back(tile);
    return (int)m_tiles.size() - 1;
}

// Takes salt and slot from the mesh and puts the polygon index in the low bits. Ground polygons
// come first, so off-mesh connection k of a tile has index polys.size() + k.
dtPolyRef TestNavMesh::ref(int tile, int poly) const
{
    return m_mesh->getPolyRefBase(m_mesh->getTile(tile)) | (dtPolyRef)poly;
}

// Searches in tile order, then polygon order, and returns the first hit. Where polygons overlap in
// x-z, the one added earlier wins, whatever its height. Off-mesh connections are not searched.
dtPolyRef TestNavMesh::polyAt(float x, float z) const
{
    for (size_t t = 0; t < m_tiles.size(); ++t)
        for (size_t p = 0; p < m_tiles[t].polys.size(); ++p)
            if (InsideXZ(m_tiles[t].polys[p].points, x, z))
                return ref((int)t, (int)p);
    return 0;
}

void TestNavMesh::build()
{
    m_mesh = std::make_unique<dtWalkMesh>();
    const float origin[3] = {0, 0, 0};
    if (dtStatusFailed(m_mesh->init(origin, m_tileSize, m_tileSize, m_maxTiles, 1024)))
        throw std::runtime_error("mesh init failed");
    const int ntiles = (int)m_tiles.size();
    std::vector<std::vector<LinkRec>> links(ntiles);
    // One entry per polygon edge, six at most: 0 is a wall, q + 1 is polygon q of the same tile,
    // and DT_EXT_LINK with a side marks a tile border.
    std::vector<std::vector<std::array<unsigned short, 6>>> neis(ntiles);
    auto edgeOf = [&](int t, int p, int e, Vec3& a, Vec3& b) {
        const auto& pts = m_tiles[t].polys[p].points;
        a = pts[e];
        b = pts[(e + 1) % pts.size()];
    };
    // Links are made before the slots are filled, so the salt is written here as 1. It must match
    // the salt given to each slot during packing, or the links would hold references the mesh does
    // not recognise.
    auto baseRef = [&](int t) { return m_mesh->encodePolyId(1, (unsigned int)t, 0); };

    for (int t = 0; t < ntiles; ++t)
    {
        const TestTile& tile = m_tiles[t];
        neis[t].assign(tile.polys.size(), {0, 0, 0, 0, 0, 0});
        // Tile borders follow from the tile coordinates alone, since the mesh origin is zero.
        const float minX = tile.x * m_tileSize, maxX = minX + m_tileSize;
        const float minZ = tile.y * m_tileSize, maxZ = minZ + m_tileSize;
        for (int p = 0; p < (int)tile.polys.size(); ++p)
        {
            const int nv = (int)tile.polys[p].points.size();
            for (int e = 0; e < nv; ++e)
            {
                Vec3 a, b;
                edgeOf(t, p, e, a, b);
                bool found = false;
                for (int q = 0; q < (int)tile.polys.size() && !found; ++q)
                {
                    if (q == p)
                        continue;
                    const int nq = (int)tile.polys[q].points.size();
                    for (int f = 0; f < nq; ++f)
                    {
                        Vec3 c, d;
                        edgeOf(t, q, f, c, d);
                        // Neighbours with the same winding run along a shared edge in opposite
                        // directions, so the start of one is the end of the other. For unit
                        // squares side by side, the left one goes (1,1) to (1,0) in x-z and the
                        // right one (1,0) to (1,1).
                        if (SameXZ(a, d) && SameXZ(b, c))
                        {
                            neis[t][p][e] = (unsigned short)(q + 1);
                            // Records one direction only; the reverse link is added when the outer
                            // loop reaches q as the owner.
                            links[t].push_back({p, baseRef(t) | (dtPolyRef)q, (unsigned char)e, 0xff, 0, 255});
                            found = true;
                            break;
                        }
                    }
                }
                if (found)
                    continue;
                // Border edges: side 0 +x, 2 +z, 4 -x, 6 -z.
                int side = -1;
                if (std::fabs(a[0] - maxX) < 1e-5f && std::fabs(b[0] - maxX) < 1e-5f) side = 0;
                else if (std::fabs(a[2] - maxZ) < 1e-5f && std::fabs(b[2] - maxZ) < 1e-5f) side = 2;
                else if (std::fabs(a[0] - minX) < 1e-5f && std::fabs(b[0] - minX) < 1e-5f) side = 4;
                else if (std::fabs(a[2] - minZ) < 1e-5f && std::fabs(b[2] - minZ) < 1e-5f) side = 6;
                // An unshared edge inside the tile stays a wall: its neighbour entry remains 0 and
                // it gets no link.
                if (side < 0)
                    continue;
                // The edge is marked as a border even if no other tile turns out to touch it.
                neis[t][p][e] = (unsigned short)(DT_EXT_LINK | side);
                // axis runs along the border and fixedAxis across it: an x border has z as its
                // axis, a z border has x.
                const int axis = (side == 0 || side == 4) ? 2 : 0;
                const int fixedAxis = 2 - axis;
                for (int u = 0; u < ntiles; ++u)
                {
                    if (u == t)
                        continue;
                    for (int q = 0; q < (int)m_tiles[u].polys.size(); ++q)
                    {
                        const int nq = (int)m_tiles[u].polys[q].points.size();
                        for (int f = 0; f < nq; ++f)
                        {
                            Vec3 c, d;
                            edgeOf(u, q, f, c, d);
                            if (std::fabs(c[fixedAxis] - a[fixedAxis]) > 1e-5f || std::fabs(d[fixedAxis] - a[fixedAxis]) > 1e-5f)
                                continue;
                            const float len = b[axis] - a[axis];
                            if (std::fabs(len) < 1e-6f)
                                continue;
                            // Opposite orientation on the same line; the overlap as parameters of a->b.
                            float t0 = (d[axis] - a[axis]) / len, t1 = (c[axis] - a[axis]) / len;
                            // Edges running the same way belong to polygons on the same side of
                            // the line, so they are not neighbours.
                            if ((d[axis] - c[axis]) * len >= 0)
                                continue;
                            if (t0 > t1)
                                std::swap(t0, t1);
                            t0 = std::max(t0, 0.0f);
                            t1 = std::min(t1, 1.0f);
                            // Drops edges that merely touch at a corner, where the overlap has no
                            // usable width.
                            if (t1 - t0 <= 1e-4f)
                                continue;
                            // For an edge from z = 4 to z = 0 and a neighbour running from z = 0
                            // to z = 2, len is -4, t0 is (2 - 4) / -4 = 0.5 and t1 is 1, which is
                            // stored as 128 to 255.
                            links[t].push_back({p, baseRef(u) | (dtPolyRef)q, (unsigned char)e, (unsigned char)side,
                                                (unsigned char)std::lround(t0 * 255), (unsigned char)std::lround(t1 * 255)});
                        }
                    }
                }
            }
        }
    }
    // Off-mesh connections: polygons after the ground polygons of their tile.
    struct OffLinks { std::vector<LinkRec> own; };
    for (int t = 0; t < ntiles; ++t)
    {
        const TestTile& tile = m_tiles[t];
        for (int k = 0; k < (int)tile.offMesh.size(); ++k)
        {
            const TestOffMesh& om = tile.offMesh[k];
            const int polyIndex = (int)tile.polys.size() + k;
            const dtPolyRef conRef = baseRef(t) | (dtPolyRef)polyIndex;
            dtPolyRef startPoly = 0, endPoly = 0;
            int st = -1, sp = -1, et = -1, ep = -1;
            for (int u = 0; u < ntiles; ++u)
                for (int q = 0; q < (int)m_tiles[u].polys.size(); ++q)
                {
                    // Keeps the first polygon found under each end. A reference can serve as its
                    // own "found" flag because its salt of 1 keeps it from being zero, even for
                    // tile 0, polygon 0.
                    if (!startPoly && InsideXZ(m_tiles[u].polys[q].points, om.start[0], om.start[2]))
                        startPoly = baseRef(u) | (dtPolyRef)q, st = u, sp = q;
                    if (!endPoly && InsideXZ(m_tiles[u].polys[q].points, om.end[0], om.end[2]))
                        endPoly = baseRef(u) | (dtPolyRef)q, et = u, ep = q;
                }
            if (!startPoly || !endPoly)
                throw std::runtime_error("off-mesh end off the mesh");
            // The connection polygon reaches the start ground through its edge 0 and the end
            // ground through its edge 1.
            links[t].push_back({polyIndex, startPoly, 0, 0xff, 0, 255});
            links[t].push_back({polyIndex, endPoly, 1, 0xff, 0, 255});
            // Ground polygons enter a connection from their interior, so the edge is 0xff. A
            // one-way connection gets no such link at its end, which leaves no way in from there.
            links[st].push_back({sp, conRef, 0xff, 0xff, 0, 255});
            if (om.bidirectional)
                links[et].push_back({ep, conRef, 0xff, 0xff, 0, 255});
        }
    }

    // The outer vector gets its full size before any slot takes a pointer into a buffer.
    m_data.assign(ntiles, {});
    for (int t = 0; t < ntiles; ++t)
    {
        const TestTile& tile = m_tiles[t];
        std::vector<Vec3> verts;
        // Shares a vertex between polygons only when all three coordinates are exactly equal, so
        // corners at different heights stay separate.
        auto vertIndex = [&](const Vec3& v) {
            for (size_t i = 0; i < verts.size(); ++i)
                if (verts[i] == v)
                    return (unsigned short)i;
            verts.push_back(v);
            return (unsigned short)(verts.size() - 1);
        };
        const int nground = (int)tile.polys.size();
        const int npolys = nground + (int)tile.offMesh.size();
        std::vector<dtWalkPoly> polys(npolys);
        std::vector<dtDetailPoly> dmeshes(npolys);
        std::vector<Vec3> dverts;
        std::vector<unsigned short> dtris;
        // Starts inside out so that the first vertex sets both corners. Only ground vertices widen
        // the box; off-mesh ends do not.
        Vec3 bmin = {1e30f, 1e30f, 1e30f}, bmax = {-1e30f, -1e30f, -1e30f};
        for (int p = 0; p < npolys; ++p)
        {
            dtWalkPoly& wp = polys[p];
            std::memset(&wp, 0, sizeof(wp));
            wp.firstLink = DT_NULL_LINK;
            if (p < nground)
            {
                const TestPoly& tp = tile.polys[p];
                wp.vertCount = (unsigned char)tp.points.size();
                for (size_t i = 0; i < tp.points.size(); ++i)
                {
                    wp.verts[i] = vertIndex(tp.points[i]);
                    wp.neis[i] = neis[t][p][i];
                    for (int k = 0; k < 3; ++k)
                        bmin[k] = std::min(bmin[k], tp.points[i][k]), bmax[k] = std::max(bmax[k], tp.points[i][k]);
                }
                wp.flags = tp.flags;
                wp.setArea(tp.area);
                wp.setType(DT_POLYTYPE_GROUND);
                dtDetailPoly& dp = dmeshes[p];
                dp.vertBase = (unsigned int)dverts.size();
                // Each triangle takes four shorts, three indices and a zero, hence the division by
                // four.
                dp.triBase = (unsigned int)(dtris.size() / 4);
                dp.vertCount = (unsigned short)tp.detailVerts.size();
                dverts.insert(dverts.end(), tp.detailVerts.begin(), tp.detailVerts.end());
                std::vector<std::array<int, 3>> tris = tp.detailTris;
                // The default fan starts at vertex 0: a quad gives (0, 1, 2) and (0, 2, 3).
                if (tris.empty())
                    for (int i = 2; i < (int)tp.points.size(); ++i)
                        tris.push_back({0, i - 1, i});
                for (const auto& tr : tris)
                    dtris.insert(dtris.end(), {(unsigned short)tr[0], (unsigned short)tr[1], (unsigned short)tr[2], 0});
                dp.triCount = (unsigned short)tris.size();
            }
            else
            {
                const TestOffMesh& om = tile.offMesh[p - nground];
                wp.vertCount = 2;
                wp.verts[0] = vertIndex(om.start);
                wp.verts[1] = vertIndex(om.end);
                // A connection uses just two vertices, which leaves this entry free to carry its
                // link flags.
                wp.verts[4] = om.linkFlags;
                wp.flags = om.flags;
                wp.setArea(om.area);
                wp.setType(DT_POLYTYPE_OFFMESH_CONNECTION);
                dmeshes[p] = dtDetailPoly{(unsigned int)dverts.size(), (unsigned int)(dtris.size() / 4), 0, 0};
            }
        }
        // Links, chained per polygon in the order they were found.
        std::vector<dtPolyLink> wl(links[t].size());
        for (size_t i = 0; i < links[t].size(); ++i)
        {
            const LinkRec& lr = links[t][i];
            wl[i] = dtPolyLink{lr.ref, DT_NULL_LINK, lr.edge, lr.side, lr.bmin, lr.bmax};
        }
        // Each link is pushed at the head of its polygon's chain, so walking backwards keeps the
        // order of discovery. If a polygon owns links 0 and 3, firstLink ends as 0, whose next is
        // 3, whose next is DT_NULL_LINK.
        for (int i = (int)links[t].size() - 1; i >= 0; --i)
        {
            dtWalkPoly& wp = polys[links[t][i].poly];
            wl[i].next = wp.firstLink;
            wp.firstLink = (unsigned int)i;
        }
        // Bounding-volume tree: a root over every ground polygon, then one leaf each.
        std::vector<dtBoundsNode> bv;
        const float quant = 1.0f / 0.05f;
        if (tile.bvTree && nground > 0)
        {
            dtBoundsNode root{};
            // The root spans the full 16-bit range, so a query box does not miss it and goes on to
            // the leaves.
            root.bmin[0] = root.bmin[1] = root.bmin[2] = 0;
            root.bmax[0] = root.bmax[1] = root.bmax[2] = 0xffff;
            // A negative index is the distance to jump when a node is missed. With 16 polygons it
            // is -17, which skips the root and its 16 leaves.
            root.i = -(nground + 1);
            bv.push_back(root);
            for (int p = 0; p < nground; ++p)
            {
                dtBoundsNode n{};
                Vec3 mn = {1e30f, 1e30f, 1e30f}, mx = {-1e30f, -1e30f, -1e30f};
                for (const Vec3& v : tile.polys[p].points)
                    for (int k = 0; k < 3; ++k)
                        mn[k] = std::min(mn[k], v[k]), mx[k] = std::max(mx[k], v[k]);
                for (int k = 0; k < 3; ++k)
                {
                    // Rounding down at the low end and up at the high end keeps the polygon inside
                    // its box: at 20 steps per unit, 0.51 to 1.02 becomes 10 to 21. bmin must
                    // already cover the whole tile, so that no difference is negative.
                    n.bmin[k] = (unsigned short)std::floor((mn[k] - bmin[k]) * quant);
                    n.bmax[k] = (unsigned short)std::ceil((mx[k] - bmin[k]) * quant);
                }
                n.i = p;
                bv.push_back(n);
            }
        }
        std::vector<dtOffMeshLink> oml(tile.offMesh.size());
        for (size_t k = 0; k < tile.offMesh.size(); ++k)
        {
            std::memset(&oml[k], 0, sizeof(dtOffMeshLink));
            std::memcpy(oml[k].pos, tile.offMesh[k].start.data(), 12);
            std::memcpy(oml[k].pos + 3, tile.offMesh[k].end.data(), 12);
            oml[k].costModifier = tile.offMesh[k].costModifier;
            // The same index that the linking pass used for this connection's polygon.
            oml[k].poly = (unsigned short)(nground + k);
        }

        const size_t headerSize = Align4(sizeof(dtTileHeader));
        const size_t vertsSize = Align4(sizeof(float) * 3 * verts.size());
        const size_t polysSize = Align4(sizeof(dtWalkPoly) * polys.size());
        const size_t linksSize = Align4(sizeof(dtPolyLink) * wl.size());
        const size_t dmSize = Align4(sizeof(dtDetailPoly) * dmeshes.size());
        const size_t dvSize = Align4(sizeof(float) * 3 * dverts.size());
        const size_t dtSize = Align4(sizeof(unsigned short) * dtris.size());
        const size_t bvSize = Align4(sizeof(dtBoundsNode) * bv.size());
        const size_t omSize = Align4(sizeof(dtOffMeshLink) * oml.size());
        std::vector<unsigned char>& data = m_data[t];
        // Every section placed below needs its size in this sum, or the copying would run past the
        // buffer.
        data.assign(headerSize + vertsSize + polysSize + linksSize + dmSize + dvSize + dtSize + bvSize + omSize + 4, 0);
        unsigned char* d = data.data();
        dtTileHeader* h = (dtTileHeader*)d;
        h->x = tile.x;
        h->y = tile.y;
        h->unused2 = tile.unreadWord16;
        h->polyCount = npolys;
        h->bvNodeCount = (int)bv.size();
        h->offMeshConCount = (int)tile.offMesh.size();
        h->offMeshBase = nground;
        h->flags = tile.heightMesh ? DT_TILE_HEIGHT_MESH : 0;
        h->walkableHeight = tile.walkableHeight;
        h->walkableRadius = tile.walkableRadius;
        h->walkableClimb = tile.walkableClimb;
        for (int k = 0; k < 3; ++k)
            h->bmin[k] = bmin[k], h->bmax[k] = bmax[k];
        h->bvQuantFactor = quant;
        size_t off = headerSize;
        // Copies one section and moves on by its padded size. An empty section copies nothing but
        // still returns an address, which is why the bounding-volume tree is set to null
        // separately.
        auto place = [&](const void* src, size_t bytes, size_t aligned) {
            unsigned char* at = d + off;
            if (bytes)
                std::memcpy(at, src, bytes);
            off += aligned;
            return at;
        };
        dtWalkTile* slot = m_mesh->getTile(t);
        slot->salt = 1;
        slot->header = h;
        slot->verts = (float*)place(verts.data(), sizeof(float) * 3 * verts.size(), vertsSize);
        slot->polys = (dtWalkPoly*)place(polys.data(), sizeof(dtWalkPoly) * polys.size(), polysSize);
        slot->links = (dtPolyLink*)place(wl.data(), sizeof(dtPolyLink) * wl.size(), linksSize);
        slot->detailMeshes = (dtDetailPoly*)place(dmeshes.data(), sizeof(dtDetailPoly) * dmeshes.size(), dmSize);
        slot->detailVerts = (float*)place(dverts.data(), sizeof(float) * 3 * dverts.size(), dvSize);
        slot->detailTris = (unsigned short*)place(dtris.data(), sizeof(unsigned short) * dtris.size(), dtSize);
        unsigned char* bvAt = place(bv.data(), sizeof(dtBoundsNode) * bv.size(), bvSize);
        slot->bvTree = bv.empty() ? nullptr : (dtBoundsNode*)bvAt;
        slot->offMeshCons = (dtOffMeshLink*)place(oml.data(), sizeof(dtOffMeshLink) * oml.size(), omSize);
        // Comes last, when the slot already has its header and section pointers.
        m_mesh->linkTileIntoLookup(slot);
    }
}
}
