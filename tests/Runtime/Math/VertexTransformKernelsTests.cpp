/*
 * Runs the NEON and VFP vertex transform kernels over generated vertex streams and compares each
 * with a plain double-precision reference. A table describes the kernels by channel set and number
 * of copied words, and adapters give them one signature so that the same parameterized tests cover
 * them all. Stream builds the input, runs a kernel and checks both the output and a guard area
 * behind it. Its constructor has to fill the input before Run, and Run must come before the
 * checks. Two further tests fix packed layouts with hand-written vertices.
 */
#include "Runtime/Math/VertexTransformKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using TransformFunc = void (*)(const void*, const void*, const void*, const Matrix4x4f*, void*, size_t,
                               const void*);
using PlainFunc = void (*)(const void*, const void*, const void*, const Matrix4x4f*, void*, size_t);
using TangentFunc = void (*)(const void*, const void*, const void*, const Matrix4x4f*, void*, size_t,
                             const void*);

// The two Adapt templates differ only in the type of their function argument, so naming a kernel
// selects the one that fits. This one drops the tangent pointer, which kernels without tangents do
// not take.
template <PlainFunc kMember>
void Adapt(const void* in, const void* inEnd, const void* extra, const Matrix4x4f* m, void* out, size_t stride,
           const void*)
{
    kMember(in, inEnd, extra, m, out, stride);
}

// Chosen for kernels that take a tangent stream, and passes every argument through.
template <TangentFunc kMember>
void Adapt(const void* in, const void* inEnd, const void* extra, const Matrix4x4f* m, void* out, size_t stride,
           const void* tangentIn)
{
    kMember(in, inEnd, extra, m, out, stride, tangentIn);
}

// One kernel pair with the facts needed to compute its layout. Sizes and offsets are in bytes.
// With a normal, a tangent and 3 words, the words start at 24, the tangent at 36, and both the
// natural stride and the output size are 52.
struct TransformMember
{
    std::string name;
    TransformFunc neon;
    TransformFunc vfp;
    int normals; // 0 or 1
    int tangents; // 0 or 1
    // Number of 4-byte values copied unchanged from input to output, 0 to 5 in the table.
    int words;

    // Input layout: position, [normal], the words, [tangent], then padding up to the stride.
    size_t InWords() const { return normals ? 24 : 12; }
    size_t InTangent() const { return InWords() + 4 * words; }
    size_t NaturalStride() const { return InTangent() + (tangents ? 16 : 0); }
    // Output vertices are packed without padding, so this stays the same whatever the input stride
    // is.
    size_t OutSize() const { return 12 + 12 * normals + 4 * words + 16 * tangents; }
};

// Pastes the kernel names together: XYZN and 3 give s_TransformVertices_Strided_XYZN_3_NEON and
// its _VFP partner, with the test name XYZN_3.
#define TRANSFORM_ROW(channels, k, normals, tangents)                                                     \
    TransformMember{#channels "_" #k, Adapt<s_TransformVertices_Strided_##channels##_##k##_NEON>,         \
                    Adapt<s_TransformVertices_Strided_##channels##_##k##_VFP>, normals, tangents, k}
// k is written out because token pasting needs literal digits, not a loop variable.
#define TRANSFORM_ROWS(channels, normals, tangents)                                                      \
    TRANSFORM_ROW(channels, 0, normals, tangents), TRANSFORM_ROW(channels, 1, normals, tangents),         \
        TRANSFORM_ROW(channels, 2, normals, tangents), TRANSFORM_ROW(channels, 3, normals, tangents),     \
        TRANSFORM_ROW(channels, 4, normals, tangents), TRANSFORM_ROW(channels, 5, normals, tangents)

// The flags must agree with the channel letters, since the layout offsets and the reference check
// are derived from them. Three channel sets with six word counts give 18 entries.
const TransformMember kTransformMembers[] = {
    TRANSFORM_ROWS(XYZ, 0, 0),
    TRANSFORM_ROWS(XYZN, 1, 0),
    TRANSFORM_ROWS(XYZNT, 1, 1),
};

// Goes through memcpy because streams may start at odd addresses, where dereferencing a float
// pointer would be undefined.
float LoadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void StoreFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// All 16 elements are random, so a swapped row and column or a missed translation shows in the
// result. Callers seed the generator with a constant, which makes runs repeatable.
Matrix4x4f SampleMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    Matrix4x4f m;
    for (float& e : m.m_Data)
        e = value(rng);
    return m;
}

