// The QUI interface kit of the game assembly on the real managed runtime against plain baselines
// over the same data, in one run:
// - one frame of input dispatch (a finger down and up on the control offered the input last)
//   through a control root over 500 buttons, against the same offer written plainly (for each
//   record the root's children read for their live buttons and depths, as the tree must be read
//   for every record, then each button's rectangle through its transform's matrix, nearest first,
//   until one holds the point);
// - a rebuild of 200 sprites of their own texture, against filling the same mesh arrays directly.
// Each iteration is one frame: after its managed call the frame-rate pass of the delayed calls
// runs, which carries out the destructions the frame scheduled. The ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "support/BenchmarkRatios.h"
#include "tests/support/ScriptEngineHost.h"

namespace
{
constexpr int kControlCount = 500;
constexpr int kSpriteCount = 200;

struct Workloads
{
    MonoMethod* dispatchFrame = nullptr;
    MonoMethod* plainHitTests = nullptr;
    MonoMethod* rebuildSprites = nullptr;
    MonoMethod* fillSpriteArrays = nullptr;
};

Workloads& TheWorkloads()
{
    static Workloads workloads;
    return workloads;
}

// The method's int result for the argument; -1 (with the reason printed) when it throws.
int32_t Invoke(MonoMethod* method, int32_t argument)
{
    void* arguments[] = {&argument};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr || result == nullptr)
    {
        fprintf(stderr, "A workload raised %s\n",
                exception == nullptr ? "nothing and returned nothing" : mono_class_get_name(mono_object_get_class(exception)));
        return -1;
    }
    return *static_cast<int32_t*>(mono_object_unbox(result));
}

template <class Manager>
void Install(ManagerSlot slot)
{
    Object* manager = Object::Produce(Manager::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    manager->Reset();
    manager->OnLoadedOrCreated(kCreatedAtRuntime);
    SetManagerSlot(slot, static_cast<GameManager*>(manager));
}

// The kit's sprite shader from its file, found by Shader.Find under its name.
bool LoadSpriteShader()
{
    std::ifstream in(PathJoin(ZENTRO_QUI_SHADERS, "QUI-Sprite.shader"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in)
    {
        fprintf(stderr, "The kit's sprite shader was not read from %s\n", ZENTRO_QUI_SHADERS);
        return false;
    }
    auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    shader->Reset();
    shader->SetScriptText(text.str());
    GetScriptMapperPtr()->AddShader("QUI/Sprite", PPtr<Shader>(shader));
    return true;
}

// The runtime, the player's classes, a null device with the shader language, the managers the kit
// reaches, the engine, game and benchmark assemblies, and the workloads' controls and sprites.
bool StartEngine()
{
    if (!StartScriptEngine(ZENTRO_BENCH_BUNDLE))
        return false;
    RegisterDefaultTagsAndLayers();
    SetGfxDevice(new GfxDeviceNull());
    ShaderLang::InitShaderLang();
    Shader::InstallShaderFinder();
    InstallDelayedDestroyFunction();
    Install<ScriptMapper>(kScriptMapperSlot);
    Install<TimeManager>(kTimeManagerSlot);
    Install<DelayedCallManager>(kDelayedCallManagerSlot);
    if (!LoadSpriteShader())
        return false;

    MonoManager* manager = LoadScriptAssemblies({"ZentroEngine.dll", "", "QUIBenchScripts.dll", "GameScripts.dll"});
    MonoClass* klass = manager->FindClass("Workloads", "QUIBench");
    if (klass == nullptr)
    {
        fprintf(stderr, "QUIBench.Workloads was not found in QUIBenchScripts.dll\n");
        return false;
    }
    Workloads& workloads = TheWorkloads();
    workloads.dispatchFrame = mono_class_get_method_from_name(klass, "DispatchFrame", 1);
    workloads.plainHitTests = mono_class_get_method_from_name(klass, "PlainHitTests", 1);
    workloads.rebuildSprites = mono_class_get_method_from_name(klass, "RebuildSprites", 1);
    workloads.fillSpriteArrays = mono_class_get_method_from_name(klass, "FillSpriteArrays", 1);
    MonoMethod* makeControls = mono_class_get_method_from_name(klass, "MakeControls", 1);
    MonoMethod* makeSprites = mono_class_get_method_from_name(klass, "MakeSprites", 1);
    if (workloads.dispatchFrame == nullptr || workloads.plainHitTests == nullptr ||
        workloads.rebuildSprites == nullptr || workloads.fillSpriteArrays == nullptr || makeControls == nullptr ||
        makeSprites == nullptr)
    {
        fprintf(stderr, "QUIBench.Workloads lacks one of its methods\n");
        return false;
    }
    if (Invoke(makeControls, kControlCount) != kControlCount || Invoke(makeSprites, kSpriteCount) != kSpriteCount)
        return false;
    // Both sides of each pair must do the same work: two records taken, four vertices a sprite.
    if (Invoke(workloads.dispatchFrame, 1) != 2 || Invoke(workloads.plainHitTests, 1) != 2 ||
        Invoke(workloads.rebuildSprites, 1) != 4 * kSpriteCount ||
        Invoke(workloads.fillSpriteArrays, 1) != 4 * kSpriteCount)
    {
        fprintf(stderr, "A workload and its baseline do not do the same work\n");
        return false;
    }
    return true;
}

// One frame per iteration: the workload once, then the delayed calls' frame-rate pass.
void Frame(benchmark::State& state, MonoMethod* method, int32_t expected)
{
    for (auto _ : state)
    {
        if (Invoke(method, 1) != expected)
        {
            state.SkipWithError("the managed workload failed");
            return;
        }
        DelayedCallManager::Instance()->Update(kRunAtFrameRate);
    }
}

void KitInputDispatch(benchmark::State& state)
{
    Frame(state, TheWorkloads().dispatchFrame, 2);
}

void PlainHitTests(benchmark::State& state)
{
    Frame(state, TheWorkloads().plainHitTests, 2);
}

void KitSpriteRebuild(benchmark::State& state)
{
    Frame(state, TheWorkloads().rebuildSprites, 4 * kSpriteCount);
}

void DirectArrayFill(benchmark::State& state)
{
    Frame(state, TheWorkloads().fillSpriteArrays, 4 * kSpriteCount);
}
}

int main(int argc, char** argv)
{
    if (!StartEngine())
        return 1;
    benchmark::RegisterBenchmark("KitInputDispatch", &KitInputDispatch);
    benchmark::RegisterBenchmark("PlainHitTests", &PlainHitTests);
    benchmark::RegisterBenchmark("KitSpriteRebuild", &KitSpriteRebuild);
    benchmark::RegisterBenchmark("DirectArrayFill", &DirectArrayFill);
    const std::string heading = "QUI kit, one frame over " + std::to_string(kControlCount) + " buttons and " +
                                std::to_string(kSpriteCount) + " sprites:";
    return RunBenchmarksWithRatios(
        argc, argv, heading,
        {{"KitInputDispatch", "PlainHitTests", "input dispatch through the control tree against the same offer and hit tests written plainly"},
         {"KitSpriteRebuild", "DirectArrayFill", "sprite rebuilds against filling the same mesh arrays directly"}},
        BenchmarkClock::kRealTime);
}
