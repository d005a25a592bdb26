/*
 * Declares the read side of a navigation mesh: a filter that prices and masks polygons, an
 * optional hook that refines heights, and the query object that takes both. The query object
 * reaches the mesh through a const pointer and returns its answers through caller-supplied
 * buffers, mostly with a result code. A long path search runs as beginPathSearch, then
 * continuePathSearch as often as needed, then one of the two finish methods. Between those calls
 * its progress lives in the query object itself, so they must all go to the same object, after
 * init.
 */
#pragma once
// Spatial queries on a navigation mesh: polygons in a box, nearest polygon, heights, walls,
// portals, a path search that can be spread over several calls, straight paths, rays, sliding
// along the surface, local neighbourhoods and wall distances.
#include "External/NavKit/Walk/Source/WalkMesh.h"
#include "External/NavKit/Walk/Source/WalkNode.h"

// Area costs and polygon masks the queries apply.
class dtAreaFilter
{
public:
    dtAreaFilter();
    // Areas without an entry in the cost table (32 to 63) are not passable.
    bool passFilter(dtPolyRef ref, const dtWalkTile* tile, const dtWalkPoly* poly) const;
    float getCost(const float* pa, const float* pb, const dtWalkPoly* poly) const;

    // An area outside the table reads as 1.0, which says nothing about whether passFilter lets it
    // through.
    float getAreaCost(int area) const { return (area >= 0 && area < DT_AREA_COUNT) ? m_areaCost[area] : 1.0f; }
    // An area outside the table is ignored without notice: setAreaCost(40, 5.0f) changes nothing
    // and getAreaCost(40) still returns 1.0. Costs below 1 can make the search's distance estimate
    // too high: 10 units at cost 0.5 really cost 5, but the estimate is 9.99, so the cheapest path
    // may be missed.
    void setAreaCost(int area, float cost) { if (area >= 0 && area < DT_AREA_COUNT) m_areaCost[area] = cost; }
    unsigned int getIncludeFlags() const { return m_includeFlags; }
    // Replaces the whole mask. To add a bit, combine it with getIncludeFlags() first; setting 0x4
    // over 0x3 leaves 0x4, not 0x7.
    void setIncludeFlags(unsigned int f) { m_includeFlags = f; }
    unsigned int getExcludeFlags() const { return m_excludeFlags; }
    void setExcludeFlags(unsigned int f) { m_excludeFlags = f; }
    float getAgentRadius() const { return m_agentRadius; }
    void setAgentRadius(float r) { m_agentRadius = r; }

private:
    // Multiplier on distance, indexed by area: 10 units through an area of cost 2 count as 20.
    float m_areaCost[DT_AREA_COUNT];
    unsigned int m_includeFlags;
    unsigned int m_excludeFlags;
    float m_agentRadius;
};

// Refines the height of a point on a ground polygon (height meshes, terrain).
class dtHeightQuery
{
public:
    // Virtual so that an implementation deleted through a dtHeightQuery pointer runs its own
    // destructor.
    virtual ~dtHeightQuery() {}
    virtual dtResultCode getHeight(dtPolyRef ref, const float* pos, float* height) const = 0;
};

// Separate bits, so one point can carry several: 1 | 4 = 5 marks a start that is also an off-mesh
// connection. They are stored in an unsigned char, so a new flag can be at most 128.
enum dtStraightPathFlags
{
    DT_STRAIGHTPATH_START = 1,
    DT_STRAIGHTPATH_END = 2,
    DT_STRAIGHTPATH_OFFMESH_CONNECTION = 4,
};

// The search state, node pools and open list are members, so searches that run at the same time
// each need their own object.
class dtWalkQuery
{
public:
    dtWalkQuery();
    ~dtWalkQuery();
    // A memberwise copy would leave two queries pointing at the same pools and open list, each
    // overwriting the other's search.
    dtWalkQuery(const dtWalkQuery&) = delete;
    dtWalkQuery& operator=(const dtWalkQuery&) = delete;