constexpr uint8_t kGuardByte = 0xAB;
// Bytes kept behind the output to reveal writes past its end.
constexpr size_t kGuard = 64;

// A stream of count vertices at the given stride, starting offset bytes into its own exactly
// sized allocation (so a read past the last vertex is caught under AddressSanitizer).
struct Stream
{
    // Held by reference, so the member passed in must outlive the stream.
    const TransformMember& member;
    size_t count, stride, offset;
    std::vector<uint8_t> storage;
    std::vector<uint8_t> out;

    Stream(const TransformMember& m, size_t vertexCount, size_t inStride, size_t byteOffset, std::mt19937& rng)
        : member(m), count(vertexCount), stride(inStride), offset(byteOffset)
    {
        // The last vertex ends at its channels, not at the stride: nothing past them is readable.
        const size_t bytes = count == 0 ? 0 : (count - 1) * stride + m.NaturalStride();
        // For 9 vertices of XYZ with no words, 3 bytes of padding and offset 1, the stride is 15
        // and this allocates 1 + 8 * 15 + 12 = 133 bytes.
        storage.resize(offset + bytes);
        std::uniform_real_distribution<float> value(-3.0f, 3.0f);
        std::uniform_int_distribution<uint32_t> word;
        // This also fills the words, which keep their random bits. The float channels are
        // overwritten below, so that only they are sure to hold finite numbers.
        for (size_t i = 0; i < bytes; ++i)
            In()[i] = uint8_t(word(rng)); // padding between the channels
        for (size_t v = 0; v < count; ++v)
        {
            uint8_t* p = In() + v * stride;
            for (int i = 0; i < 3 + 3 * m.normals; ++i)
                StoreFloat(p + 4 * i, value(rng));
            if (m.tangents)
            {
                for (int i = 0; i < 3; ++i)
                    StoreFloat(p + m.InTangent() + 4 * i, value(rng));
                // The fourth tangent component alternates between 1 and -1, so a kernel that wrote
                // a constant would be noticed.
                StoreFloat(p + m.InTangent() + 12, v % 2 ? -1.0f : 1.0f);
            }
        }
        out.assign(count * m.OutSize() + kGuard, kGuardByte);
    }

    uint8_t* In() { return storage.data() + offset; }
    // Kernels get no vertex count. They see it only as the distance from In() to this end in whole
    // strides, so it has to be count * stride even though the last vertex has no padding behind
    // it.
    const uint8_t* InEnd() { return In() + count * stride; }

    void Run(TransformFunc f, const Matrix4x4f& m)
    {
        // extra is not read for k = 0, tangentIn only by XYZNT: pass null where they are unused.
        const uint8_t* extra = member.words ? In() + member.InWords() : nullptr;
        const uint8_t* tangent = member.tangents ? In() + member.InTangent() : nullptr;
        // The extra and tangent pointers address the first vertex's channels, and the single
        // stride applies to all three input pointers.
        f(In(), InEnd(), extra, &m, out.data(), stride, tangent);
    }

