// The LOD group registry's per-camera selection over 10,000 groups of three levels against a plain
// loop of the same squared distances over the same reference points. After the runs the ratio
// ComputeLODs / PlainLoop is printed (the price of the level walk and the cross-fade test).

#include <benchmark/benchmark.h>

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
    std::vector<float> distances(kGroups);
    for (auto _ : state)
    {
        for (int i = 0; i < kGroups; ++i)
            distances[static_cast<size_t>(i)] = SqrMagnitude(world.parameters.position - world.points[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(distances.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroups);
}

BENCHMARK(ComputeLODs);
BENCHMARK(PlainLoop);
}

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "LOD selection",
                                   {{"ComputeLODs", "PlainLoop", "10,000 groups against their squared distances"}},
                                   BenchmarkClock::kCPUTime);
}
