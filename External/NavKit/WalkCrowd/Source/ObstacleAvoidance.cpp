/*
 * Picks a velocity for an agent by scoring candidates against nearby circles and segments, and
 * finds neighbours with a hashed grid. For the sampler, obstacles are added after reset, then one
 * of the two sampling methods calls prepare, copies the parameters into m_params and runs
 * processSample on each candidate within the speed limit; the lowest penalty wins. Scores can be
 * recorded in a debug object, which is normalised at the end. The grid works independently of
 * this: clear it, add items by their boxes, then query around a point. All geometry tests are
 * horizontal, on x and z.
 */
#include "External/NavKit/WalkCrowd/Source/ObstacleAvoidance.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{
const float DT_PI = 3.14159265f;

// Solves for the times at which the centre distance equals r0 + r1, with v as the velocity of the
// first circle relative to the second. For radii of 0.5, a distance of 5 and a speed of 2 straight
// at it, a is 4, b is 10 and c is 24, so contact lasts from 2 to 3 seconds. Both times are
// negative if the contact lies in the past, which the caller has to sort out.
bool SweepCircleCircle(const float* c0, float r0, const float* v, const float* c1, float r1, float& tmin, float& tmax)
{
    static const float EPS = 0.0001f;
    float s[3];
    dtVsub(s, c1, c0);
    const float r = r0 + r1;
    const float c = dtVdot2D(s, s) - r * r;
    const float a = dtVdot2D(v, v);
    if (a < EPS)
        return false; // not moving relative to each other
    const float b = dtVdot2D(v, s);
    const float d = b * b - a * c;
    if (d < 0.0f)
        return false;
    const float rd = std::sqrt(d);
    tmin = (b - rd) / a;
    tmax = (b + rd) / a;
    return true;
}

// With a velocity as u, t is in seconds, and only hits within the first second are reported.
// Parallel lines count as a miss, which also keeps the division by d valid.
bool IsectRaySeg(const float* ap, const float* u, const float* bp, const float* bq, float& t)
{
    float v[3], w[3];
    dtVsub(v, bq, bp);
    dtVsub(w, ap, bp);
    const float d = dtVperp2D(u, v);
    if (std::fabs(d) < 1e-6f)
        return false;
    const float inv = 1.0f / d;
    t = dtVperp2D(v, w) * inv;
    if (t < 0 || t > 1)
        return false;
    const float s = dtVperp2D(u, w) * inv;
    if (s < 0 || s > 1)
        return false;
    return true;
}

// The smaller root s of |pos + s * vc - end|^2 = w^2 (horizontal), when it lies in 0..1.
bool RayCircle(const float* pos, const float* vc, const float* end, float w, float& t)
{
    float m[3];
    dtVsub(m, pos, end);
    const float a = dtVdot2D(vc, vc);
    const float b = dtVdot2D(m, vc);
    const float c = dtVdot2D(m, m) - w * w;
    const float disc = b * b - a * c;
    if (a <= 0.0f || disc < 0.0f)
        return false;
    // A start inside the circle makes the smaller root negative, so it counts as no hit.
    const float s = (-b - std::sqrt(disc)) / a;
    if (s < 0.0f || s > 1.0f)
        return false;
    t = s;
    return true;
}

// Tests the path against the segment widened by w: first the long side facing the agent, then the
// round ends. For a wall on the x axis, w of 0.5, an agent at z 3 and a velocity of -5 along z,
// the side shifts to z 0.5 and is hit at 2.5 / 5 = 0.5.
bool ThickSegmentHit(const float* pos, const float* vc, const float* p, const float* q, float w, float& htmin)
{
    float tseg;
    // An agent already within w gets no hit here. processSample handles such walls through the
    // touch flag, which prepare sets for everything within clearance plus 0.01.
    if (dtDistancePtSegSqr2D(pos, p, q, tseg) < w * w)
        return false;
    float edge[3];
    dtVsub(edge, q, p);
    float n[3] = {-edge[2], 0, edge[0]};
    dtVnormalize(n);
    float toAgent[3];
    dtVsub(toAgent, pos, p);
    const float lineDist = dtVdot2D(n, toAgent);
    // Within w of the line but not of the segment, the agent is beyond one of the ends, so only
    // the round ends can be hit.
    if (std::fabs(lineDist) > w)
    {
        const float sign = lineDist > 0 ? 1.0f : -1.0f;
        float mp[3], mq[3];
        dtVmad(mp, p, n, sign * w);
        dtVmad(mq, q, n, sign * w);
        if (IsectRaySeg(pos, vc, mp, mq, htmin))
            return true;
    }
    if (dtVdot2D(vc, vc) < 0.001f)
        return false;
    const bool pNearer = dtVdist2DSqr(pos, p) <= dtVdist2DSqr(pos, q);
    const float* e0 = pNearer ? p : q;
    const float* e1 = pNearer ? q : p;
    if (RayCircle(pos, vc, e0, w, htmin))
        return true;
    return RayCircle(pos, vc, e1, w, htmin);
}
}

