/*
 * Moves a crowd of agents over a walk mesh, one update per frame. Agents, filters and off-mesh
 * traversals live in parallel arrays indexed by slot, while neighbour lists hold positions in the
 * active list that update rebuilds. An update runs in a fixed order: move requests and path
 * searches, neighbours and walls, corners, off-mesh triggers, desired velocity, avoidance,
 * integration, overlap removal, and finally the corridor, which pulls positions back onto the
 * mesh. Later stages read what earlier ones wrote for all agents, so the loops can't be merged.
 * init must succeed before agents can be added.
 */
#include "External/NavKit/WalkCrowd/Source/WalkerCrowd.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Sizes both the queue's path buffers and the agents' corridors, so the two hold the same number
// of polygons.
const int kPathMaxPolys = 256;
const int kQueueSearchNodes = 4096;
const int kQuerySearchNodes = 512;

// Turns vel towards nvel by no more than the acceleration allows in dt. With maxAcceleration 8 and
// dt 0.1 the limit is 0.8, so a wanted change of length 2 is scaled by 0.4. A smaller change is
// applied whole.
void IntegrateVelocity(dtWalker* ag, float dt)
{
    const float maxDelta = ag->params.maxAcceleration * dt;
    float dv[3];
    dtVsub(dv, ag->nvel, ag->vel);
    const float ds = dtVlen(dv);
    if (ds > maxDelta && ds > 0.0f)
        dtVscale(dv, dv, maxDelta / ds);
    dtVadd(ag->vel, ag->vel, dv);
}

// Looks at the last known corner only, because an off-mesh link matters here when it ends the
// corner list. The distance ignores height.
bool OverOffmeshConnection(const dtWalker* ag, float radius)
{
    if (!ag->ncorners)
        return false;
    if (!(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION))
        return false;
    return dtVdist2DSqr(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]) < radius * radius;
}

// Keeps the nearest maxNeis candidates without sorting them and returns the new count. Any
// distance measure works as long as all calls for one list use the same; the crowd passes squared
// distances. maxNeis must be at least 1, since the full case reads entry 0.
int AddNeighbour(int idx, float dist, dtWalkerNeighbour* neis, int nneis, int maxNeis)
{
    if (nneis < maxNeis)
    {
        neis[nneis].idx = idx;
        neis[nneis].dist = dist;
        return nneis + 1;
    }
    // Full: the candidate replaces the farthest entry when it is nearer.
    int far = 0;
    for (int i = 1; i < nneis; ++i)
        if (neis[i].dist > neis[far].dist)
            far = i;
    if (dist < neis[far].dist)
    {
        neis[far].idx = idx;
        neis[far].dist = dist;
    }
    return nneis;
}

// Returns raw memory without running constructors, and null for a count of zero or less. Types
// that need construction get it through placement new in grow.
template <class T> T* AllocArray(int n)
{
    return n > 0 ? (T*)dtAlloc(sizeof(T) * (size_t)n) : nullptr;
}
}

dtWalkerCrowd::dtWalkerCrowd()
    : m_capacity(0), m_pathIterations(0), m_agents(nullptr), m_activeAgents(nullptr), m_traversals(nullptr),
      m_filters(nullptr), m_nrequests(0), m_requests(nullptr), m_sampler(nullptr), m_grid(nullptr),
      m_pathResult(nullptr), m_maxAgentRadius(0), m_velocitySampleCount(0), m_query(nullptr)
{
    dtVset(m_ext, 0, 0, 0);
    std::memset(m_avoidanceParams, 0, sizeof(m_avoidanceParams));
}

dtWalkerCrowd::~dtWalkerCrowd() { purge(); }

// Objects were built by placement new in dtAlloc memory, so destructors are called by hand before
// the release. Pointers and counts are zeroed afterwards, which lets init and the destructor both
// run this. The path queue is not touched, as it has its own purge.
void dtWalkerCrowd::purge()
{
    for (int i = 0; i < m_capacity; ++i)
    {
        m_agents[i].~dtWalker();
        m_filters[i].~dtAreaFilter();
    }
    dtFree(m_agents);
    dtFree(m_activeAgents);
    dtFree(m_traversals);
    dtFree(m_filters);
    dtFree(m_requests);
    m_agents = nullptr;
    m_activeAgents = nullptr;
    m_traversals = nullptr;
    m_filters = nullptr;
    m_requests = nullptr;
    m_capacity = 0;
    m_nrequests = 0;
    if (m_grid)
    {
        m_grid->~dtProximityGrid();
        dtFree(m_grid);
        m_grid = nullptr;
    }
    if (m_sampler)
    {
        m_sampler->~dtAvoidanceSampler();
        dtFree(m_sampler);
        m_sampler = nullptr;
    }
    if (m_query)
    {
        m_query->~dtWalkQuery();
        dtFree(m_query);
        m_query = nullptr;
    }
    dtFree(m_pathResult);
    m_pathResult = nullptr;
}

// May be called again on a live crowd, since it begins with purge. When a step fails, the members
// built so far stay in place until the next purge.
bool dtWalkerCrowd::init(int capacity, float maxAgentRadius, const dtWalkMesh* mesh, int pathIterationsPerUpdate)
{
    purge();
    if (!mesh)
        return false;
    m_maxAgentRadius = maxAgentRadius;
    m_pathIterations = pathIterationsPerUpdate;
    // Size of the box in which addAgent looks for a polygon: a largest radius of 0.6 gives 1.2,
    // 0.9 and 1.2.
    dtVset(m_ext, m_maxAgentRadius * 2.0f, m_maxAgentRadius * 1.5f, m_maxAgentRadius * 2.0f);
    void* mem = dtAlloc(sizeof(dtAvoidanceSampler));
    if (!mem)
        return false;
    m_sampler = new (mem) dtAvoidanceSampler();
    if (!m_sampler->init(8, 8))
        return false;
    // All sets start out equal until setAvoidanceParams replaces one. The eighth value, gridSize,
    // is 0 and so selects the adaptive sampler.
    for (dtAvoidanceParams& p : m_avoidanceParams)
        p = dtAvoidanceParams{0.7f, 1.0f, 0.0f, 0.8f, 1.0f, 0.0f, 2.0f, 0, 7, 3, 3};
    if (!m_pathq.init(kPathMaxPolys, kQueueSearchNodes, mesh))
        return false;
    m_pathResult = AllocArray<dtPolyRef>(MAX_PATHRESULT);
    mem = dtAlloc(sizeof(dtWalkQuery));
    if (!m_pathResult || !mem)
        return false;
    m_query = new (mem) dtWalkQuery();
    if (dtStatusFailed(m_query->init(mesh, kQuerySearchNodes)))
        return false;
    return grow(capacity);
}

