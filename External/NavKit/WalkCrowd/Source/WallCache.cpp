/*
 * Rebuilds the list of walls near an agent from scratch on each update. Polygons around the
 * position are gathered, and their impassable edges within range go to addSegment, which keeps the
 * closest ones sorted by rising distance. Without a polygon the list ends up empty and the centre
 * at DT_FLT_MAX.
 */
#include "External/NavKit/WalkCrowd/Source/WallCache.h"

#include <cstring>

void dtWallCache::reset()
{
    dtVset(m_center, DT_FLT_MAX, DT_FLT_MAX, DT_FLT_MAX);
    m_nsegs = 0;
}

void dtWallCache::addSegment(float dist, const float* s, unsigned char wall)
{
    Segment* seg = nullptr;
    if (!m_nsegs)
        seg = &m_segs[m_nsegs++];
    else if (dist >= m_segs[m_nsegs - 1].d)
    {
        // The list is sorted, so when it is full a segment no nearer than the last entry has no
        // place in it.
        if (m_nsegs >= MAX_SEGMENTS)
            return;
        seg = &m_segs[m_nsegs++];
    }
    else
    {
        int i = 0;
        while (i < m_nsegs && dist > m_segs[i].d)
            ++i;
        const int tgt = i + 1;
        // Limits the shift so that a full list drops its farthest entry: with 8 stored and i = 3,
        // n is min(5, 4) = 4, which moves entries 3 to 6 up and overwrites entry 7.
        const int n = dtMin(m_nsegs - i, MAX_SEGMENTS - tgt);
        if (n > 0)
            std::memmove(&m_segs[tgt], &m_segs[i], sizeof(Segment) * (size_t)n);
        seg = &m_segs[i];
        if (m_nsegs < MAX_SEGMENTS)
            m_nsegs++;
    }
    std::memcpy(seg->s, s, sizeof(float) * 6);
    seg->d = dist;
    seg->wall = wall;
}

void dtWallCache::update(dtPolyRef ref, const float* pos, float range, dtWalkQuery* query, const dtAreaFilter* filter)
{
    if (!ref)
    {
        reset();
        return;
    }
    dtVcopy(m_center, pos);
    m_nsegs = 0;
    static const int MAX_LOCAL_POLYS = 16;
    static const int MAX_SEGS_PER_POLY = 18;
    dtPolyRef polys[MAX_LOCAL_POLYS];
    int npolys = 0;
    query->localNeighbourhood(ref, pos, range, filter, polys, nullptr, &npolys, MAX_LOCAL_POLYS);
    const float rangeSqr = dtSqr(range);
    for (int j = 0; j < npolys; ++j)
    {
        float segs[MAX_SEGS_PER_POLY * 6];
        dtPolyRef refs[MAX_SEGS_PER_POLY];
        int nsegs = 0;
        query->wallSegments(polys[j], filter, segs, refs, &nsegs, MAX_SEGS_PER_POLY);
        for (int k = 0; k < nsegs; ++k)
        {
            if (refs[k] && query->isValidPolyRef(refs[k], filter))
                continue; // a passable neighbour: a portal, not a wall
            const float* s = &segs[k * 6];
            float tseg;
            const float distSqr = dtDistancePtSegSqr2D(pos, s, s + 3, tseg);
            if (distSqr > rangeSqr)
                continue;
            addSegment(distSqr, s, refs[k] == 0 ? 1 : 0);
        }
    }
}