// The arrays run in parallel, with one entry per sample and three floats per velocity. The extra
// byte keeps the allocation size above zero when maxSamples is 0. If one allocation fails, the
// capacity drops to 0 and addSample stores nothing.
dtAvoidanceDebugData::dtAvoidanceDebugData(int maxSamples) : m_nsamples(0), m_maxSamples(dtMax(0, maxSamples))
{
    const size_t n = (size_t)m_maxSamples;
    m_vel = (float*)dtAlloc(sizeof(float) * 3 * n + 1);
    m_ssize = (float*)dtAlloc(sizeof(float) * n + 1);
    m_pen = (float*)dtAlloc(sizeof(float) * n + 1);
    m_vpen = (float*)dtAlloc(sizeof(float) * n + 1);
    m_vcpen = (float*)dtAlloc(sizeof(float) * n + 1);
    m_spen = (float*)dtAlloc(sizeof(float) * n + 1);
    m_tpen = (float*)dtAlloc(sizeof(float) * n + 1);
    if (!m_vel || !m_ssize || !m_pen || !m_vpen || !m_vcpen || !m_spen || !m_tpen)
        m_maxSamples = 0;
}

dtAvoidanceDebugData::~dtAvoidanceDebugData()
{
    dtFree(m_vel); dtFree(m_ssize); dtFree(m_pen); dtFree(m_vpen); dtFree(m_vcpen); dtFree(m_spen); dtFree(m_tpen);
}

void dtAvoidanceDebugData::addSample(const float* vel, float ssize, float pen, float vpen, float vcpen, float spen, float tpen)
{
    if (m_nsamples >= m_maxSamples)
        return;
    dtVcopy(&m_vel[m_nsamples * 3], vel);
    m_ssize[m_nsamples] = ssize;
    m_pen[m_nsamples] = pen;
    m_vpen[m_nsamples] = vpen;
    m_vcpen[m_nsamples] = vcpen;
    m_spen[m_nsamples] = spen;
    m_tpen[m_nsamples] = tpen;
    m_nsamples++;
}

// Maps each penalty array to 0..1 on its own, so 2, 3, 6 becomes 0, 0.25, 1. The raw values are
// lost and the arrays can no longer be compared by size.
void dtAvoidanceDebugData::normalizeSamples()
{
    for (float* arr : {m_pen, m_vpen, m_vcpen, m_spen, m_tpen})
    {
        if (!m_nsamples)
            return;
        float mn = arr[0], mx = arr[0];
        for (int i = 1; i < m_nsamples; ++i)
            mn = dtMin(mn, arr[i]), mx = dtMax(mx, arr[i]);
        const float range = mx - mn;
        // With nearly equal values the scale stays 1, which avoids dividing by almost zero and
        // leaves them all close to 0.
        const float s = range > 0.001f ? 1.0f / range : 1.0f;
        for (int i = 0; i < m_nsamples; ++i)
            arr[i] = dtClamp((arr[i] - mn) * s, 0.0f, 1.0f);
    }
}

dtAvoidanceSampler::dtAvoidanceSampler()
    : m_invHorizTime(0), m_vmax(0), m_invVmax(0), m_circles(nullptr), m_maxCircles(0), m_ncircles(0),
      m_segments(nullptr), m_maxSegments(0), m_nsegments(0)
{
    std::memset(&m_params, 0, sizeof(m_params));
}

dtAvoidanceSampler::~dtAvoidanceSampler() { freeArrays(); }

void dtAvoidanceSampler::freeArrays()
{
    dtFree(m_circles);
    dtFree(m_segments);
    m_circles = nullptr;
    m_segments = nullptr;
    m_maxCircles = m_maxSegments = 0;
    m_ncircles = m_nsegments = 0;
}

