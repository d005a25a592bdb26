// Transform hierarchy update of 10,000 transforms (100 chains of 100, and a flat set of roots)
// against a plain loop over the same data in arrays: local TRS matrices composed with the father's
// world matrix, fathers before children. One update moves transforms (every one, or the chain
// roots only) and then reads every world matrix. After the runs the ratios engine/plain are
// printed per case (below 1: the engine is faster).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "support/BenchmarkRatios.h"
#include "tests/support/EngineClasses.h"

namespace
{
// A multiple of kChainLength, so the last chain is complete.
constexpr int kTransformCount = 10000;
constexpr int kChainLength = 100;
constexpr double kMinTime = 0.1;

using Zentro::GameObject;

// The engine's classes with Transform, message tables, once per process.
void StartEngineOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartClassesWith({{Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr}});
}

// The same scene twice: as engine transforms on active game objects, and as plain arrays.
struct Scene
{
    // Filled in index order by BuildScene, so entry i here and entry i of the arrays below
    // describe the same node.
    std::vector<Transform*> transforms; // fathers before children
    std::vector<int> father;            // index, -1 for a root
    std::vector<int> moved;             // the transforms an update moves
    std::vector<Vector3f> position, scale;
    std::vector<Quaternionf> rotation;
    // Written and read only by the plain loop; the engine keeps its own matrices in the
    // transforms.
    std::vector<Matrix4x4f> world;
};

// Creates each node once as array entries and once as an engine transform with the same local
// values. Every chainLength-th node starts a chain: with 100, node 200 is a root and node 250 has
// father 249. With a length of 1 each node is a root. When only roots move, moved holds 0, 100,
// ... 9900, which is 100 entries.
Scene BuildScene(int chainLength, bool moveRootsOnly)
{
    StartEngineOnce();
    // The fixed seed makes runs repeatable. What one side gets the other gets too, since the
    // numbers are stored first and then handed to the transform.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), near1(0.9f, 1.1f);
    Scene scene;
    for (int i = 0; i < kTransformCount; ++i)
    {
        const bool root = i % chainLength == 0;
        scene.father.push_back(root ? -1 : i - 1);
        if (root || !moveRootsOnly)
            scene.moved.push_back(i);
        scene.position.emplace_back(unit(rng), unit(rng), unit(rng));
        // With w fixed at 2 the length lies between 2 and about 2.65, so normalising cannot meet a
        // zero quaternion. After it w is at least 0.75, which limits each rotation to about 82
        // degrees.
        scene.rotation.push_back(Quaternionf::NormalizeSafe(Quaternionf(unit(rng), unit(rng), unit(rng), 2.0f)));
        // Scales close to 1 keep the products along a chain in range: even 100 factors of 1.1 give
        // only about 13,800.
        scene.scale.emplace_back(near1(rng), near1(rng), near1(rng));

        auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject,
                                                                    kCreationModeNormal));
        auto* transform = static_cast<Transform*>(Object::Produce(Transform::kClassID, 0, kMemBaseObject,
                                                                  kCreationModeNormal));
        gameObject->AddComponentInternal(transform);
        gameObject->Activate();
        // These values must still be the local ones after the parent is set below, because the
        // plain loop reads the same numbers as relative to the father.
        transform->SetLocalTRS(scene.position.back(), scene.rotation.back(), scene.scale.back());
        if (!root)
            transform->SetParent(scene.transforms.back(), 0);
        // Pushed only after the parent is set, so that back() above still means node i - 1.
        scene.transforms.push_back(transform);
    }
    scene.world.resize(kTransformCount);
    return scene;
}

// Shared by the plain and the engine benchmark of this case, and built when the first of them
// runs. Each case has a scene of its own, so moves made in one do not reach another.
Scene& Chains()
{
    static Scene scene = BuildScene(kChainLength, false);
    return scene;
}

Scene& ChainRoots()
{
    static Scene scene = BuildScene(kChainLength, true);
    return scene;
}

Scene& Flat()
{
    static Scene scene = BuildScene(1, false);
    return scene;
}

// ---- the plain loop ----

void PlainTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s, float* m)
{
    // Turns translation, quaternion and scale into a column-major matrix. The formulas hold for
    // unit quaternions only, which BuildScene ensures by normalising.
    const float x2 = q.x * 2, y2 = q.y * 2, z2 = q.z * 2;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2, xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    // Each scale factor multiplies a whole column, so scaling happens before rotation. For 90
    // degrees about z, z and w are both 0.7071, so zz and wz are 1: the first column becomes (0,
    // s.x, 0) and the second (-s.y, 0, 0), which takes x to y.
    m[0] = (1 - (yy + zz)) * s.x, m[1] = (xy + wz) * s.x, m[2] = (xz - wy) * s.x, m[3] = 0;
    m[4] = (xy - wz) * s.y, m[5] = (1 - (xx + zz)) * s.y, m[6] = (yz + wx) * s.y, m[7] = 0;
    m[8] = (xz + wy) * s.z, m[9] = (yz - wx) * s.z, m[10] = (1 - (xx + yy)) * s.z, m[11] = 0;
    m[12] = t.x, m[13] = t.y, m[14] = t.z, m[15] = 1;
}

// Column-major product a * b, so b is applied first: father's world times local. The result is
// written while a and b are still being read, so out must not overlap either of them.
void PlainMultiply(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[r + 4 * c] = a[r] * b[4 * c] + a[r + 4] * b[4 * c + 1] + a[r + 8] * b[4 * c + 2] + a[r + 12] * b[4 * c + 3];
}

void PlainUpdate(benchmark::State& state, Scene& scene)
{
    float offset = 0.0f;
    for (auto _ : state)
    {
        offset = offset == 0.0f ? 0.01f : 0.0f;
        for (int i : scene.moved)
            scene.position[i].x += offset;
        float sum = 0.0f;
        // Index order is enough to get fathers first, as a father is at i - 1. Its matrix in
        // scene.world is therefore already this iteration's when the child reads it.
        for (int i = 0; i < kTransformCount; ++i)
        {
            float local[16];
            PlainTRS(scene.position[i], scene.rotation[i], scene.scale[i], local);
            float* world = scene.world[i].m_Data;
            if (scene.father[i] < 0)
                for (int e = 0; e < 16; ++e)
                    world[e] = local[e];
            else
                PlainMultiply(scene.world[scene.father[i]].m_Data, local, world);
            // Adding up one element per matrix keeps the results in use; the engine side sums the
            // same element.
            sum += world[12];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}

// Works on the positions held by the transforms, while PlainUpdate changes scene.position. The two
// sides start from equal data and then move independently, so the order of the benchmarks does not
// matter.
void EngineUpdate(benchmark::State& state, Scene& scene)
{
    float offset = 0.0f;
    for (auto _ : state)
    {
        offset = offset == 0.0f ? 0.01f : 0.0f;
        for (int i : scene.moved)
        {
            Transform& transform = *scene.transforms[i];
            Vector3f position = transform.GetLocalPosition();
            position.x += offset;
            transform.SetLocalPosition(position);
        }
        float sum = 0.0f;
        // Reading every world matrix inside the timed loop means that any work put off by
        // SetLocalPosition is counted as well. The order is the same as in the plain loop.
        for (Transform* transform : scene.transforms)
            sum += transform->GetLocalToWorldMatrix().m_Data[12];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}

// Thin wrappers, since BENCHMARK takes a function of the state alone. The scene is fetched as an
// argument, so it is built before the timed loop begins.
void Chains_plain(benchmark::State& state) { PlainUpdate(state, Chains()); }
void Chains_engine(benchmark::State& state) { EngineUpdate(state, Chains()); }
void ChainRoots_plain(benchmark::State& state) { PlainUpdate(state, ChainRoots()); }
void ChainRoots_engine(benchmark::State& state) { EngineUpdate(state, ChainRoots()); }
void Flat_plain(benchmark::State& state) { PlainUpdate(state, Flat()); }
void Flat_engine(benchmark::State& state) { EngineUpdate(state, Flat()); }

BENCHMARK(Chains_plain)->MinTime(kMinTime);
BENCHMARK(Chains_engine)->MinTime(kMinTime);
BENCHMARK(ChainRoots_plain)->MinTime(kMinTime);
BENCHMARK(ChainRoots_engine)->MinTime(kMinTime);
BENCHMARK(Flat_plain)->MinTime(kMinTime);
BENCHMARK(Flat_engine)->MinTime(kMinTime);
} // namespace

int main(int argc, char** argv)
{
    // Engine first, baseline second in each pair, with names equal to the registered functions.
    return RunBenchmarksWithRatios(argc, argv, "Engine against plain loop, CPU time (below 1 the engine is faster):",
                                   {{"Chains_engine", "Chains_plain", "100 chains of 100, every transform moved"},
                                    {"ChainRoots_engine", "ChainRoots_plain", "100 chains of 100, the roots moved"},
                                    {"Flat_engine", "Flat_plain", "10,000 roots, every one moved"}},
                                   BenchmarkClock::kCPUTime);
}
