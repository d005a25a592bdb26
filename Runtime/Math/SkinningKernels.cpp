/*
 * Skins packed vertex streams on the CPU, moving each vertex by one bone matrix or a weighted
 * blend of several. SkinLayout gives the byte offsets at compile time, the influence type selects
 * the BlendSimd or BlendScalar overload, and SkinSimd or SkinScalar walks the stream using both.
 * The macros at the end turn these templates into exported functions, a four-lane and a scalar one
 * for each combination of influence type and layout. Bone indices must be valid for the bones
 * array, as they are used directly.
 */
#include "Runtime/Math/SkinningKernels.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Math/VectorKernelSupport.h"

namespace
{
// Byte offsets of one packed skinned vertex: position, [normal], words, [tangent].
template <bool kNormals, int kWords, bool kTangents>
struct SkinLayout
{
    // Follows the three position floats; used only when kNormals is set.
    static constexpr size_t kNormal = 12;
    // Without normals the copied words move up into the place directly after the position.
    static constexpr size_t kWordsAt = kNormals ? 24 : 12;
    static constexpr size_t kTangent = kWordsAt + 4 * kWords;
    // With normals, four words and tangents, the words start at 24, the tangent at 24 + 16 = 40,
    // and the vertex takes 56 bytes.
    static constexpr size_t kSize = kTangent + (kTangents ? 16 : 0);
};

// Ties the computed sizes to the strides promised in the header, so a changed offset stops the
// build instead of misreading vertex streams.
static_assert(SkinLayout<true, 2, false>::kSize == 32 && SkinLayout<true, 4, false>::kSize == 40);
static_assert(SkinLayout<false, 2, false>::kSize == 20 && SkinLayout<false, 4, false>::kSize == 28);
static_assert(SkinLayout<true, 2, true>::kSize == 48 && SkinLayout<true, 4, true>::kSize == 56);

// ---- four-lane members ----

inline simd::Columns BlendSimd(const Matrix4x4f* bones, int32_t index)
{
    // A single bone carries no weight, so its matrix is used as it is.
    return simd::LoadColumns(bones[index].m_Data);
}

inline simd::Columns BlendSimd(const Matrix4x4f* bones, const BoneInfluence2& influence)
{
    const simd::Columns b0 = simd::LoadColumns(bones[influence.boneIndex[0]].m_Data);
    const simd::Columns b1 = simd::LoadColumns(bones[influence.boneIndex[1]].m_Data);
    // Translations are blended along with the axes: weights 0.75 and 0.25 on bones moved by 0 and
    // 4 along X give a move of 1. Weights that do not add up to 1 also scale the result.
    const simd::float4 w0 = simd::Splat(influence.weight[0]), w1 = simd::Splat(influence.weight[1]);
    return {simd::MulAdd(simd::Mul(b0.c0, w0), b1.c0, w1), simd::MulAdd(simd::Mul(b0.c1, w0), b1.c1, w1),
            simd::MulAdd(simd::Mul(b0.c2, w0), b1.c2, w1), simd::MulAdd(simd::Mul(b0.c3, w0), b1.c3, w1)};
}

inline simd::Columns BlendSimd(const Matrix4x4f* bones, const BoneInfluence& influence)
{
    simd::Columns m = simd::LoadColumns(bones[influence.boneIndex[0]].m_Data);
    const simd::float4 w0 = simd::Splat(influence.weight[0]);
    // The first bone is multiplied in directly, so the loop below adds only the other three.
    m = {simd::Mul(m.c0, w0), simd::Mul(m.c1, w0), simd::Mul(m.c2, w0), simd::Mul(m.c3, w0)};
    // All four matrices are loaded whatever their weights, so a slot with weight 0 still needs a
    // valid index.
    for (int k = 1; k < 4; ++k)
    {
        const simd::Columns b = simd::LoadColumns(bones[influence.boneIndex[k]].m_Data);
        const simd::float4 w = simd::Splat(influence.weight[k]);
        m = {simd::MulAdd(m.c0, b.c0, w), simd::MulAdd(m.c1, b.c1, w), simd::MulAdd(m.c2, b.c2, w),
             simd::MulAdd(m.c3, b.c3, w)};
    }
    return m;
}

template <typename Influence, bool kNormals, int kWords, bool kTangents>
void SkinSimd(const Matrix4x4f* bones, const void* inBegin, const void* inEnd, const Influence* influences,
              void* outBegin)
{
    using Layout = SkinLayout<kNormals, kWords, kTangents>;
    const size_t count = streams::VertexCount(inBegin, inEnd, Layout::kSize);
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    for (size_t i = 0; i < count; ++i, in += Layout::kSize, out += Layout::kSize)
    {
        streams::PrefetchAhead(in);
        // Influence records advance in step with the vertices, one for each, and are not part of
        // the vertex stream.
        const simd::Columns m = BlendSimd(bones, influences[i]);

        // Every field is followed by another inside the vertex, so 16-byte reads of the position
        // and normal stay in it; the extra lane is never used. All reads come before the first
        // write, which lets in and out be the same buffer.
        const simd::float4 position = simd::Load4(in);
        // Declared for every layout because the branches that fill them must share them with the
        // stores below; some layouts leave one or both unused.
        [[maybe_unused]] simd::float4 normal, tangent;
        if constexpr (kNormals)
            normal = simd::Load4(in + Layout::kNormal);
        // Moved as raw bytes and never as numbers, so every bit pattern survives.
        const auto words = simd::LoadBytes<4 * kWords>(in + Layout::kWordsAt);
        if constexpr (kTangents)
            tangent = simd::Load4(in + Layout::kTangent);

        // 16-byte stores of the position and normal spill 4 bytes into the next field of the same
        // vertex, which is written right after.
        simd::Store4(out, simd::TransformPoint(m, position));
        // The order of the stores matters: the position covers bytes 0 to 15 and the normal 12 to
        // 27, so each later field has to overwrite the spill of the one before it.
        if constexpr (kNormals)
            simd::Store4(out + Layout::kNormal, simd::TransformVector(m, normal));
        simd::StoreBytes(out + Layout::kWordsAt, words);
        // The tangent is last and fills its 16 bytes exactly, so nothing spills into the next
        // vertex, which is still unread input when in and out are the same buffer. WithW puts the
        // input w back after the transform.
        if constexpr (kTangents)
            simd::Store4(out + Layout::kTangent, simd::WithW(simd::TransformVector(m, tangent), tangent));
    }
}

// ---- scalar members ----

struct BlendedMatrix
{
    // Wraps the array so that the BlendScalar overloads can return it by value.
    float m[16];
};

inline BlendedMatrix BlendScalar(const Matrix4x4f* bones, int32_t index)
{
    BlendedMatrix r;
    // Copied rather than referenced so that the one-bone case returns the same type as the blends
    // and SkinScalar needs only one body.
    std::memcpy(r.m, bones[index].m_Data, sizeof(r.m));
    return r;
}

inline BlendedMatrix BlendScalar(const Matrix4x4f* bones, const BoneInfluence2& influence)
{
    const float* b0 = bones[influence.boneIndex[0]].m_Data;
    const float* b1 = bones[influence.boneIndex[1]].m_Data;
    const float w0 = influence.weight[0], w1 = influence.weight[1];
    BlendedMatrix r;
    // Includes the bottom row, which stays (0, 0, 0, 1) for affine bones when the weights add up
    // to 1.
    for (int e = 0; e < 16; ++e)
        r.m[e] = b0[e] * w0 + b1[e] * w1;
    return r;
}

inline BlendedMatrix BlendScalar(const Matrix4x4f* bones, const BoneInfluence& influence)
{
    const float* b[4];
    for (int k = 0; k < 4; ++k)
        b[k] = bones[influence.boneIndex[k]].m_Data;
    const float* w = influence.weight;
    BlendedMatrix r;
    // Adds the bones in the order 0 to 3, as the loop in BlendSimd does.
    for (int e = 0; e < 16; ++e)
        r.m[e] = b[0][e] * w[0] + b[1][e] * w[1] + b[2][e] * w[2] + b[3][e] * w[3];
    return r;
}

template <typename Influence, bool kNormals, int kWords, bool kTangents>
void SkinScalar(const Matrix4x4f* bones, const void* inBegin, const void* inEnd, const Influence* influences,
                void* outBegin)
{
    using Layout = SkinLayout<kNormals, kWords, kTangents>;
    const size_t count = streams::VertexCount(inBegin, inEnd, Layout::kSize);
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    for (size_t i = 0; i < count; ++i, in += Layout::kSize, out += Layout::kSize)
    {
        streams::PrefetchAhead(in);
        const BlendedMatrix blended = BlendScalar(bones, influences[i]);
        const float* m = blended.m;

        // All reads come before the first write, which lets in and out be the same buffer.
        const scalar::Float3 position = scalar::Load3(in);
        [[maybe_unused]] scalar::Float3 normal, tangent;
        if constexpr (kNormals)
            normal = scalar::Load3(in + Layout::kNormal);
        // Copied with memcpy because the stream is only a byte pointer, and reading it through a
        // uint32_t pointer would break aliasing rules.
        uint32_t words[kWords];
        std::memcpy(words, in + Layout::kWordsAt, sizeof(words));
        // Held as an integer so that the sign value is carried over without any float operation.
        [[maybe_unused]] uint32_t tangentW;
        if constexpr (kTangents)
        {
            tangent = scalar::Load3(in + Layout::kTangent);
            std::memcpy(&tangentW, in + Layout::kTangent + 12, 4);
        }

        scalar::Store3(out, scalar::TransformPoint(m, position));
        if constexpr (kNormals)
            scalar::Store3(out + Layout::kNormal, scalar::TransformVector(m, normal));
        std::memcpy(out + Layout::kWordsAt, words, sizeof(words));
        if constexpr (kTangents)
        {
            scalar::Store3(out + Layout::kTangent, scalar::TransformVector(m, tangent));
            std::memcpy(out + Layout::kTangent + 12, &tangentW, 4);
        }
    }
}
} // namespace

