/*
 * Keeps an agent's polygon path attached to its position and target while both move, so that the
 * path is repaired in place. The three merge functions splice a list of polygons from a walk query
 * into the stored path, and the class methods call them after slides, ray casts and short
 * searches. The first path polygon goes with m_pos and the last one with m_target. A corridor
 * needs init first and then reset or setCorridor, as sliding, optimising and corner finding do
 * nothing on an empty path.
 */
#include "External/NavKit/WalkCrowd/Source/Corridor.h"

#include <cstring>

// Repairs the path's start after a slide whose visited list runs from the old polygon to the new
// one. The last path polygon that was also visited is the join: the path before it goes, and the
// visited tail is put in front in reverse, so the new polygon comes first. Path A B C D with
// visited A B gives B C D; path A B with visited A X gives X A B. Without a common polygon the
// path stays unchanged.
int dtMergeCorridorStartMoved(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited)
{
    int furthestPath = -1, furthestVisited = -1;
    for (int i = npath - 1; i >= 0; --i)
    {
        bool found = false;
        for (int j = nvisited - 1; j >= 0; --j)
            if (path[i] == visited[j]) { furthestPath = i; furthestVisited = j; found = true; }
        if (found)
            break;
    }
    if (furthestPath == -1 || furthestVisited == -1)
        return npath;
    const int req = nvisited - furthestVisited;
    const int orig = dtMin(furthestPath + 1, npath);
    int size = dtMax(0, npath - orig);
    // If the result is too long for the buffer, the far end of the path is cut and the polygons
    // next to the agent stay.
    if (req + size > maxPath)
        size = dtMax(0, maxPath - req);
    // The remainder has to move before the visited polygons are written, or they would overwrite
    // it. Source and destination can overlap, hence memmove.
    if (size)
        std::memmove(path + req, path + orig, (size_t)size * sizeof(dtPolyRef));
    for (int i = 0; i < req && i < maxPath; ++i)
        path[i] = visited[(nvisited - 1) - i];
    return dtMin(req, maxPath) + size;
}

// Here the join is the first path polygon that was visited, and the visited polygons after it
// replace the rest of the path. Path A B C with visited C D gives A B C D; with visited C B the
// join is B and the path shrinks to A B.
int dtMergeCorridorEndMoved(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited)
{
    int furthestPath = -1, furthestVisited = -1;
    for (int i = 0; i < npath; ++i)
    {
        bool found = false;
        for (int j = nvisited - 1; j >= 0; --j)
            if (path[i] == visited[j]) { furthestPath = i; furthestVisited = j; found = true; }
        if (found)
            break;
    }
    if (furthestPath == -1 || furthestVisited == -1)
        return npath;
    const int ppos = furthestPath + 1;
    const int vpos = furthestVisited + 1;
    const int count = dtMax(0, dtMin(nvisited - vpos, maxPath - ppos));
    if (count)
        std::memcpy(path + ppos, visited + vpos, sizeof(dtPolyRef) * (size_t)count);
    return ppos + count;
}

// Expects visited to begin at the path's first polygon and copies it forwards up to the join, the
// last path polygon it contains. For path A B C D and visited A X D the join is path index 3 and
// visited index 2: D moves to index 2 and A X goes before it, giving A X D.
int dtMergeCorridorStartShortcut(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited)
{
    int furthestPath = -1, furthestVisited = -1;
    for (int i = npath - 1; i >= 0; --i)
    {
        bool found = false;
        for (int j = nvisited - 1; j >= 0; --j)
            if (path[i] == visited[j]) { furthestPath = i; furthestVisited = j; found = true; }
        if (found)
            break;
    }
    // A join at visited index 0 has nothing to put before it, so the path is left alone.
    if (furthestPath == -1 || furthestVisited <= 0)
        return npath;
    const int req = dtMin(furthestVisited, maxPath);
    const int orig = furthestPath;
    int size = dtMax(0, npath - orig);
    if (req + size > maxPath)
        size = maxPath - req;
    if (size)
        std::memmove(path + req, path + orig, (size_t)size * sizeof(dtPolyRef));
    for (int i = 0; i < req; ++i)
        path[i] = visited[i];
    return req + size;
}

dtCorridor::dtCorridor()
    : m_mesh(nullptr), m_path(nullptr), m_npath(0), m_maxPath(0), m_flags(DT_CORRIDOR_VALID), m_stamp(0)
{
    dtVset(m_pos, 0, 0, 0);
    dtVset(m_target, 0, 0, 0);
}

dtCorridor::~dtCorridor() { dtFree(m_path); }

