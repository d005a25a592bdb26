// The particle system component and its simulation step: the seeded first particles against the
// Python model, emission and time, the play states, and the simulation with and without workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ParticleTestSupport.h"
#include "Runtime/Threads/JobScheduler.h"

namespace
{
class ParticleSystemTest : public ParticleFixture
{
protected:
    // The oracle's system: lifetime 1..3, size 0.5..1.5, speed 2, colour random between two
    // colours, a cone of radius 0.5 and 30 degrees, at (1, 2, 3) in world space, one burst of count
    // at time 0 and no rate.
    ParticleSystem* MakeOracleSystem(uint32_t seed, int count)
    {
        return MakeSystem(
            [count](ParticleSystem& system) {
                system.GetConfig().moveWithTransform = false;
                InitialModule& initial = system.GetInitialModule();
                initial.startLifetime.minMaxState = kMinMaxTwoScalars;
                initial.startLifetime.maxCurve.GetKeysForWriting()[0].value = 3.0f;
                initial.startLifetime.minCurve.GetKeysForWriting()[0].value = 1.0f;
                initial.startSize.minMaxState = kMinMaxTwoScalars;
                initial.startSize.maxCurve.GetKeysForWriting()[0].value = 1.5f;
                initial.startSize.minCurve.GetKeysForWriting()[0].value = 0.5f;
                initial.startSpeed.SetScalar(2.0f);
                initial.startRotation.SetScalar(0.0f);
                initial.startColor.minMaxState = 2;
                initial.startColor.minColor = ColorRGBA32(255, 0, 0, 255);
                initial.startColor.maxColor = ColorRGBA32(0, 0, 255, 128);
                ShapeModule& shape = system.GetShapeModule();
                shape.type = ShapeModule::kCone;
                shape.radius = 0.5f;
                shape.angle = 30.0f;
                EmissionModule& emission = system.GetEmissionModule();
                emission.m_BurstCount = 1;
                emission.cnt[0] = static_cast<uint16_t>(count);
                emission.time[0] = 0.0f;
            },
            Vector3f(1, 2, 3), seed);
    }

    static void ExpectOracleParticles(const ParticleSystem& system, uint32_t seed, size_t count)
    {
        const ParticleArrays& p = system.GetParticles();
        ASSERT_EQ(p.GetParticleCount(), count);
        const auto expected = RunParticleOracle("first-particles " + std::to_string(seed) + " " + std::to_string(count));
        ASSERT_EQ(expected.size(), count);
        for (size_t i = 0; i < count; ++i)
        {
            const std::vector<double>& e = expected[i];
            SCOPED_TRACE("seed " + std::to_string(seed) + " particle " + std::to_string(i));
            EXPECT_FLOAT_EQ(p.randomValue[i], static_cast<float>(e[0]));
            EXPECT_EQ(p.color[i], ColorRGBA32(static_cast<uint8_t>(e[1]), static_cast<uint8_t>(e[2]),
                                              static_cast<uint8_t>(e[3]), static_cast<uint8_t>(e[4])));
            EXPECT_FLOAT_EQ(p.size[i], static_cast<float>(e[5]));
            EXPECT_FLOAT_EQ(p.startLifetime[i], static_cast<float>(e[6]));
            // Born at the end of the step (a burst), so the whole lifetime is left.
            EXPECT_FLOAT_EQ(p.lifetime[i], static_cast<float>(e[6]));
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_NEAR((&p.position[i].x)[c], e[7 + c], 2e-6);
                EXPECT_NEAR((&p.velocity[i].x)[c], e[10 + c], 2e-6);
            }
        }
    }
};

