#pragma once
// The nearest wall segments around an agent, for obstacle avoidance.
#include "External/NavKit/Walk/Source/WalkQuery.h"

class dtWallCache
{
public:
    static const int MAX_SEGMENTS = 8;
    struct Segment
    {
        float s[6]; // p then q
        float d;    // squared horizontal distance to the centre
        unsigned char wall; // 1: no polygon behind it, 0: a polygon the filter refuses
    };

    dtWallCache() { reset(); }
    void reset();
    void update(dtPolyRef ref, const float* pos, float range, dtWalkQuery* query, const dtAreaFilter* filter);
    void addSegment(float dist, const float* s, unsigned char wall);
    const float* getCenter() const { return m_center; }
    int getSegmentCount() const { return m_nsegs; }
    const Segment& getSegment(int i) const { return m_segs[i]; }

private:
    float m_center[3];
    Segment m_segs[MAX_SEGMENTS];
    int m_nsegs;
};
