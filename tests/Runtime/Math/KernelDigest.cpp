// Runs every math kernel over one fixed battery of inputs and prints a line per kernel: its name
// and a 64-bit FNV-1a digest of every byte it wrote. The program is built against the math library
// with the kernels' SSE2 bodies and again with their scalar bodies (and, where the build machine
// has FMA, with the scalar bodies compiled for it); kernel_digests_agree.py compares the lines,
// since both bodies promise the same results bit for bit.
//
// The inputs span the float range the engine meets and more: wide exponents, signed zeros,
// subnormals, infinities and NaNs (whose payloads x86 propagates by operand order, so a body that
// reorders an operation shows here), vertex counts around the four-lane blocks, odd strides and
// unaligned buffers.

#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Math/SkinningKernels.h"
#include "Runtime/Math/VertexTransformKernels.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{
struct Digest
{
    uint64_t value = 1469598103934665603ull;
    void Add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
    // Four-byte floats from data on, every NaN taken as one value: IEEE leaves a NaN's payload to
    // the operand order, which a compiler may swap in a + b as it pleases. A tail shorter than a
    // float goes in as bytes.
    void AddFloats(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        size_t i = 0;
        for (; i + 4 <= size; i += 4)
        {
            float f;
            std::memcpy(&f, bytes + i, sizeof(f));
            if (std::isnan(f))
                f = std::numeric_limits<float>::quiet_NaN();
            Add(&f, sizeof(f));
        }
        Add(bytes + i, size - i);
    }
};

// A deterministic source of floats: mostly finite values with exponents from 2^-30 to 2^30, and
// now and then one of the values where rounding and propagation rules differ.
class Values
{
public:
    uint32_t NextBits()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return m_State;
    }
    float Next()
    {
        const uint32_t bits = NextBits();
        switch (bits % 64)
        {
        case 0: return 0.0f;
        case 1: return -0.0f;
        case 2: return std::numeric_limits<float>::infinity();
        case 3: return -std::numeric_limits<float>::infinity();
        case 4: return std::numeric_limits<float>::denorm_min() * float(1 + (bits >> 8) % 1000);
        case 5: return std::numeric_limits<float>::max();
        case 6:
        {
            // A quiet NaN with a payload of its own, so that which operand's NaN survives shows.
            const uint32_t nan = 0x7fc00000u | ((bits >> 6) & 0x3fffffu) | (bits & 0x80000000u);
            float f;
            std::memcpy(&f, &nan, sizeof(f));
            return f;
        }
        default: break;
        }
        const float mantissa = 1.0f + float((bits >> 8) & 0xffffu) / 65536.0f;
        const int exponent = int((bits >> 24) % 61) - 30;
        return std::ldexp((bits & 1u) ? -mantissa : mantissa, exponent);
    }
    // Plain values of about unit size, as matrices, weights and positions usually are.
    float NextModest() { return float(int32_t(NextBits() % 20001u) - 10000) / 1000.0f; }

private:
    uint32_t m_State = 0x2545f491u;
};

Matrix4x4f NextMatrix(Values& values, bool special)
{
    Matrix4x4f m;
    for (float& e : m.m_Data)
        e = special ? values.Next() : values.NextModest();
    return m;
}

void FillFloats(Values& values, std::vector<uint8_t>& bytes, bool special)
{
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    {
        const float f = special ? values.Next() : values.NextModest();
        std::memcpy(&bytes[i], &f, sizeof(f));
    }
}

void Print(const char* name, const Digest& digest)
{
    std::printf("%s %016llx\n", name, static_cast<unsigned long long>(digest.value));
}

