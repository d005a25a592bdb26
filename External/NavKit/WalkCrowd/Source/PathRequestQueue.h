/*
 * Hands out a handle for each accepted path request, which the caller polls with getRequestStatus
 * and trades in once through getPathResult. Between those calls update has to run regularly, as it
 * alone does the search work. Eight slots share one query, and request returns DT_PATHQ_INVALID
 * when no slot is free.
 */
#pragma once
// Runs path searches a few iterations at a time so that path finding spreads over frames.
#include "External/NavKit/Walk/Source/WalkQuery.h"

typedef unsigned int dtPathRequestHandle;
static const dtPathRequestHandle DT_PATHQ_INVALID = 0;

class dtPathRequestQueue
{
public:
    static const int MAX_QUEUE = 8;

    dtPathRequestQueue();
    ~dtPathRequestQueue();
    dtPathRequestQueue(const dtPathRequestQueue&) = delete;
    dtPathRequestQueue& operator=(const dtPathRequestQueue&) = delete;

    bool init(int maxPathSize, int maxSearchNodeCount, const dtWalkMesh* mesh);
    void update(int maxIters);
    dtPathRequestHandle request(dtPolyRef startRef, dtPolyRef endRef, const float* startPos, const float* endPos,
                                const dtAreaFilter* filter);
    dtResultCode getRequestStatus(dtPathRequestHandle handle) const;
    dtResultCode getPathResult(dtPathRequestHandle handle, dtPolyRef* path, int* pathSize, int maxPath);
    const dtWalkQuery* getQuery() const { return m_query; }

private:
    struct PathQuery
    {
        dtPathRequestHandle handle;
        float startPos[3], endPos[3];
        dtPolyRef startRef, endRef;
        // Allocated by init for maxPathSize polygons and reused by later requests in the same
        // slot.
        dtPolyRef* path;
        int npath;
        dtResultCode status;
        int keepAlive;
        const dtAreaFilter* filter;
    };
    void purge();

    PathQuery m_queue[MAX_QUEUE];
    dtPathRequestHandle m_nextHandle;
    int m_maxPathSize;
    int m_queueHead;
    dtWalkQuery* m_query;
};