// Defines both builds of one member with the same template arguments, so the two read and write
// the same layout. Note that inEnd comes before influences here, as in the header.
#define ZENTRO_SKIN_MEMBER(name, Influence, normals, words, tangents)                                               \
    void name##_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd, const Influence* influences,        \
                     void* out)                                                                                     \
    {                                                                                                               \
        SkinSimd<Influence, normals, words, tangents>(bones, in, inEnd, influences, out);                           \
    }                                                                                                               \
    void name##_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd, const Influence* influences,         \
                    void* out)                                                                                      \
    {                                                                                                               \
        SkinScalar<Influence, normals, words, tangents>(bones, in, inEnd, influences, out);                         \
    }

// Six layouts with two builds each make 12 functions per influence type. The flags must agree with
// the name suffix, because the suffix is all that tells a caller which stride to use.
#define ZENTRO_SKIN_FAMILY(prefix, Influence)                                                                       \
    ZENTRO_SKIN_MEMBER(prefix, Influence, true, 2, false)                                                           \
    ZENTRO_SKIN_MEMBER(prefix##_Copy4Ints, Influence, true, 4, false)                                               \
    ZENTRO_SKIN_MEMBER(prefix##_NoNormals, Influence, false, 2, false)                                              \
    ZENTRO_SKIN_MEMBER(prefix##_NoNormals_Copy4Ints, Influence, false, 4, false)                                    \
    ZENTRO_SKIN_MEMBER(prefix##_Tangents, Influence, true, 2, true)                                                 \
    ZENTRO_SKIN_MEMBER(prefix##_Tangents_Copy4Ints, Influence, true, 4, true)

extern "C" {
// The three families give 36 functions. Templates cannot have C linkage, so they stay outside this
// block and only the wrappers are defined in it.
ZENTRO_SKIN_FAMILY(s_SkinVertices, int32_t)
ZENTRO_SKIN_FAMILY(s_SkinVertices2Bones, BoneInfluence2)
ZENTRO_SKIN_FAMILY(s_SkinVertices4Bones, BoneInfluence)
} // extern "C"
