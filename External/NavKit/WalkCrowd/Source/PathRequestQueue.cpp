/*
 * Advances up to eight path searches inside an iteration budget, all on a single dtWalkQuery. A
 * request takes a free slot with status zero; update begins its search, continues it over as many
 * calls as it needs and copies the finished path into the slot's own buffer. The caller polls by
 * handle and collects the result, which frees the slot. Without the query that init creates,
 * requests are refused and update does nothing.
 */
#include "External/NavKit/WalkCrowd/Source/PathRequestQueue.h"

#include <cstring>
#include <new>

dtPathRequestQueue::dtPathRequestQueue() : m_nextHandle(1), m_maxPathSize(0), m_queueHead(0), m_query(nullptr)
{
    // Zeroed handles mark the slots as free, since DT_PATHQ_INVALID is 0, and null paths leave
    // purge no stale pointer to free.
    std::memset(m_queue, 0, sizeof(m_queue));
}

dtPathRequestQueue::~dtPathRequestQueue() { purge(); }

void dtPathRequestQueue::purge()
{
    if (m_query)
    {
        // The query was built with placement new in dtAlloc memory, so its destructor and the
        // release are two separate steps.
        m_query->~dtWalkQuery();
        dtFree(m_query);
        m_query = nullptr;
    }
    for (PathQuery& q : m_queue)
    {
        dtFree(q.path);
        q.path = nullptr;
    }
}

bool dtPathRequestQueue::init(int maxPathSize, int maxSearchNodeCount, const dtWalkMesh* mesh)
{
    purge();
    std::memset(m_queue, 0, sizeof(m_queue));
    if (maxPathSize <= 0)
        return false;
    void* mem = dtAlloc(sizeof(dtWalkQuery));
    if (!mem)
        return false;
    m_query = new (mem) dtWalkQuery();
    if (dtStatusFailed(m_query->init(mesh, maxSearchNodeCount)))
        return false;
    m_maxPathSize = maxPathSize;
    for (PathQuery& q : m_queue)
    {
        q.path = (dtPolyRef*)dtAlloc(sizeof(dtPolyRef) * (size_t)m_maxPathSize);
        if (!q.path)
            return false;
    }
    m_queueHead = 0;
    return true;
}

void dtPathRequestQueue::update(int maxIters)
{
    if (!m_query)
        return;
    static const int MAX_KEEP_ALIVE = 2; // updates a finished result waits to be collected
    int iterCount = maxIters;
    for (int i = 0; i < MAX_QUEUE; ++i)
    {
        // Work resumes at the slot where the last call stopped, so slots take turns: a head of 10
        // means slot 2 goes first.
        PathQuery& q = m_queue[m_queueHead % MAX_QUEUE];
        if (q.handle == DT_PATHQ_INVALID)
        {
            m_queueHead++;
            continue;
        }
        if (dtStatusSucceed(q.status) || dtStatusFailed(q.status))
        {
            // Counts 1 and 2 keep the result and the third visit frees the slot, which recovers
            // slots whose handle the caller has abandoned.
            q.keepAlive++;
            if (q.keepAlive > MAX_KEEP_ALIVE)
            {
                q.handle = DT_PATHQ_INVALID;
                q.status = 0;
            }
            m_queueHead++;
            continue;
        }
        if (q.status == 0)
        {
            // A search that succeeds right here is finished at once and spends none of the budget.
            q.status = m_query->beginPathSearch(q.startRef, q.endRef, q.startPos, q.endPos, q.filter);
            if (dtStatusSucceed(q.status))
                q.status = m_query->finishPathSearch(q.path, &q.npath, m_maxPathSize);
        }
        if (dtStatusInProgress(q.status))
        {
            int iters = 0;
            q.status = m_query->continuePathSearch(iterCount, &iters);
            iterCount -= iters;
            if (dtStatusSucceed(q.status))
                q.status = m_query->finishPathSearch(q.path, &q.npath, m_maxPathSize);
        }
        // With the budget spent the head stays on this slot. The query's calls carry no search id,
        // so an unfinished search must be continued before another one begins.
        if (iterCount <= 0)
            break;
        m_queueHead++;
    }
}

dtPathRequestHandle dtPathRequestQueue::request(dtPolyRef startRef, dtPolyRef endRef, const float* startPos,
                                                const float* endPos, const dtAreaFilter* filter)
{
    int slot = -1;
    for (int i = 0; i < MAX_QUEUE; ++i)
        if (m_queue[i].handle == DT_PATHQ_INVALID) { slot = i; break; }
    if (slot == -1 || !m_query)
        return DT_PATHQ_INVALID;
    // Zero is the invalid handle, so the counter skips it when it wraps around.
    const dtPathRequestHandle handle = m_nextHandle++;
    if (m_nextHandle == DT_PATHQ_INVALID)
        m_nextHandle = 1;
    PathQuery& q = m_queue[slot];
    q.handle = handle;
    dtVcopy(q.startPos, startPos);
    q.startRef = startRef;
    dtVcopy(q.endPos, endPos);
    q.endRef = endRef;
    q.status = 0;
    q.npath = 0;
    // Only the pointer is kept, so the filter must outlive the search.
    q.filter = filter;
    q.keepAlive = 0;
    return handle;
}

dtResultCode dtPathRequestQueue::getRequestStatus(dtPathRequestHandle handle) const
{
    for (const PathQuery& q : m_queue)
        if (q.handle == handle && handle != DT_PATHQ_INVALID)
            return q.status;
    return DT_FAILURE;
}

dtResultCode dtPathRequestQueue::getPathResult(dtPathRequestHandle handle, dtPolyRef* path, int* pathSize, int maxPath)
{
    for (PathQuery& q : m_queue)
    {
        if (q.handle == handle && handle != DT_PATHQ_INVALID)
        {
            // The slot is released even when maxPath is 0, which lets a caller discard a failed
            // request. The path buffer stays with the slot, so the copy below still reads the
            // result.
            q.handle = DT_PATHQ_INVALID;
            q.status = 0;
            const int n = dtMax(0, dtMin(q.npath, maxPath));
            if (n)
                std::memcpy(path, q.path, sizeof(dtPolyRef) * (size_t)n);
            *pathSize = n;
            return DT_SUCCESS;
        }
    }
    return DT_FAILURE;
}