// Must stay the first test of the program to make a system with seed 0: the unseeded counters
// are process-wide and start at 4919.
TEST_F(ParticleSystemTest, UnseededSystemsTake4920Then4921AndMatchTheModelsFirstParticles)
{
    ASSERT_EQ(PeekNextUnseededInitialSeed(), 4920u) << "another test made an unseeded system first";
    ParticleSystem* first = MakeOracleSystem(0, 6);
    ParticleSystem* second = MakeOracleSystem(0, 6);
    ParticleSystem* seeded = MakeOracleSystem(77, 6);
    ParticleSystem* sameSeed = MakeOracleSystem(77, 6);
    Frames(1, 0.02f);
    ExpectOracleParticles(*first, 4920, 6);
    ExpectOracleParticles(*second, 4921, 6);
    ExpectOracleParticles(*seeded, 77, 6);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(seeded->GetParticles().randomValue[i], sameSeed->GetParticles().randomValue[i]);
}

TEST(ParticleSubStepTest, FramesAreCutIntoEqualStepsOfAtMostThirtyMilliseconds)
{
    struct Row
    {
        float span;
        bool fixed;
        float step;
    } rows[] = {{0.1f, false, 0.025f}, {0.03f, false, 0.03f}, {0.031f, false, 0.0155f}, {0.01f, false, 0.01f},
                {0.1f, true, 0.02f}};
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(ParticleSubStepSize(row.span, row.fixed, 0.02f), row.step) << row.span;
}

TEST(EmissionModuleTest, CountsForRatesBurstsAndDistance)
{
    EmissionModule emission;
    emission.rate.SetScalar(10.0f);
    EmissionPair pair;
    // 10 per second over 0.05 s steps: half a particle, then one, leaving no fraction.
    EXPECT_EQ(emission.CalculateEmissionCount(pair, Vector3f::zero, 0.0f, 0.05f, 0.05f, 5.0f).totalCount, 0);
    EXPECT_FLOAT_EQ(pair.spacing, 2.0f);
    EXPECT_EQ(emission.CalculateEmissionCount(pair, Vector3f::zero, 0.05f, 0.1f, 0.05f, 5.0f).totalCount, 1);
    EXPECT_NEAR(pair.fraction, 0.0f, 1e-6f);

    EmissionModule bursts;
    bursts.rate.SetScalar(0.0f);
    bursts.m_BurstCount = 2;
    bursts.cnt[0] = 7;
    bursts.time[0] = 0.0f;
    bursts.cnt[1] = 3;
    bursts.time[1] = 2.0f;
    bursts.cnt[2] = 100; // beyond m_BurstCount: never fires
    bursts.time[2] = 1.0f;
    struct Row
    {
        float t0, t1;
        int32_t count;
    } rows[] = {
        {0.0f, 0.02f, 7},   // the window starts at 0
        {0.5f, 1.5f, 0},    // burst 2 is not in use
        {1.99f, 0.01f, 10}, // the cycle wrapped: [0, 0.01) and [1.99, 2 + 1e-4) (exactly the length)
        {1.5f, 1.99f, 0},
    };
    for (const Row& row : rows)
    {
        EmissionPair p;
        EXPECT_EQ(bursts.CalculateEmissionCount(p, Vector3f::zero, row.t0, row.t1, 0.02f, 2.0f).totalCount, row.count)
            << row.t0 << " .. " << row.t1;
    }
    EmissionPair tiny;
    bursts.CalculateEmissionCount(tiny, Vector3f::zero, 0.5f, 0.6f, 0.1f, 2.0f);
    EXPECT_FLOAT_EQ(tiny.spacing, 1.0f);

    // A file's burst count of 255 is clamped to the four bursts that exist.
    bursts.m_BurstCount = 255;
    bursts.CheckConsistency();
    EXPECT_EQ(bursts.m_BurstCount, 4);

    EmissionModule distance;
    distance.m_Type = EmissionModule::kEmissionDistance;
    distance.rate.SetScalar(3.0f);
    distance.m_BurstCount = 1;
    EmissionPair still, moving;
    EXPECT_EQ(distance.CalculateEmissionCount(still, Vector3f::zero, 0.0f, 0.1f, 0.1f, 5.0f).totalCount, 0);
    EXPECT_EQ(distance.CalculateEmissionCount(moving, Vector3f(0, 20, 0), 0.0f, 0.1f, 0.1f, 5.0f).totalCount, 6);
}

