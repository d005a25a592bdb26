// The particle renderer on a recording device: the locked vertex data of the quad modes, the
// chunks and jobs of large counts, and mesh particles' batches, including meshes too big to draw.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ParticleTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Threads/JobScheduler.h"
#include "support/RecordingGfxDevice.h"

namespace
{
// One particle of the given size and rotation at p, no draw-time modules.
struct OneParticle
{
    explicit OneParticle(const Vector3f& p, float size = 1.0f, float rotation = 0.0f)
    {
        particles.Resize(1);
        particles.position[0] = p;
        particles.velocity[0] = Vector3f::zero;
        particles.addedVelocity[0] = Vector3f::zero;
        particles.rotation[0] = rotation;
        particles.size[0] = size;
        particles.color[0] = ColorRGBA32(10, 20, 30, 40);
        // The generator takes the size to draw as its own array beside the particles. With no
        // draw-time module it equals the stored size.
        drawSize = size;
    }
    std::vector<ParticleQuadVertex> Generate(const ParticleRenderData& data, const float* frame = nullptr)
    {
        // Each particle becomes four vertices, and the generator writes to a plain pointer, so the
        // room has to exist beforehand.
        std::vector<ParticleQuadVertex> out(4);
        // The addresses of a single colour and a single size serve as arrays of length one for the
        // range 0 to 1. A null frame stands for a particle without a texture sheet.
        GenerateParticleQuads(data, particles, &particles.color[0], &drawSize, frame, 0, 1, out.data());
        return out;
    }
    ParticleArrays particles;
    float drawSize;
};

// A perspective camera whose view is 100 units wide at its far plane 100 units away: the view is
// as wide as it is deep.
ParticleRenderData Perspective()
{
    // Only the two view values are set. The tests rely on the defaults for the rest, among them
    // the size limit of half the view width and the stretch length of 2.
    ParticleRenderData data;
    data.farPlaneWidth = 100.0f;
    data.farClip = 100.0f;
    return data;
}

// Compares each component with a small tolerance, so a failure names the axis that is off.
void ExpectVector(const Vector3f& got, const Vector3f& expected)
{
    EXPECT_NEAR(got.x, expected.x, 1e-5f);
    EXPECT_NEAR(got.y, expected.y, 1e-5f);
    EXPECT_NEAR(got.z, expected.z, 1e-5f);
}

TEST(ParticleQuadTest, BillboardCornersRunFromTopLeftClockwiseWithTheTextureUpright)
{
    // A size of 1 reaches 0.5 to each side of the centre (1, 2), which gives x from 0.5 to 1.5 and
    // y from 1.5 to 2.5. The camera looks along -z, so z = -10 is ten units in front of it.
    OneParticle one(Vector3f(1, 2, -10));
    const auto v = one.Generate(Perspective());
    ExpectVector(v[0].position, Vector3f(0.5f, 2.5f, -10)); // top-left
    ExpectVector(v[1].position, Vector3f(1.5f, 2.5f, -10));
    ExpectVector(v[2].position, Vector3f(1.5f, 1.5f, -10)); // bottom-right
    ExpectVector(v[3].position, Vector3f(0.5f, 1.5f, -10));
    // v runs upwards, so the top-left corner has v = 1 and the bottom-right corner v = 0.
    EXPECT_EQ(v[0].uv.x, 0.0f);
    EXPECT_EQ(v[0].uv.y, 1.0f);
    EXPECT_EQ(v[2].uv.x, 1.0f);
    EXPECT_EQ(v[2].uv.y, 0.0f);
    for (const ParticleQuadVertex& vertex : v)
    {
        EXPECT_EQ(vertex.color, ColorRGBA32(10, 20, 30, 40));
        EXPECT_EQ(vertex.normal.z, 1.0f);
    }
    // A quarter turn moves the top-left corner to the top-right.
    OneParticle turned(Vector3f(0, 0, -10), 1.0f, 3.14159265f / 2);
    // Positive rotation turns clockwise on screen: (-0.5, 0.5) goes to (0.5, 0.5).
    ExpectVector(turned.Generate(Perspective())[0].position, Vector3f(0.5f, 0.5f, -10));
}

TEST(ParticleQuadTest, SizesAreLimitedToTheFractionOfTheViewWidthAtTheirDepth)
{
    // At depth 10 the view is 10 wide: with the default half, a particle of size 20 is drawn 5 wide.
    OneParticle big(Vector3f(0, 0, -10), 20.0f);
    auto v = big.Generate(Perspective());
    EXPECT_NEAR(v[1].position.x - v[0].position.x, 5.0f, 1e-4f);
    ParticleRenderData ortho = Perspective();
    // An orthographic view is equally wide at every depth, so the limit is half of 4, which is 2.
    // Scaling by depth as in the perspective case would give 0.2.
    ortho.orthographic = true;
    ortho.farPlaneWidth = 4.0f;
    v = big.Generate(ortho);
    EXPECT_NEAR(v[1].position.x - v[0].position.x, 2.0f, 1e-4f);
}

TEST(ParticleQuadTest, SheetTilesAreReadRowByRowFromTheTop)
{
    // 3 x 2 tiles at frame 0.5: tile 3, the second row's first, blending towards tile 4 by 0.
    ParticleRenderData data = Perspective();
    data.sheetColumns = 3;
    data.sheetRows = 2;
    OneParticle one(Vector3f(0, 0, -10));
    // The frame is a fraction of the whole sheet: 0.5 x 6 tiles = 3, with nothing left over to
    // blend.
    const float frame = 0.5f;
    const auto v = one.Generate(data, &frame);
    EXPECT_NEAR(v[0].uv.x, 0.0f, 1e-6f);
    // Rows are counted from the top but v from the bottom, so the second of two rows spans v from
    // 0.5 at its top down to 0.
    EXPECT_NEAR(v[0].uv.y, 0.5f, 1e-6f);
    EXPECT_NEAR(v[2].uv.x, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(v[2].uv.y, 0.0f, 1e-6f);
    // The tangent carries the same corner in the next tile, with the blend weight in z. Tile 4 is
    // the second column of the same row, so u starts at 1/3 and v stays 0.5.
    EXPECT_NEAR(v[0].tangent.x, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(v[0].tangent.y, 0.5f, 1e-6f);
    EXPECT_EQ(v[0].tangent.z, 0.0f);
}

TEST(ParticleQuadTest, AStretchedParticleIsLengthScaleTimesItsSizeLongInAnyDirection)
{
    ParticleRenderData data = Perspective();
    data.renderMode = ParticleSystemRenderer::kStretchedBillboard;
    // The speeds are 3, 0.5 and about 1.41, so the constant length of 2 also shows that speed adds
    // nothing to the stretch at the default settings.
    for (const Vector3f& velocity : {Vector3f(3, 0, 0), Vector3f(0, -0.5f, 0), Vector3f(1, 1, 0)})
    {
        OneParticle one(Vector3f(0, 0, -10));
        one.particles.velocity[0] = velocity;
        const auto v = one.Generate(data);
        // In this mode corners 0 and 1 span the length along the velocity, and corners 0 and 3 the
        // width across it.
        EXPECT_NEAR(Magnitude(v[0].position - v[1].position), 2.0f, 1e-4f);
        EXPECT_NEAR(Magnitude(v[0].position - v[3].position), 1.0f, 1e-4f); // the width is the size
    }
}

TEST(ParticleQuadTest, LargeChunksAreSplitIntoJobsAndMeshBatchesStayInsideTheBuffer)
{
    // The three counts agree with one job for every full 768 particles: 5333 / 768 is 6.9 and
    // gives 6, 1536 gives exactly 2, and 667 is less than one share and is not split.
    EXPECT_EQ(ParticleQuadJobRanges(5333).size(), 6u);
    EXPECT_TRUE(ParticleQuadJobRanges(667).empty());
    EXPECT_EQ(ParticleQuadJobRanges(1536).size(), 2u);
    // The rows agree with min(65536 / vertices, 32000 / indices) - 1 in whole numbers. For 100
    // vertices and 300 indices that is min(655, 106) - 1 = 105. The pairs 32768 and 32769, 16000
    // and 16001 sit on either side of the point where not even one particle fits, and an empty
    // mesh gives 0.
    struct Row
    {
        uint32_t vertices, indices;
        int32_t batch;
    } rows[] = {{100, 300, 105}, {4, 6, 5332}, {32768, 3, 1}, {32769, 3, 0}, {10, 16000, 1}, {10, 16001, 0},
                {10, 0, 0},      {0, 3, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(MeshParticleBatchSize(row.vertices, row.indices), row.batch) << row.vertices << " " << row.indices;
}

class ParticleRendererTest : public ParticleFixture
{
protected:
    void SetUp() override
    {
        // The fixture's own set-up runs first and the device is installed on top of it; TearDown
        // undoes the two in the opposite order.
        ParticleFixture::SetUp();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The global device pointer refers to a member of this fixture, so it must be cleared
        // before the fixture goes away.
        SetGfxDevice(nullptr);
        ParticleFixture::TearDown();
    }

    // A system of count particles in a row along x at depth 10, with a renderer.
    std::pair<ParticleSystem*, ParticleSystemRenderer*> MakeDrawnSystem(size_t count)
    {
        ParticleSystem* system = MakeSystem([](ParticleSystem& s) { s.GetConfig().moveWithTransform = false; });
        // Added at run time, the system gave itself a renderer.
        auto* renderer = static_cast<ParticleSystemRenderer*>(
            system->GetGameObject()->FindComponentOfClass(ParticleSystemRenderer::kClassID));
        // The systems in these tests are created without asking for a renderer, so a null here
        // means that the automatic one is missing.
        EXPECT_NE(renderer, nullptr);
        ParticleArrays& p = system->GetParticles();
        p.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            // The spacing of 0.01 gives each particle its own x, by which a vertex in the written
            // data can be traced back to its particle.
            p.position[i] = Vector3f(0.01f * static_cast<float>(i), 0, -10);
            // At rest, the particles keep these positions even in tests that simulate a frame.
            p.velocity[i] = p.addedVelocity[i] = Vector3f::zero;
            p.rotation[i] = 0.0f;
            // Far below the size limit at this depth, so each quad is really 0.1 wide and its left
            // edge lies 0.05 from the centre.
            p.size[i] = 0.1f;
            p.color[i] = ColorRGBA32(255, 255, 255, 255);
            p.randomValue[i] = 0.5f;
            p.lifetime[i] = p.startLifetime[i] = 1.0f;
        }
        return {system, renderer};
    }

    RecordingGfxDevice m_Device;
    ChannelBindings m_Channels;
};

// 6000 particles split into 5333 and 667. Each needs 4 vertices and 2 triangles, so the chunks ask
// for 21332 and 2668 vertices and draw 10666 and 1334 triangles.
TEST_F(ParticleRendererTest, SixThousandBillboardsDrawInChunksOf5333And667)
{
    auto [system, renderer] = MakeDrawnSystem(6000);
    CreateJobScheduler(3);
    m_Device.ClearLog();
    renderer->RenderWith(Perspective(), m_Channels);
    // Six jobs ran through the scheduler, all for the first chunk: the second is too small to split.
    EXPECT_EQ(JobScheduler::Instance()->GetExecutedJobCount(), 6u);
    // Taken down before the first ASSERT, which would leave the test early and keep the scheduler
    // alive for the tests after it.
    DestroyJobScheduler();
    const std::vector<std::string> chunks = m_Device.CallsOf("DynamicVBO::GetChunk");
    const std::vector<std::string> draws = m_Device.CallsOf("DynamicVBO::DrawChunk");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], "DynamicVBO::GetChunk(47, 21332, 0, 2)");
    EXPECT_EQ(chunks[1], "DynamicVBO::GetChunk(47, 2668, 0, 2)");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].find(", 10666)"), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find(", 1334)"), std::string::npos) << draws[1];
    // The last chunk's vertices: particle 5333 + k's top-left corner, written in view space.
    const auto& bytes = static_cast<const NullDynamicVBO&>(m_Device.GetDynamicVBO()).GetChunkVertices();
    ASSERT_GE(bytes.size(), 2668u * sizeof(ParticleQuadVertex));
    ParticleQuadVertex last;
    // Skips 666 quads of four vertices to reach the last particle of the second chunk, number 5333
    // + 666 = 5999. Its centre is at x = 59.99 and its left edge at 59.94.
    std::memcpy(&last, bytes.data() + 4 * 666 * sizeof(ParticleQuadVertex), sizeof(last));
    EXPECT_NEAR(last.position.x, 0.01f * 5999 - 0.05f, 1e-3f);
    EXPECT_NEAR(last.position.z, -10.0f, 1e-5f);
}

