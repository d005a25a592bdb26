/*
 * Finds nearby agents through a cell grid and picks a velocity for one agent at a time from
 * candidates scored against circles and wall segments. The crowd clears the grid, adds the box of
 * each active agent and queries around an agent to get its neighbours. For that agent it then
 * resets the sampler, adds circles and segments, and calls one of the two sampling functions,
 * which hands the velocity back through nvel. Obstacles gather between resets, so one agent's must
 * be cleared before the next agent's are added.
 */
#pragma once
// Velocity sampling against nearby agents (circles) and walls (segments).
#include "External/NavKit/Walk/Source/WalkCommon.h"

// WalkerCrowd.cpp fills this struct by position from a braced list, so the field order is part of
// the contract: swapping two floats would still compile and quietly exchange their values.
struct dtAvoidanceParams
{
    float velBias;
    float weightDesVel;
    float weightCurVel;
    float weightSide;
    float weightToi;
    float weightGoal;
    float horizTime;
    // Zero makes the crowd call sampleVelocityAdaptive; a nonzero value selects
    // sampleVelocityGrid.
    unsigned char gridSize;
    unsigned char adaptiveDivs;
    unsigned char adaptiveRings;
    unsigned char adaptiveDepth;
};

// Optional per-sample record; penalties are normalised to 0..1 per column once sampling ends.
class dtAvoidanceDebugData
{
public:
    explicit dtAvoidanceDebugData(int maxSamples);
    ~dtAvoidanceDebugData();
    // Copying is off because the members are raw array pointers, which a memberwise copy would
    // share with the original.
    dtAvoidanceDebugData(const dtAvoidanceDebugData&) = delete;
    dtAvoidanceDebugData& operator=(const dtAvoidanceDebugData&) = delete;
    // Only the count goes back to zero; the arrays stay allocated for the next run.
    void reset() { m_nsamples = 0; }
    void addSample(const float* vel, float ssize, float pen, float vpen, float vcpen, float spen, float tpen);
    void normalizeSamples();
    int getSampleCount() const { return m_nsamples; }
    // Three floats are stored per sample, so sample 2 begins at m_vel[6]. The index is not checked
    // and must lie below getSampleCount().
    const float* getSampleVelocity(int i) const { return &m_vel[i * 3]; }
    float getSamplePenalty(int i) const { return m_pen[i]; }

private:
    int m_nsamples, m_maxSamples;
    float *m_vel, *m_ssize, *m_pen, *m_vpen, *m_vcpen, *m_spen, *m_tpen;
};

class dtAvoidanceSampler
{
public:
    dtAvoidanceSampler();
    ~dtAvoidanceSampler();
    dtAvoidanceSampler(const dtAvoidanceSampler&) = delete;
    dtAvoidanceSampler& operator=(const dtAvoidanceSampler&) = delete;

    bool init(int maxCircles, int maxSegments);
    void reset();
    void addCircle(const float* pos, float rad, const float* vel, const float* dvel);
    void addSegment(const float* p, const float* q, unsigned char wall);
    // The return value is a count that the crowd adds to its sample total; the velocity itself
    // goes into nvel.
    int sampleVelocityGrid(const float* pos, float rad, float clearance, float vmax, const float* vel,
                           const float* dvel, const float* target, float* nvel, const dtAvoidanceParams* params,
                           dtAvoidanceDebugData* debug = nullptr);
    int sampleVelocityAdaptive(const float* pos, float rad, float clearance, float vmax, const float* vel,
                               const float* dvel, const float* target, float* nvel, const dtAvoidanceParams* params,
                               dtAvoidanceDebugData* debug = nullptr);
    int getCircleCount() const { return m_ncircles; }
    int getSegmentCount() const { return m_nsegments; }

private:
    struct Circle
    {
        float p[3], vel[3], dvel[3];
        float rad;
        float dp[3], np[3];
    };
    struct Segment
    {
        float p[3], q[3];
        unsigned char wall;
        unsigned char touch;
    };
    void prepare(const float* pos, const float* dvel, float clearance);
    float processSample(const float* vcand, float cs, const float* pos, float rad, float clearance, const float* vel,
                        const float* dvel, const float* target, dtAvoidanceDebugData* debug);
    void freeArrays();

    dtAvoidanceParams m_params;
    float m_invHorizTime;
    float m_vmax;
    float m_invVmax;
    Circle* m_circles;
    int m_maxCircles, m_ncircles;
    Segment* m_segments;
    int m_maxSegments, m_nsegments;
};

class dtProximityGrid
{
public:
    dtProximityGrid();
    ~dtProximityGrid();
    dtProximityGrid(const dtProximityGrid&) = delete;
    dtProximityGrid& operator=(const dtProximityGrid&) = delete;

    bool init(int poolSize, float cellSize);
    void clear();
    // The crowd passes world x and z as the two axes, and as id the agent's place in the current
    // active list, not its slot.
    void addItem(unsigned short id, float minx, float miny, float maxx, float maxy);
    int queryItems(float x, float y, float radius, unsigned short* ids, int maxIds) const;
    int getItemCountAt(int x, int y) const;
    int getPoolUsed() const { return m_poolHead; }
    const int* getBounds() const { return m_bounds; }
    float getCellSize() const { return m_cellSize; }
    // Cells the last query read (for tests of the neighbour-cell choice).
    int getCellsRead() const { return m_cellsRead; }

private:
    struct Item
    {
        unsigned short id;
        short x, y;
        unsigned short next;
    };
    int readCell(int cx, int cy, unsigned short* out, int maxOut) const;
    unsigned int bucket(int x, int y) const;
    float m_cellSize, m_invCellSize;
    Item* m_pool;
    int m_poolHead, m_poolSize;
    unsigned short* m_buckets;
    int m_bucketsSize;
    int m_bounds[4];
    // mutable lets the const query functions update this counter.
    mutable int m_cellsRead;
};