// Drops earlier obstacles and buffers. At least one element is allocated, so a capacity of 0 still
// succeeds, but the stored limit stays 0 and nothing can be added.
bool dtAvoidanceSampler::init(int maxCircles, int maxSegments)
{
    freeArrays();
    m_circles = (Circle*)dtAlloc(sizeof(Circle) * (size_t)dtMax(1, maxCircles));
    m_segments = (Segment*)dtAlloc(sizeof(Segment) * (size_t)dtMax(1, maxSegments));
    if (!m_circles || !m_segments)
    {
        freeArrays();
        return false;
    }
    m_maxCircles = maxCircles;
    m_maxSegments = maxSegments;
    return true;
}

void dtAvoidanceSampler::reset()
{
    m_ncircles = 0;
    m_nsegments = 0;
}

// Obstacles beyond the capacity are dropped silently, so the order of adding decides which ones
// count. The directions dp and np are filled in later by prepare.
void dtAvoidanceSampler::addCircle(const float* pos, float rad, const float* vel, const float* dvel)
{
    if (m_ncircles >= m_maxCircles)
        return;
    Circle& c = m_circles[m_ncircles++];
    dtVcopy(c.p, pos);
    c.rad = rad;
    dtVcopy(c.vel, vel);
    dtVcopy(c.dvel, dvel);
}

void dtAvoidanceSampler::addSegment(const float* p, const float* q, unsigned char wall)
{
    if (m_nsegments >= m_maxSegments)
        return;
    Segment& s = m_segments[m_nsegments++];
    dtVcopy(s.p, p);
    dtVcopy(s.q, q);
    s.wall = wall;
    s.touch = 0;
}

// Computes what depends on the agent but not on the candidate, once per sampling call, so it has
// to run after the obstacles are added and before processSample.
void dtAvoidanceSampler::prepare(const float* pos, const float* dvel, float clearance)
{
    for (int i = 0; i < m_ncircles; ++i)
    {
        Circle& c = m_circles[i];
        dtVsub(c.dp, c.p, pos);
        if (dtVlenSqr(c.dp) < 0.00001f)
            c.dp[0] = 1.0f; // on top of each other: any fixed direction
        dtVnormalize(c.dp);
        float dv[3];
        dtVsub(dv, c.dvel, dvel);
        // np points to the side towards which the obstacle wants to drift relative to the agent,
        // and processSample makes passing on that side cost more. In a head-on meeting the cross
        // product is about 0 and the first case applies; as dp is opposite for the two agents, so
        // is np, and they turn out to different sides.
        if (dv[0] * c.dp[2] - c.dp[0] * dv[2] < 0.01f)
            dtVset(c.np, -c.dp[2], 0, c.dp[0]);
        else
            dtVset(c.np, c.dp[2], 0, -c.dp[0]);
    }
    for (int i = 0; i < m_nsegments; ++i)
    {
        Segment& s = m_segments[i];
        float t;
        s.touch = dtDistancePtSegSqr2D(pos, s.p, s.q, t) < dtSqr(clearance + 0.01f);
    }
}