TEST_F(ParticleSystemTest, RateEmissionSpreadsOverTheStepAndTheLimitCutsBursts)
{
    ParticleSystem* rate = MakeSystem([](ParticleSystem& system) {
        system.GetEmissionModule().rate.SetScalar(10.0f);
        system.GetInitialModule().startLifetime.SetScalar(100.0f);
    });
    Frames(1, 0.05f);
    EXPECT_EQ(rate->GetParticleCount(), 0u);
    Frames(1, 0.05f);
    EXPECT_EQ(rate->GetParticleCount(), 1u);

    ParticleSystem* capped = MakeSystem([](ParticleSystem& system) {
        system.GetInitialModule().maxNumParticles = 10;
        system.GetEmissionModule().m_BurstCount = 1;
        system.GetEmissionModule().cnt[0] = 25;
    });
    Frames(1, 0.02f);
    EXPECT_EQ(capped->GetParticleCount(), 10u);
}

TEST_F(ParticleSystemTest, ANonLoopingSystemStopsEmittingAtTheEndOfItsCycleThenFinishes)
{
    ParticleSystem* system = MakeSystem([](ParticleSystem& s) {
        s.GetConfig().looping = false;
        s.GetConfig().lengthInSec = 0.2f;
        s.GetEmissionModule().rate.SetScalar(100.0f);
        s.GetInitialModule().startLifetime.SetScalar(0.3f);
    });
    Frames(11, 0.02f);
    const size_t atEnd = system->GetParticleCount();
    EXPECT_GT(atEnd, 15u);
    EXPECT_TRUE(system->GetRuntime().emissionStopped);
    Frames(5, 0.02f);
    EXPECT_LE(system->GetParticleCount(), atEnd); // still simulated, no new particles
    EXPECT_TRUE(system->IsPlaying());
    Frames(20, 0.02f);
    EXPECT_EQ(system->GetParticleCount(), 0u);
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_FALSE(system->IsInActiveList());
    // A second Play restarts the cycle from 0.
    system->Play();
    EXPECT_TRUE(system->IsInActiveList());
    EXPECT_FLOAT_EQ(system->GetRuntime().cycleTime, 0.0f);
    Frames(1, 0.02f);
    EXPECT_GT(system->GetParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, PrewarmShowsOneLongestLifetimeOfParticlesBeforeTheFirstFrame)
{
    ParticleSystem* system = MakeSystem([](ParticleSystem& s) {
        s.GetConfig().prewarm = true;
        s.GetEmissionModule().rate.SetScalar(20.0f);
        s.GetInitialModule().startLifetime.SetScalar(1.0f);
    });
    // 20 per second over one lifetime of 1 s.
    EXPECT_NEAR(static_cast<double>(system->GetParticleCount()), 20.0, 1.0);
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_FLOAT_EQ(system->GetRuntime().cycleTime, 0.0f);
    const auto& lifetimes = system->GetParticles().lifetime;
    const float youngest = *std::max_element(lifetimes.begin(), lifetimes.end());
    const float oldest = *std::min_element(lifetimes.begin(), lifetimes.end());
    EXPECT_GT(youngest, 0.9f);
    EXPECT_LT(oldest, 0.1f);
}

TEST_F(ParticleSystemTest, ClearAndPauseAndSpeedStopUpdates)
{
    ParticleSystem* system = MakeSystem([](ParticleSystem& s) {
        s.GetEmissionModule().rate.SetScalar(100.0f);
        s.GetInitialModule().startLifetime.SetScalar(10.0f);
    });
    Frames(3, 0.02f);
    ASSERT_GT(system->GetParticleCount(), 0u);
    system->Clear();
    EXPECT_EQ(system->GetParticleCount(), 0u);
    EXPECT_FALSE(system->IsInActiveList());
    Frames(3, 0.02f);
    EXPECT_EQ(system->GetParticleCount(), 0u);

    // Speed 0 never advances: the job returns at once.
    ParticleSystem* frozen = MakeSystem([](ParticleSystem& s) {
        s.GetConfig().speed = 0.0f;
        s.GetEmissionModule().rate.SetScalar(100.0f);
    });
    Frames(3, 0.02f);
    EXPECT_EQ(frozen->GetParticleCount(), 0u);
    EXPECT_FLOAT_EQ(frozen->GetRuntime().cycleTime, 0.0f);

    // Emission switched off stops new particles; the ones alive go on.
    ParticleSystem* switched = MakeSystem([](ParticleSystem& s) {
        s.GetEmissionModule().rate.SetScalar(100.0f);
        s.GetInitialModule().startLifetime.SetScalar(10.0f);
    });
    Frames(2, 0.02f);
    const size_t alive = switched->GetParticleCount();
    switched->SetEmissionEnabled(false);
    Frames(3, 0.02f);
    EXPECT_EQ(switched->GetParticleCount(), alive);
}

// A huge speed or a long prewarm lifetime is bounded to what one frame may simulate: the frame (or
// the Play) ends, with finite times and a sub-step's remainder at most.
TEST_F(ParticleSystemTest, HugeSpeedsAndPrewarmLifetimesAreBoundedToAFramesSimulation)
{
    ParticleSystem* fast = MakeSystem([](ParticleSystem& s) {
        s.GetConfig().speed = 1e8f;
        s.GetEmissionModule().rate.SetScalar(10.0f);
    });
    Frames(2, 0.02f);
    const ParticleSystemRuntime& rt = fast->GetRuntime();
    EXPECT_TRUE(std::isfinite(rt.cycleTime));
    EXPECT_LT(rt.accumulatedTime, 0.03f);
    EXPECT_GT(fast->GetParticleCount(), 0u);

    ParticleSystem* prewarmed = MakeSystem([](ParticleSystem& s) {
        s.GetConfig().prewarm = true;
        s.GetEmissionModule().rate.SetScalar(20.0f);
        s.GetInitialModule().startLifetime.SetScalar(1e6f);
    });
    // Prewarmed for the bound (10 s) of emission at 20 a second, not for a million seconds.
    EXPECT_NEAR(static_cast<double>(prewarmed->GetParticleCount()), 200.0, 2.0);
    EXPECT_TRUE(prewarmed->IsPlaying());
}

// Non-finite and huge emission amounts: a NaN rate (a curve key or a value set at run time) emits
// nothing while it lasts and leaves the fraction usable, and a huge rate fills the system to its
// limit.
TEST_F(ParticleSystemTest, NaNAndHugeRatesEmitNothingOrUpToTheLimit)
{
    ParticleSystem* keyed = MakeSystem([](ParticleSystem& s) {
        EmissionModule& emission = s.GetEmissionModule();
        emission.rate.minMaxState = kMinMaxCurve;
        emission.rate.scalar = 50.0f;
        emission.rate.maxCurve.GetKeysForWriting()[0].value = std::nanf("");
        emission.CheckConsistency();
        s.GetInitialModule().startLifetime.SetScalar(10.0f);
    });
    Frames(10, 0.02f);
    EXPECT_EQ(keyed->GetParticleCount(), 0u);
    EXPECT_TRUE(std::isfinite(keyed->GetRuntime().emission.fraction));

    ParticleSystem* mended = MakeSystem([](ParticleSystem& s) {
        s.GetEmissionModule().rate.SetScalar(std::nanf(""));
        s.GetInitialModule().startLifetime.SetScalar(10.0f);
    });
    Frames(5, 0.02f);
    EXPECT_EQ(mended->GetParticleCount(), 0u);
    mended->GetEmissionModule().rate.SetScalar(50.0f);
    Frames(20, 0.02f);
    // 50 a second over 0.4 s.
    EXPECT_NEAR(static_cast<double>(mended->GetParticleCount()), 20.0, 2.0);

    ParticleSystem* flooded = MakeSystem([](ParticleSystem& s) {
        s.GetEmissionModule().rate.SetScalar(1e12f);
        s.GetInitialModule().startLifetime.SetScalar(10.0f);
        s.GetInitialModule().maxNumParticles = 500;
    });
    Frames(1, 0.02f);
    EXPECT_EQ(flooded->GetParticleCount(), 500u);
}

// A non-finite start value, at load or set at run time, is reset with a report naming the system:
// no NaN reaches the particles or the bounds.
TEST_F(ParticleSystemTest, NonFiniteStartValuesAreRefusedWithAReportNamingTheSystem)
{
    struct Row
    {
        const char* field;
        void (*spoil)(InitialModule&);
    } rows[] = {
        {"startSpeed", [](InitialModule& m) { m.startSpeed.SetScalar(std::nanf("")); }},
        {"startSize", [](InitialModule& m) { m.startSize.SetScalar(INFINITY); }},
        {"startRotation",
         [](InitialModule& m) {
             m.startRotation.minMaxState = kMinMaxCurve;
             m.startRotation.maxCurve.GetKeysForWriting()[0].value = std::nanf("");
         }},
        {"gravityModifier", [](InitialModule& m) { m.gravityModifier = -INFINITY; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.field);
        ParticleSystem* system = MakeSystem([](ParticleSystem& s) {
            s.GetEmissionModule().rate.SetScalar(100.0f);
            s.GetInitialModule().startLifetime.SetScalar(10.0f);
        });
        ReportRecorder reports;
        row.spoil(system->GetInitialModule());
        Frames(3, 0.02f);
        ASSERT_EQ(reports.Get().size(), 1u);
        EXPECT_EQ(reports.Get()[0].message, std::string("Particle system 'particles': its ") + row.field +
                                                " holds a value that is not a finite number; the value is reset to "
                                                "its default");
        const ParticleArrays& p = system->GetParticles();
        ASSERT_GT(p.GetParticleCount(), 0u);
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
            ASSERT_TRUE(std::isfinite(p.position[i].x + p.position[i].y + p.position[i].z)) << i;
        const ParticleSystemRuntime& rt = system->GetRuntime();
        EXPECT_TRUE(std::isfinite(rt.boundsMin.x + rt.boundsMax.x));
    }
}

// A script's restart of an effect clears a playing system and switches its emission on: it goes
// back to the frame updates and emits again.
TEST_F(ParticleSystemTest, EmissionSwitchedOnAfterAClearBringsAPlayingSystemBack)
{
    ParticleSystem* system = MakeSystem([](ParticleSystem& s) {
        s.GetEmissionModule().rate.SetScalar(100.0f);
        s.GetInitialModule().startLifetime.SetScalar(10.0f);
    });
    Frames(3, 0.02f);
    system->Clear();
    system->SetEmissionEnabled(true);
    EXPECT_TRUE(system->IsInActiveList());
    Frames(3, 0.02f);
    EXPECT_GT(system->GetParticleCount(), 0u);
}

// A constantly moving world-space emitter: every sub-step's particles are back-dated by the steps
// still to come, so one frame's particles lie along the frame's path instead of in a heap at its
// end.
TEST_F(ParticleSystemTest, AMovingWorldSpaceEmitterSpreadsOneFramesParticlesAlongItsPath)
{
    ParticleSystem* system = MakeSystem([](ParticleSystem& s) {
        s.GetConfig().moveWithTransform = false;
        s.GetEmissionModule().rate.SetScalar(400.0f);
        s.GetInitialModule().startSpeed.SetScalar(0.0f);
        s.GetInitialModule().startLifetime.SetScalar(10.0f);
        s.GetShapeModule().enabled = false;
    });
    Transform* transform = TransformOf(*system);
    // A first frame at rest sets the previous position; then 10 units in a frame of 0.1 s (four
    // sub-steps), at 100 units per second.
    Frames(1, 0.1f);
    system->Clear();
    system->Play();
    transform->SetPosition(Vector3f(10, 0, 0));
    Frames(1, 0.1f);
    const ParticleArrays& p = system->GetParticles();
    ASSERT_NEAR(static_cast<double>(p.GetParticleCount()), 40.0, 1.0);
    std::vector<float> xs;
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
        xs.push_back(p.position[i].x);
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs.front(), 0.0f, 0.5f);
    EXPECT_NEAR(xs.back(), 10.0f, 0.5f);
    // Evenly spread: every quarter of the path holds about a quarter of the particles.
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        const auto inside = std::count_if(xs.begin(), xs.end(), [quarter](float x) {
            return x >= quarter * 2.5f && x < (quarter + 1) * 2.5f + (quarter == 3 ? 0.01f : 0.0f);
        });
        EXPECT_NEAR(static_cast<double>(inside), 10.0, 2.0) << "quarter " << quarter;
    }
}

