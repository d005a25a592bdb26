/*
 * Turns the particles of the ParticleEmitter on the same game object into camera-space quads and
 * draws them from the dynamic vertex buffer. UpdateRenderer sets the visibility,
 * UpdateTransformInfo supplies the bounds, and Render gathers camera values that RenderWith
 * completes with the renderer's settings. RenderWith then sorts if the mode asks for it, has
 * GenerateLegacyParticleQuads fill the buffer and draws under an identity view matrix. Particles
 * live in world or emitter space depending on useWorldSpace, and the bounds, camera velocity and
 * draw matrix have to follow that choice.
 */
#include "Runtime/Graphics/ParticleSystem/ParticleRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/ParticleSystem/TextureSheet.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/FloatMath.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
// Half the diagonal of a square of side 1, which is how far a corner of a quad of size 1 lies from
// its centre at any rotation.
constexpr float kHalfSqrt2 = 0.70710677f;

// The largest drawn size at camera-space depth z.
float MaxSizeAt(const LegacyParticleDrawData& data, float z)
{
    if (data.orthographic)
        return data.farPlaneWidth * data.maxParticleSize;
    // Camera space looks down negative z, so -z is the distance, and the visible width grows in
    // proportion to it. With a far plane at 1000 that is 2000 wide and a maxParticleSize of 0.25,
    // a particle at z = -10 may be 5 units wide.
    return data.farClip > 0.0f ? -z * data.farPlaneWidth * data.maxParticleSize / data.farClip : 0.0f;
}

// Corners run top left, top right, bottom right, bottom left, with v = 1 at the top. The positions
// handed to WriteQuad must use the same order.
struct QuadUV
{
    Vector2f corner[4];
};

// Picks the frame by the share of life already spent. With 4 frames and 2 cycles cycleFrames is 8;
// a particle with a quarter of its energy left gives 8 * 0.75 = 6, and 6 % 4 is frame 2.
QuadUV FrameUV(const LegacyParticleDrawData& data, const Particle& p, const std::vector<Rectf>& frames)
{
    if (frames.empty())
        return {{Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)}};
    const int32_t n = static_cast<int32_t>(frames.size());
    // Both products saturate: a file may hold any finite count of cycles.
    const int32_t cycleFrames = TruncateToInt(data.uvCycles * static_cast<float>(n));
    const float t = p.startEnergy > 0.0f ? std::clamp(p.energy / p.startEnergy, 0.0f, 1.0f) : 0.0f;
    // At the end of life t is 0 and the product is the full cycleFrames, which the modulo wraps to
    // a valid index.
    int32_t frame = TruncateToInt(static_cast<float>(cycleFrames) * (1.0f - t)) % n;
    if (frame < 0)
        frame += n;
    const Rectf& r = frames[static_cast<size_t>(frame)];
    return {{Vector2f(r.x, r.y + r.height), Vector2f(r.x + r.width, r.y + r.height), Vector2f(r.x + r.width, r.y),
             Vector2f(r.x, r.y)}};
}

void WriteQuad(LegacyParticleVertex* out, const Vector3f (&corners)[4], const QuadUV& uv, const ColorRGBA32& color)
{
    for (int k = 0; k < 4; ++k)
    {
        out[k].position = corners[k];
        out[k].normal = Vector3f(0.0f, 0.0f, 1.0f);
        out[k].color = color;
        out[k].uv = uv.corner[k];
    }
}

// The offset (dx, dy) turned by the particle's rotation.
void Rotate(float theta, float& dx, float& dy)
{
    const float c = std::cos(theta), s = std::sin(theta);
    // The old dx is still needed for dy, so the new one waits in x. A positive angle turns
    // clockwise with y up: a quarter turn takes (0, 1) to (1, 0).
    const float x = dx * c + dy * s;
    dy = -dx * s + dy * c;
    dx = x;
}

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID)) : nullptr;
}
}