TEST_F(ParticleRendererTest, TheSchedulerRunsTheQuadJobsOfEachFullChunkWithOrWithoutWorkers)
{
    // Only full chunks of 5333 are split, into 6 jobs each. 10666 is exactly two of them and gives
    // 12, while the 334 particles that 11000 leaves over add none.
    struct Row
    {
        size_t particles;
        uint32_t jobs;
    } rows[] = {{667, 0}, {5333, 6}, {6000, 6}, {10666, 12}, {11000, 12}};
    // With no worker threads the jobs still have to run and be counted, so both settings expect
    // the same numbers.
    for (int workers : {0, 3})
        for (const Row& row : rows)
        {
            auto [system, renderer] = MakeDrawnSystem(row.particles);
            // A new scheduler for each row starts its count of executed jobs at 0, so the number
            // read is that of one draw.
            CreateJobScheduler(workers);
            renderer->RenderWith(Perspective(), m_Channels);
            EXPECT_EQ(JobScheduler::Instance()->GetExecutedJobCount(), row.jobs)
                << row.particles << " particles, " << workers << " workers";
            DestroyJobScheduler();
        }
}

TEST_F(ParticleRendererTest, MeshParticlesDrawInBatchesAndAnUnusableMeshDrawsNothingWithOneError)
{
    auto makeMesh = [this](uint32_t vertexCount, uint32_t triangleCount) {
        Mesh* mesh = Make<Mesh>(Mesh::kClassID);
        mesh->SetName("spark");
        std::vector<Vector3f> vertices(vertexCount, Vector3f(0, 0, 0));
        for (uint32_t i = 0; i < vertexCount; ++i)
            vertices[i] = Vector3f(static_cast<float>(i % 7), static_cast<float>(i % 3), 0);
        mesh->SetVertices(vertices.data(), vertices.size());
        std::vector<uint16_t> indices(triangleCount * 3);
        // The modulo keeps each index below vertexCount whatever the number of triangles.
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint16_t>(i % vertexCount);
        mesh->SetIndices(indices.data(), indices.size(), 0, 0);
        return mesh;
    };
    // For 100 vertices and 300 indices a batch holds 105 particles, so 205 make one full batch and
    // one of 100. The chunks are 105 x 100 = 10500 vertices with 105 x 300 = 31500 indices, then
    // 10000 with 30000.
    auto [system, renderer] = MakeDrawnSystem(205);
    renderer->m_RenderMode = ParticleSystemRenderer::kMeshParticles;
    renderer->m_Mesh = PPtr<Mesh>(makeMesh(100, 100));
    renderer->UpdateMeshCache();
    m_Device.ClearLog();
    renderer->RenderWith(Perspective(), m_Channels);
    const std::vector<std::string> chunks = m_Device.CallsOf("DynamicVBO::GetChunk");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], "DynamicVBO::GetChunk(47, 10500, 31500, 0)");
    EXPECT_EQ(chunks[1], "DynamicVBO::GetChunk(47, 10000, 30000, 0)");
    // Nothing in the test turns the axes on, so this shows that choosing mesh particles does it
    // for the system.
    EXPECT_TRUE(system->GetParticles().usesRotationAxis);

    ReportRecorder reports;
    // 40000 vertices is beyond the largest mesh of which one particle fits in a batch, so the
    // batch size is 0 and there is nothing to draw.
    renderer->m_Mesh = PPtr<Mesh>(makeMesh(40000, 2));
    renderer->UpdateMeshCache();
    m_Device.ClearLog();
    renderer->RenderWith(Perspective(), m_Channels);
    // The second draw is there for the error count: the same mesh must not be reported again every
    // frame.
    renderer->RenderWith(Perspective(), m_Channels);
    EXPECT_TRUE(m_Device.CallsOf("DynamicVBO::GetChunk").empty());
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_NE(reports.Get()[0].message.find("Mesh 'spark' (40000 vertices, 6 indices)"), std::string::npos)
        << reports.Get()[0].message;
}

