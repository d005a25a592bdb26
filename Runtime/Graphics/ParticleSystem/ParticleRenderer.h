#pragma once
// Draws the particles of the legacy emitter on its game object as camera-facing, stretched or
// axis-aligned quads, built on the CPU in camera space into the device's dynamic vertex buffer each
// time a camera draws it, with a texture sheet played over each particle's remaining energy. It is
// visible only while the emitter has particles; its bounds come from the emitter's state.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/ParticleSystem/LegacyParticles.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"

// The quad vertex: position (camera space), normal (0, 0, 1), colour, uv.
struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LegacyParticleVertex) == 36, "the legacy quad vertex is 36 bytes");
constexpr uint32_t kLegacyParticleVertexChannels = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3);

// The frame table of an x by y sheet: none for 1 x 1, else x * y rectangles, the top-left one
// first, left to right and top to bottom.
std::vector<Rectf> BuildUVFrameTable(int32_t xTile, int32_t yTile);

// What one camera's draw needs besides the particles.
struct LegacyParticleDrawData
{
    // Particle space to camera space.
    Matrix4x4f matrix = Matrix4x4f::identity;
    int32_t renderMode = 0;
    // The camera's velocity in particle space, and the camera's forward direction (world space).
    Vector3f cameraVelocity = Vector3f::zero;
    Vector3f cameraForward = Vector3f(0, 0, 1);
    float cameraVelocityScale = 0.0f;
    float lengthScale = 2.0f;
    float velocityScale = 0.0f;
    float maxParticleSize = 0.25f;
    // The view's width at the far plane (world units) and the far distance.
    float farPlaneWidth = 1.0f;
    float farClip = 1.0f;
    bool orthographic = false;
    float uvCycles = 1.0f;
};

// Four vertices per particle written from out on (SortedBillboard is drawn as Billboard: sort
// first with SortLegacyParticles).
void GenerateLegacyParticleQuads(const LegacyParticleDrawData& data, const ParticleArray& particles,
                                 const std::vector<Rectf>& frames, LegacyParticleVertex* out);
// Orders the particles back to front along the matrix's third row (ascending camera-space depth)
// by a gnome sort; depths is scratch kept by the caller.
void SortLegacyParticles(ParticleArray& particles, const Matrix4x4f& matrix, std::vector<float>& depths);

// The texture-sheet settings ("UV Animation").
struct UVAnimation
{
    static const char* GetTypeString() { return "UVAnimation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t xTile = 1;
    int32_t yTile = 1;
    float cycles = 1.0f;
};

class ParticleRenderer : public Renderer
{
public:
    static constexpr int32_t kClassID = ClassID::kParticleRenderer;
    enum RenderMode : int32_t
    {
        kBillboard = 0,
        kStretchedForward = 1,
        kSortedBillboard = 2,
        kStretched = 3,
        kHorizontalBillboard = 4,
        kVerticalBillboard = 5,
    };

    ParticleRenderer(MemoryLabel label, ObjectCreationMode mode);
    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    void Reset() override;
    void CheckConsistency() override;
    void OnLoadedOrCreated(int32_t mode) override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int32_t subsetIndex, const ChannelBindings& channels) override;
    // Draws with the given camera values (tests and callers without a render manager); the matrix
    // and camera velocity are filled here.
    void RenderWith(LegacyParticleDrawData data, const Vector3f& cameraVelocity, const ChannelBindings& channels);

    static void RegisterClassInfo();
    static void InitializeClass();
    static void CleanupClass();

    const std::vector<Rectf>& GetFrameTable() const { return m_Frames; }

    float m_CameraVelocityScale = 0.0f;
    int32_t m_StretchParticles = kBillboard;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    UVAnimation m_UVAnimation;

protected:
    ~ParticleRenderer() override = default;

private:
    ParticleEmitter* GetEmitter() const;

    std::vector<Rectf> m_Frames;
    std::vector<float> m_SortDepths;
};
