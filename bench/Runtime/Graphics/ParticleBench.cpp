// Particle costs against plain loops, in one run: a system of 10,000 particles stepped a frame at a
// time with the Initial (gravity), Velocity and Force modules and the draw-time Color module,
// against a structure-of-arrays loop applying the same velocity, gravity, force and colour steps;
// and billboard vertex generation against a plain loop writing the same 52-byte vertices.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr size_t kParticles = 10000;
constexpr float kDt = 1.0f / 60.0f;

// Gives the particles repeatable values without a random generator: f runs from 0 up to 0.9999, so
// particle 5000 sits at (0.5, 0.25, -0.5) with rotation 0.5. The system and both vertex benchmarks
// start from this same data.
void FillParticles(ParticleArrays& p)
{
    p.Resize(kParticles);
    for (size_t i = 0; i < kParticles; ++i)
    {
        const float f = static_cast<float>(i) / kParticles;
        p.position[i] = Vector3f(f, 0.5f * f, -f);
        p.velocity[i] = Vector3f(0.1f, 1.0f, 0.2f * f);
        p.addedVelocity[i] = Vector3f::zero;
        p.rotation[i] = f;
        p.angularSpeed[i] = 0.0f;
        p.size[i] = 0.2f;
        p.color[i] = ColorRGBA32(255, 200, 100, 255);
        p.randomValue[i] = f;
        // Lifetimes far beyond the run: every frame steps all 10,000.
        p.lifetime[i] = p.startLifetime[i] = 1.0e6f;
    }
}

