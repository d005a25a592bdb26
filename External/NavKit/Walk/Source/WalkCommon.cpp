/*
 * Routes allocation through a replaceable pair of functions and does small vector, polygon, bounds
 * and bit calculations. Polygons are flat arrays of three floats per vertex, and the 2D tests use
 * x and z, with y as the height. The edge loops start with j on the last vertex and i on the
 * first, which covers the closing edge without a modulo. Only the allocation pair is state that
 * changes between calls.
 */
#include "External/NavKit/Walk/Source/WalkCommon.h"

#include <cmath>
#include <cstdlib>

namespace
{
void* DefaultAlloc(size_t size) { return std::malloc(size); }
void DefaultFree(void* ptr) { std::free(ptr); }
dtAllocFunction s_Alloc = DefaultAlloc;
dtFreeFunction s_Free = DefaultFree;
}

// Each null argument restores its own default. A block must be freed by the partner of the
// function that allocated it, so change the pair only while no block is outstanding.
void dtAllocSetCustom(dtAllocFunction allocFn, dtFreeFunction freeFn)
{
    s_Alloc = allocFn ? allocFn : DefaultAlloc;
    s_Free = freeFn ? freeFn : DefaultFree;
}

void* dtAlloc(size_t size) { return s_Alloc(size); }

void dtFree(void* ptr)
{
    // A custom free function is thus not called with null.
    if (ptr)
        s_Free(ptr);
}

void dtVnormalize(float* v)
{
    const float len = dtVlen(v);
    // A zero vector stays as it is; dividing by its length would fill it with non-finite values.
    if (len <= 0.0f)
        return;
    dtVscale(v, v, 1.0f / len);
}

bool dtVequal(const float* a, const float* b)
{
    // Squared to match dtVdistSqr, which saves the root: points less than 1/16384 (about 0.00006)
    // apart are equal.
    static const float thr = dtSqr(1.0f / 16384.0f);
    return dtVdistSqr(a, b) < thr;
}

