// Vector kernels against a plain scalar loop and against glm on the same data in the same run:
// 4x4 matrix products, point and vertex-stream transforms, and 1- and 4-bone skinning. After the
// runs the ratios engine/scalar and engine/glm are printed per kernel (below 1: the engine is
// faster).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Math/SkinningKernels.h"
#include "Runtime/Math/VertexTransformKernels.h"
#include "support/BenchmarkRatios.h"

namespace
{
// Each kernel family times four variants: the engine's SIMD kernel, the engine's scalar kernel, a
// hand-written loop and glm. They share one function-local static fixture per family, built with
// pseudo-random input on first use, and the glm matrices are copies of the engine ones. A variant
// fetches its fixture before the timed loop, then runs the whole array once per iteration,
// overwriting the fixture's output. The registration macro gives the variants names under their
// family's prefix, and the ratio table looks them up by those same strings, so the two must change
// together.
constexpr int kMatrixCount = 256;
constexpr int kVertexCount = 4096;
constexpr int kBoneCount = 32;
constexpr double kMinTime = 0.05; // seconds per benchmark: enough for stable ratios, short runs

// One generator feeds every fixture, so the values a fixture gets depend on which fixtures were
// built before it. A filtered run can therefore see different numbers from a full run, though from
// the same ranges.
std::mt19937& Rng()
{
    static std::mt19937 rng(1234);
    return rng;
}

// The range is half open, lo included and hi excluded. The distribution is rebuilt on each call,
// so the sequence lives in Rng().
float RandomFloat(float lo = -2.0f, float hi = 2.0f) { return std::uniform_real_distribution<float>(lo, hi)(Rng()); }

// Gives affine matrices: twelve random elements and a fixed bottom row. They are not pure
// rotations, so transformed normals change length.
std::vector<Matrix4x4f> RandomMatrices(int count)
{
    std::vector<Matrix4x4f> m(count);
    for (Matrix4x4f& matrix : m)
    {
        for (float& e : matrix.m_Data)
            e = RandomFloat();
        // In column-major order elements 3, 7, 11 and 15 are the bottom row. Holding it at 0, 0,
        // 0, 1 keeps w at 1 for a transformed point, which lets the scalar loops skip the w row
        // and the glm variants drop w without a divide.
        matrix.m_Data[3] = matrix.m_Data[7] = matrix.m_Data[11] = 0.0f;
        matrix.m_Data[15] = 1.0f;
    }
    return m;
}

std::vector<glm::mat4> ToGlm(const std::vector<Matrix4x4f>& m)
{
    // Both are 16 column-major floats.
    std::vector<glm::mat4> out(m.size());
    // The byte count comes from the engine type, so this holds only while both matrix types have
    // the same size.
    std::memcpy(out.data(), m.data(), m.size() * sizeof(Matrix4x4f));
    return out;
}

// ---- matrix products ----

struct MatrixData
{
    // Members are initialised in declaration order, so a and b have to stay above ga and gb, which
    // are converted from them.
    std::vector<Matrix4x4f> a = RandomMatrices(kMatrixCount), b = RandomMatrices(kMatrixCount),
                            out = std::vector<Matrix4x4f>(kMatrixCount);
    std::vector<glm::mat4> ga = ToGlm(a), gb = ToGlm(b), gout = std::vector<glm::mat4>(kMatrixCount);
};

// The data is built on the first call. Callers make that call ahead of their timing loop, which
// keeps the random fill out of the measurement.
MatrixData& Matrices()
{
    static MatrixData data;
    return data;
}

// Computes a * b for column-major matrices, where element (r, c) sits at r + 4 * c. For r = 0, c =
// 3 it writes out[12] = a[0]*b[12] + a[4]*b[13] + a[8]*b[14] + a[12]*b[15]. out must not overlap a
// or b, since elements are written while later ones still need the inputs.
void ScalarMultiply(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[r + 4 * k] * b[k + 4 * c];
            out[r + 4 * c] = sum;
        }
}

// One body for the SIMD and the scalar member of the engine kernel.
template <auto Kernel>
void MatrixMultiply_engine(benchmark::State& state)
{
    MatrixData& d = Matrices();
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrixCount; ++i)
            Kernel(&d.a[i], &d.b[i], &d.out[i]);
        // Makes the compiler treat memory as read and written here, so the stores to out must
        // really happen in each iteration and cannot be dropped as unused.
        benchmark::ClobberMemory();
    }
    // An item is one matrix product, 256 per iteration. The variants of a family do the same
    // amount of work per iteration, which is what makes their times comparable.
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}

