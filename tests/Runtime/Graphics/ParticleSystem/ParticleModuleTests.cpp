// The modules: shapes, the step-time and draw-time modules, collision planes and sub-emitters,
// including systems that name themselves or each other as sub-emitters.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ParticleTestSupport.h"

namespace
{
// count particles started by the Initial module at the identity, then placed by shape.
void StartParticles(ShapeModule& shape, ParticleArrays& particles, size_t count)
{
    // Initial runs before the shape because the two build on each other: Initial writes the start
    // values, including a speed, and the shape then sets position and direction while keeping that
    // speed. The fixed seeds make each run place the particles identically, so a failure can be
    // repeated.
    InitialModule initial;
    initial.Seed(5);
    shape.Seed(5);
    ParticleSystemConfig config;
    ParticleSystemRuntime runtime;
    // The arrays must have their final size before either Start, since both are handed the arrays
    // to fill and neither is told a count.
    particles.Resize(count);
    initial.Start(config, particles, Matrix4x4f::identity, 0, 0.0f);
    shape.Start(config, runtime, particles, Matrix4x4f::identity, 0, 0.0f);
}

// Each shape is checked by bounds that hold for every one of 200 random particles, not by exact
// positions, so the test does not depend on the sequence of random numbers.
TEST(ShapeModuleTest, ConesHemispheresAndBoxesPlaceAndAimAsTheyShould)
{
    // The angle only matters to the cone rows, which take the two extremes: 0 aims straight along
    // the axis and 90 flattens the directions into the base plane.
    struct Row
    {
        ShapeModule::Type type;
        float angle;
    } rows[] = {{ShapeModule::kCone, 0.0f},       {ShapeModule::kCone, 90.0f},
                {ShapeModule::kHemisphere, 0.0f}, {ShapeModule::kHemisphereSurface, 0.0f},
                {ShapeModule::kSphere, 0.0f},     {ShapeModule::kBox, 0.0f}};
    for (const Row& row : rows)
    {
        // Names the row in any failure reported inside the loop, since the expectations below do
        // not print the shape themselves.
        SCOPED_TRACE(std::to_string(row.type) + " angle " + std::to_string(row.angle));
        ShapeModule shape;
        shape.type = row.type;
        shape.angle = row.angle;
        shape.radius = 2.0f;
        // The box values are full edge lengths, so a particle may lie at most half of each from
        // the centre: 1, 2 and 3 in the checks below.
        shape.boxX = 2.0f;
        shape.boxY = 4.0f;
        shape.boxZ = 6.0f;
        ParticleArrays p;
        StartParticles(shape, p, 200);
        for (size_t i = 0; i < 200; ++i)
        {
            const Vector3f& v = p.velocity[i];
            const Vector3f& x = p.position[i];
            EXPECT_NEAR(Magnitude(v), 1.0f, 1e-5f); // the unit speed the Initial module gave
            switch (row.type)
            {
            case ShapeModule::kCone:
                // At angle 0 the whole unit speed is along z. At 90 degrees the z part is the
                // cosine, 0 up to rounding, hence the tolerance.
                if (row.angle == 0.0f)
                {
                    EXPECT_FLOAT_EQ(v.z, 1.0f);
                }
                else
                {
                    EXPECT_NEAR(v.z, 0.0f, 1e-6f);
                }
                // Cone particles start on the base disc, so z is exactly 0 and the distance from
                // the axis is at most the radius of 2.
                EXPECT_EQ(x.z, 0.0f);
                EXPECT_LE(std::hypot(x.x, x.y), 2.0f + 1e-5f);
                break;
            case ShapeModule::kHemisphere:
            case ShapeModule::kHemisphereSurface:
                EXPECT_GE(x.z, 0.0f);
                EXPECT_GE(v.z, 0.0f);
                // Both hemispheres keep position and direction on the +z side; the surface variant
                // must also put every particle at the full radius instead of anywhere inside.
                if (row.type == ShapeModule::kHemisphereSurface)
                {
                    EXPECT_NEAR(Magnitude(x), 2.0f, 1e-5f);
                }
                break;
            case ShapeModule::kSphere:
                EXPECT_LE(Magnitude(x), 2.0f + 1e-5f);
                break;
            default:
                EXPECT_LE(std::fabs(x.x), 1.0f);
                EXPECT_LE(std::fabs(x.y), 2.0f);
                EXPECT_LE(std::fabs(x.z), 3.0f);
                // A box does not scatter directions: the particles are spread through its volume
                // but all leave along +z.
                EXPECT_FLOAT_EQ(v.z, 1.0f);
                break;
            }
        }
    }
}

TEST(ParticleArraysTest, OptionalArraysFollowResizesAndKillsCopyTheLast)
{
    ParticleArrays p;
    p.Resize(5);
    for (size_t i = 0; i < 5; ++i)
        p.lifetime[i] = static_cast<float>(i);
    // Turning the optional array on after the particles exist must fill an entry for each of the
    // five, with the up axis as the default.
    p.EnableRotationAxis();
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(p.rotationAxis[i].y, 1.0f);
    // Emptying the arrays must not clear the flag, or the next Resize would grow the other arrays
    // and leave rotationAxis at size 0.
    p.Resize(0);
    EXPECT_TRUE(p.usesRotationAxis);
    p.Resize(3);
    EXPECT_EQ(p.rotationAxis.size(), 3u);
    p.lifetime[0] = 7.0f;
    p.lifetime[2] = 9.0f;
    // The source index comes first: the 9 in slot 2 overwrites the 7 in slot 0, which is how a
    // killed particle's slot is refilled from the end.
    p.CopyParticle(2, 0);
    EXPECT_EQ(p.lifetime[0], 9.0f);
    p.CopyParticle(2, 2); // killing the last copies it onto itself
    EXPECT_EQ(p.lifetime[2], 9.0f);
    // A merged view over one block, carrying the axes of a system that has none.
    ParticleArrays other;
    other.Resize(2);
    other.lifetime[0] = 1.5f;
    ParticleArrays view;
    // The flag has to be set before BytesPerParticle is asked, because the bytes for the axis only
    // count when the array is in use.
    view.usesRotationAxis = true;
    // Room for both sources together: three particles from p and two from other, 5 x 92 = 460
    // bytes.
    std::vector<unsigned char> block(view.BytesPerParticle() * 5);
    EXPECT_EQ(view.BytesPerParticle(), 92u);
    view.SetUpView(block.data(), 5);
    // The second argument is the first slot to write. The three particles of p take slots 0 to 2,
    // so other starts at 3.
    p.CopyInto(view, 0);
    other.CopyInto(view, 3);
    EXPECT_EQ(view.GetParticleCount(), 5u);
    EXPECT_EQ(view.lifetime[0], 9.0f);
    EXPECT_EQ(view.lifetime[3], 1.5f);
    // Slot 4 comes from other, which never enabled its axes, so CopyInto has to write the default
    // up axis there instead of leaving the bytes of the block as they were.
    EXPECT_EQ(view.rotationAxis[4].y, 1.0f);
    // The arrays of a view point into the block and do not own it, so the block has to stay alive
    // as long as the view is read.
    EXPECT_FALSE(view.position.owns_data());
}

// The limit is 2 and the first particle moves at 10, an excess of 8. Dampen is the share of that
// excess removed: 1 leaves 2, 0 leaves 10, and 0.5 leaves 10 - 4 = 6.
TEST(OverLifetimeModuleTest, ClampVelocityDampensTheExcessAndKeepsDirections)
{
    struct Row
    {
        float dampen;
        float speed;
    } rows[] = {{1.0f, 2.0f}, {0.0f, 10.0f}, {0.5f, 6.0f}};
    for (const Row& row : rows)
    {
        ClampVelocityModule clamp;
        clamp.magnitude.SetScalar(2.0f);
        clamp.dampen = row.dampen;
        ParticleArrays p;
        p.Resize(2);
        p.velocity[0] = Vector3f(0, 6, 8); // speed 10
        p.addedVelocity[0] = Vector3f::zero;
        // A particle at rest has no direction to keep. Dividing by its speed would give NaN, which
        // would fail the comparison with 0 below.
        p.velocity[1] = Vector3f::zero;
        p.addedVelocity[1] = Vector3f::zero;
        p.startLifetime[0] = p.lifetime[0] = p.startLifetime[1] = p.lifetime[1] = 1.0f;
        p.randomValue[0] = p.randomValue[1] = 0.5f;
        clamp.Update(p, 0, 2);
        EXPECT_NEAR(Magnitude(p.velocity[0]), row.speed, 1e-5f) << row.dampen;
        // The ratio 6 / 8 survives only if all components are scaled by the same factor.
        EXPECT_NEAR(p.velocity[0].y / p.velocity[0].z, 0.75f, 1e-5f);
        EXPECT_EQ(Magnitude(p.velocity[1]), 0.0f);
    }
}

TEST(OverLifetimeModuleTest, ConstantAxesMoveEveryParticleByTheSameVectorInTheSystemsSpace)
{
    // Local modules of a world-space system: the constants turn through the emitter matrix.
    ParticleSystemConfig config;
    // With this off the particles live in world space, so vectors given in the emitter's own space
    // have to be turned before they are added.
    config.moveWithTransform = false;
    ParticleSystemRuntime runtime;
    // A rotation together with an uneven scale makes a skipped or only partly applied matrix
    // visible in every component.
    runtime.emitterMatrix.SetTRS(Vector3f(5, 6, 7), Quaternionf::NormalizeSafe(Quaternionf(0.3f, 0.1f, 0.2f, 0.9f)),
                                 Vector3f(2, 1, 3));
    VelocityModule velocity;
    velocity.x.SetScalar(0.5f);
    velocity.y.SetScalar(-1.0f);
    velocity.z.SetScalar(2.0f);
    ForceModule force;
    force.x.SetScalar(3.0f);
    force.y.SetScalar(-2.0f);
    force.z.SetScalar(0.25f);
    ParticleArrays p;
    p.Resize(5);
    for (size_t i = 0; i < 5; ++i)
    {
        // Each particle starts with its own velocities, so the checks can tell adding to the old
        // value from overwriting it.
        p.velocity[i] = Vector3f(static_cast<float>(i), 1, 0);
        p.addedVelocity[i] = Vector3f(0, static_cast<float>(i), 1);
        p.startLifetime[i] = 2.0f;
        p.lifetime[i] = 2.0f - 0.4f * static_cast<float>(i);
        p.randomValue[i] = 0.2f * static_cast<float>(i);
    }
    // Both updates cover particles 1 to 4 only, leaving particle 0 as the witness that the start
    // of the range is respected.
    velocity.Update(config, runtime, p, 1, 5);
    force.Update(config, runtime, p, 1, 5, 0.1f);
    // The Velocity module adds its vector to addedVelocity as a speed, without the time step. The
    // force is an acceleration, so it changes velocity itself by 0.1 s times its vector.
    const Vector3f added = runtime.emitterMatrix.MultiplyVector3(Vector3f(0.5f, -1.0f, 2.0f));
    const Vector3f step = 0.1f * runtime.emitterMatrix.MultiplyVector3(Vector3f(3.0f, -2.0f, 0.25f));
    EXPECT_EQ(p.addedVelocity[0], Vector3f(0, 0, 1)); // before the range
    EXPECT_EQ(p.velocity[0], Vector3f(0, 1, 0));
    for (size_t i = 1; i < 5; ++i)
    {
        EXPECT_EQ(p.addedVelocity[i], Vector3f(0, static_cast<float>(i), 1) + added) << i;
        EXPECT_EQ(p.velocity[i], Vector3f(static_cast<float>(i), 1, 0) + step) << i;
    }
}

// Two modules set up alike must draw the same random numbers step for step, so that a simulation
// can be repeated.
TEST(OverLifetimeModuleTest, RandomizedForcesRepeatAcrossIdenticalModules)
{
    ForceModule a, b;
    for (ForceModule* force : {&a, &b})
    {
        force->randomizePerFrame = true;
        // The force along x is picked between two constants. Only the lower one is set here, to
        // -1; the upper one keeps its default.
        force->x.minMaxState = kMinMaxTwoScalars;
        force->x.minCurve.GetKeysForWriting()[0].value = -1.0f;
    }
    ParticleSystemConfig config;
    ParticleSystemRuntime runtime;
    ParticleArrays pa, pb;
    for (ParticleArrays* p : {&pa, &pb})
    {
        p->Resize(4);
        for (size_t i = 0; i < 4; ++i)
        {
            p->velocity[i] = Vector3f::zero;
            p->startLifetime[i] = p->lifetime[i] = 1.0f;
            p->randomValue[i] = 0.25f * static_cast<float>(i);
        }
    }
    // Several steps are run so that the state each module carries from one update to the next is
    // compared too, not just its first draw.
    for (int step = 0; step < 3; ++step)
    {
        a.Update(config, runtime, pa, 0, 4, 0.1f);
        b.Update(config, runtime, pb, 0, 4, 0.1f);
    }
    bool varied = false;
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(pa.velocity[i].x, pb.velocity[i].x) << i;
        // Guards the equality above: if every particle got the same force, or none, the two
        // modules would agree without any randomness having been tested.
        varied = varied || pa.velocity[i].x != pa.velocity[0].x;
    }
    EXPECT_TRUE(varied);
}

