// Material::SetPass of a fixed-function pass (the sample VertexLit shader: lighting, material
// colours from properties, one texture stage) on the null device, against the same device calls
// made directly through the device interface with the pass's values looked up in the material's
// sheet on every pass: what the material, shader and pass layers cost on top of the device and
// the look-ups.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/ShaderState.h"
#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr double kMinTime = 0.2;
constexpr int kPassesPerIteration = 64;

std::string VertexLitText()
{
    const std::string path = std::string(ZENTRO_CONTENT_SHADERS) + "/Normal-VertexLit.shader";
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "cannot read the shader text %s\n", path.c_str());
        std::exit(1);
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The classes, the null device and one material of the VertexLit shader, for the whole run.
struct Scene
{
    Scene()
    {
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        std::vector<NativeClassRegistration> all(natives, natives + count);
        all.push_back({TextAsset::kClassID, &TextAsset::RegisterClassInfo, nullptr, nullptr});
        all.push_back({Shader::kClassID, &Shader::RegisterClassInfo, nullptr, nullptr});
        all.push_back({Zentro::Material::kClassID, &Zentro::Material::RegisterClassInfo, nullptr, nullptr});
        all.push_back({ScriptMapper::kClassID, &ScriptMapper::RegisterClassInfo, nullptr, nullptr});
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        SetGfxDevice(&device);
        ShaderLang::InitShaderLang();
        shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        if (!shader->SetScriptText(VertexLitText()))
        {
            std::fprintf(stderr, "the VertexLit shader is not supported on the null device\n");
            std::exit(1);
        }
        material = Zentro::Material::CreateMaterial(shader, 0);
        material->SetColor(FastPropertyName::Init("_Color"), ColorRGBAf{0.25f, 0.5f, 0.75f, 1.0f});
    }

    GfxDeviceNull device{kGfxRendererOpenGLES20};
    Shader* shader = nullptr;
    Zentro::Material* material = nullptr;
};

Scene& TheScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

void SetPass_engine(benchmark::State& state)
{
    Zentro::Material& material = *TheScene().material;
    for (auto _ : state)
        for (int i = 0; i < kPassesPerIteration; ++i)
            benchmark::DoNotOptimize(material.SetPass(0, 0));
}

// The device calls SetPass makes, with the values the pass reads looked up in the sheet on every
// pass as the engine must (a script may change them between draws). The device is reached
// through the interface, as the engine reaches it, so that the compiler cannot fold the null
// device's empty setters away.
void SetPass_plain(benchmark::State& state)
{
    Scene& scene = TheScene();
    GfxDevice* device = &GetGfxDevice();
    benchmark::DoNotOptimize(device);
    ShaderLang::Pass& pass = *scene.shader->GetShader()->subShaders[0]->passes[0];
    const ShaderLang::PropertySheet* sheet = scene.material->GetProperties();
    const ShaderLang::ShaderState& s = pass.state;
    for (auto _ : state)
        for (int i = 0; i < kPassesPerIteration; ++i)
        {
            const Vector4f ambient = s.ambient.Get(sheet), diffuse = s.diffuse.Get(sheet),
                           specular = s.specular.Get(sheet), emission = s.emission.Get(sheet),
                           color = s.color.Get(sheet);
            const float shininess = s.shininess.Get(sheet), alphaRef = s.alphaRef.Get(sheet);
            device->DisableFog();
            device->SetShaders(nullptr, nullptr, sheet);
            device->SetFFLighting(s.lightingOn, s.separateSpecular, s.colorMaterial);
            device->SetMaterial(ambient.GetPtr(), diffuse.GetPtr(), specular.GetPtr(), emission.GetPtr(), shininess);
            device->SetColor(color.GetPtr());
            device->SetBlendState(s.blendState, alphaRef);
            device->SetDepthState(s.depthState);
            device->SetRasterState(s.rasterState);
            if (!device->IsShaderActive(ShaderLang::kProgramSlotFragment))
                device->SetTextureCombiners(pass.combiners, sheet);
            benchmark::DoNotOptimize(&pass.channels);
        }
}
}

BENCHMARK(SetPass_engine)->MinTime(kMinTime);
BENCHMARK(SetPass_plain)->MinTime(kMinTime);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv, "Engine against plain loop, CPU time (below 1 the engine is faster):",
        {{"SetPass_engine", "SetPass_plain", "Material::SetPass of a fixed-function pass against its device calls"}},
        BenchmarkClock::kCPUTime);
}
