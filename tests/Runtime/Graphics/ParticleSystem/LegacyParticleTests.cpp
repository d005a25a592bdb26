// The legacy particles: the ellipsoid emitter's rates, capacity and shots, its placement, and the
// animator's ageing, damping, colours and growth, driven frame by frame through the emitter list.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ParticleTestSupport.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxProgramParameterBuffer.h"
#include "Runtime/Graphics/ParticleSystem/LegacyParticles.h"
#include "Runtime/Graphics/ParticleSystem/ParticleRenderer.h"
#include "Runtime/Graphics/TransformTestSupport.h"
#include "support/RecordingGfxDevice.h"

namespace
{
// Registers the particle classes beside the native ones and drives emitters through the shared
// emitter list. That list and the random generators outlive a single test, so they are put back to
// a known state around each one.
class LegacyParticleTest : public TransformFixture
{
protected:
    void SetUp() override
    {
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        // The native table is copied so that the classes these tests need can be appended to it.
        std::vector<NativeClassRegistration> all(natives, natives + count);
        all.push_back({Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr});
        all.push_back({ChangeRecorder::kClassID, &ChangeRecorder::RegisterClassInfo, nullptr, nullptr});
        all.push_back({ParticleEmitter::kClassID, &ParticleEmitter::RegisterClassInfo, nullptr,
                       &ParticleEmitter::CleanupClass});
        all.push_back({EllipsoidParticleEmitter::kClassID, &EllipsoidParticleEmitter::RegisterClassInfo, nullptr, nullptr});
        all.push_back({ParticleAnimator::kClassID, &ParticleAnimator::RegisterClassInfo, nullptr, nullptr});
        all.push_back({Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass,
                       &Renderer::CleanupClass});
        all.push_back({ParticleRenderer::kClassID, &ParticleRenderer::RegisterClassInfo,
                       &ParticleRenderer::InitializeClass, &ParticleRenderer::CleanupClass});
        // The whole table has to be registered before the classes in it are initialised. Message
        // IDs are assigned ahead of the class initialisers, and the dispatch tables are built
        // last.
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        Object::CallInitializeClass();
        handler.BuildDispatchTables();
        ParticleEmitter::GetEmitters().Clear();
        // With the generators restarted, a test draws the same random numbers whichever tests ran
        // before it.
        ReseedLegacyParticleRandomGenerators();
    }
    void TearDown() override
    {
        TransformFixture::TearDown();
        ParticleEmitter::GetEmitters().Clear();
    }

    // An ellipsoid emitter (and an animator when asked) on a new active game object; the edit
    // runs before the emitter wakes.
    template <class Edit>
    EllipsoidParticleEmitter* MakeEmitter(Edit edit, bool withAnimator, const Vector3f& position = Vector3f::zero)
    {
        Transform* transform = MakeObject("legacy", nullptr, false);
        transform->SetPosition(position);
        auto* emitter = Make<EllipsoidParticleEmitter>(EllipsoidParticleEmitter::kClassID);
        edit(*emitter);
        // The animator goes on before the emitter, so it is already present when the emitter is
        // added and wakes.
        if (withAnimator)
            transform->GetGameObject()->AddComponentInternal(Make<ParticleAnimator>(ParticleAnimator::kClassID));
        transform->GetGameObject()->AddComponentInternal(emitter);
        return emitter;
    }

    // The emitter's game object with its components, components first.
    void DestroyEmitter(ParticleEmitter* emitter)
    {
        // Fetched up front, because the emitter is itself among the components destroyed in the
        // loop and can't be asked afterwards.
        GameObject* gameObject = emitter->GetGameObject();
        // Optional components may be absent, so each class is looked up first. The transform is
        // the last component to go, and the game object follows it.
        for (int32_t classID : {ParticleAnimator::kClassID, ParticleRenderer::kClassID, EllipsoidParticleEmitter::kClassID,
                                Transform::kClassID})
            if (Object* component = gameObject->FindComponentOfClass(classID))
                Destroy(component);
        Destroy(gameObject);
    }