// Returns the weighted sum of the penalties for one candidate; lower is better. tmin holds the
// earliest collision time and starts at the time horizon, so later collisions have no effect.
float dtAvoidanceSampler::processSample(const float* vcand, float cs, const float* pos, float rad, float clearance,
                                        const float* vel, const float* dvel, const float* target,
                                        dtAvoidanceDebugData* debug)
{
    float tmin = m_params.horizTime;
    float side = 0;
    int nside = 0;
    for (int i = 0; i < m_ncircles; ++i)
    {
        const Circle& c = m_circles[i];
        float vab[3];
        // The candidate counts twice and the current velocity is taken off, as if the other agent
        // did half of the avoiding. For two agents closing head-on at 1 each, keeping speed 1
        // gives a relative speed of 2, while stopping gives 0 rather than 1.
        dtVscale(vab, vcand, 2);
        dtVsub(vab, vab, vel);
        dtVsub(vab, vab, c.vel);
        // Grows with motion towards the obstacle and to its np side. With products of 1 along dp
        // and 0.25 along np, the terms are 1 and 0.5, and the smaller one is added.
        side += dtClamp(dtMin(dtVdot2D(c.dp, vab) * 0.5f + 0.5f, dtVdot2D(c.np, vab) * 2), 0.0f, 1.0f);
        nside++;
        float htmin = 0, htmax = 0;
        if (!SweepCircleCircle(pos, rad, vab, c.p, c.rad, htmin, htmax))
            continue;
        // Contact began in the past and is still going on. Half the elapsed time is used as the
        // hit time, so -0.4 becomes 0.2.
        if (htmin < 0.0f && htmax > 0.0f)
            htmin = -htmin * 0.5f; // overlapping: steer out soon
        if (htmin >= 0.0f && htmin < tmin)
            tmin = htmin;
    }
    for (int i = 0; i < m_nsegments; ++i)
    {
        const Segment& s = m_segments[i];
        float htmin = 0;
        if (s.touch)
        {
            float sdir[3], snorm[3];
            dtVsub(sdir, s.q, s.p);
            // The normal depends on the order of p and q and has to point away from the agent's
            // side. For p at the origin and q at x 1 it is +z, so candidates towards -z are free
            // and others, standing still included, hit at time 0.
            dtVset(snorm, -sdir[2], 0, sdir[0]);
            if (dtVdot2D(snorm, vcand) < 0.0f)
                continue; // moving away from the wall it touches
            htmin = 0.0f;
        }
        else if (clearance > 0.0f && s.wall)
        {
            if (!ThickSegmentHit(pos, vcand, s.p, s.q, clearance, htmin))
                continue;
        }
        else if (!IsectRaySeg(pos, vcand, s.p, s.q, htmin))
            continue;
        // Segments weigh less than circles: a hit after 0.5 seconds counts as one after 1 second.
        htmin *= 2.0f;
        if (htmin < tmin)
            tmin = htmin;
    }
    if (nside)
        side /= nside;
    const float vpen = m_params.weightDesVel * (dtVdist2D(vcand, dvel) * m_invVmax);
    const float vcpen = m_params.weightCurVel * (dtVdist2D(vcand, vel) * m_invVmax);
    const float spen = m_params.weightSide * side;
    // An immediate hit gives 1 / 0.1 = 10 times the weight, and none within the horizon gives 1 /
    // 1.1, about 0.91 times.
    const float tpen = m_params.weightToi * (1.0f / (0.1f + tmin * m_invHorizTime));
    float gpen = 0.0f;
    const float m = std::sqrt(dtVdot2D(dvel, dvel));
    if (m_params.weightGoal > 0.0f && m > 0.001f)
    {
        const float th = m_params.horizTime;
        const float h = dtVdist2D(pos, target);
        // The goal term applies only if the target is further away than the desired speed covers
        // within the horizon.
        if (h > m * th)
        {
            float ahead[3];
            dtVmad(ahead, pos, vcand, th);
            const float u = dtVdist2D(ahead, target);
            // Sets effort plus remaining travel time against the ideal trip. With a desired speed
            // of 2, a horizon of 2.5 and a target 10 away, heading straight there at 2 gives (5 +
            // 5) / 10 = 1 times the weight, while standing still gives (2.5 + 10) / 10 = 1.25
            // times.
            gpen = (th * (dtVdot2D(vcand, vcand) / (m * m) + 1) + u / m * 2) * m_params.weightGoal / (2 * h / m);
        }
    }
    const float penalty = vpen + vcpen + spen + tpen + gpen;
    if (debug)
        debug->addSample(vcand, cs, penalty, vpen, vcpen, spen, tpen);
    return penalty;
}