// Particles that die in their own set-up are replaced by the last new particle, which keeps its
// own birth offset: the survivors' ages are exactly those of the emission indices that survive.
TEST_F(ParticleSystemTest, AParticleKilledInItsSetUpIsReplacedByOneWithItsOwnBirthOffset)
{
    constexpr uint32_t kSeed = 99;
    ParticleSystem* system = MakeSystem(
        [](ParticleSystem& s) {
            s.GetShapeModule().enabled = false;
            InitialModule& initial = s.GetInitialModule();
            initial.startLifetime.minMaxState = kMinMaxTwoScalars;
            initial.startLifetime.minCurve.GetKeysForWriting()[0].value = 0.0f;
            initial.startLifetime.maxCurve.GetKeysForWriting()[0].value = 1.0f / 64.0f;
            // 20 particles in one sub-step of 1/64 s, all times exact in binary.
            s.GetEmissionModule().rate.SetScalar(1280.0f);
        },
        Vector3f::zero, kSeed);
    Frames(1, 1.0f / 64.0f);
    // The model: particle k draws the k-th random value and has lived (k + fraction) x spacing of
    // the step; it survives when its lifetime covers that.
    XorShiftRandom random(kSeed);
    const float dt = 1.0f / 64.0f;
    const float spacing = 1.0f / 20.0f;
    std::vector<float> expectedAges;
    for (int k = 0; k < 20; ++k)
    {
        const float r = random.NextUnitFloat();
        const float lifetime = r * dt;
        const float lived = static_cast<float>(k) * spacing * dt;
        if (lifetime - lived >= 0.0f)
            expectedAges.push_back(lived);
    }
    const ParticleArrays& p = system->GetParticles();
    std::vector<float> ages;
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
        ages.push_back(p.startLifetime[i] - p.lifetime[i]);
    std::sort(ages.begin(), ages.end());
    std::sort(expectedAges.begin(), expectedAges.end());
    ASSERT_GT(expectedAges.size(), 3u);
    ASSERT_LT(expectedAges.size(), 20u);
    ASSERT_EQ(ages.size(), expectedAges.size());
    for (size_t i = 0; i < ages.size(); ++i)
        EXPECT_NEAR(ages[i], expectedAges[i], 1e-6f) << i;
}

