/*
 * Supplies the result bits, allocation entry points and x-z plane arithmetic that the mesh, the
 * node pool and the queries are written in. A result joins a state bit at the top of the word with
 * detail bits in the low 24, so one return value can report both success and a truncated output.
 * The geometry helpers work on bare float triples and keep no state. Distances are often compared
 * squared, which spares the root until a caller needs the real length.
 */
#pragma once
// Result codes, allocation hooks and the x-z geometry shared by the navigation library.
#include <cmath>
#include <cstddef>
#include <cstdint>

typedef uint32_t dtResultCode;
typedef uint32_t dtPolyRef;

static const dtResultCode DT_FAILURE = 0x80000000u;
static const dtResultCode DT_SUCCESS = 0x40000000u;
static const dtResultCode DT_IN_PROGRESS = 0x20000000u;
static const dtResultCode DT_STATUS_DETAIL_MASK = 0x00ffffffu;
// Details are separate bits, so several can be joined to one state: DT_SUCCESS |
// DT_BUFFER_TOO_SMALL is 0x40000010, which dtStatusSucceed still accepts. Comparing a result with
// == DT_SUCCESS would miss it.
static const dtResultCode DT_OUT_OF_MEMORY = 0x04;
static const dtResultCode DT_INVALID_PARAM = 0x08;
static const dtResultCode DT_BUFFER_TOO_SMALL = 0x10;
static const dtResultCode DT_OUT_OF_NODES = 0x20;
static const dtResultCode DT_PARTIAL_RESULT = 0x40;

inline bool dtStatusSucceed(dtResultCode s) { return (s & DT_SUCCESS) != 0; }
inline bool dtStatusFailed(dtResultCode s) { return (s & DT_FAILURE) != 0; }
inline bool dtStatusInProgress(dtResultCode s) { return (s & DT_IN_PROGRESS) != 0; }
inline bool dtStatusDetail(dtResultCode s, dtResultCode d) { return (s & d) != 0; }

// Every allocation of the library goes through these two hooks; the engine installs its own.
typedef void* (*dtAllocFunction)(size_t size);
typedef void (*dtFreeFunction)(void* ptr);
void dtAllocSetCustom(dtAllocFunction allocFn, dtFreeFunction freeFn);
void* dtAlloc(size_t size);
void dtFree(void* ptr); // null is ignored

static const float DT_FLT_MAX = 3.402823466e+38f;

template <class T> inline T dtMin(T a, T b) { return a < b ? a : b; }
template <class T> inline T dtMax(T a, T b) { return a > b ? a : b; }
// Both compares are false for a NaN, so it passes through unclamped.
template <class T> inline T dtClamp(T v, T mn, T mx) { return v < mn ? mn : (v > mx ? mx : v); }
template <class T> inline T dtSqr(T a) { return a * a; }
template <class T> inline void dtSwap(T& a, T& b) { T t = a; a = b; b = t; }

