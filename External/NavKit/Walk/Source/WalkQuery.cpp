/*
 * Runs the questions an agent asks of the mesh: which polygon is near, how high the surface is,
 * how to get from one polygon to another, and where a straight move is stopped. A path search is
 * spread over calls: beginPathSearch, then continuePathSearch while it is in progress, then one of
 * the finish methods; its state lives in m_query, m_nodePool and m_openList. distanceToWall takes
 * over the same pool and list, whereas slideAlongSurface and localNeighbourhood use the tiny pool.
 * straightPath turns the resulting polygon list into corner points.
 */
#include "External/NavKit/Walk/Source/WalkQuery.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
const float H_SCALE = 0.999f; // keeps the heuristic admissible
// Limits of the two small searches, slideAlongSurface and localNeighbourhood: 64 polygons met and
// 48 waiting. What goes beyond them is left out of the search without an error. The bucket count
// has to be a power of two for the pool to accept it.
const int kTinyNodes = 64;
const int kTinyBuckets = 32;
const int kLocalStack = 48;

// Takes the memory from the dtAlloc hook and constructs in place, so the object has to be released
// by DeleteObject and not by delete. A non-null result can still have failed to allocate its own
// arrays, which the callers find out through valid().
template <class T> T* NewObject(int a, int b)
{
    void* mem = dtAlloc(sizeof(T));
    return mem ? new (mem) T(a, b) : nullptr;
}
template <class T> T* NewObject(int a)
{
    void* mem = dtAlloc(sizeof(T));
    return mem ? new (mem) T(a) : nullptr;
}
template <class T> void DeleteObject(T* p)
{
    if (!p)
        return;
    p->~T();
    dtFree(p);
}

// Copies the corners in order, at most six, so verts needs room for 18 floats. Loops over the copy
// have to use the returned count.
int PolyVerts(const dtWalkTile* tile, const dtWalkPoly* poly, float* verts)
{
    const int nv = dtMin<int>(poly->vertCount, DT_VERTS_PER_POLYGON);
    for (int i = 0; i < nv; ++i)
        dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    return nv;
}

// For a polygon of four corners, index 2 is its third corner and index 6 is entry vertBase + 2 of
// detailVerts.
const float* DetailVertex(const dtWalkTile* tile, const dtWalkPoly* poly, const dtDetailPoly* pd, unsigned short index)
{
    if (index < poly->vertCount)
        return &tile->verts[poly->verts[index] * 3];
    return &tile->detailVerts[(pd->vertBase + (index - poly->vertCount)) * 3];
}

// Part of an edge in steps of 1/255. The values are short and not unsigned char because
// wallSegments adds markers that reach to -1 and 256, just outside the range of a link.
struct SegInterval
{
    dtPolyRef ref;
    short tmin, tmax;
};

// Keeps the list ordered along the edge by putting the new interval before the first one that
// starts at or after its end. With 0..100 and 200..255 present, 100..200 lands between them. A
// full list drops the interval.
void InsertInterval(SegInterval* ints, int& nints, int maxInts, short tmin, short tmax, dtPolyRef ref)
{
    if (nints + 1 > maxInts)
        return;
    int idx = 0;
    while (idx < nints)
    {
        if (tmax <= ints[idx].tmin)
            break;
        idx++;
    }
    // The ranges overlap, which memmove allows and memcpy does not.
    if (nints - idx)
        std::memmove(ints + idx + 1, ints + idx, sizeof(SegInterval) * (size_t)(nints - idx));
    ints[idx].ref = ref;
    ints[idx].tmin = tmin;
    ints[idx].tmax = tmax;
    nints++;
}
}

// Accepts polygons with at least one flag bit and weighs the areas equally. A polygon with flags 0
// is refused even so, because the include test needs a common bit. An agent radius of 0 turns off
// the push in nearestPolygonWithClearance.
dtAreaFilter::dtAreaFilter() : m_includeFlags(0xffffffffu), m_excludeFlags(0), m_agentRadius(0.0f)
{
    for (int i = 0; i < DT_AREA_COUNT; ++i)
        m_areaCost[i] = 1.0f;
}

// An exclude bit wins over include bits. The area field can hold up to 63 while costs exist for 32
// areas, so the area test here is what keeps the later cost lookup in range. An off-mesh
// connection also needs its passable flag.
bool dtAreaFilter::passFilter(dtPolyRef, const dtWalkTile*, const dtWalkPoly* poly) const
{
    if ((poly->flags & m_includeFlags) == 0 || (poly->flags & m_excludeFlags) != 0)
        return false;
    if (poly->getArea() >= DT_AREA_COUNT)
        return false;
    if (poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION && !(poly->linkFlags() & DT_OFFMESH_PASSABLE))
        return false;
    return true;
}

// Length times area cost: 10 units through an area of cost 2 count as 20. The search estimate
// assumes a cost of 1 per unit, so costs below 1 can make it too high and lose the cheapest path.
float dtAreaFilter::getCost(const float* pa, const float* pb, const dtWalkPoly* poly) const
{
    return dtVdist(pa, pb) * getAreaCost(poly->getArea());
}

dtWalkQuery::dtWalkQuery()
    : m_mesh(nullptr), m_heightQuery(nullptr), m_tinyNodePool(nullptr), m_nodePool(nullptr), m_openList(nullptr)
{
    std::memset(&m_query, 0, sizeof(m_query));
}

dtWalkQuery::~dtWalkQuery()
{
    DeleteObject(m_tinyNodePool);
    DeleteObject(m_nodePool);
    DeleteObject(m_openList);
}

// Can be called again to change the mesh or the node count; pools that are large enough are
// cleared and reused, smaller ones replaced. 2048 nodes get 512 hash buckets. The upper limit
// comes from the 16-bit node indices.
dtResultCode dtWalkQuery::init(const dtWalkMesh* mesh, int maxNodes)
{
    if (!mesh || maxNodes <= 0 || maxNodes >= DT_NULL_IDX)
        return DT_FAILURE | DT_INVALID_PARAM;
    m_mesh = mesh;
    if (!m_nodePool || m_nodePool->getMaxNodes() < maxNodes)
    {
        DeleteObject(m_nodePool);
        m_nodePool = NewObject<dtSearchNodePool>(maxNodes, (int)dtNextPow2((unsigned int)maxNodes / 4));
        if (!m_nodePool || !m_nodePool->valid())
            return DT_FAILURE | DT_OUT_OF_MEMORY;
    }
    else
        m_nodePool->clear();
    if (!m_tinyNodePool)
    {
        m_tinyNodePool = NewObject<dtSearchNodePool>(kTinyNodes, kTinyBuckets);
        if (!m_tinyNodePool || !m_tinyNodePool->valid())
            return DT_FAILURE | DT_OUT_OF_MEMORY;
    }
    else
        m_tinyNodePool->clear();
    // A node is pushed only while it is not in the heap, so it takes up one entry at a time and a
    // heap as large as the pool suffices.
    if (!m_openList || m_openList->getCapacity() < maxNodes)
    {
        DeleteObject(m_openList);
        m_openList = NewObject<dtSearchNodeQueue>(maxNodes);
        if (!m_openList || !m_openList->valid())
            return DT_FAILURE | DT_OUT_OF_MEMORY;
    }
    else
        m_openList->clear();
    // A search in progress is dropped, since its nodes have just been cleared or freed.
    std::memset(&m_query, 0, sizeof(m_query));
    return DT_SUCCESS;
}

bool dtWalkQuery::isValidPolyRef(dtPolyRef ref, const dtAreaFilter* filter) const
{
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    if (dtStatusFailed(m_mesh->getTileAndPolyByRef(ref, &tile, &poly)))
        return false;
    return filter->passFilter(ref, tile, poly);
}

// Reports on the last search that used the main pool, a path search or distanceToWall, until the
// pool is cleared. A polygon reopened by a cheaper route counts as not closed.
bool dtWalkQuery::isInClosedList(dtPolyRef ref) const
{
    if (!m_nodePool)
        return false;
    const dtSearchNode* node = m_nodePool->findNode(ref);
    return node && (node->flags & DT_NODE_CLOSED);
}