// The mesh changes under a living renderer: edited to fewer vertices and triangles, its particles
// draw with its new indices; destroyed, nothing is drawn (and nothing freed is read).
TEST_F(ParticleRendererTest, AMeshEditedOrDestroyedAtRunTimeIsFoundAgainBeforeTheDraw)
{
    // The triangles go first (a mesh keeps no vertex count below its triangles' indices).
    auto setMesh = [](Mesh& mesh, uint32_t vertexCount, uint32_t triangleCount) {
        // The cast gives the null pointer the 16-bit index type that SetIndices is called with
        // elsewhere.
        mesh.SetIndices(static_cast<const uint16_t*>(nullptr), 0, 0, 0);
        std::vector<Vector3f> vertices(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
            vertices[i] = Vector3f(static_cast<float>(i), 0, 0);
        mesh.SetVertices(vertices.data(), vertices.size());
        std::vector<uint16_t> indices(triangleCount * 3);
        // The indices run downwards from the last vertex, so even a short list uses the highest
        // one. When i passes vertexCount the unsigned subtraction wraps, and the modulo still
        // brings the result below vertexCount.
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint16_t>((vertexCount - 1 - i) % vertexCount);
        mesh.SetIndices(indices.data(), indices.size(), 0, 0);
    };
    Mesh* mesh = Make<Mesh>(Mesh::kClassID);
    setMesh(*mesh, 30, 20);
    auto [system, renderer] = MakeDrawnSystem(2);
    renderer->m_RenderMode = ParticleSystemRenderer::kMeshParticles;
    renderer->m_Mesh = PPtr<Mesh>(mesh);
    renderer->UpdateMeshCache();
    // Draws once with the 30-vertex mesh, so that the renderer holds data of the old mesh when the
    // edit comes.
    renderer->RenderWith(Perspective(), m_Channels);

    // UpdateMeshCache is deliberately not called after this: RenderWith has to notice the change
    // itself.
    setMesh(*mesh, 4, 2);
    m_Device.ClearLog();
    renderer->RenderWith(Perspective(), m_Channels);
    // Two particles of the edited mesh need 2 x 4 = 8 vertices and 2 x 6 = 12 indices.
    ASSERT_EQ(m_Device.CallsOf("DynamicVBO::GetChunk"), (std::vector<std::string>{"DynamicVBO::GetChunk(47, 8, 12, 0)"}));
    const auto& written = static_cast<const NullDynamicVBO&>(m_Device.GetDynamicVBO()).GetChunkIndices();
    ASSERT_EQ(written.size(), 12u);
    // The second particle's indices are shifted by 4, so 7 is the highest allowed. Indices left
    // from the old mesh could reach 29.
    for (uint16_t index : written)
        EXPECT_LT(index, 8u) << "an index past the two particles' vertices";

    Destroy(mesh);
    m_Device.ClearLog();
    renderer->RenderWith(Perspective(), m_Channels);
    EXPECT_TRUE(m_Device.CallsOf("DynamicVBO::GetChunk").empty());
}

TEST_F(ParticleRendererTest, TheSystemHandsItsWorldBoundsToTheRendererAndSortsByLifetime)
{
    auto [system, renderer] = MakeDrawnSystem(3);
    renderer->m_SortMode = 2;
    // The lifetimes are now 1, 5 and 3, so sorting has to move every particle: 5, 3, 1, each less
    // the 0.02 s of the frame.
    system->GetParticles().lifetime[1] = 5.0f;
    system->GetParticles().lifetime[2] = 3.0f;
    // One simulated frame does both things under test: it sorts the system's arrays and passes its
    // bounds to the renderer.
    Frames(1, 0.02f);
    EXPECT_EQ(system->GetParticles().lifetime[0] > system->GetParticles().lifetime[1], true);
    EXPECT_GT(system->GetParticles().lifetime[1], system->GetParticles().lifetime[2]);
    renderer->UpdateTransformInfo();
    const AABB& bounds = renderer->GetTransformInfo().worldAABB;
    EXPECT_NEAR(bounds.GetMin().x, -0.71f, 1e-4f); // positions grown by 1.42 x 0.5 x the size bound 1
    // The particles lie at x = 0, 0.01 and 0.02, so only the outer two shape the box. Their order
    // after sorting makes no difference to it.
    EXPECT_NEAR(bounds.GetMax().x, 0.02f + 0.71f, 1e-4f);
}
}

