// The dynamic batch of the base device (on the null device) against a plain loop doing the same
// matrix-times-point and index copy, and vector resolution through a property sheet against
// direct map finds.

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr double kMinTime = 0.2;
constexpr int kMeshes = 100;
constexpr int kVerticesPerMesh = 4;
constexpr int kIndicesPerMesh = 6;

// Shared input of both batch benchmarks: 100 quads in one vertex array and one index array, with a
// matrix per quad. Each benchmark builds its own copy, with identical values.
struct Scene
{
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    std::vector<Matrix4x4f> matrices;

    Scene()
    {
        positions.resize(kMeshes * kVerticesPerMesh * 3);
        // The coordinates repeat every 17 values and run from -2 to 2 in steps of 0.25.
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = static_cast<float>(i % 17) * 0.25f - 2.0f;
        for (int m = 0; m < kMeshes; ++m)
        {
            // The indices count from the start of the whole vertex array, not from the mesh. Mesh
            // 2 has base 8 and the indices 8, 9, 10, 10, 9, 11.
            const uint16_t base = static_cast<uint16_t>(m * kVerticesPerMesh);
            for (uint16_t index : {0, 1, 2, 2, 1, 3})
                indices.push_back(static_cast<uint16_t>(base + index));
            Matrix4x4f matrix = Matrix4x4f::identity;
            matrix.SetPosition(Vector3f(static_cast<float>(m), 0.5f, -static_cast<float>(m) * 0.25f));
            // Besides its own translation each matrix gets its own first element, from 1.0 to
            // 1.99, so no two meshes share a transform.
            matrix[0] = 1.0f + static_cast<float>(m) * 0.01f;
            matrices.push_back(matrix);
        }
    }
};

// Times a whole batch per iteration: opening it, adding 100 meshes and closing it. The buffer
// descriptions only point into the scene and are set up once, before the loop.
void DynamicBatch_engine(benchmark::State& state)
{
    const Scene scene;
    GfxDeviceNull device;
    SetGfxDevice(&device);
    ChannelBindings channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    VertexBufferData vertices;
    // The channel pointer is not const but the scene is, so the batch may only read through it.
    vertices.channels[kShaderChannelVertex] = const_cast<float*>(scene.positions.data());
    vertices.vertexCount = kMeshes * kVerticesPerMesh;
    IndexBufferData indices;
    indices.indices = scene.indices.data();
    indices.count = static_cast<int32_t>(scene.indices.size());
    for (auto _ : state)
    {
        // The batch is opened for the totals of all meshes, 400 vertices and 600 indices, with
        // position as its only channel.
        device.BeginDynamicBatching(channels, 1u << kShaderChannelVertex, kMeshes * kVerticesPerMesh,
                                    kMeshes * kIndicesPerMesh, false);
        // The first vertex is given as a count, but the first index as a byte offset with 2 bytes
        // per index: mesh 3 starts at vertex 12 and at byte 36.
        for (int m = 0; m < kMeshes; ++m)
            device.DynamicBatchMesh(scene.matrices[static_cast<size_t>(m)], vertices,
                                    static_cast<uint32_t>(m * kVerticesPerMesh), kVerticesPerMesh, indices,
                                    static_cast<uint32_t>(m * kIndicesPerMesh * 2), kIndicesPerMesh);
        // Two triangles per mesh make 200 for the batch.
        device.EndDynamicBatching(kGfxNoScaleTransform, kMeshes * 2);
        // The cast holds only because the device is a GfxDeviceNull, whose dynamic buffer is a
        // NullDynamicVBO.
        benchmark::DoNotOptimize(static_cast<NullDynamicVBO&>(device.GetDynamicVBO()).GetChunkVertices().data());
    }
    // The device lives on this function's stack, so the global pointer is cleared before it is
    // destroyed.
    SetGfxDevice(nullptr);
}