    // Gives null when the emitter was made without an animator; callers dereference the result, so
    // they must have passed withAnimator as true.
    static ParticleAnimator* AnimatorOf(ParticleEmitter& emitter)
    {
        return static_cast<ParticleAnimator*>(emitter.GetGameObject()->FindComponentOfClass(ParticleAnimator::kClassID));
    }
};

TEST_F(LegacyParticleTest, ContinuousEmissionCarriesTheFractionAndStopsAtTheReservedCapacity)
{
    // countAfterFrame also sets how many frames are run, one for each entry.
    struct Case
    {
        const char* name;
        float rate;
        float energy;
        float dt;
        std::vector<size_t> countAfterFrame;
        size_t reserved;
    };
    // Reserved capacity is rate times energy: 10 x 3 = 30, 50 x 3 = 150, and 5 x 0.5 = 2.5 raised
    // to 3. In the first case 0.2 is left over after the fourth frame, and three more frames of
    // 0.3 bring it to 1.1, so the second particle comes in the seventh. In the last case a frame
    // asks for 5 but the capacity admits 3.
    const Case cases[] = {
        // 0.3, 0.6, 0.9 carried; the fourth frame reaches 1.2.
        {"10 per second over 0.03 s", 10.0f, 3.0f, 0.03f, {0, 0, 0, 1, 1, 1, 2}, 30},
        // 50 per second for 3 s reserves 150; without an animator nothing dies, so it stays there.
        {"50 per second, energy 3", 50.0f, 3.0f, 1.0f, {50, 100, 150, 150}, 150},
        // 2.5 particles of capacity round up to 3.
        {"5 per second, energy 0.5", 5.0f, 0.5f, 1.0f, {3, 3}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EllipsoidParticleEmitter* emitter = MakeEmitter(
            [&c](ParticleEmitter& e) {
                // Equal minimum and maximum take the randomness out of the rate and the lifetime,
                // which makes exact counts possible.
                e.minEmission = e.maxEmission = c.rate;
                e.minEnergy = e.maxEnergy = c.energy;
            },
            false);
        // UpdateEmitters works through the list, so an emitter outside it would stay at zero
        // particles and the counts would mislead.
        ASSERT_TRUE(emitter->IsInList());
        std::vector<size_t> counts;
        for (size_t frame = 0; frame < c.countAfterFrame.size(); ++frame)
        {
            ParticleEmitter::UpdateEmitters(c.dt);
            counts.push_back(emitter->GetParticles().size());
        }
        EXPECT_EQ(counts, c.countAfterFrame);
        EXPECT_EQ(emitter->GetReservedCount(), c.reserved);
        DestroyEmitter(emitter);
    }
}

TEST_F(LegacyParticleTest, EmitStopsAtTheLiveParticleLimitAndClearEmpties)
{
    // Continuous emission is off, so the particles come from the script calls alone.
    EllipsoidParticleEmitter* emitter = MakeEmitter([](ParticleEmitter& e) { e.m_Emit = false; }, false);
    emitter->EmitFromScript(10000);
    EXPECT_EQ(emitter->GetParticles().size(), 10000u);
    emitter->EmitFromScript(10000);
    // Of the second 10000 only 6250 fit under the limit of 16250; the request is cut short, not
    // refused as a whole.
    EXPECT_EQ(emitter->GetParticles().size(), 16250u);
    emitter->EmitFromScript(1);
    EXPECT_EQ(emitter->GetParticles().size(), 16250u);
    emitter->ClearParticles();
    EXPECT_TRUE(emitter->GetParticles().empty());
    // Clearing drops the particles but leaves the emitter in the list, so it goes on being
    // updated.
    EXPECT_TRUE(emitter->IsInList());
    // Zero and negative requests do nothing, even with plenty of room.
    emitter->EmitFromScript(0);
    emitter->EmitFromScript(-5);
    EXPECT_TRUE(emitter->GetParticles().empty());
}

TEST_F(LegacyParticleTest, OneShotsFireAgainWhenEmptyUnlessTheAnimatorIsDueToDestroy)
{
    struct Case
    {
        const char* name;
        bool autodestruct;
        std::vector<size_t> countAfterFrame;
    };
    // 4 particles of 0.1 s at 0.05 s frames: born with 0.1 + 0.05 + 0.001 s, they die in the fourth
    // frame; the next frame fires again. With autodestruct the shot is not repeated (the
    // destruction itself is the player loop's, tested with the player).
    const Case cases[] = {
        {"plain", false, {4, 4, 4, 0, 4, 4}},
        {"autodestruct", true, {4, 4, 4, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EllipsoidParticleEmitter* emitter = MakeEmitter(
            [](ParticleEmitter& e) {
                e.m_OneShot = true;
                // A one-shot emits its whole emission count at once, so 4.0 here means four
                // particles and not four per second.
                e.minEmission = e.maxEmission = 4.0f;
                e.minEnergy = e.maxEnergy = 0.1f;
            },
            true);
        // Set after the emitter is made but before the first frame, so the whole run sees it.
        AnimatorOf(*emitter)->SetAutodestruct(c.autodestruct);
        std::vector<size_t> counts;
        for (size_t frame = 0; frame < c.countAfterFrame.size(); ++frame)
        {
            ParticleEmitter::UpdateEmitters(0.05f);
            counts.push_back(emitter->GetParticles().size());
        }
        EXPECT_EQ(counts, c.countAfterFrame);
        // Read after the last frame: in the plain case the state is still 0 although the emitter
        // ran empty on the way.
        EXPECT_EQ(AnimatorOf(*emitter)->GetAutodestructState(), c.autodestruct ? 2 : 0);
        DestroyEmitter(emitter);
    }
}

TEST_F(LegacyParticleTest, EllipsoidPlacementFollowsTheRangeTheTransformAndTheSpace)
{
    // On the surface with range 1, inside with range 0; world space moves the particles with the
    // emitter, local space keeps them about the origin and adds no emitter velocity.
    struct Case
    {
        const char* name;
        float minRange;
        bool worldSpace;
        Vector3f position;
    };
    const Case cases[] = {
        {"surface, world", 1.0f, true, Vector3f(1, 2, 3)},
        {"volume, world", 0.0f, true, Vector3f(1, 2, 3)},
        {"surface, local", 1.0f, false, Vector3f(-4, 0, 2)},
    };
    // Half axes with three different lengths, so that mixing up two axes pushes particles off the
    // surface.
    const Vector3f ellipsoid(2.0f, 1.0f, 0.5f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EllipsoidParticleEmitter* emitter = MakeEmitter(
            [&](EllipsoidParticleEmitter& e) {
                e.m_Emit = false;
                e.m_Ellipsoid = ellipsoid;
                e.m_MinEmitterRange = c.minRange;
                e.useWorldSpace = c.worldSpace;
                e.minSize = 0.5f;
                e.maxSize = 1.5f;
            },
            false, c.position);
        // 200 samples give the volume case enough spread for one to land inside half the radius;
        // the seeded generators make the outcome repeatable.
        emitter->EmitFromScript(200);
        // In local space the emitter's position must not show in the particles, so they are
        // measured from the origin.
        const Vector3f centre = c.worldSpace ? c.position : Vector3f::zero;
        // Both start outside the possible range, so the first particle replaces them.
        float minRadius = 10.0f, maxRadius = 0.0f;
        for (const Particle& p : emitter->GetParticles())
        {
            const Vector3f d = p.position - centre;
            // Dividing each offset by its half axis turns the ellipsoid into a unit sphere: x
            // squared over 2 x 2, y squared over 1, z squared over 0.5 x 0.5, which is times 4.
            // Both (2, 0, 0) and (0, 0, 0.5) give 1.
            const float r = std::sqrt(d.x * d.x / 4.0f + d.y * d.y + d.z * d.z * 4.0f);
            minRadius = std::min(minRadius, r);
            maxRadius = std::max(maxRadius, r);
            // No velocity was set and the emitter did not move, so the particles must be at rest
            // in either space.
            EXPECT_EQ(p.velocity, Vector3f::zero);
            EXPECT_GE(p.size, 0.5f);
            EXPECT_LE(p.size, 1.5f);
            EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 255));
            // The edit leaves the energy alone, so this is the emitter's default.
            EXPECT_EQ(p.startEnergy, 3.0f);
        }
        EXPECT_LE(maxRadius, 1.0f + 1e-4f);
        // With range 1 the radius is held to 1 from both sides. With range 0 a radius under one
        // half shows that the inside is filled too.
        if (c.minRange == 1.0f)
            EXPECT_GE(minRadius, 1.0f - 1e-4f);
        else
            EXPECT_LT(minRadius, 0.5f);
        DestroyEmitter(emitter);
    }
}

TEST_F(LegacyParticleTest, EllipsoidParticlesOfAMovingTurnedEmitterMatchThePythonModel)
{
    // The model's emitter (particle_oracle.py, "ellipsoid-particles"), run through the emitter list
    // for three frames of 0.1 s while it moves along x, the generators freshly seeded.
    const Vector3f start(1, 2, 3);
    EllipsoidParticleEmitter* emitter = MakeEmitter(
        [](EllipsoidParticleEmitter& e) {
            e.minEmission = 40.0f;
            e.maxEmission = 60.0f;
            e.minEnergy = 1.0f;
            e.maxEnergy = 3.0f;
            e.minSize = 0.2f;
            e.maxSize = 0.6f;
            e.m_Ellipsoid = Vector3f(2.0f, 1.0f, 0.5f);
            e.m_MinEmitterRange = 0.3f;
            e.localVelocity = Vector3f(0, 0, 1);
            e.worldVelocity = Vector3f(0, 1, 0);
            e.rndVelocity = Vector3f(1, 2, 3);
            e.emitterVelocityScale = 0.05f;
            e.tangentVelocity = Vector3f(0.5f, 0.25f, 1.0f);
            e.angularVelocity = 90.0f;
            e.rndAngularVelocity = 45.0f;
            e.rndRotation = true;
        },
        false, start);
    auto* transform = static_cast<Transform*>(emitter->GetGameObject()->FindComponentOfClass(Transform::kClassID));
    // A quaternion holds half the angle, so 15 degrees in radians here turns the emitter by 30
    // degrees about y.
    const float half = 15.0f / 180.0f * 3.14159265f;
    transform->SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
    // Done after the set-up and right before the frames, so that the first number drawn in the
    // first frame is the first of the sequence, as in the model.
    ReseedLegacyParticleRandomGenerators();
    constexpr int kFrames = 3;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // Moves before each update: x is 1, 1.5, then 2, a speed of 5 units per second between
        // frames of 0.1 s.
        transform->SetPosition(start + Vector3f(0.5f * static_cast<float>(frame), 0, 0));
        ParticleEmitter::UpdateEmitters(0.1f);
    }

    // The request carries just a name and the frame count. The settings, the turn and the path
    // above are not passed along, so a change to them has to be made in the model as well.
    const auto expected = RunParticleOracle("ellipsoid-particles " + std::to_string(kFrames));
    const ParticleArray& particles = emitter->GetParticles();
    ASSERT_EQ(particles.size(), expected.size());
    // Guards against both sides agreeing on next to nothing: 40 to 60 per second is 4 to 6 a
    // frame, about 15 in three frames.
    ASSERT_GT(particles.size(), 10u) << "each frame emits about five";
    // The tolerance is absolute up to a magnitude of 1 and relative above it: a wanted value of 3
    // allows 6e-5. A NaN compares as false and so fails.
    auto near = [](float got, double want) { return std::fabs(got - want) <= 2e-5 * std::max(1.0, std::fabs(want)); };
    for (size_t i = 0; i < particles.size(); ++i)
    {
        SCOPED_TRACE("particle " + std::to_string(i));
        const Particle& p = particles[i];
        const std::vector<double>& e = expected[i];
        ASSERT_EQ(e.size(), 11u);
        // The order has to match the columns of the model's rows, and names below has to follow
        // the same order for the messages to be right.
        const float got[11] = {p.energy,     p.startEnergy, p.position.x, p.position.y, p.position.z, p.velocity.x,
                               p.velocity.y, p.velocity.z,  p.size,       p.rotation,   p.angularVelocity};
        const char* names[11] = {"energy", "start energy", "px", "py", "pz", "vx", "vy", "vz", "size", "rotation",
                                 "angular velocity"};
        for (int k = 0; k < 11; ++k)
            EXPECT_TRUE(near(got[k], e[static_cast<size_t>(k)])) << names[k] << ": " << got[k] << " against " << e[k];
        // The colour is not among the eleven compared values, so it is checked apart.
        EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 255));
    }
    DestroyEmitter(emitter);
}

