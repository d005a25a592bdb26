// One frame's Update of 1,000 script components on the real managed runtime: through the engine's
// behaviour update pass (the update manager calling each script component, which calls its class's
// cached Update method on its managed instance), and through a plain loop of the runtime's invoke
// on the same instances and the same method. The ratio of the two is printed at the end: what the
// engine's path costs over the bare call into C#.

#include <benchmark/benchmark.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Host/Host.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "ScriptBindings/BindingTable.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/ApplicationFolders.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr int kBehaviourCount = 1000;

// The engine assembly first; the second entry is never loaded; the scripts from the third on.
const std::vector<std::string> kAssemblies = {"ZentroEngine.dll", "UnusedSecondEntry.dll", "UpdateScripts.dll"};

struct Scene
{
    MonoManager* manager = nullptr;
    MonoScript* script = nullptr;
    std::vector<Zentro::GameObject*> gameObjects;
    std::vector<MonoBehaviour*> behaviours;
    // The managed instances, pinned by their components for as long as those live, and the method
    // the components call.
    std::vector<MonoObject*> instances;
    MonoMethod* update = nullptr;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

template <class T>
T* Produce(int32_t classID)
{
    return static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal));
}

void RegisterClasses()
{
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    std::vector<NativeClassRegistration> all;
    const int32_t added[] = {Behaviour::kClassID, MonoBehaviour::kClassID, TextAsset::kClassID,
                             MonoScript::kClassID, MonoManager::kClassID};
    for (size_t i = 0; i < count; ++i)
    {
        bool replaced = false;
        for (int32_t classID : added)
            replaced = replaced || natives[i].classID == classID;
        if (!replaced)
            all.push_back(natives[i]);
    }
    all.push_back({Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass});
    all.push_back({MonoBehaviour::kClassID, &MonoBehaviour::RegisterClassInfo, &MonoBehaviour::InitializeClass,
                   &MonoBehaviour::CleanupClass});
    all.push_back({TextAsset::kClassID, &TextAsset::RegisterClassInfo, nullptr, nullptr});
    all.push_back({MonoScript::kClassID, &MonoScript::RegisterClassInfo, nullptr, nullptr});
    all.push_back({MonoManager::kClassID, &MonoManager::RegisterClassInfo, nullptr, nullptr});
    RegisterClassTable(all.data(), all.size());
    MessageHandler::Instance().AssignMessageIDs();
    Object::InitializeAllClasses();
    Object::CallInitializeClass();
    MessageHandler::Instance().BuildDispatchTables();
}

// The runtime over the bundle, the scripts loaded, and 1,000 active game objects with one script
// component each, started (their first Update pass has run). False, with the reason printed, when
// any of it fails.
bool StartEngine()
{
    Host::SetBundleFolder(ZENTRO_BENCH_BUNDLE);
    const std::string managed = PathJoin(GetDataPath(), "Managed");
    // The internal calls are registered when the runtime starts: the table must be in place first.
    InstallEngineInternalCalls();
    if (!InitializeScriptRuntime({managed}, managed))
    {
        fprintf(stderr, "The managed runtime did not start over %s\n", managed.c_str());
        return false;
    }
    RegisterClasses();

    Scene& scene = TheScene();
    scene.manager = Produce<MonoManager>(MonoManager::kClassID);
    scene.manager->SetAssemblyNames(kAssemblies);
    SetManagerSlot(kMonoManagerSlot, scene.manager);
    scene.manager->OnLoadedOrCreated(kLoadedFromFile);

    scene.script = Produce<MonoScript>(MonoScript::kClassID);
    scene.script->Init("Spinner", "Bench", "UpdateScripts.dll");
    scene.script->OnLoadedOrCreated(kLoadedFromFile);
    MonoClass* klass = scene.script->GetScriptClass();
    if (klass == nullptr)
    {
        fprintf(stderr, "The script class Bench.Spinner was not found in %s/UpdateScripts.dll\n", managed.c_str());
        return false;
    }
    scene.update = mono_class_get_method_from_name(klass, "Update", 0);
    if (scene.update == nullptr)
    {
        fprintf(stderr, "Bench.Spinner has no Update method\n");
        return false;
    }

    for (int i = 0; i < kBehaviourCount; ++i)
    {
        auto* gameObject = Produce<Zentro::GameObject>(Zentro::GameObject::kClassID);
        gameObject->Reset();
        gameObject->SetName(("Spinner " + std::to_string(i)).c_str());
        gameObject->Activate();
        auto* behaviour = Produce<MonoBehaviour>(MonoBehaviour::kClassID);
        behaviour->SetScript(scene.script);
        gameObject->AddComponentInternal(behaviour);
        if (behaviour->GetInstance() == nullptr)
        {
            fprintf(stderr, "Script component %d has no managed instance\n", i);
            return false;
        }
        scene.gameObjects.push_back(gameObject);
        scene.behaviours.push_back(behaviour);
        scene.instances.push_back(behaviour->GetInstance());
    }
    // Start runs in the first pass; every later pass is Update alone.
    BehaviourManager::Instance().Update();
    for (MonoBehaviour* behaviour : scene.behaviours)
        if (!behaviour->IsStarted())
        {
            fprintf(stderr, "A script component was not started by the first Update pass\n");
            return false;
        }
    return true;
}

