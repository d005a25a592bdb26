/*
 * Holds a pool of agents that callers address by slot index, from addAgent until removeAgent. Each
 * slot keeps its corridor, nearby walls, neighbours, corners and velocities in one dtWalker, while
 * off-mesh traversals sit in a second array under the same index. New targets are kept as requests
 * with a state of their own, and update advances the crowd by dt. A list of active agents exists
 * beside the slots, so there are two kinds of index that must not be mixed.
 */
#pragma once
// Moves many agents over the walk mesh at once: move requests through the path queue, corridors,
// steering, separation, obstacle avoidance, integration, collision resolution and off-mesh links.
#include "External/NavKit/WalkCrowd/Source/Corridor.h"
#include "External/NavKit/WalkCrowd/Source/ObstacleAvoidance.h"
#include "External/NavKit/WalkCrowd/Source/PathRequestQueue.h"
#include "External/NavKit/WalkCrowd/Source/WallCache.h"

static const int DT_WALKER_MAX_NEIGHBOURS = 8;
// Sizes the three corner arrays of dtWalker together: 4 corners take 12 floats, and corner 2 has
// its position at cornerVerts[6] to cornerVerts[8].
static const int DT_WALKER_MAX_CORNERS = 4;
static const int DT_CROWD_MAX_AVOIDANCE_PARAMS = 8;

// Single bits, to be ORed into the unsigned char updateFlags. All six together give 63, so only 64
// and 128 are left before that field must widen.
enum dtWalkerUpdateFlags
{
    DT_WALKER_ANTICIPATE_TURNS = 1,
    DT_WALKER_OBSTACLE_AVOIDANCE = 2,
    DT_WALKER_SEPARATION = 4,
    DT_WALKER_OPTIMIZE_VIS = 8,
    DT_WALKER_OPTIMIZE_TOPO = 16,
    DT_WALKER_AUTO_TRAVERSE_OFFMESH = 32,
};

// Plain values, not bits: 3 is a state of its own and not walking plus off-mesh, so compare with
// == instead of masking.
enum dtWalkerState
{
    DT_WALKER_STATE_INVALID = 0,
    DT_WALKER_STATE_WALKING = 1,
    DT_WALKER_STATE_OFFMESH = 2,
    DT_WALKER_STATE_WAITING_OFFMESH = 3,
};

// The context receives timing calls around the update's stages.
class dtContext
{
public:
    dtContext(bool logging = true, bool timing = true) : m_logEnabled(logging), m_timerEnabled(timing) {}
    virtual ~dtContext() {}
    virtual void resetLog() {}
    virtual void log(const char*) {}
    virtual void resetTimers() {}
    virtual void startTimer(int) {}
    virtual void stopTimer(int) {}
    virtual int getAccumulatedTime(int) const { return -1; }

protected:
    bool m_logEnabled;
    bool m_timerEnabled;
};

struct dtWalkerParams
{
    float radius;
    float height;
    float maxAcceleration;
    float maxSpeed;
    unsigned char updateFlags;
    unsigned char obstacleAvoidanceType; // below DT_CROWD_MAX_AVOIDANCE_PARAMS
    unsigned int areaMask;
    void* owner;
};

struct dtWalkerNeighbour
{
    // Not a slot number for getAgent: if the active list holds slots 2 and 5, the value 1 means
    // slot 5.
    int idx;    // into this frame's active list
    float dist; // squared, horizontal
};

struct dtWalker
{
    dtCorridor corridor;
    dtWallCache boundary;
    dtWalkerParams params;
    dtWalkerNeighbour neis[DT_WALKER_MAX_NEIGHBOURS];
    int nneis;
    float cornerVerts[DT_WALKER_MAX_CORNERS * 3];
    unsigned char cornerFlags[DT_WALKER_MAX_CORNERS];
    dtPolyRef cornerPolys[DT_WALKER_MAX_CORNERS];
    int ncorners;
    float npos[3];
    float disp[3];
    float dvel[3];
    float vel[3];
    float nvel[3];
    float reportedVel[3]; // the position before integration during the update
    float clearanceRadius;
    float topologyOptTime;
    float desiredSpeed;
    unsigned char state;
    unsigned char active;
    unsigned char stopped;
    unsigned char abrupt;
    unsigned char requestPending;
};

