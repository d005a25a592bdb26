// Meshes against their plain baselines, in one run:
//   ReadRaw         the read pass of a 10,000-vertex mesh (position, normal, uv0; 19,602 triangles)
//                   from memory, with its checks: the layout, every index, the submeshes;
//   Memcpy          memcpy of the same object's bytes into storage of its own;
//   ReadCompressed  the read pass of the same mesh stored at compression level 2 (decompression
//                   included);
//   Deform          DeformSkinnedMesh of 10,000 vertices with 4 bones each (position, normal,
//                   two copied words) through the dispatcher;
//   Kernel          the 4-bone kernel the dispatcher picks, called directly on the same data.
// The ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Filters/Deformation/SkinJob.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/SkinningKernels.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "support/BenchmarkRatios.h"

namespace
{
// The grid has 99 x 99 cells of two triangles each, and its highest index, 9,999, fits in 16 bits.
constexpr int kSide = 100; // 100 x 100 = 10,000 vertices

// Registers the native class table with Mesh appended and then initializes all classes. The work
// sits in a constructor so that a static instance runs it exactly once.
struct Classes
{
    Classes()
    {
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        std::vector<NativeClassRegistration> all(natives, natives + count);
        all.push_back({Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr});
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
    }
};

// Builds the bumpy grid that both the writing and the reading side start from. The caller owns the
// mesh and ends it with Object::DestroyObject.
Mesh* MakeMesh()
{
    // A local static is constructed on the first call only, so the classes are registered before
    // the first Produce and not registered again by later calls.
    static Classes classes;
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uv;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            // The sine of x * y bends the surface, so the normals vary over the grid; row 0 and
            // column 0 stay at height 0.
            positions.emplace_back(static_cast<float>(x), std::sin(0.1f * static_cast<float>(x * y)), static_cast<float>(y));
            uv.emplace_back(static_cast<float>(x) / kSide, static_cast<float>(y) / kSide);
        }
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetUv(0, uv.data(), uv.size());
    std::vector<uint32_t> triangles;
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x)
        {
            // a is the cell's corner and c the vertex one row on. The cell at x = 0, y = 0 has a =
            // 0 and c = 100, which gives the triangles 0, 100, 1 and 1, 100, 101.
            const uint32_t a = static_cast<uint32_t>(y * kSide + x), c = a + kSide;
            triangles.insert(triangles.end(), {a, c, a + 1, a + 1, c, c + 1});
        }
    mesh->SetIndices(triangles.data(), static_cast<int64_t>(triangles.size()), 0, 0);
    // The normals derive from the positions and triangles, so this has to follow both.
    mesh->RecalculateNormals();
    return mesh;
}

// Writes a fresh mesh through the binary writer into memory and returns the bytes. The compression
// level is set before WriteFields, as it is part of what the write works from.
std::vector<uint8_t> MeshBytes(uint8_t compression)
{
    Mesh* mesh = MakeMesh();
    mesh->SetMeshCompression(compression);
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    MemoryCacheWriter sink(buffer);
    BinaryWriter writer;
    writer.Init(sink, 0);
    mesh->WriteFields(writer);
    size_t written = 0;
    writer.Complete(written);
    Object::DestroyObject(mesh);
    // The copy takes the length Complete reported, not the buffer's own size.
    return std::vector<uint8_t>(buffer.begin(), buffer.begin() + written);
}