    dtResultCode init(const dtWalkMesh* mesh, int maxNodes);
    const dtWalkMesh* getAttachedWalkMesh() const { return m_mesh; }
    // Keeps only the pointer and does not delete the one it replaces, so the caller must keep the
    // object alive while the query can use it.
    void setHeightQuery(const dtHeightQuery* q) { m_heightQuery = q; }
    const dtHeightQuery* getHeightQuery() const { return m_heightQuery; }

    int polygonsInTile(const dtWalkTile* tile, const float* qmin, const float* qmax, const dtAreaFilter* filter,
                       dtPolyRef* polys, int maxPolys) const;
    dtResultCode polygonsInBox(const float* center, const float* extents, const dtAreaFilter* filter,
                               dtPolyRef* polys, int* polyCount, int maxPolys) const;
    dtResultCode nearestPolygon(const float* center, const float* extents, const dtAreaFilter* filter,
                                dtPolyRef* nearestRef, float* nearestPt) const;
    dtResultCode nearestPolygonWithClearance(const float* center, const float* extents, const dtAreaFilter* filter,
                                             dtPolyRef* nearestRef, float* nearestPt);
    dtResultCode closestPointOnPolygon(dtPolyRef ref, const float* pos, float* closest) const;
    dtResultCode closestPointOnPolygonBoundary(dtPolyRef ref, const float* pos, float* closest) const;
    dtResultCode polygonHeight(dtPolyRef ref, const float* pos, float* height) const;
    dtResultCode wallSegments(dtPolyRef ref, const dtAreaFilter* filter, float* segVerts, dtPolyRef* segRefs,
                              int* segCount, int maxSegs) const;
    dtResultCode portalPoints(dtPolyRef from, dtPolyRef to, float* left, float* right,
                              unsigned char& fromType, unsigned char& toType) const;
    // For callers that already hold the polygons and tiles; unlike the overload above, it does not
    // report the polygon types.
    dtResultCode portalPoints(dtPolyRef from, const dtWalkPoly* fromPoly, const dtWalkTile* fromTile,
                              dtPolyRef to, const dtWalkPoly* toPoly, const dtWalkTile* toTile,
                              float* left, float* right) const;
    dtResultCode edgeMidpoint(dtPolyRef from, dtPolyRef to, float* mid) const;

    // Starting a search replaces the state of the previous one, so a query object can carry only
    // one at a time.
    dtResultCode beginPathSearch(dtPolyRef startRef, dtPolyRef endRef, const float* startPos, const float* endPos,
                                 const dtAreaFilter* filter);
    // maxIter limits the work of one call, which lets a caller spread a long search over several
    // frames.
    dtResultCode continuePathSearch(int maxIter, int* doneIters);
    dtResultCode finishPathSearch(dtPolyRef* path, int* pathCount, int maxPath);
    dtResultCode finishPartialPathSearch(const dtPolyRef* existing, int existingSize, dtPolyRef* path,
                                         int* pathCount, int maxPath);

    // The three output arrays run in parallel, one entry per point, and a point takes three
    // floats: a maxStraightPath of 16 needs 48 floats, 16 flags and 16 refs.
    dtResultCode straightPath(const float* startPos, const float* endPos, const dtPolyRef* path, int pathSize,
                              float* straightPathPoints, unsigned char* straightPathFlags, dtPolyRef* straightPathRefs,
                              int* straightPathCount, int maxStraightPath) const;
    dtResultCode slideAlongSurface(dtPolyRef startRef, const float* startPos, const float* endPos,
                                   const dtAreaFilter* filter, float* resultPos, dtPolyRef* visited,
                                   int* visitedCount, int maxVisitedSize);
    dtResultCode castRay(dtPolyRef startRef, const float* startPos, const float* endPos, const dtAreaFilter* filter,
                         float* t, float* hitPos, float* hitNormal, dtPolyRef* path, int* pathCount, int maxPath) const;
    dtResultCode castWideRay(dtPolyRef startRef, const float* startPos, const float* endPos, float radius,
                             const dtAreaFilter* filter, float* t, float* hitPos, float* hitNormal, dtPolyRef* path,
                             int* pathCount, int maxPath) const;
    // Walks the segment polygon by polygon summing length * area cost; a polygon the filter refuses
    // stops it and reports its flags.
    dtResultCode castCostRay(dtPolyRef startRef, const float* startPos, const float* endPos, const dtAreaFilter* filter,
                             float* t, float* hitNormal, unsigned int* blockingFlags, float* cost) const;
    dtResultCode localNeighbourhood(dtPolyRef startRef, const float* centerPos, float radius,
                                    const dtAreaFilter* filter, dtPolyRef* resultRef, dtPolyRef* resultParent,
                                    int* resultCount, int maxResult);
    dtResultCode distanceToWall(dtPolyRef startRef, const float* centerPos, float maxRadius,
                                const dtAreaFilter* filter, float* hitDist, float* hitPos, float* hitNormal);