// Vectors are three floats; "2D" functions work in the horizontal x-z plane. The small ones are
// inline: the searches call them per polygon and per link, where a call costs more than the sum.
inline void dtVcopy(float* d, const float* a) { d[0] = a[0]; d[1] = a[1]; d[2] = a[2]; }
inline void dtVset(float* d, float x, float y, float z) { d[0] = x; d[1] = y; d[2] = z; }
inline void dtVadd(float* d, const float* a, const float* b)
{
    d[0] = a[0] + b[0]; d[1] = a[1] + b[1]; d[2] = a[2] + b[2];
}
inline void dtVsub(float* d, const float* a, const float* b)
{
    d[0] = a[0] - b[0]; d[1] = a[1] - b[1]; d[2] = a[2] - b[2];
}
inline void dtVscale(float* d, const float* a, float s) { d[0] = a[0] * s; d[1] = a[1] * s; d[2] = a[2] * s; }
inline void dtVmad(float* d, const float* a, const float* b, float s) // a + b * s
{
    d[0] = a[0] + b[0] * s; d[1] = a[1] + b[1] * s; d[2] = a[2] + b[2] * s;
}
// t is not clamped, so values outside 0..1 extrapolate. At t = 1 rounding can leave the result
// slightly off b. Each component reads its own index alone, so d may be the same vector as a or b.
inline void dtVlerp(float* d, const float* a, const float* b, float t)
{
    d[0] = a[0] + (b[0] - a[0]) * t; d[1] = a[1] + (b[1] - a[1]) * t; d[2] = a[2] + (b[2] - a[2]) * t;
}
inline float dtVdot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float dtVdot2D(const float* a, const float* b) { return a[0] * b[0] + a[2] * b[2]; }
// With u = b - a and v = c - a this gives the same number as dtTriArea2D(a, b, c).
inline float dtVperp2D(const float* u, const float* v) { return u[2] * v[0] - u[0] * v[2]; }
inline float dtVlenSqr(const float* a) { return dtVdot(a, a); }
inline float dtVlen(const float* a) { return std::sqrt(dtVlenSqr(a)); }
inline float dtVdistSqr(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return dx * dx + dy * dy + dz * dz;
}
inline float dtVdist(const float* a, const float* b) { return std::sqrt(dtVdistSqr(a, b)); }
inline float dtVdist2DSqr(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    return dx * dx + dz * dz;
}
inline float dtVdist2D(const float* a, const float* b) { return std::sqrt(dtVdist2DSqr(a, b)); }
// Scales to unit length; a zero vector stays zero (no NaN leaks into the callers).
void dtVnormalize(float* v);
bool dtVequal(const float* a, const float* b);
void dtVmin(float* mn, const float* v);
void dtVmax(float* mx, const float* v);
bool dtVisfinite(const float* v);

// Twice the signed area of (a, b, c) in x-z; positive for the winding the polygons use.
inline float dtTriArea2D(const float* a, const float* b, const float* c)
{
    // For a = (0,0), b = (0,1), c = (1,0) as x-z pairs this is 1 * 1 - 0 * 0 = 1, twice the area
    // of 0.5. Swapping b and c gives -1; the funnel in straightPath tells left from right by this
    // sign.
    const float abx = b[0] - a[0], abz = b[2] - a[2];
    const float acx = c[0] - a[0], acz = c[2] - a[2];
    return acx * abz - abx * acz;
}
// Projects pt on the segment, limits t to its ends and returns the squared distance there, with t
// handed back so that callers can interpolate the point. For p = (0,0), q = (4,0), pt = (5,3) in
// x-z, t is 20 / 16 = 1.25, held to 1, and the result is 1 + 9 = 10.
inline float dtDistancePtSegSqr2D(const float* pt, const float* p, const float* q, float& t)
{
    const float pqx = q[0] - p[0], pqz = q[2] - p[2];
    float dx = pt[0] - p[0], dz = pt[2] - p[2];
    const float d = pqx * pqx + pqz * pqz;
    t = pqx * dx + pqz * dz;
    // A segment of zero length has no direction to project on; t = 0 then measures the distance to
    // p instead of dividing by zero.
    if (d > 0.0f)
        t /= d;
    else
        t = 0.0f;
    t = dtClamp(t, 0.0f, 1.0f);
    dx = p[0] + t * pqx - pt[0];
    dz = p[2] + t * pqz - pt[2];
    return dx * dx + dz * dz;
}
bool dtPointInPolygon(const float* pt, const float* verts, int nverts);
bool dtDistancePtPolyEdgesSqr(const float* pt, const float* verts, int nverts, float* ed, float* et);
bool dtIntersectSegmentPoly2D(const float* p0, const float* p1, const float* verts, int nverts,
                              float& tmin, float& tmax, int& segMin, int& segMax);
bool dtIntersectSegSeg2D(const float* ap, const float* aq, const float* bp, const float* bq,
                         float& s, float& t);
bool dtClosestHeightPointTriangle(const float* p, const float* a, const float* b, const float* c, float& h);
bool dtOverlapPolyPoly2D(const float* polya, int npolya, const float* polyb, int npolyb);
bool dtOverlapQuantBounds(const unsigned short* amin, const unsigned short* amax,
                          const unsigned short* bmin, const unsigned short* bmax);
bool dtOverlapBounds(const float* amin, const float* amax, const float* bmin, const float* bmax);
unsigned int dtNextPow2(unsigned int v);
unsigned int dtIlog2(unsigned int v);