// Scores a square grid of velocities centred on the desired velocity times velBias. Returns the
// number of candidates scored; if there are none, nvel is zero.
int dtAvoidanceSampler::sampleVelocityGrid(const float* pos, float rad, float clearance, float vmax, const float* vel,
                                           const float* dvel, const float* target, float* nvel,
                                           const dtAvoidanceParams* params, dtAvoidanceDebugData* debug)
{
    prepare(pos, dvel, clearance);
    std::memcpy(&m_params, params, sizeof(dtAvoidanceParams));
    m_invHorizTime = m_params.horizTime > 0.0f ? 1.0f / m_params.horizTime : 0.0f;
    m_vmax = vmax;
    m_invVmax = vmax > 0.0f ? 1.0f / vmax : 0.0f;
    dtVset(nvel, 0, 0, 0);
    if (debug)
        debug->reset();
    const int g = m_params.gridSize;
    // A smaller grid has no spacing, and a size of 1 would divide by zero below.
    if (g < 2)
        return 0;
    const float cvx = dvel[0] * m_params.velBias, cvz = dvel[2] * m_params.velBias;
    // With a vmax of 2, a bias of 0.5 and 5 points per side, the spacing is 0.5 and the grid
    // reaches 1 to each side of its centre.
    const float cs = vmax * 2 * (1 - m_params.velBias) / (float)(g - 1);
    const float half = (g - 1) * cs * 0.5f;
    float minPenalty = DT_FLT_MAX;
    int ns = 0;
    for (int y = 0; y < g; ++y)
    {
        for (int x = 0; x < g; ++x)
        {
            const float vcand[3] = {cvx + x * cs - half, 0.0f, cvz + y * cs - half};
            // Cuts the corners of the square that exceed the top speed, with half a cell of
            // tolerance.
            if (dtSqr(vcand[0]) + dtSqr(vcand[2]) > dtSqr(vmax + cs / 2))
                continue;
            const float penalty = processSample(vcand, cs, pos, rad, clearance, vel, dvel, target, debug);
            ns++;
            if (penalty < minPenalty)
            {
                minPenalty = penalty;
                dtVcopy(nvel, vcand);
            }
        }
    }
    if (debug)
        debug->normalizeSamples();
    return ns;
}

// Scores a ring pattern around a centre, moves the centre to the best candidate and repeats with
// half the radius, adaptiveDepth times. With a vmax of 2 and a bias of 0.5 the radii are 1, 0.5,
// 0.25 and so on. A depth of 0 returns the biased desired velocity unscored.
int dtAvoidanceSampler::sampleVelocityAdaptive(const float* pos, float rad, float clearance, float vmax,
                                               const float* vel, const float* dvel, const float* target, float* nvel,
                                               const dtAvoidanceParams* params, dtAvoidanceDebugData* debug)
{
    prepare(pos, dvel, clearance);
    std::memcpy(&m_params, params, sizeof(dtAvoidanceParams));
    m_invHorizTime = m_params.horizTime > 0.0f ? 1.0f / m_params.horizTime : 0.0f;
    m_vmax = vmax;
    m_invVmax = vmax > 0.0f ? 1.0f / vmax : 0.0f;
    dtVset(nvel, 0, 0, 0);
    if (debug)
        debug->reset();
    static const int MAX_PATTERN_DIVS = 32;
    static const int MAX_PATTERN_RINGS = 4;
    float pat[(MAX_PATTERN_DIVS * MAX_PATTERN_RINGS + 1) * 2];
    int npat = 0;
    // The clamps keep the pattern within pat, which holds the centre and up to 4 rings of 32
    // points.
    const int ndivs = dtClamp<int>(m_params.adaptiveDivs, 1, MAX_PATTERN_DIVS);
    const int nrings = dtClamp<int>(m_params.adaptiveRings, 1, MAX_PATTERN_RINGS);
    const int depth = m_params.adaptiveDepth;
    const float da = (1.0f / ndivs) * DT_PI * 2;
    const float dang = std::atan2(dvel[2], dvel[0]);
    pat[npat * 2 + 0] = 0;
    pat[npat * 2 + 1] = 0;
    npat++;
    for (int j = 0; j < nrings; ++j)
    {
        const float r = (float)(nrings - j) / (float)nrings;
        // The pattern is aligned with the desired direction, and every second ring is turned by
        // half a step so that its points fall between those of its neighbours.
        float a = dang + (j & 1) * 0.5f * da;
        for (int i = 0; i < ndivs; ++i)
        {
            pat[npat * 2 + 0] = std::cos(a) * r;
            pat[npat * 2 + 1] = std::sin(a) * r;
            npat++;
            a += da;
        }
    }
    float cr = vmax * (1.0f - m_params.velBias);
    float res[3] = {dvel[0] * m_params.velBias, 0, dvel[2] * m_params.velBias};
    int ns = 0;
    for (int k = 0; k < depth; ++k)
    {
        float minPenalty = DT_FLT_MAX;
        // Stays zero if each candidate of this round is over the speed limit, and the next round
        // then centres on standing still.
        float bvel[3] = {0, 0, 0};
        for (int i = 0; i < npat; ++i)
        {
            const float vcand[3] = {res[0] + pat[i * 2 + 0] * cr, 0, res[2] + pat[i * 2 + 1] * cr};
            if (dtSqr(vcand[0]) + dtSqr(vcand[2]) > dtSqr(vmax + 0.001f))
                continue;
            const float penalty = processSample(vcand, cr / 10, pos, rad, clearance, vel, dvel, target, debug);
            ns++;
            if (penalty < minPenalty)
            {
                minPenalty = penalty;
                dtVcopy(bvel, vcand);
            }
        }
        dtVcopy(res, bvel);
        cr *= 0.5f;
    }
    dtVcopy(nvel, res);
    if (debug)
        debug->normalizeSamples();
    return ns;
}

