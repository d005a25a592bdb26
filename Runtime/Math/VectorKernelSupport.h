#pragma once
// Internals shared by the vector kernels and the engine's other hot loops: four-lane float helpers
// for the _NEON members, the scene's plane tests and the batches, eight- and four-lane index sums,
// three-float helpers for the scalar _VFP members, and stream helpers. Every load and store here
// works at any address and touches exactly the bytes it names.
//
// This is the one file that names SIMD intrinsics. Each four-lane operation has an SSE2 body (the
// x86_64 baseline) and a scalar body beside it, used where SSE2 is missing or the build asks for it
// (ZENTRO_SCALAR_KERNELS, the CMake option of the same name). Both compute every lane with the same
// single-precision operations in the same order, so their results are equal bit for bit.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Utilities/Prefetch.h"

#if defined(__SSE2__) && !defined(ZENTRO_SCALAR_KERNELS)
#define ZENTRO_SIMD_SSE2 1
#include <emmintrin.h>
#else
#define ZENTRO_SIMD_SSE2 0
#endif

namespace simd
{
#if ZENTRO_SIMD_SSE2
using float4 = __m128;

inline float4 Load4(const void* p) { return _mm_loadu_ps(static_cast<const float*>(p)); }
inline void Store4(void* p, float4 v) { _mm_storeu_ps(static_cast<float*>(p), v); }

// (x, y, z, 0) from exactly 12 bytes.
inline float4 Load3(const void* p)
{
    float z;
    std::memcpy(&z, static_cast<const uint8_t*>(p) + 8, sizeof(z));
    const float4 xy = _mm_loadl_pi(_mm_setzero_ps(), static_cast<const __m64*>(p));
    return _mm_movelh_ps(xy, _mm_set_ss(z));
}

// Lanes x, y, z to exactly 12 bytes.
inline void Store3(void* p, float4 v)
{
    _mm_storel_pi(static_cast<__m64*>(p), v);
    const float z = _mm_cvtss_f32(_mm_movehl_ps(v, v));
    std::memcpy(static_cast<uint8_t*>(p) + 8, &z, sizeof(z));
}

template <int kLane>
inline float4 Splat(float4 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

// Splat<kLane> by an integer shuffle, which leaves v in its register where the float shuffle
// overwrites it (so each spread of one v would first copy it): the same values.
template <int kLane>
inline float4 SpreadLane(float4 v)
{
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(kLane, kLane, kLane, kLane)));
}

inline float4 Splat(float s) { return _mm_set1_ps(s); }
inline float4 Add(float4 a, float4 b) { return _mm_add_ps(a, b); }
inline float4 Mul(float4 a, float4 b) { return _mm_mul_ps(a, b); }
// a + b * c, rounded twice like the scalar code it mirrors.
inline float4 MulAdd(float4 a, float4 b, float4 c) { return _mm_add_ps(a, _mm_mul_ps(b, c)); }

// Lanes x, y, z of v with lane w of keepW, bit for bit.
inline float4 WithW(float4 v, float4 keepW)
{
    const float4 zw = _mm_unpackhi_ps(v, keepW); // (v.z, keepW.z, v.w, keepW.w)
    return _mm_shuffle_ps(v, zw, _MM_SHUFFLE(3, 0, 1, 0));
}

// Whether any lane is below zero (a NaN lane is not).
inline bool AnyBelowZero(float4 v) { return _mm_movemask_ps(_mm_cmplt_ps(v, _mm_setzero_ps())) != 0; }

// A 16-bit value in every lane of an index sum.
using index8 = __m128i;
inline index8 SplatIndex(uint16_t value) { return _mm_set1_epi16(static_cast<int16_t>(value)); }
// Eight or four 16-bit indices from source, each plus the lanes of add (wrapping), to out.
inline void AddIndices8(uint16_t* out, const uint16_t* source, index8 add)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source)), add));
}
inline void AddIndices4(uint16_t* out, const uint16_t* source, index8 add)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                     _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source)), add));
}

