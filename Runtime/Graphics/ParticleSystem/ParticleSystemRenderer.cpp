/*
 * Turns the live particles of a particle system, and of its sub-emitters that have no renderer of
 * their own, into vertices and draws them as camera-dependent quads or as copies of a mesh. Render
 * takes size-limit values from the current camera, and RenderWith adds the system's and renderer's
 * settings, collects and optionally sorts the systems, and calls DrawBatch. DrawBatch runs the
 * colour, size and UV modules on copies, then fills dynamic vertex chunks, by jobs when a chunk is
 * large, or hands over to DrawMeshBatch. Quads are written in view space and meshes in world
 * space, so each path sets the matching view matrix before drawing. The particle system reaches
 * this class through function hooks installed by InitializeClass.
 */
#include "Runtime/Graphics/ParticleSystem/ParticleSystemRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/FloatMath.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
// Looks the renderer up by class ID and returns null when the object has none.
// CollectRendererlessSystems relies on that null to decide which sub-emitters this renderer must
// draw itself.
Component* FindParticleRenderer(GameObject& gameObject)
{
    return gameObject.FindComponentOfClass(ParticleSystemRenderer::kClassID);
}
// These adapters cast without checking the type, so they must be given a component that really is
// a ParticleSystemRenderer, such as one returned by FindParticleRenderer.
int32_t SortModeOf(Component& renderer) { return static_cast<ParticleSystemRenderer&>(renderer).m_SortMode; }
int32_t RenderModeOf(Component& renderer) { return static_cast<ParticleSystemRenderer&>(renderer).m_RenderMode; }
void SetBoundsOf(Component& renderer, const Vector3f& min, const Vector3f& max)
{
    static_cast<ParticleSystemRenderer&>(renderer).SetParticleBounds(min, max);
}

// A renderer with the built-in particle material (none when that resource is missing).
void AddRendererWithDefaultMaterial(GameObject& gameObject)
{
    std::string error;
    Component* added = AddComponent(gameObject, ParticleSystemRenderer::kClassID, nullptr, &error);
    if (!error.empty())
    {
        // The message goes through "%s" so that a percent sign inside the error text is not read
        // as a format directive.
        ZENTRO_REPORT(FormatString("%s", error.c_str()), kLogModeError, 0);
        return;
    }
    // The component can be null even with no error text, in which case no material is assigned.
    if (added != nullptr)
        static_cast<ParticleSystemRenderer*>(added)->SetMaterial(
            PPtr<Zentro::Material>(GetDefaultParticleMaterial("Default-Particle.mat")), 0);
}

// The tile k's uv rectangle corners in vertex order (bottom-left, bottom-right, top-right,
// top-left in texture space; vertex 0 gets (u, v + height)).
void TileCorners(int32_t k, int32_t columns, int32_t rows, Vector2f corners[4])
{
    const float width = 1.0f / static_cast<float>(columns);
    const float height = 1.0f / static_cast<float>(rows);
    // Tiles are numbered left to right and then downwards from the top row, while v grows upwards,
    // hence the subtraction from 1. With 4 columns and 2 rows, tile 5 has column 1 and row 1: u =
    // 0.25 and v = 1 - 0.5 - 0.5 = 0, so it covers u 0.25 to 0.5 and v 0 to 0.5.
    const float u = static_cast<float>(k % columns) / static_cast<float>(columns);
    const float v = 1.0f - height - static_cast<float>(k / columns) / static_cast<float>(rows);
    corners[0] = Vector2f(u, v + height);
    corners[1] = Vector2f(u + width, v + height);
    corners[2] = Vector2f(u + width, v);
    corners[3] = Vector2f(u, v);
}

// The largest world size a particle may have at a view depth, as the fraction maxParticleSize of
// the view's width there. An orthographic view is equally wide at each depth. In perspective the
// width shrinks in proportion to the distance, and the minus sign is there because view space
// looks down negative z. With a far plane 200 wide at 100 and a fraction of 0.5, a particle at z =
// -10 may be 10 wide, half of the 20 visible there.
float MaximumSizeAt(const ParticleRenderData& data, float viewZ)
{
    if (data.orthographic)
        return data.farPlaneWidth * data.maxParticleSize;
    return -(data.farPlaneWidth * data.maxParticleSize / data.farClip) * viewZ;
}