// May be called again: the old buffer is freed and the path emptied, while position, target, flags
// and stamp stay until reset. If there is no buffer, m_maxPath is 0, which keeps reset and
// setCorridor from writing through the null pointer.
bool dtCorridor::init(int maxPath, const dtWalkMesh* mesh)
{
    dtFree(m_path);
    m_path = maxPath > 0 ? (dtPolyRef*)dtAlloc(sizeof(dtPolyRef) * (size_t)maxPath) : nullptr;
    m_npath = 0;
    m_maxPath = m_path ? maxPath : 0;
    m_mesh = mesh;
    return m_path != nullptr;
}

void dtCorridor::reset(dtPolyRef ref, const float* pos)
{
    dtVcopy(m_pos, pos);
    dtVcopy(m_target, pos);
    m_npath = 0;
    if (m_maxPath > 0)
    {
        m_path[0] = ref;
        m_npath = 1;
    }
    m_flags = DT_CORRIDOR_VALID;
    // Of the methods here only reset takes the stamp from the mesh; setCorridor leaves it as it
    // is.
    m_stamp = m_mesh ? m_mesh->m_changeStamp : 0;
}

// Leaves m_pos alone, so the given path should start at the polygon the agent stands on. A path
// longer than the buffer loses its end, and the valid flag is set without checking the polygons.
void dtCorridor::setCorridor(const float* target, const dtPolyRef* path, int npath, bool partial)
{
    dtVcopy(m_target, target);
    m_npath = dtMax(0, dtMin(npath, m_maxPath));
    if (m_npath)
        std::memmove(m_path, path, sizeof(dtPolyRef) * (size_t)m_npath);
    m_flags = (unsigned char)(DT_CORRIDOR_VALID | (partial ? DT_CORRIDOR_PARTIAL : 0));
}

int dtCorridor::findCorners(float* cornerVerts, unsigned char* cornerFlags, dtPolyRef* cornerPolys, int maxCorners,
                            dtWalkQuery* query, const dtAreaFilter*)
{
    if (!m_npath || maxCorners <= 0)
        return 0;
    int ncorners = 0;
    query->straightPath(m_pos, m_target, m_path, m_npath, cornerVerts, cornerFlags, cornerPolys, &ncorners, maxCorners);
    static const float MIN_TARGET_DIST = 0.01f;
    // Corners on top of the agent are already reached, unless they start an off-mesh link.
    while (ncorners)
    {
        if ((cornerFlags[0] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) ||
            dtVdist2DSqr(&cornerVerts[0], m_pos) > dtSqr(MIN_TARGET_DIST))
            break;
        // Flags, polygons and vertices are parallel arrays, so all three shift together; a corner
        // takes three floats.
        ncorners--;
        if (ncorners)
        {
            std::memmove(cornerFlags, cornerFlags + 1, (size_t)ncorners);
            std::memmove(cornerPolys, cornerPolys + 1, sizeof(dtPolyRef) * (size_t)ncorners);
            std::memmove(cornerVerts, cornerVerts + 3, sizeof(float) * 3 * (size_t)ncorners);
        }
    }
    // The list ends with the first off-mesh corner, because the corners after it can only be
    // reached by taking that link.
    for (int i = 0; i < ncorners; ++i)
    {
        if (cornerFlags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION)
        {
            ncorners = i + 1;
            break;
        }
    }
    return ncorners;
}

// Casts a ray through the next corner and beyond, so that it can reach polygons further along the
// path. With the corner 4.99 away and a range of 10, dist becomes 5 and the goal lies at twice the
// delta, 9.98 away.
void dtCorridor::optimizePathVisibility(const float* next, float pathOptimizationRange, dtWalkQuery* query,
                                        const dtAreaFilter* filter)
{
    if (!m_npath)
        return;
    float dist = dtVdist2D(m_pos, next);
    // Guards the division by dist below, which has no useful direction to scale so close to the
    // corner.
    if (dist < 0.01f)
        return;
    dist = dtMin(dist + 0.01f, pathOptimizationRange);
    float delta[3], goal[3];
    dtVsub(delta, next, m_pos);
    dtVmad(goal, m_pos, delta, pathOptimizationRange / dist);
    static const int MAX_RES = 32;
    dtPolyRef res[MAX_RES];
    float t, norm[3], hit[3];
    int nres = 0;
    query->castWideRay(m_path[0], m_pos, goal, filter->getAgentRadius(), filter, &t, hit, norm, res, &nres, MAX_RES);
    // Only a ray that got practically all the way is used, and a single polygon would offer
    // nothing to splice in.
    if (nres > 1 && t > 0.99f)
        m_npath = dtMergeCorridorStartShortcut(m_path, m_npath, m_maxPath, res, nres);
}