TEST_F(LegacyParticleTest, DampingHalvesTheVelocityOverASecondAtAnyFrameRate)
{
    // 100, 20 and 4 frames make up the same second. The velocity must end at 4 x 0.5 = 2 each
    // time, which a factor of 0.5^dt per frame gives: 0.5^0.25 applied four times is 0.5.
    for (const float dt : {0.01f, 0.05f, 0.25f})
    {
        SCOPED_TRACE(dt);
        EllipsoidParticleEmitter* emitter = MakeEmitter(
            [](EllipsoidParticleEmitter& e) {
                e.m_Emit = false;
                e.localVelocity = Vector3f(0.0f, 0.0f, 4.0f);
                // Ten seconds of energy outlast the one simulated, so ageing removes none of the
                // particles under test.
                e.minEnergy = e.maxEnergy = 10.0f;
                e.m_Ellipsoid = Vector3f::zero;
            },
            true);
        AnimatorOf(*emitter)->m_Damping = 0.5f;
        emitter->EmitFromScript(3);
        // Rounded, since a quotient slightly below a whole number would lose a frame if it were
        // truncated.
        const int frames = static_cast<int>(std::lround(1.0f / dt));
        for (int i = 0; i < frames; ++i)
            ParticleEmitter::UpdateEmitters(dt);
        // Asserted so that the loop below can't pass by having nothing to look at.
        ASSERT_EQ(emitter->GetParticles().size(), 3u);
        for (const Particle& p : emitter->GetParticles())
            EXPECT_NEAR(p.velocity.z, 2.0f, 1e-4f);
        DestroyEmitter(emitter);
    }
}