// The arguments of one GenerateParticleQuads call, packed for a scheduler that passes a single
// pointer. The settings are held by value but the arrays are borrowed, so they and the job itself
// must outlive the job's run. The range [begin, end) indexes the whole particle arrays, whereas
// out already points at the first vertex of particle begin.
struct QuadJob
{
    ParticleRenderData data;
    const ParticleArrays* particles;
    const ColorRGBA32* drawColor;
    const float* drawSize;
    const float* frame;
    size_t begin;
    size_t end;
    ParticleQuadVertex* out;
};

// Unpacks a QuadJob for the scheduler. DrawBatch also calls it directly when a job cannot be
// submitted, so both routes write the same vertices.
int32_t RunQuadJob(void* userData)
{
    const QuadJob& job = *static_cast<QuadJob*>(userData);
    GenerateParticleQuads(job.data, *job.particles, job.drawColor, job.drawSize, job.frame, job.begin, job.end,
                          job.out);
    return 0;
}

// The system and its sub-emitters without a renderer of their own, each once, parent first.
void CollectRendererlessSystems(ParticleSystem& system, std::vector<ParticleSystem*>& out,
                                std::unordered_set<ParticleSystem*>& visited)
{
    // Sub-emitters can refer back to a system already seen. If A emits B and B emits A, the list
    // becomes A, B and the second visit to A ends here instead of recursing forever.
    if (!visited.insert(&system).second)
        return;
    out.push_back(&system);
    ParticleSystem* subs[kSubEmitterSlotCount];
    system.GetSubModule().GetSubEmitters(subs);
    RemoveDuplicateSubEmitters(subs);
    for (ParticleSystem* sub : subs)
    {
        if (sub == nullptr || sub->GetGameObject() == nullptr)
            continue;
        // A sub-emitter with its own renderer is drawn by that one, so adding it here would draw
        // it twice. Its own sub-emitters are not followed through it either.
        if (FindParticleRenderer(*sub->GetGameObject()) != nullptr)
            continue;
        CollectRendererlessSystems(*sub, out, visited);
    }
}
}

