/*
 * Transforms strided vertices by a matrix and writes them tightly packed, carrying extra 32-bit
 * words through unchanged. Two templates do the work, one with four-lane helpers and one with
 * scalar floats, and macros at the end wrap each combination in a function with C linkage. An
 * output vertex is position, normal, extra words, tangent, leaving out what the combination lacks;
 * with normals, tangents and two words it takes 12 + 12 + 8 + 16 = 48 bytes. The position range
 * alone fixes the vertex count, and the input streams all advance by the same stride.
 */
#include "Runtime/Math/VertexTransformKernels.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Math/VectorKernelSupport.h"

namespace
{
// Used as a template argument, so the channel tests are settled at compile time. The macros below
// paste k in front of the channel name, so the enumerators must keep matching the function names.
enum ChannelSet
{
    kXYZ,   // position
    kXYZN,  // position, normal
    kXYZNT, // position, normal, tangent
};

// Loads all inputs of a vertex before its first store. A store may still reach 4 bytes beyond the
// current field, so output must not run into unread input: with kXYZ, no words and a 12-byte
// stride, writing in place would overwrite the next x before it is loaded.
template <int kChannels, int kWords>
void TransformSimd(const void* inBegin, const void* inEnd, const void* extraBegin, const Matrix4x4f* matrix,
                   void* outBegin, size_t inStride, const void* tangentBegin)
{
    constexpr bool kNormals = kChannels != kXYZ;
    constexpr bool kTangents = kChannels == kXYZNT;
    // A partial vertex at the end is ignored: 100 bytes at stride 32 give 3 vertices.
    const size_t count = streams::VertexCount(inBegin, inEnd, inStride);
    // Read before the loop, so the matrix must be readable even when there are no vertices.
    const simd::Columns m = simd::LoadColumns(matrix->m_Data);
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    const uint8_t* extra = static_cast<const uint8_t*>(extraBegin);
    const uint8_t* tangentIn = static_cast<const uint8_t*>(tangentBegin);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    for (size_t i = 0; i < count; ++i)
    {
        streams::PrefetchAhead(in);
        // With a normal after it, the position is read as 16 bytes; the extra lane is not used.
        const simd::float4 position = kNormals ? simd::Load4(in) : simd::Load3(in);
        [[maybe_unused]] simd::float4 normal, tangent;
        // The normal follows the position directly and is read as exactly 12 bytes, so it may end
        // the input buffer.
        if constexpr (kNormals)
            normal = simd::Load3(in + 12);
        if constexpr (kTangents)
            tangent = simd::Load4(tangentIn);
        // An array needs at least one element, hence the size of 1 when there are no words.
        [[maybe_unused]] uint32_t words[kWords > 0 ? kWords : 1];
        // With no words extra is never read, so its value does not matter.
        if constexpr (kWords > 0)
            std::memcpy(words, extra, 4 * kWords);

        // A 16-byte store spills 4 bytes into the next output field, which is written right after;
        // only the last field of the last vertex is stored exactly.
        const simd::float4 p = simd::TransformPoint(m, position);
        // Three kXYZ vertices without words fill 36 bytes. The first two 16-byte stores end at
        // bytes 16 and 28, and the last writes 12 bytes from 24; a full store there would end at
        // 40.
        if (kNormals || kWords > 0 || i + 1 < count)
            simd::Store4(out, p);
        else
            simd::Store3(out, p);
        out += 12;
        if constexpr (kNormals)
        {
            // Translation is left out, and the result is neither renormalised nor given a separate
            // normal matrix, so scale in the matrix carries into the normal.
            const simd::float4 n = simd::TransformVector(m, normal);
            if (kTangents || kWords > 0 || i + 1 < count)
                simd::Store4(out, n);
            else
                simd::Store3(out, n);
            out += 12;
        }
        if constexpr (kWords > 0)
        {
            std::memcpy(out, words, 4 * kWords);
            out += 4 * kWords;
        }
        if constexpr (kTangents)
        {
            // The tangent is a full 16 bytes and the last field, so this store is exact even for
            // the last vertex. w keeps its input bits instead of the transformed lane.
            simd::Store4(out, simd::WithW(simd::TransformVector(m, tangent), tangent));
            out += 16;
            tangentIn += inStride;
        }
        in += inStride;
        // Advancing only when there are words avoids arithmetic on a pointer that may be null.
        if constexpr (kWords > 0)
            extra += inStride;
    }
}

// Produces the same layout as TransformSimd, but each load and store covers exactly its field, so
// the last vertex needs no special case. Fields are read and written in turn, so a later field is
// read after earlier ones have been stored.
template <int kChannels, int kWords>
void TransformScalar(const void* inBegin, const void* inEnd, const void* extraBegin, const Matrix4x4f* matrix,
                     void* outBegin, size_t inStride, const void* tangentBegin)
{
    constexpr bool kNormals = kChannels != kXYZ;
    constexpr bool kTangents = kChannels == kXYZNT;
    const size_t count = streams::VertexCount(inBegin, inEnd, inStride);
    // A local copy: the byte-wise output stores could alias the matrix and force reloads.
    float m[16];
    std::memcpy(m, matrix->m_Data, sizeof(m));
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    const uint8_t* extra = static_cast<const uint8_t*>(extraBegin);
    const uint8_t* tangentIn = static_cast<const uint8_t*>(tangentBegin);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    for (size_t i = 0; i < count; ++i)
    {
        streams::PrefetchAhead(in);
        scalar::Store3(out, scalar::TransformPoint(m, scalar::Load3(in)));
        out += 12;
        if constexpr (kNormals)
        {
            scalar::Store3(out, scalar::TransformVector(m, scalar::Load3(in + 12)));
            out += 12;
        }
        if constexpr (kWords > 0)
        {
            // Copied as raw bytes, so packed colours or integers survive unchanged.
            std::memcpy(out, extra, 4 * kWords);
            out += 4 * kWords;
            extra += inStride;
        }
        if constexpr (kTangents)
        {
            // w is copied as bytes, never through a float register.
            scalar::Store3(out, scalar::TransformVector(m, scalar::Load3(tangentIn)));
            std::memcpy(out + 12, tangentIn + 12, 4);
            out += 16;
            tangentIn += inStride;
        }
        in += inStride;
    }
}
} // namespace