// kBytes (8 or 16) raw bytes held in a register between a load and a store.
template <size_t kBytes>
struct Bytes
{
    static_assert(kBytes == 8 || kBytes == 16);
    __m128i value;
};
template <size_t kBytes>
inline Bytes<kBytes> LoadBytes(const void* p)
{
    if constexpr (kBytes == 8)
        return {_mm_loadl_epi64(static_cast<const __m128i*>(p))};
    else
        return {_mm_loadu_si128(static_cast<const __m128i*>(p))};
}
template <size_t kBytes>
inline void StoreBytes(void* p, Bytes<kBytes> bytes)
{
    if constexpr (kBytes == 8)
        _mm_storel_epi64(static_cast<__m128i*>(p), bytes.value);
    else
        _mm_storeu_si128(static_cast<__m128i*>(p), bytes.value);
}
#else
// The scalar bodies: one float (or index) at a time, each the operation its SSE2 body applies to
// that lane.
struct float4
{
    float lane[4];
};

inline float4 Load4(const void* p)
{
    float4 v;
    std::memcpy(v.lane, p, sizeof(v.lane));
    return v;
}
inline void Store4(void* p, float4 v) { std::memcpy(p, v.lane, sizeof(v.lane)); }

inline float4 Load3(const void* p)
{
    float4 v{};
    std::memcpy(v.lane, p, 3 * sizeof(float));
    return v;
}

inline void Store3(void* p, float4 v) { std::memcpy(p, v.lane, 3 * sizeof(float)); }

template <int kLane>
inline float4 Splat(float4 v)
{
    return {{v.lane[kLane], v.lane[kLane], v.lane[kLane], v.lane[kLane]}};
}

template <int kLane>
inline float4 SpreadLane(float4 v)
{
    return Splat<kLane>(v);
}

inline float4 Splat(float s) { return {{s, s, s, s}}; }
inline float4 Add(float4 a, float4 b)
{
    return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1], a.lane[2] + b.lane[2], a.lane[3] + b.lane[3]}};
}
inline float4 Mul(float4 a, float4 b)
{
    return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1], a.lane[2] * b.lane[2], a.lane[3] * b.lane[3]}};
}
// Rounded twice, like the SSE2 body: the files that use these helpers are compiled with
// -ffp-contract=off, without which a compiler targeting FMA fuses the two into one rounding (even
// across statements).
inline float4 MulAdd(float4 a, float4 b, float4 c)
{
    const float4 product = Mul(b, c);
    return Add(a, product);
}

inline float4 WithW(float4 v, float4 keepW) { return {{v.lane[0], v.lane[1], v.lane[2], keepW.lane[3]}}; }

inline bool AnyBelowZero(float4 v) { return v.lane[0] < 0.0f || v.lane[1] < 0.0f || v.lane[2] < 0.0f || v.lane[3] < 0.0f; }

using index8 = uint16_t;
inline index8 SplatIndex(uint16_t value) { return value; }
inline void AddIndices8(uint16_t* out, const uint16_t* source, index8 add)
{
    uint16_t sums[8];
    for (int i = 0; i < 8; ++i)
        sums[i] = static_cast<uint16_t>(source[i] + add);
    std::memcpy(out, sums, sizeof(sums));
}
inline void AddIndices4(uint16_t* out, const uint16_t* source, index8 add)
{
    uint16_t sums[4];
    for (int i = 0; i < 4; ++i)
        sums[i] = static_cast<uint16_t>(source[i] + add);
    std::memcpy(out, sums, sizeof(sums));
}

template <size_t kBytes>
struct Bytes
{
    static_assert(kBytes == 8 || kBytes == 16);
    uint8_t value[kBytes];
};
template <size_t kBytes>
inline Bytes<kBytes> LoadBytes(const void* p)
{
    Bytes<kBytes> bytes;
    std::memcpy(bytes.value, p, kBytes);
    return bytes;
}
template <size_t kBytes>
inline void StoreBytes(void* p, Bytes<kBytes> bytes)
{
    std::memcpy(p, bytes.value, kBytes);
}
#endif

// The four columns of a column-major 4x4 matrix.
struct Columns
{
    float4 c0, c1, c2, c3;
};

inline Columns LoadColumns(const float* m) { return {Load4(m), Load4(m + 4), Load4(m + 8), Load4(m + 12)}; }