dtProximityGrid::dtProximityGrid()
    : m_cellSize(0), m_invCellSize(0), m_pool(nullptr), m_poolHead(0), m_poolSize(0), m_buckets(nullptr),
      m_bucketsSize(0), m_cellsRead(0)
{
    m_bounds[0] = m_bounds[1] = m_bounds[2] = m_bounds[3] = 0;
}

dtProximityGrid::~dtProximityGrid()
{
    dtFree(m_buckets);
    dtFree(m_pool);
}

bool dtProximityGrid::init(int poolSize, float cellSize)
{
    // Pool indices are unsigned short and 0xffff marks the end of a chain, so the pool must stay
    // smaller than that. Rejected arguments leave an existing grid untouched.
    if (poolSize <= 0 || poolSize >= 0xffff || cellSize <= 0.0f)
        return false;
    dtFree(m_buckets);
    dtFree(m_pool);
    m_cellSize = cellSize;
    m_invCellSize = 1.0f / cellSize;
    // A power of two lets bucket() reduce its hash with a bit mask.
    m_bucketsSize = (int)dtNextPow2((unsigned int)poolSize);
    m_buckets = (unsigned short*)dtAlloc(sizeof(unsigned short) * (size_t)m_bucketsSize);
    m_poolSize = poolSize;
    m_poolHead = 0;
    m_pool = (Item*)dtAlloc(sizeof(Item) * (size_t)m_poolSize);
    if (!m_buckets || !m_pool)
        return false;
    clear();
    return true;
}

void dtProximityGrid::clear()
{
    // Filling with 0xff bytes sets each bucket to 0xffff, the empty mark. Pool items need no
    // clearing, since no chain leads to them any more.
    if (m_buckets)
        std::memset(m_buckets, 0xff, sizeof(unsigned short) * (size_t)m_bucketsSize);
    m_poolHead = 0;
    // The bounds start inverted, so the first item added sets all four.
    m_bounds[0] = 0xffff;
    m_bounds[1] = 0xffff;
    m_bounds[2] = -0xffff;
    m_bounds[3] = -0xffff;
}

// Different cells can share a bucket, so readers must compare the cell coordinates of each item.
// The unsigned casts make negative cells wrap in a defined way.
unsigned int dtProximityGrid::bucket(int x, int y) const
{
    const unsigned int h1 = 73856093u, h2 = 19349663u;
    return ((unsigned int)x * h1 ^ (unsigned int)y * h2) & (unsigned int)(m_bucketsSize - 1);
}

// Stores the id once for each cell its box touches, so a box over 2 by 2 cells takes four pool
// items. Cell coordinates are kept as short and must fit that range to be found again.
void dtProximityGrid::addItem(unsigned short id, float minx, float miny, float maxx, float maxy)
{
    // floor rounds negative positions down, so -0.5 cells lands in cell -1 and not in cell 0 as a
    // plain cast would have it.
    const int iminx = (int)std::floor(minx * m_invCellSize);
    const int iminy = (int)std::floor(miny * m_invCellSize);
    const int imaxx = (int)std::floor(maxx * m_invCellSize);
    const int imaxy = (int)std::floor(maxy * m_invCellSize);
    m_bounds[0] = dtMin(m_bounds[0], iminx);
    m_bounds[1] = dtMin(m_bounds[1], iminy);
    m_bounds[2] = dtMax(m_bounds[2], imaxx);
    m_bounds[3] = dtMax(m_bounds[3], imaxy);
    for (int y = iminy; y <= imaxy; ++y)
    {
        for (int x = iminx; x <= imaxx; ++x)
        {
            if (m_poolHead >= m_poolSize)
                return; // a full pool drops further items
            const unsigned int h = bucket(x, y);
            const unsigned short idx = (unsigned short)m_poolHead++;
            Item& item = m_pool[idx];
            item.x = (short)x;
            item.y = (short)y;
            item.id = id;
            // New items go to the head of the chain, so a cell returns the latest ones first.
            item.next = m_buckets[h];
            m_buckets[h] = idx;
        }
    }
}