// A start lifetime that evaluates to 0: the particles die at once and never divide by it.
TEST_F(ParticleSystemTest, AZeroStartLifetimeKillsParticlesWithoutNaNs)
{
    ParticleSystem* system = MakeSystem([](ParticleSystem& s) {
        s.GetInitialModule().startLifetime.minMaxState = kMinMaxCurve;
        for (auto& key : s.GetInitialModule().startLifetime.maxCurve.GetKeysForWriting())
            key.value = 0.0f;
        s.GetInitialModule().startLifetime.BuildPolynomials();
        s.GetEmissionModule().m_BurstCount = 1;
        s.GetEmissionModule().cnt[0] = 5;
        s.GetRotationModule().enabled = true;
        s.GetVelocityModule().enabled = true;
    });
    ParticleArrays probe;
    probe.Resize(1);
    probe.startLifetime[0] = 0.0f;
    probe.lifetime[0] = 0.0f;
    EXPECT_EQ(NormalizedAge(probe, 0), 1.0f);
    Frames(3, 0.02f);
    for (size_t i = 0; i < system->GetParticleCount(); ++i)
    {
        EXPECT_TRUE(std::isfinite(system->GetParticles().position[i].x));
        EXPECT_TRUE(std::isfinite(system->GetParticles().angularSpeed[i]));
    }
    EXPECT_EQ(system->GetParticleCount(), 0u);
}