    void ExpectMatchesReference(const Matrix4x4f& m)
    {
        for (size_t v = 0; v < count; ++v)
        {
            SCOPED_TRACE("vertex " + std::to_string(v));
            const uint8_t* src = In() + v * stride;
            const uint8_t* dst = out.data() + v * member.OutSize();
            // Computes the upper three rows of matrix times vector. Only a point adds the
            // translation in column 3, while normals and tangents use the 3x3 part and are not
            // renormalized.
            auto expectTransformed = [&](const uint8_t* from, const uint8_t* to, bool point) {
                for (int r = 0; r < 3; ++r)
                {
                    double e = point ? m.Get(r, 3) : 0.0;
                    // Sums absolute terms so that the tolerance follows the size of the operands,
                    // not of the result. Terms 6 and -6 cancel to 0, yet float rounding still
                    // scales with 12, which allows about 1.3e-4.
                    double magnitude = std::fabs(e);
                    for (int c = 0; c < 3; ++c)
                    {
                        const double term = double(m.Get(r, c)) * LoadFloat(from + 4 * c);
                        e += term;
                        magnitude += std::fabs(term);
                    }
                    EXPECT_NEAR(e, LoadFloat(to + 4 * r), 1e-5 * (1.0 + magnitude));
                }
            };
            expectTransformed(src, dst, true);
            dst += 12;
            if (member.normals)
            {
                expectTransformed(src + 12, dst, false);
                dst += 12;
            }
            // Compared as bytes because the words may hold any bit pattern, including NaN, which
            // would not equal itself as a float.
            EXPECT_EQ(0, std::memcmp(src + member.InWords(), dst, 4 * member.words));
            dst += 4 * member.words;
            if (member.tangents)
            {
                // Three components are transformed as a direction. The fourth must arrive bit for
                // bit.
                expectTransformed(src + member.InTangent(), dst, false);
                EXPECT_EQ(0, std::memcmp(src + member.InTangent() + 12, dst + 12, 4));
            }
        }
    }

    void ExpectGuardUntouched()
    {
        // Starts right behind the last packed vertex, so even a one-byte overrun is found.
        for (size_t i = count * member.OutSize(); i < out.size(); ++i)
            ASSERT_EQ(kGuardByte, out[i]) << "byte " << i << " past the output was written";
    }
};

class VertexTransformKernels : public testing::TestWithParam<TransformMember>
{
};

std::string TransformMemberName(const testing::TestParamInfo<TransformMember>& info) { return info.param.name; }
} // namespace

// Rows of {vertex count, stride padding, byte offset of the stream}: odd counts, odd strides and
// addresses that are not even 4-byte aligned.
TEST_P(VertexTransformKernels, BothMembersMatchReference)
{
    struct Row
    {
        size_t count, padding, offset;
    };
    // Counts 1, 5, 7, 9 and 33 leave a remainder for any loop that handles vertices in pairs or
    // fours.
    const Row rows[] = {{1, 0, 0}, {7, 0, 0}, {5, 4, 4}, {9, 3, 1}, {33, 20, 2}};
    const TransformMember& member = GetParam();
    std::mt19937 rng(5);
    const Matrix4x4f m = SampleMatrix(rng);
    for (const Row& row : rows)
    {
        for (TransformFunc f : {member.neon, member.vfp})
        {
            SCOPED_TRACE(std::string(f == member.neon ? "NEON" : "VFP") + " count " + std::to_string(row.count) +
                         " stride " + std::to_string(member.NaturalStride() + row.padding) + " offset " +
                         std::to_string(row.offset));
            // The generator runs on, so each kernel gets fresh data and is judged against the
            // reference, not against the other kernel.
            Stream stream(member, row.count, member.NaturalStride() + row.padding, row.offset, rng);
            stream.Run(f, m);
            stream.ExpectMatchesReference(m);
            stream.ExpectGuardUntouched();
        }
    }
}

TEST_P(VertexTransformKernels, EmptyStreamWritesNothing)
{
    const TransformMember& member = GetParam();
    std::mt19937 rng(6);
    const Matrix4x4f m = SampleMatrix(rng);
    for (TransformFunc f : {member.neon, member.vfp})
    {
        // With no vertices the output consists of the guard alone, so any write at all is
        // detected.
        Stream stream(member, 0, member.NaturalStride(), 0, rng);
        // An empty range: nothing is read, so even null input pointers are fine.
        f(nullptr, nullptr, nullptr, &m, stream.out.data(), member.NaturalStride(), nullptr);
        stream.ExpectGuardUntouched();
    }
}