int dtProximityGrid::readCell(int cx, int cy, unsigned short* out, int maxOut) const
{
    m_cellsRead++;
    int n = 0;
    unsigned short idx = m_buckets[bucket(cx, cy)];
    while (idx != 0xffff && n < maxOut)
    {
        const Item& item = m_pool[idx];
        if ((int)item.x == cx && (int)item.y == cy)
            out[n++] = item.id;
        idx = item.next;
    }
    return n;
}

int dtProximityGrid::getItemCountAt(int x, int y) const
{
    int n = 0;
    unsigned short idx = m_buckets[bucket(x, y)];
    while (idx != 0xffff)
    {
        const Item& item = m_pool[idx];
        if ((int)item.x == x && (int)item.y == y)
            n++;
        idx = item.next;
    }
    return n;
}

// Reads the cell of the point and at most three neighbours, on the sides the radius reaches. This
// covers the query area for a radius of up to half a cell. The ids are candidates by cell; their
// distance isn't tested.
int dtProximityGrid::queryItems(float x, float y, float radius, unsigned short* ids, int maxIds) const
{
    m_cellsRead = 0;
    if (!m_buckets || maxIds <= 0)
        return 0;
    const int cx = (int)std::floor(x * m_invCellSize);
    const int cy = (int)std::floor(y * m_invCellSize);
    // Needs no duplicate check, because one addItem call puts its id into a cell only once.
    int n = readCell(cx, cy, ids, maxIds);
    if (n >= maxIds)
        return n;
    const float a = x - m_cellSize * (float)cx;
    const float b = y - m_cellSize * (float)cy;
    const float half = m_cellSize * 0.5f;
    int dx = 0, dy = 0;
    // With a cell size of 2, x at 5.7 and a radius of 0.5, the cell is 2 and the offset 1.7, which
    // is over 1.5 and in the upper half, so the neighbour at +1 is read.
    if (!(radius < a && a < m_cellSize - radius))
        dx = a < half ? -1 : 1;
    if (!(radius < b && b < m_cellSize - radius))
        dy = b < half ? -1 : 1;
    int extra[3][2];
    int nextra = 0;
    if (dx && !dy)
        extra[nextra][0] = cx + dx, extra[nextra++][1] = cy;
    else if (dy && !dx)
        extra[nextra][0] = cx, extra[nextra++][1] = cy + dy;
    else if (dx && dy)
    {
        // The neighbour across the nearer edge comes first and the diagonal one last, which
        // matters when maxIds cuts the result short.
        if (std::fabs(a - half) >= std::fabs(b - half))
        {
            extra[nextra][0] = cx + dx, extra[nextra++][1] = cy;
            extra[nextra][0] = cx, extra[nextra++][1] = cy + dy;
        }
        else
        {
            extra[nextra][0] = cx, extra[nextra++][1] = cy + dy;
            extra[nextra][0] = cx + dx, extra[nextra++][1] = cy;
        }
        extra[nextra][0] = cx + dx, extra[nextra++][1] = cy + dy;
    }
    // Items of a neighbouring cell gather in a temporary buffer: on the stack when small.
    unsigned short stackBuf[999];
    unsigned short* tmp = (size_t)maxIds * sizeof(unsigned short) <= 1999 ? stackBuf
                                                                          : (unsigned short*)dtAlloc(sizeof(unsigned short) * (size_t)maxIds);
    // Without the buffer the result is limited to the ids of the centre cell.
    if (!tmp)
        return n;
    for (int e = 0; e < nextra && n < maxIds; ++e)
    {
        const int got = readCell(extra[e][0], extra[e][1], tmp, maxIds);
        for (int i = 0; i < got && n < maxIds; ++i)
        {
            bool dup = false;
            // An item whose box spans several cells turns up in each of them, but is returned
            // once.
            for (int k = 0; k < n; ++k)
                if (ids[k] == tmp[i]) { dup = true; break; }
            if (!dup)
                ids[n++] = tmp[i];
        }
    }
    if (tmp != stackBuf)
        dtFree(tmp);
    return n;
}