void StopEngine()
{
    Scene& scene = TheScene();
    for (size_t i = 0; i < scene.behaviours.size(); ++i)
    {
        MonoBehaviour* behaviour = scene.behaviours[i];
        Zentro::GameObject* gameObject = scene.gameObjects[i];
        behaviour->Deactivate(Zentro::kDeactivateForComponentDestruction);
        behaviour->WillDestroyComponent();
        gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(behaviour));
        Object::DestroyObject(behaviour);
        Object::DestroyObject(gameObject);
    }
    if (scene.script != nullptr)
        Object::DestroyObject(scene.script);
    SetManagerSlot(kMonoManagerSlot, nullptr);
    if (scene.manager != nullptr)
        Object::DestroyObject(scene.manager);
    scene = Scene();
    Object::CleanupAllClasses();
}

void EngineUpdatePass(benchmark::State& state)
{
    BehaviourManager& manager = BehaviourManager::Instance();
    for (auto _ : state)
        manager.Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

// The runtime's invoke with an exception slot, as any careful caller makes it.
void DirectInvokeLoop(benchmark::State& state)
{
    const Scene& scene = TheScene();
    MonoMethod* update = scene.update;
    for (auto _ : state)
    {
        for (MonoObject* instance : scene.instances)
        {
            MonoObject* exception = nullptr;
            mono_runtime_invoke(update, instance, nullptr, &exception);
            benchmark::DoNotOptimize(exception);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

// Both paths ran the same Update the same number of times on every instance: their counters agree.
bool CountersAgree()
{
    const Scene& scene = TheScene();
    MonoClassField* frames = mono_class_get_field_from_name(scene.script->GetScriptClass(), "frames");
    if (frames == nullptr)
        return false;
    int32_t first = 0;
    for (size_t i = 0; i < scene.instances.size(); ++i)
    {
        int32_t value = 0;
        mono_field_get_value(scene.instances[i], frames, &value);
        if (i == 0)
            first = value;
        else if (value != first)
        {
            fprintf(stderr, "Spinner %zu ran Update %d times, Spinner 0 %d times\n", i, value, first);
            return false;
        }
    }
    return first > 0;
}
}

int main(int argc, char** argv)
{
    if (!StartEngine())
        return 1;
    benchmark::RegisterBenchmark("EngineUpdatePass", &EngineUpdatePass);
    benchmark::RegisterBenchmark("DirectInvokeLoop", &DirectInvokeLoop);
    const std::string heading = "Update into C# of " + std::to_string(kBehaviourCount) + " script components:";
    int exitCode = RunBenchmarksWithRatios(
        argc, argv, heading,
        {{"EngineUpdatePass", "DirectInvokeLoop", "behaviour update pass against a plain runtime-invoke loop"}},
        BenchmarkClock::kRealTime);
    if (exitCode == 0 && !CountersAgree())
        exitCode = 1;
    StopEngine();
    return exitCode;
}