// Writes four vertices for each particle in [begin, end), with out[0] belonging to particle begin
// rather than to particle 0. It reads the shared arrays and writes nothing but its own slice of
// out, which is what lets several ranges run at the same time. drawColor and drawSize are indexed
// like the particle arrays; frame may be null, which selects the first tile.
void GenerateParticleQuads(const ParticleRenderData& data, const ParticleArrays& p, const ColorRGBA32* drawColor,
                           const float* drawSize, const float* frame, size_t begin, size_t end,
                           ParticleQuadVertex* out)
{
    // A sheet with zero or negative columns or rows counts as one, so the divisions in TileCorners
    // stay defined and an unset sheet shows the whole texture.
    const int32_t columns = std::max(data.sheetColumns, 1);
    const int32_t rows = std::max(data.sheetRows, 1);
    // A damaged sheet size must not overflow the tile count into zero or below (a division by it follows).
    const int32_t tiles = static_cast<int32_t>(std::min<int64_t>(int64_t(columns) * rows, INT32_MAX));
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f viewDirection(data.view.Get(0, 2), data.view.Get(1, 2), data.view.Get(2, 2));
    // The horizontal axis of vertical billboards. A cross product with world up has no y
    // component, so the quads stay upright however the view tilts. When the two directions are
    // parallel the product is zero and cannot be normalized, so the x axis stands in.
    Vector3f right = Cross(up, viewDirection);
    const float rightLength = Magnitude(right);
    right = rightLength > 0.0f ? right / rightLength : Vector3f::xAxis;
    for (size_t i = begin; i < end; ++i)
    {
        const Vector3f world = data.particleToWorld.MultiplyPoint3(p.position[i]);
        const Vector3f q = data.view.MultiplyPoint3(world);
        const float size = drawSize[i];
        const float a = p.rotation[i];
        const float c = std::cos(a);
        const float s = std::sin(a);

        // The frame value is a fraction of the whole sheet. With 8 tiles and a value of 0.3, f is
        // 2.4: tile 2 is shown, tile 3 is the next one and blend is 0.4. A value of exactly 1
        // gives f = 8, which the upper limit holds at tile 7 with a blend of 0.
        const float f = frame != nullptr ? static_cast<float>(tiles) * frame[i] : 0.0f;
        // A frame value may be NaN (a curve key that is): it shows the first tile.
        const int32_t k = TruncateToInt(f, 0, tiles - 1);
        const float blend = f - std::floor(f);
        Vector2f uv[4], next[4];
        TileCorners(k, columns, rows, uv);
        TileCorners((k + 1) % tiles, columns, rows, next); // past the last tile: the first

        Vector3f corners[4];
        switch (data.renderMode)
        {
        // A streak from the particle back along its velocity, as seen relative to the scaled
        // camera velocity.
        case ParticleSystemRenderer::kStretchedBillboard:
        {
            const Matrix4x4f& m = data.particleToWorld;
            const Vector3f v = m.MultiplyVector3(p.velocity[i] + p.addedVelocity[i]) -
                               data.cameraVelocityScale * data.cameraVelocity;
            const float speed2 = SqrMagnitude(v);
            // The factor e turns the velocity into the streak, whose length becomes speed *
            // velocityScale + size * lengthScale. With speed 4, velocityScale 0.5, size 1 and
            // lengthScale 2, e is 0.5 + 2 / 4 = 1 and the streak is 4 long. Below the threshold e
            // is 0, which avoids dividing by a vanishing speed; head and tail then coincide and
            // the quad has no area.
            const float e = speed2 > 0.00001f ? data.velocityScale + (size * data.lengthScale) / std::sqrt(speed2) : 0.0f;
            const Vector3f head = q;
            const Vector3f tail = data.view.MultiplyPoint3(world - e * v);
            const float h = 0.5f * std::min(MaximumSizeAt(data, tail.z), size);
            // In view space the camera is the origin, so head is also the line of sight. Its cross
            // product with the streak is perpendicular to both and gives the direction in which to
            // widen the quad. Just the x and y parts are used and scaled to the half width h,
            // keeping the widening parallel to the screen. A streak pointing straight along the
            // line of sight has no such direction and gets zero width.
            const Vector3f along = Cross(head, head - tail);
            const float planar = std::sqrt(along.x * along.x + along.y * along.y);
            const Vector3f side = planar > 0.0f ? Vector3f(along.x / planar * h, along.y / planar * h, 0.0f)
                                                : Vector3f::zero;
            corners[0] = head + side;
            corners[1] = tail + side;
            corners[2] = tail - side;
            corners[3] = head - side;
            break;
        }
        case ParticleSystemRenderer::kHorizontalBillboard:
        {
            // The offsets lie in the world xz plane and are added before the view transform, so
            // the quad stays flat on the ground plane whatever the camera does. Rotation turns it
            // about the world y axis.
            const float h = 0.5f * std::min(MaximumSizeAt(data, q.z), size);
            corners[0] = data.view.MultiplyPoint3(world + h * Vector3f(-c, 0, s));
            corners[1] = data.view.MultiplyPoint3(world + h * Vector3f(s, 0, c));
            corners[2] = data.view.MultiplyPoint3(world + h * Vector3f(c, 0, -s));
            corners[3] = data.view.MultiplyPoint3(world + h * Vector3f(-s, 0, -c));
            break;
        }
        case ParticleSystemRenderer::kVerticalBillboard:
        {
            const float h = 0.5f * std::min(MaximumSizeAt(data, q.z), size);
            // Offsets are built from the shared horizontal axis and world up, then taken to view
            // space. Rotation turns the quad within that upright plane.
            corners[0] = data.view.MultiplyPoint3(world + h * (c * right + s * up));
            corners[1] = data.view.MultiplyPoint3(world + h * (-s * right + c * up));
            corners[2] = data.view.MultiplyPoint3(world - h * (c * right + s * up));
            corners[3] = data.view.MultiplyPoint3(world + h * (s * right - c * up));
            break;
        }
        default:
        {
            // The default billboard adds its offsets after the view transform, so it faces the
            // screen without needing camera axes. At rotation 0 the corners are (-h, h), (h, h),
            // (h, -h) and (-h, -h); a positive angle turns them clockwise, and at a quarter turn
            // the first corner arrives at (h, h).
            const float h = 0.5f * std::min(MaximumSizeAt(data, q.z), size);
            corners[0] = q + h * Vector3f(s - c, s + c, 0);
            corners[1] = q + h * Vector3f(c + s, c - s, 0);
            corners[2] = q + h * Vector3f(c - s, -s - c, 0);
            corners[3] = q + h * Vector3f(-c - s, s - c, 0);
            break;
        }
        }
        // The slot is relative to begin, since out starts at this range's first particle and not
        // at the start of the arrays.
        ParticleQuadVertex* vertex = out + 4 * (i - begin);
        for (int corner = 0; corner < 4; ++corner)
        {
            vertex[corner].position = corners[corner];
            vertex[corner].normal = Vector3f(0.0f, 0.0f, 1.0f);
            vertex[corner].color = drawColor[i];
            vertex[corner].uv = uv[corner];
            // The tangent carries no direction here: it holds the next tile's uv and the blend
            // weight, so that a shader can fade between two animation frames.
            vertex[corner].tangent = Vector4f{next[corner].x, next[corner].y, blend, 0.0f};
        }
    }
}