TEST_F(LegacyParticleTest, AnimatorAgesColoursGrowsAndStops)
{
    // The emitter serves to carry the animator; the animator is updated directly with a particle
    // array and state owned by the test.
    EllipsoidParticleEmitter* emitter = MakeEmitter([](ParticleEmitter& e) { e.m_Emit = false; }, true);
    ParticleAnimator& animator = *AnimatorOf(*emitter);
    // Red steps by 60 from key to key (0, 60, 120, 180, 240), so the red value alone tells the
    // position between the keys.
    for (int i = 0; i < 5; ++i)
        animator.m_ColorAnimation[i] = ColorRGBA32(static_cast<uint8_t>(i * 60), 0, 0, 255);
    auto particle = [](float energy, float startEnergy) {
        Particle p;
        p.energy = energy;
        p.startEnergy = startEnergy;
        p.size = 1.0f;
        return p;
    };
    // After a 0.5 s step: energy 2 of 2 shows key 0 (almost exactly), 1 of 2 halfway through the
    // keys (key 2), 0.2 of 2 nears key 4, and a particle left with exactly 0 is removed.
    ParticleArray particles = {particle(2.5f, 2.0f), particle(1.5f, 2.0f), particle(0.7f, 2.0f), particle(0.5f, 2.0f)};
    EmitterState state;
    // The size is multiplied by (1 + grow)^dt: 2^0.5 over the half second. The largest possible
    // size uses the longest life instead, 0.1 x 2^2 = 0.4 with a maximum energy of 2.
    animator.m_SizeGrow = 1.0f;
    state.maxEmitterParticleSize = 0.1f;
    state.maxEnergy = 2.0f;
    animator.Update(particles, state, 0.5f);
    // 0.5 - 0.5 is exactly 0 in floating point, so this pins down that zero energy already counts
    // as dead.
    ASSERT_EQ(particles.size(), 3u);
    EXPECT_NEAR(particles[0].color.r, 0, 1);
    EXPECT_EQ(particles[1].color.r, 120);
    // With 0.2 of 2 left, nine tenths of the life are over: 0.9 x 4 = 3.6 keys, which is 0.4 of a
    // step short of key 4, or 216.
    EXPECT_NEAR(particles[2].color.r, 240 - 0.4 * 60, 1);
    EXPECT_FLOAT_EQ(particles[0].size, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(state.maxParticleSize, 0.4f);
    EXPECT_TRUE(state.bounds.IsValid());

    // sizeGrow -1 shrinks to 0 at once and keeps the emitter's size as the largest.
    animator.m_SizeGrow = -1.0f;
    animator.Update(particles, state, 0.01f);
    EXPECT_EQ(particles[0].size, 0.0f);
    EXPECT_FLOAT_EQ(state.maxParticleSize, 0.1f);

    // stopSimulation: no ageing, the bounds are left alone.
    animator.m_StopSimulation = true;
    // A box the particles would not produce, so recomputed bounds would show at once.
    state.bounds = MinMaxAABB(Vector3f(-9, -9, -9), Vector3f(9, 9, 9));
    const float energy = particles[0].energy;
    // Five seconds exceed what any of the three has left, so ageing would remove them all.
    animator.Update(particles, state, 5.0f);
    EXPECT_EQ(particles.size(), 3u);
    EXPECT_EQ(particles[0].energy, energy);
    EXPECT_EQ(state.bounds.GetMax(), Vector3f(9, 9, 9));
}

TEST_F(LegacyParticleTest, ReseedingRestartsTheSequences)
{
    // Makes an emitter, emits three particles and copies their positions out before the emitter is
    // destroyed. Nothing is reseeded in here, so successive calls continue the random sequence.
    auto firstPositions = [this] {
        EllipsoidParticleEmitter* emitter = MakeEmitter([](ParticleEmitter& e) { e.m_Emit = false; }, false);
        emitter->EmitFromScript(3);
        std::vector<Vector3f> positions;
        for (const Particle& p : emitter->GetParticles())
            positions.push_back(p.position);
        DestroyEmitter(emitter);
        return positions;
    };
    ReseedLegacyParticleRandomGenerators();
    const std::vector<Vector3f> first = firstPositions();
    // Without a reseed the second batch must differ; otherwise the equality further down would
    // prove nothing.
    EXPECT_NE(firstPositions(), first);
    ReseedLegacyParticleRandomGenerators();
    EXPECT_EQ(firstPositions(), first);
    EXPECT_EQ(GetLegacyParticleRandom(kLegacyColliderRandom).GetX(), 4u);
}

// --- The legacy renderer ---

Particle Billboard(const Vector3f& position, float size, float energy = 1.0f)
{
    Particle p;
    p.position = position;
    p.size = size;
    p.energy = energy;
    // The starting energy is fixed at 1, so the energy argument is directly the fraction of life
    // that remains.
    p.startEnergy = 1.0f;
    // Four different channel values, so a swapped channel order can't go unnoticed.
    p.color = ColorRGBA32(10, 20, 30, 40);
    return p;
}

// A wide orthographic view (no size limit in reach) with the identity as the particle-to-camera
// matrix.
LegacyParticleDrawData Unlimited(int32_t mode)
{
    LegacyParticleDrawData data;
    data.orthographic = true;
    // Particles are limited to a share of the view's width, a quarter in the perspective case
    // below; of 1000 units that is far above the sizes used here.
    data.farPlaneWidth = 1000.0f;
    data.renderMode = mode;
    return data;
}

TEST(LegacyParticleQuadTest, FrameTableAndSheetFramesFollowTheRemainingEnergy)
{
    // A single tile needs no table: an empty one means the whole texture.
    EXPECT_TRUE(BuildUVFrameTable(1, 1).empty());
    EXPECT_TRUE(BuildUVFrameTable(0, -3).empty()) << "tiles are raised to 1";
    // Frames run along each row from the top, but v points upwards, so the upper row starts at y =
    // 0.5. Frame 6 is the second row's third tile, at x = 0.5, y = 0.
    const std::vector<Rectf> table = BuildUVFrameTable(4, 2);
    ASSERT_EQ(table.size(), 8u);
    EXPECT_EQ(table[0], Rectf(0.0f, 0.5f, 0.25f, 0.5f)) << "top-left first";
    EXPECT_EQ(table[3], Rectf(0.75f, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(table[6], Rectf(0.5f, 0.0f, 0.25f, 0.5f));

    // Full energy shows frame 0, a quarter of it frame 6; without a table the whole texture.
    struct Case
    {
        float energy;
        bool sheet;
        Vector2f topLeft, bottomRight;
    };
    // The frame is the elapsed share of life times the tile count: (1 - 0.25) x 8 = 6. Its
    // top-left corner is at (0.5, 0.5) and its bottom-right at (0.75, 0).
    const Case cases[] = {
        {1.0f, true, Vector2f(0.0f, 1.0f), Vector2f(0.25f, 0.5f)},
        {0.25f, true, Vector2f(0.5f, 0.5f), Vector2f(0.75f, 0.0f)},
        {0.25f, false, Vector2f(0.0f, 1.0f), Vector2f(1.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        // Each particle writes four vertices, and the caller has to provide the room.
        LegacyParticleVertex v[4];
        GenerateLegacyParticleQuads(Unlimited(ParticleRenderer::kBillboard), {Billboard(Vector3f(0, 0, -5), 1.0f, c.energy)},
                                    c.sheet ? table : std::vector<Rectf>(), v);
        EXPECT_EQ(v[0].uv, c.topLeft) << c.energy << " " << c.sheet;
        EXPECT_EQ(v[2].uv, c.bottomRight) << c.energy << " " << c.sheet;
    }
}

TEST(LegacyParticleQuadTest, CornersOfEachModeInCameraSpace)
{
    LegacyParticleVertex v[4];
    // Billboard: top-left, top-right, bottom-right, bottom-left around the particle, at its depth.
    GenerateLegacyParticleQuads(Unlimited(ParticleRenderer::kBillboard), {Billboard(Vector3f(1, 2, -10), 1.0f)}, {}, v);
    // Half of size 1 to each side of (1, 2), with the depth unchanged.
    const Vector3f billboard[4] = {Vector3f(0.5f, 2.5f, -10), Vector3f(1.5f, 2.5f, -10), Vector3f(1.5f, 1.5f, -10),
                                   Vector3f(0.5f, 1.5f, -10)};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(v[k].position, billboard[k]) << k;
        EXPECT_EQ(v[k].normal, Vector3f(0, 0, 1));
        EXPECT_EQ(v[k].color, ColorRGBA32(10, 20, 30, 40));
    }

    // A perspective view 8 units wide at its far plane of 4: at depth 2 the view is 4 wide, so a
    // huge particle is drawn a quarter of that, 1 unit.
    LegacyParticleDrawData perspective;
    perspective.farPlaneWidth = 8.0f;
    perspective.farClip = 4.0f;
    GenerateLegacyParticleQuads(perspective, {Billboard(Vector3f(0, 0, -2), 50.0f)}, {}, v);
    EXPECT_FLOAT_EQ(v[1].position.x - v[0].position.x, 1.0f);

    // A motionless particle: Stretched draws a zero-length strip, StretchedForward falls back to
    // the x direction (its side along y).
    GenerateLegacyParticleQuads(Unlimited(ParticleRenderer::kStretched), {Billboard(Vector3f(3, 0, -5), 1.0f)}, {}, v);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(v[k].position, Vector3f(3, 0, -5)) << k;
    GenerateLegacyParticleQuads(Unlimited(ParticleRenderer::kStretchedForward), {Billboard(Vector3f(3, 0, -5), 1.0f)},
                                {}, v);
    EXPECT_EQ(v[0].position, Vector3f(3, -0.5f, -5));
    EXPECT_EQ(v[1].position, Vector3f(3, 0.5f, -5));

    // Stretched with speed: the strip runs from the tail (size x length scale behind) to the
    // particle, as wide as the particle.
    Particle moving = Billboard(Vector3f(0, 0, -5), 1.0f);
    moving.velocity = Vector3f(4, 0, 0);
    GenerateLegacyParticleQuads(Unlimited(ParticleRenderer::kStretched), {moving}, {}, v);
    // Vertices 0 and 1 are the two sides at the particle and vertex 2 is at the tail, so the x
    // values give the length and the y difference between 0 and 1 the width. The sign of that
    // difference is left open.
    EXPECT_NEAR(v[0].position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v[2].position.x, -2.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(v[0].position.y - v[1].position.y), 1.0f, 1e-6f);

    // HorizontalBillboard lies in the x-z plane.
    GenerateLegacyParticleQuads(Unlimited(ParticleRenderer::kHorizontalBillboard), {Billboard(Vector3f(0, 1, -5), 2.0f)},
                                {}, v);
    // Half of size 2 goes along x and z while y stays at 1: vertex 0 is 1 unit nearer to the
    // camera and vertex 2 is 1 unit farther away.
    EXPECT_EQ(v[0].position, Vector3f(-1, 1, -4));
    EXPECT_EQ(v[2].position, Vector3f(1, 1, -6));
}

TEST(LegacyParticleQuadTest, SortingLeavesTheParticlesBackToFront)
{
    // The sizes 1 to 4 act as labels for the input order. By depth the particles go -9, -7, -3,
    // -1, which are labels 4, 2, 3, 1.
    ParticleArray particles = {Billboard(Vector3f(0, 0, -1), 1), Billboard(Vector3f(0, 0, -7), 2),
                               Billboard(Vector3f(0, 0, -3), 3), Billboard(Vector3f(0, 0, -9), 4)};
    std::vector<float> scratch;
    // The camera looks along negative z, and with the identity matrix a particle's own z is its
    // depth.
    SortLegacyParticles(particles, Matrix4x4f::identity, scratch);
    std::vector<float> order;
    for (const Particle& p : particles)
        order.push_back(p.size);
    EXPECT_EQ(order, (std::vector<float>{4, 2, 3, 1}));
}

// A recording device that also keeps a copy of each parameter buffer it is handed.
class LegacyPropertyDevice : public RecordingGfxDevice
{
public:
    void SetProgramParameterBuffers(const GfxProgramParameterBuffer* buffers) override
    {
        // The base class writes the log entry that the tests use to place this call among the
        // others.
        RecordingGfxDevice::SetProgramParameterBuffers(buffers);
        // Stored by value, so the contents can be read after the draw. A null pointer is kept as
        // an empty buffer, which leaves one element per call.
        handed.push_back(buffers != nullptr ? *buffers : GfxProgramParameterBuffer());
    }
    std::vector<GfxProgramParameterBuffer> handed;
};

class LegacyParticleRendererTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        // The device is a member of the fixture and dies with it, so TearDown takes it out of the
        // global before anything else.
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        LegacyParticleTest::TearDown();
    }
    ParticleRenderer* AddRenderer(ParticleEmitter& emitter, int32_t mode)
    {
        auto* renderer = Make<ParticleRenderer>(ParticleRenderer::kClassID);
        // The mode is set before the renderer is added to the game object, so it is in place when
        // the component wakes.
        renderer->m_StretchParticles = mode;
        emitter.GetGameObject()->AddComponentInternal(renderer);
        return renderer;
    }

    LegacyPropertyDevice m_Device;
    ChannelBindings m_Channels;
};

TEST_F(LegacyParticleRendererTest, DrawsTheEmittersParticlesAndNothingWithoutThem)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter([](ParticleEmitter& e) { e.m_Emit = false; }, false);
    ParticleRenderer* renderer = AddRenderer(*emitter, ParticleRenderer::kSortedBillboard);
    renderer->UpdateRenderer();
    EXPECT_FALSE(renderer->GetVisible()) << "no particles";
    renderer->RenderWith(Unlimited(0), Vector3f::zero, m_Channels);
    // An empty emitter must not even ask for vertex memory.
    EXPECT_TRUE(m_Device.CallsOf("DynamicVBO::GetChunk").empty());

    // Written straight into the emitter's array, out of depth order, to give the sorting something
    // to do.
    emitter->GetParticles() = {Billboard(Vector3f(0, 0, -2), 0.5f), Billboard(Vector3f(0, 0, -8), 0.5f),
                               Billboard(Vector3f(1, 0, -4), 0.5f)};
    renderer->UpdateRenderer();
    EXPECT_TRUE(renderer->GetVisible());
    renderer->RenderWith(Unlimited(0), Vector3f::zero, m_Channels);
    const std::vector<std::string> chunks = m_Device.CallsOf("DynamicVBO::GetChunk");
    ASSERT_EQ(chunks.size(), 1u);
    // Three particles of four vertices make the 12 in this entry.
    EXPECT_EQ(chunks[0], "DynamicVBO::GetChunk(15, 12, 0, 2)");
    const std::vector<std::string> draws = m_Device.CallsOf("DynamicVBO::DrawChunk");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].find(", 6)"), std::string::npos) << draws[0];
    // Sorted back to front in the emitter, and drawn in that order.
    EXPECT_EQ(emitter->GetParticles()[0].position.z, -8.0f);
    EXPECT_EQ(emitter->GetParticles()[2].position.z, -2.0f);
    // The null device's buffer keeps the written bytes, which lets the test read back what would
    // have been drawn.
    const auto& bytes = static_cast<const NullDynamicVBO&>(m_Device.GetDynamicVBO()).GetChunkVertices();
    ASSERT_GE(bytes.size(), 12 * sizeof(LegacyParticleVertex));
    LegacyParticleVertex first;
    // Copied out of the raw bytes, which avoids reading a vertex through a pointer of another
    // type.
    std::memcpy(&first, bytes.data(), sizeof(first));
    // The top-left corner of the farthest particle: half of size 0.5 to the left and up, at depth
    // -8.
    EXPECT_EQ(first.position, Vector3f(-0.25f, 0.25f, -8.0f));

    // The bounds: the emitter's box grown by the largest particle's half diagonal.
    emitter->GetEmitterState().bounds = MinMaxAABB(Vector3f(0, 0, -8), Vector3f(1, 0, -2));
    emitter->GetEmitterState().maxParticleSize = 1.0f;
    renderer->UpdateTransformInfo();
    const AABB& world = renderer->GetCachedTransformInfo().worldAABB;
    // The box is 1 wide, so its half extent is 0.5, and a quad of size 1 reaches half its
    // diagonal, 0.7071, from its centre. The centre does not move: (-8 + -2) / 2 = -5.
    EXPECT_NEAR(world.m_Extent.x, 0.5f + 0.70710677f, 1e-5f);
    EXPECT_NEAR(world.m_Center.z, -5.0f, 1e-5f);

    // A renderer on an object without an emitter draws nothing and leaves the update list.
    Transform* bare = MakeObject("bare", nullptr, false);
    auto* lone = Make<ParticleRenderer>(ParticleRenderer::kClassID);
    bare->GetGameObject()->AddComponentInternal(lone);
    lone->RenderWith(Unlimited(0), Vector3f::zero, m_Channels);
    // The log runs on through the test, so the one entry is the earlier draw and the lone renderer
    // added none.
    EXPECT_EQ(m_Device.CallsOf("DynamicVBO::GetChunk").size(), 1u);
}

