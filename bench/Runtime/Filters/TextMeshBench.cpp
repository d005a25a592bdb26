// The cached GUI text meshes against a plain loop, in one run, for a 200-character label of a rect
// font of the 95 printable ASCII glyphs, once per iteration as a frame would:
//   CacheHit   TextMeshGenerator2::GetCached of the label whose entry exists (the lookup and the
//              comparison of the whole text);
//   CacheMiss  the same after Flush: a new entry whose mesh is laid out and built from nothing;
//   PlainLoop  the same glyph quads laid out in a plain loop over the text (glyph rectangles and
//              advance from the font, four positions and uvs and six indices a glyph) into vectors
//              kept between iterations.
// The ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Shaders/Material.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr int kLength = 200;

struct Scene
{
    Scene()
    {
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        std::vector<NativeClassRegistration> all(natives, natives + count);
        all.push_back({Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr});
        all.push_back({Font::kClassID, &Font::RegisterClassInfo, nullptr, nullptr});
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        SetGfxDevice(&device);
        font = static_cast<Font*>(Object::Produce(Font::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        font->Reset();
        font->SetGridFont(false);
        font->SetLineSpacing(19.0f);
        for (int c = 32; c < 127; ++c)
        {
            CharacterInfo info;
            info.index = c;
            info.uv = Rectf(float(c % 16) / 16.0f, float(c / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
            info.vert = Rectf(0.0f, -2.0f, 8.0f, -12.0f);
            info.width = c == 32 ? 5.0f : 9.0f;
            font->GetWritableCharacterRects().push_back(info);
        }
        font->OnLoadedOrCreated(kCreatedAtRuntime);
        const std::string words = "The quick brown fox jumps over the lazy dog; 0123456789 ";
        for (int i = 0; i < kLength; ++i)
            text.push_back(uint16_t(words[size_t(i) % words.size()]));
    }

    UTF16String Label() { return UTF16String(text.data(), int32_t(text.size())); }

    GfxDeviceNull device;
    Font* font = nullptr;
    std::vector<uint16_t> text;
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void CacheHit(benchmark::State& state)
{
    Scene& scene = GetScene();
    TextMeshGenerator2::Flush();
    TextMeshGenerator2::GetCached(scene.Label(), scene.font, 0, 0.0f, 16.0f, 0, 0);
    for (auto _ : state)
    {
        TextMeshGenerator2& entry = TextMeshGenerator2::GetCached(scene.Label(), scene.font, 0, 0.0f, 16.0f, 0, 0);
        benchmark::DoNotOptimize(&entry);
    }
    TextMeshGenerator2::Flush();
    state.SetItemsProcessed(int64_t(state.iterations()) * kLength);
}

void CacheMiss(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        TextMeshGenerator2::Flush();
        TextMeshGenerator2& entry = TextMeshGenerator2::GetCached(scene.Label(), scene.font, 0, 0.0f, 16.0f, 0, 0);
        benchmark::DoNotOptimize(entry.GetMesh());
    }
    TextMeshGenerator2::Flush();
    state.SetItemsProcessed(int64_t(state.iterations()) * kLength);
}

void PlainLoop(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;
    for (auto _ : state)
    {
        positions.clear();
        uvs.clear();
        indices.clear();
        float pen = 0.0f;
        for (uint16_t c : scene.text)
        {
            Rectf vert, uv;
            bool flipped = false;
            scene.font->GetGlyphRects(c, 0, 0, vert, uv, flipped);
            const uint16_t base = uint16_t(positions.size());
            positions.emplace_back(pen + vert.x, -vert.y, 0.0f);
            positions.emplace_back(pen + vert.x + vert.width, -vert.y, 0.0f);
            positions.emplace_back(pen + vert.x + vert.width, -vert.y - vert.height, 0.0f);
            positions.emplace_back(pen + vert.x, -vert.y - vert.height, 0.0f);
            uvs.emplace_back(uv.x, uv.y + uv.height);
            uvs.emplace_back(uv.x + uv.width, uv.y + uv.height);
            uvs.emplace_back(uv.x + uv.width, uv.y);
            uvs.emplace_back(uv.x, uv.y);
            for (uint16_t k : {1, 2, 0, 2, 3, 0})
                indices.push_back(uint16_t(base + k));
            pen += scene.font->GetGlyphAdvance(c, 0, 0);
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(uvs.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLength);
}

BENCHMARK(CacheHit);
BENCHMARK(CacheMiss);
BENCHMARK(PlainLoop);
}

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "GUI text meshes of a 200-character label",
                                   {{"PlainLoop", "CacheHit", "laying the quads out in a plain loop against a cache hit"},
                                    {"CacheMiss", "PlainLoop", "a miss (layout and mesh) against the plain loop"},
                                    {"CacheMiss", "CacheHit", "a miss against a hit"}},
                                   BenchmarkClock::kCPUTime);
}