// Every product kernel on single matrices and arrays, in place where the contract allows.
void MatrixKernels()
{
    using Multiply = void (*)(const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*);
    using MultiplyArray = void (*)(const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*, int);
    const struct
    {
        const char* name;
        Multiply f;
    } products[] = {{"MultiplyMatrices4x4_NEON", MultiplyMatrices4x4_NEON},
                    {"MultiplyMatrices4x4_VFP", MultiplyMatrices4x4_VFP}};
    for (const auto& product : products)
    {
        Values values;
        Digest digest;
        for (int round = 0; round < 2000; ++round)
        {
            const bool special = round % 4 == 3;
            Matrix4x4f lhs = NextMatrix(values, special), rhs = NextMatrix(values, special), out;
            product.f(&lhs, &rhs, &out);
            digest.AddFloats(out.m_Data, sizeof(out.m_Data));
            product.f(&lhs, &rhs, &lhs); // out may be lhs
            digest.AddFloats(lhs.m_Data, sizeof(lhs.m_Data));
        }
        Print(product.name, digest);
    }

    const struct
    {
        const char* name;
        MultiplyArray f;
    } arrays[] = {{"MultiplyMatrixArray4x4_NEON", MultiplyMatrixArray4x4_NEON},
                  {"MultiplyMatrixArray4x4_VFP", MultiplyMatrixArray4x4_VFP}};
    for (const auto& array : arrays)
    {
        Values values;
        Digest digest;
        for (int count = 0; count <= 9; ++count)
        {
            std::vector<Matrix4x4f> a(count + 1), b(count + 1), out(count + 1);
            for (int i = 0; i <= count; ++i)
            {
                a[i] = NextMatrix(values, i % 3 == 2);
                b[i] = NextMatrix(values, false);
            }
            array.f(a.data(), b.data(), out.data(), count);
            digest.AddFloats(out.data(), sizeof(Matrix4x4f) * count);
        }
        Print(array.name, digest);
    }

    {
        Values values;
        Digest digest;
        for (int count = 0; count <= 9; ++count)
        {
            std::vector<Matrix4x4f> a(count + 1), b(count + 1), out(count + 1);
            const Matrix4x4f base = NextMatrix(values, count % 4 == 3);
            for (int i = 0; i <= count; ++i)
            {
                a[i] = NextMatrix(values, false);
                b[i] = NextMatrix(values, i % 3 == 1);
            }
            MultiplyMatrixArrayWithBase4x4_NEON(&base, a.data(), b.data(), out.data(), count);
            digest.AddFloats(out.data(), sizeof(Matrix4x4f) * count);
        }
        Print("MultiplyMatrixArrayWithBase4x4_NEON", digest);
    }

    {
        Values values;
        Digest copy, transpose;
        for (int round = 0; round < 200; ++round)
        {
            Matrix4x4f m = NextMatrix(values, true), out;
            CopyMatrix_NEON(&m, &out);
            copy.AddFloats(out.m_Data, sizeof(out.m_Data));
            TransposeMatrix4x4_NEON(&m, &out);
            transpose.AddFloats(out.m_Data, sizeof(out.m_Data));
            TransposeMatrix4x4_NEON(&m, &m);
            transpose.AddFloats(m.m_Data, sizeof(m.m_Data));
        }
        Print("CopyMatrix_NEON", copy);
        Print("TransposeMatrix4x4_NEON", transpose);
    }
}

// The transform kernels over counts 0 to 9, packed and padded strides, and buffers one byte off
// their allocation's alignment.
using TransformFunc = void (*)(const void* in, const void* inEnd, const void* extra, const Matrix4x4f* matrix,
                               void* out, size_t inStride, const void* tangentIn);
using PlainTransform = void (*)(const void*, const void*, const void*, const Matrix4x4f*, void*, size_t);

template <PlainTransform kMember>
void AdaptPlain(const void* in, const void* inEnd, const void* extra, const Matrix4x4f* matrix, void* out,
                size_t inStride, const void*)
{
    kMember(in, inEnd, extra, matrix, out, inStride);
}

struct TransformMember
{
    const char* name;
    TransformFunc f;
    size_t vertexFloats; // position, and the normal where there is one
    size_t extraWords;
    bool tangents;
};