// Frames run left to right from the top row down, while v counts from the bottom. In a 4 x 2 sheet
// frame 5 is row 1, column 1, with its corner at (0.25, 0) and a size of 0.25 x 0.5. A single tile
// gives an empty table, which FrameUV takes as the whole texture.
std::vector<Rectf> BuildUVFrameTable(int32_t xTile, int32_t yTile)
{
    const int32_t x = std::max(xTile, 1), y = std::max(yTile, 1);
    std::vector<Rectf> frames;
    const int64_t count = int64_t{x} * y;
    if (count == 1)
        return frames;
    frames.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t row = i / x, column = i % x;
        frames.emplace_back(static_cast<float>(column) / static_cast<float>(x),
                            1.0f - static_cast<float>(row + 1) / static_cast<float>(y), 1.0f / static_cast<float>(x),
                            1.0f / static_cast<float>(y));
    }
    return frames;
}

// Orders the particles back to front in place: the farthest has the smallest camera-space z and
// comes first, so nearer quads are drawn over it.
void SortLegacyParticles(ParticleArray& particles, const Matrix4x4f& m, std::vector<float>& depths)
{
    const size_t n = particles.size();
    depths.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f& p = particles[i].position;
        // The translation of the z row is left out, since it would add the same amount to each
        // depth and not change the order.
        depths[i] = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z;
    }
    // Gnome sort: nearly sorted arrays (the order kept from the last frame) cost little.
    size_t i = 0;
    while (i + 1 < n)
    {
        // Equal depths are not swapped, so such particles keep their order between frames. Depths
        // of -5, -2, -9 swap at i = 1, step back to i = 0 and swap again, giving -9, -5, -2.
        if (depths[i] > depths[i + 1])
        {
            std::swap(depths[i], depths[i + 1]);
            std::swap(particles[i], particles[i + 1]);
            if (i > 0)
                --i;
        }
        else
            ++i;
    }
}

