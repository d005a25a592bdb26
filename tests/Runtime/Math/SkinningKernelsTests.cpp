/*
 * Skins random vertices with every kernel variant and compares them with a blend computed in
 * double precision. A table describes each variant's vertex layout and holds its NEON and VFP
 * functions behind one signature. A SkinJob builds matching input, influences and guarded output
 * from a table row, runs a kernel, then checks transformed vectors, copied bytes and the guard.
 * The parameterised tests apply this to the whole table, while the tests at the end use a
 * hand-made vertex whose results can be worked out on paper.
 */
#include "Runtime/Math/SkinningKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Every member behind one signature; influences are passed as raw bytes.
using SkinFunc = void (*)(const Matrix4x4f*, const void*, const void*, const void*, void*);

// Fields follow each other without gaps: position, optional normal, the copied words, then an
// optional four-float tangent. The offsets below are derived from the flags, so a wrong flag in
// the table shifts everything after it.
struct SkinMember
{
    const char* name;
    SkinFunc neon;
    SkinFunc vfp;
    int bones;
    bool normals;
    int words;
    bool tangents;

    size_t NormalOffset() const { return 12; }
    // The words follow the normal if there is one, otherwise the position.
    size_t WordsOffset() const { return normals ? 24 : 12; }
    size_t TangentOffset() const { return WordsOffset() + 4 * words; }
    // With normals, 2 words and tangents this is 24 + 8 + 16 = 48 bytes; without normals and
    // tangents it is 12 + 8 = 20.
    size_t VertexSize() const { return TangentOffset() + (tangents ? 16 : 0); }
    // A single bone needs just a 4-byte index. Two or four bones store a float weight and an int
    // index each, so 2 * 8 = 16 or 4 * 8 = 32 bytes.
    size_t InfluenceSize() const { return bones == 1 ? 4 : bones == 2 ? 16 : 32; }
};

// The kernels differ in the type of their influence pointer, so they cannot share one function
// pointer type. Each instantiation has its kernel fixed at compile time and casts the raw pointer
// back to the type that kernel expects.
template <typename Influence, void (*kMember)(const Matrix4x4f*, const void*, const void*, const Influence*, void*)>
void Adapt(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out)
{
    kMember(bones, in, inEnd, static_cast<const Influence*>(influences), out);
}

