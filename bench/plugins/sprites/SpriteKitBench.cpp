// The sprite kit on the real managed runtime in the engine host: a UISpriteBatch rebuilding its
// mesh from 500 sprites on 4 materials (grouping by layer and material, then the mesh arrays)
// against a plain C# loop that fills the same arrays from the same sprites and gives them to the
// same mesh, in one run. Each managed call rebuilds several times, so the invoke into C# is a small
// part of what is measured. The ratio is printed at the end: what the kit's grouping costs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Shaders/Shader.h"
#include "support/BenchmarkRatios.h"
#include "tests/support/ScriptEngineHost.h"

namespace
{
// Rebuilds per benchmark iteration, on both paths.
constexpr int32_t kRepeats = 10;

struct Workloads
{
    MonoMethod* rebuild = nullptr;
    MonoMethod* plainFill = nullptr;
};

Workloads& TheWorkloads()
{
    static Workloads workloads;
    return workloads;
}

MonoObject* Invoke(MonoMethod* method, void** arguments)
{
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        fprintf(stderr, "A benchmark script raised %s\n", mono_class_get_name(mono_object_get_class(exception)));
        return nullptr;
    }
    return result;
}

// The runtime, the player's classes, a null device with the shader language, and the workloads'
// batch set up with its sprites. False, with the reason printed, when any of it fails.
bool StartEngine()
{
    if (!StartScriptEngine(ZENTRO_BENCH_BUNDLE))
        return false;
    SetGfxDevice(new GfxDeviceNull());
    ShaderLang::InitShaderLang();
    Shader::InstallShaderFinder();

    MonoManager* manager = LoadScriptAssemblies({"ZentroEngine.dll", "", "SpriteBenchScripts.dll", "PluginScripts.dll"});
    MonoClass* klass = manager->FindClass("Workloads", "SpriteBench");
    if (klass == nullptr)
    {
        fprintf(stderr, "SpriteBench.Workloads was not found in SpriteBenchScripts.dll\n");
        return false;
    }
    Workloads& workloads = TheWorkloads();
    workloads.rebuild = mono_class_get_method_from_name(klass, "Rebuild", 1);
    workloads.plainFill = mono_class_get_method_from_name(klass, "PlainFill", 1);
    MonoMethod* setup = mono_class_get_method_from_name(klass, "Setup", 1);
    if (workloads.rebuild == nullptr || workloads.plainFill == nullptr || setup == nullptr)
    {
        fprintf(stderr, "SpriteBench.Workloads lacks one of its methods\n");
        return false;
    }
    auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    shader->Reset();
    shader->SetScriptText("Shader \"Bench/Sprite\" {\nProperties { _MainTex (\"Atlas\", 2D) = \"white\" {} }\n"
                          "SubShader { Pass { Blend SrcAlpha OneMinusSrcAlpha Cull Off Lighting Off ZWrite Off "
                          "SetTexture [_MainTex] { combine texture * primary } } }\n}\n");
    void* arguments[] = {ObjectToScriptingObject(shader)};
    MonoObject* groups = Invoke(setup, arguments);
    if (groups == nullptr || *static_cast<int32_t*>(mono_object_unbox(groups)) != 4)
    {
        fprintf(stderr, "The benchmark's batch did not come out as 4 sub-meshes\n");
        return false;
    }
    return true;
}

// Calls a workload once per iteration; a workload that throws or fills nothing fails the run.
void Managed(benchmark::State& state, MonoMethod* method)
{
    int32_t times = kRepeats;
    void* arguments[] = {&times};
    for (auto _ : state)
    {
        MonoObject* result = Invoke(method, arguments);
        if (result == nullptr || *static_cast<int32_t*>(mono_object_unbox(result)) != 2000)
        {
            state.SkipWithError("the managed workload failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRepeats);
}

void KitBatchRebuild(benchmark::State& state)
{
    Managed(state, TheWorkloads().rebuild);
}

void PlainMeshFill(benchmark::State& state)
{
    Managed(state, TheWorkloads().plainFill);
}
}

int main(int argc, char** argv)
{
    if (!StartEngine())
        return 1;
    benchmark::RegisterBenchmark("KitBatchRebuild", &KitBatchRebuild);
    benchmark::RegisterBenchmark("PlainMeshFill", &PlainMeshFill);
    return RunBenchmarksWithRatios(argc, argv, "Sprite kit, 500 sprites on 4 materials and layers:",
                                   {{"KitBatchRebuild", "PlainMeshFill",
                                     "UISpriteBatch rebuild against a plain loop filling the same mesh arrays"}},
                                   BenchmarkClock::kRealTime);
}
