// Culling 10,000 registered renderers through the scene registry and a camera's culler, against a
// plain loop of the same boxes tested against the same six planes that copies each visible box's
// transform info into a record of its own, as the culler's visible records carry it.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/XorShiftRandom.h"
#include "support/BenchmarkRatios.h"

namespace
{
// Sizes the world, the reserved lists and the items count, so both sides report their rate over
// the same number of boxes.
constexpr int kRenderers = 10000;

// A renderer with a fixed world box, as culling sees one.
class BoxRenderer final : public BaseRenderer
{
public:
    explicit BoxRenderer(const AABB& box) : BaseRenderer(kRendererMesh) { m_TransformInfo.localAABB = box; }
    void Render(int32_t, const ChannelBindings&) override {}
    // With an identity matrix the world box is simply the local box given to the constructor.
    void UpdateTransformInfo() override
    {
        m_TransformInfo.worldMatrix.SetIdentity();
        m_TransformInfo.worldAABB = m_TransformInfo.localAABB;
    }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    PPtr<Zentro::Material> GetMaterial(int32_t) const override { return PPtr<Zentro::Material>(); }
    void SetSceneHandle(int32_t handle) override { sceneHandle = handle; }
    int32_t sceneHandle = -1;
};

// The set-up both benchmarks share. The constructor's order matters: the class table has to be
// registered and initialised before Object::Produce can make the scene, and the scene has to exist
// before renderers are added.
struct CullingWorld
{
    CullingWorld()
    {
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        // The native table is copied so that the scene's class can be appended to it.
        std::vector<NativeClassRegistration> all(natives, natives + count);
        all.push_back({Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr});
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        InitializeManagerClassIDs();
        scene = static_cast<Zentro::Scene*>(Object::Produce(Zentro::Scene::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        SetManagerSlot(kSceneSlot, scene);

        // Unit boxes spread over a 200 x 200 x 200 volume around a camera at the origin looking down -z.
        XorShiftRandom random(7);
        for (int i = 0; i < kRenderers; ++i)
        {
            // Each unit value is stretched to -100 to 100, so 0.25 becomes -50. The generator's
            // seed is fixed, which gives the same boxes, and so the same visible count, on each
            // run of a build.
            const Vector3f centre(random.NextUnitFloat() * 200 - 100, random.NextUnitFloat() * 200 - 100, random.NextUnitFloat() * 200 - 100);
            renderers.emplace_back(new BoxRenderer(AABB(centre, Vector3f(0.5f, 0.5f, 0.5f))));
            renderers.back()->SetSceneHandle(scene->AddRenderer(*renderers.back()));
            // The plain loop reads these copies by index, so entry i of both lists has to belong
            // to renderer i.
            boxes.push_back(renderers.back()->GetWorldAABB());
            infos.push_back(renderers.back()->GetTransformInfo());
        }
        Matrix4x4f projection;
        // The far distance of 1000 lies well beyond the volume's farthest corner, about 173 from
        // the camera, so only the other planes reject boxes.
        projection.SetPerspective(60, 1.5f, 0.3f, 1000);
        Matrix4x4f view;
        // The view does nothing but negate z: a box at (0, 0, 10) reaches the projection at (0, 0,
        // -10).
        view.SetScale(Vector3f(1, 1, -1));
        parameters.worldToClip = projection;
        parameters.worldToClip.MultiplyInPlace(view);
        ExtractProjectionPlanes(parameters.worldToClip, parameters.cullingPlanes);
        parameters.cullingPlaneCount = 6;
    }

    Zentro::Scene* scene = nullptr;
    std::vector<std::unique_ptr<BoxRenderer>> renderers;
    std::vector<AABB> boxes;
    std::vector<TransformInfo> infos;
    CullingParameters parameters;
};

// Built on the first call, which both benchmarks make before their timed loops. The object is
// never deleted, so no destructor of it runs at process exit.
CullingWorld& World()
{
    static CullingWorld* world = new CullingWorld;
    return *world;
}

void Culling(benchmark::State& state)
{
    CullingWorld& world = World();
    Culler culler;
    VisibleNodes visible;
    visible.reserve(kRenderers);
    for (auto _ : state)
    {
        culler.Cull(world.parameters, visible);
        // Runs after each cull inside the timed loop, so its cost counts towards the culler's
        // side.
        world.scene->NotifyBecameInvisible();
        benchmark::DoNotOptimize(visible.data());
    }
    // Taken from the last iteration. The plain loop reports the same counter, so differing values
    // show that the two sides did not accept the same boxes.
    state.counters["visible"] = static_cast<double>(visible.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRenderers);
}

void PlainLoop(benchmark::State& state)
{
    CullingWorld& world = World();
    // An aggregate without a constructor: emplace_back(info, i) fills the base first and then the
    // index, which needs C++20's parenthesised aggregate initialisation.
    struct Record : TransformInfo
    {
        int32_t index;
    };
    std::vector<Record> visible;
    visible.reserve(kRenderers);
    for (auto _ : state)
    {
        // Clearing keeps the capacity reserved above, so the timed loop does not allocate.
        visible.clear();
        for (int32_t i = 0; i < kRenderers; ++i)
            if (IntersectAABBPlanes(world.boxes[static_cast<size_t>(i)], world.parameters.cullingPlanes, 6))
                visible.emplace_back(world.infos[static_cast<size_t>(i)], i);
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = static_cast<double>(visible.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRenderers);
}

BENCHMARK(Culling);
BENCHMARK(PlainLoop);
}

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Culling",
                                   {{"Culling", "PlainLoop", "10,000 renderers through the registry and culler against AABB-six-planes and a record copy"}},
                                   BenchmarkClock::kCPUTime);
}