// Builds the complete new set before it touches the old one, so a failed allocation leaves the
// crowd as it was. After success the agents live at new addresses, and dtWalker or filter pointers
// taken earlier must be fetched again.
bool dtWalkerCrowd::grow(int capacity)
{
    if (capacity <= m_capacity)
        return capacity == m_capacity || capacity < m_capacity;
    dtWalker* agents = AllocArray<dtWalker>(capacity);
    TargetRequest* requests = AllocArray<TargetRequest>(capacity);
    dtAreaFilter* filters = AllocArray<dtAreaFilter>(capacity);
    dtOffMeshTraversal* traversals = AllocArray<dtOffMeshTraversal>(capacity);
    dtWalker** active = AllocArray<dtWalker*>(capacity);
    void* gridMem = dtAlloc(sizeof(dtProximityGrid));
    dtProximityGrid* grid = gridMem ? new (gridMem) dtProximityGrid() : nullptr;
    // The cell size follows the largest agent radius, 0.66 for a radius of 0.6, and falls back to
    // 1 when that radius is not positive.
    const bool ok = agents && requests && filters && traversals && active && grid &&
                    grid->init(capacity * 4, m_maxAgentRadius > 0.0f ? m_maxAgentRadius * 1.1f : 1.0f);
    if (!ok)
    {
        dtFree(agents);
        dtFree(requests);
        dtFree(filters);
        dtFree(traversals);
        dtFree(active);
        if (grid)
        {
            grid->~dtProximityGrid();
            dtFree(grid);
        }
        return false;
    }
    // Old slots move over bytewise (their corridors keep their path buffers); new ones start empty.
    if (m_capacity)
    {
        std::memcpy((void*)agents, (const void*)m_agents, sizeof(dtWalker) * (size_t)m_capacity);
        std::memcpy((void*)requests, (const void*)m_requests, sizeof(TargetRequest) * (size_t)m_capacity);
        std::memcpy((void*)filters, (const void*)m_filters, sizeof(dtAreaFilter) * (size_t)m_capacity);
        std::memcpy((void*)traversals, (const void*)m_traversals, sizeof(dtOffMeshTraversal) * (size_t)m_capacity);
    }
    // Request entries are left raw here because findOrAddRequest zeroes each one when it is taken.
    for (int i = m_capacity; i < capacity; ++i)
    {
        dtWalker* ag = new (&agents[i]) dtWalker();
        ag->active = 0;
        ag->nneis = 0;
        ag->ncorners = 0;
        new (&filters[i]) dtAreaFilter();
        std::memset(&traversals[i], 0, sizeof(dtOffMeshTraversal));
    }
    // The old arrays are released without destructors: their objects live on in the new arrays,
    // and destroying them would free the path buffers those copies still use. The active list
    // needs no copy, as update fills it anew.
    dtFree(m_agents);
    dtFree(m_requests);
    dtFree(m_filters);
    dtFree(m_traversals);
    dtFree(m_activeAgents);
    if (m_grid)
    {
        m_grid->~dtProximityGrid();
        dtFree(m_grid);
    }
    m_agents = agents;
    m_requests = requests;
    m_filters = filters;
    m_traversals = traversals;
    m_activeAgents = active;
    m_grid = grid;
    m_capacity = capacity;
    return true;
}

// Returns the slot index, or -1 when the avoidance type, growth or corridor setup fails. An agent
// with no polygon nearby is still added, but in the INVALID state.
int dtWalkerCrowd::addAgent(const float* pos, const dtWalkerParams& params)
{
    // The crowd reads the avoidance parameter set by the agent's type: a type without a set is refused.
    if (params.obstacleAvoidanceType >= DT_CROWD_MAX_AVOIDANCE_PARAMS || !m_query)
        return -1;
    int idx = -1;
    for (int i = 0; i < m_capacity; ++i)
        if (!m_agents[i].active) { idx = i; break; }
    if (idx == -1)
    {
        // Doubles the slots with a minimum of 4, so an empty crowd goes 0, 4, 8, 16.
        if (!grow(dtMax(4, m_capacity * 2)))
            return -1;
        idx = m_capacity / 2 > 0 ? m_capacity / 2 : 0;
        for (int i = 0; i < m_capacity; ++i)
            if (!m_agents[i].active) { idx = i; break; }
    }
    dtWalker* ag = &m_agents[idx];
    // The corridor buffer is created once per slot and survives removeAgent, so a reused slot
    // skips this step.
    if (ag->corridor.getMaxPath() == 0 && !ag->corridor.init(kPathMaxPolys, m_query->getAttachedWalkMesh()))
        return -1;
    // These two assignments must come before getFilter, which copies the area mask and clearance
    // radius into the filter used for the polygon search.
    ag->params = params;
    ag->clearanceRadius = params.radius;
    dtAreaFilter& filter = m_filters[idx];
    filter = dtAreaFilter();
    float nearest[3];
    dtPolyRef ref = 0;
    // Starting from pos leaves the agent with a usable position if the search finds no polygon.
    dtVcopy(nearest, pos);
    m_query->nearestPolygon(pos, m_ext, getFilter(idx), &ref, nearest);
    ag->corridor.reset(ref, nearest);
    ag->boundary.reset();
    ag->topologyOptTime = 0;
    ag->nneis = 0;
    ag->ncorners = 0;
    dtVset(ag->dvel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->disp, 0, 0, 0);
    dtVset(ag->reportedVel, 0, 0, 0);
    dtVcopy(ag->npos, nearest);
    ag->desiredSpeed = 0;
    ag->state = ref ? DT_WALKER_STATE_WALKING : DT_WALKER_STATE_INVALID;
    ag->active = 1;
    ag->stopped = 0;
    ag->abrupt = 0;
    ag->requestPending = 0;
    std::memset(&m_traversals[idx], 0, sizeof(dtOffMeshTraversal));
    return idx;
}