struct dtOffMeshTraversal
{
    float initPos[3], startPos[3], endPos[3];
    dtPolyRef polyRef;
    float t, tmax;
    unsigned char active;
};

class dtWalkerCrowd
{
public:
    dtWalkerCrowd();
    ~dtWalkerCrowd();
    // The class holds raw pointers to its arrays, so a memberwise copy would leave two crowds
    // sharing the same agents.
    dtWalkerCrowd(const dtWalkerCrowd&) = delete;
    dtWalkerCrowd& operator=(const dtWalkerCrowd&) = delete;

    bool init(int capacity, float maxAgentRadius, const dtWalkMesh* mesh, int pathIterationsPerUpdate);
    bool grow(int capacity);
    void purge();

    // Places an agent on the nearest polygon within the query extents; -1 when there is no free
    // slot or the parameters are refused (an avoidance type without a parameter set).
    int addAgent(const float* pos, const dtWalkerParams& params);
    void removeAgent(int idx);

    int getAgentCapacity() const { return m_capacity; }
    // Only the range is checked, so an unused slot within the capacity still gives a non-null
    // pointer; read active before relying on the rest.
    dtWalker* getAgent(int idx) { return (idx >= 0 && idx < m_capacity) ? &m_agents[idx] : nullptr; }
    const dtWalker* getAgent(int idx) const { return (idx >= 0 && idx < m_capacity) ? &m_agents[idx] : nullptr; }
    int getActiveAgents(dtWalker** agents, int maxAgents);
    const dtAreaFilter* getFilter(int idx);
    const dtOffMeshTraversal* getTraversal(int idx) const { return (idx >= 0 && idx < m_capacity) ? &m_traversals[idx] : nullptr; }
    const dtAvoidanceParams* getAvoidanceParams(int idx) const;
    void setAvoidanceParams(int idx, const dtAvoidanceParams& params);
    const float* getQueryExtents() const { return m_ext; }
    dtWalkQuery* getWalkQuery() const { return m_query; }
    int getVelocitySampleCount() const { return m_velocitySampleCount; }

    void stopAgent(int idx);
    void resumeAgent(int idx);
    bool requestMoveTarget(int idx, dtPolyRef ref, const float* pos);
    bool adjustMoveTarget(int idx, dtPolyRef ref, const float* pos);
    bool resetMoveTarget(int idx);
    void completeOffMeshTraversal(int idx);

    void update(float dt, dtAvoidanceDebugData* debug, dtContext* ctx);

private:
    struct TargetRequest
    {
        unsigned char state; // 0 failed or done, 1 valid, 2 requesting, 3 waiting for the path, 4 adjust only
        int idx;
        dtPolyRef ref;
        float pos[3];
        dtPathRequestHandle handle;
        dtPolyRef aref;
        float apos[3];
        dtPolyRef temp[32];
        int ntemp;
    };
    enum { REQ_FAILED = 0, REQ_VALID = 1, REQ_REQUESTING = 2, REQ_WAITING = 3, REQ_ADJUST = 4 };
    static const int MAX_PATHRESULT = 256;
    static const int MAX_ITERS = 64;

    TargetRequest* findOrAddRequest(int idx, bool& added);
    void updateMoveRequests();
    void updateTopologyOptimization(dtWalker** agents, int nagents, float dt);
    // Pointer subtraction counts whole dtWalker elements, so the address of m_agents[5] gives 5.
    // The pointer must point into m_agents; a copied dtWalker has no meaningful index.
    int agentIndex(const dtWalker* ag) const { return (int)(ag - m_agents); }

    int m_capacity;
    int m_pathIterations;
    dtWalker* m_agents;
    dtWalker** m_activeAgents;
    dtOffMeshTraversal* m_traversals;
    dtAreaFilter* m_filters;
    dtPathRequestQueue m_pathq;
    int m_nrequests;
    TargetRequest* m_requests;
    // Sized apart from the agent capacity: agents pick an entry through obstacleAvoidanceType, 0
    // to 7, so several can share one set.
    dtAvoidanceParams m_avoidanceParams[DT_CROWD_MAX_AVOIDANCE_PARAMS];
    dtAvoidanceSampler* m_sampler;
    dtProximityGrid* m_grid;
    dtPolyRef* m_pathResult;
    float m_ext[3];
    float m_maxAgentRadius;
    int m_velocitySampleCount;
    dtWalkQuery* m_query;
};