// With 4 rows, row 2 covers the fractions from 2/4 up to but not including 3/4 of the sheet, which
// are the bounds checked below.
TEST(OverLifetimeModuleTest, OneRowFramesStayInTheirRowAndSizesNeverGoNegative)
{
    UVModule uv;
    uv.animationType = UVModule::kOneRow;
    uv.tilesX = 3;
    uv.tilesY = 4;
    uv.rowIndex = 2;
    // Without this the row could be chosen per particle and rowIndex would not decide it.
    uv.randomRow = false;
    uv.frameOverTime.minMaxState = kMinMaxCurve;
    AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0, 0), AnimationCurve::Keyframe(1, 1)};
    // Matching slopes of 1 make the curve a straight line from 0 to 1, so the curve value equals
    // the particle's age as a fraction of its lifetime.
    keys[0].outSlope = keys[1].inSlope = 1.0f;
    uv.frameOverTime.maxCurve.SetKeys(keys, 2);
    // Comes after SetKeys because the polynomials are made from the keys.
    uv.frameOverTime.BuildPolynomials();
    ParticleArrays p;
    p.Resize(10);
    for (size_t i = 0; i < 10; ++i)
    {
        p.startLifetime[i] = 1.0f;
        // Lifetime counts down, so the particles have ages 0, 0.1 and so on to 0.9. On the
        // straight curve the last one reaches 0.5 + 0.9 x 0.25 = 0.725 of the sheet.
        p.lifetime[i] = 1.0f - 0.1f * static_cast<float>(i);
        p.randomValue[i] = 0.95f;
    }
    std::vector<float> frame(10);
    uv.Update(p, frame.data());
    for (float f : frame)
    {
        EXPECT_GE(f, 0.5f);
        // The upper bound is strict because 0.75 is already the first tile of the next row.
        EXPECT_LT(f, 0.75f);
    }

    SizeModule size;
    // A factor of -2 on a size of 1 would give -2; the module has to stop at 0.
    size.curve.SetScalar(-2.0f);
    std::vector<float> drawSize(10, 1.0f);
    size.Update(p, drawSize.data());
    for (float s : drawSize)
        EXPECT_EQ(s, 0.0f);
}