#define ZENTRO_PLAIN_ROWS(channels, floats, k)                                                                \
    {"s_TransformVertices_Strided_" #channels "_" #k "_NEON",                                                 \
     AdaptPlain<s_TransformVertices_Strided_##channels##_##k##_NEON>, floats, k, false},                      \
        {"s_TransformVertices_Strided_" #channels "_" #k "_VFP",                                              \
         AdaptPlain<s_TransformVertices_Strided_##channels##_##k##_VFP>, floats, k, false}
#define ZENTRO_TANGENT_ROWS(k)                                                                                \
    {"s_TransformVertices_Strided_XYZNT_" #k "_NEON", s_TransformVertices_Strided_XYZNT_##k##_NEON, 6, k, true}, \
        {"s_TransformVertices_Strided_XYZNT_" #k "_VFP", s_TransformVertices_Strided_XYZNT_##k##_VFP, 6, k, true}
const TransformMember kTransformMembers[] = {
    ZENTRO_PLAIN_ROWS(XYZ, 3, 0),  ZENTRO_PLAIN_ROWS(XYZ, 3, 1),  ZENTRO_PLAIN_ROWS(XYZ, 3, 2),
    ZENTRO_PLAIN_ROWS(XYZ, 3, 3),  ZENTRO_PLAIN_ROWS(XYZ, 3, 4),  ZENTRO_PLAIN_ROWS(XYZ, 3, 5),
    ZENTRO_PLAIN_ROWS(XYZN, 6, 0), ZENTRO_PLAIN_ROWS(XYZN, 6, 1), ZENTRO_PLAIN_ROWS(XYZN, 6, 2),
    ZENTRO_PLAIN_ROWS(XYZN, 6, 3), ZENTRO_PLAIN_ROWS(XYZN, 6, 4), ZENTRO_PLAIN_ROWS(XYZN, 6, 5),
    ZENTRO_TANGENT_ROWS(0),        ZENTRO_TANGENT_ROWS(1),        ZENTRO_TANGENT_ROWS(2),
    ZENTRO_TANGENT_ROWS(3),        ZENTRO_TANGENT_ROWS(4),        ZENTRO_TANGENT_ROWS(5),
};
#undef ZENTRO_TANGENT_ROWS
#undef ZENTRO_PLAIN_ROWS

void TransformKernels()
{
    for (const TransformMember& member : kTransformMembers)
    {
        Values values;
        Digest digest;
        const size_t inBytes = 4 * (member.vertexFloats + member.extraWords) + (member.tangents ? 16 : 0);
        const size_t outBytes = inBytes; // packed output: the same fields without padding
        for (size_t stride : {inBytes, inBytes + 4, inBytes + 12})
            for (size_t count = 0; count <= 9; ++count)
            {
                std::vector<uint8_t> input(stride * count + 1 + 16);
                std::vector<uint8_t> output(outBytes * count + 1 + 16, 0xa5);
                FillFloats(values, input, count % 3 == 2);
                const uint8_t* in = input.data() + 1;
                const Matrix4x4f matrix = NextMatrix(values, count == 7);
                const uint8_t* extra = in + 4 * member.vertexFloats;
                const uint8_t* tangentIn = extra + 4 * member.extraWords;
                member.f(in, in + stride * count, extra, &matrix, output.data() + 1, stride, tangentIn);
                digest.Add(output.data(), 1);
                digest.AddFloats(output.data() + 1, output.size() - 1);
            }
        Print(member.name, digest);
    }
}

// The skinning kernels for one, two and four bones over counts 0 to 9, in place and not.
template <typename Influence, typename Kernel>
void RunSkin(const char* name, Kernel kernel, size_t vertexBytes, int bones)
{
    constexpr int kBoneCount = 5;
    Values values;
    Digest digest;
    for (size_t count = 0; count <= 9; ++count)
    {
        Matrix4x4f matrices[kBoneCount];
        for (Matrix4x4f& m : matrices)
            m = NextMatrix(values, count % 4 == 3);
        std::vector<Influence> influences(count + 1);
        for (Influence& record : influences)
        {
            if constexpr (std::is_same_v<Influence, int32_t>)
                record = int32_t(values.NextBits() % kBoneCount);
            else
                for (int b = 0; b < bones; ++b)
                {
                    record.weight[b] = count % 5 == 4 ? values.Next() : values.NextModest() / 10.0f;
                    record.boneIndex[b] = int32_t(values.NextBits() % kBoneCount);
                }
        }
        std::vector<uint8_t> input(vertexBytes * count + 1 + 16);
        FillFloats(values, input, count % 3 == 2);
        std::vector<uint8_t> output(input.size(), 0x5a);
        kernel(matrices, input.data() + 1, input.data() + 1 + vertexBytes * count, influences.data(),
               output.data() + 1);
        digest.Add(output.data(), 1);
                digest.AddFloats(output.data() + 1, output.size() - 1);
        kernel(matrices, input.data() + 1, input.data() + 1 + vertexBytes * count, influences.data(),
               input.data() + 1); // in and out may be the same buffer
        digest.Add(input.data(), 1);
        digest.AddFloats(input.data() + 1, input.size() - 1);
    }
    Print(name, digest);
}

void SkinningKernels()
{
#define ZENTRO_SKIN_MEMBER(name, Influence, bytes, bones)                                                              \
    RunSkin<Influence>(#name "_NEON", name##_NEON, bytes, bones);                                                      \
    RunSkin<Influence>(#name "_VFP", name##_VFP, bytes, bones);
#define ZENTRO_SKIN_LAYOUTS(prefix, Influence, bones)                                                                  \
    ZENTRO_SKIN_MEMBER(prefix, Influence, 32, bones)                                                                   \
    ZENTRO_SKIN_MEMBER(prefix##_Copy4Ints, Influence, 40, bones)                                                       \
    ZENTRO_SKIN_MEMBER(prefix##_NoNormals, Influence, 20, bones)                                                       \
    ZENTRO_SKIN_MEMBER(prefix##_NoNormals_Copy4Ints, Influence, 28, bones)                                             \
    ZENTRO_SKIN_MEMBER(prefix##_Tangents, Influence, 48, bones)                                                        \
    ZENTRO_SKIN_MEMBER(prefix##_Tangents_Copy4Ints, Influence, 56, bones)
    ZENTRO_SKIN_LAYOUTS(s_SkinVertices, int32_t, 1)
    ZENTRO_SKIN_LAYOUTS(s_SkinVertices2Bones, BoneInfluence2, 2)
    ZENTRO_SKIN_LAYOUTS(s_SkinVertices4Bones, BoneInfluence, 4)
#undef ZENTRO_SKIN_LAYOUTS
#undef ZENTRO_SKIN_MEMBER
}
} // namespace

int main()
{
    MatrixKernels();
    TransformKernels();
    SkinningKernels();
    return 0;
}