TEST_P(VertexTransformKernels, ZeroStrideWritesNothing)
{
    const TransformMember& member = GetParam();
    std::mt19937 rng(8);
    const Matrix4x4f m = SampleMatrix(rng);
    for (TransformFunc f : {member.neon, member.vfp})
    {
        Stream stream(member, 1, member.NaturalStride(), 0, rng);
        // Makes the whole output a guard, since no vertex may be written.
        stream.out.assign(kGuard, kGuardByte);
        // The range is not empty, but a step of 0 would never reach its end, so the kernel has to
        // return before looping.
        f(stream.In(), stream.In() + member.NaturalStride(), stream.In() + member.InWords(), &m, stream.out.data(),
          0, stream.In() + member.InTangent());
        for (uint8_t b : stream.out)
            ASSERT_EQ(kGuardByte, b);
    }
}

// The name generator makes failures read XYZNT_2 instead of a bare index. GoogleTest requires
// these names to be unique and free of characters other than letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllMembers, VertexTransformKernels, testing::ValuesIn(kTransformMembers), TransformMemberName);

// Packed layouts the mesh code relies on, written out by hand.
TEST(VertexTransformKernelsLayout, XYZN3WritesPositionNormalAndThreeWords)
{
    // 36-byte vertices: position, normal, three words; the output is 36 bytes per vertex too.
    struct Vertex
    {
        float position[3];
        float normal[3];
        uint32_t words[3];
    };
    static_assert(sizeof(Vertex) == 36);
    Matrix4x4f m = Matrix4x4f::identity;
    // Elements are stored column by column: index 0 is row 0, column 0, and index 12 is row 0 of
    // the translation column.
    m.m_Data[0] = 2.0f;  // scale x by 2
    m.m_Data[12] = 10.0f; // translate x by 10
    const Vertex in[2] = {{{1, 2, 3}, {1, 0, 0}, {1, 2, 3}}, {{-1, 0, 1}, {0, 0, 1}, {4, 5, 6}}};
    for (auto f : {s_TransformVertices_Strided_XYZN_3_NEON, s_TransformVertices_Strided_XYZN_3_VFP})
    {
        // The third vertex is never a target and serves as the guard.
        Vertex out[3];
        std::memset(out, 0xAB, sizeof(out));
        f(in, in + 2, in[0].words, &m, out, sizeof(Vertex));
        // Position x is 1 * 2 + 10 = 12 and -1 * 2 + 10 = 8. The first normal becomes 2: scaled,
        // but neither translated nor normalized. Small whole numbers are exact in float, so a byte
        // comparison works.
        const Vertex expected[2] = {{{12, 2, 3}, {2, 0, 0}, {1, 2, 3}}, {{8, 0, 1}, {0, 0, 1}, {4, 5, 6}}};
        EXPECT_EQ(0, std::memcmp(expected, out, sizeof(expected)));
        const uint8_t* guard = reinterpret_cast<const uint8_t*>(&out[2]);
        for (size_t i = 0; i < sizeof(Vertex); ++i)
            ASSERT_EQ(0xAB, guard[i]);
    }
}

TEST(VertexTransformKernelsLayout, XYZNT1WritesTheWordBeforeTheTangent)
{
    // Input: position, normal, one word, tangent (44 bytes); output in the same order, 44 bytes.
    struct Vertex
    {
        float position[3];
        float normal[3];
        uint32_t word;
        float tangent[4];
    };
    static_assert(sizeof(Vertex) == 44);
    const Matrix4x4f m = Matrix4x4f::identity;
    // With the identity matrix the output must equal the input byte for byte, so a word and
    // tangent written in the wrong order cannot pass.
    const Vertex in = {{1, 2, 3}, {0, 1, 0}, 0xFEEDFACEu, {0, 0, 1, -1}};
    for (auto f : {s_TransformVertices_Strided_XYZNT_1_NEON, s_TransformVertices_Strided_XYZNT_1_VFP})
    {
        Vertex out[2];
        std::memset(out, 0xAB, sizeof(out));
        f(&in, &in + 1, &in.word, &m, out, sizeof(Vertex), in.tangent);
        EXPECT_EQ(0, std::memcmp(&in, &out[0], sizeof(Vertex)));
        const uint8_t* guard = reinterpret_cast<const uint8_t*>(&out[1]);
        for (size_t i = 0; i < sizeof(Vertex); ++i)
            ASSERT_EQ(0xAB, guard[i]);
    }
}