// The range 2 to 4 is mapped onto the curve's 0 to 1. Speed 3 lands at 0.5 and gives 1 + 2 x 0.5 =
// 2, while 1 and 9 are held at the ends and give 1 and 3.
TEST(BySpeedModuleTest, SpeedsOutsideTheRangeTakeTheCurveEnds)
{
    SizeBySpeedModule size;
    size.range = Vector2f(2, 4);
    size.curve.minMaxState = kMinMaxCurve;
    AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0, 1), AnimationCurve::Keyframe(1, 3)};
    keys[0].outSlope = keys[1].inSlope = 2.0f;
    size.curve.maxCurve.SetKeys(keys, 2);
    size.curve.BuildPolynomials();
    ParticleArrays p;
    p.Resize(3);
    const float speeds[3] = {1.0f, 3.0f, 9.0f};
    for (size_t i = 0; i < 3; ++i)
    {
        // Part of the speed comes from the velocity added in the step.
        p.velocity[i] = Vector3f(speeds[i] * 0.5f, 0, 0);
        // A module that read velocity alone would see 1.5 for the second particle, fall below the
        // range and give size 1 instead of 2.
        p.addedVelocity[i] = Vector3f(speeds[i] * 0.5f, 0, 0);
        p.randomValue[i] = 0.5f;
    }
    // Starting from a size of 1 makes the result equal to the factor taken from the curve.
    std::vector<float> drawSize(3, 1.0f);
    size.Update(p, drawSize.data());
    EXPECT_NEAR(drawSize[0], 1.0f, 1e-5f);
    EXPECT_NEAR(drawSize[1], 2.0f, 1e-5f);
    EXPECT_NEAR(drawSize[2], 3.0f, 1e-5f);
}