// Frees the slot without releasing its corridor. An open move request is not removed here: with
// requestPending cleared, the next updateMoveRequests fails and drops it, unless the slot has been
// given a new request by then.
void dtWalkerCrowd::removeAgent(int idx)
{
    if (idx < 0 || idx >= m_capacity)
        return;
    // An agent removed in mid-crossing gives its link back, or others would go on waiting for it.
    if (m_traversals[idx].active && m_query)
        const_cast<dtWalkMesh*>(m_query->getAttachedWalkMesh())->setOffMeshLinkOccupied(m_traversals[idx].polyRef, false);
    m_agents[idx].active = 0;
    m_agents[idx].requestPending = 0;
    std::memset(&m_traversals[idx], 0, sizeof(dtOffMeshTraversal));
}

// Lists agents in slot order and stops at maxAgents. The pointers lead straight into m_agents and
// do not survive a grow.
int dtWalkerCrowd::getActiveAgents(dtWalker** agents, int maxAgents)
{
    int n = 0;
    for (int i = 0; i < m_capacity && n < maxAgents; ++i)
        if (m_agents[i].active)
            agents[n++] = &m_agents[i];
    return n;
}

// Writes the agent's current mask and clearance into its filter on each call, so changes to them
// take effect at the next call. Going straight to m_filters would miss them.
const dtAreaFilter* dtWalkerCrowd::getFilter(int idx)
{
    if (idx < 0 || idx >= m_capacity)
        return nullptr;
    m_filters[idx].setIncludeFlags(m_agents[idx].params.areaMask);
    m_filters[idx].setAgentRadius(m_agents[idx].clearanceRadius);
    return &m_filters[idx];
}

const dtAvoidanceParams* dtWalkerCrowd::getAvoidanceParams(int idx) const
{
    return (idx >= 0 && idx < DT_CROWD_MAX_AVOIDANCE_PARAMS) ? &m_avoidanceParams[idx] : nullptr;
}

void dtWalkerCrowd::setAvoidanceParams(int idx, const dtAvoidanceParams& params)
{
    if (idx >= 0 && idx < DT_CROWD_MAX_AVOIDANCE_PARAMS)
        m_avoidanceParams[idx] = params;
}

void dtWalkerCrowd::stopAgent(int idx)
{
    if (idx >= 0 && idx < m_capacity)
        m_agents[idx].stopped = 1;
}

void dtWalkerCrowd::resumeAgent(int idx)
{
    if (idx >= 0 && idx < m_capacity)
        m_agents[idx].stopped = 0;
}

// Keeps at most one request per agent, which is why m_capacity entries are enough. A new entry is
// zeroed so that no handle or adjusted target from its former user remains; added tells the caller
// which case occurred.
dtWalkerCrowd::TargetRequest* dtWalkerCrowd::findOrAddRequest(int idx, bool& added)
{
    added = false;
    for (int i = 0; i < m_nrequests; ++i)
        if (m_requests[i].idx == idx)
            return &m_requests[i];
    if (m_nrequests >= m_capacity)
        return nullptr;
    TargetRequest* req = &m_requests[m_nrequests++];
    std::memset(req, 0, sizeof(TargetRequest));
    req->idx = idx;
    added = true;
    return req;
}

// Only records the wish; the search is asked for in the next update. A newer call overwrites the
// agent's open request and forgets its handle, and the abandoned search later expires in the
// queue.
bool dtWalkerCrowd::requestMoveTarget(int idx, dtPolyRef ref, const float* pos)
{
    if (idx < 0 || idx >= m_capacity || !ref)
        return false;
    bool added;
    TargetRequest* req = findOrAddRequest(idx, added);
    if (!req)
        return false;
    req->ref = ref;
    dtVcopy(req->pos, pos);
    req->handle = DT_PATHQ_INVALID;
    req->state = REQ_REQUESTING;
    // temp follows the target's polygons from the one the search aims at, so it starts with just
    // that polygon.
    req->temp[0] = ref;
    req->ntemp = 1;
    dtWalker* ag = &m_agents[idx];
    // An agent on a link keeps its state, because a switch to walking would break off the
    // crossing.
    if (ag->state != DT_WALKER_STATE_OFFMESH)
        ag->state = DT_WALKER_STATE_WALKING;
    ag->requestPending = 1;
    return true;
}

// Moves a target without a full search where possible. With no open request, REQ_ADJUST later
// drags the end of the existing corridor to the new point. With one open, only aref and apos are
// noted, and updateMoveRequests works them into that request.
bool dtWalkerCrowd::adjustMoveTarget(int idx, dtPolyRef ref, const float* pos)
{
    if (idx < 0 || idx >= m_capacity || !ref)
        return false;
    bool added;
    TargetRequest* req = findOrAddRequest(idx, added);
    if (!req)
        return false;
    if (added)
    {
        req->state = REQ_ADJUST;
        req->ref = ref;
        dtVcopy(req->pos, pos);
        req->temp[0] = ref;
        req->ntemp = 1;
    }
    req->aref = ref;
    dtVcopy(req->apos, pos);
    dtWalker* ag = &m_agents[idx];
    if (ag->state != DT_WALKER_STATE_OFFMESH)
        ag->state = DT_WALKER_STATE_WALKING;
    ag->requestPending = 1;
    return true;
}