void DynamicBatch_plain(benchmark::State& state)
{
    const Scene scene;
    // Sized once outside the loop, so the baseline's time has no allocation in it.
    std::vector<float> outVertices(kMeshes * kVerticesPerMesh * 3);
    std::vector<uint16_t> outIndices(kMeshes * kIndicesPerMesh);
    for (auto _ : state)
    {
        float* vertexOut = outVertices.data();
        uint16_t* indexOut = outIndices.data();
        uint32_t vertexTotal = 0;
        for (int m = 0; m < kMeshes; ++m)
        {
            const Matrix4x4f& matrix = scene.matrices[static_cast<size_t>(m)];
            const uint32_t first = static_cast<uint32_t>(m * kVerticesPerMesh);
            // Moves an index from the mesh's place in the source to its place in the output. For
            // mesh 5, index 23 becomes 23 - 20 + 20. As every mesh has 4 vertices the value does
            // not change, but the arithmetic is part of the work compared.
            for (int i = 0; i < kIndicesPerMesh; ++i)
                *indexOut++ = static_cast<uint16_t>(scene.indices[static_cast<size_t>(m * kIndicesPerMesh + i)] -
                                                    first + vertexTotal);
            for (int v = 0; v < kVerticesPerMesh; ++v)
            {
                // Positions are packed three floats to a vertex, so vertex 2 of mesh 3 starts at
                // float (12 + 2) * 3 = 42.
                const float* p = &scene.positions[(first + static_cast<size_t>(v)) * 3];
                const Vector3f result = matrix.MultiplyPoint3(Vector3f(p[0], p[1], p[2]));
                *vertexOut++ = result.x;
                *vertexOut++ = result.y;
                *vertexOut++ = result.z;
            }
            vertexTotal += kVerticesPerMesh;
        }
        benchmark::DoNotOptimize(outVertices.data());
        benchmark::DoNotOptimize(outIndices.data());
        benchmark::ClobberMemory();
    }
}

constexpr int kResolvedIDs = 16;

// Turns the names _BenchVector0 to _BenchVector15 into IDs. Both resolve benchmarks call it, so
// they look up the same names.
std::vector<int32_t> RegisterIDs()
{
    std::vector<int32_t> ids;
    for (int i = 0; i < kResolvedIDs; ++i)
        ids.push_back(FastPropertyName::Init(("_BenchVector" + std::to_string(i)).c_str()));
    return ids;
}

// Sets up the device, then the shader library, then the sheet, and takes them down in the reverse
// order, so the sheet is gone before the library it belongs to.
void ResolveVector_engine(benchmark::State& state)
{
    GfxDeviceNull device;
    SetGfxDevice(&device);
    ShaderLang::InitShaderLang();
    const std::vector<int32_t> ids = RegisterIDs();
    ShaderLang::PropertySheet* sheet = new ShaderLang::PropertySheet;
    for (int32_t id : ids)
        sheet->SetVector(id, Vector4f(1.0f, 2.0f, 3.0f, static_cast<float>(id)));
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t id : ids)
            sum += ShaderLang::ResolveVector(sheet, id).w;
        benchmark::DoNotOptimize(sum);
    }
    // The sheet is given up through Release, not delete, which is why it is made with new and not
    // on the stack.
    sheet->Release();
    ShaderLang::CleanupShaderLang();
    SetGfxDevice(nullptr);
}

// The baseline keeps the same IDs and vectors in a std::map and makes one find per ID, a search of
// logarithmic cost over 16 entries.
void ResolveVector_plain(benchmark::State& state)
{
    const std::vector<int32_t> ids = RegisterIDs();
    std::map<int32_t, Vector4f> vectors;
    for (int32_t id : ids)
        vectors[id] = Vector4f(1.0f, 2.0f, 3.0f, static_cast<float>(id));
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t id : ids)
        {
            auto found = vectors.find(id);
            if (found != vectors.end())
                sum += found->second.w;
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(DynamicBatch_plain)->MinTime(kMinTime);
BENCHMARK(DynamicBatch_engine)->MinTime(kMinTime);
BENCHMARK(ResolveVector_plain)->MinTime(kMinTime);
BENCHMARK(ResolveVector_engine)->MinTime(kMinTime);
} // namespace

// The engine's benchmark comes first in each pair and its baseline second, which is the order the
// heading's reading of the ratio relies on.
int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv, "Engine against plain loop, CPU time (below 1 the engine is faster):",
        {{"DynamicBatch_engine", "DynamicBatch_plain", "100 meshes of 4 vertices and 6 indices into one chunk"},
         {"ResolveVector_engine", "ResolveVector_plain", "16 vector IDs from a sheet"}},
        BenchmarkClock::kCPUTime);
}