class ParticleCollisionTest : public ParticleFixture
{
protected:
    // A system simulating in world space with one plane through the origin facing +y, and the
    // given particles (position, velocity), lifetime 1.
    ParticleSystem* MakeSystemWithPlane(float bounce, float dampen, float energyLoss,
                                        const std::vector<std::pair<Vector3f, Vector3f>>& particles)
    {
        Transform* plane = MakeObject("plane", nullptr, false);
        ParticleSystem* system = MakeSystem([&](ParticleSystem& s) {
            s.GetConfig().moveWithTransform = false;
            CollisionModule& collision = s.GetCollisionModule();
            collision.enabled = true;
            // The plane sits in the third slot with the first two empty, so UpdatePlanes has to
            // skip empty slots and still count one plane.
            collision.plane[2] = PPtr<Transform>(plane);
            collision.bounce = bounce;
            collision.dampen = dampen;
            collision.energyLossOnCollision = energyLoss;
        });
        ParticleArrays& p = system->GetParticles();
        p.Resize(particles.size());
        for (size_t i = 0; i < particles.size(); ++i)
        {
            p.position[i] = particles[i].first;
            p.velocity[i] = particles[i].second;
            p.addedVelocity[i] = Vector3f::zero;
            p.startLifetime[i] = 1.0f;
            // Distinct lifetimes, 0.99, 0.98 and so on, keep the particles distinguishable while
            // none of them is at the end of its life.
            p.lifetime[i] = 1.0f - 0.01f * static_cast<float>(i + 1); // a little lived, each its own
        }
        // These tests call the collision update directly and not through a whole simulation step,
        // so the planes have to be gathered here first.
        system->GetCollisionModule().UpdatePlanes(system->GetConfig(), system->GetRuntime());
        EXPECT_EQ(system->GetCollisionModule().GetPlaneCount(), 1);
        return system;
    }
    static void Collide(ParticleSystem& system, float dt)
    {
        // Update lowers count as particles are killed, leaving the survivors at the front. The
        // Resize afterwards drops the dead tail, so callers can read the particle count as usual.
        size_t count = system.GetParticleCount();
        size_t end = count;
        system.GetCollisionModule().Update(system, 0, end, count, dt);
        system.GetParticles().Resize(count);
    }
};