// Shrinks the corridor to its first polygon with the agent's own position as target, and drops any
// pending request. The INVALID state keeps the agent out of steering, yet avoidance and
// integration still run for it, with a desired velocity of zero.
bool dtWalkerCrowd::resetMoveTarget(int idx)
{
    if (idx < 0 || idx >= m_capacity)
        return false;
    dtWalker* ag = &m_agents[idx];
    ag->ncorners = 0;
    ag->requestPending = 0;
    ag->corridor.reset(ag->corridor.getFirstPoly(), ag->npos);
    dtVset(ag->dvel, 0, 0, 0);
    ag->state = DT_WALKER_STATE_INVALID;
    m_traversals[idx].active = 0;
    return true;
}

// Puts the agent back to walking from rest and opens the link for others. update calls this for
// agents with the auto-traverse flag.
void dtWalkerCrowd::completeOffMeshTraversal(int idx)
{
    if (idx < 0 || idx >= m_capacity)
        return;
    dtWalker* ag = &m_agents[idx];
    dtOffMeshTraversal* anim = &m_traversals[idx];
    ag->state = DT_WALKER_STATE_WALKING;
    dtVset(ag->vel, 0, 0, 0);
    if (m_query)
        const_cast<dtWalkMesh*>(m_query->getAttachedWalkMesh())->setOffMeshLinkOccupied(anim->polyRef, false);
    anim->active = 0;
}

// The first pass applies target changes and hands new searches to the queue; the second collects
// results and removes settled requests. Removal waits for the second pass because it reorders the
// array.
void dtWalkerCrowd::updateMoveRequests()
{
    for (int i = 0; i < m_nrequests; ++i)
    {
        TargetRequest* req = &m_requests[i];
        dtWalker* ag = &m_agents[req->idx];
        if (!ag->active || !ag->requestPending)
        {
            req->state = REQ_FAILED;
            continue;
        }
        const dtAreaFilter* filter = getFilter(req->idx);
        if (req->aref)
        {
            if (req->state == REQ_ADJUST)
            {
                ag->corridor.moveTargetPosition(req->apos, m_query, filter);
                req->state = REQ_VALID;
            }
            else
            {
                float result[3];
                dtPolyRef visited[16];
                int nvisited = 0;
                // The search is already under way or still to be asked for, so the target slides
                // along the surface from its last polygon. The polygons crossed are merged into
                // temp, and the target becomes the point actually reached, which can fall short of
                // apos at a wall.
                m_query->slideAlongSurface(req->temp[req->ntemp - 1], req->pos, req->apos, filter, result, visited,
                                           &nvisited, 16);
                req->ntemp = dtMergeCorridorEndMoved(req->temp, req->ntemp, 32, visited, nvisited);
                dtVcopy(req->pos, result);
                req->aref = 0;
                dtVset(req->apos, 0, 0, 0);
            }
        }
        if (req->state == REQ_REQUESTING)
        {
            // A full queue returns handle 0. The request then stays in REQ_REQUESTING and is tried
            // again in the next update.
            req->handle = m_pathq.request(ag->corridor.getFirstPoly(), req->ref, ag->corridor.getPos(), req->pos, filter);
            if (req->handle)
            {
                // While the search runs, the corridor is cut to the polygon where the search
                // starts, with the agent's position as target. The found path can then be joined
                // on, and the agent doesn't follow its old route meanwhile.
                const dtPolyRef first = ag->corridor.getFirstPoly();
                ag->corridor.setCorridor(ag->npos, &first, 1, false);
                req->state = REQ_WAITING;
            }
        }
    }
    for (int i = 0; i < m_nrequests; ++i)
    {
        TargetRequest* req = &m_requests[i];
        dtWalker* ag = &m_agents[req->idx];
        if (req->state == REQ_WAITING)
        {
            const dtResultCode status = m_pathq.getRequestStatus(req->handle);
            if (dtStatusFailed(status))
            {
                // Collecting with room for zero polygons copies nothing but frees the queue slot.
                int n;
                m_pathq.getPathResult(req->handle, m_pathResult, &n, 0);
                req->handle = DT_PATHQ_INVALID;
                req->state = REQ_FAILED;
            }
            else if (dtStatusSucceed(status))
            {
                int nres = 0;
                m_pathq.getPathResult(req->handle, m_pathResult, &nres, MAX_PATHRESULT);
                req->handle = DT_PATHQ_INVALID;
                dtPolyRef* res = m_pathResult;
                bool valid = nres > 0;
                // The target moved during the search, so the polygons it passed through are added
                // to the end of the found path.
                if (valid && req->ntemp > 1)
                    nres = dtMergeCorridorEndMoved(res, nres, MAX_PATHRESULT, req->temp, req->ntemp);
                // The agent may have crossed into other polygons while waiting. The result fits
                // only if it begins where the present corridor ends; otherwise the request fails.
                const dtPolyRef* path = ag->corridor.getPath();
                const int npath = ag->corridor.getPathCount();
                if (valid && (npath == 0 || res[0] != path[npath - 1]))
                    valid = false;
                if (valid && npath > 1)
                {
                    // Puts the corridor's polygons, except the shared last one, in front of the
                    // result. Corridor A B C and result C D E give keep 2 and the path A B C D E.
                    // The result has to shift first, as the copy would overwrite its start, and
                    // its tail is cut if the buffer is too short.
                    const int keep = npath - 1;
                    const int moved = dtMin(nres, MAX_PATHRESULT - keep);
                    if (moved > 0)
                        std::memmove(res + keep, res, sizeof(dtPolyRef) * (size_t)moved);
                    std::memcpy(res, path, sizeof(dtPolyRef) * (size_t)keep);
                    nres = keep + dtMax(0, moved);
                }
                if (valid)
                {
                    float targetPos[3];
                    dtVcopy(targetPos, req->pos);
                    // A path that ends in another polygon than the requested one gets its target
                    // moved to the closest point on that last polygon, so corridor end and target
                    // agree.
                    if (res[nres - 1] != req->ref &&
                        dtStatusFailed(m_query->closestPointOnPolygon(res[nres - 1], req->pos, targetPos)))
                        valid = false;
                    if (valid)
                        ag->corridor.setCorridor(targetPos, res, nres, dtStatusDetail(status, DT_PARTIAL_RESULT));
                }
                req->state = valid ? REQ_VALID : REQ_FAILED;
            }
        }
        // The last request fills the gap, and stepping i back makes the loop look at it too.
        // Without that step the moved entry would be skipped until the next update.
        if (req->state == REQ_VALID || req->state == REQ_FAILED)
        {
            ag->requestPending = 0;
            m_nrequests--;
            if (i != m_nrequests)
                std::memcpy(req, &m_requests[m_nrequests], sizeof(TargetRequest));
            --i;
        }
    }
}