// Splits count particles into consecutive half-open ranges for jobs, the last one shorter when the
// division is uneven. An empty result means the count is too small to be worth splitting, and the
// caller must then generate the quads itself.
std::vector<std::pair<size_t, size_t>> ParticleQuadJobRanges(size_t count)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    if (count < kParticleJobThreshold)
        return ranges;
    for (size_t begin = 0; begin < count; begin += kParticlesPerJob)
        ranges.emplace_back(begin, std::min(begin + kParticlesPerJob, count));
    return ranges;
}

// How many copies of a mesh fit one draw, or 0 when it cannot be drawn this way. The vertex limit
// keeps each index within 16 bits and the other bounds the index count, each less one copy. A mesh
// of 24 vertices and 36 indices gives 2730 - 1 and 888 - 1, so 887 copies. Above 32768 vertices or
// 16000 indices the result is 0.
int32_t MeshParticleBatchSize(uint32_t vertexCount, uint32_t indexCount)
{
    if (vertexCount == 0 || indexCount == 0)
        return 0;
    // The arithmetic is signed and 64-bit because the quotient can be 0 for a big mesh; less one
    // it is -1, which the final max raises to 0 instead of wrapping to a huge count.
    const int64_t byVertices = 65536 / static_cast<int64_t>(vertexCount) - 1;
    const int64_t byIndices = 32000 / static_cast<int64_t>(indexCount) - 1;
    return static_cast<int32_t>(std::max<int64_t>(std::min(byVertices, byIndices), 0));
}

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererParticle, label, mode)
{
    // Stays hidden until UpdateRenderer finds a particle system on the same game object.
    m_Visible = false;
}

void ParticleSystemRenderer::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Renderer::kClassID, "ParticleSystemRenderer",
                         static_cast<int32_t>(sizeof(ParticleSystemRenderer)),
                         &Object::ProduceInstance<ParticleSystemRenderer>, false);
}

// Installs the functions through which the particle system finds, queries, bounds and creates
// renderers without depending on this class directly. CleanupClass puts a default-constructed set
// back.
void ParticleSystemRenderer::InitializeClass()
{
    ParticleSystemRendererHooks hooks;
    hooks.findRenderer = &FindParticleRenderer;
    hooks.getSortMode = &SortModeOf;
    hooks.getRenderMode = &RenderModeOf;
    hooks.setParticleBounds = &SetBoundsOf;
    hooks.addRenderer = &AddRendererWithDefaultMaterial;
    SetParticleSystemRendererHooks(hooks);
}

void ParticleSystemRenderer::CleanupClass() { SetParticleSystemRendererHooks(ParticleSystemRendererHooks()); }

// The base class goes first, and the one body serves each kind of transfer, so a field added here
// is handled the same way by all of them.
template <class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Renderer, transfer);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_SortMode, "m_SortMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
}
ZENTRO_IMPLEMENT_TRANSFER(ParticleSystemRenderer)

void ParticleSystemRenderer::Reset()
{
    Renderer::Reset();
    m_RenderMode = kBillboard;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_SortMode = 0;
    // The mesh cache is left alone here. The next DrawMeshBatch sees that the resolved mesh no
    // longer matches and rebuilds it.
    m_Mesh = PPtr<Mesh>();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Written as a negated comparison so that NaN, for which each comparison is false, also
    // becomes 0 along with negative values.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
}

void ParticleSystemRenderer::OnLoadedOrCreated(int32_t mode)
{
    Renderer::OnLoadedOrCreated(mode);
    UpdateMeshCache();
}