TEST_F(ParticleCollisionTest, APerfectBounceMirrorsTheOvershootAndTheVelocity)
{
    // Moved from y = 0.5 to y = -0.5 in a step of 1 s; one sliding along the plane never collides.
    ParticleSystem* system = MakeSystemWithPlane(1.0f, 0.0f, 0.0f,
                                                 {{Vector3f(1, -0.5f, 0), Vector3f(0, -1, 0)},
                                                  {Vector3f(0, 0.2f, 0), Vector3f(1, 0, 0)}});
    // In this step the first particle went 0.5 past the plane. A bounce of 1 puts it 0.5 above
    // instead and turns its speed from -1 to +1.
    Collide(*system, 1.0f);
    const ParticleArrays& p = system->GetParticles();
    ASSERT_EQ(p.GetParticleCount(), 2u);
    EXPECT_NEAR(p.position[0].y, 0.5f, 1e-6f);
    EXPECT_NEAR(p.velocity[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(p.position[1].y, 0.2f, 1e-6f);
    EXPECT_NEAR(p.velocity[1].x, 1.0f, 1e-6f);

    // bounce 0 leaves the particle sliding on the plane.
    ParticleSystem* sliding = MakeSystemWithPlane(0.0f, 0.0f, 0.0f, {{Vector3f(1, -0.5f, 0), Vector3f(1, -1, 0)}});
    Collide(*sliding, 1.0f);
    // Without bounce the part of the motion into the plane is lost: the overshoot is taken back to
    // y = 0 and no speed towards or away from the plane is left.
    EXPECT_NEAR(sliding->GetParticles().position[0].y, 0.0f, 1e-6f);
    EXPECT_NEAR(sliding->GetParticles().velocity[0].y, 0.0f, 1e-6f);
}

TEST_F(ParticleCollisionTest, EnergyLossOneRemovesAtImpactAndTheReplacementMeetsTheSamePlane)
{
    // Three particles crossing, one above: the killed particles' replacements are tested in the
    // same pass, so only the one that never crossed is left.
    ParticleSystem* system = MakeSystemWithPlane(1.0f, 0.0f, 1.0f,
                                                 {{Vector3f(0, -0.5f, 0), Vector3f(0, -1, 0)},
                                                  {Vector3f(0, 2, 0), Vector3f(0, -1, 0)},
                                                  {Vector3f(0, -0.1f, 0), Vector3f(0, -1, 0)},
                                                  {Vector3f(0, -0.2f, 0), Vector3f(0, -1, 0)}});
    // Slot 0 is killed and refilled from the end three times: first by the particle at -0.2, then
    // by the one at -0.1, then by the one at 2, which stays. Moving on to the next slot after a
    // kill would leave a crossed particle untested.
    Collide(*system, 1.0f);
    ASSERT_EQ(system->GetParticleCount(), 1u);
    // The survivor came down from y = 3 to y = 2 without reaching the plane, so its position is
    // unchanged.
    EXPECT_EQ(system->GetParticles().position[0].y, 2.0f);
}

class SubEmitterTest : public ParticleFixture
{
protected:
    // A sub-system: three particles per event (a burst at 0), no rate, not playing on its own.
    ParticleSystem* MakeSubSystem()
    {
        return MakeSystem([](ParticleSystem& s) {
            // Left stopped, the sub-system can only get particles from its parent's events, which
            // makes the counts in the tests exact.
            s.GetConfig().playOnAwake = false;
            s.GetEmissionModule().m_BurstCount = 1;
            s.GetEmissionModule().cnt[0] = 3;
            s.GetInitialModule().startLifetime.SetScalar(0.5f);
        });
    }
    // A parent of a burst of two short-lived particles and the sub-systems given.
    ParticleSystem* MakeParent(ParticleSystem* birth, ParticleSystem* death)
    {
        return MakeSystem([&](ParticleSystem& s) {
            s.GetEmissionModule().m_BurstCount = 1;
            s.GetEmissionModule().cnt[0] = 2;
            // Five frames of 0.02 s, so a few frames take the parent's burst past its death while
            // the sub-system's particles, living 0.5 s, are still there.
            s.GetInitialModule().startLifetime.SetScalar(0.1f);
            s.GetSubModule().enabled = true;
            s.GetSubModule().subEmitter[kSubEmitterBirth] = PPtr<ParticleSystem>(birth);
            s.GetSubModule().subEmitter[kSubEmitterDeath] = PPtr<ParticleSystem>(death);
        });
    }
};

TEST_F(SubEmitterTest, ASystemNamedForBirthAndDeathServesOnlyAsDeathSubEmitter)
{
    ParticleSystem* sub = MakeSubSystem();
    ParticleSystem* parent = MakeParent(sub, sub);
    ParticleSystem* systems[3] = {sub, sub, nullptr};
    // The function is also called on its own here: of two equal entries the earlier, the birth
    // slot, is cleared and the death slot keeps the system.
    RemoveDuplicateSubEmitters(systems);
    EXPECT_EQ(systems[0], nullptr);
    EXPECT_EQ(systems[1], sub);

    // After 0.04 s the parent's particles are born but not yet dead, so anything in the sub-system
    // now could only have come from a birth event.
    Frames(2, 0.02f);
    EXPECT_EQ(parent->GetParticleCount(), 2u);
    EXPECT_EQ(sub->GetParticleCount(), 0u); // no birth events
    Frames(5, 0.02f);
    EXPECT_EQ(parent->GetParticleCount(), 0u);
    // Two deaths, three particles each; the stopped sub-system woke to simulate them.
    EXPECT_EQ(sub->GetParticleCount(), 6u);
    EXPECT_TRUE(sub->IsPlaying());
    EXPECT_TRUE(sub->IsInActiveList());
    // It ignores Play and never emits over time; it stops again once they have died.
    sub->Play();
    // 0.8 s is longer than the 0.5 s lifetime, so the six particles are gone, and any that Play
    // had wrongly started would show up in the count.
    Frames(40, 0.02f);
    EXPECT_EQ(sub->GetParticleCount(), 0u);
    EXPECT_FALSE(sub->IsPlaying());
}

TEST_F(SubEmitterTest, SystemsNamingThemselvesOrEachOtherRunAndPrewarmWithoutEndlessRecursion)
{
    ParticleSystem* self = MakeSystem([](ParticleSystem& s) {
        s.GetEmissionModule().rate.SetScalar(50.0f);
        s.GetInitialModule().startLifetime.SetScalar(0.05f);
        s.GetInitialModule().maxNumParticles = 200;
        s.GetSubModule().enabled = true;
    });
    // Set after MakeSystem returns, because the pointer to the system does not exist yet while the
    // lambda configures it.
    self->GetSubModule().subEmitter[kSubEmitterDeath] = PPtr<ParticleSystem>(self);
    self->GetSubModule().subEmitter[kSubEmitterBirth] = PPtr<ParticleSystem>(self);
    ParticleSystem* a = MakeSubSystem();
    ParticleSystem* b = MakeSubSystem();
    // Closes a ring in which a feeds b and b feeds a, both set to prewarm, so that simulating one
    // ahead leads back to itself.
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
    {
        from->GetSubModule().enabled = true;
        from->GetSubModule().subEmitter[kSubEmitterDeath] = PPtr<ParticleSystem>(to);
        from->GetConfig().prewarm = true;
    }
    a->GetParticles().Resize(0);
    Frames(30, 0.02f);
    // Each birth and death of this system asks it for more particles, so maxNumParticles is what
    // keeps the count finite.
    EXPECT_LE(self->GetParticleCount(), 200u);
    // Prewarming walks the cycle of sub-emitters once.
    a->GetRuntime().drivenByParent = false;
    // Together with clearing drivenByParent this lets Play start a like an ordinary system; a
    // sub-system would ignore the call, as the previous test shows.
    a->GetRuntime().restartPending = true;
    a->Play(true);
    Frames(30, 0.02f);
    // The bound is loose on purpose. The main point is that Play and the frames return at all,
    // since an unbounded walk round the ring would exhaust the stack.
    EXPECT_LE(a->GetParticleCount(), 1000u);
}
}

namespace
{
class MeshShapeTest : public ParticleFixture
{
protected:
    // One triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) facing +z.
    Mesh* MakeTriangle()
    {
        Mesh* mesh = Make<Mesh>(Mesh::kClassID);
        const Vector3f vertices[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        mesh->SetVertices(vertices, 3);
        mesh->SetNormals(normals, 3);
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetIndices(indices, 3, 0, 0);
        return mesh;
    }
    ParticleSystem* MakeMeshSystem(Mesh* mesh, int32_t placement, bool randomDirection = false, float speed = 0.0f)
    {
        return MakeSystem([&](ParticleSystem& s) {
            // World space, so the positions read back from the arrays can be compared directly
            // with the mesh's coordinates.
            s.GetConfig().moveWithTransform = false;
            ShapeModule& shape = s.GetShapeModule();
            shape.type = ShapeModule::kMesh;
            // The tests below pass 0 for vertices, 1 for edges and 2 for triangles.
            shape.placementMode = placement;
            shape.m_Mesh = PPtr<Mesh>(mesh);
            shape.randomDirection = randomDirection;
            // With the default speed of 0 the particles stay where the shape put them, so their
            // positions can still be checked after a simulated frame.
            s.GetInitialModule().startSpeed.SetScalar(speed);
            s.GetInitialModule().startLifetime.SetScalar(100.0f);
            s.GetEmissionModule().m_BurstCount = 1;
            s.GetEmissionModule().cnt[0] = 300;
        });
    }
};

TEST_F(MeshShapeTest, VerticesTrianglesAndEdgesOfTheMesh)
{
    Mesh* mesh = MakeTriangle();
    ParticleSystem* vertices = MakeMeshSystem(mesh, 0);
    ParticleSystem* edges = MakeMeshSystem(mesh, 1);
    ParticleSystem* triangles = MakeMeshSystem(mesh, 2);
    ParticleSystem* aimed = MakeMeshSystem(mesh, 2, false, 1.0f);
    ParticleSystem* scattered = MakeMeshSystem(mesh, 2, true, 1.0f);
    Frames(1, 0.02f);
    int onEdge[3] = {0, 0, 0};
    for (size_t i = 0; i < 300; ++i)
    {
        const Vector3f v = vertices->GetParticles().position[i];
        EXPECT_TRUE(v == Vector3f(0, 0, 0) || v == Vector3f(1, 0, 0) || v == Vector3f(0, 1, 0)) << i;
        const Vector3f e = edges->GetParticles().position[i];
        // The three edges lie on y = 0, x = 0 and x + y = 1. A particle on a corner counts for two
        // of them, so the total may exceed 300.
        onEdge[0] += std::fabs(e.y) < 1e-6f;
        onEdge[1] += std::fabs(e.x) < 1e-6f;
        onEdge[2] += std::fabs(e.x + e.y - 1.0f) < 1e-5f;
        const Vector3f t = triangles->GetParticles().position[i];
        EXPECT_GE(t.x, -1e-6f);
        EXPECT_GE(t.y, -1e-6f);
        EXPECT_LE(t.x + t.y, 1.0f + 1e-5f);
    }
    // An even choice of edge gives about 100 particles each and a choice by length at least about
    // 88, so more than 50 leaves a wide margin for chance.
    for (int edge = 0; edge < 3; ++edge)
        EXPECT_GT(onEdge[edge], 50) << "edge " << edge;
    EXPECT_GE(onEdge[0] + onEdge[1] + onEdge[2], 300);
    // The surface normal is the direction, unless directions are random.
    int offNormal = 0;
    for (size_t i = 0; i < 300; ++i)
    {
        EXPECT_NEAR(aimed->GetParticles().velocity[i].z, 1.0f, 1e-5f) << i;
        // Directions spread evenly over a sphere have z below 0.9 in 95 percent of cases, about
        // 285 of 300, so 200 is easily passed, while normals alone would give 0.
        offNormal += scattered->GetParticles().velocity[i].z < 0.9f;
    }
    EXPECT_GT(offNormal, 200);

    // A destroyed mesh is forgotten: new particles keep the Initial module's start values.
    Destroy(mesh);
    // Clear and Play start the system over, so the burst is emitted again, this time with the mesh
    // already gone.
    triangles->Clear();
    triangles->Play();
    Frames(1, 0.02f);
    // An assertion that stops the test, because the next line reads particle 0.
    ASSERT_EQ(triangles->GetParticleCount(), 300u);
    EXPECT_EQ(triangles->GetParticles().position[0], Vector3f(0, 0, 0));
}
}
