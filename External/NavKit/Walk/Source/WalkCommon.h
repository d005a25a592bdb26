#pragma once
// Result codes, allocation hooks and the x-z geometry shared by the navigation library.
#include <cstdint>
#include <cstddef>

typedef uint32_t dtResultCode;
typedef uint32_t dtPolyRef;

static const dtResultCode DT_FAILURE = 0x80000000u;
static const dtResultCode DT_SUCCESS = 0x40000000u;
static const dtResultCode DT_IN_PROGRESS = 0x20000000u;
static const dtResultCode DT_STATUS_DETAIL_MASK = 0x00ffffffu;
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

// Vectors are three floats; "2D" functions work in the horizontal x-z plane.
void dtVcopy(float* dst, const float* a);
void dtVset(float* dst, float x, float y, float z);
void dtVadd(float* dst, const float* a, const float* b);
void dtVsub(float* dst, const float* a, const float* b);
void dtVscale(float* dst, const float* a, float s);
void dtVmad(float* dst, const float* a, const float* b, float s); // a + b * s
void dtVlerp(float* dst, const float* a, const float* b, float t);
float dtVdot(const float* a, const float* b);
float dtVdot2D(const float* a, const float* b);
float dtVperp2D(const float* u, const float* v);
float dtVlen(const float* a);
float dtVlenSqr(const float* a);
float dtVdist(const float* a, const float* b);
float dtVdistSqr(const float* a, const float* b);
float dtVdist2D(const float* a, const float* b);
float dtVdist2DSqr(const float* a, const float* b);
// Scales to unit length; a zero vector stays zero (no NaN leaks into the callers).
void dtVnormalize(float* v);
bool dtVequal(const float* a, const float* b);
void dtVmin(float* mn, const float* v);
void dtVmax(float* mx, const float* v);
bool dtVisfinite(const float* v);

// Twice the signed area of (a, b, c) in x-z; positive for the winding the polygons use.
float dtTriArea2D(const float* a, const float* b, const float* c);
float dtDistancePtSegSqr2D(const float* pt, const float* p, const float* q, float& t);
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

template <class T> inline T dtMin(T a, T b) { return a < b ? a : b; }
template <class T> inline T dtMax(T a, T b) { return a > b ? a : b; }
template <class T> inline T dtClamp(T v, T mn, T mx) { return v < mn ? mn : (v > mx ? mx : v); }
template <class T> inline T dtSqr(T a) { return a * a; }
template <class T> inline void dtSwap(T& a, T& b) { T t = a; a = b; b = t; }