namespace
{
// Depth sort: with a renderer-less sub-emitter the two systems' particles are drawn as one batch
// sorted together (farthest first); without sub-emitter particles the system's own arrays are
// reordered.
TEST_F(ParticleRendererTest, TheDepthSortMergesRendererlessSubEmittersAndOtherwiseSortsInPlace)
{
    auto [parent, renderer] = MakeDrawnSystem(3);
    auto [child, childRenderer] = MakeDrawnSystem(2);
    // Drawn with its parent: the renderer leaves its game object as an immediate destruction does.
    std::erase(m_Created, static_cast<Object*>(childRenderer));
    // The renderer was taken off the fixture's list first, so that the tear-down does not destroy
    // it a second time.
    DestroyObjectImmediately(childRenderer);
    parent->GetSubModule().enabled = true;
    parent->GetSubModule().subEmitter[kSubEmitterDeath] = PPtr<ParticleSystem>(child);
    renderer->m_SortMode = 1;
    // Depths 10, 30, 20 (parent) and 40, 5 (child), in front of the camera.
    const float parentDepths[3] = {10, 30, 20};
    // The child's depths lie outside the parent's on both sides, so the expected order can only
    // come from one sort over both systems, not from drawing one after the other.
    const float childDepths[2] = {40, 5};
    for (size_t i = 0; i < 3; ++i)
        parent->GetParticles().position[i] = Vector3f(0, 0, -parentDepths[i]);
    for (size_t i = 0; i < 2; ++i)
        child->GetParticles().position[i] = Vector3f(0, 0, -childDepths[i]);
    m_Device.ClearLog();
    renderer->RenderWith(Perspective(), m_Channels);
    ASSERT_EQ(m_Device.CallsOf("DynamicVBO::GetChunk").size(), 1u) << "one merged batch";
    const auto& bytes = static_cast<const NullDynamicVBO&>(m_Device.GetDynamicVBO()).GetChunkVertices();
    // Five particles of four vertices each.
    ASSERT_GE(bytes.size(), 20 * sizeof(ParticleQuadVertex));
    const float expected[5] = {-40, -30, -20, -10, -5};
    for (size_t i = 0; i < 5; ++i)
    {
        ParticleQuadVertex vertex;
        std::memcpy(&vertex, bytes.data() + 4 * i * sizeof(ParticleQuadVertex), sizeof(vertex));
        // A billboard faces the camera, so all its corners have the depth of its centre and the
        // first vertex of each quad is enough.
        EXPECT_NEAR(vertex.position.z, expected[i], 1e-4f) << i;
    }
    EXPECT_EQ(parent->GetParticles().position[0].z, -10.0f) << "the merged copy was sorted, not the system";

    // Without sub-emitter particles: the parent's own arrays, farthest first.
    child->GetParticles().Resize(0);
    // With the child empty there is nothing to merge, so this draw sorts the parent's arrays
    // themselves, from 10, 30, 20 to 30, 20, 10.
    renderer->RenderWith(Perspective(), m_Channels);
    EXPECT_EQ(parent->GetParticles().position[0].z, -30.0f);
    EXPECT_EQ(parent->GetParticles().position[1].z, -20.0f);
    EXPECT_EQ(parent->GetParticles().position[2].z, -10.0f);
}
}