// Rebuilds the triangle list that DrawMeshBatch copies for each particle. A missing mesh, or one
// without exactly one submesh, leaves the cache empty, and mesh particles then draw nothing.
void ParticleSystemRenderer::UpdateMeshCache()
{
    // Everything is cleared before the checks so that an early return cannot leave old indices
    // behind. Clearing the report flag lets a newly assigned unusable mesh be reported once more.
    m_CachedMesh = nullptr;
    m_CachedVertexCount = m_CachedSubMeshIndexCount = 0;
    m_MeshIndices.clear();
    m_ReportedUnusableMesh = false;
    Mesh* mesh = m_Mesh.Resolve();
    if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
        return;
    const SubMesh& sub = mesh->GetSubMeshes()[0];
    const uint16_t* indices = mesh->GetSubMeshIndices(0);
    if (sub.isTriStrip != 0)
    {
        // Strip to list: degenerate triangles dropped, odd triangles turned back.
        for (uint32_t i = 2; i < sub.indexCount; ++i)
        {
            uint16_t a = indices[i - 2], b = indices[i - 1];
            const uint16_t c = indices[i];
            if (a == b || b == c || a == c)
                continue;
            // Strips alternate their winding. The strip 0, 1, 2, 3 yields (0, 1, 2) and then (1,
            // 2, 3), whose first two indices are swapped to (2, 1, 3) so that both triangles face
            // the same way.
            if ((i & 1) != 0)
                std::swap(a, b);
            m_MeshIndices.insert(m_MeshIndices.end(), {a, b, c});
        }
    }
    else
        m_MeshIndices.assign(indices, indices + sub.indexCount);
    m_CachedMesh = mesh;
    m_CachedVertexCount = mesh->GetVertexCount();
    // This is the submesh's own index count, not the length of m_MeshIndices, which differs for
    // strips. MeshCacheMatches compares it with the submesh again.
    m_CachedSubMeshIndexCount = sub.indexCount;
}

// Tells whether the cache still fits the resolved mesh, by pointer and by vertex and index counts.
// The pointer comparison comes first, so the cached mesh is never dereferenced here. Two nulls
// match, which avoids a pointless rebuild when no mesh is set.
bool ParticleSystemRenderer::MeshCacheMatches(const Mesh* mesh) const
{
    if (mesh != m_CachedMesh)
        return false;
    if (mesh == nullptr)
        return true;
    return mesh->GetSubMeshCount() == 1 && mesh->GetVertexCount() == m_CachedVertexCount &&
           mesh->GetSubMeshes()[0].indexCount == m_CachedSubMeshIndexCount;
}

void ParticleSystemRenderer::UpdateRenderer()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->FindComponentOfClass(ParticleSystem::kClassID) != nullptr)
    {
        // Without a particle system on the object there is nothing to draw, so visibility is
        // switched on in this branch alone.
        m_Visible = true;
        BoundsChanged();
    }
    else
        SetPendingUpdate(false);
    Renderer::UpdateRenderer();
}

// Takes the world-space corners from the particle system through the hook and stores them as
// centre and half size: corners (0, 0, 0) and (4, 2, 2) become centre (2, 1, 1) and extent (2, 1,
// 1). The local box is derived later, in UpdateLocalAABB.
void ParticleSystemRenderer::SetParticleBounds(const Vector3f& min, const Vector3f& max)
{
    m_WorldBounds = AABB((min + max) * 0.5f, (max - min) * 0.5f);
    BoundsChanged();
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    // The world box brought into the game object's space by its position and rotation.
    Matrix4x4f toLocal = Matrix4x4f::identity;
    // With no game object or no transform the matrix stays identity and the local box equals the
    // world box.
    if (Transform* transform = static_cast<Transform*>(
            GetGameObject() != nullptr ? GetGameObject()->FindComponentOfClass(Transform::kClassID) : nullptr))
        toLocal = transform->GetWorldToLocalMatrixNoScale();
    m_TransformInfo.localAABB = TransformAABB(m_WorldBounds, toLocal);
}

// The base class runs first because the boxes, matrix and transform type it may fill in are
// replaced below with the particle values.
void ParticleSystemRenderer::UpdateTransformInfo()
{
    Renderer::UpdateTransformInfo();
    UpdateLocalAABB();
    m_TransformInfo.worldAABB = m_WorldBounds;
    // The vertices are written in view (quads) or world space (meshes): the render loop's world
    // matrix must not place them a second time.
    m_TransformInfo.worldMatrix = Matrix4x4f::identity;
    m_TransformInfo.transformType = 0;
}

void ParticleSystemRenderer::Render(int32_t, const ChannelBindings& channels)
{
    ParticleRenderData cameraValues;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera != nullptr)
    {
        const Matrix4x4f& projection = camera->GetProjectionMatrix();
        cameraValues.orthographic = camera->GetOrthographic();
        cameraValues.farClip = camera->GetFar();
        const float xScale = projection.Get(0, 0);
        // The first projection element is 2 / width for an orthographic view and 2 * near / width
        // at the near plane for a perspective one, so inverting it gives the visible width. With a
        // far distance of 100 and an element of 1, the far plane is 200 wide; an orthographic
        // element of 0.1 means a width of 20. A zero element gives width 0 rather than a division
        // by zero.
        cameraValues.farPlaneWidth = xScale != 0.0f ? (cameraValues.orthographic ? 2.0f / xScale
                                                                                 : 2.0f * cameraValues.farClip / xScale)
                                                    : 0.0f;
    }
    RenderWith(cameraValues, channels);
}