// Writes four vertices per particle, so out must have room for 4 * particles.size(). The matrix in
// data takes particle positions to camera space; the modes differ in how they find the corners
// around them.
void GenerateLegacyParticleQuads(const LegacyParticleDrawData& data, const ParticleArray& particles,
                                 const std::vector<Rectf>& frames, LegacyParticleVertex* out)
{
    const Matrix4x4f& m = data.matrix;
    int32_t mode = data.renderMode;
    // RenderWith sorts before this call, so the corners are those of a plain billboard.
    if (mode == ParticleRenderer::kSortedBillboard)
        mode = ParticleRenderer::kBillboard;
    Vector3f axisA, axisB;
    if (mode == ParticleRenderer::kHorizontalBillboard)
    {
        // These axes are in the space of the particle positions, so the quad lies in its xz plane
        // and goes through the matrix corner by corner.
        axisA = Vector3f(1, 0, 0);
        axisB = Vector3f(0, 0, 1);
    }
    else if (mode == ParticleRenderer::kVerticalBillboard)
    {
        axisB = Vector3f(0, 1, 0);
        // The product is level and at right angles to the camera direction: a forward of (0, 0, 1)
        // gives (1, 0, 0). Looking straight up or down leaves almost no length to divide by, so
        // the x axis stands in.
        const Vector3f a = Cross(axisB, data.cameraForward);
        const float length = Magnitude(a);
        axisA = length > 1e-6f ? a / length : Vector3f(1, 0, 0);
        mode = ParticleRenderer::kHorizontalBillboard;
    }

    for (const Particle& particle : particles)
    {
        const QuadUV uv = FrameUV(data, particle, frames);
        const Vector3f p = m.MultiplyPoint3(particle.position);
        Vector3f corners[4];
        if (mode == ParticleRenderer::kBillboard)
        {
            const float h = std::min(particle.size, MaxSizeAt(data, p.z)) * 0.5f;
            const float offsets[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
            for (int k = 0; k < 4; ++k)
            {
                float dx = offsets[k][0], dy = offsets[k][1];
                if (particle.rotation != 0.0f)
                    Rotate(particle.rotation, dx, dy);
                corners[k] = Vector3f(p.x + dx, p.y + dy, p.z);
            }
        }
        else if (mode == ParticleRenderer::kHorizontalBillboard)
        {
            // A tilted corner can lie half a diagonal farther away than the centre, and the limit
            // is taken at that depth: a particle of size 1 at z = -10 is limited as if at -10.707.
            const float h = std::min(particle.size, MaxSizeAt(data, p.z - particle.size * kHalfSqrt2)) * 0.5f;
            const float offsets[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
            for (int k = 0; k < 4; ++k)
            {
                float dx = offsets[k][0], dy = offsets[k][1];
                if (particle.rotation != 0.0f)
                    Rotate(particle.rotation, dx, dy);
                corners[k] = m.MultiplyPoint3(particle.position + axisA * dx + axisB * dy);
            }
        }
        else
        {
            // Stretched (a strip from the tail to the particle) or StretchedForward (from the
            // particle forward); rotation plays no part.
            const Vector3f v = particle.velocity - data.cameraVelocity * data.cameraVelocityScale;
            const float speedSquared = SqrMagnitude(v);
            // Makes the strip size * lengthScale + speed * velocityScale long once v is multiplied
            // by k. Size 0.5, lengthScale 2, speed 4 and velocityScale 0.1 give k = 0.35 and a
            // length of 1.4. A particle that hardly moves has no direction to stretch along; with
            // k = 0 both ends meet and the quad has no area.
            const float k = speedSquared > 1e-5f
                                ? particle.size * data.lengthScale / std::sqrt(speedSquared) + data.velocityScale
                                : 0.0f;
            const bool forward = mode == ParticleRenderer::kStretchedForward;
            const Vector3f q = m.MultiplyPoint3(forward ? particle.position + v * k : particle.position - v * k);
            const float h = std::min(particle.size, MaxSizeAt(data, q.z)) * 0.5f;
            Vector3f side;
            if (forward)
            {
                float sx = q.x - p.x, sy = q.y - p.y;
                // A strip pointing almost along the view has no clear direction on screen, so x
                // stands in and the side vector points straight up.
                if (sx * sx + sy * sy < 1e-5f)
                {
                    sx = 1.0f;
                    sy = 0.0f;
                }
                const float length = std::sqrt(sx * sx + sy * sy);
                side = Vector3f(-sy, sx, 0.0f) * (h / length);
            }
            else
            {
                // The camera sits at the origin of camera space, so p is also the line of sight,
                // and the product is at right angles to both it and the strip. A strip seen end on
                // gets no width.
                const Vector3f c = Cross(p, p - q);
                const float length = std::sqrt(c.x * c.x + c.y * c.y);
                side = length > 1e-12f ? Vector3f(c.x, c.y, 0.0f) * (h / length) : Vector3f::zero;
            }
            // The particle's end at the top of the texture, the other end at the bottom.
            corners[0] = p - side;
            corners[1] = p + side;
            corners[2] = q + side;
            corners[3] = q - side;
        }
        WriteQuad(out, corners, uv, particle.color);
        out += 4;
    }
}

// --- ParticleRenderer ---

template <class TransferFunction>
void UVAnimation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(xTile, "x Tile");
    transfer.Transfer(yTile, "y Tile");
    transfer.Transfer(cycles, "cycles");
}

ParticleRenderer::ParticleRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererParticle, label, mode)
{
    m_Visible = false;
}

void ParticleRenderer::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Renderer::kClassID, "ParticleRenderer", static_cast<int32_t>(sizeof(ParticleRenderer)),
                         &Object::ProduceInstance<ParticleRenderer>, false);
}

void ParticleRenderer::InitializeClass()
{
    // The cast is unchecked, so the hook may be handed nothing but a ParticleRenderer.
    SetLegacyParticleRendererQueue([](Component& renderer) { static_cast<ParticleRenderer&>(renderer).SetPendingUpdate(true); });
}

void ParticleRenderer::CleanupClass() { SetLegacyParticleRendererQueue(nullptr); }

template <class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Renderer, transfer);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_UVAnimation, "UV Animation");
}
ZENTRO_IMPLEMENT_TRANSFER(ParticleRenderer)

void ParticleRenderer::Reset()
{
    Renderer::Reset();
    m_CameraVelocityScale = 0.0f;
    m_StretchParticles = kBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation();
}

void ParticleRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // The negated test also catches NaN, which compares false with everything.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    UVAnimation& uv = m_UVAnimation;
    uv.xTile = std::max(uv.xTile, 1);
    uv.yTile = std::max(uv.yTile, 1);
    if (!IsTextureSheetWithinLimit(uv.xTile, uv.yTile))
    {
        ZENTRO_REPORT(FormatString("CheckConsistency: ParticleRenderer %s has a UV Animation sheet of %d x %d "
                                   "tiles (at most %lld). Using 1 x 1.",
                                   GetName(), uv.xTile, uv.yTile, static_cast<long long>(kMaxTextureSheetTiles)),
                      kLogModeError, GetInstanceID());
        uv.xTile = uv.yTile = 1;
    }
    // Not greater than 0 (NaN too) becomes 0; an infinite count has no frame to show.
    if (!(uv.cycles > 0.0f))
        uv.cycles = 0.0f;
    else if (std::isinf(uv.cycles))
    {
        ZENTRO_REPORT(FormatString("CheckConsistency: ParticleRenderer %s has infinite UV Animation cycles. "
                                   "Using 1.",
                                   GetName()),
                      kLogModeError, GetInstanceID());
        uv.cycles = 1.0f;
    }
}

void ParticleRenderer::OnLoadedOrCreated(int32_t mode)
{
    Renderer::OnLoadedOrCreated(mode);
    // Drawing reads this table and not the tile counts, so it has to be rebuilt whenever the
    // counts change.
    m_Frames = BuildUVFrameTable(m_UVAnimation.xTile, m_UVAnimation.yTile);
}

ParticleEmitter* ParticleRenderer::GetEmitter() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<ParticleEmitter*>(gameObject->FindComponentOfClass(ParticleEmitter::kClassID))
                                 : nullptr;
}

void ParticleRenderer::UpdateRenderer()
{
    // With an emitter present the pending flag is left alone, so the bounds can go on following
    // moving particles; without one there is nothing to follow and the flag is cleared.
    if (ParticleEmitter* emitter = GetEmitter())
    {
        m_Visible = !emitter->GetParticles().empty();
        if (m_Visible)
            BoundsChanged();
    }
    else
        SetPendingUpdate(false);
    Renderer::UpdateRenderer();
}

void ParticleRenderer::UpdateTransformInfo()
{
    Renderer::UpdateTransformInfo();
    ParticleEmitter* emitter = GetEmitter();
    Transform* transform = TransformOf(*this);
    MinMaxAABB box;
    if (emitter != nullptr)
    {
        const EmitterState& state = emitter->GetEmitterState();
        box = state.bounds;
        if (m_StretchParticles == kStretched)
            for (const Particle& p : emitter->GetParticles())
            {
                // Adds the tail end of the strip, using the same length formula and speed
                // threshold as GenerateLegacyParticleQuads; the two have to change together.
                const float speedSquared = SqrMagnitude(p.velocity);
                if (speedSquared > 1e-5f)
                    box.Encapsulate(p.position - p.velocity * (m_VelocityScale + m_LengthScale * p.size /
                                                                                      std::sqrt(speedSquared)));
            }
        if (box.IsValid())
        {
            // The quads reach beyond the particle centres, so the box grows by half the diagonal
            // of the largest one: about 1.414 on each side for a size of 2.
            const Vector3f grow = Vector3f::one * (state.maxParticleSize * kHalfSqrt2);
            box = MinMaxAABB(box.GetMin() - grow, box.GetMax() + grow);
        }
    }
    const AABB bounds = box.IsValid() ? AABB((box.GetMin() + box.GetMax()) * 0.5f, (box.GetMax() - box.GetMin()) * 0.5f)
                                      : AABB(transform != nullptr ? transform->GetPosition() : Vector3f::zero, Vector3f::zero);
    const bool worldSpace = emitter == nullptr || emitter->useWorldSpace;
    if (worldSpace)
    {
        // The bounds are in the particles' own space and the other box is derived from them. The
        // matrix leaves out scale, as the draw matrix in RenderWith does; with scale, the box
        // would no longer match what is drawn.
        m_TransformInfo.worldAABB = bounds;
        m_TransformInfo.localAABB =
            transform != nullptr ? TransformAABB(bounds, transform->GetWorldToLocalMatrixNoScale()) : bounds;
    }
    else
    {
        m_TransformInfo.localAABB = bounds;
        m_TransformInfo.worldAABB =
            transform != nullptr ? TransformAABB(bounds, transform->GetLocalToWorldMatrixNoScale()) : bounds;
    }
    // The vertices are written in camera space: the render loop must not place them again.
    m_TransformInfo.worldMatrix = Matrix4x4f::identity;
    m_TransformInfo.transformType = 0;
}