// Several systems with step modules and the force module's own generator, after a number of
// fixed-delta frames: the arrays are identical across two runs, and with or without workers.
class ParticleDeterminismTest : public ParticleFixture
{
protected:
    std::vector<std::vector<uint8_t>> Run(int workers)
    {
        CreateJobScheduler(workers);
        ParticleSystem::GetActiveSystems().Clear();
        std::vector<ParticleSystem*> systems;
        for (uint32_t seed = 1; seed <= 6; ++seed)
            systems.push_back(MakeSystem(
                [seed](ParticleSystem& s) {
                    s.GetConfig().moveWithTransform = (seed % 2) == 0;
                    s.GetEmissionModule().rate.SetScalar(150.0f + 10.0f * seed);
                    s.GetEmissionModule().m_BurstCount = 1;
                    s.GetShapeModule().type = static_cast<int32_t>(seed % 6);
                    s.GetInitialModule().gravityModifier = 0.5f;
                    s.GetInitialModule().startLifetime.SetScalar(0.8f);
                    s.GetVelocityModule().enabled = true;
                    s.GetVelocityModule().x.SetScalar(1.0f);
                    s.GetForceModule().enabled = true;
                    s.GetForceModule().randomizePerFrame = true;
                    s.GetForceModule().y.minMaxState = kMinMaxTwoScalars;
                    s.GetForceModule().y.minCurve.GetKeysForWriting()[0].value = -3.0f;
                    s.GetClampVelocityModule().enabled = true;
                    s.GetClampVelocityModule().magnitude.SetScalar(4.0f);
                    s.GetClampVelocityModule().dampen = 0.5f;
                    s.GetRotationModule().enabled = true;
                },
                Vector3f(static_cast<float>(seed), 0, 0), seed));
        for (int frame = 0; frame < 40; ++frame)
        {
            for (size_t i = 0; i < systems.size(); ++i)
                TransformOf(*systems[i])->SetPosition(Vector3f(static_cast<float>(i), 0.05f * frame, 0));
            Frames(1, 1.0f / 30.0f);
        }
        std::vector<std::vector<uint8_t>> state;
        for (ParticleSystem* system : systems)
        {
            const ParticleArrays& p = system->GetParticles();
            std::vector<uint8_t> bytes;
            auto put = [&bytes](const void* data, size_t size) {
                const uint8_t* begin = static_cast<const uint8_t*>(data);
                bytes.insert(bytes.end(), begin, begin + size);
            };
            const size_t n = p.GetParticleCount();
            put(p.position.data(), n * sizeof(Vector3f));
            put(p.velocity.data(), n * sizeof(Vector3f));
            put(p.rotation.data(), n * sizeof(float));
            put(p.lifetime.data(), n * sizeof(float));
            put(p.color.data(), n * sizeof(ColorRGBA32));
            state.push_back(bytes);
        }
        DestroyJobScheduler();
        return state;
    }
};

TEST_F(ParticleDeterminismTest, IdenticalArraysInTwoRunsAndWithOrWithoutWorkers)
{
    const auto inline0 = Run(0);
    const auto inline1 = Run(0);
    const auto workers = Run(4);
    ASSERT_EQ(inline0.size(), 6u);
    for (size_t i = 0; i < inline0.size(); ++i)
    {
        EXPECT_GT(inline0[i].size(), 0u);
        EXPECT_TRUE(inline0[i] == inline1[i]) << "system " << i;
        EXPECT_TRUE(inline0[i] == workers[i]) << "system " << i;
    }
}
}