void MatrixMultiply_scalar(benchmark::State& state)
{
    MatrixData& d = Matrices();
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrixCount; ++i)
            ScalarMultiply(d.a[i].m_Data, d.b[i].m_Data, d.out[i].m_Data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}

void MatrixMultiply_glm(benchmark::State& state)
{
    MatrixData& d = Matrices();
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrixCount; ++i)
            d.gout[i] = d.ga[i] * d.gb[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}

// ---- point transform (packed positions) ----

struct PointData
{
    // Must stay above gmatrix, whose initialiser reads it.
    Matrix4x4f matrix = RandomMatrices(1)[0];
    glm::mat4 gmatrix = ToGlm({matrix})[0];
    std::vector<Vector3f> in, out;
    PointData() : in(kVertexCount), out(kVertexCount)
    {
        for (Vector3f& p : in)
            p = Vector3f(RandomFloat(), RandomFloat(), RandomFloat());
    }
};

PointData& Points()
{
    static PointData data;
    return data;
}

// One body for the SIMD and the scalar member of the engine kernel.
template <auto Kernel>
void PointTransform_engine(benchmark::State& state)
{
    PointData& d = Points();
    for (auto _ : state)
    {
        // The input is a half-open range from the first position to one past the last. The null
        // argument is where the vertex-stream benchmark passes its uv pointer; packed positions
        // carry nothing besides themselves. The last argument is the size of one input element.
        Kernel(d.in.data(), d.in.data() + kVertexCount, nullptr, &d.matrix,
                                               d.out.data(), sizeof(Vector3f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

void PointTransform_scalar(benchmark::State& state)
{
    PointData& d = Points();
    const float* m = d.matrix.m_Data;
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexCount; ++i)
        {
            const Vector3f& p = d.in[i];
            // The point's w is taken as 1, so the translation in m[12] to m[14] is added unscaled.
            d.out[i] = Vector3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

void PointTransform_glm(benchmark::State& state)
{
    PointData& d = Points();
    // Views the engine's buffers as glm vectors instead of copying them, which relies on both
    // types being three packed floats.
    const glm::vec3* in = reinterpret_cast<const glm::vec3*>(d.in.data());
    glm::vec3* out = reinterpret_cast<glm::vec3*>(d.out.data());
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexCount; ++i)
            out[i] = glm::vec3(d.gmatrix * glm::vec4(in[i], 1.0f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

// ---- vertex stream: position, normal, uv (2 words) at a 32-byte stride ----

struct StreamVertex
{
    glm::vec3 position;
    glm::vec3 normal;
    float uv[2];
};
// 12 + 12 + 8 bytes. A glm setup that pads or aligns vec3 would change the size and stop the build
// here.
static_assert(sizeof(StreamVertex) == 32);

struct StreamData
{
    Matrix4x4f matrix = RandomMatrices(1)[0];
    glm::mat4 gmatrix = ToGlm({matrix})[0];
    std::vector<StreamVertex> in, out;
    StreamData() : in(kVertexCount), out(kVertexCount)
    {
        // Braced lists are evaluated left to right, so the random draws follow member order:
        // position, normal, uv.
        for (StreamVertex& v : in)
            v = {{RandomFloat(), RandomFloat(), RandomFloat()}, {RandomFloat(), RandomFloat(), RandomFloat()},
                 {RandomFloat(0, 1), RandomFloat(0, 1)}};
    }
};

StreamData& Stream()
{
    static StreamData data;
    return data;
}

// One body for the SIMD and the scalar member of the engine kernel.
template <auto Kernel>
void VertexStream_engine(benchmark::State& state)
{
    StreamData& d = Stream();
    for (auto _ : state)
    {
        // The third argument points at the uv inside the first vertex, 24 bytes in, so it
        // addresses the same interleaved buffer as the range before it.
        Kernel(d.in.data(), d.in.data() + kVertexCount, d.in[0].uv, &d.matrix,
                                                d.out.data(), sizeof(StreamVertex));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

void VertexStream_scalar(benchmark::State& state)
{
    StreamData& d = Stream();
    const float* m = d.matrix.m_Data;
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexCount; ++i)
        {
            const StreamVertex& v = d.in[i];
            StreamVertex& o = d.out[i];
            // r picks the output row: for r = 1 the position reads m[1], m[5], m[9] and m[13]. The
            // normal leaves out m[r + 12], because a direction must not be translated, and it is
            // not normalised afterwards.
            for (int r = 0; r < 3; ++r)
            {
                o.position[r] = m[r] * v.position.x + m[r + 4] * v.position.y + m[r + 8] * v.position.z + m[r + 12];
                o.normal[r] = m[r] * v.normal.x + m[r + 4] * v.normal.y + m[r + 8] * v.normal.z;
            }
            o.uv[0] = v.uv[0];
            o.uv[1] = v.uv[1];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

void VertexStream_glm(benchmark::State& state)
{
    StreamData& d = Stream();
    for (auto _ : state)
    {
        // Takes the upper-left 3x3 part, which drops the translation for normals. It is built
        // inside the timed loop, but once per 4096 vertices.
        const glm::mat3 rotation(d.gmatrix);
        for (int i = 0; i < kVertexCount; ++i)
        {
            const StreamVertex& v = d.in[i];
            StreamVertex& o = d.out[i];
            o.position = glm::vec3(d.gmatrix * glm::vec4(v.position, 1.0f));
            o.normal = rotation * v.normal;
            o.uv[0] = v.uv[0];
            o.uv[1] = v.uv[1];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

// ---- skinning: 32-byte vertices (position, normal, 2 words) by 1 and 4 bones ----

struct SkinData
{
    // Must stay above gbones, which is converted from it.
    std::vector<Matrix4x4f> bones = RandomMatrices(kBoneCount);
    std::vector<glm::mat4> gbones = ToGlm(bones);
    std::vector<StreamVertex> in, out;
    std::vector<int32_t> single;
    std::vector<BoneInfluence> four;
    SkinData() : in(kVertexCount), out(kVertexCount), single(kVertexCount), four(kVertexCount)
    {
        // Both bounds are inclusive, so indices run from 0 to 31 and stay inside bones.
        std::uniform_int_distribution<int32_t> bone(0, kBoneCount - 1);
        for (int i = 0; i < kVertexCount; ++i)
        {
            in[i] = {{RandomFloat(), RandomFloat(), RandomFloat()}, {RandomFloat(), RandomFloat(), RandomFloat()},
                     {RandomFloat(0, 1), RandomFloat(0, 1)}};
            single[i] = bone(Rng());
            // The weights add up to 1, so the blended matrix keeps its 0, 0, 0, 1 bottom row up to
            // rounding. The four bones are drawn independently and may repeat; the blend loops
            // then simply add that bone's shares.
            four[i] = {{0.4f, 0.3f, 0.2f, 0.1f}, {bone(Rng()), bone(Rng()), bone(Rng()), bone(Rng())}};
        }
    }
};

SkinData& Skin()
{
    static SkinData data;
    return data;
}

// Applies one column-major matrix to a vertex, for both the 1-bone and the 4-bone scalar loop. The
// bottom row of m is not read, and the uv passes through unchanged.
void ScalarSkinVertex(const float* m, const StreamVertex& v, StreamVertex& o)
{
    for (int r = 0; r < 3; ++r)
    {
        o.position[r] = m[r] * v.position.x + m[r + 4] * v.position.y + m[r + 8] * v.position.z + m[r + 12];
        o.normal[r] = m[r] * v.normal.x + m[r + 4] * v.normal.y + m[r + 8] * v.normal.z;
    }
    o.uv[0] = v.uv[0];
    o.uv[1] = v.uv[1];
}

// One body for the SIMD and the scalar member of the engine kernel.
template <auto Kernel>
void Skin1Bone_engine(benchmark::State& state)
{
    SkinData& d = Skin();
    for (auto _ : state)
    {
        // The bone indices run parallel to the vertices, one per vertex, and each selects a matrix
        // from the bones array.
        Kernel(d.bones.data(), d.in.data(), d.in.data() + kVertexCount, d.single.data(), d.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

void Skin1Bone_scalar(benchmark::State& state)
{
    SkinData& d = Skin();
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexCount; ++i)
            ScalarSkinVertex(d.bones[d.single[i]].m_Data, d.in[i], d.out[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

void Skin1Bone_glm(benchmark::State& state)
{
    SkinData& d = Skin();
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexCount; ++i)
        {
            const glm::mat4& m = d.gbones[d.single[i]];
            const StreamVertex& v = d.in[i];
            StreamVertex& o = d.out[i];
            // The fourth component decides whether translation applies: 1 for the position, 0 for
            // the normal.
            o.position = glm::vec3(m * glm::vec4(v.position, 1.0f));
            o.normal = glm::vec3(m * glm::vec4(v.normal, 0.0f));
            o.uv[0] = v.uv[0];
            o.uv[1] = v.uv[1];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

// One body for the SIMD and the scalar member of the engine kernel.
template <auto Kernel>
void Skin4Bones_engine(benchmark::State& state)
{
    SkinData& d = Skin();
    for (auto _ : state)
    {
        Kernel(d.bones.data(), d.in.data(), d.in.data() + kVertexCount, d.four.data(),
                                  d.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

void Skin4Bones_scalar(benchmark::State& state)
{
    SkinData& d = Skin();
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexCount; ++i)
        {
            const BoneInfluence& inf = d.four[i];
            float m[16];
            // Blends the four bone matrices element by element first, so the vertex is transformed
            // only once. If the bones' m[12] were 1, 2, 0 and -1, the result would be 0.4 + 0.6 +
            // 0 - 0.1 = 0.9.
            for (int e = 0; e < 16; ++e)
            {
                m[e] = 0.0f;
                for (int k = 0; k < 4; ++k)
                    m[e] += d.bones[inf.boneIndex[k]].m_Data[e] * inf.weight[k];
            }
            ScalarSkinVertex(m, d.in[i], d.out[i]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

void Skin4Bones_glm(benchmark::State& state)
{
    SkinData& d = Skin();
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexCount; ++i)
        {
            const BoneInfluence& inf = d.four[i];
            // The same blend as the scalar loop, written as a weighted sum of whole matrices.
            const glm::mat4 m = d.gbones[inf.boneIndex[0]] * inf.weight[0] + d.gbones[inf.boneIndex[1]] * inf.weight[1] +
                                d.gbones[inf.boneIndex[2]] * inf.weight[2] + d.gbones[inf.boneIndex[3]] * inf.weight[3];
            const StreamVertex& v = d.in[i];
            StreamVertex& o = d.out[i];
            o.position = glm::vec3(m * glm::vec4(v.position, 1.0f));
            o.normal = glm::vec3(m * glm::vec4(v.normal, 0.0f));
            o.uv[0] = v.uv[0];
            o.uv[1] = v.uv[1];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

// The kernel is a template argument, so each engine variant is its own instantiation with the call
// target fixed at compile time. The last registration has no semicolon; the line using the macro
// supplies it.
#define ZENTRO_KERNEL_BENCHMARKS(family, simdKernel, scalarKernel)                              \
    BENCHMARK(family##_engine<simdKernel>)->Name(#family "/engine")->MinTime(kMinTime);         \
    BENCHMARK(family##_engine<scalarKernel>)->Name(#family "/engineScalar")->MinTime(kMinTime); \
    BENCHMARK(family##_scalar)->Name(#family "/scalar")->MinTime(kMinTime);        \
    BENCHMARK(family##_glm)->Name(#family "/glm")->MinTime(kMinTime)

ZENTRO_KERNEL_BENCHMARKS(MatrixMultiply, MultiplyMatrices4x4_NEON, MultiplyMatrices4x4_VFP);
ZENTRO_KERNEL_BENCHMARKS(PointTransform, s_TransformVertices_Strided_XYZ_0_NEON, s_TransformVertices_Strided_XYZ_0_VFP);
ZENTRO_KERNEL_BENCHMARKS(VertexStream, s_TransformVertices_Strided_XYZN_2_NEON, s_TransformVertices_Strided_XYZN_2_VFP);
ZENTRO_KERNEL_BENCHMARKS(Skin1Bone, s_SkinVertices_NEON, s_SkinVertices_VFP);
ZENTRO_KERNEL_BENCHMARKS(Skin4Bones, s_SkinVertices4Bones_NEON, s_SkinVertices4Bones_VFP);

// Per kernel: the engine against the plain loop and against glm, and the engine's scalar member
// against the plain loop.
std::vector<BenchmarkRatio> KernelRatios()
{
    std::vector<BenchmarkRatio> ratios;
    // These strings must equal the family names given to the macro above. The loop variable is a
    // std::string so that the suffixes can be appended with +.
    for (const std::string family : {"MatrixMultiply", "PointTransform", "VertexStream", "Skin1Bone", "Skin4Bones"})
    {
        // The first name is the numerator and the second the denominator: 2 ms for the engine
        // against 8 ms for the loop gives 0.25.
        ratios.push_back({family + "/engine", family + "/scalar", ""});
        ratios.push_back({family + "/engine", family + "/glm", ""});
        ratios.push_back({family + "/engineScalar", family + "/scalar", "the engine's scalar member"});
    }
    return ratios;
}
} // namespace

int main(int argc, char** argv)
{
    // The ratios are taken from CPU time, which leaves out periods when the thread was not
    // running. The runner's result becomes the exit code.
    return RunBenchmarksWithRatios(argc, argv, "Ratios of CPU time (below 1 the engine is faster):", KernelRatios(),
                                   BenchmarkClock::kCPUTime);
}