inline void StoreColumns(float* m, const Columns& c)
{
    Store4(m, c.c0);
    Store4(m + 4, c.c1);
    Store4(m + 8, c.c2);
    Store4(m + 12, c.c3);
}

// M * (v.x, v.y, v.z, 1): columns 0-2 weighted by the lanes of v, plus column 3.
inline float4 TransformPoint(const Columns& m, float4 v)
{
    float4 r = Mul(m.c0, Splat<0>(v));
    r = MulAdd(r, m.c1, Splat<1>(v));
    r = MulAdd(r, m.c2, Splat<2>(v));
    return Add(r, m.c3);
}

// M * (v.x, v.y, v.z, 0).
inline float4 TransformVector(const Columns& m, float4 v)
{
    float4 r = Mul(m.c0, Splat<0>(v));
    r = MulAdd(r, m.c1, Splat<1>(v));
    return MulAdd(r, m.c2, Splat<2>(v));
}

// lhs * column: lhs's columns weighted by the column's four lanes.
inline float4 MultiplyColumn(const Columns& lhs, float4 column)
{
    float4 r = Mul(lhs.c0, Splat<0>(column));
    r = MulAdd(r, lhs.c1, Splat<1>(column));
    r = MulAdd(r, lhs.c2, Splat<2>(column));
    return MulAdd(r, lhs.c3, Splat<3>(column));
}

inline Columns Multiply(const Columns& lhs, const Columns& rhs)
{
    return {MultiplyColumn(lhs, rhs.c0), MultiplyColumn(lhs, rhs.c1), MultiplyColumn(lhs, rhs.c2),
            MultiplyColumn(lhs, rhs.c3)};
}

// Rows become columns.
inline Columns Transpose(Columns m)
{
#if ZENTRO_SIMD_SSE2
    _MM_TRANSPOSE4_PS(m.c0, m.c1, m.c2, m.c3);
    return m;
#else
    const float4* c[4] = {&m.c0, &m.c1, &m.c2, &m.c3};
    Columns t;
    float4* out[4] = {&t.c0, &t.c1, &t.c2, &t.c3};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out[column]->lane[row] = c[row]->lane[column];
    return t;
#endif
}

} // namespace simd

namespace scalar
{
struct Float3
{
    float x, y, z;
};

// One float at a time: a 12-byte copy of the whole struct makes the compiler move it through the
// stack in an 8-byte and a 4-byte part and reload the halves, so every vertex waited on its own
// stores.
inline float LoadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, sizeof(f));
    return f;
}

inline Float3 Load3(const void* p)
{
    const auto* bytes = static_cast<const uint8_t*>(p);
    return {LoadFloat(bytes), LoadFloat(bytes + 4), LoadFloat(bytes + 8)};
}

inline void Store3(void* p, const Float3& v)
{
    auto* bytes = static_cast<uint8_t*>(p);
    std::memcpy(bytes, &v.x, sizeof(float));
    std::memcpy(bytes + 4, &v.y, sizeof(float));
    std::memcpy(bytes + 8, &v.z, sizeof(float));
}

// m * (v, 1) and m * (v, 0) for a column-major 4x4 m, upper three rows, summed in column order
// like the four-lane members.
inline Float3 TransformPoint(const float* m, const Float3& v)
{
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]};
}

inline Float3 TransformVector(const float* m, const Float3& v)
{
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}
} // namespace scalar

namespace streams
{
// Whole vertices in [begin, end); a reversed or empty range, or a zero vertex size, has none.
inline size_t VertexCount(const void* begin, const void* end, size_t vertexSize)
{
    const uintptr_t b = reinterpret_cast<uintptr_t>(begin), e = reinterpret_cast<uintptr_t>(end);
    return e > b && vertexSize != 0 ? (e - b) / vertexSize : 0;
}

// How far ahead of the current vertex the input streams are prefetched.
constexpr uintptr_t kPrefetchAhead = 256;

// The address is formed as an integer: it may lie past the end of the stream, which prefetching
// tolerates but pointer arithmetic does not.
inline void PrefetchAhead(const uint8_t* p)
{
    PrefetchAddress(reinterpret_cast<uintptr_t>(p) + kPrefetchAhead);
}
} // namespace streams