void dtVmin(float* mn, const float* v) { for (int i = 0; i < 3; ++i) mn[i] = dtMin(mn[i], v[i]); }
void dtVmax(float* mx, const float* v) { for (int i = 0; i < 3; ++i) mx[i] = dtMax(mx[i], v[i]); }
bool dtVisfinite(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Holds for convex polygons of one winding only, as a single negative area means outside. A point
// on an edge counts as inside.
bool dtPointInPolygon(const float* pt, const float* verts, int nverts)
{
    for (int i = 0, j = nverts - 1; i < nverts; j = i++)
        if (dtTriArea2D(&verts[j * 3], &verts[i * 3], pt) < 0.0f)
            return false;
    return true;
}

// Counts edge crossings, so concave polygons work too. ed and et need room for nverts values;
// entry j belongs to the edge that starts at vertex j.
bool dtDistancePtPolyEdgesSqr(const float* pt, const float* verts, int nverts, float* ed, float* et)
{
    bool inside = false;
    for (int i = 0, j = nverts - 1; i < nverts; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        // The first test skips edges level in z, so the division below it is not by zero, and
        // counts a vertex shared by two edges consistently.
        if (((vi[2] > pt[2]) != (vj[2] > pt[2])) &&
            (pt[0] < (vj[0] - vi[0]) * (pt[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
        ed[j] = dtDistancePtSegSqr2D(pt, vj, vi, et[j]);
    }
    return inside;
}

// Clips the segment against each edge of a convex polygon. From (-2, 2) to (6, 2) through the
// square (0, 0), (0, 4), (4, 4), (4, 0) it gives tmin 0.25 on edge 0 and tmax 0.75 on edge 2.
// segMin stays -1 when the segment starts inside, segMax when it ends inside.
bool dtIntersectSegmentPoly2D(const float* p0, const float* p1, const float* verts, int nverts,
                              float& tmin, float& tmax, int& segMin, int& segMax)
{
    static const float EPS = 1e-8f;
    tmin = 0.0f;
    tmax = 1.0f;
    segMin = -1;
    segMax = -1;
    float dir[3];
    dtVsub(dir, p1, p0);
    for (int i = 0, j = nverts - 1; i < nverts; j = i++)
    {
        float edge[3], diff[3];
        dtVsub(edge, &verts[i * 3], &verts[j * 3]);
        dtVsub(diff, p0, &verts[j * 3]);
        const float n = dtVperp2D(edge, diff);
        const float d = dtVperp2D(dir, edge);
        if (std::fabs(d) < EPS)
        {
            // Parallel to this edge: outside it means no hit at all.
            if (n < 0.0f)
                return false;
            continue;
        }
        const float t = n / d;
        // A negative d means the segment enters across this edge, so the latest entry is kept;
        // otherwise it leaves, and the earliest exit is kept.
        if (d < 0.0f)
        {
            if (t > tmin) { tmin = t; segMin = j; }
            if (tmin > tmax) return false;
        }
        else
        {
            if (t < tmax) { tmax = t; segMax = j; }
            if (tmax < tmin) return false;
        }
    }
    return true;
}

// Treats both segments as endless lines: s and t may lie outside 0 to 1, which the caller has to
// check. They are not written when the lines are nearly parallel.
bool dtIntersectSegSeg2D(const float* ap, const float* aq, const float* bp, const float* bq, float& s, float& t)
{
    float u[3], v[3], w[3];
    dtVsub(u, aq, ap);
    dtVsub(v, bq, bp);
    dtVsub(w, ap, bp);
    const float d = dtVperp2D(u, v);
    if (std::fabs(d) < 1e-6f)
        return false;
    s = dtVperp2D(v, w) / d;
    t = dtVperp2D(u, w) / d;
    return true;
}

bool dtClosestHeightPointTriangle(const float* p, const float* a, const float* b, const float* c, float& h)
{
    float v0[3], v1[3], v2[3];
    dtVsub(v0, c, a);
    dtVsub(v1, b, a);
    dtVsub(v2, p, a);
    const float dot00 = dtVdot2D(v0, v0), dot01 = dtVdot2D(v0, v1), dot02 = dtVdot2D(v0, v2);
    const float dot11 = dtVdot2D(v1, v1), dot12 = dtVdot2D(v1, v2);
    const float denom = dot00 * dot11 - dot01 * dot01;
    // Zero when the triangle has no area seen from above.
    if (denom == 0.0f)
        return false;
    const float inv = 1.0f / denom;
    const float u = (dot11 * dot02 - dot01 * dot12) * inv;
    const float v = (dot00 * dot12 - dot01 * dot02) * inv;
    static const float EPS = 1e-4f;
    if (u >= -EPS && v >= -EPS && (u + v) <= 1 + EPS)
    {
        // u weighs c and v weighs b: with heights a 0, b 4, c 2 and u 0.5, v 0.25 the result is 1
        // + 1 = 2.
        h = a[1] + v0[1] * u + v1[1] * v;
        return true;
    }
    return false;
}

namespace
{
void ProjectPoly(const float* axis, const float* poly, int npoly, float& rmin, float& rmax)
{
    // Starts from the first vertex, so npoly must be at least 1.
    rmin = rmax = dtVdot2D(axis, &poly[0]);
    for (int i = 1; i < npoly; ++i)
    {
        const float d = dtVdot2D(axis, &poly[i * 3]);
        rmin = dtMin(rmin, d);
        rmax = dtMax(rmax, d);
    }
}

bool OverlapRange(float amin, float amax, float bmin, float bmax, float eps)
{
    // Ranges that merely touch count as apart: with amin and bmax both 1, 1.0001 > 1 holds.
    return !((amin + eps) > bmax || (amax - eps) < bmin);
}

bool SeparatedByEdges(const float* polya, int npolya, const float* polyb, int npolyb)
{
    static const float eps = 1e-4f;
    for (int i = 0, j = npolya - 1; i < npolya; j = i++)
    {
        const float* va = &polya[j * 3];
        const float* vb = &polya[i * 3];
        // Perpendicular to the edge but not of unit length, so eps applies to projections scaled
        // by the edge's length.
        const float n[3] = {vb[2] - va[2], 0, -(vb[0] - va[0])};
        float amin, amax, bmin, bmax;
        ProjectPoly(n, polya, npolya, amin, amax);
        ProjectPoly(n, polyb, npolyb, bmin, bmax);
        if (!OverlapRange(amin, amax, bmin, bmax, eps))
            return true;
    }
    return false;
}
}

// Convex polygons are apart exactly when an edge normal of either one separates them, so both sets
// of edges are tried.
bool dtOverlapPolyPoly2D(const float* polya, int npolya, const float* polyb, int npolyb)
{
    return !SeparatedByEdges(polya, npolya, polyb, npolyb) && !SeparatedByEdges(polyb, npolyb, polya, npolya);
}

bool dtOverlapQuantBounds(const unsigned short* amin, const unsigned short* amax,
                          const unsigned short* bmin, const unsigned short* bmax)
{
    return !(amin[0] > bmax[0] || amax[0] < bmin[0] || amin[1] > bmax[1] || amax[1] < bmin[1] ||
             amin[2] > bmax[2] || amax[2] < bmin[2]);
}

// Touching boxes overlap here, unlike touching polygons in dtOverlapPolyPoly2D.
bool dtOverlapBounds(const float* amin, const float* amax, const float* bmin, const float* bmax)
{
    return !(amin[0] > bmax[0] || amax[0] < bmin[0] || amin[1] > bmax[1] || amax[1] < bmin[1] ||
             amin[2] > bmax[2] || amax[2] < bmin[2]);
}

unsigned int dtNextPow2(unsigned int v)
{
    if (v == 0)
        return 1;
    // Keeps powers of two unchanged: 8 becomes 7, then 8 again, while 5 becomes 4, fills to 7 and
    // gives 8. Above 2^31 the result wraps to 0.
    v--;
    v |= v >> 1; v |= v >> 2; v |= v >> 4; v |= v >> 8; v |= v >> 16;
    return v + 1;
}

// Rounds down: 10 gives 3. Both 0 and 1 give 0.
unsigned int dtIlog2(unsigned int v)
{
    unsigned int r = 0;
    while (v >>= 1)
        ++r;
    return r;
}
