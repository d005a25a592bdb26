// Path searches on a grid tile against a plain binary-heap shortest-path search over the same
// adjacency, and 100 agent components stepped through the navigation runtime against the bare crowd
// update, both from the same crowd state.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "External/NavKit/TileBuilder.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/NavMesh/NavMeshAgent.h"
#include "Runtime/NavMesh/NavigationRuntime.h"
#include "support/BenchmarkRatios.h"
#include "tests/support/EngineClasses.h"

using namespace navtest;

namespace
{
constexpr int kCells = 32;
// One timed iteration runs all of these searches, so the reported time is for 1,000 searches and
// not for one.
constexpr int kSearches = 1000;

// Both search benchmarks share this world, so they answer the same pairs over the same links. The
// query holds a pointer to the mesh inside nav, so the world must stay where it was built; nav is
// also declared first, and so outlives the query.
struct GridWorld
{
    GridWorld() : nav(64.0f)
    {
        nav.addTile(GridTile(kCells, 1.0f));
        nav.build();
        query.init(&nav.mesh(), 4096);
        // The fixed seed gives the same pairs on each run with the same standard library.
        std::mt19937 rng(5);
        // Both bounds are inclusive, hence the -1: cells run from 0 to 1023. Start and goal may be
        // the same cell.
        std::uniform_int_distribution<int> cell(0, kCells * kCells - 1);
        for (int i = 0; i < kSearches; ++i)
            pairs.push_back({cell(rng), cell(rng)});
        // The same links as index lists, with centroid distances as weights.
        const dtWalkTile* tile = nav.mesh().getTile(0);
        adjacency.resize(kCells * kCells);
        // A polygon's links form a chain through the tile's link array, from firstLink to
        // DT_NULL_LINK. Only the polygon index is kept from each reference, which is enough
        // because there is a single tile.
        for (int p = 0; p < kCells * kCells; ++p)
            for (unsigned int l = tile->polys[p].firstLink; l != DT_NULL_LINK; l = tile->links[l].next)
                adjacency[p].push_back((int)nav.mesh().decodePolyIdPoly(tile->links[l].ref));
    }
    // Cells are numbered row by row with a side of 1, so cell 70 has column 70 % 32 = 6 and row 70
    // / 32 = 2, and its centre is (6.5, 0, 2.5). This has to match the polygon order of the tile.
    void centre(int p, float* out) const
    {
        out[0] = (p % kCells) + 0.5f;
        out[1] = 0;
        out[2] = (p / kCells) + 0.5f;
    }
    TestNavMesh nav;
    dtWalkQuery query;
    dtAreaFilter filter;
    std::vector<std::pair<int, int>> pairs;
    std::vector<std::vector<int>> adjacency;
};

// Built on the first call and never freed. Both benchmarks call it ahead of their timed loop, so
// the building is not measured.
GridWorld& World()
{
    static GridWorld* world = new GridWorld();
    return *world;
}

void PathSearch(benchmark::State& state)
{
    GridWorld& w = World();
    dtPolyRef path[512];
    for (auto _ : state)
    {
        int total = 0;
        for (const auto& [a, b] : w.pairs)
        {
            float pa[3], pb[3];
            w.centre(a, pa);
            w.centre(b, pb);
            w.query.beginPathSearch(w.nav.ref(0, a), w.nav.ref(0, b), pa, pb, &w.filter);
            // The budget of 1,048,576 steps is far above the 1,024 cells, so one call is meant to
            // complete the search that begin opened and finish reads out.
            w.query.continuePathSearch(1 << 20, nullptr);
            int n = 0;
            w.query.finishPathSearch(path, &n, 512);
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(PathSearch)->Name("PathSearch/navkit")->Unit(benchmark::kMillisecond);

void PlainShortestPath(benchmark::State& state)
{
    GridWorld& w = World();
    const int n = kCells * kCells;
    // Allocated once outside the timed loop, so the plain search is not charged for these two
    // buffers on each pair.
    std::vector<float> dist(n);
    std::vector<int> parent(n);
    for (auto _ : state)
    {
        int total = 0;
        for (const auto& [a, b] : w.pairs)
        {
            // Only dist is refilled. Old entries in parent do no harm, because the walk back from
            // a reached goal passes only through cells written in this search.
            std::fill(dist.begin(), dist.end(), 1e30f);
            using Item = std::pair<float, int>;
            // std::greater turns the default max-heap into a min-heap, so the nearest cell comes
            // out first.
            std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
            dist[a] = 0;
            parent[a] = -1;
            open.push({0.0f, a});
            while (!open.empty())
            {
                const auto [d, u] = open.top();
                open.pop();
                // The search stops when the goal is popped, not when it is first pushed: only then
                // is its distance final.
                if (u == b)
                    break;
                // The heap can't lower an entry, so a better distance is pushed as a second one. A
                // cell pushed at 3 and later at 2 has dist 2, and the entry with 3 is skipped
                // here.
                if (d > dist[u])
                    continue;
                float cu[3];
                w.centre(u, cu);
                for (int v : w.adjacency[u])
                {
                    float cv[3];
                    w.centre(v, cv);
                    const float nd = d + dtVdist(cu, cv);
                    if (nd < dist[v])
                    {
                        dist[v] = nd;
                        parent[v] = u;
                        open.push({nd, v});
                    }
                }
            }
            // Counts the cells from goal to start, both included, so a search from a cell to
            // itself adds 1. The limit on total puts an end to the walk in any case.
            for (int p = b; p != -1 && total < 1 << 30; p = parent[p])
                ++total;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(PlainShortestPath)->Name("PathSearch/binary_heap")->Unit(benchmark::kMillisecond);

// 100 agent components on game objects crossing the grid, on the runtime's crowd. The agent class
// is registered here only (the player does not register it).
struct CrowdWorld
{
    static constexpr int kAgents = 100;

    // The order matters: classes are registered before objects of them are produced, the mesh is
    // built before the runtime gets it, and the crowd is fetched after the mesh is set.
    CrowdWorld() : nav(64.0f)
    {
        StartClassesWith({{Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr}});
        Object::AddClassInfo(NavMeshAgent::kClassID, Zentro::Component::kClassID, "NavMeshAgent",
                             static_cast<int32_t>(sizeof(NavMeshAgent)), &Object::ProduceInstance<NavMeshAgent>, false);
        nav.addTile(GridTile(kCells, 1.0f));
        nav.build();
        NavigationRuntime::Create();
        NavigationRuntime::Get()->SetNavMesh(&nav.mesh(), nullptr);
        crowd = NavigationRuntime::Get()->GetCrowd();
        std::mt19937 rng(11);
        // Positions stay between 0.5 and 31.5, half a cell away from the grid's border.
        std::uniform_real_distribution<float> u(0.5f, kCells - 0.5f);
        for (int i = 0; i < kAgents; ++i)
        {
            auto* gameObject = static_cast<Zentro::GameObject*>(
                Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
            gameObject->Reset();
            auto* transform =
                static_cast<Transform*>(Object::Produce(Transform::kClassID, 0, kMemBaseObject, kCreationModeNormal));
            gameObject->AddComponentInternal(transform);
            transform->Reset();
            auto* agent = static_cast<NavMeshAgent*>(
                Object::Produce(NavMeshAgent::kClassID, 0, kMemBaseObject, kCreationModeNormal));
            gameObject->AddComponentInternal(agent);
            // Activated last, when the transform and the agent are both attached.
            gameObject->Activate();
            agents.push_back(agent);
            starts.push_back(Vector3f(u(rng), 0, u(rng)));
            targets.push_back(Vector3f(u(rng), 0, u(rng)));
        }
    }

    // Every agent back at its start with its target, so each case steps the same crowd.
    void ResetTargets()
    {
        // The braces zero the fields that are not set below.
        dtWalkerParams params{};
        params.radius = 0.4f;
        params.height = 2.0f;
        params.maxAcceleration = 8.0f;
        params.maxSpeed = 3.5f;
        params.updateFlags = 1 | 2 | 4 | 8 | 16;
        params.areaMask = 0xffffffffu;
        for (int i = 0; i < kAgents; ++i)
        {
            // Leaves the crowd first, then moves, then joins again, so no agent carries its state
            // over from the previous case.
            agents[i]->RemoveFromCrowd();
            Transform* transform =
                static_cast<Transform*>(agents[i]->GetGameObject()->FindComponentOfClass(Transform::kClassID));
            transform->SetPosition(starts[i]);
            // The destination is set only once the agent has joined. A failure aborts, since
            // timings with agents missing could not be compared.
            if (!agents[i]->AddToCrowd(params) || !agents[i]->SetDestination(targets[i]))
                std::abort();
        }
    }

    TestNavMesh nav;
    dtWalkerCrowd* crowd = nullptr;
    std::vector<NavMeshAgent*> agents;
    std::vector<Vector3f> starts, targets;
};

CrowdWorld& Crowd()
{
    static CrowdWorld* world = new CrowdWorld();
    return *world;
}

// A fixed number of frames per case (ten simulated seconds at 30 frames a second), from the same start.
constexpr int kCrowdFrames = 300;

// Times the whole runtime step. The reset lies outside the loop, and reading a position afterwards
// keeps the result in use.
void RuntimeUpdate(benchmark::State& state)
{
    CrowdWorld& w = Crowd();
    w.ResetTargets();
    for (auto _ : state)
        NavigationRuntime::Update(1.0f / 30.0f);
    benchmark::DoNotOptimize(w.crowd->getAgent(0)->npos[0]);
}
// The fixed count keeps the library from choosing its own, which could differ between the two
// cases and leave their crowds at different stages of the walk.
BENCHMARK(RuntimeUpdate)->Name("Crowd100/runtime")->Unit(benchmark::kMicrosecond)->Iterations(kCrowdFrames);

// Steps the same crowd object directly, so the gap to the case above is what the runtime adds
// around it.
void BareCrowdUpdate(benchmark::State& state)
{
    CrowdWorld& w = Crowd();
    w.ResetTargets();
    dtContext context;
    for (auto _ : state)
        w.crowd->update(1.0f / 30.0f, nullptr, &context);
    benchmark::DoNotOptimize(w.crowd->getAgent(0)->npos[0]);
}
BENCHMARK(BareCrowdUpdate)->Name("Crowd100/bare")->Unit(benchmark::kMicrosecond)->Iterations(kCrowdFrames);
}

// Each ratio divides the first name by the second. The names repeat those given to Name() above,
// so renaming a benchmark means changing it here too.
int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Ratios of CPU time (below 1 the navigation library is faster):",
                                   {{"PathSearch/navkit", "PathSearch/binary_heap", "1,000 searches on a 32 x 32 grid"},
                                    {"Crowd100/runtime", "Crowd100/bare", "100 agent components against the bare crowd"}},
                                   BenchmarkClock::kCPUTime);
}
