// One frame's Update dispatch to 10,000 behaviours: through the update manager's pass, and through
// a plain loop over the same objects calling the same virtual. The ratio of the two is printed at
// the end.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr int kBehaviourCount = 10000;

// A script-like behaviour that joins the Update list; its Update does a little work on itself.
class CountingBehaviour final : public Behaviour
{
public:
    static constexpr int32_t kClassID = 114;

    // The list node is given its owner, which is how an entry in the update list leads back to the
    // behaviour.
    CountingBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_UpdateNode(this) {}
    int32_t GetClassID() const override { return kClassID; }
    void Update() override { m_Counter += 1; }
    void AddToManager() override { BehaviourManager::Instance().Insert(m_UpdateNode, 0); }
    void RemoveFromManager() override { m_UpdateNode.Unlink(); }

    // Registers the base first if it is not there yet, since the class names it as its parent. The
    // check lets this run before or after Behaviour's own entry in the class table.
    static void RegisterClassInfo()
    {
        if (Object::FindClassInfo(Behaviour::kClassID) == nullptr)
            Behaviour::RegisterClassInfo();
        Object::AddClassInfo(kClassID, Behaviour::kClassID, "MonoBehaviour",
                             static_cast<int32_t>(sizeof(CountingBehaviour)), &Object::ProduceInstance<CountingBehaviour>,
                             false);
    }

    // Incremented by each Update, so both benchmarks have to touch the memory of every object.
    uint64_t m_Counter = 0;

private:
    // The node is part of the behaviour itself, so it has to be unlinked before the behaviour's
    // memory goes away; RemoveFromManager does that.
    BehaviourListNode m_UpdateNode;
};

// Entries with the same index belong together: behaviours[i] is a component of objects[i]. The
// pointers are plain, so clearing the vectors destroys nothing; StopEngine does that first.
struct Scene
{
    std::vector<Object*> objects;
    std::vector<Behaviour*> behaviours;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// Brings up the classes and then fills the scene. The order matters: the table is registered
// before the classes are initialized, and the message IDs are assigned before the dispatch tables
// are built from them.
void StartEngine()
{
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    std::vector<NativeClassRegistration> all(natives, natives + count);
    all.push_back({Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass});
    all.push_back({CountingBehaviour::kClassID, &CountingBehaviour::RegisterClassInfo, nullptr, nullptr});
    RegisterClassTable(all.data(), all.size());
    Object::InitializeAllClasses();
    MessageHandler::Instance().AssignMessageIDs();
    Object::CallInitializeClass();
    MessageHandler::Instance().BuildDispatchTables();

    // Game objects and behaviours made in turn, as a loaded scene interleaves them.
    Scene& scene = TheScene();
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        auto* gameObject = static_cast<Zentro::GameObject*>(
            Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        auto* behaviour =
            static_cast<CountingBehaviour*>(Object::Produce(CountingBehaviour::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->AddComponentInternal(behaviour);
        // Activation comes last, when the behaviour is already attached to its game object.
        gameObject->Activate();
        scene.objects.push_back(gameObject);
        scene.behaviours.push_back(behaviour);
    }
}

// Destroys the behaviours before the game objects that hold them, and cleans up the classes only
// when no object of the scene is left.
void StopEngine()
{
    Scene& scene = TheScene();
    for (Behaviour* behaviour : scene.behaviours)
        Object::DestroyObject(behaviour);
    for (Object* object : scene.objects)
        Object::DestroyObject(object);
    // Drops the pointers, which all dangle by now.
    scene = Scene();
    Object::CleanupAllClasses();
}

void UpdateManagerPass(benchmark::State& state)
{
    BehaviourManager& manager = BehaviourManager::Instance();
    for (auto _ : state)
        manager.Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

// Calls through Behaviour pointers in creation order. The static type is the base, so the call
// stays virtual although CountingBehaviour is final.
void PlainLoop(benchmark::State& state)
{
    const std::vector<Behaviour*>& behaviours = TheScene().behaviours;
    for (auto _ : state)
    {
        for (Behaviour* behaviour : behaviours)
            behaviour->Update();
        // Forces the counters to be written in every pass, so that the compiler cannot merge
        // increments across iterations.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
}

// The scene is built before the benchmarks run, so its cost is in neither time. The names
// registered here must match those in the ratio entry.
int main(int argc, char** argv)
{
    StartEngine();
    benchmark::RegisterBenchmark("UpdateManagerPass", &UpdateManagerPass);
    benchmark::RegisterBenchmark("PlainLoop", &PlainLoop);
    const std::string heading = "Update dispatch of " + std::to_string(kBehaviourCount) + " behaviours:";
    const int exitCode = RunBenchmarksWithRatios(
        argc, argv, heading, {{"UpdateManagerPass", "PlainLoop", "update manager pass against a plain virtual loop"}},
        BenchmarkClock::kRealTime);
    StopEngine();
    // The result is kept aside so that the engine is shut down before the program returns it.
    return exitCode;
}
