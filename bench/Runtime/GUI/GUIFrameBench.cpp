// One immediate-mode GUI frame on the real managed runtime against a plain baseline, in one run:
//   LayoutLabels  the GUI manager's repaint of one behaviour whose OnGUI draws 100 layout labels
//                 (its layout pass, the layout of the tree, then the repaint pass drawing them);
//   FixedLabels   the baseline: the same behaviour's OnGUI drawing the same texts with GUI.Label at
//                 fixed rectangles, repainted the same way, so that only the layout's work differs;
//   DirectText    the same 100 texts drawn straight from native code through the cached text
//                 meshes (DrawGUIText at the rectangles the layout gave), shown for information.
// The null device draws nothing, so both measure the work above the device. The ratio is printed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Classes/ScreenManagerIPhone.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/GUIStyleDraw.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "support/BenchmarkRatios.h"
#include "tests/support/ScriptEngineHost.h"

namespace
{
constexpr int kLabelCount = 100;
constexpr float kLineSpacing = 16.0f;
MonoMethod* gSetFixed = nullptr;

// Switches the behaviour's OnGUI between layout labels (0) and fixed rectangles (1).
void SetFixedLabels(int32_t mode)
{
    void* arguments[] = {&mode};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(gSetFixed, nullptr, arguments, &exception);
}

// 1: the next layout repaints note their last label's height, 0: no longer; the height noted.
MonoMethod* gMeasure = nullptr;

float MeasureLabels(int32_t mode)
{
    void* arguments[] = {&mode};
    MonoObject* exception = nullptr;
    MonoObject* height = mono_runtime_invoke(gMeasure, nullptr, arguments, &exception);
    return exception == nullptr && height != nullptr ? *static_cast<float*>(mono_object_unbox(height)) : 0.0f;
}

std::vector<std::vector<uint16_t>>& Texts()
{
    static std::vector<std::vector<uint16_t>> texts;
    return texts;
}

Font* MakeFont()
{
    auto* font = static_cast<Font*>(Object::Produce(Font::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    font->Reset();
    font->SetGridFont(false);
    font->SetLineSpacing(kLineSpacing);
    for (int c = 32; c < 127; ++c)
    {
        CharacterInfo info;
        info.index = c;
        info.uv = Rectf(float(c % 16) / 16.0f, float(c / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
        info.vert = Rectf(0.0f, -2.0f, 8.0f, -12.0f);
        info.width = 8.0f;
        font->GetWritableCharacterRects().push_back(info);
    }
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    GetGUIDrawState().defaultFontID = font->GetInstanceID();
    return font;
}

// One layout frame's last label is at least a line of the font high, so that both sides measure
// and draw their texts (a label without a font is its padding alone and draws nothing).
bool LabelsMeasureTheirTexts()
{
    SetFixedLabels(0);
    MeasureLabels(1);
    GetGUIManager().Repaint();
    const float height = MeasureLabels(0);
    if (height < kLineSpacing)
    {
        fprintf(stderr, "The layout labels measured no text (their last one is %g high)\n", height);
        return false;
    }
    return true;
}

bool StartEngine()
{
    if (!StartScriptEngine(ZENTRO_BENCH_BUNDLE))
        return false;
    RegisterDefaultTagsAndLayers();
    SetGfxDevice(new GfxDeviceNull());
    ShaderLang::InitShaderLang();
    Object* time = Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    time->Reset();
    time->OnLoadedOrCreated(kCreatedAtRuntime);
    SetManagerSlot(kTimeManagerSlot, static_cast<GameManager*>(time));
    CreateScreenManager();
    SetScreenManagerSize(320, 2400);
    GetGUIManager();
    Font* font = MakeFont();
    MonoManager* manager = LoadScriptAssemblies({"ZentroEngine.dll", "", "GUIBenchScripts.dll"});
    MonoClass* klass = manager->FindClass("Workloads", "GUIBench");
    MonoMethod* make = klass != nullptr ? mono_class_get_method_from_name(klass, "MakeLabels", 2) : nullptr;
    gSetFixed = klass != nullptr ? mono_class_get_method_from_name(klass, "SetFixed", 1) : nullptr;
    gMeasure = klass != nullptr ? mono_class_get_method_from_name(klass, "MeasureLabels", 1) : nullptr;
    if (make == nullptr || gSetFixed == nullptr || gMeasure == nullptr)
    {
        fprintf(stderr, "GUIBench.Workloads.MakeLabels, SetFixed or MeasureLabels was not found in GUIBenchScripts.dll\n");
        return false;
    }
    int32_t count = kLabelCount;
    void* arguments[] = {&count, ObjectToScriptingObject(font)};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(make, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        fprintf(stderr, "MakeLabels raised %s\n", mono_class_get_name(mono_object_get_class(exception)));
        return false;
    }
    for (int i = 0; i < kLabelCount; ++i)
    {
        const std::string text = "Label number " + std::to_string(i);
        Texts().emplace_back(text.begin(), text.end());
    }
    return LabelsMeasureTheirTexts();
}

void LayoutLabels(benchmark::State& state)
{
    SetFixedLabels(0);
    for (auto _ : state)
        GetGUIManager().Repaint();
}

void FixedLabels(benchmark::State& state)
{
    SetFixedLabels(1);
    for (auto _ : state)
        GetGUIManager().Repaint();
    SetFixedLabels(0);
}

void DirectText(benchmark::State& state)
{
    const ColorRGBAf white(1, 1, 1, 1);
    for (auto _ : state)
        for (int i = 0; i < kLabelCount; ++i)
        {
            const std::vector<uint16_t>& text = Texts()[size_t(i)];
            const UTF16String view(text.data(), int32_t(text.size()));
            const Vector2f size = CalcGUITextSize(view, nullptr, 0, 0, 0.0f);
            DrawGUIText(Rectf(7, 7 + 22.0f * float(i), size.x, size.y), view, nullptr, 0, 0, 0, 0.0f, white);
        }
}
}

int main(int argc, char** argv)
{
    if (!StartEngine())
        return 1;
    benchmark::RegisterBenchmark("LayoutLabels", &LayoutLabels);
    benchmark::RegisterBenchmark("FixedLabels", &FixedLabels);
    benchmark::RegisterBenchmark("DirectText", &DirectText);
    return RunBenchmarksWithRatios(
        argc, argv, "Immediate-mode GUI, one frame of " + std::to_string(kLabelCount) + " labels:",
        {{"LayoutLabels", "FixedLabels", "layout labels through OnGUI against GUI.Label at fixed rectangles"},
         {"LayoutLabels", "DirectText", "layout labels through OnGUI against drawing the texts directly"}},
        BenchmarkClock::kRealTime);
}