// Every chunk the renderer draws, billboards and mesh particles alike, is handed the renderer's
// custom properties right before its draw; without them the device is never called for them.
TEST_F(ParticleRendererTest, CustomPropertiesPrecedeEveryChunksDraw)
{
    // 6000 billboards take two chunks, so the test also sees whether the properties are handed
    // over again for the second one.
    auto [system, renderer] = MakeDrawnSystem(6000);
    Mesh* mesh = Make<Mesh>(Mesh::kClassID);
    const Vector3f corners[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(corners, 3);
    const uint16_t triangle[] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, 0);
    struct Mode
    {
        const char* name;
        int32_t renderMode;
    };
    for (const Mode& mode : {Mode{"billboards", ParticleSystemRenderer::kBillboard},
                             Mode{"mesh particles", ParticleSystemRenderer::kMeshParticles}})
    {
        SCOPED_TRACE(mode.name);
        renderer->m_RenderMode = mode.renderMode;
        renderer->m_Mesh = PPtr<Mesh>(mesh);
        renderer->UpdateMeshCache();
        // Clears the block that the previous mode left on the renderer; without this the second
        // pass would start with properties and fail the check for none.
        renderer->SetCustomProperties(nullptr);
        m_Device.ClearLog();
        renderer->RenderWith(Perspective(), m_Channels);
        // Makes sure something was drawn, since otherwise the missing property calls below would
        // prove nothing.
        ASSERT_FALSE(m_Device.CallsOf("DynamicVBO::DrawChunk").empty());
        EXPECT_TRUE(m_Device.CallsOf("SetProgramParameterBuffers").empty());

        auto block = std::make_unique<CustomProperties>();
        block->SetFloat(41, 0.5f);
        // The renderer takes over the block, so block is empty after this and must not be used.
        renderer->SetCustomProperties(std::move(block));
        m_Device.ClearLog();
        renderer->RenderWith(Perspective(), m_Channels);
        const std::vector<std::string>& log = m_Device.GetLog();
        size_t draws = 0;
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind("DynamicVBO::DrawChunk(", 0) == 0)
            {
                ++draws;
                // i is unsigned, so looking at the entry before the first one would wrap to a huge
                // index.
                ASSERT_GT(i, 0u);
                EXPECT_EQ(log[i - 1], "SetProgramParameterBuffers(ptr)") << "before draw " << draws;
            }
        EXPECT_GT(draws, 0u);
        // Equal counts rule out extra hand-overs, such as one for a chunk that is never drawn.
        EXPECT_EQ(m_Device.CallsOf("SetProgramParameterBuffers").size(), draws);
    }
}