// Builds the smallest scene a particle system can run in: one active game object with a transform
// and the system. The module settings below are mirrored by constants in PlainStep, so a change to
// one side must be made on the other too.
struct ParticleWorld
{
    ParticleWorld()
    {
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        // Transform and ParticleSystem are appended to the native registrations, because both are
        // produced by class ID further down.
        std::vector<NativeClassRegistration> all(natives, natives + count);
        all.push_back({Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr});
        all.push_back({ParticleSystem::kClassID, &ParticleSystem::RegisterClassInfo, nullptr, nullptr});
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        MessageHandler::Instance().AssignMessageIDs();
        // Built after the message IDs are assigned, and before any object is produced or
        // activated.
        MessageHandler::Instance().BuildDispatchTables();
        auto* gameObject = static_cast<Zentro::GameObject*>(
            Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        auto* transform = static_cast<Transform*>(Object::Produce(Transform::kClassID, 0, kMemBaseObject,
                                                                  kCreationModeNormal));
        transform->Reset();
        // The transform joins the game object before the particle system does.
        gameObject->AddComponentInternal(transform);
        system = static_cast<ParticleSystem*>(
            Object::Produce(ParticleSystem::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        system->GetConfig().randomSeed = 1;
        system->GetConfig().moveWithTransform = false;
        // Nothing is emitted, so the particles written by FillParticles are the whole population
        // and the count stays comparable with the plain loop.
        system->GetEmissionModule().rate.SetScalar(0.0f);
        system->GetInitialModule().gravityModifier = 1.0f;
        system->GetInitialModule().maxNumParticles = static_cast<int32_t>(kParticles);
        system->GetVelocityModule().enabled = true;
        // PlainStep uses the same 0.5 along x as its added velocity, and the -2 along y set below
        // as its force.
        system->GetVelocityModule().x.SetScalar(0.5f);
        system->GetForceModule().enabled = true;
        system->GetForceModule().y.SetScalar(-2.0f);
        ColorModule& color = system->GetColorModule();
        color.enabled = true;
        color.gradient.minMaxState = 1;
        // Changes one key of the gradient to red with zero alpha. PlainStep evaluates this very
        // gradient object, so the colours need no second copy there.
        color.gradient.maxGradient.m_Key[1] = ColorRGBA32(255, 0, 0, 0);
        gameObject->AddComponentInternal(system);
        gameObject->Activate();
        // Particles are written straight into the system's arrays as the last step, after
        // activation.
        FillParticles(system->GetParticles());
    }
    ParticleSystem* system = nullptr;
};

// Built on first use and kept for the whole run. Both step benchmarks fetch it before their timed
// loops, so the setup is not measured, whichever of them runs first.
ParticleWorld& World()
{
    static ParticleWorld world;
    return world;
}

void SystemStep(benchmark::State& state)
{
    ParticleSystem& system = *World().system;
    std::vector<ColorRGBA32> drawColor(kParticles);
    for (auto _ : state)
    {
        // Steps the system through the list of active systems, which is why the game object had to
        // be activated. Particle state carries over from one iteration to the next.
        ParticleSystem::UpdateActiveSystems(ParticleSystem::GetActiveSystems(), kDt, false);
        const ParticleArrays& p = system.GetParticles();
        // Each frame starts again from the stored colours; otherwise the module would work on the
        // colours it had already changed in the frame before.
        std::copy(p.color.begin(), p.color.end(), drawColor.begin());
        system.GetColorModule().Update(p, drawColor.data());
        benchmark::DoNotOptimize(drawColor.data());
    }
    // Reported next to the timing, so a reader can check that all 10,000 particles were still
    // there at the end.
    state.counters["particles"] = static_cast<double>(system.GetParticleCount());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}

void PlainStep(benchmark::State& state)
{
    // One array per property, the counterpart of the arrays in ParticleArrays.
    std::vector<Vector3f> position(kParticles), velocity(kParticles), added(kParticles);
    std::vector<float> lifetime(kParticles, 1.0e6f), startLifetime(kParticles, 1.0e6f);
    std::vector<ColorRGBA32> color(kParticles, ColorRGBA32(255, 200, 100, 255)), drawColor(kParticles);
    const GradientNEW& gradient = World().system->GetColorModule().gradient.maxGradient;
    const Vector3f gravity(0.0f, 0.0f, 0.0f); // the system's: no physics manager here
    const Vector3f force(0.0f, -2.0f, 0.0f);
    const Vector3f addedVelocity(0.5f, 0.0f, 0.0f);
    for (auto _ : state)
    {
        // The added velocity is set anew each frame while the force accumulates: y velocity
        // changes by -2 / 60 = -0.033 per step, and the constant part moves x by 0.5 / 60 =
        // 0.0083. Position uses the velocity just updated, so the order of these lines affects the
        // result. Gravity is zero but still computed, to keep the work of that step.
        for (size_t i = 0; i < kParticles; ++i)
        {
            added[i] = addedVelocity;
            velocity[i] = velocity[i] + kDt * gravity + kDt * force;
            lifetime[i] -= kDt;
            position[i] = position[i] + kDt * (velocity[i] + added[i]);
        }
        // A second pass over the particles, as in SystemStep, where colour is also worked out
        // after the step and into a separate array.
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float t = (startLifetime[i] - lifetime[i]) / startLifetime[i];
            drawColor[i] = MultiplyColors(color[i], gradient.Evaluate(t));
        }
        benchmark::DoNotOptimize(position.data());
        benchmark::DoNotOptimize(drawColor.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}

// The view moves the particles 10 units away along -z, so their view-space depth lies between -10
// and -11. Both vertex benchmarks use this camera.
ParticleRenderData Camera()
{
    ParticleRenderData data;
    data.view.SetTranslate(Vector3f(0, 0, -10));
    data.farPlaneWidth = 100.0f;
    data.farClip = 100.0f;
    return data;
}

void BillboardVertices(benchmark::State& state)
{
    ParticleArrays p;
    FillParticles(p);
    // Sizes and colours are passed separately from the particle arrays, because a caller may have
    // draw-time versions of them; here they are the plain stored values.
    std::vector<float> drawSize(p.size.begin(), p.size.end());
    // Four vertices per particle, allocated once so that the timed loop only writes.
    std::vector<ParticleQuadVertex> out(4 * kParticles);
    const ParticleRenderData data = Camera();
    for (auto _ : state)
    {
        GenerateParticleQuads(data, p, p.color.data(), drawSize.data(), nullptr, 0, kParticles, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}

void PlainVertices(benchmark::State& state)
{
    ParticleArrays p;
    FillParticles(p);
    std::vector<ParticleQuadVertex> out(4 * kParticles);
    const ParticleRenderData data = Camera();
    // Listed in the order of the corners below. Without rotation these are top left, top right,
    // bottom right and bottom left.
    const Vector2f uv[4] = {Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)};
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const Vector3f q = data.view.MultiplyPoint3(p.position[i]);
            // Half the side length, limited by a share of the far plane's width at the particle's
            // depth. At depth -10 the limit is 100 * 0.5 / 100 * 10 = 5, well above the size of
            // 0.2, so h is 0.1 and the limit is computed but does not take effect for this data.
            const float h = 0.5f * std::min(-(data.farPlaneWidth * 0.5f / data.farClip) * q.z, p.size[i]);
            const float c = std::cos(p.rotation[i]), s = std::sin(p.rotation[i]);
            // The offsets are the corners (-1, 1), (1, 1), (1, -1) and (-1, -1) turned clockwise
            // by the rotation and scaled by h. With rotation 0, c = 1 and s = 0, and the first
            // corner is q + h * (-1, 1, 0). Working in view space makes the quad face the camera
            // without further matrices.
            const Vector3f corners[4] = {q + h * Vector3f(s - c, s + c, 0), q + h * Vector3f(c + s, c - s, 0),
                                         q + h * Vector3f(c - s, -s - c, 0), q + h * Vector3f(-c - s, s - c, 0)};
            for (int k = 0; k < 4; ++k)
            {
                ParticleQuadVertex& v = out[4 * i + k];
                v.position = corners[k];
                v.normal = Vector3f(0, 0, 1);
                v.color = p.color[i];
                v.uv = uv[k];
                // Carries the texture coordinate of the next corner; the modulo lets corner 3 wrap
                // round to corner 0.
                v.tangent = Vector4f{uv[(k + 1) % 4].x, uv[(k + 1) % 4].y, 0.0f, 0.0f};
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}

BENCHMARK(SystemStep);
BENCHMARK(PlainStep);
BENCHMARK(BillboardVertices);
BENCHMARK(PlainVertices);
}

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv, "Particles",
        {{"SystemStep", "PlainStep", "10,000 particles: a system's frame with four modules against a plain loop"},
         {"BillboardVertices", "PlainVertices", "10,000 billboards' vertices against a plain loop"}},
        BenchmarkClock::kCPUTime);
}