void ParticleRenderer::Render(int32_t, const ChannelBindings& channels)
{
    LegacyParticleDrawData data;
    Vector3f cameraVelocity;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera != nullptr)
    {
        const Matrix4x4f& projection = camera->GetProjectionMatrix();
        data.orthographic = camera->GetOrthographic();
        data.farClip = camera->GetFar();
        // This element encodes the horizontal extent of the view: 2 / width when orthographic, and
        // 2 * far / width at the far plane in perspective. A value of 1 with the far plane at 1000
        // gives a width of 2000; a value of 0 gives a width of 0 and so a size limit of 0.
        const float xScale = projection.Get(0, 0);
        data.farPlaneWidth =
            xScale != 0.0f ? (data.orthographic ? 2.0f / xScale : 2.0f * data.farClip / xScale) : 0.0f;
        cameraVelocity = camera->GetVelocity();
        if (Transform* cameraTransform = TransformOf(*camera))
            data.cameraForward = cameraTransform->TransformDirection(Vector3f(0, 0, 1));
    }
    RenderWith(data, cameraVelocity, channels);
}

void ParticleRenderer::RenderWith(LegacyParticleDrawData data, const Vector3f& cameraVelocity,
                                  const ChannelBindings& channels)
{
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr || emitter->GetParticles().empty())
        return;
    ParticleArray& particles = emitter->GetParticles();
    GfxDevice& device = GetGfxDevice();
    // Kept as a copy, because the device's view matrix is replaced for the draw and put back from
    // here afterwards.
    const Matrix4x4f view(device.GetViewMatrix());
    Transform* transform = TransformOf(*this);
    if (emitter->useWorldSpace || transform == nullptr)
    {
        data.matrix = view;
        data.cameraVelocity = cameraVelocity;
    }
    else
    {
        MultiplyAffineMatrices(view, transform->GetLocalToWorldMatrixNoScale(), data.matrix);
        // The stretched modes subtract this from particle velocities, so it has to be in the
        // emitter's space as they are.
        data.cameraVelocity = transform->InverseTransformDirection(cameraVelocity);
    }
    data.renderMode = m_StretchParticles;
    data.cameraVelocityScale = m_CameraVelocityScale;
    data.lengthScale = m_LengthScale;
    data.velocityScale = m_VelocityScale;
    data.maxParticleSize = m_MaxParticleSize;
    data.uvCycles = m_UVAnimation.cycles;
    // Needs data.matrix for the depths, and has to run before the quads are written because they
    // follow the order of the array.
    if (m_StretchParticles == kSortedBillboard)
        SortLegacyParticles(particles, data.matrix, m_SortDepths);

    const size_t count = particles.size();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    // No room in the dynamic buffer: nothing is drawn in this call.
    if (!vbo.GetChunk(kLegacyParticleVertexChannels, static_cast<uint32_t>(4 * count), 0, kDrawQuads, &vertices,
                      nullptr) ||
        vertices == nullptr)
        return;
    // The cast relies on LegacyParticleVertex having the layout that kLegacyParticleVertexChannels
    // asks for.
    GenerateLegacyParticleQuads(data, particles, m_Frames, static_cast<LegacyParticleVertex*>(vertices));
    vbo.ReleaseChunk(static_cast<uint32_t>(4 * count), 0);
    // The vertices already went through the view matrix in data.matrix; leaving it set would apply
    // it twice.
    device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
    // The renderer's own property values serve this draw (the device forgets them after it).
    HandCustomPropertiesTo(device);
    // The count is in triangles, two per quad: 10 particles give 40 vertices and 20 triangles.
    vbo.DrawChunk(channels, static_cast<uint32_t>(2 * count));
    device.SetViewMatrix(view.GetPtr());
}
