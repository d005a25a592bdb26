// Rendering from scripts on the real managed runtime against the engine's own calls on the same
// data: mesh.vertices set and read with 1,000 positions from C# against Mesh::SetVertices and a
// copy of the position channel, and renderer.material.color set on 1,000 renderers from C#
// against Material::SetColor on their materials; the same colour loop through two internal calls
// of the benchmark's that do the least shows what the runtime alone adds. Each managed call
// repeats its operation, so the benchmark's invoke into C# is a small part of what is measured.
// The ratios are printed at the end: what the script path costs over the native one.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "support/BenchmarkRatios.h"
#include "tests/support/ScriptEngineHost.h"

namespace
{
constexpr int kVertexCount = 1000;
constexpr int kRendererCount = 1000;
// Mesh operations per benchmark iteration, on both paths.
constexpr int kMeshRepeats = 50;

struct Scene
{
    MonoClass* scripts = nullptr;
    MonoMethod* setVertices = nullptr;
    MonoMethod* getVertices = nullptr;
    MonoMethod* setColors = nullptr;
    MonoMethod* setColorsThroughBareCalls = nullptr;
    MonoMethod* getVerticesThroughBareCall = nullptr;
    Mesh* mesh = nullptr;
    MonoObject* meshWrapper = nullptr;
    std::vector<Vector3f> positions;
    std::vector<Renderer*> renderers;
    std::vector<Zentro::Material*> ownMaterials;
    MonoArray* rendererArray = nullptr;
    uint32_t rendererArrayHandle = 0;
    // The renderers' own copies' wrappers, in the renderers' order.
    MonoArray* materialArray = nullptr;
    uint32_t materialArrayHandle = 0;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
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

MonoMethod* ScriptMethod(MonoClass* klass, const char* name, int arguments)
{
    MonoMethod* method = mono_class_get_method_from_name(klass, name, arguments);
    if (method == nullptr)
        fprintf(stderr, "Bench.RenderingScripts has no method %s\n", name);
    return method;
}

// The bare calls' bodies: the renderer handed back, and the colour set on the wrapper's native
// material by the ID resolved at start-up, without a receiver or name check.
MonoObject* BareRenderer(MonoObject* renderer)
{
    return renderer;
}

int32_t g_ColourID = -1;

void BareSetColor(MonoObject* self, MonoString*, const ColorRGBAf* color)
{
    static_cast<Zentro::Material*>(GetWrapperCachedPtr(self))->SetColor(g_ColourID, *color);
}

// The vertex getter's least: a new managed Vector3 array of the wrapper's native mesh's positions,
// copied at the channel's stride, with no receiver check.
MonoClass* g_Vector3Class = nullptr;

MonoArray* BareVertices(MonoObject* self)
{
    const Mesh& mesh = *static_cast<Mesh*>(GetWrapperCachedPtr(self));
    const VertexData& data = mesh.GetVertexData();
    const auto* source = static_cast<const uint8_t*>(data.GetChannelPointer(kVertexChannelVertex));
    const uint32_t stride = data.GetChannelStride(kVertexChannelVertex);
    const uint32_t count = mesh.GetVertexCount();
    MonoArray* array = mono_array_new(mono_domain_get(), g_Vector3Class, count);
    auto* out = reinterpret_cast<uint8_t*>(mono_array_addr_with_size(array, sizeof(Vector3f), 0));
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(out + size_t(v) * sizeof(Vector3f), source + size_t(v) * stride, sizeof(Vector3f));
    return array;
}

// The runtime, the player's classes, a null device with the shader language, a mesh and 1,000
// renderers with their own material copies. False, with the reason printed, when any of it fails.
bool StartEngine()
{
    if (!StartScriptEngine(ZENTRO_BENCH_BUNDLE))
        return false;
    SetGfxDevice(new GfxDeviceNull());
    ShaderLang::InitShaderLang();
    Shader::InstallShaderFinder();

    MonoManager* manager = LoadScriptAssemblies({"ZentroEngine.dll", "", "RenderingScripts.dll"});
    Scene& scene = TheScene();
    scene.scripts = manager->FindClass("RenderingScripts", "Bench");
    if (scene.scripts == nullptr)
    {
        fprintf(stderr, "Bench.RenderingScripts was not found in RenderingScripts.dll\n");
        return false;
    }
    scene.setVertices = ScriptMethod(scene.scripts, "SetVertices", 2);
    scene.getVertices = ScriptMethod(scene.scripts, "GetVertices", 2);
    scene.setColors = ScriptMethod(scene.scripts, "SetColors", 2);
    scene.setColorsThroughBareCalls = ScriptMethod(scene.scripts, "SetColorsThroughBareCalls", 3);
    scene.getVerticesThroughBareCall = ScriptMethod(scene.scripts, "GetVerticesThroughBareCall", 2);
    g_Vector3Class = manager->FindClass("Vector3", "ZentroEngine");
    g_ColourID = FastPropertyName::Init("_Color");
    // Raw, as the engine registers its hot bodies.
    mono_dangerous_add_raw_internal_call("Bench.RenderingScripts::BareRenderer", reinterpret_cast<const void*>(&BareRenderer));
    mono_dangerous_add_raw_internal_call("Bench.RenderingScripts::BareSetColor", reinterpret_cast<const void*>(&BareSetColor));
    mono_dangerous_add_raw_internal_call("Bench.RenderingScripts::BareVertices", reinterpret_cast<const void*>(&BareVertices));
    MonoMethod* makePositions = ScriptMethod(scene.scripts, "MakePositions", 1);
    if (scene.setVertices == nullptr || scene.getVertices == nullptr || scene.setColors == nullptr ||
        scene.setColorsThroughBareCalls == nullptr || scene.getVerticesThroughBareCall == nullptr ||
        g_Vector3Class == nullptr || makePositions == nullptr)
        return false;
    int32_t count = kVertexCount;
    void* makeArguments[] = {&count};
    Invoke(makePositions, makeArguments);

    scene.mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    scene.mesh->Reset();
    scene.mesh->OnLoadedOrCreated(kCreatedAtRuntime);
    scene.meshWrapper = ObjectToScriptingObject(scene.mesh);
    for (int i = 0; i < kVertexCount; ++i)
        scene.positions.emplace_back(static_cast<float>(i), 0.5f * static_cast<float>(i), -static_cast<float>(i));

    auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    shader->Reset();
    shader->SetScriptText("Shader \"Bench/Colour\" {\nProperties { _Color (\"Color\", Color) = (1,1,1,1) }\n"
                          "SubShader { Pass { Material { Diffuse [_Color] } Lighting On } }\n}\n");
    Zentro::Material* shared = Zentro::Material::CreateMaterial(shader, 0);
    MonoClass* rendererClass = manager->GetClassForClassID(Renderer::kClassID);
    scene.rendererArray = mono_array_new(mono_domain_get(), rendererClass, kRendererCount);
    scene.rendererArrayHandle = mono_gchandle_new(reinterpret_cast<MonoObject*>(scene.rendererArray), 1);
    MonoClass* materialClass = manager->GetClassForClassID(Zentro::Material::kClassID);
    scene.materialArray = mono_array_new(mono_domain_get(), materialClass, kRendererCount);
    scene.materialArrayHandle = mono_gchandle_new(reinterpret_cast<MonoObject*>(scene.materialArray), 1);
    for (int i = 0; i < kRendererCount; ++i)
    {
        static const char* const kComponents[] = {"Transform", "MeshRenderer", nullptr};
        Zentro::GameObject* gameObject = CreateGameObject(("Renderer " + std::to_string(i)).c_str(), kComponents);
        auto* renderer = static_cast<Renderer*>(gameObject->FindComponentOfClass(Renderer::kClassID));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Zentro::Material>(shared), 0);
        // The renderer's own copy, as the first renderer.material of a script makes it.
        scene.ownMaterials.push_back(renderer->GetInstantiatedMaterial(0));
        scene.renderers.push_back(renderer);
        mono_array_setref(scene.rendererArray, i, ObjectToScriptingObject(renderer));
        mono_array_setref(scene.materialArray, i, ObjectToScriptingObject(scene.ownMaterials.back()));
    }
    return true;
}

void ScriptSetVertices(benchmark::State& state)
{
    Scene& scene = TheScene();
    int32_t times = kMeshRepeats;
    void* arguments[] = {scene.meshWrapper, &times};
    for (auto _ : state)
        Invoke(scene.setVertices, arguments);
    state.SetItemsProcessed(state.iterations() * kMeshRepeats);
}

void NativeSetVertices(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
        for (int i = 0; i < kMeshRepeats; ++i)
            benchmark::DoNotOptimize(scene.mesh->SetVertices(scene.positions.data(), scene.positions.size()));
    state.SetItemsProcessed(state.iterations() * kMeshRepeats);
}

void ScriptGetVertices(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.mesh->SetVertices(scene.positions.data(), scene.positions.size());
    int32_t times = kMeshRepeats;
    void* arguments[] = {scene.meshWrapper, &times};
    for (auto _ : state)
        benchmark::DoNotOptimize(Invoke(scene.getVertices, arguments));
    state.SetItemsProcessed(state.iterations() * kMeshRepeats);
}

void BareCallGetVertices(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.mesh->SetVertices(scene.positions.data(), scene.positions.size());
    int32_t times = kMeshRepeats;
    void* arguments[] = {scene.meshWrapper, &times};
    for (auto _ : state)
        benchmark::DoNotOptimize(Invoke(scene.getVerticesThroughBareCall, arguments));
    state.SetItemsProcessed(state.iterations() * kMeshRepeats);
}

// The position channel copied out at its stride into a new array each time, as a getter that
// hands back its own copy does.
void NativeGetVertices(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.mesh->SetVertices(scene.positions.data(), scene.positions.size());
    for (auto _ : state)
        for (int i = 0; i < kMeshRepeats; ++i)
        {
            const VertexData& data = scene.mesh->GetVertexData();
            const auto* source = static_cast<const uint8_t*>(data.GetChannelPointer(kVertexChannelVertex));
            const uint32_t stride = data.GetChannelStride(kVertexChannelVertex);
            std::vector<Vector3f> copy(scene.mesh->GetVertexCount());
            for (size_t v = 0; v < copy.size(); ++v)
                std::memcpy(&copy[v], source + v * stride, sizeof(Vector3f));
            benchmark::DoNotOptimize(copy.data());
        }
    state.SetItemsProcessed(state.iterations() * kMeshRepeats);
}

void ScriptMaterialColors(benchmark::State& state)
{
    Scene& scene = TheScene();
    float red = 0.0f;
    void* arguments[] = {scene.rendererArray, &red};
    for (auto _ : state)
    {
        red = red < 1.0f ? red + 0.001f : 0.0f;
        Invoke(scene.setColors, arguments);
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}

void BareCallMaterialColors(benchmark::State& state)
{
    Scene& scene = TheScene();
    float red = 0.0f;
    void* arguments[] = {scene.rendererArray, scene.materialArray, &red};
    for (auto _ : state)
    {
        red = red < 1.0f ? red + 0.001f : 0.0f;
        Invoke(scene.setColorsThroughBareCalls, arguments);
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}

void NativeMaterialColors(benchmark::State& state)
{
    Scene& scene = TheScene();
    const int32_t colour = FastPropertyName::Init("_Color");
    float red = 0.0f;
    for (auto _ : state)
    {
        red = red < 1.0f ? red + 0.001f : 0.0f;
        for (Zentro::Material* material : scene.ownMaterials)
            material->SetColor(colour, ColorRGBAf(red, 0.5f, 0.25f, 1.0f));
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}

// The script path wrote the renderers' own copies, not new ones: every slot still holds its copy;
// and the mesh holds the positions the vertex benchmarks set.
bool ScriptsKeptTheCopies()
{
    const Scene& scene = TheScene();
    for (size_t i = 0; i < scene.renderers.size(); ++i)
        if (scene.renderers[i]->GetMaterial(0).GetInstanceID() != scene.ownMaterials[i]->GetInstanceID())
        {
            fprintf(stderr, "Renderer %zu holds another material than its first copy\n", i);
            return false;
        }
    // None at all when no mesh benchmark ran (a run filtered to the colours).
    const auto vertices = scene.mesh->GetVertexCount();
    if (vertices != 0 && vertices != kVertexCount)
    {
        fprintf(stderr, "The mesh holds %d vertices instead of %d\n", static_cast<int>(vertices), kVertexCount);
        return false;
    }
    return true;
}
}

int main(int argc, char** argv)
{
    if (!StartEngine())
        return 1;
    benchmark::RegisterBenchmark("ScriptSetVertices", &ScriptSetVertices);
    benchmark::RegisterBenchmark("NativeSetVertices", &NativeSetVertices);
    benchmark::RegisterBenchmark("ScriptGetVertices", &ScriptGetVertices);
    benchmark::RegisterBenchmark("BareCallGetVertices", &BareCallGetVertices);
    benchmark::RegisterBenchmark("NativeGetVertices", &NativeGetVertices);
    benchmark::RegisterBenchmark("ScriptMaterialColors", &ScriptMaterialColors);
    benchmark::RegisterBenchmark("BareCallMaterialColors", &BareCallMaterialColors);
    benchmark::RegisterBenchmark("NativeMaterialColors", &NativeMaterialColors);
    const std::string heading = "Rendering from scripts (" + std::to_string(kVertexCount) + " vertices, " +
                                std::to_string(kRendererCount) + " renderers):";
    int exitCode = RunBenchmarksWithRatios(
        argc, argv, heading,
        {{"ScriptSetVertices", "NativeSetVertices", "mesh.vertices = ... against Mesh::SetVertices"},
         {"ScriptGetVertices", "NativeGetVertices", "mesh.vertices read against a copy of the position channel"},
         {"BareCallGetVertices", "NativeGetVertices",
          "the same loop through a bare internal call making the managed array against the copy"},
         {"ScriptMaterialColors", "NativeMaterialColors", "renderer.material.color = ... against Material::SetColor"},
         {"BareCallMaterialColors", "NativeMaterialColors",
          "the same loop through two bare internal calls against Material::SetColor"}},
        BenchmarkClock::kRealTime);
    if (exitCode == 0 && !ScriptsKeptTheCopies())
        exitCode = 1;
    return exitCode;
}