// Optimises at most one corridor per update, the one that has waited longest beyond half a second,
// to keep the cost per frame even. If three agents pass the limit together, they are served over
// three updates. Paths of one or two polygons are skipped and gather no time.
void dtWalkerCrowd::updateTopologyOptimization(dtWalker** agents, int nagents, float dt)
{
    static const float OPT_TIME_THR = 0.5f;
    dtWalker* best = nullptr;
    for (int i = 0; i < nagents; ++i)
    {
        dtWalker* ag = agents[i];
        if (ag->state != DT_WALKER_STATE_WALKING || !(ag->params.updateFlags & DT_WALKER_OPTIMIZE_TOPO) ||
            ag->corridor.getPathCount() <= 2)
            continue;
        ag->topologyOptTime += dt;
        if (ag->topologyOptTime >= OPT_TIME_THR && (!best || ag->topologyOptTime > best->topologyOptTime))
            best = ag;
    }
    if (best)
    {
        best->corridor.optimizePathTopology(m_query, getFilter(agentIndex(best)));
        best->topologyOptTime = 0;
    }
}

void dtWalkerCrowd::update(float dt, dtAvoidanceDebugData* debug, dtContext* ctx)
{
    m_velocitySampleCount = 0;
    if (!m_query || m_capacity == 0)
        return;
    const dtWalkMesh* mesh = m_query->getAttachedWalkMesh();
    dtWalker** agents = m_activeAgents;
    const int nagents = getActiveAgents(agents, m_capacity);

    if (ctx) ctx->startTimer(1);
    // Runs before the queue works, so a search that finishes in this update is collected in the
    // next one at the earliest. That is still within the time the queue keeps a result.
    updateMoveRequests();
    m_pathq.update(m_pathIterations);
    if (ctx) ctx->stopTimer(1);

    if (ctx) ctx->startTimer(2);
    updateTopologyOptimization(agents, nagents, dt);

    m_grid->clear();
    for (int i = 0; i < nagents; ++i)
    {
        const dtWalker* ag = agents[i];
        const float r = ag->params.radius;
        // The id is the position in agents, and the query loop below uses it as an index into that
        // same list.
        m_grid->addItem((unsigned short)i, ag->npos[0] - r, ag->npos[2] - r, ag->npos[0] + r, ag->npos[2] + r);
    }
    // The height limit for neighbours comes from the first tile. With no tile it is 0, and only
    // agents at exactly the same height count.
    const dtWalkTile* tile0 = mesh->getTileCount() > 0 ? mesh->getTile(0) : nullptr;
    const float walkableHeight = (tile0 && tile0->header) ? tile0->header->walkableHeight : 0.0f;
    const int maxNeis = dtMin(DT_WALKER_MAX_NEIGHBOURS, nagents);
    for (int i = 0; i < nagents; ++i)
    {
        dtWalker* ag = agents[i];
        if (ag->state == DT_WALKER_STATE_OFFMESH || !(ag->params.updateFlags & DT_WALKER_OBSTACLE_AVOIDANCE))
            continue;
        // The search range is 2 * f and grows with speed: with radius 0.5, an agent at rest looks
        // 1 unit around itself, and one moving at 3 looks 12 units ahead and around.
        const float f = dtMax(ag->params.radius, 2.0f * dtVlen(ag->vel));
        unsigned short ids[64];
        const int nids = m_grid->queryItems(ag->npos[0], ag->npos[2], 2 * f, ids, 64);
        ag->nneis = 0;
        for (int k = 0; k < nids; ++k)
        {
            const dtWalker* other = agents[ids[k]];
            if (other == ag)
                continue;
            // Agents further apart in height than this, such as on another floor, are not
            // neighbours even if they overlap in plan.
            if (std::fabs(ag->npos[1] - other->npos[1]) > walkableHeight)
                continue;
            const float distSqr = dtVdist2DSqr(ag->npos, other->npos);
            if (distSqr > dtSqr(2 * f))
                continue;
            ag->nneis = AddNeighbour(ids[k], distSqr, ag->neis, ag->nneis, maxNeis);
        }
        const int npath = ag->corridor.getPathCount();
        // The corners are still those of the previous update, as new ones are found further down.
        // At the end of the path, at a link or within a single polygon the walls are dropped, so
        // avoidance does not hold the agent off its goal. Elsewhere they are gathered again only
        // after the agent has moved more than a quarter of f from their centre.
        const bool atEnd = ag->ncorners > 0 && (ag->cornerFlags[0] & (DT_STRAIGHTPATH_END | DT_STRAIGHTPATH_OFFMESH_CONNECTION));
        if (npath == 0 || ag->corridor.getFirstPoly() == ag->corridor.getLastPoly() || atEnd)
            ag->boundary.reset();
        else if (dtVdist2DSqr(ag->npos, ag->boundary.getCenter()) > dtSqr(f * 0.25f))
            ag->boundary.update(ag->corridor.getFirstPoly(), ag->npos, f + ag->clearanceRadius, m_query,
                                getFilter(agentIndex(ag)));
    }

    for (int i = 0; i < nagents; ++i)
    {
        dtWalker* ag = agents[i];
        if (ag->state != DT_WALKER_STATE_WALKING)
            continue;
        const dtAreaFilter* filter = getFilter(agentIndex(ag));
        // Only walking agents get new corners. One waiting at a link keeps its old ones, which the
        // trigger test below needs to see the link again.
        ag->ncorners = ag->corridor.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys,
                                                DT_WALKER_MAX_CORNERS, m_query, filter);
        if ((ag->params.updateFlags & DT_WALKER_OPTIMIZE_VIS) && ag->ncorners > 0)
        {
            const float range = ag->params.radius * 30.0f;
            if (ag->ncorners == 1)
                ag->corridor.optimizePathVisibility(&ag->cornerVerts[0], range, m_query, filter);
            else
            {
                float t, n[3], direct, toFirst, onward;
                unsigned int blocked;
                // The shortcut to the second corner is taken only if its ray costs less than the
                // two legs through the first: a direct cost of 10 beats 6 + 5, while 12 does not.
                // This keeps a straight line through expensive ground from replacing a cheaper
                // bend.
                m_query->castCostRay(ag->corridor.getFirstPoly(), ag->npos, &ag->cornerVerts[3], filter, &t, n, &blocked, &direct);
                m_query->castCostRay(ag->corridor.getFirstPoly(), ag->npos, &ag->cornerVerts[0], filter, &t, n, &blocked, &toFirst);
                m_query->castCostRay(ag->cornerPolys[0], &ag->cornerVerts[0], &ag->cornerVerts[3], filter, &t, n, &blocked, &onward);
                if (direct < toFirst + onward)
                    ag->corridor.optimizePathVisibility(&ag->cornerVerts[3], range, m_query, filter);
            }
        }
    }
    for (int i = 0; i < nagents; ++i)
    {
        dtWalker* ag = agents[i];
        // Has to follow the corner search, since it passes on the first corner's polygon, or 0
        // when there are no corners.
        ag->corridor.checkPathValidity(ag->ncorners ? ag->cornerPolys[0] : 0, m_query, getFilter(agentIndex(ag)));
    }
    if (ctx) ctx->stopTimer(2);

    if (ctx) ctx->startTimer(3);
    for (int i = 0; i < nagents; ++i)
    {
        dtWalker* ag = agents[i];
        if (ag->state == DT_WALKER_STATE_OFFMESH)
            continue;
        const int idx = agentIndex(ag);
        // Within 2.25 radii of a link the agent first counts as waiting and moves on to OFFMESH
        // only if the link is passable and free and the corridor can step over it. Otherwise the
        // test repeats in each update, and an agent pushed out of range goes back to walking.
        if (OverOffmeshConnection(ag, ag->params.radius * 2.25f))
        {
            ag->state = DT_WALKER_STATE_WAITING_OFFMESH;
            const dtPolyRef con = ag->cornerPolys[ag->ncorners - 1];
            unsigned short linkFlags = 0;
            if (dtStatusSucceed(mesh->getOffMeshLinkFlags(con, &linkFlags)) && (linkFlags & DT_OFFMESH_PASSABLE) &&
                !(linkFlags & DT_OFFMESH_OCCUPIED))
            {
                dtOffMeshTraversal* anim = &m_traversals[idx];
                dtPolyRef refs[2];
                if (ag->corridor.moveOverOffmeshConnection(con, refs, anim->startPos, anim->endPos, m_query))
                {
                    // Marked inside the loop, so a second agent that reaches the link in this same
                    // update already finds it taken.
                    const_cast<dtWalkMesh*>(mesh)->setOffMeshLinkOccupied(con, true);
                    dtVcopy(anim->initPos, ag->npos);
                    anim->polyRef = refs[1];
                    anim->active = 1;
                    // t and tmax are distances along the link, not seconds; tmax is its length in
                    // plan.
                    anim->t = 0.0f;
                    anim->tmax = dtVdist2D(anim->startPos, anim->endPos);
                    ag->state = DT_WALKER_STATE_OFFMESH;
                    ag->ncorners = 0;
                    ag->nneis = 0;
                }
            }
        }
        else if (ag->state == DT_WALKER_STATE_WAITING_OFFMESH)
            ag->state = DT_WALKER_STATE_WALKING;
    }

    for (int i = 0; i < nagents; ++i)
        agents[i]->abrupt = 0;
    for (int i = 0; i < nagents; ++i)
    {
        dtWalker* ag = agents[i];
        if (ag->state != DT_WALKER_STATE_WALKING && ag->state != DT_WALKER_STATE_WAITING_OFFMESH)
            continue;
        float dir[3] = {0, 0, 0};
        if (ag->params.updateFlags & DT_WALKER_ANTICIPATE_TURNS)
        {
            if (ag->ncorners)
            {
                const float* p0 = &ag->cornerVerts[0];
                const float* p1 = &ag->cornerVerts[dtMin(1, ag->ncorners - 1) * 3];
                float dir0[3], dir1[3];
                // Subtracts half the first leg's length along the direction to the second corner,
                // so the agent swings wide before it turns. From (0,0) with corners (4,0) and
                // (3,4), the second direction is (0.6,0.8) and the result is (4 - 1.2, 0 - 1.6) =
                // (2.8,-1.6) before scaling. With a single corner both points are the same and the
                // agent heads straight for it.
                dtVsub(dir0, p0, ag->npos);
                dtVsub(dir1, p1, ag->npos);
                dir0[1] = 0;
                dir1[1] = 0;
                const float len0 = dtVlen(dir0);
                if (dtVlen(dir1) > 0.001f)
                    dtVnormalize(dir1);
                dir[0] = dir0[0] - dir1[0] * len0 * 0.5f;
                dir[2] = dir0[2] - dir1[2] * len0 * 0.5f;
                dtVnormalize(dir); // two directions that cancel leave a zero direction, not NaN
            }
        }
        else if (ag->state == DT_WALKER_STATE_WALKING && ag->corridor.getPathCount())
        {
            // Without corners the agent steers for the corridor's target.
            dtVsub(dir, ag->ncorners ? &ag->cornerVerts[0] : ag->corridor.getTarget(), ag->npos);
            dir[1] = 0;
            dtVnormalize(dir);
        }
        float speed = ag->params.maxSpeed;
        if (ag->stopped || ag->state == DT_WALKER_STATE_WAITING_OFFMESH)
            speed = 0.0f;
        else
        {
            // Braking depends on the distance to the end of the path. If the last known corner is
            // not the end, goalDist is set to the braking radius, which means no braking yet.
            const float slowDownRadius = ag->params.radius * 2;
            float goalDist;
            if (ag->ncorners <= 1)
                goalDist = dtVdist2D(ag->npos, ag->corridor.getTarget());
            else if (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)
                goalDist = dtVdist2D(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]);
            else
                goalDist = slowDownRadius;
            const float g = dtMin(slowDownRadius, goalDist);
            const float step = dt * dtVlen(ag->vel);
            // Stops an agent that would reach the goal in this step. With radius 0.5, speed 3 and
            // dt 0.1 the step is 0.3, so a goal 0.25 away stops it. The second test covers steps
            // longer than the braking radius of 1: with a step of 1.5 and a goal 1.2 away, g is
            // capped at 1 and the first test alone would miss it.
            if ((g < step + 0.0001f && g < slowDownRadius) ||
                (slowDownRadius < step && dtMin(goalDist, step) < step))
            {
                speed = 0.0f;
                ag->corridor.collapseToTarget();
                dtVset(ag->vel, 0, 0, 0);
                // Position and corridor must agree after the collapse, so npos is read back from
                // the corridor.
                dtVcopy(ag->npos, ag->corridor.getPos());
                ag->boundary.reset();
                ag->abrupt = 1;
            }
            else if (g < slowDownRadius)
            {
                // Full speed holds down to a third of the braking radius, then falls in
                // proportion: with a radius of 1, a goal 0.2 away gives 60 percent of maxSpeed.
                speed = dtMin(1.0f, 3.0f * g / slowDownRadius) * ag->params.maxSpeed;
                ag->boundary.reset();
                // Tells the integration step to take dvel as it is, past both the sampled velocity
                // and the acceleration limit, which could carry the agent beyond the goal.
                ag->abrupt = 1;
            }
        }
        ag->desiredSpeed = speed;
        dtVscale(ag->dvel, dir, speed);

        if (ag->params.updateFlags & DT_WALKER_SEPARATION)
        {
            const float separationDist = ag->params.radius * 2.5f;
            float w = 0;
            dtVset(ag->disp, 0, 0, 0);
            for (int j = 0; j < ag->nneis; ++j)
            {
                const dtWalker* nei = agents[ag->neis[j].idx];
                float diff[3];
                dtVsub(diff, ag->npos, nei->npos);
                diff[1] = 0;
                const float distSqr = dtVlenSqr(diff);
                // Neighbours on nearly the same spot are skipped because the weight divides by the
                // distance.
                if (distSqr < 0.00001f || distSqr > dtSqr(separationDist))
                    continue;
                const float dist = std::sqrt(distSqr);
                // The division by dist turns diff into a unit direction, so the push fades from
                // 0.7 near the agent to 0 at separationDist. With radius 0.5 that limit is 1.25;
                // at half of it, 0.625, the push has length 0.7 * 0.75 = 0.525.
                const float weight = 0.7f * (1.0f - dtSqr(dist / separationDist)) / dist;
                dtVmad(ag->disp, ag->disp, diff, weight);
                w += 1.0f;
            }
            if (w > 0.0001f)
            {
                // Dividing by the number of neighbours averages the pushes, so a dense crowd does
                // not add up to a huge one.
                dtVmad(ag->dvel, ag->dvel, ag->disp, 1.0f / w);
                const float speedSqr = dtVlenSqr(ag->dvel);
                const float desiredSqr = dtSqr(ag->desiredSpeed);
                if (speedSqr > desiredSqr && speedSqr > 0.0f)
                    dtVscale(ag->dvel, ag->dvel, desiredSqr / speedSqr);
            }
        }
    }

    // Needs its own loop: the sampler reads the neighbours' dvel, which must be settled for all
    // agents first.
    for (int i = 0; i < nagents; ++i)
    {
        dtWalker* ag = agents[i];
        if (ag->state == DT_WALKER_STATE_OFFMESH)
            continue;
        if (ag->params.updateFlags & DT_WALKER_OBSTACLE_AVOIDANCE)
        {
            // One sampler serves all agents in turn, so the previous agent's obstacles have to go.
            m_sampler->reset();
            for (int j = 0; j < ag->nneis; ++j)
            {
                const dtWalker* nei = agents[ag->neis[j].idx];
                m_sampler->addCircle(nei->npos, nei->params.radius, nei->vel, nei->dvel);
            }
            for (int j = 0; j < ag->boundary.getSegmentCount(); ++j)
            {
                const dtWallCache::Segment& seg = ag->boundary.getSegment(j);
                // A negative area means the agent stands on the back side of the wall segment,
                // which therefore does not obstruct it.
                if (dtTriArea2D(ag->npos, seg.s, seg.s + 3) < 0.0f)
                    continue;
                m_sampler->addSegment(seg.s, seg.s + 3, seg.wall);
            }
            const dtAvoidanceParams* params = &m_avoidanceParams[ag->params.obstacleAvoidanceType];
            const float* target = ag->ncorners ? &ag->cornerVerts[0] : ag->corridor.getTarget();
            const float clearance = getFilter(agentIndex(ag))->getAgentRadius();
            const int ns = params->gridSize
                               ? m_sampler->sampleVelocityGrid(ag->npos, ag->params.radius, clearance, ag->desiredSpeed,
                                                               ag->vel, ag->dvel, target, ag->nvel, params, debug)
                               : m_sampler->sampleVelocityAdaptive(ag->npos, ag->params.radius, clearance, ag->desiredSpeed,
                                                                   ag->vel, ag->dvel, target, ag->nvel, params, debug);
            m_velocitySampleCount += ns;
        }
        else
            dtVcopy(ag->nvel, ag->dvel);
    }
    if (ctx) ctx->stopTimer(3);

    if (ctx) ctx->startTimer(4);
    for (int i = 0; i < nagents; ++i)
    {
        dtWalker* ag = agents[i];
        // Done before the state test on purpose: agents on a link need their old position too, as
        // the last loop turns it into a velocity for all of them.
        dtVcopy(ag->reportedVel, ag->npos); // the position before integration
        if (ag->state == DT_WALKER_STATE_OFFMESH)
            continue;
        if (ag->abrupt)
        {
            dtVcopy(ag->nvel, ag->dvel);
            dtVcopy(ag->vel, ag->dvel);
            dtVmad(ag->npos, ag->npos, ag->dvel, dt);
        }
        else
        {
            // The position advances with the velocity of the previous update, and only then does
            // vel move towards nvel.
            dtVmad(ag->npos, ag->npos, ag->vel, dt);
            IntegrateVelocity(ag, dt);
        }
    }

    // Pushes overlapping agents apart in four rounds, since one push can cause a new overlap. Each
    // round works out all displacements before applying any, so the result does not depend on the
    // order of the agents.
    for (int iter = 0; iter < 4; ++iter)
    {
        for (int i = 0; i < nagents; ++i)
        {
            dtWalker* ag = agents[i];
            const int idx0 = agentIndex(ag);
            if (ag->state == DT_WALKER_STATE_OFFMESH)
                continue;
            dtVset(ag->disp, 0, 0, 0);
            float w = 0;
            for (int j = 0; j < ag->nneis; ++j)
            {
                const dtWalker* nei = agents[ag->neis[j].idx];
                const int idx1 = agentIndex(nei);
                float diff[3];
                dtVsub(diff, ag->npos, nei->npos);
                diff[1] = 0;
                float dist = dtVlenSqr(diff);
                if (dist > dtSqr(ag->params.radius + nei->params.radius))
                    continue;
                // dist held the squared distance until here, which spares the root for pairs that
                // don't touch.
                dist = std::sqrt(dist);
                // Each agent moves 0.7 of half the overlap. Two of radius 0.5 at distance 0.8
                // overlap by 0.2, so each is pushed 0.07 and the gap grows to 0.94; the remainder
                // is left to later rounds.
                float pen = ag->params.radius + nei->params.radius - dist;
                if (dist < 0.0001f)
                {
                    // On the same spot: sideways to the desired velocity, opposite ways by crowd index.
                    if (idx0 > idx1)
                        dtVset(diff, -ag->dvel[2], 0, ag->dvel[0]);
                    else
                        dtVset(diff, ag->dvel[2], 0, -ag->dvel[0]);
                    pen = 0.01f;
                }
                else
                    pen = (1.0f / dist) * (pen * 0.5f) * 0.7f;
                dtVmad(ag->disp, ag->disp, diff, pen);
                w += 1.0f;
            }
            if (w > 0.0001f)
                dtVscale(ag->disp, ag->disp, 1.0f / w);
        }
        for (int i = 0; i < nagents; ++i)
        {
            dtWalker* ag = agents[i];
            if (ag->state == DT_WALKER_STATE_OFFMESH)
                continue;
            dtVadd(ag->npos, ag->npos, ag->disp);
        }
    }

    for (int i = 0; i < nagents; ++i)
    {
        dtWalker* ag = agents[i];
        if (ag->state == DT_WALKER_STATE_OFFMESH)
            continue;
        // Integration and pushes ignore walls. Moving the corridor to the wanted position and
        // reading its own position back returns the agent to the mesh, so this must follow both.
        ag->corridor.movePosition(ag->npos, m_query, getFilter(agentIndex(ag)));
        dtVcopy(ag->npos, ag->corridor.getPos());
    }

    for (int i = 0; i < nagents; ++i)
    {
        dtWalker* ag = agents[i];
        const int idx = agentIndex(ag);
        dtOffMeshTraversal* anim = &m_traversals[idx];
        // Stopped agents pause on the link and keep it occupied. Those without the flag are not
        // moved here.
        if (ag->stopped || !anim->active || !(ag->params.updateFlags & DT_WALKER_AUTO_TRAVERSE_OFFMESH))
            continue;
        // Crossing runs at twice the agent's maxSpeed: with maxSpeed 3 and dt 0.1, t grows by 0.6.
        anim->t += dt * ag->params.maxSpeed * 2.0f;
        if (anim->t > anim->tmax)
        {
            anim->t = anim->tmax;
            completeOffMeshTraversal(idx);
            continue;
        }
        // The crossing has two parts: from where the agent stood to the link's start, then along
        // the link. With radius 0.5 and tmax 4, ta is the smaller of 1.125 and 0.6. At t = 0.3 the
        // agent is halfway to the start, and at t = 2.3 it is halfway over the link, as 1.7 / 3.4
        // = 0.5.
        const float ta = dtMin(ag->params.radius * 2.25f, anim->tmax * 0.15f);
        if (anim->t < ta)
            dtVlerp(ag->npos, anim->initPos, anim->startPos, ta > 0.0f ? dtClamp(anim->t / ta, 0.0f, 1.0f) : 1.0f);
        else
        {
            const float span = anim->tmax - ta;
            dtVlerp(ag->npos, anim->startPos, anim->endPos, span > 0.0f ? dtClamp((anim->t - ta) / span, 0.0f, 1.0f) : 1.0f);
        }
        // The link sets the position by itself, so no velocity may remain for neighbours to read
        // or for the agent to carry off the link.
        dtVset(ag->vel, 0, 0, 0);
        dtVset(ag->dvel, 0, 0, 0);
    }

    for (int i = 0; i < nagents; ++i)
    {
        dtWalker* ag = agents[i];
        if (dt > 0.0f)
        {
            float moved[3];
            // reportedVel still holds the starting position. The difference covers pushes, mesh
            // limits and link crossings, so it is the movement that really took place. A dt of
            // zero reports no movement instead of dividing by it.
            dtVsub(moved, ag->npos, ag->reportedVel);
            dtVscale(ag->reportedVel, moved, 1.0f / dt);
        }
        else
            dtVset(ag->reportedVel, 0, 0, 0);
    }
    if (ctx) ctx->stopTimer(4);
}