// Writes the matching polygons of one tile to polys and returns how many there are. Those past
// maxPolys are left out silently; the caller notices from the count. References are made by OR-ing
// the index into the tile's base.
int dtWalkQuery::polygonsInTile(const dtWalkTile* tile, const float* qmin, const float* qmax,
                                const dtAreaFilter* filter, dtPolyRef* polys, int maxPolys) const
{
    if (!tile->header)
        return 0;
    const dtTileHeader* h = tile->header;
    const dtPolyRef base = m_mesh->getPolyRefBase(tile);
    int n = 0;
    if (tile->bvTree && h->bvNodeCount > 0)
    {
        const float* tbmin = h->bmin;
        const float* tbmax = h->bmax;
        const float qfac = h->bvQuantFactor;
        unsigned short bmin[3], bmax[3];
        for (int k = 0; k < 3; ++k)
        {
            // The box is clamped to the tile so that it fits the 16-bit grid and then widened: the
            // minimum goes down to an even step, the maximum up to an odd one. With a factor of
            // 10, 1.35 becomes 13 and then 12, and 2.04 becomes 21. This can add candidates near
            // the border of the box.
            const float mn = dtClamp(qmin[k], tbmin[k], tbmax[k]) - tbmin[k];
            const float mx = dtClamp(qmax[k], tbmin[k], tbmax[k]) - tbmin[k];
            bmin[k] = (unsigned short)((unsigned short)(qfac * mn) & 0xfffe);
            bmax[k] = (unsigned short)((unsigned short)(qfac * mx + 1) | 1);
        }
        const dtBoundsNode* node = &tile->bvTree[0];
        const dtBoundsNode* end = &tile->bvTree[h->bvNodeCount];
        // The tree lies in the array in depth-first order, so the walk needs no stack: the next
        // entry is the first child after a hit on a branch, and the next node to look at after a
        // leaf.
        while (node < end)
        {
            const bool overlap = dtOverlapQuantBounds(bmin, bmax, node->bmin, node->bmax);
            const bool isLeaf = node->i >= 0;
            if (isLeaf && overlap && node->i < h->polyCount)
            {
                const dtPolyRef ref = base | (dtPolyRef)node->i;
                if (filter->passFilter(ref, tile, &tile->polys[node->i]) && n < maxPolys)
                    polys[n++] = ref;
            }
            if (overlap || isLeaf)
                node++;
            else
                node += -node->i; // escape past the subtree
        }
        return n;
    }
    // Without a tree the polygons are tested one after another, against boxes built from their
    // corners. Off-mesh connections are skipped here.
    for (int i = 0; i < h->polyCount; ++i)
    {
        const dtWalkPoly* p = &tile->polys[i];
        if (p->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
            continue;
        const dtPolyRef ref = base | (dtPolyRef)i;
        if (!filter->passFilter(ref, tile, p))
            continue;
        float bmin[3], bmax[3];
        dtVcopy(bmin, &tile->verts[p->verts[0] * 3]);
        dtVcopy(bmax, bmin);
        for (int j = 1; j < p->vertCount; ++j)
        {
            dtVmin(bmin, &tile->verts[p->verts[j] * 3]);
            dtVmax(bmax, &tile->verts[p->verts[j] * 3]);
        }
        if (dtOverlapBounds(qmin, qmax, bmin, bmax) && n < maxPolys)
            polys[n++] = ref;
    }
    return n;
}

// extents are half sizes, so the box reaches from center - extents to center + extents. Its x-z
// corners choose a range of tile cells, and the tiles found there add their polygons behind those
// already stored. A list filled to the last entry is reported as too small even if nothing was
// left out.
dtResultCode dtWalkQuery::polygonsInBox(const float* center, const float* extents, const dtAreaFilter* filter,
                                        dtPolyRef* polys, int* polyCount, int maxPolys) const
{
    *polyCount = 0;
    if (!m_mesh || !filter || maxPolys <= 0)
        return DT_FAILURE | DT_INVALID_PARAM;
    float bmin[3], bmax[3];
    dtVsub(bmin, center, extents);
    dtVadd(bmax, center, extents);
    int minx, miny, maxx, maxy;
    m_mesh->calcTileLoc(bmin, &minx, &miny);
    m_mesh->calcTileLoc(bmax, &maxx, &maxy);
    static const int kMaxNeis = 32;
    const dtWalkTile* neis[kMaxNeis];
    int n = 0;
    for (int y = miny; y <= maxy; ++y)
    {
        for (int x = minx; x <= maxx; ++x)
        {
            const int nneis = m_mesh->getTilesAt(x, y, neis, kMaxNeis);
            for (int j = 0; j < nneis; ++j)
            {
                n += polygonsInTile(neis[j], bmin, bmax, filter, polys + n, maxPolys - n);
                if (n >= maxPolys)
                {
                    *polyCount = n;
                    return DT_SUCCESS | DT_BUFFER_TOO_SMALL;
                }
            }
        }
    }
    *polyCount = n;
    return DT_SUCCESS;
}

// Gathers up to 128 polygons from the box and keeps the one with the smallest 3D distance; on a
// tie the earlier one stays. An empty box is a success with nearestRef 0 and nearestPt unwritten,
// so callers must test the reference and not just the status.
dtResultCode dtWalkQuery::nearestPolygon(const float* center, const float* extents, const dtAreaFilter* filter,
                                         dtPolyRef* nearestRef, float* nearestPt) const
{
    *nearestRef = 0;
    dtPolyRef polys[128];
    int polyCount = 0;
    if (dtStatusFailed(polygonsInBox(center, extents, filter, polys, &polyCount, 128)))
        return DT_FAILURE | DT_INVALID_PARAM;
    float nearestDistanceSqr = DT_FLT_MAX;
    for (int i = 0; i < polyCount; ++i)
    {
        float closest[3];
        closestPointOnPolygon(polys[i], center, closest);
        const float d = dtVdistSqr(center, closest);
        if (d < nearestDistanceSqr)
        {
            if (nearestPt)
                dtVcopy(nearestPt, closest);
            nearestDistanceSqr = d;
            *nearestRef = polys[i];
        }
    }
    return DT_SUCCESS;
}

// Finds the nearest polygon, then moves the point off walls that are closer than the agent radius,
// in up to three pushes. It goes through distanceToWall and so must not be called between
// beginPathSearch and its finish. On failure nearestRef may already hold the polygon of the first
// lookup. With no polygon in the box it succeeds with reference 0 and center as the point.
dtResultCode dtWalkQuery::nearestPolygonWithClearance(const float* center, const float* extents,
                                                      const dtAreaFilter* filter, dtPolyRef* nearestRef, float* nearestPt)
{
    float pt[3];
    dtResultCode status = nearestPolygon(center, extents, filter, nearestRef, pt);
    if (dtStatusFailed(status))
        return status;
    if (!*nearestRef)
        dtVcopy(pt, center);
    const float r = filter->getAgentRadius();
    if (*nearestRef && r > 0.0f)
    {
        dtPolyRef ref = *nearestRef;
        for (int iter = 0; iter < 3; ++iter)
        {
            float dist, hitPos[3], hitNormal[3];
            // Looks two radii far; for a radius of 0.5 that is 1.0. A wall distance of 0.5 or more
            // ends the loop, and a smaller one leads to a push of 0.55, a little more than the
            // radius.
            distanceToWall(ref, pt, 2.0f * r, filter, &dist, hitPos, hitNormal);
            if (dist >= r)
                break;
            float dir[3];
            dtVcopy(dir, hitNormal);
            // distanceToWall leaves the normal at zero when the point lies practically on the
            // wall. A point that was snapped to the boundary from outside then moves on in the
            // direction from center to the wall, kept level by the zeroed y.
            if (dtVlenSqr(dir) < 0.001f)
            {
                dtVsub(dir, hitPos, center);
                dir[1] = 0.0f;
                dtVnormalize(dir);
            }
            float target[3];
            dtVmad(target, pt, dir, r * 1.1f);
            float t, hp[3], hn[3];
            dtPolyRef crossed[32];
            int ncrossed = 0;
            const dtResultCode rs = castRay(ref, pt, target, filter, &t, hp, hn, crossed, &ncrossed, 32);
            // castRay reports a t below 1 for a wall before the target, which means there is no
            // room. A cut polygon list is refused as well, because its last entry would not be the
            // polygon under the target, which the next round starts from.
            if (dtStatusFailed(rs) || dtStatusDetail(rs, DT_BUFFER_TOO_SMALL) || t < 1.0f || ncrossed == 0)
                return DT_FAILURE;
            dtVcopy(pt, target);
            ref = crossed[ncrossed - 1];
        }
        *nearestRef = ref;
    }
    if (nearestPt)
        dtVcopy(nearestPt, pt);
    return DT_SUCCESS;
}

dtResultCode dtWalkQuery::closestPointOnPolygon(dtPolyRef ref, const float* pos, float* closest) const
{
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    if (dtStatusFailed(m_mesh->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    return closestPointOnPolygon(ref, tile, poly, pos, closest);
}

// Off-mesh connections return the nearer end point. For ground, a position above or below the
// polygon keeps its x-z, another is moved to the nearest edge, and then y is replaced by the
// surface height where one is found. Without a height the y of pos or of the edge point stays, and
// the result is still a success.
dtResultCode dtWalkQuery::closestPointOnPolygon(dtPolyRef ref, const dtWalkTile* tile, const dtWalkPoly* poly,
                                                const float* pos, float* closest) const
{
    if (poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
    {
        const float* v0 = &tile->verts[poly->verts[0] * 3];
        const float* v1 = &tile->verts[poly->verts[1] * 3];
        dtVcopy(closest, dtVdistSqr(pos, v0) < dtVdistSqr(pos, v1) ? v0 : v1);
        return DT_SUCCESS;
    }
    float verts[DT_VERTS_PER_POLYGON * 3], edged[DT_VERTS_PER_POLYGON], edget[DT_VERTS_PER_POLYGON];
    const int nv = PolyVerts(tile, poly, verts);
    if (nv < 3)
        return DT_FAILURE | DT_INVALID_PARAM;
    dtVcopy(closest, pos);
    if (!dtDistancePtPolyEdgesSqr(pos, verts, nv, edged, edget))
    {
        // edged[i] and edget[i] belong to the edge that starts at corner i, so the smallest entry
        // names both the edge and the place on it.
        float dmin = edged[0];
        int imin = 0;
        for (int i = 1; i < nv; ++i)
            if (edged[i] < dmin) { dmin = edged[i]; imin = i; }
        // The edge's far end wraps to the first vertex by a compare: this runs for every polygon a
        // path search reaches, where an integer division costs more than the rest of the line.
        const int inext = imin + 1 < nv ? imin + 1 : 0;
        dtVlerp(closest, &verts[imin * 3], &verts[inext * 3], edget[imin]);
    }
    float h;
    if (dtStatusSucceed(polygonHeight(ref, tile, poly, closest, &h)))
    {
        closest[1] = h;
        return DT_SUCCESS;
    }
    // A point on the rim can miss the detail triangles. On height-mesh tiles the polygon itself,
    // cut into a fan from corner 0, then supplies the height.
    if (tile->header->flags & DT_TILE_HEIGHT_MESH)
    {
        for (int i = 2; i < nv; ++i)
        {
            if (dtClosestHeightPointTriangle(closest, &verts[0], &verts[(i - 1) * 3], &verts[i * 3], h))
            {
                closest[1] = h;
                break;
            }
        }
    }
    return DT_SUCCESS;
}

// A position inside the polygon in x-z is returned as it is, not moved to an edge. No height is
// looked up, so y comes from pos or from the edge, which makes this cheaper than
// closestPointOnPolygon.
dtResultCode dtWalkQuery::closestPointOnPolygonBoundary(dtPolyRef ref, const float* pos, float* closest) const
{
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    if (dtStatusFailed(m_mesh->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    float verts[DT_VERTS_PER_POLYGON * 3], edged[DT_VERTS_PER_POLYGON], edget[DT_VERTS_PER_POLYGON];
    const int nv = PolyVerts(tile, poly, verts);
    if (nv < 2)
        return DT_FAILURE | DT_INVALID_PARAM;
    if (dtDistancePtPolyEdgesSqr(pos, verts, nv, edged, edget))
    {
        dtVcopy(closest, pos);
        return DT_SUCCESS;
    }
    float dmin = edged[0];
    int imin = 0;
    for (int i = 1; i < nv; ++i)
        if (edged[i] < dmin) { dmin = edged[i]; imin = i; }
    dtVlerp(closest, &verts[imin * 3], &verts[((imin + 1) % nv) * 3], edget[imin]);
    return DT_SUCCESS;
}

dtResultCode dtWalkQuery::polygonHeight(dtPolyRef ref, const float* pos, float* height) const
{
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    if (dtStatusFailed(m_mesh->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    return polygonHeight(ref, tile, poly, pos, height);
}

// Ground polygons ask m_heightQuery when one is set, and otherwise the detail triangles. A point
// that no triangle covers is a failure, which closestPointOnPolygon deals with. Off-mesh
// connections need neither source, just their two end points.
dtResultCode dtWalkQuery::polygonHeight(dtPolyRef ref, const dtWalkTile* tile, const dtWalkPoly* poly, const float* pos,
                                        float* height) const
{
    if (poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
    {
        const float* v0 = &tile->verts[poly->verts[0] * 3];
        const float* v1 = &tile->verts[poly->verts[1] * 3];
        // Height by share of distance: with ends at heights 0 and 4, 1 unit from the first and 3
        // from the second, the result is 4 * 1 / 4 = 1. A sum of 0 means that pos and both ends
        // coincide, and the division is left out.
        const float d0 = dtVdist(pos, v0), d1 = dtVdist(pos, v1);
        const float sum = d0 + d1;
        *height = sum > 0.0f ? v0[1] + (v1[1] - v0[1]) * d0 / sum : v0[1];
        return DT_SUCCESS;
    }
    if (m_heightQuery)
        return m_heightQuery->getHeight(ref, pos, height);
    if (!tile->detailMeshes)
        return DT_FAILURE | DT_INVALID_PARAM;
    // Detail records run parallel to the polygons, so the polygon's position in its array picks
    // the record.
    const unsigned int ip = (unsigned int)(poly - tile->polys);
    const dtDetailPoly* pd = &tile->detailMeshes[ip];
    const bool heightMesh = (tile->header->flags & DT_TILE_HEIGHT_MESH) != 0;
    bool found = false;
    float best = -DT_FLT_MAX;
    for (int j = 0; j < pd->triCount; ++j)
    {
        const unsigned short* t = &tile->detailTris[(pd->triBase + (unsigned int)j) * 4];
        float h;
        if (!dtClosestHeightPointTriangle(pos, DetailVertex(tile, poly, pd, t[0]), DetailVertex(tile, poly, pd, t[1]),
                                          DetailVertex(tile, poly, pd, t[2]), h))
            continue;
        // Ordinary tiles take the first triangle that covers the point. Height-mesh tiles look at
        // the rest as well and keep the highest.
        if (!heightMesh)
        {
            *height = h;
            return DT_SUCCESS;
        }
        if (!found || h > best)
            best = h;
        found = true;
    }
    if (found)
    {
        *height = best;
        return DT_SUCCESS;
    }
    return DT_FAILURE | DT_INVALID_PARAM;
}

// Writes six floats per stretch of edge, its two end points. With segRefs null only walls come
// out; with segRefs, passages are written too, along with the polygon behind them. When the output
// is full, further segments are dropped and the status gains DT_BUFFER_TOO_SMALL.
dtResultCode dtWalkQuery::wallSegments(dtPolyRef ref, const dtAreaFilter* filter, float* segVerts,
                                       dtPolyRef* segRefs, int* segCount, int maxSegs) const
{
    *segCount = 0;
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    if (dtStatusFailed(m_mesh->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    int n = 0;
    static const int MAX_INTERVAL = 16;
    SegInterval ints[MAX_INTERVAL];
    const bool storePortals = segRefs != nullptr;
    dtResultCode status = DT_SUCCESS;
    const int nv = dtMin<int>(poly->vertCount, DT_VERTS_PER_POLYGON);
    const dtPolyRef base = m_mesh->getPolyRefBase(tile);
    for (int i = 0, j = nv - 1; i < nv; j = i++)
    {
        const float* vj = &tile->verts[poly->verts[j] * 3];
        const float* vi = &tile->verts[poly->verts[i] * 3];
        // A border edge can lead to several polygons, each over a part of it. The links that
        // resolve and pass the filter are collected as ordered intervals, and what they leave
        // uncovered is wall.
        if (poly->neis[j] & DT_EXT_LINK)
        {
            int nints = 0;
            for (unsigned int k = poly->firstLink; k != DT_NULL_LINK; k = tile->links[k].next)
            {
                const dtPolyLink* link = &tile->links[k];
                if (link->edge != j || !link->ref)
                    continue;
                const dtWalkTile* neiTile;
                const dtWalkPoly* neiPoly;
                if (dtStatusFailed(m_mesh->getTileAndPolyByRef(link->ref, &neiTile, &neiPoly)))
                    continue;
                if (filter->passFilter(link->ref, neiTile, neiPoly))
                    InsertInterval(ints, nints, MAX_INTERVAL, link->bmin, link->bmax, link->ref);
            }
            // The markers with reference 0 close the list at both ends, so gaps before the first
            // and after the last link show up too. One link over 0..100 gives a wall from 100 to
            // 255; no link at all gives one from 0 to 255, the whole edge.
            InsertInterval(ints, nints, MAX_INTERVAL, -1, 0, 0);
            InsertInterval(ints, nints, MAX_INTERVAL, 255, 256, 0);
            for (int k = 1; k < nints; ++k)
            {
                if (storePortals && ints[k].ref)
                {
                    const float tmin = ints[k].tmin / 255.0f, tmax = ints[k].tmax / 255.0f;
                    if (n < maxSegs)
                    {
                        dtVlerp(&segVerts[n * 6], vj, vi, tmin);
                        dtVlerp(&segVerts[n * 6 + 3], vj, vi, tmax);
                        segRefs[n] = ints[k].ref;
                        n++;
                    }
                    else
                        status |= DT_BUFFER_TOO_SMALL;
                }
                const int imin = ints[k - 1].tmax, imax = ints[k].tmin;
                if (imin != imax)
                {
                    if (n < maxSegs)
                    {
                        dtVlerp(&segVerts[n * 6], vj, vi, imin / 255.0f);
                        dtVlerp(&segVerts[n * 6 + 3], vj, vi, imax / 255.0f);
                        if (storePortals)
                            segRefs[n] = 0;
                        n++;
                    }
                    else
                        status |= DT_BUFFER_TOO_SMALL;
                }
            }
            continue;
        }
        dtPolyRef neiRef = 0;
        if (poly->neis[j])
        {
            const unsigned int idx = (unsigned int)(poly->neis[j] - 1);
            neiRef = base | idx;
            if (!storePortals && idx < (unsigned int)tile->header->polyCount &&
                filter->passFilter(neiRef, tile, &tile->polys[idx]))
                continue; // a passable inner edge is no wall
        }
        if (n < maxSegs)
        {
            dtVcopy(&segVerts[n * 6], vj);
            dtVcopy(&segVerts[n * 6 + 3], vi);
            if (storePortals)
                segRefs[n] = neiRef;
            n++;
        }
        else
            status |= DT_BUFFER_TOO_SMALL;
    }
    *segCount = n;
    return status;
}

// Resolves both references and reports their types, then goes through the overloads that look up
// and use the link. Both polygons have to be valid and directly linked, or the call fails.
dtResultCode dtWalkQuery::portalPoints(dtPolyRef from, dtPolyRef to, float* left, float* right,
                                       unsigned char& fromType, unsigned char& toType) const
{
    const dtWalkTile *fromTile, *toTile;
    const dtWalkPoly *fromPoly, *toPoly;
    if (dtStatusFailed(m_mesh->getTileAndPolyByRef(from, &fromTile, &fromPoly)) ||
        dtStatusFailed(m_mesh->getTileAndPolyByRef(to, &toTile, &toPoly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    fromType = fromPoly->getType();
    toType = toPoly->getType();
    return portalPoints(from, fromPoly, fromTile, to, toPoly, toTile, left, right);
}

// Takes the first link from one polygon to the other. A search that already stands on a link
// passes it to the overload below and saves this walk.
dtResultCode dtWalkQuery::portalPoints(dtPolyRef from, const dtWalkPoly* fromPoly, const dtWalkTile* fromTile,
                                       dtPolyRef to, const dtWalkPoly* toPoly, const dtWalkTile* toTile,
                                       float* left, float* right) const
{
    const dtPolyLink* link = nullptr;
    for (unsigned int i = fromPoly->firstLink; i != DT_NULL_LINK; i = fromTile->links[i].next)
        if (fromTile->links[i].ref == to) { link = &fromTile->links[i]; break; }
    if (!link)
        return DT_FAILURE | DT_INVALID_PARAM;
    return portalPoints(link, from, fromPoly, fromTile, to, toPoly, toTile, left, right);
}

// left is the start of the edge and right its end, following the corner order, and straightPath
// depends on that order for its side tests. An off-mesh connection has no width: both outputs are
// the one vertex where it is entered or left.
dtResultCode dtWalkQuery::portalPoints(const dtPolyLink* link, dtPolyRef from, const dtWalkPoly* fromPoly,
                                       const dtWalkTile* fromTile, dtPolyRef, const dtWalkPoly* toPoly,
                                       const dtWalkTile* toTile, float* left, float* right) const
{
    if (fromPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
    {
        const float* v = &fromTile->verts[fromPoly->verts[link->edge] * 3];
        dtVcopy(left, v);
        dtVcopy(right, v);
        return DT_SUCCESS;
    }
    if (toPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
    {
        // The ground polygon's link doesn't say at which end the connection is entered. The link
        // back from the connection does, as its edge number picks the end vertex.
        for (unsigned int i = toPoly->firstLink; i != DT_NULL_LINK; i = toTile->links[i].next)
        {
            if (toTile->links[i].ref == from)
            {
                const float* v = &toTile->verts[toPoly->verts[toTile->links[i].edge] * 3];
                dtVcopy(left, v);
                dtVcopy(right, v);
                return DT_SUCCESS;
            }
        }
        return DT_FAILURE | DT_INVALID_PARAM;
    }
    const int nv = fromPoly->vertCount;
    const float* v0 = &fromTile->verts[fromPoly->verts[link->edge] * 3];
    const int next = link->edge + 1 < nv ? link->edge + 1 : 0;
    const float* v1 = &fromTile->verts[fromPoly->verts[next] * 3];
    dtVcopy(left, v0);
    dtVcopy(right, v1);
    // Narrows the portal to the part shared with the neighbour. On an edge 10 long, 51 to 204
    // leaves the stretch from 2 to 8. Links with side 0xff or the full range keep the exact
    // corners, without interpolation.
    if (link->side != 0xff && (link->bmin != 0 || link->bmax != 255))
    {
        const float s = 1.0f / 255.0f;
        const float tmin = dtClamp(link->bmin * s, 0.0f, 1.0f);
        const float tmax = dtClamp(link->bmax * s, 0.0f, 1.0f);
        dtVlerp(left, v0, v1, tmin);
        dtVlerp(right, v0, v1, tmax);
    }
    return DT_SUCCESS;
}

dtResultCode dtWalkQuery::edgeMidpoint(dtPolyRef from, dtPolyRef to, float* mid) const
{
    float left[3], right[3];
    unsigned char ft, tt;
    const dtResultCode s = portalPoints(from, to, left, right, ft, tt);
    if (dtStatusFailed(s))
        return s;
    dtVlerp(mid, left, right, 0.5f);
    return DT_SUCCESS;
}

// Distance from the end to the nearest point of the polygon, an estimate of what remains to be
// walked at cost 1. It needs a nearest-point lookup with height, which is why the search stores
// the result in the node.
float dtWalkQuery::searchHeuristic(dtPolyRef ref, const dtWalkTile* tile, const dtWalkPoly* poly, const float* endPos) const
{
    float closest[3];
    closestPointOnPolygon(ref, tile, poly, endPos, closest);
    return dtVdist(endPos, closest) * H_SCALE;
}

// An off-mesh connection with the override flag is charged length times its own costModifier in
// place of the area cost. Other cases go to the filter in m_query, so a search has to be set up
// first.
float dtWalkQuery::pathCost(const float* pa, const float* pb, dtPolyRef, const dtWalkTile* tile, const dtWalkPoly* poly) const
{
    if (poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION && (poly->linkFlags() & DT_OFFMESH_COST_OVERRIDE))
    {
        const int idx = (int)(poly - tile->polys) - tile->header->offMeshBase;
        if (tile->offMeshCons && idx >= 0 && idx < tile->header->offMeshConCount)
            return dtVdist(pa, pb) * tile->offMeshCons[idx].costModifier;
    }
    return m_query.filter->getCost(pa, pb, poly);
}

// Stores the request and opens the start node; no polygon is expanded yet. The filter is kept as a
// pointer and must live until the search is finished. The status begins as failure, so after an
// early return for bad input the following calls report failure too.
dtResultCode dtWalkQuery::beginPathSearch(dtPolyRef startRef, dtPolyRef endRef, const float* startPos,
                                          const float* endPos, const dtAreaFilter* filter)
{
    std::memset(&m_query, 0, sizeof(m_query));
    m_query.status = DT_FAILURE;
    m_query.startRef = startRef;
    m_query.endRef = endRef;
    dtVcopy(m_query.startPos, startPos);
    dtVcopy(m_query.endPos, endPos);
    m_query.filter = filter;
    if (!m_nodePool || !m_openList)
        return DT_FAILURE | DT_INVALID_PARAM;
    m_nodePool->clear();
    m_openList->clear();
    if (!filter || !m_mesh->isValidPolyRef(startRef) || !m_mesh->isValidPolyRef(endRef))
        return DT_FAILURE | DT_INVALID_PARAM;
    // There is nothing to search: no node is made, and finishPathSearch recognises the case by the
    // two equal references.
    if (startRef == endRef)
    {
        m_query.status = DT_SUCCESS;
        return DT_SUCCESS;
    }
    dtSearchNode* startNode = m_nodePool->getNode(startRef);
    dtVcopy(startNode->pos, startPos);
    startNode->pidx = 0;
    startNode->cost = 0;
    const dtWalkTile* startTile;
    const dtWalkPoly* startPoly;
    m_mesh->getTileAndPolyByRefUnsafe(startRef, &startTile, &startPoly);
    startNode->heuristic = searchHeuristic(startRef, startTile, startPoly, endPos);
    startNode->total = startNode->heuristic;
    startNode->id = startRef;
    startNode->flags = DT_NODE_OPEN;
    m_openList->push(startNode);
    m_query.status = DT_IN_PROGRESS;
    m_query.lastBestNode = startNode;
    // The total equals the estimate here, as the cost is 0. Later nodes must have a lower estimate
    // than this to become the goal of a partial path.
    m_query.lastBestNodeCost = startNode->total;
    return m_query.status;
}

// Expands up to maxIter polygons and returns; the state stays in the object, so the work can be
// spread over several calls. Each round closes the open node with the lowest total and tries its
// links. The result is success either when the end polygon is closed or when nothing is left to
// open.
dtResultCode dtWalkQuery::continuePathSearch(int maxIter, int* doneIters)
{
    if (doneIters)
        *doneIters = 0;
    if (!dtStatusInProgress(m_query.status))
        return m_query.status;
    // The mesh may have changed since the last call, so both ends are checked again.
    if (!m_mesh->isValidPolyRef(m_query.startRef) || !m_mesh->isValidPolyRef(m_query.endRef))
    {
        m_query.status = DT_FAILURE;
        return DT_FAILURE;
    }
    int iter = 0;
    while (iter < maxIter && !m_openList->empty())
    {
        ++iter;
        dtSearchNode* bestNode = m_openList->pop();
        bestNode->flags &= ~DT_NODE_OPEN;
        bestNode->flags |= DT_NODE_CLOSED;
        // The search stops when the end is taken from the heap, not when it is first seen, because
        // a cheaper way to it could still turn up in between.
        if (bestNode->id == m_query.endRef)
        {
            m_query.lastBestNode = bestNode;
            m_query.status = DT_SUCCESS | (m_query.status & DT_STATUS_DETAIL_MASK);
            if (doneIters)
                *doneIters = iter;
            return m_query.status;
        }
        const dtWalkTile* bestTile;
        const dtWalkPoly* bestPoly;
        if (dtStatusFailed(m_mesh->getTileAndPolyByRef(bestNode->id, &bestTile, &bestPoly)))
        {
            m_query.status = DT_FAILURE;
            if (doneIters)
                *doneIters = iter;
            return m_query.status;
        }
        dtPolyRef parentRef = 0;
        if (bestNode->pidx)
            parentRef = m_nodePool->getNodeAtIdx(bestNode->pidx)->id;
        for (unsigned int i = bestPoly->firstLink; i != DT_NULL_LINK; i = bestTile->links[i].next)
        {
            const dtPolyRef neighbourRef = bestTile->links[i].ref;
            // Going straight back to the parent gains nothing, so that link is skipped.
            if (!neighbourRef || neighbourRef == parentRef)
                continue;
            const dtWalkTile* neighbourTile;
            const dtWalkPoly* neighbourPoly;
            if (dtStatusFailed(m_mesh->getTileAndPolyByRef(neighbourRef, &neighbourTile, &neighbourPoly)))
                continue;
            if (!m_query.filter->passFilter(neighbourRef, neighbourTile, neighbourPoly))
                continue;
            // With the pool full, polygons already met can still be improved while new ones are
            // passed over. The detail bit survives into the final status and tells the caller that
            // the search was cut.
            dtSearchNode* neighbourNode = m_nodePool->getNode(neighbourRef);
            if (!neighbourNode)
            {
                m_query.status |= DT_OUT_OF_NODES;
                continue;
            }
            if (neighbourNode->flags == 0)
            {
                float left[3], right[3];
                // A node seen for the first time is reached through the first of the polygon's links to
                // it, the one the link walk above stands on.
                if (dtStatusFailed(portalPoints(&bestTile->links[i], bestNode->id, bestPoly, bestTile, neighbourRef,
                                                neighbourPoly, neighbourTile, left, right)))
                    dtVcopy(left, bestNode->pos), dtVcopy(right, bestNode->pos);
                // Picks the point where the neighbour is entered. A portal under 0.01 wide uses
                // its left end; otherwise it is the point nearest to the current node, kept 5% off
                // the corners: on a portal 10 long it lies between 0.5 and 9.5. The position stays
                // fixed on later visits.
                if (dtVdist2DSqr(left, right) < dtSqr(0.01f))
                    dtVcopy(neighbourNode->pos, left);
                else
                {
                    float t;
                    dtDistancePtSegSqr2D(bestNode->pos, left, right, t);
                    dtVlerp(neighbourNode->pos, left, right, dtClamp(t, 0.05f, 0.95f));
                }
            }
            // This stretch runs through the current polygon, so that one sets its price, not the
            // neighbour.
            float cost = bestNode->cost + pathCost(bestNode->pos, neighbourNode->pos, bestNode->id, bestTile, bestPoly);
            float heuristic;
            if (neighbourRef == m_query.endRef)
            {
                // No further portal follows in the end polygon, so the way from its entry to
                // endPos is added here. The estimate is then 0 and the total is the complete cost.
                cost += pathCost(neighbourNode->pos, m_query.endPos, neighbourRef, neighbourTile, neighbourPoly);
                heuristic = 0;
            }
            else
            {
                // A polygon's heuristic depends only on it and the end position: found on its first visit.
                if (neighbourNode->flags == 0)
                    neighbourNode->heuristic = searchHeuristic(neighbourRef, neighbourTile, neighbourPoly, m_query.endPos);
                heuristic = neighbourNode->heuristic;
            }
            const float total = cost + heuristic;
            // Remembers the polygon with the smallest estimate to the end; finishPathSearch builds
            // the path to it if the end isn't reached.
            if (heuristic < m_query.lastBestNodeCost)
            {
                m_query.lastBestNodeCost = heuristic;
                m_query.lastBestNode = neighbourNode;
            }
            // A node visited before gets past this only with a lower total. A closed one is then
            // opened again, and an open one moves up in the heap, which modify can do because the
            // total has dropped.
            if ((neighbourNode->flags & (DT_NODE_OPEN | DT_NODE_CLOSED)) && total >= neighbourNode->total)
                continue;
            neighbourNode->pidx = m_nodePool->getNodeIdx(bestNode);
            neighbourNode->id = neighbourRef;
            neighbourNode->flags &= ~DT_NODE_CLOSED;
            neighbourNode->cost = cost;
            neighbourNode->total = total;
            if (neighbourNode->flags & DT_NODE_OPEN)
                m_openList->modify(neighbourNode);
            else
            {
                neighbourNode->flags |= DT_NODE_OPEN;
                m_openList->push(neighbourNode);
            }
        }
    }
    // An empty heap means that no more polygons can be reached. This counts as success, and
    // finishFromNode adds DT_PARTIAL_RESULT when the path stops short of the end polygon.
    if (m_openList->empty())
        m_query.status = DT_SUCCESS | (m_query.status & DT_STATUS_DETAIL_MASK);
    if (doneIters)
        *doneIters = iter;
    return m_query.status;
}

// Follows the parents twice. If the path is too long, its start is kept: with 10 polygons and room
// for 8, idx runs down from 9 and writing begins at 7. The request is cleared last, after its
// status and endRef have been read, so a result can be fetched once.
dtResultCode dtWalkQuery::finishFromNode(dtSearchNode* node, dtPolyRef* path, int* pathCount, int maxPath)
{
    // The chain runs from the end back to the start; count it, then write it out start first.
    int length = 0;
    for (dtSearchNode* n = node; n; n = m_nodePool->getNodeAtIdx(n->pidx))
        ++length;
    const int skip = length > maxPath ? length - maxPath : 0;
    const int count = length - skip;
    int idx = length - 1;
    for (dtSearchNode* n = node; n; n = m_nodePool->getNodeAtIdx(n->pidx), --idx)
        if (idx < count)
            path[idx] = n->id;
    *pathCount = count;
    dtResultCode status = DT_SUCCESS | (m_query.status & DT_STATUS_DETAIL_MASK);
    if (node->id != m_query.endRef)
        status |= DT_PARTIAL_RESULT;
    if (skip)
        status |= DT_BUFFER_TOO_SMALL;
    std::memset(&m_query, 0, sizeof(m_query));
    return status;
}

// May also be called while the search is still in progress, and then gives the path to the best
// polygon so far. The nodes must still be those of this search, so no other method that clears the
// main pool may run in between.
dtResultCode dtWalkQuery::finishPathSearch(dtPolyRef* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    if (dtStatusFailed(m_query.status) || maxPath <= 0)
    {
        std::memset(&m_query, 0, sizeof(m_query));
        return DT_FAILURE;
    }
    if (m_query.startRef == m_query.endRef)
    {
        path[0] = m_query.startRef;
        *pathCount = 1;
        const dtResultCode status = DT_SUCCESS | (m_query.status & DT_STATUS_DETAIL_MASK);
        std::memset(&m_query, 0, sizeof(m_query));
        return status;
    }
    if (!m_query.lastBestNode)
        return DT_FAILURE;
    return finishFromNode(m_query.lastBestNode, path, pathCount, maxPath);
}

// Ends the path at the last polygon of existing that the search has met, so a caller can follow an
// old path as far as it was reached. findNode is used because getNode would create a node without
// a parent. If no polygon of the old path was met, the call fails.
dtResultCode dtWalkQuery::finishPartialPathSearch(const dtPolyRef* existing, int existingSize, dtPolyRef* path,
                                                  int* pathCount, int maxPath)
{
    *pathCount = 0;
    if (existingSize <= 0 || maxPath <= 0 || dtStatusFailed(m_query.status))
    {
        std::memset(&m_query, 0, sizeof(m_query));
        return DT_FAILURE;
    }
    if (m_query.startRef == m_query.endRef)
    {
        path[0] = m_query.startRef;
        *pathCount = 1;
        std::memset(&m_query, 0, sizeof(m_query));
        return DT_SUCCESS;
    }
    dtSearchNode* node = nullptr;
    for (int i = existingSize - 1; i >= 0 && !node; --i)
        node = m_nodePool->findNode(existing[i]);
    if (!node)
    {
        std::memset(&m_query, 0, sizeof(m_query));
        return DT_FAILURE;
    }
    return finishFromNode(node, path, pathCount, maxPath);
}

// DT_IN_PROGRESS tells the caller to go on; another value is the final result. A point equal to
// the last one replaces its flag and reference instead of adding a second corner there. count must
// be below maxCount for a new point, because it is written before the limit is tested.
dtResultCode dtWalkQuery::appendVertex(const float* pos, unsigned char flags, dtPolyRef ref, float* points,
                                       unsigned char* pointFlags, dtPolyRef* pointRefs, int* count, int maxCount) const
{
    if (*count > 0 && dtVequal(&points[(*count - 1) * 3], pos))
    {
        if (pointFlags)
            pointFlags[*count - 1] = flags;
        if (pointRefs)
            pointRefs[*count - 1] = ref;
        return DT_IN_PROGRESS;
    }
    dtVcopy(&points[*count * 3], pos);
    if (pointFlags)
        pointFlags[*count] = flags;
    if (pointRefs)
        pointRefs[*count] = ref;
    (*count)++;
    if (*count >= maxCount)
        return DT_SUCCESS | DT_BUFFER_TOO_SMALL;
    if (flags == DT_STRAIGHTPATH_END)
        return DT_SUCCESS;
    return DT_IN_PROGRESS;
}

// Pulls a string through the portals between the path polygons and writes out its corners. Both
// positions are first moved onto the first and last polygon. pointRefs holds the polygon entered
// at a corner, and 0 for the end. A buffer filled to its last entry reports DT_BUFFER_TOO_SMALL
// even when the end point made it in.
dtResultCode dtWalkQuery::straightPath(const float* startPos, const float* endPos, const dtPolyRef* path, int pathSize,
                                       float* points, unsigned char* pointFlags, dtPolyRef* pointRefs,
                                       int* pointCount, int maxPoints) const
{
    *pointCount = 0;
    if (maxPoints <= 0 || pathSize <= 0 || !path || !path[0] || !m_mesh->isValidPolyRef(path[0]))
        return DT_FAILURE | DT_INVALID_PARAM;
    float closestStartPos[3];
    if (dtStatusFailed(closestPointOnPolygon(path[0], startPos, closestStartPos)))
        return DT_FAILURE | DT_INVALID_PARAM;
    dtResultCode stat = appendVertex(closestStartPos, DT_STRAIGHTPATH_START, path[0], points, pointFlags, pointRefs,
                                     pointCount, maxPoints);
    if (stat != DT_IN_PROGRESS)
        return stat;
    float closestEndPos[3];
    if (dtStatusFailed(closestPointOnPolygon(path[pathSize - 1], endPos, closestEndPos)))
        return DT_FAILURE | DT_INVALID_PARAM;

    if (pathSize > 1)
    {
        // The funnel is the wedge from the apex to portalLeft and portalRight. It begins with no
        // width at the start point. leftIndex and rightIndex remember which portal set either
        // side, so that the scan can be taken up again from there.
        float portalApex[3], portalLeft[3], portalRight[3];
        dtVcopy(portalApex, closestStartPos);
        dtVcopy(portalLeft, portalApex);
        dtVcopy(portalRight, portalApex);
        int apexIndex = 0, leftIndex = 0, rightIndex = 0;
        unsigned char leftPolyType = 0, rightPolyType = 0;
        dtPolyRef leftPolyRef = path[0], rightPolyRef = path[0];
        for (int i = 0; i < pathSize; ++i)
        {
            float left[3], right[3];
            unsigned char fromType = DT_POLYTYPE_GROUND, toType = DT_POLYTYPE_GROUND;
            if (i + 1 < pathSize)
            {
                // The path is broken here: polygons i and i + 1 are not linked, or one is no
                // longer valid. The line ends at the point of polygon i nearest to endPos, still
                // as a success but without the end flag.
                if (dtStatusFailed(portalPoints(path[i], path[i + 1], left, right, fromType, toType)))
                {
                    float closest[3];
                    closestPointOnPolygonBoundary(path[i], endPos, closest);
                    appendVertex(closest, 0, path[i], points, pointFlags, pointRefs, pointCount, maxPoints);
                    return DT_SUCCESS | ((*pointCount >= maxPoints) ? DT_BUFFER_TOO_SMALL : 0);
                }
                if (i == 0)
                {
                    // With the start practically on the first portal, the side tests would work on
                    // triangles of almost no area, so that portal is passed over.
                    float t;
                    if (dtDistancePtSegSqr2D(portalApex, left, right, t) < dtSqr(0.001f))
                        continue;
                }
            }
            else
            {
                // The end point acts as a last portal of zero width, which makes the funnel close
                // on it.
                dtVcopy(left, closestEndPos);
                dtVcopy(right, closestEndPos);
            }

            // Example in x-z with apex (0,0), left (-1,4), right (1,4): a new right (0.5,4) gives
            // -2 here and 6 against the left side, so the funnel narrows. A new right (-2,4) gives
            // -4 against the left side: the sides have crossed, and the line has to bend round the
            // left corner.
            if (dtTriArea2D(portalApex, portalRight, right) <= 0.0f)
            {
                if (dtVequal(portalApex, portalRight) || dtTriArea2D(portalApex, portalLeft, right) > 0.0f)
                {
                    dtVcopy(portalRight, right);
                    rightPolyRef = (i + 1 < pathSize) ? path[i + 1] : 0;
                    rightPolyType = toType;
                    rightIndex = i;
                }
                else
                {
                    dtVcopy(portalApex, portalLeft);
                    apexIndex = leftIndex;
                    unsigned char flags = 0;
                    // A reference of 0 was stored by the last portal, the end point itself, so
                    // this corner is the end.
                    if (!leftPolyRef)
                        flags = DT_STRAIGHTPATH_END;
                    else if (leftPolyType == DT_POLYTYPE_OFFMESH_CONNECTION)
                        flags = DT_STRAIGHTPATH_OFFMESH_CONNECTION;
                    stat = appendVertex(portalApex, flags, leftPolyRef, points, pointFlags, pointRefs, pointCount, maxPoints);
                    if (stat != DT_IN_PROGRESS)
                        return stat;
                    dtVcopy(portalLeft, portalApex);
                    dtVcopy(portalRight, portalApex);
                    // The funnel starts anew from the corner with no width. i goes back to the
                    // portal that set the corner and the loop's increment moves on to the next
                    // one, so later portals already seen are tested again from the new apex.
                    leftIndex = rightIndex = apexIndex;
                    i = apexIndex;
                    continue;
                }
            }

            // Mirror of the right side with the signs turned round: a value of 0 or more means
            // that the left side moves inwards or stays.
            if (dtTriArea2D(portalApex, portalLeft, left) >= 0.0f)
            {
                if (dtVequal(portalApex, portalLeft) || dtTriArea2D(portalApex, portalRight, left) < 0.0f)
                {
                    dtVcopy(portalLeft, left);
                    leftPolyRef = (i + 1 < pathSize) ? path[i + 1] : 0;
                    leftPolyType = toType;
                    leftIndex = i;
                }
                else
                {
                    dtVcopy(portalApex, portalRight);
                    apexIndex = rightIndex;
                    unsigned char flags = 0;
                    if (!rightPolyRef)
                        flags = DT_STRAIGHTPATH_END;
                    else if (rightPolyType == DT_POLYTYPE_OFFMESH_CONNECTION)
                        flags = DT_STRAIGHTPATH_OFFMESH_CONNECTION;
                    stat = appendVertex(portalApex, flags, rightPolyRef, points, pointFlags, pointRefs, pointCount, maxPoints);
                    if (stat != DT_IN_PROGRESS)
                        return stat;
                    dtVcopy(portalLeft, portalApex);
                    dtVcopy(portalRight, portalApex);
                    leftIndex = rightIndex = apexIndex;
                    i = apexIndex;
                    continue;
                }
            }
        }
    }

    // The last point written may lie at the end already, be it a corner or, on a very short way,
    // the start. It is dropped and written again with the end flag and reference 0, so the line
    // finishes with one end point.
    if (*pointCount > 0 && dtVequal(&points[(*pointCount - 1) * 3], closestEndPos))
        (*pointCount)--;
    if (*pointCount < maxPoints)
    {
        dtVcopy(&points[*pointCount * 3], closestEndPos);
        if (pointFlags)
            pointFlags[*pointCount] = DT_STRAIGHTPATH_END;
        if (pointRefs)
            pointRefs[*pointCount] = 0;
        (*pointCount)++;
    }
    else
        return DT_SUCCESS | DT_BUFFER_TOO_SMALL;
    return DT_SUCCESS | ((*pointCount >= maxPoints) ? DT_BUFFER_TOO_SMALL : 0);
}

// Moves towards endPos without leaving the surface. Polygons are searched breadth first around the
// move, and the result is endPos if a polygon reached contains it, otherwise the closest edge
// point found. y is taken from endPos or from the edge, so a caller that needs the surface height
// has to ask polygonHeight.
dtResultCode dtWalkQuery::slideAlongSurface(dtPolyRef startRef, const float* startPos, const float* endPos,
                                            const dtAreaFilter* filter, float* resultPos, dtPolyRef* visited,
                                            int* visitedCount, int maxVisitedSize)
{
    *visitedCount = 0;
    if (!m_mesh->isValidPolyRef(startRef) || !m_tinyNodePool)
        return DT_FAILURE | DT_INVALID_PARAM;
    m_tinyNodePool->clear();
    dtSearchNode* stack[kLocalStack];
    int nstack = 0;
    dtSearchNode* startNode = m_tinyNodePool->getNode(startRef);
    startNode->pidx = 0;
    startNode->cost = 0;
    startNode->total = 0;
    startNode->id = startRef;
    startNode->flags = DT_NODE_CLOSED;
    stack[nstack++] = startNode;

    float bestPos[3];
    float bestDist = DT_FLT_MAX;
    dtSearchNode* bestNode = nullptr;
    dtVcopy(bestPos, startPos);
    float searchPos[3];
    dtVlerp(searchPos, startPos, endPos, 0.5f);
    // The circle around the midpoint just encloses the segment: a move from x = 0 to x = 4
    // searches around 2 with a radius of 2.001. The extra 0.001 leaves some room for rounding at
    // its ends.
    const float searchRadSqr = dtSqr(dtVdist(startPos, endPos) / 2.0f + 0.001f);
    float verts[DT_VERTS_PER_POLYGON * 3];

    while (nstack)
    {
        // Taken from the front, so polygons are visited in the order they were found, fewest steps
        // from the start first.
        dtSearchNode* curNode = stack[0];
        for (int i = 0; i < nstack - 1; ++i)
            stack[i] = stack[i + 1];
        nstack--;
        const dtWalkTile* curTile;
        const dtWalkPoly* curPoly;
        m_mesh->getTileAndPolyByRefUnsafe(curNode->id, &curTile, &curPoly);
        const int nverts = PolyVerts(curTile, curPoly, verts);
        if (dtPointInPolygon(endPos, verts, nverts))
        {
            bestNode = curNode;
            dtVcopy(bestPos, endPos);
            break;
        }
        const dtPolyRef base = m_mesh->getPolyRefBase(curTile);
        for (int i = 0, j = nverts - 1; i < nverts; j = i++)
        {
            static const int MAX_NEIS = 8;
            int nneis = 0;
            dtPolyRef neis[MAX_NEIS];
            if (curPoly->neis[j] & DT_EXT_LINK)
            {
                for (unsigned int k = curPoly->firstLink; k != DT_NULL_LINK; k = curTile->links[k].next)
                {
                    const dtPolyLink* link = &curTile->links[k];
                    if (link->edge != j || !link->ref)
                        continue;
                    const dtWalkTile* neiTile;
                    const dtWalkPoly* neiPoly;
                    if (dtStatusFailed(m_mesh->getTileAndPolyByRef(link->ref, &neiTile, &neiPoly)))
                        continue;
                    if (filter->passFilter(link->ref, neiTile, neiPoly) && nneis < MAX_NEIS)
                        neis[nneis++] = link->ref;
                }
            }
            else if (curPoly->neis[j])
            {
                const unsigned int idx = (unsigned int)(curPoly->neis[j] - 1);
                const dtPolyRef ref = base | idx;
                if (idx < (unsigned int)curTile->header->polyCount && filter->passFilter(ref, curTile, &curTile->polys[idx]))
                    neis[nneis++] = ref;
            }
            const float* vj = &verts[j * 3];
            const float* vi = &verts[i * 3];
            float tseg;
            const float distSqr = dtDistancePtSegSqr2D(endPos, vj, vi, tseg);
            if (distSqr < bestDist)
            {
                dtVlerp(bestPos, vj, vi, tseg);
                bestDist = distSqr;
                bestNode = curNode;
            }
            for (int k = 0; k < nneis; ++k)
            {
                dtSearchNode* neighbourNode = m_tinyNodePool->getNode(neis[k]);
                // A closed node was queued before, so a polygon is visited once and keeps its
                // first parent, which leaves the parent chain free of loops. The node is null when
                // the tiny pool is used up.
                if (!neighbourNode || (neighbourNode->flags & DT_NODE_CLOSED))
                    continue;
                float t;
                if (dtDistancePtSegSqr2D(searchPos, vj, vi, t) > searchRadSqr)
                    continue;
                // With the queue full the node stays unmarked and can still be queued later
                // through another edge.
                if (nstack < kLocalStack)
                {
                    neighbourNode->pidx = m_tinyNodePool->getNodeIdx(curNode);
                    neighbourNode->flags |= DT_NODE_CLOSED;
                    stack[nstack++] = neighbourNode;
                }
            }
        }
    }

    dtResultCode status = DT_SUCCESS;
    int n = 0;
    if (bestNode)
    {
        // Writes the polygons from startRef to the one holding the result, cutting a list that is
        // too long at its far end, as finishFromNode does. Filling the list exactly also sets
        // DT_BUFFER_TOO_SMALL.
        int length = 0;
        for (dtSearchNode* node = bestNode; node; node = m_tinyNodePool->getNodeAtIdx(node->pidx))
            ++length;
        const int count = dtMin(length, maxVisitedSize);
        int idx = length - 1;
        for (dtSearchNode* node = bestNode; node; node = m_tinyNodePool->getNodeAtIdx(node->pidx), --idx)
            if (idx < count)
                visited[idx] = node->id;
        n = count;
        if (n >= maxVisitedSize)
            status |= DT_BUFFER_TOO_SMALL;
    }
    dtVcopy(resultPos, bestPos);
    *visitedCount = n;
    return status;
}

dtResultCode dtWalkQuery::castRay(dtPolyRef startRef, const float* startPos, const float* endPos,
                                  const dtAreaFilter* filter, float* t, float* hitPos, float* hitNormal,
                                  dtPolyRef* path, int* pathCount, int maxPath) const
{
    return castRayImpl(startRef, startPos, endPos, filter, t, hitPos, hitNormal, path, pathCount, maxPath);
}

// Walks from polygon to polygon along the segment in x-z. t ends as the fraction at which a wall
// was met, or DT_FLT_MAX when the end was reached, so t < 1 is the test for a hit. hitNormal stays
// zero without a hit. path, pathCount, hitPos and hitNormal may be null. The start polygon is not
// put through the filter.
dtResultCode dtWalkQuery::castRayImpl(dtPolyRef startRef, const float* startPos, const float* endPos,
                                      const dtAreaFilter* filter, float* t, float* hitPos, float* hitNormal,
                                      dtPolyRef* path, int* pathCount, int maxPath) const
{
    *t = 0;
    if (pathCount)
        *pathCount = 0;
    if (hitNormal)
        dtVset(hitNormal, 0, 0, 0);
    if (hitPos)
        dtVcopy(hitPos, endPos);
    if (!m_mesh->isValidPolyRef(startRef))
        return DT_FAILURE | DT_INVALID_PARAM;
    dtResultCode status = DT_SUCCESS;
    dtPolyRef curRef = startRef;
    float verts[DT_VERTS_PER_POLYGON * 3];
    int n = 0;
    // Each step moves into a polygon not visited by this ray along a straight line; the bound
    // only protects against a mesh whose links form a cycle along the segment.
    for (int guard = 0; curRef && guard < 65536; ++guard)
    {
        const dtWalkTile* tile;
        const dtWalkPoly* poly;
        // curRef was checked before, as the start or when its link was resolved, so the unchecked
        // lookup will do.
        m_mesh->getTileAndPolyByRefUnsafe(curRef, &tile, &poly);
        const int nv = PolyVerts(tile, poly, verts);
        float tmin, tmax;
        int segMin, segMax;
        if (!dtIntersectSegmentPoly2D(startPos, endPos, verts, nv, tmin, tmax, segMin, segMax))
        {
            if (segMax == -1 && n == 0)
                *t = DT_FLT_MAX;
            break;
        }
        // t only grows, so a small step back from rounding at a shared edge doesn't reduce it.
        if (tmax > *t)
            *t = tmax;
        if (path)
        {
            if (n < maxPath)
                path[n++] = curRef;
            else
                status |= DT_BUFFER_TOO_SMALL;
        }
        else
            ++n;
        // The segment leaves through no edge, so its end lies in this polygon.
        if (segMax == -1)
        {
            *t = DT_FLT_MAX;
            break;
        }
        dtPolyRef nextRef = 0;
        for (unsigned int i = poly->firstLink; i != DT_NULL_LINK; i = tile->links[i].next)
        {
            const dtPolyLink* link = &tile->links[i];
            if ((int)link->edge != segMax)
                continue;
            const dtWalkTile* nextTile;
            const dtWalkPoly* nextPoly;
            if (dtStatusFailed(m_mesh->getTileAndPolyByRef(link->ref, &nextTile, &nextPoly)))
                continue;
            // The ray follows the surface, so it doesn't travel along off-mesh connections.
            if (nextPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
                continue;
            if (!filter->passFilter(link->ref, nextTile, nextPoly))
                continue;
            if (link->side == 0xff || (link->bmin == 0 && link->bmax == 255))
            {
                nextRef = link->ref;
                break;
            }
            const float* left = &verts[segMax * 3];
            const float* right = &verts[((segMax + 1) % nv) * 3];
            const float s = 1.0f / 255.0f;
            int axis = -1;
            // Chooses the coordinate that is compared along the edge: z for sides 0 and 4, x for
            // sides 2 and 6. A partial link with another side can't be tested this way and is
            // skipped.
            if (link->side == 0 || link->side == 4)
                axis = 2;
            else if (link->side == 2 || link->side == 6)
                axis = 0;
            if (axis < 0)
                continue;
            // An edge with z from 0 to 10 and a link over 51..204 is open between 2 and 8, so a
            // ray that crosses at z = 5 passes. The edge may run towards smaller values, hence the
            // swap.
            float lmin = left[axis] + (right[axis] - left[axis]) * (link->bmin * s);
            float lmax = left[axis] + (right[axis] - left[axis]) * (link->bmax * s);
            if (lmin > lmax)
                dtSwap(lmin, lmax);
            const float c = startPos[axis] + (endPos[axis] - startPos[axis]) * tmax;
            if (c >= lmin && c <= lmax)
            {
                nextRef = link->ref;
                break;
            }
        }
        if (!nextRef)
        {
            const float* a = &verts[segMax * 3];
            const float* b = &verts[((segMax + 1) % nv) * 3];
            const float dx = b[0] - a[0], dz = b[2] - a[2];
            if (hitNormal)
            {
                // For an edge from (0,0) to (0,1) in x-z this is (1,0,0), which points back into
                // the polygon for the winding that gives dtTriArea2D a positive sign.
                dtVset(hitNormal, dz, 0, -dx);
                dtVnormalize(hitNormal);
            }
            if (hitPos)
            {
                float dir[3];
                dtVsub(dir, endPos, startPos);
                dtVmad(hitPos, startPos, dir, *t);
                const float edgeLen = std::sqrt(dx * dx + dz * dz);
                if (edgeLen > 0.0f)
                {
                    // The ray is followed in x-z, so the height of the hit comes from the edge: 1
                    // unit along an edge of length 4 that climbs from 0 to 2 gives 0.5.
                    const float proj = ((hitPos[0] - a[0]) * dx + (hitPos[2] - a[2]) * dz) / edgeLen;
                    hitPos[1] = a[1] + (b[1] - a[1]) * proj / edgeLen;
                }
            }
            break;
        }
        curRef = nextRef;
    }
    if (pathCount)
        *pathCount = n;
    return status;
}

// Stands in for a wide shape by parallel rays on both sides of the centre line, of which the
// nearest hit decides. path and pathCount come from the centre ray, which is cast last. The
// spacing is the walkable radius of tile 0, so the call fails while that slot is empty.
dtResultCode dtWalkQuery::castWideRay(dtPolyRef startRef, const float* startPos, const float* endPos, float radius,
                                      const dtAreaFilter* filter, float* t, float* hitPos, float* hitNormal,
                                      dtPolyRef* path, int* pathCount, int maxPath) const
{
    const float length = dtVdist(startPos, endPos);
    // A zero-length ray has no direction to widen along: it is a plain ray.
    if (radius <= 0.0f || length <= 0.0f)
        return castRayImpl(startRef, startPos, endPos, filter, t, hitPos, hitNormal, path, pathCount, maxPath);
    const dtWalkTile* tile0 = m_mesh->getTileCount() > 0 ? m_mesh->getTile(0) : nullptr;
    if (!tile0 || !tile0->header)
        return DT_FAILURE;
    const float s = tile0->header->walkableRadius;
    float dir[3], side[3];
    dtVsub(dir, endPos, startPos);
    dtVnormalize(dir);
    // This is dir turned by a right angle in x-z. y = 0 keeps the shift level, and normalizing
    // again makes up for the length that a climbing ray has lost in the plane.
    dtVset(side, dir[2], 0, -dir[0]);
    dtVnormalize(side);
    int steps = 1;
    if (s > 0.0f)
    {
        // A mesh for point agents (walkable radius 0) takes the whole width in one step.
        const float q = std::floor(radius / s);
        // A radius of 1.0 with a spacing of 0.4 gives q = 2 and a rest of 0.2, so a third step is
        // added and the rays lie at 0.4, 0.8 and 1.0. The limit of 1024 applies before the cast,
        // as a tiny spacing could exceed the range of int.
        steps = (int)dtMin(q, 1024.0f);
        if (radius - q * s > 0.001f)
            ++steps;
        steps = dtMax(steps, 1);
    }
    float tmin = DT_FLT_MAX, keptNormal[3] = {0, 0, 0}, keptHeight = endPos[1];
    for (int sideSign = 0; sideSign < 2; ++sideSign)
    {
        const float sign = sideSign == 0 ? 1.0f : -1.0f;
        for (int k = 1; k <= steps; ++k)
        {
            const float off = (s > 0.0f ? dtMin(s * (float)k, radius) : radius) * sign;
            float a[3], b[3];
            dtVmad(a, startPos, side, off);
            dtVmad(b, endPos, side, off);
            // The ray is lengthened by the radius, because the front of the shape is that far
            // ahead of its centre.
            dtVmad(b, b, dir, radius);
            float ct, hp[3], hn[3];
            const dtResultCode rs = castRayImpl(startRef, a, b, filter, &ct, hp, hn, nullptr, nullptr, 0);
            if (dtStatusFailed(rs))
                return rs;
            if (ct < 1.0f)
                ct = (length * ct - radius) / length;
            if (ct < tmin)
            {
                tmin = ct;
                dtVcopy(keptNormal, hn);
                keptHeight = hp[1];
            }
        }
    }
    dtResultCode status;
    if (tmin < 1.0f)
    {
        float end[3], dv[3];
        dtVsub(dv, endPos, startPos);
        // tmin can be below 0 when a wall lies closer than the radius at the start. The centre ray
        // then ends at startPos, while t is returned with the negative value.
        dtVmad(end, startPos, dv, dtMax(tmin, 0.0f));
        float ft;
        status = castRayImpl(startRef, startPos, end, filter, &ft, nullptr, nullptr, path, pathCount, maxPath);
        // The position is that of the centre, with the height of the wall point that stopped a
        // side ray.
        if (hitPos)
            dtVset(hitPos, end[0], keptHeight, end[2]);
        if (hitNormal)
            dtVcopy(hitNormal, keptNormal);
    }
    else
    {
        float ft;
        status = castRayImpl(startRef, startPos, endPos, filter, &ft, hitPos, nullptr, path, pathCount, maxPath);
        if (hitNormal)
            dtVset(hitNormal, 0, 0, 0);
    }
    *t = tmin;
    return status;
}

// Like castRay, but adds up what the way costs. t ends at 1 when the end is reached, not at
// DT_FLT_MAX. The start polygon has to pass the filter too, and hitNormal must not be null. A
// blocked ray is a success; t, hitNormal and blockingFlags tell what happened.
dtResultCode dtWalkQuery::castCostRay(dtPolyRef startRef, const float* startPos, const float* endPos,
                                      const dtAreaFilter* filter, float* t, float* hitNormal,
                                      unsigned int* blockingFlags, float* cost) const
{
    *t = 0;
    *cost = 0;
    if (blockingFlags)
        *blockingFlags = 0;
    dtVset(hitNormal, 0, 0, 0);
    if (!m_mesh->isValidPolyRef(startRef))
        return DT_FAILURE | DT_INVALID_PARAM;
    const float length = dtVdist(startPos, endPos);
    float verts[DT_VERTS_PER_POLYGON * 3];
    dtPolyRef curRef = startRef;
    for (int guard = 0; curRef && guard < 65536; ++guard)
    {
        const dtWalkTile* tile;
        const dtWalkPoly* poly;
        if (dtStatusFailed(m_mesh->getTileAndPolyByRef(curRef, &tile, &poly)))
            return DT_FAILURE | DT_INVALID_PARAM;
        // Neighbours are followed below without a filter test, so a refused polygon is noticed
        // here, where its flags can be reported. t keeps the fraction at which it was entered, and
        // the normal stays zero.
        if (!filter->passFilter(curRef, tile, poly))
        {
            if (blockingFlags)
                *blockingFlags = poly->flags;
            return DT_SUCCESS;
        }
        const int nv = PolyVerts(tile, poly, verts);
        float tmin, tmax;
        int segMin, segMax;
        if (!dtIntersectSegmentPoly2D(startPos, endPos, verts, nv, tmin, tmax, segMin, segMax))
            return DT_SUCCESS;
        // The part inside this polygon is charged at its area cost: with a length of 10, going
        // from t = 0.2 to 0.5 at cost 2 adds 6.
        const float v = tmax;
        *cost += (v - *t) * length * filter->getAreaCost(poly->getArea());
        // A tmax just under 1 counts as reaching the end, so rounding doesn't turn an end on an
        // edge into a step to the next polygon.
        if (segMax == -1 || v > 0.9999f)
        {
            *t = 1.0f;
            dtVset(hitNormal, 0, 0, 0);
            return DT_SUCCESS;
        }
        *t = dtMax(v, 0.0f);
        dtPolyRef nextRef = 0;
        for (unsigned int i = poly->firstLink; i != DT_NULL_LINK; i = tile->links[i].next)
        {
            if ((int)tile->links[i].edge == segMax && tile->links[i].ref)
            {
                nextRef = tile->links[i].ref;
                break;
            }
        }
        if (!nextRef)
        {
            const float* a = &verts[segMax * 3];
            const float* b = &verts[((segMax + 1) % nv) * 3];
            dtVset(hitNormal, b[2] - a[2], 0, -(b[0] - a[0]));
            dtVnormalize(hitNormal);
            return DT_SUCCESS;
        }
        curRef = nextRef;
    }
    return DT_SUCCESS;
}

// Collects polygons that can be reached from the start through portals within the radius, leaving
// out those that would lie over others in x-z. The start comes first, with parent 0. Results
// follow in breadth-first order, so a polygon's parent is listed before it.
dtResultCode dtWalkQuery::localNeighbourhood(dtPolyRef startRef, const float* centerPos, float radius,
                                             const dtAreaFilter* filter, dtPolyRef* resultRef,
                                             dtPolyRef* resultParent, int* resultCount, int maxResult)
{
    *resultCount = 0;
    if (!m_mesh->isValidPolyRef(startRef) || !m_tinyNodePool || maxResult <= 0)
        return DT_FAILURE | DT_INVALID_PARAM;
    m_tinyNodePool->clear();
    dtSearchNode* stack[kLocalStack];
    int nstack = 0;
    dtSearchNode* startNode = m_tinyNodePool->getNode(startRef);
    startNode->pidx = 0;
    startNode->id = startRef;
    startNode->flags = DT_NODE_CLOSED;
    stack[nstack++] = startNode;
    const float radiusSqr = dtSqr(radius);
    float pa[DT_VERTS_PER_POLYGON * 3], pb[DT_VERTS_PER_POLYGON * 3];
    dtResultCode status = DT_SUCCESS;
    int n = 0;
    resultRef[n] = startRef;
    if (resultParent)
        resultParent[n] = 0;
    ++n;
    while (nstack)
    {
        dtSearchNode* curNode = stack[0];
        for (int i = 0; i < nstack - 1; ++i)
            stack[i] = stack[i + 1];
        nstack--;
        const dtWalkTile* curTile;
        const dtWalkPoly* curPoly;
        m_mesh->getTileAndPolyByRefUnsafe(curNode->id, &curTile, &curPoly);
        for (unsigned int i = curPoly->firstLink; i != DT_NULL_LINK; i = curTile->links[i].next)
        {
            const dtPolyRef neighbourRef = curTile->links[i].ref;
            if (!neighbourRef)
                continue;
            dtSearchNode* neighbourNode = m_tinyNodePool->getNode(neighbourRef);
            if (!neighbourNode || (neighbourNode->flags & DT_NODE_CLOSED))
                continue;
            // The mark is set before the tests below, so a polygon refused here is not tried again
            // through another neighbour.
            neighbourNode->flags |= DT_NODE_CLOSED; // examined once
            const dtWalkTile* neighbourTile;
            const dtWalkPoly* neighbourPoly;
            if (dtStatusFailed(m_mesh->getTileAndPolyByRef(neighbourRef, &neighbourTile, &neighbourPoly)))
                continue;
            if (neighbourPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
                continue;
            if (!filter->passFilter(neighbourRef, neighbourTile, neighbourPoly))
                continue;
            float va[3], vb[3];
            if (dtStatusFailed(portalPoints(curNode->id, curPoly, curTile, neighbourRef, neighbourPoly, neighbourTile, va, vb)))
                continue;
            float tseg;
            // The portal has to touch the circle; a polygon in range but behind a portal out of
            // range isn't entered from here.
            if (dtDistancePtSegSqr2D(centerPos, va, vb, tseg) > radiusSqr)
                continue;
            const int npa = PolyVerts(neighbourTile, neighbourPoly, pa);
            bool overlap = false;
            // Compares the candidate with the polygons accepted so far, which keeps floors above
            // one another out of the result. Those directly linked to the current polygon are not
            // compared.
            for (int j = 0; j < n; ++j)
            {
                const dtPolyRef pastRef = resultRef[j];
                bool connected = false;
                for (unsigned int k = curPoly->firstLink; k != DT_NULL_LINK; k = curTile->links[k].next)
                    if (curTile->links[k].ref == pastRef) { connected = true; break; }
                if (connected)
                    continue;
                const dtWalkTile* pastTile;
                const dtWalkPoly* pastPoly;
                m_mesh->getTileAndPolyByRefUnsafe(pastRef, &pastTile, &pastPoly);
                const int npb = PolyVerts(pastTile, pastPoly, pb);
                if (dtOverlapPolyPoly2D(pa, npa, pb, npb))
                {
                    overlap = true;
                    break;
                }
            }
            if (overlap)
                continue;
            // The list and the queue have separate limits. With the list full the search can still
            // go on through this polygon, and the status reports the missing entry.
            if (n < maxResult)
            {
                resultRef[n] = neighbourRef;
                if (resultParent)
                    resultParent[n] = curNode->id;
                ++n;
            }
            else
                status |= DT_BUFFER_TOO_SMALL;
            if (nstack < kLocalStack)
            {
                neighbourNode->pidx = m_tinyNodePool->getNodeIdx(curNode);
                stack[nstack++] = neighbourNode;
            }
        }
    }
    *resultCount = n;
    return status;
}

// Looks for the nearest edge that can't be crossed, spreading out from the start with the lowest
// total first. radiusSqr shrinks to the nearest wall found, so the search closes in: from a radius
// of 5, a wall at 3 rules out portals beyond 3. The pool and the open list are those of the path
// search, so a search in progress is lost.
dtResultCode dtWalkQuery::distanceToWall(dtPolyRef startRef, const float* centerPos, float maxRadius,
                                         const dtAreaFilter* filter, float* hitDist, float* hitPos, float* hitNormal)
{
    *hitDist = maxRadius;
    dtVcopy(hitPos, centerPos);
    dtVset(hitNormal, 0, 0, 0);
    if (!m_mesh->isValidPolyRef(startRef) || !m_nodePool || !m_openList)
        return DT_FAILURE | DT_INVALID_PARAM;
    m_nodePool->clear();
    m_openList->clear();
    dtSearchNode* startNode = m_nodePool->getNode(startRef);
    dtVcopy(startNode->pos, centerPos);
    startNode->pidx = 0;
    startNode->cost = 0;
    startNode->total = 0;
    startNode->id = startRef;
    startNode->flags = DT_NODE_OPEN;
    m_openList->push(startNode);
    float radiusSqr = dtSqr(maxRadius);
    dtResultCode status = DT_SUCCESS;
    while (!m_openList->empty())
    {
        dtSearchNode* bestNode = m_openList->pop();
        bestNode->flags &= ~DT_NODE_OPEN;
        bestNode->flags |= DT_NODE_CLOSED;
        const dtWalkTile* bestTile;
        const dtWalkPoly* bestPoly;
        m_mesh->getTileAndPolyByRefUnsafe(bestNode->id, &bestTile, &bestPoly);
        const dtPolyRef parentRef = bestNode->pidx ? m_nodePool->getNodeAtIdx(bestNode->pidx)->id : 0;
        const dtPolyRef base = m_mesh->getPolyRefBase(bestTile);
        const int nv = dtMin<int>(bestPoly->vertCount, DT_VERTS_PER_POLYGON);
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            if (bestPoly->neis[j] & DT_EXT_LINK)
            {
                // One passable link is enough to count the whole edge as open, even where no link
                // covers it.
                bool solid = true;
                for (unsigned int k = bestPoly->firstLink; k != DT_NULL_LINK; k = bestTile->links[k].next)
                {
                    const dtPolyLink* link = &bestTile->links[k];
                    if (link->edge != j || !link->ref)
                        continue;
                    const dtWalkTile* neiTile;
                    const dtWalkPoly* neiPoly;
                    if (dtStatusSucceed(m_mesh->getTileAndPolyByRef(link->ref, &neiTile, &neiPoly)) &&
                        filter->passFilter(link->ref, neiTile, neiPoly))
                    {
                        solid = false;
                        break;
                    }
                }
                if (!solid)
                    continue;
            }
            else if (bestPoly->neis[j])
            {
                const unsigned int idx = (unsigned int)(bestPoly->neis[j] - 1);
                if (idx < (unsigned int)bestTile->header->polyCount &&
                    filter->passFilter(base | idx, bestTile, &bestTile->polys[idx]))
                    continue;
            }
            const float* vj = &bestTile->verts[bestPoly->verts[j] * 3];
            const float* vi = &bestTile->verts[bestPoly->verts[i] * 3];
            float tseg;
            const float distSqr = dtDistancePtSegSqr2D(centerPos, vj, vi, tseg);
            if (distSqr > radiusSqr)
                continue;
            // Edges with a passable neighbour were left above, so this one is a wall, and its
            // distance becomes the new limit of the search.
            radiusSqr = distSqr;
            dtVlerp(hitPos, vj, vi, tseg);
        }
        for (unsigned int i = bestPoly->firstLink; i != DT_NULL_LINK; i = bestTile->links[i].next)
        {
            const dtPolyLink* link = &bestTile->links[i];
            const dtPolyRef neighbourRef = link->ref;
            if (!neighbourRef || neighbourRef == parentRef)
                continue;
            const dtWalkTile* neighbourTile;
            const dtWalkPoly* neighbourPoly;
            if (dtStatusFailed(m_mesh->getTileAndPolyByRef(neighbourRef, &neighbourTile, &neighbourPoly)))
                continue;
            if (neighbourPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
                continue;
            const float* va = &bestTile->verts[bestPoly->verts[link->edge] * 3];
            const float* vb = &bestTile->verts[bestPoly->verts[(link->edge + 1) % nv] * 3];
            float tseg;
            if (dtDistancePtSegSqr2D(centerPos, va, vb, tseg) > radiusSqr)
                continue;
            if (!filter->passFilter(neighbourRef, neighbourTile, neighbourPoly))
                continue;
            dtSearchNode* neighbourNode = m_nodePool->getNode(neighbourRef);
            if (!neighbourNode)
            {
                status |= DT_OUT_OF_NODES;
                continue;
            }
            // A closed node isn't opened again: the totals serve for the order of visits, while
            // the result depends on the distances of the edges.
            if (neighbourNode->flags & DT_NODE_CLOSED)
                continue;
            if (neighbourNode->flags == 0)
            {
                float left[3], right[3];
                if (dtStatusSucceed(portalPoints(bestNode->id, bestPoly, bestTile, neighbourRef, neighbourPoly,
                                                 neighbourTile, left, right)))
                    dtVlerp(neighbourNode->pos, left, right, 0.5f);
                else
                    dtVcopy(neighbourNode->pos, bestNode->pos);
            }
            const float total = bestNode->total + dtVdist(bestNode->pos, neighbourNode->pos);
            if ((neighbourNode->flags & DT_NODE_OPEN) && total >= neighbourNode->total)
                continue;
            neighbourNode->id = neighbourRef;
            neighbourNode->flags &= ~DT_NODE_CLOSED;
            neighbourNode->pidx = m_nodePool->getNodeIdx(bestNode);
            neighbourNode->total = total;
            if (neighbourNode->flags & DT_NODE_OPEN)
                m_openList->modify(neighbourNode);
            else
            {
                neighbourNode->flags |= DT_NODE_OPEN;
                m_openList->push(neighbourNode);
            }
        }
    }
    // The normal points level from the wall to the centre. It stays zero when the two are within
    // 0.01 of each other in x-z, and also when no wall was found, as hitPos is then still
    // centerPos and hitDist comes out as maxRadius.
    float n[3];
    dtVsub(n, centerPos, hitPos);
    n[1] = 0;
    if (dtVlenSqr(n) > 0.0001f)
    {
        dtVnormalize(n);
        dtVcopy(hitNormal, n);
    }
    *hitDist = std::sqrt(radiusSqr);
    return status;
}
