// ShaderLang::ParseShader on the shader corpus (the fuzzer's seeds: fixed function with every
// render-state command, and GPU program blocks; and the sample shaders of content/shaders), on
// the null device, against one pass over the same bytes that lower-cases them and splits them at
// blanks: how far parsing and building are from reading.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/ShaderBuilder.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/ShaderParser.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr double kMinTime = 0.2;

const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> loaded;
        std::vector<std::string> files = {std::string(ZENTRO_SHADER_SEEDS) + "/fixed-function.shader",
                                          std::string(ZENTRO_SHADER_SEEDS) + "/programs.shader"};
        for (const char* name : {"Normal-VertexLit", "Normal-Diffuse", "Alpha-Diffuse", "AlphaTest-Diffuse",
                                 "Internal-BlitCopy", "Internal-GUITexture", "Internal-Flare", "Internal-Halo",
                                 "Particle Add"})
            files.push_back(std::string(ZENTRO_CONTENT_SHADERS) + "/" + name + ".shader");
        for (const std::string& file : files)
        {
            std::ifstream in(file, std::ios::binary);
            if (!in)
            {
                std::fprintf(stderr, "cannot read the shader text %s\n", file.c_str());
                std::exit(1);
            }
            // Without a shader finder every UsePass, Fallback and Dependency line would only fail
            // a lookup (and print), so those lines are left out.
            std::string text, line;
            while (std::getline(in, line))
                if (line.find("UsePass") == std::string::npos && line.find("Fallback \"") == std::string::npos &&
                    line.find("Dependency") == std::string::npos)
                    text += line + "\n";
            loaded.push_back(text);
        }
        return loaded;
    }();
    return texts;
}

void ParseAndBuild_engine(benchmark::State& state)
{
    GfxDeviceNull device;
    SetGfxDevice(&device);
    // The fixed-function text's grab pass needs render textures to be kept.
    GetGraphicsCaps().hasRenderToTexture = true;
    GetGraphicsCaps().npotLevel = 2;
    int built = 0;
    ShaderLang::InitShaderLang();
    for (auto _ : state)
        for (const std::string& text : Texts())
        {
            ShaderErrors errors;
            std::unique_ptr<ShaderLang::ParserShader> parsed;
            std::unique_ptr<ShaderLang::IntShader> shader = ShaderLang::ParseShader(text.data(), text.size(), parsed, errors, 8);
            // The null device runs no GPU program, so the program text builds no sub-shader.
            if (shader != nullptr)
            {
                shader->PostLoad();
                ++built;
            }
            else if (parsed == nullptr)
            {
                state.SkipWithError("a shader text did not parse");
                break;
            }
            benchmark::DoNotOptimize(shader.get());
        }
    if (built == 0 && state.iterations() > 0)
        state.SkipWithError("no shader text built");
    ShaderLang::CleanupShaderLang();
    SetGfxDevice(nullptr);
}

void ParseAndBuild_plain(benchmark::State& state)
{
    for (auto _ : state)
        for (const std::string& text : Texts())
        {
            std::vector<std::string> words;
            std::string word;
            for (char c : text)
            {
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                {
                    if (!word.empty())
                        words.push_back(std::move(word));
                    word.clear();
                    continue;
                }
                word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            }
            if (!word.empty())
                words.push_back(std::move(word));
            benchmark::DoNotOptimize(words.data());
        }
}
}

BENCHMARK(ParseAndBuild_engine)->MinTime(kMinTime);
BENCHMARK(ParseAndBuild_plain)->MinTime(kMinTime);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv, "Engine against plain loop, CPU time (below 1 the engine is faster):",
        {{"ParseAndBuild_engine", "ParseAndBuild_plain", "the shader corpus parsed and built against lower-cased and split"}},
        BenchmarkClock::kCPUTime);
}
