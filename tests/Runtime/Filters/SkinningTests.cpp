/*
 * Runs the skinning routines on small seeded random meshes and checks kernels against plain
 * routines byte for byte, plain routines against numbers from RunMeshOracle within a tolerance,
 * and an unsupported bone count against the source bytes. SkinSetup builds matrices, influences
 * and vertices and points a SkinJob at them; the tests supply the destination before running the
 * job. The last test checks CalculateNormals on hand-made triangles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "MeshOracle.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Filters/Deformation/SkinJob.h"
#include "Runtime/Math/BoneInfluence.h"

namespace
{
// Vertices laid out as the skinning expects: position, [normal], copy words, [tangent].
struct SkinCase
{
    int bones;
    bool normals;
    bool tangents;
    int copyBytes;
};

// Owns the buffers that job reads from, so it must outlive each run. Growing a vector after
// construction can leave job with a dangling pointer, and a copy's job would still point into the
// original.
struct SkinSetup
{
    std::vector<Matrix4x4f> matrices;
    std::vector<int32_t> one;
    std::vector<BoneInfluence2> two;
    std::vector<BoneInfluence> four;
    std::vector<uint8_t> source;
    int stride = 0;
    SkinJob job;

    SkinSetup(const SkinCase& c, int vertices, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        std::uniform_int_distribution<int> bone(0, 5);
        matrices.resize(6);
        for (Matrix4x4f& m : matrices)
        {
            for (float& e : m.m_Data)
                e = value(random);
            m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
            m.m_Data[15] = 1.0f;
        }
        job.normalOffset = 12;
        // With normals, 8 copy bytes and tangents, the copy words start at 24, the tangent at 32,
        // and the stride is 48. Without normals the copy words move to 12, which normalOffset also
        // holds, so hasNormals must tell the two apart.
        job.copyOffset = c.normals ? 24 : 12;
        job.tangentOffset = job.copyOffset + c.copyBytes;
        stride = job.tangentOffset + (c.tangents ? 16 : 0);
        source.resize(static_cast<size_t>(stride) * vertices);
        for (size_t i = 0; i + 4 <= source.size(); i += 4)
        {
            const float f = value(random);
            std::memcpy(&source[i], &f, 4);
        }
        for (int i = 0; i < vertices; ++i)
        {
            one.push_back(bone(random));
            // The first weight cycles through 0, 0.25, 0.5 and 0.75, so each pair sums to exactly
            // 1 and some bones carry no weight.
            const float w = static_cast<float>(i % 4) * 0.25f;
            two.push_back({{w, 1.0f - w}, {bone(random), bone(random)}});
            four.push_back({{0.25f, 0.125f, 0.5f, 0.125f}, {bone(random), bone(random), bone(random), bone(random)}});
        }
        two[0] = {{0.25f, 0.75f}, {1, 2}};
        job.bonesPerVertex = c.bones;
        // Any count other than 1 or 2 gets the four-bone array, so the test with 3 bones still
        // points at real influences.
        job.influences = c.bones == 1 ? static_cast<const void*>(one.data())
                         : c.bones == 2 ? static_cast<const void*>(two.data())
                                        : static_cast<const void*>(four.data());
        job.boneCount = 6;
        job.source = source.data();
        job.sourceStride = job.destinationStride = stride;
        job.copySize = c.copyBytes;
        job.hasNormals = c.normals;
        job.hasTangents = c.tangents;
        job.vertexCount = vertices;
        job.skinMatrices = matrices.data();
    }
};
}

// Which routine serves which job: kernels for 2 or 4 copied words in the packed layout, plain
// routines otherwise; both give the same bits where both apply.
TEST(Skinning, DispatcherChoosesKernelsOnlyWhereTheirLayoutFits)
{
    struct Row
    {
        SkinCase c;
        bool kernel;
    };
    // Kernels are expected for 8 or 16 copy bytes, with tangents only alongside normals. The false
    // rows break this with 20 bytes, tangents without normals, 4 bytes and none.
    const Row rows[] = {
        {{1, true, false, 8}, true},  {{2, true, false, 8}, true},  {{4, true, false, 8}, true},
        {{1, false, false, 16}, true}, {{2, true, true, 16}, true},  {{4, true, true, 8}, true},
        {{4, true, false, 20}, false}, {{2, false, true, 8}, false}, {{1, true, false, 4}, false},
        {{4, false, false, 0}, false},
    };
    for (const Row& row : rows)
    {
        SkinSetup setup(row.c, 23, 5);
        std::vector<uint8_t> viaDispatcher(setup.source.size(), 0xCD), viaPlain(setup.source.size(), 0xCD);
        setup.job.destination = viaDispatcher.data();
        EXPECT_EQ(row.kernel, SkinWithVectorRoutines(setup.job)) << row.c.bones << " bones, " << row.c.copyBytes;
        DeformSkinnedMesh(setup.job);
        setup.job.destination = viaPlain.data();
        SkinWithPlainRoutines(setup.job);
        EXPECT_EQ(viaPlain, viaDispatcher) << row.c.bones << " bones, copy " << row.c.copyBytes;
    }
}

TEST(Skinning, PlainRoutinesAgreeWithNumpy)
{
    for (int bones : {1, 2, 4})
    {
        SkinSetup setup({bones, true, false, 8}, 17, 11 + bones);
        std::vector<uint8_t> out(setup.source.size());
        setup.job.destination = out.data();
        SkinWithPlainRoutines(setup.job);
        std::ostringstream numbers;
        // The order is bone and vertex counts, 16 floats per matrix, then 4 weights, 4 bone
        // indices, position and normal per vertex: 2 + 96 + 17 * 14 = 336 numbers. The answer is
        // read as 6 numbers per vertex.
        numbers << 6 << " " << 17 << " ";
        for (const Matrix4x4f& m : setup.matrices)
            for (float e : m.m_Data)
                numbers << FloatText(e) << " ";
        for (int i = 0; i < 17; ++i)
        {
            // Unused slots keep weight 0 on bone 0 and add nothing to the sum, so one input format
            // serves all three bone counts.
            float w[4] = {1, 0, 0, 0};
            int b[4] = {0, 0, 0, 0};
            if (bones == 1)
                b[0] = setup.one[i];
            else if (bones == 2)
            {
                w[0] = setup.two[i].weight[0];
                w[1] = setup.two[i].weight[1];
                b[0] = setup.two[i].boneIndex[0];
                b[1] = setup.two[i].boneIndex[1];
            }
            else
                for (int k = 0; k < 4; ++k)
                {
                    w[k] = setup.four[i].weight[k];
                    b[k] = setup.four[i].boneIndex[k];
                }
            for (float x : w)
                numbers << FloatText(x) << " ";
            for (int x : b)
                numbers << x << " ";
            float pn[6];
            std::memcpy(pn, setup.source.data() + i * setup.stride, 24);
            for (float x : pn)
                numbers << FloatText(x) << " ";
        }
        std::istringstream oracle(RunMeshOracle("skin", numbers.str()));
        for (int i = 0; i < 17; ++i)
        {
            float got[6];
            std::memcpy(got, out.data() + i * setup.stride, 24);
            for (int k = 0; k < 6; ++k)
            {
                double expected = 0;
                oracle >> expected;
                EXPECT_NEAR(expected, got[k], 1e-4) << bones << " bones, vertex " << i << " value " << k;
            }
        }
    }
}

TEST(Skinning, UnsupportedBoneCountIsReportedAndTheDestinationGetsTheSource)
{
    SkinSetup setup({3, true, false, 8}, 9, 3);
    // The fill differs from the source, so a destination left untouched fails the comparison.
    std::vector<uint8_t> out(setup.source.size(), 0xEE);
    setup.job.destination = out.data();
    DeformSkinnedMesh(setup.job);
    EXPECT_EQ(setup.source, out);
}

TEST(Skinning, CalculateNormalsSkipsUnusedVerticesAndZeroAreaTriangles)
{
    // Triangle 0, 1, 2 has the cross product (2,0,0) x (0,2,0) = (0,0,4), which normalizes to
    // (0,0,1). The other two repeat an index and have no area; vertex 4 appears only in one of
    // those, and vertex 3 in none.
    const float positions[] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 5, 5, 5, 1, 1, 0};
    const uint32_t triangles[] = {0, 1, 2, 0, 0, 4, 1, 1, 1};
    // Left uninitialized, so the zeros expected for vertices 3 and 4 must be written by the
    // routine.
    float normals[15];
    CalculateNormals(reinterpret_cast<const uint8_t*>(positions), 12, triangles, 5, 3,
                     reinterpret_cast<uint8_t*>(normals), 12);
    for (int v : {0, 1, 2})
    {
        EXPECT_EQ(0.0f, normals[3 * v]);
        EXPECT_EQ(0.0f, normals[3 * v + 1]);
        EXPECT_EQ(1.0f, normals[3 * v + 2]);
    }
    for (int v : {3, 4})
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(0.0f, normals[3 * v + k]) << v;
}