// Defines both variants for a layout without tangents. They pass null for the tangent stream,
// which these instantiations neither read nor advance. The _NEON name selects the four-lane
// template, whichever instruction set backs its helpers.
#define ZENTRO_TRANSFORM_PAIR(channels, words)                                                                  \
    void s_TransformVertices_Strided_##channels##_##words##_NEON(                                                \
        const void* in, const void* inEnd, const void* extra, const Matrix4x4f* matrix, void* out, size_t inStride) \
    {                                                                                                           \
        TransformSimd<k##channels, words>(in, inEnd, extra, matrix, out, inStride, nullptr);                    \
    }                                                                                                           \
    void s_TransformVertices_Strided_##channels##_##words##_VFP(                                                 \
        const void* in, const void* inEnd, const void* extra, const Matrix4x4f* matrix, void* out, size_t inStride) \
    {                                                                                                           \
        TransformScalar<k##channels, words>(in, inEnd, extra, matrix, out, inStride, nullptr);                  \
    }

// Kept separate because these functions take one more parameter, the tangent stream, which is
// stepped by inStride like the others.
#define ZENTRO_TRANSFORM_PAIR_T(words)                                                                          \
    void s_TransformVertices_Strided_XYZNT_##words##_NEON(const void* in, const void* inEnd, const void* extra, \
                                                          const Matrix4x4f* matrix, void* out, size_t inStride, \
                                                          const void* tangentIn)                                \
    {                                                                                                           \
        TransformSimd<kXYZNT, words>(in, inEnd, extra, matrix, out, inStride, tangentIn);                       \
    }                                                                                                           \
    void s_TransformVertices_Strided_XYZNT_##words##_VFP(const void* in, const void* inEnd, const void* extra,  \
                                                         const Matrix4x4f* matrix, void* out, size_t inStride,  \
                                                         const void* tangentIn)                                 \
    {                                                                                                           \
        TransformScalar<kXYZNT, words>(in, inEnd, extra, matrix, out, inStride, tangentIn);                     \
    }

extern "C" {
// C linkage rules out overloading, so each layout and word count from 0 to 5 has its own name. The
// word counts must be literals, since they become both template arguments and part of the function
// names.
ZENTRO_TRANSFORM_PAIR(XYZ, 0) ZENTRO_TRANSFORM_PAIR(XYZ, 1) ZENTRO_TRANSFORM_PAIR(XYZ, 2)
ZENTRO_TRANSFORM_PAIR(XYZ, 3) ZENTRO_TRANSFORM_PAIR(XYZ, 4) ZENTRO_TRANSFORM_PAIR(XYZ, 5)
ZENTRO_TRANSFORM_PAIR(XYZN, 0) ZENTRO_TRANSFORM_PAIR(XYZN, 1) ZENTRO_TRANSFORM_PAIR(XYZN, 2)
ZENTRO_TRANSFORM_PAIR(XYZN, 3) ZENTRO_TRANSFORM_PAIR(XYZN, 4) ZENTRO_TRANSFORM_PAIR(XYZN, 5)
ZENTRO_TRANSFORM_PAIR_T(0) ZENTRO_TRANSFORM_PAIR_T(1) ZENTRO_TRANSFORM_PAIR_T(2)
ZENTRO_TRANSFORM_PAIR_T(3) ZENTRO_TRANSFORM_PAIR_T(4) ZENTRO_TRANSFORM_PAIR_T(5)
} // extern "C"