// Runs a search of at most 8 iterations towards the path's end and merges the piece it finds into
// the start. True means that a result was merged, not that the path has changed.
bool dtCorridor::optimizePathTopology(dtWalkQuery* query, const dtAreaFilter* filter)
{
    if (m_npath < 3)
        return false;
    static const int MAX_ITER = 8;
    static const int MAX_RES = 8;
    dtPolyRef res[MAX_RES];
    int nres = 0;
    query->beginPathSearch(m_path[0], m_path[m_npath - 1], m_pos, m_target, filter);
    query->continuePathSearch(MAX_ITER, nullptr);
    const dtResultCode status = query->finishPartialPathSearch(m_path, m_npath, res, &nres, MAX_RES);
    if (dtStatusSucceed(status) && nres > 0)
    {
        m_npath = dtMergeCorridorStartShortcut(m_path, m_npath, m_maxPath, res, nres);
        return true;
    }
    return false;
}

// refs receives the polygon before the connection, or 0 if the connection comes first in the path,
// and then the connection itself.
bool dtCorridor::moveOverOffmeshConnection(dtPolyRef offMeshConRef, dtPolyRef* refs, float* startPos, float* endPos,
                                           dtWalkQuery* query)
{
    dtPolyRef prevRef = 0;
    int idx = -1;
    for (int i = 0; i < m_npath; ++i)
    {
        if (m_path[i] == offMeshConRef)
        {
            idx = i;
            break;
        }
        prevRef = m_path[i];
    }
    if (idx < 0)
        return false;
    // The path keeps the connection and what follows it.
    for (int i = idx; i < m_npath; ++i)
        m_path[i - idx] = m_path[i];
    m_npath -= idx;
    refs[0] = prevRef;
    refs[1] = offMeshConRef;
    const dtWalkMesh* mesh = query->getAttachedWalkMesh();
    // The path has already been cut at this point, so a false from here leaves it shortened with
    // m_pos unchanged.
    if (dtStatusSucceed(mesh->getOffMeshConnectionPolyEndPoints(refs[0], refs[1], startPos, endPos)))
    {
        dtVcopy(m_pos, endPos);
        return true;
    }
    return false;
}

bool dtCorridor::movePosition(const float* npos, dtWalkQuery* query, const dtAreaFilter* filter)
{
    if (!m_npath || dtVdist2DSqr(npos, m_pos) == 0.0f)
        return false;
    float result[3];
    static const int MAX_VISITED = 16;
    dtPolyRef visited[MAX_VISITED];
    int nvisited = 0;
    const dtResultCode status = query->slideAlongSurface(m_path[0], m_pos, npos, filter, result, visited, &nvisited, MAX_VISITED);
    if (!dtStatusSucceed(status))
        return false;
    m_npath = dtMergeCorridorStartMoved(m_path, m_npath, m_maxPath, visited, nvisited);
    // The merge above must come first, as m_path[0] is now the polygon under the new position. The
    // old height serves as the starting value in case the query writes none.
    float h = m_pos[1];
    query->polygonHeight(m_path[0], result, &h);
    dtVset(m_pos, result[0], h, result[2]);
    return true;
}

bool dtCorridor::moveTargetPosition(const float* npos, dtWalkQuery* query, const dtAreaFilter* filter)
{
    if (!m_npath)
        return false;
    float result[3];
    static const int MAX_VISITED = 16;
    dtPolyRef visited[MAX_VISITED];
    int nvisited = 0;
    const dtResultCode status =
        query->slideAlongSurface(m_path[m_npath - 1], m_target, npos, filter, result, visited, &nvisited, MAX_VISITED);
    if (!dtStatusSucceed(status))
        return false;
    m_npath = dtMergeCorridorEndMoved(m_path, m_npath, m_maxPath, visited, nvisited);
    dtVcopy(m_target, result);
    return true;
}

void dtCorridor::collapseToTarget()
{
    dtVcopy(m_pos, m_target);
    if (m_npath)
    {
        m_path[0] = m_path[m_npath - 1];
        m_npath = 1;
    }
}

// A corner polygon at path index 4 means that polygons 0 to 4 are checked; one that isn't in the
// path falls back to the first two. An empty path counts as valid.
void dtCorridor::checkPathValidity(dtPolyRef firstCornerPoly, dtWalkQuery* query, const dtAreaFilter* filter)
{
    int n = dtMin(m_npath, 2);
    if (firstCornerPoly)
        for (int i = 0; i < m_npath; ++i)
            if (m_path[i] == firstCornerPoly) { n = i + 1; break; }
    bool valid = true;
    for (int i = 0; i < n; ++i)
        if (!query->isValidPolyRef(m_path[i], filter)) { valid = false; break; }
    // Only the valid bit changes, in either direction, so the partial mark survives.
    m_flags = (unsigned char)(valid ? (m_flags | DT_CORRIDOR_VALID) : (m_flags & ~DT_CORRIDOR_VALID));
}

// A stamp of 0 counts as stale, which covers a corridor that was never reset or was reset without
// a mesh.
bool dtCorridor::isStale() const
{
    return m_stamp == 0 || !m_mesh || m_stamp != m_mesh->m_changeStamp;
}