// Writes the bytes once outside the timed loop, then reads them repeatedly into one mesh. From the
// first pass on, the read replaces the contents of a mesh that is already filled.
void ReadMesh(benchmark::State& state, uint8_t compression)
{
    const std::vector<uint8_t> bytes = MeshBytes(compression);
    Mesh* mesh = MakeMesh();
    for (auto _ : state)
    {
        // The source and reader are made anew for each pass, so every read starts at byte 0 and
        // their small setup cost is part of the time.
        MemoryCacheReader source(bytes.data(), bytes.size());
        BinaryReader reader(0);
        reader.Init(source, 0, bytes.size());
        mesh->ReadFields(reader);
        reader.End();
        benchmark::DoNotOptimize(mesh->GetVertexCount());
    }
    if (mesh->GetVertexCount() != kSide * kSide)
        state.SkipWithError("the mesh did not read back");
    Object::DestroyObject(mesh);
    // These are the stored bytes. At level 2 that means the compressed size, so compare the two
    // reads by time and not by byte rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void ReadRaw(benchmark::State& state) { ReadMesh(state, 0); }
void ReadCompressed(benchmark::State& state) { ReadMesh(state, 2); }

void Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MeshBytes(0);
    // Allocated before the loop, so that only the copy is timed.
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as observed; otherwise it could drop the
        // repeated copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// Input, output and job for skinning 10,000 vertices. The job holds raw pointers into the vectors,
// so they must not be resized while it is in use, and a copied SkinData would have a job still
// pointing into the original.
struct SkinData
{
    static constexpr int kVertices = kSide * kSide;
    static constexpr int kStride = 32; // position, normal, two words
    std::vector<uint8_t> source = std::vector<uint8_t>(kVertices * kStride);
    std::vector<uint8_t> destination = std::vector<uint8_t>(kVertices * kStride);
    std::vector<BoneInfluence> influences = std::vector<BoneInfluence>(kVertices);
    std::vector<Matrix4x4f> bones = std::vector<Matrix4x4f>(32);
    SkinJob job;

    SkinData()
    {
        // Fills every word with a small float from 0 to 0.96, so the arithmetic meets no NaN or
        // infinity. memcpy stores the floats into byte storage without breaking the aliasing
        // rules.
        for (size_t i = 0; i < source.size() / 4; ++i)
        {
            const float f = static_cast<float>(i % 97) * 0.01f;
            std::memcpy(&source[i * 4], &f, 4);
        }
        // Elements 0, 5, 10 and 15 are the diagonal and get 1; the others stay small, at most
        // 0.045 (bone 31, element 14), so each matrix is close to identity.
        for (size_t b = 0; b < bones.size(); ++b)
            for (int e = 0; e < 16; ++e)
                bones[b].m_Data[e] = e % 5 == 0 ? 1.0f : 0.001f * static_cast<float>(b + e);
        // The weights add up to 1, and the offsets 0, 7, 13 and 21 give four different bones below
        // 32. Vertex 30, for example, uses bones 30, 5, 11 and 19.
        for (int i = 0; i < kVertices; ++i)
            influences[i] = {{0.4f, 0.3f, 0.2f, 0.1f}, {i % 32, (i + 7) % 32, (i + 13) % 32, (i + 21) % 32}};
        job.bonesPerVertex = 4;
        job.influences = influences.data();
        job.boneCount = 32;
        job.source = source.data();
        job.destination = destination.data();
        job.sourceStride = job.destinationStride = kStride;
        // The normal follows the 12 bytes of position; the copied words start at 24, and their 8
        // bytes end exactly at the stride of 32.
        job.normalOffset = 12;
        job.copyOffset = 24;
        job.copySize = 8;
        job.hasNormals = true;
        job.vertexCount = kVertices;
        job.skinMatrices = bones.data();
    }
};

// The source is never the destination, so each pass skins the same input and does the same work.
void Deform(benchmark::State& state)
{
    SkinData data;
    for (auto _ : state)
    {
        DeformSkinnedMesh(data.job);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SkinData::kVertices);
}

void Kernel(benchmark::State& state)
{
    SkinData data;
    for (auto _ : state)
    {
        // The kernel gets no stride, offsets or vertex count, only the start and end of the
        // source, so the data must already have the layout it expects.
        s_SkinVertices4Bones_NEON(data.bones.data(), data.source.data(), data.source.data() + data.source.size(),
                                  data.influences.data(), data.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SkinData::kVertices);
}

BENCHMARK(ReadRaw);
BENCHMARK(Memcpy);
BENCHMARK(ReadCompressed);
BENCHMARK(Deform);
BENCHMARK(Kernel);
}

// Each ratio entry names two benchmarks by their registered function names, so renaming a function
// means changing its entry here too.
int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Meshes",
                                   {{"ReadRaw", "Memcpy", "reading a 10,000-vertex mesh against copying its bytes"},
                                    {"ReadCompressed", "ReadRaw", "the compressed read against the raw one"},
                                    {"Deform", "Kernel", "DeformSkinnedMesh against the kernel it calls"}},
                                   BenchmarkClock::kCPUTime);
}
