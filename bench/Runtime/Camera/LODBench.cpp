// The LOD group registry's per-camera selection over 10,000 groups of three levels against the same
// selection written as a plain loop over plain arrays: each group's squared distance scaled by the
// view, the far test, the level walk and the cross-fade test, with the same level distances. After
// the runs the ratio ComputeLODs / PlainLoop is printed.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr int kGroups = 10000;

// A group of three levels (heights 0.5, 0.25, 0.1) and a small cross-fade band.
class BenchGroup final : public LODGroupLink
{
public:
    int32_t GetLODCount() const override { return 3; }
    float GetScreenRelativeHeight(int32_t level) const override { return kHeights[level]; }
    float GetScreenRelativeTransitionHeight() const override { return 0.02f; }
    void SetLODIndex(int32_t) override {}
    void GetRendererLODInfo(int32_t, int32_t& index, uint32_t& mask) const override { index = 0, mask = 0; }
    void RemoveRenderer(const void*) override {}

private:
    static constexpr float kHeights[3] = {0.5f, 0.25f, 0.1f};
};

struct LODWorld
{
    LODGroupRegistry registry;
    std::vector<BenchGroup> groups = std::vector<BenchGroup>(kGroups);
    std::vector<Vector3f> points;
    CullingParameters parameters;
    // The plain loop's copy of each level's distance, the far limit and the fade band, worked out as
    // the registry does for a group of size 4.
    float distances[3] = {};
    float maxDistanceSqr = 0.0f;
    float fadeDistance = 0.0f;

    LODWorld()
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> spread(-100.0f, 100.0f);
        points.reserve(kGroups);
        for (BenchGroup& group : groups)
        {
            const Vector3f point(spread(rng), spread(rng) * 0.1f, spread(rng));
            points.push_back(point);
            registry.AddLODGroup(group, point, 4.0f);
        }
        parameters.position = Vector3f(0, 2, 0);
        parameters.fieldOfView = 60.0f;
        BenchGroup group;
        for (int i = 0; i < 3; ++i)
            distances[i] = 4.0f / group.GetScreenRelativeHeight(i);
        maxDistanceSqr = distances[2] * distances[2];
        const float h0 = group.GetScreenRelativeHeight(0);
        fadeDistance = 4.0f / (h0 - group.GetScreenRelativeTransitionHeight()) - 4.0f / h0;
    }
};

LODWorld& World()
{
    static LODWorld world;
    return world;
}

void ComputeLODs(benchmark::State& state)
{
    LODWorld& world = World();
    for (auto _ : state)
        benchmark::DoNotOptimize(world.registry.ComputeLODs(world.parameters));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroups);
}

void PlainLoop(benchmark::State& state)
{
    LODWorld& world = World();
    std::vector<uint8_t> masks(kGroups);
    std::vector<float> fades(kGroups);
    for (auto _ : state)
    {
        float viewScale = 2.0f * std::tan(world.parameters.fieldOfView * 3.14159265358979f / 360.0f);
        const float viewScaleSqr = viewScale * viewScale;
        for (size_t j = 0; j < static_cast<size_t>(kGroups); ++j)
        {
            masks[j] = 0;
            fades[j] = 0.0f;
            const float d2 = SqrMagnitude(world.parameters.position - world.points[j]) * viewScaleSqr;
            if (d2 > world.maxDistanceSqr)
                continue;
            for (int i = 0; i < 3; ++i)
            {
                const float distance = world.distances[i];
                if (d2 >= distance * distance)
                    continue;
                const float r = distance - std::sqrt(d2);
                masks[j] = static_cast<uint8_t>(r < world.fadeDistance ? (1u << i) | (2u << i) : 1u << i);
                fades[j] = r < world.fadeDistance ? r / world.fadeDistance : 1.0f;
                break;
            }
        }
        benchmark::DoNotOptimize(masks.data());
        benchmark::DoNotOptimize(fades.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroups);
}

BENCHMARK(ComputeLODs);
BENCHMARK(PlainLoop);
}

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "LOD selection",
                                   {{"ComputeLODs", "PlainLoop", "10,000 groups against the same selection in a plain loop"}},
                                   BenchmarkClock::kCPUTime);
}