void ParticleSystemRenderer::RenderWith(ParticleRenderData data, const ChannelBindings& channels)
{
    GameObject* gameObject = GetGameObject();
    ParticleSystem* system = gameObject != nullptr
                                 ? static_cast<ParticleSystem*>(gameObject->FindComponentOfClass(ParticleSystem::kClassID))
                                 : nullptr;
    if (system == nullptr)
        return;
    std::vector<ParticleSystem*> systems;
    std::unordered_set<ParticleSystem*> visited;
    CollectRendererlessSystems(*system, systems, visited);
    // Mesh particles turn about an axis of their own. The arrays must have that field before the
    // merge below, because it changes the bytes needed per particle.
    if (m_RenderMode == kMeshParticles)
        for (ParticleSystem* s : systems)
            s->GetParticles().EnableRotationAxis();
    if (system->GetParticleCount() == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    data.view = Matrix4x4f(device.GetViewMatrix());
    // Particles that move with the transform are stored relative to the emitter and need its
    // matrix; the others are already in world space.
    data.particleToWorld = system->GetConfig().moveWithTransform ? system->GetRuntime().emitterMatrix
                                                                 : Matrix4x4f::identity;
    data.renderMode = m_RenderMode;
    data.sheetColumns = system->GetRuntime().sheetColumns;
    data.sheetRows = system->GetRuntime().sheetRows;
    data.maxParticleSize = m_MaxParticleSize;
    data.cameraVelocityScale = m_CameraVelocityScale;
    data.lengthScale = m_LengthScale;
    data.velocityScale = m_VelocityScale;

    ParticleArrays merged;
    std::vector<unsigned char> block;
    if (m_SortMode == 1)
    {
        size_t total = 0;
        for (ParticleSystem* s : systems)
            total += s->GetParticleCount();
        Matrix4x4f sortMatrix;
        // Takes particle positions straight to view space, so that sorting works on the same
        // depths the camera sees.
        MultiplyAffineMatrices(data.view, data.particleToWorld, sortMatrix);
        // More particles than the parent holds means that some sub-emitter has live ones. Sorting
        // each system alone could not interleave them, so they are all copied into one set of
        // arrays and sorted together. Otherwise the parent's own arrays are sorted in place.
        if (total > system->GetParticleCount())
        {
            merged.usesRotationAxis = system->GetParticles().usesRotationAxis;
            // The merged arrays are a view into this block, so the block must stay alive and keep
            // its size until DrawBatch returns.
            block.resize(merged.BytesPerParticle() * total);
            merged.SetUpView(block.data(), total);
            size_t first = 0;
            for (ParticleSystem* s : systems)
            {
                s->GetParticles().CopyInto(merged, first);
                first += s->GetParticleCount();
            }
            SortParticleArrays(merged, sortMatrix, 1);
        }
        else
            system->SortParticles(sortMatrix, 1);
    }
    // A filled block marks the merged case. Everything is then drawn in one batch, with the
    // parent's modules applied to the sub-emitters' particles too; unmerged systems each use their
    // own modules.
    if (!block.empty())
        DrawBatch(merged, *system, data, channels);
    else
        for (ParticleSystem* s : systems)
            if (s->GetParticleCount() > 0)
                DrawBatch(s->GetParticles(), *s, data, channels);
}

void ParticleSystemRenderer::DrawBatch(const ParticleArrays& particles, ParticleSystem& modules,
                                       const ParticleRenderData& data, const ChannelBindings& channels)
{
    const size_t count = particles.GetParticleCount();
    // The modules work on copies because their results are for this draw alone. Writing them back
    // would apply the curves again on top of themselves at the next draw.
    std::vector<ColorRGBA32> drawColor(particles.color.begin(), particles.color.begin() + count);
    std::vector<float> drawSize(particles.size.begin(), particles.size.begin() + count);
    std::vector<float> frame;
    if (modules.GetColorModule().enabled)
        modules.GetColorModule().Update(particles, drawColor.data());
    if (modules.GetColorBySpeedModule().enabled)
        modules.GetColorBySpeedModule().Update(particles, drawColor.data());
    if (modules.GetSizeModule().enabled)
        modules.GetSizeModule().Update(particles, drawSize.data());
    if (modules.GetSizeBySpeedModule().enabled)
        modules.GetSizeBySpeedModule().Update(particles, drawSize.data());
    // When the UV module is off, frame stays empty and is passed on as null, which shows the first
    // tile.
    if (modules.GetUVModule().enabled)
    {
        frame.resize(count);
        modules.GetUVModule().Update(particles, frame.data());
    }
    if (data.renderMode == kMeshParticles)
    {
        DrawMeshBatch(particles, data, drawColor.data(), drawSize.data(), channels);
        return;
    }

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    for (size_t begin = 0; begin < count; begin += kParticleChunkSize)
    {
        const size_t chunk = std::min(kParticleChunkSize, count - begin);
        void* vertices = nullptr;
        // Asks for four vertices per particle and no indices. If the device cannot supply the
        // chunk, the remaining particles are skipped for this draw.
        if (!vbo.GetChunk(kParticleVertexChannels, static_cast<uint32_t>(4 * chunk), 0, kDrawQuads, &vertices, nullptr) ||
            vertices == nullptr)
            return;
        ParticleQuadVertex* out = static_cast<ParticleQuadVertex*>(vertices);
        const float* frames = frame.empty() ? nullptr : frame.data();
        const auto ranges = ParticleQuadJobRanges(chunk);
        JobScheduler* scheduler = JobScheduler::Instance();
        // The group is -1 when there are no ranges or no scheduler; the jobs below then run one
        // after another on this thread.
        const JobScheduler::JobGroupID group =
            !ranges.empty() && scheduler != nullptr ? scheduler->BeginJobGroup(0) : -1;
        if (ranges.empty())
            GenerateParticleQuads(data, particles, drawColor.data(), drawSize.data(), frames, begin, begin + chunk, out);
        else
        {
            // The scheduler receives pointers to elements of this vector, so all jobs are built
            // before the first is submitted and the vector lives until the wait is over. Particle
            // positions in a job are offset by begin but its output is not: with begin 1000 and
            // from 200, it reads from particle 1200 and writes from vertex 800.
            std::vector<QuadJob> jobs;
            jobs.reserve(ranges.size());
            for (const auto& [from, to] : ranges)
                jobs.push_back({data, &particles, drawColor.data(), drawSize.data(), frames, begin + from, begin + to,
                                out + 4 * from});
            for (QuadJob& job : jobs)
                if (group < 0 || !scheduler->SubmitJob(group, &RunQuadJob, &job, nullptr))
                    RunQuadJob(&job);
            // The chunk may not be released while jobs are still writing into it, nor may the job
            // vector be destroyed.
            if (group >= 0)
                scheduler->WaitForJobGroup(group);
        }
        vbo.ReleaseChunk(static_cast<uint32_t>(4 * chunk), 0);
        // The quads are already in view space, so the view matrix must be identity or they would
        // be transformed twice. The camera's view is put back after the draw for whatever is
        // rendered next.
        device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
        HandCustomPropertiesTo(device);
        // Each quad counts as two triangles: 100 particles are 400 vertices and 200 primitives.
        vbo.DrawChunk(channels, static_cast<uint32_t>(2 * chunk));
        device.SetViewMatrix(data.view.GetPtr());
    }
}

void ParticleSystemRenderer::DrawMeshBatch(const ParticleArrays& particles, const ParticleRenderData& data,
                                           const ColorRGBA32* drawColor, const float* drawSize,
                                           const ChannelBindings& channels)
{
    // The mesh is found again before each draw: a script may have destroyed it, or given it other
    // vertices or triangles, since the cache was made (its old indices may lie past the new vertices).
    Mesh* mesh = m_Mesh.Resolve();
    if (!MeshCacheMatches(mesh))
        UpdateMeshCache();
    // The cached pointer is used rather than the resolved one, since it is null for a mesh that
    // UpdateMeshCache turned down.
    mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    const uint32_t nv = mesh->GetVertexCount();
    const uint32_t ni = static_cast<uint32_t>(m_MeshIndices.size());
    const int32_t batch = MeshParticleBatchSize(nv, ni);
    if (batch <= 0)
    {
        // No particle of such a mesh fits a batch (or it has no triangles): nothing is drawn.
        if (!m_ReportedUnusableMesh)
            ZENTRO_REPORT(FormatString("Mesh '%s' (%u vertices, %u indices) cannot be drawn per particle: at most "
                                           "32768 vertices and 16000 indices, and at least one triangle",
                                       mesh->GetName(), nv, ni),
                          kLogModeError, GetInstanceID());
        // Keeps the error from repeating at each draw. UpdateMeshCache clears the flag when the
        // mesh changes.
        m_ReportedUnusableMesh = true;
        return;
    }
    const VertexData& vertexData = mesh->GetVertexData();
    auto channel = [&vertexData](int32_t c) {
        return std::pair<const unsigned char*, uint32_t>(
            static_cast<const unsigned char*>(vertexData.GetChannelPointer(c)), vertexData.GetChannelStride(c));
    };
    const auto positions = channel(kVertexChannelVertex);
    const auto normals = channel(kVertexChannelNormal);
    const auto colors = channel(kVertexChannelColor);
    const auto uvs = channel(kVertexChannelUV0);
    const auto tangents = channel(kVertexChannelTangent);
    // Positions are the one channel that is required. The others have defaults further down: zero
    // normal, tangent and uv, and white for the colour.
    if (positions.first == nullptr)
        return;

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const size_t count = particles.GetParticleCount();
    for (size_t begin = 0; begin < count; begin += static_cast<size_t>(batch))
    {
        const size_t n = std::min(static_cast<size_t>(batch), count - begin);
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!vbo.GetChunk(kParticleVertexChannels, static_cast<uint32_t>(n * nv), static_cast<uint32_t>(n * ni),
                          kDrawIndexedTriangles, &vertices, &indices) ||
            vertices == nullptr || indices == nullptr)
            return;
        ParticleQuadVertex* out = static_cast<ParticleQuadVertex*>(vertices);
        uint16_t* outIndices = static_cast<uint16_t*>(indices);
        for (size_t j = 0; j < n; ++j)
        {
            const size_t i = begin + j;
            Vector3f axis = particles.usesRotationAxis ? particles.rotationAxis[i] : Vector3f::yAxis;
            const float angle = particles.rotation[i];
            // Half-angle form of a turn about the axis, which gives a unit quaternion for a unit
            // axis. A half turn about y becomes (0, 1, 0, 0).
            const Quaternionf rotation(axis.x * std::sin(angle * 0.5f), axis.y * std::sin(angle * 0.5f),
                                       axis.z * std::sin(angle * 0.5f), std::cos(angle * 0.5f));
            Matrix4x4f local, vertexMatrix, normalLocal, normalMatrix;
            const float size = drawSize[i];
            local.SetTRS(particles.position[i], rotation, Vector3f(size, size, size));
            // The normal matrix leaves out the particle size, so normals and tangents keep their
            // length however small or large the particle is drawn.
            normalLocal.SetTR(particles.position[i], rotation);
            MultiplyAffineMatrices(data.particleToWorld, local, vertexMatrix);
            MultiplyAffineMatrices(data.particleToWorld, normalLocal, normalMatrix);
            for (uint32_t v = 0; v < nv; ++v)
            {
                ParticleQuadVertex& vertex = out[j * nv + v];
                const Vector3f position = *reinterpret_cast<const Vector3f*>(positions.first + v * positions.second);
                vertex.position = vertexMatrix.MultiplyPoint3(position);
                vertex.normal = normals.first != nullptr
                                    ? normalMatrix.MultiplyVector3(
                                          *reinterpret_cast<const Vector3f*>(normals.first + v * normals.second))
                                    : Vector3f::zero;
                if (tangents.first != nullptr)
                {
                    const Vector4f t = *reinterpret_cast<const Vector4f*>(tangents.first + v * tangents.second);
                    const Vector3f turned = normalMatrix.MultiplyVector3(Vector3f(t.x, t.y, t.z));
                    // The w component is passed through unturned, as it is a sign for the
                    // bitangent and not part of the direction.
                    vertex.tangent = Vector4f{turned.x, turned.y, turned.z, t.w};
                }
                else
                    vertex.tangent = Vector4f{};
                const ColorRGBA32 meshColor = colors.first != nullptr
                                                  ? *reinterpret_cast<const ColorRGBA32*>(colors.first + v * colors.second)
                                                  : ColorRGBA32(255, 255, 255, 255);
                vertex.color = MultiplyColors(drawColor[i], meshColor);
                vertex.uv = uvs.first != nullptr ? *reinterpret_cast<const Vector2f*>(uvs.first + v * uvs.second)
                                                 : Vector2f();
            }
            for (uint32_t k = 0; k < ni; ++k)
                outIndices[j * ni + k] = static_cast<uint16_t>(m_MeshIndices[k] + j * nv);
        }
        vbo.ReleaseChunk(static_cast<uint32_t>(n * nv), static_cast<uint32_t>(n * ni));
        // These vertices are in world space, so unlike the quads they need the camera's view
        // matrix for the draw.
        device.SetViewMatrix(data.view.GetPtr());
        HandCustomPropertiesTo(device);
        vbo.DrawChunk(channels, static_cast<uint32_t>(n * ni / 3));
    }
}