TEST_F(LegacyParticleRendererTest, TheRenderersSheetFromItsLoadedSettingsPicksTheFrameByRemainingEnergy)
{
    // "UV Animation" of 4 x 2 with 1 cycle, as a file gives it (the table is built after loading):
    // full energy draws frame 0 (the top-left tile), a quarter frame 6 (row 1, column 2).
    EllipsoidParticleEmitter* emitter = MakeEmitter([](ParticleEmitter& e) { e.m_Emit = false; }, false);
    ParticleRenderer* renderer = AddRenderer(*emitter, ParticleRenderer::kBillboard);
    renderer->m_UVAnimation.xTile = 4;
    renderer->m_UVAnimation.yTile = 2;
    renderer->CheckConsistency();
    // Stands for the end of loading, after the tile counts were set and checked; 4 x 2 tiles then
    // give the eight frames asserted next.
    renderer->OnLoadedOrCreated(kCreatedAtRuntime);
    ASSERT_EQ(renderer->GetFrameTable().size(), 8u);
    // Both particles share a place and a size and differ in energy alone, so any difference in
    // texture coordinates comes from the frame.
    emitter->GetParticles() = {Billboard(Vector3f(0, 0, -2), 0.5f, 1.0f), Billboard(Vector3f(0, 0, -2), 0.5f, 0.25f)};
    renderer->RenderWith(Unlimited(0), Vector3f::zero, m_Channels);
    const auto& bytes = static_cast<const NullDynamicVBO&>(m_Device.GetDynamicVBO()).GetChunkVertices();
    ASSERT_GE(bytes.size(), 8 * sizeof(LegacyParticleVertex));
    // Vertices 0 to 3 belong to the first particle and 4 to 7 to the second; within each four, the
    // first is the top-left corner and the third the bottom-right.
    LegacyParticleVertex v[8];
    std::memcpy(v, bytes.data(), sizeof(v));
    EXPECT_EQ(v[0].uv, Vector2f(0.0f, 1.0f));
    EXPECT_EQ(v[2].uv, Vector2f(0.25f, 0.5f));
    EXPECT_EQ(v[4].uv, Vector2f(0.5f, 0.5f));
    EXPECT_EQ(v[6].uv, Vector2f(0.75f, 0.0f));
}