    bool isValidPolyRef(dtPolyRef ref, const dtAreaFilter* filter) const;
    bool isInClosedList(dtPolyRef ref) const;
    // The pool is modifiable even through a const query, so changing or clearing nodes here
    // disturbs a search that is using them.
    dtSearchNodePool* getNodePool() const { return m_nodePool; }

private:
    // The closest point on, and the height of, a polygon its caller has already found.
    dtResultCode closestPointOnPolygon(dtPolyRef ref, const dtWalkTile* tile, const dtWalkPoly* poly, const float* pos,
                                       float* closest) const;
    // The tile and polygon must be the ones ref names, since they are passed in alongside it.
    dtResultCode polygonHeight(dtPolyRef ref, const dtWalkTile* tile, const dtWalkPoly* poly, const float* pos,
                               float* height) const;
    // The portal of a link already found: the first of fromPoly's links to the other polygon.
    dtResultCode portalPoints(const dtPolyLink* link, dtPolyRef from, const dtWalkPoly* fromPoly,
                              const dtWalkTile* fromTile, dtPolyRef to, const dtWalkPoly* toPoly,
                              const dtWalkTile* toTile, float* left, float* right) const;
    // 0.999 times the distance from the end position to the closest point of the polygon to it.
    float searchHeuristic(dtPolyRef ref, const dtWalkTile* tile, const dtWalkPoly* poly, const float* endPos) const;
    // Takes no filter, unlike the public queries; the one within its reach is m_query.filter.
    float pathCost(const float* pa, const float* pb, dtPolyRef ref, const dtWalkTile* tile, const dtWalkPoly* poly) const;
    dtResultCode appendVertex(const float* pos, unsigned char flags, dtPolyRef ref, float* points,
                              unsigned char* pointFlags, dtPolyRef* pointRefs, int* count, int maxCount) const;
    dtResultCode finishFromNode(dtSearchNode* node, dtPolyRef* path, int* pathCount, int maxPath);
    dtResultCode castRayImpl(dtPolyRef startRef, const float* startPos, const float* endPos, const dtAreaFilter* filter,
                             float* t, float* hitPos, float* hitNormal, dtPolyRef* path, int* pathCount, int maxPath) const;

    // What a path search must remember from one call to the next.
    struct SearchState
    {
        dtResultCode status;
        // Points at a node rather than holding a copy, so it is good only while that node's pool
        // is not cleared or reused.
        dtSearchNode* lastBestNode;
        float lastBestNodeCost;
        dtPolyRef startRef, endRef;
        // Held by value, so the caller's position arrays need not outlast beginPathSearch.
        float startPos[3], endPos[3];
        // Held by pointer: the filter must stay alive until the search is finished, and changing
        // its costs or masks midway would mix two sets of rules in one path.
        const dtAreaFilter* filter;
    };

    const dtWalkMesh* m_mesh;
    const dtHeightQuery* m_heightQuery;
    SearchState m_query;
    // Separate from m_nodePool, so work done in this pool leaves the nodes of an unfinished path
    // search alone.
    dtSearchNodePool* m_tinyNodePool;
    dtSearchNodePool* m_nodePool;
    dtSearchNodeQueue* m_openList;
};