// Builds the test name and both function names from one token, so a row cannot pair the NEON
// kernel of one variant with the VFP kernel of another.
#define SKIN_ROW(name, Influence, bones, normals, words, tangents) \
    {#name, Adapt<Influence, name##_NEON>, Adapt<Influence, name##_VFP>, bones, normals, words, tangents}
// Lists the six layouts that exist for each bone count: normals, no normals, or normals with
// tangents, each with 2 or 4 copied words.
#define SKIN_ROWS(prefix, Influence, bones)                                        \
    SKIN_ROW(prefix, Influence, bones, true, 2, false),                            \
        SKIN_ROW(prefix##_Copy4Ints, Influence, bones, true, 4, false),            \
        SKIN_ROW(prefix##_NoNormals, Influence, bones, false, 2, false),           \
        SKIN_ROW(prefix##_NoNormals_Copy4Ints, Influence, bones, false, 4, false), \
        SKIN_ROW(prefix##_Tangents, Influence, bones, true, 2, true),              \
        SKIN_ROW(prefix##_Tangents_Copy4Ints, Influence, bones, true, 4, true)

// Three bone counts times six layouts gives 18 rows, and each row becomes its own instance of
// every parameterised test.
const SkinMember kMembers[] = {
    SKIN_ROWS(s_SkinVertices, int32_t, 1),
    SKIN_ROWS(s_SkinVertices2Bones, BoneInfluence2, 2),
    SKIN_ROWS(s_SkinVertices4Bones, BoneInfluence, 4),
};

// Going through memcpy keeps the access valid at any byte offset, since the vertex data lives in
// byte buffers that may be misaligned.
float ReadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void WriteFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// Random values go into the top three rows, including the translation column. The reference check
// reads just those rows.
Matrix4x4f RandomAffine(std::mt19937& rng)
{
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    Matrix4x4f m;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            m.Get(r, c) = value(rng);
    m.Get(3, 3) = 1.0f;
    return m;
}

// One skinning job in byte buffers. The input starts 4 bytes past a 16-byte boundary unless
// aligned is set; the output has guard bytes after the last vertex.
struct SkinJob
{
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xCD;

    // Held by reference, so the table row must outlive the job.
    const SkinMember& member;
    size_t count;
    std::vector<Matrix4x4f> bones;
    std::vector<uint8_t> inStorage, outStorage, influences;
    size_t inOffset;

    SkinJob(const SkinMember& m, size_t vertexCount, bool aligned, std::mt19937& rng)
        : member(m), count(vertexCount), inOffset(aligned ? 0 : 4)
    {
        // Five bones match the index range 0 to 4 drawn below, so every influence refers to an
        // existing matrix.
        for (int i = 0; i < 5; ++i)
            bones.push_back(RandomAffine(rng));
        // The 32 spare bytes leave room for the 4-byte shift and for some bytes after the last
        // vertex.
        inStorage.resize(count * m.VertexSize() + 32);
        // The whole output starts as guard bytes, and the last 64 lie beyond the final vertex.
        outStorage.assign(count * m.VertexSize() + kGuard, kGuardByte);
        std::uniform_real_distribution<float> value(-3.0f, 3.0f);
        std::uniform_int_distribution<int> bone(0, 4);
        // Without arguments this covers the full uint32_t range, so the words take arbitrary bit
        // patterns and must be copied as bits, not handled as numbers.
        std::uniform_int_distribution<uint32_t> word;
        for (size_t v = 0; v < count; ++v)
        {
            uint8_t* p = In() + v * m.VertexSize();
            for (int i = 0; i < 3; ++i)
                WriteFloat(p + 4 * i, value(rng));
            if (m.normals)
                for (int i = 0; i < 3; ++i)
                    WriteFloat(p + m.NormalOffset() + 4 * i, value(rng));
            for (int i = 0; i < m.words; ++i)
            {
                const uint32_t w = word(rng);
                std::memcpy(p + m.WordsOffset() + 4 * i, &w, 4);
            }
            if (m.tangents)
            {
                for (int i = 0; i < 3; ++i)
                    WriteFloat(p + m.TangentOffset() + 4 * i, value(rng));
                // The fourth tangent component alternates between 1 and -1, so a kernel that wrote
                // a constant there would fail from the second vertex on.
                WriteFloat(p + m.TangentOffset() + 12, v % 2 ? -1.0f : 1.0f);
            }
            // C++ leaves the order of these draws open, so compilers may assign them differently.
            // That does no harm, because the reference reads back the stored influences. The
            // weights lie between -3 and 3 and are not made to sum to 1.
            AppendInfluence(bone(rng), bone(rng), bone(rng), bone(rng), value(rng), value(rng), value(rng),
                            value(rng));
        }
        // Bytes around the vertices that no member may read into its results.
        inStorage.back() = 0x7F;
    }

    void AppendInfluence(int b0, int b1, int b2, int b3, float w0, float w1, float w2, float w3)
    {
        const size_t at = influences.size();
        influences.resize(at + member.InfluenceSize());
        // Taken after the resize, which may move the buffer.
        uint8_t* p = influences.data() + at;
        const int32_t indices[4] = {b0, b1, b2, b3};
        const float weights[4] = {w0, w1, w2, w3};
        // A one-bone record is the first index alone; the weights are dropped.
        if (member.bones == 1)
            std::memcpy(p, indices, 4);
        else
        {
            // All weights come first and then all indices, so the indices start at byte 8 for two
            // bones and at byte 16 for four.
            std::memcpy(p, weights, 4 * member.bones);
            std::memcpy(p + 4 * member.bones, indices, 4 * member.bones);
        }
    }

    uint8_t* In() { return inStorage.data() + inOffset; }
    uint8_t* Out() { return outStorage.data(); }

    // The kernels receive no count. They stop at the end pointer, which must therefore lie a whole
    // number of vertices after the start.
    void Run(SkinFunc f) { f(bones.data(), In(), In() + count * member.VertexSize(), influences.data(), Out()); }

    // The blended matrix of vertex v, in double precision.
    void Blend(size_t v, double m[16]) const
    {
        const uint8_t* p = influences.data() + v * member.InfluenceSize();
        int32_t indices[4];
        // The leading 1 is the implied weight of a one-bone record, so the sum below needs no
        // special case.
        float weights[4] = {1.0f, 0, 0, 0};
        if (member.bones == 1)
            std::memcpy(indices, p, 4);
        else
        {
            std::memcpy(weights, p, 4 * member.bones);
            std::memcpy(indices, p + 4 * member.bones, 4 * member.bones);
        }
        // The matrices are blended first and the vertex is transformed once by the result. The
        // weights are used as stored, without dividing by their sum.
        for (int e = 0; e < 16; ++e)
        {
            m[e] = 0;
            for (int k = 0; k < member.bones; ++k)
                m[e] += double(weights[k]) * bones[indices[k]].m_Data[e];
        }
    }

    // The source is a parameter because in-place skinning overwrites the job's own input; that
    // test passes a copy saved earlier.
    void ExpectOutputMatchesReference(const uint8_t* in)
    {
        const size_t size = member.VertexSize();
        for (size_t v = 0; v < count; ++v)
        {
            SCOPED_TRACE("vertex " + std::to_string(v));
            double m[16];
            Blend(v, m);
            const uint8_t* src = in + v * size;
            const uint8_t* dst = Out() + v * size;
            // Points add the translation in elements 12 to 14, while normals and tangents leave it
            // out. The error bound grows with the sum of the absolute terms rather than with the
            // result: terms of 100 and -100 cancel to 0 but still allow 1e-5 * 201, about 0.002,
            // for float rounding.
            auto expectTransformed = [&](size_t offset, bool point) {
                for (int r = 0; r < 3; ++r)
                {
                    double e = point ? m[12 + r] : 0.0;
                    double magnitude = std::fabs(e);
                    for (int c = 0; c < 3; ++c)
                    {
                        const double term = m[r + 4 * c] * ReadFloat(src + offset + 4 * c);
                        e += term;
                        magnitude += std::fabs(term);
                    }
                    EXPECT_NEAR(e, ReadFloat(dst + offset + 4 * r), 1e-5 * (1.0 + magnitude));
                }
            };
            expectTransformed(0, true);
            if (member.normals)
                expectTransformed(member.NormalOffset(), false);
            // The words must arrive bit for bit, so they are compared as bytes.
            EXPECT_EQ(0, std::memcmp(src + member.WordsOffset(), dst + member.WordsOffset(), 4 * member.words));
            if (member.tangents)
            {
                expectTransformed(member.TangentOffset(), false);
                // The tangent's fourth component is carried over rather than transformed, so its
                // bits must match too.
                EXPECT_EQ(0, std::memcmp(src + member.TangentOffset() + 12, dst + member.TangentOffset() + 12, 4));
            }
        }
    }

    // ASSERT_EQ leaves at the first damaged byte instead of reporting each of the 64.
    void ExpectGuardUntouched()
    {
        for (size_t i = count * member.VertexSize(); i < outStorage.size(); ++i)
            ASSERT_EQ(kGuardByte, outStorage[i]) << "byte " << i << " past the output was written";
    }
};

class SkinningKernels : public testing::TestWithParam<SkinMember>
{
};

// Uses the kernel name as the test suffix. GoogleTest needs these to be unique and made of
// letters, digits and underscores, which holds for the names in the table.
std::string MemberName(const testing::TestParamInfo<SkinMember>& info) { return info.param.name; }
} // namespace

TEST_P(SkinningKernels, BothMembersMatchReference)
{
    const SkinMember& member = GetParam();
    std::mt19937 rng(1);
    // Odd counts, and both aligned and misaligned buffers.
    for (size_t count : {1u, 3u, 17u})
    {
        for (bool aligned : {true, false})
        {
            for (SkinFunc f : {member.neon, member.vfp})
            {
                SCOPED_TRACE(std::string(f == member.neon ? "NEON" : "VFP") + " count " + std::to_string(count) +
                             (aligned ? " aligned" : " misaligned"));
                // A new job for each kernel, so neither can pass on output left behind by the
                // other.
                SkinJob job(member, count, aligned, rng);
                job.Run(f);
                job.ExpectOutputMatchesReference(job.In());
                job.ExpectGuardUntouched();
            }
        }
    }
}

TEST_P(SkinningKernels, EmptyRangeWritesNothing)
{
    const SkinMember& member = GetParam();
    std::mt19937 rng(2);
    for (SkinFunc f : {member.neon, member.vfp})
    {
        // With zero vertices the output buffer consists of guard bytes alone, so any write at all
        // is caught.
        SkinJob job(member, 0, true, rng);
        job.outStorage.assign(SkinJob::kGuard, SkinJob::kGuardByte);
        // No influence may be read either: pass none.
        f(job.bones.data(), job.In(), job.In(), nullptr, job.Out());
        job.ExpectGuardUntouched();
    }
}

TEST_P(SkinningKernels, InPlaceSkinning)
{
    const SkinMember& member = GetParam();
    for (SkinFunc f : {member.neon, member.vfp})
    {
        // Reseeding inside the loop gives both kernels the same vertices, bones and influences.
        std::mt19937 rng(3);
        SkinJob job(member, 5, true, rng);
        // Saved before the run, since the kernel writes its results over the input it reads.
        const std::vector<uint8_t> original(job.In(), job.In() + 5 * member.VertexSize());
        f(job.bones.data(), job.In(), job.In() + 5 * member.VertexSize(), job.influences.data(), job.In());
        // The checker reads results from the output buffer, so the skinned vertices are moved
        // there first.
        std::memcpy(job.Out(), job.In(), original.size());
        job.ExpectOutputMatchesReference(original.data());
    }
}

INSTANTIATE_TEST_SUITE_P(AllMembers, SkinningKernels, testing::ValuesIn(kMembers), MemberName);

namespace
{
// A single 48-byte tangent vertex, skinned by 1, 2 or 4 bones with hand-picked influences.
struct TangentVertex
{
    // Matches the layout of the tangent kernels that copy two words: 12 + 12 + 8 + 16 bytes.
    float position[3];
    float normal[3];
    uint32_t words[2];
    float tangent[4];
};
// The kernels step through raw memory in 48-byte vertices, so padding inside the struct would
// shift every field after it.
static_assert(sizeof(TangentVertex) == 48);

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // Elements 12 to 14 are the translation column in column-major storage.
    m.m_Data[12] = x;
    m.m_Data[13] = y;
    m.m_Data[14] = z;
    return m;
}

// The normal and tangent lie along single axes, so any scale or blend applied to them can be read
// off one component.
TangentVertex SampleVertex()
{
    return {{1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, {0xDEADBEEFu, 0x01234567u}, {1.0f, 0.0f, 0.0f, -1.0f}};
}
} // namespace

TEST(SkinningKernelsWeights, TwoEqualHalvesOfOneBoneEqualOneBone)
{
    const std::vector<Matrix4x4f> bones = {Matrix4x4f::identity, Translation(4.0f, -2.0f, 8.0f)};
    const TangentVertex in = SampleVertex();
    const int32_t one = 1;
    const BoneInfluence2 halves = {{0.5f, 0.5f}, {1, 1}};
    // The zero weight goes with the identity bone, so an index taken from the wrong slot would
    // give a different position.
    const BoneInfluence2 firstOnly = {{1.0f, 0.0f}, {1, 0}};
    TangentVertex byOne, byHalves, byFirst;
    s_SkinVertices_Tangents_NEON(bones.data(), &in, &in + 1, &one, &byOne);
    s_SkinVertices2Bones_Tangents_NEON(bones.data(), &in, &in + 1, &halves, &byHalves);
    s_SkinVertices2Bones_Tangents_VFP(bones.data(), &in, &in + 1, &firstOnly, &byFirst);
    // Weights of 0.5 + 0.5 and 1 + 0 add up exactly in float, so the three kernels must agree to
    // the last bit. The position is (1, 2, 3) + (4, -2, 8) = (5, 0, 11).
    EXPECT_EQ(0, std::memcmp(&byOne, &byHalves, sizeof(TangentVertex)));
    EXPECT_EQ(0, std::memcmp(&byOne, &byFirst, sizeof(TangentVertex)));
    EXPECT_EQ(5.0f, byOne.position[0]);
    EXPECT_EQ(0.0f, byOne.position[1]);
    EXPECT_EQ(11.0f, byOne.position[2]);
}

TEST(SkinningKernelsWeights, WeightsAreUsedAsStored)
{
    // Weights (0.5, 0) of an identity bone halve the position, translation part included.
    const std::vector<Matrix4x4f> bones = {Matrix4x4f::identity};
    const TangentVertex in = SampleVertex();
    const BoneInfluence2 two = {{0.5f, 0.0f}, {0, 0}};
    const BoneInfluence four = {{0.5f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}};
    TangentVertex byTwo, byFour;
    s_SkinVertices2Bones_Tangents_NEON(bones.data(), &in, &in + 1, &two, &byTwo);
    s_SkinVertices4Bones_Tangents_VFP(bones.data(), &in, &in + 1, &four, &byFour);
    // A kernel that rescaled the weights to sum to 1 would return the original position and
    // normal. Used as stored, (1, 2, 3) becomes (0.5, 1, 1.5) and the normal shrinks with it.
    for (const TangentVertex* v : {&byTwo, &byFour})
    {
        EXPECT_EQ(0.5f, v->position[0]);
        EXPECT_EQ(1.0f, v->position[1]);
        EXPECT_EQ(1.5f, v->position[2]);
        EXPECT_EQ(0.5f, v->normal[1]);
    }
}

TEST(SkinningKernelsWeights, FourBonesBlendTranslations)
{
    // Each axis gets 1 from one bone and 2 from the last, so the blended translation is (1 + 2) /
    // 4 = 0.75 on every axis and (1, 2, 3) moves to (1.75, 2.75, 3.75).
    const std::vector<Matrix4x4f> bones = {Translation(1, 0, 0), Translation(0, 1, 0), Translation(0, 0, 1),
                                           Translation(2, 2, 2)};
    const TangentVertex in = SampleVertex();
    const BoneInfluence influence = {{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 3}};
    for (auto f : {s_SkinVertices4Bones_Tangents_NEON, s_SkinVertices4Bones_Tangents_VFP})
    {
        TangentVertex out;
        f(bones.data(), &in, &in + 1, &influence, &out);
        EXPECT_FLOAT_EQ(1.75f, out.position[0]);
        EXPECT_FLOAT_EQ(2.75f, out.position[1]);
        EXPECT_FLOAT_EQ(3.75f, out.position[2]);
        // Four quarters of the identity's upper part add up to 1, and translation does not apply
        // to directions, so the tangent stays as it was.
        EXPECT_EQ(1.0f, out.tangent[0]);
    }
}

TEST(SkinningKernelsWeights, ScaleTwoDoublesNormalsAndTangentsAndKeepsTangentSignBits)
{
    Matrix4x4f scale = Matrix4x4f::identity;
    scale.m_Data[0] = scale.m_Data[5] = scale.m_Data[10] = 2.0f;
    const std::vector<Matrix4x4f> bones = {scale};
    TangentVertex in = SampleVertex();
    const int32_t index = 0;
    // Negative zero is included because it equals 0.0 in a float comparison, so the check below
    // has to compare bytes to see that its sign bit survived.
    for (float w : {-1.0f, 1.0f, -0.0f})
    {
        in.tangent[3] = w;
        for (auto f : {s_SkinVertices_Tangents_NEON, s_SkinVertices_Tangents_VFP})
        {
            TangentVertex out;
            f(bones.data(), &in, &in + 1, &index, &out);
            // The result has length 2: the kernels apply the matrix as it is and do not normalise
            // directions afterwards.
            EXPECT_EQ(2.0f, out.normal[1]);
            EXPECT_EQ(2.0f, out.tangent[0]);
            EXPECT_EQ(0, std::memcmp(&in.tangent[3], &out.tangent[3], 4));
            EXPECT_EQ(in.words[0], out.words[0]);
            EXPECT_EQ(in.words[1], out.words[1]);
        }
    }
}