TEST_F(LegacyParticleRendererTest, TheRenderersOwnPropertyValuesReachTheDeviceJustBeforeTheDraw)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter([](ParticleEmitter& e) { e.m_Emit = false; }, false);
    ParticleRenderer* renderer = AddRenderer(*emitter, ParticleRenderer::kBillboard);
    emitter->GetParticles() = {Billboard(Vector3f(0, 0, -2), 0.5f)};

    // Without values of its own the renderer leaves the device's parameter buffers alone.
    renderer->RenderWith(Unlimited(0), Vector3f::zero, m_Channels);
    // The draw below did take place, so the empty list means the buffers were left alone and not
    // that nothing was drawn.
    EXPECT_TRUE(m_Device.handed.empty());
    ASSERT_EQ(m_Device.CallsOf("DynamicVBO::DrawChunk").size(), 1u);

    auto properties = std::make_unique<CustomProperties>();
    properties->SetVector(17, Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    properties->SetMatrix(18, matrix);
    // Copied before the properties are moved into the renderer, since the pointer is empty after
    // that.
    const GfxProgramParameterBuffer expected = properties->GetParameterBuffer();
    renderer->SetCustomProperties(std::move(properties));
    // Drawn twice (two cameras): each draw is handed the values after its vertices are written,
    // right before the draw.
    for (int draw = 0; draw < 2; ++draw)
    {
        SCOPED_TRACE(draw);
        // Log and copies are emptied for each draw, so the single buffer expected below belongs to
        // this draw, and the second draw has to hand over the values again.
        m_Device.ClearLog();
        m_Device.handed.clear();
        renderer->RenderWith(Unlimited(0), Vector3f::zero, m_Channels);
        ASSERT_EQ(m_Device.handed.size(), 1u);
        const GfxProgramParameterBuffer& got = m_Device.handed[0];
        // Asserted because the loop indexes both lists with the same counter.
        ASSERT_EQ(got.records.size(), expected.records.size());
        for (size_t i = 0; i < got.records.size(); ++i)
        {
            EXPECT_EQ(got.records[i].nameID, expected.records[i].nameID);
            EXPECT_EQ(got.records[i].kind, expected.records[i].kind);
            EXPECT_EQ(got.records[i].offset, expected.records[i].offset);
        }
        EXPECT_EQ(got.values, expected.values);
        const std::vector<std::string>& log = m_Device.GetLog();
        const auto handedAt = std::find(log.begin(), log.end(), "SetProgramParameterBuffers(ptr)");
        ASSERT_NE(handedAt, log.end());
        // Makes sure an entry follows before it is read on the next line.
        ASSERT_NE(handedAt + 1, log.end());
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix and leaves the arguments open.
        EXPECT_EQ((handedAt + 1)->rfind("DynamicVBO::DrawChunk(", 0), 0u) << *(handedAt + 1);
        // Releasing the chunk ends the writing of vertices, so it must come earlier in the log. If
        // it were missing, the search would give the end of the log and the comparison would fail.
        EXPECT_LT(std::find_if(log.begin(), log.end(),
                               [](const std::string& line) { return line.rfind("DynamicVBO::ReleaseChunk(", 0) == 0; }),
                  handedAt);
    }
}
}
