// State packing of 1,000 Transforms per frame through StatePacker (delta mode against the last
// pass, a fifth of the positions moving, then unpacked into a second set) against a plain memcpy
// of the same ten floats per Transform there and back, in one run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/StatePacker.h"
#include "support/BenchmarkRatios.h"
#include "tests/support/EngineClasses.h"

namespace
{
// Both benchmarks take their loop bounds and their items processed from this count, so their
// figures stay comparable per Transform. The benchmark names and the ratio's label spell the
// number out as text and don't follow a change here.
constexpr int kTransforms = 1000;

struct Set
{
    std::vector<Transform*> transforms;
};

Set MakeSet(const char* name)
{
    // A static's initializer runs once, so the first call registers the classes before any object
    // is made, and the second call, for the other set, doesn't register them again.
    static bool started = [] {
        StartClassesWith({{Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr}});
        return true;
    }();
    (void)started;
    Set set;
    // The list is passed without a count; the trailing nullptr ends it.
    const char* components[] = {"Transform", nullptr};
    for (int i = 0; i < kTransforms; ++i)
    {
        Zentro::GameObject* gameObject = CreateGameObject(name, components);
        auto* transform = static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID));
        transform->SetLocalTRS(Vector3f(i * 0.5f, 1.0f, -i * 0.25f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        set.transforms.push_back(transform);
    }
    return set;
}

void EnginePackAndUnpack(benchmark::State& state)
{
    // Static, because the benchmark library may call this function several times while it settles
    // the iteration count, and the 2,000 objects need making only once. The state buffers below
    // are locals: sent and received both start empty in each call, so the two sides begin with the
    // same baseline.
    static Set from = MakeSet("From"), to = MakeSet("To");
    std::vector<std::vector<uint8_t>> sent(kTransforms), received(kTransforms);
    std::vector<uint8_t> next;
    BitStream stream;
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        // Each frame moves 200 Transforms, a different fifth each time: frame 1 takes 1, 6, 11 and
        // so on to 996, frame 5 takes 0, 5, 10 and so on to 995.
        for (int i = frame % 5; i < kTransforms; i += 5)
        {
            Vector3f position = from.transforms[i]->GetLocalPosition();
            position.y += 0.01f;
            from.transforms[i]->SetLocalPosition(position);
        }
        stream.Reset();
        for (int i = 0; i < kTransforms; ++i)
        {
            next.clear();
            // The packer compares with last frame's bytes in sent[i] and collects this frame's in
            // next. The swap must wait until the transfer is done, because the packer holds a
            // pointer into sent[i]. It makes the new state the next baseline without a copy and
            // leaves the old storage for reuse.
            StatePacker packer(stream, sent[i].data(), sent[i].size(), &next, false);
            SerializeTransformState(*from.transforms[i], packer);
            sent[i].swap(next);
        }
        // These loops put no index in the stream, so unpacking must visit the Transforms in the
        // order they were packed, each with its own received baseline, which has to match the
        // sender's.
        for (int i = 0; i < kTransforms; ++i)
        {
            next.clear();
            StatePacker packer(stream, received[i].data(), received[i].size(), &next, true);
            SerializeTransformState(*to.transforms[i], packer);
            received[i].swap(next);
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}

void PlainCopy(benchmark::State& state)
{
    std::vector<float> from(kTransforms * 10, 1.0f), to(kTransforms * 10), wire(kTransforms * 10);
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        // Element 1 of each group of ten stands for the position's y, so the same fifth changes as
        // in the engine's benchmark: Transform 3 has its y at index 31.
        for (int i = frame % 5; i < kTransforms; i += 5)
            from[i * 10 + 1] += 0.01f;
        for (int i = 0; i < kTransforms; ++i)
            memcpy(&wire[i * 10], &from[i * 10], 10 * sizeof(float));
        for (int i = 0; i < kTransforms; ++i)
            memcpy(&to[i * 10], &wire[i * 10], 10 * sizeof(float));
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the copied memory as read, so that it can't drop the copies.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}

// These two names are looked up by the ratio table in main and must match its strings exactly.
BENCHMARK(EnginePackAndUnpack)->Name("Transforms1000/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainCopy)->Name("Transforms1000/memcpy")->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Ratios of CPU time (above 1 the engine costs more):",
                                   {{"Transforms1000/engine", "Transforms1000/memcpy",
                                     "pack 1,000 Transform states (delta) and unpack them into others, per frame"}},
                                   BenchmarkClock::kCPUTime);
}
