// The OpenGL ES 2.0 device on a headless Mesa context: 10,000 redundant SetBlendState calls
// (one cached state object) against 10,000 glBlendFuncSeparate calls through the function table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Platform/Host/GLSurface.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr int kCalls = 10000;

GfxDeviceGLES20* s_Device = nullptr;

void RedundantBlendState_device(benchmark::State& state)
{
    BlendStateDesc desc;
    desc.srcBlend = desc.srcBlendAlpha = kBlendSrcAlpha;
    desc.dstBlend = desc.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    const DeviceBlendState* blend = s_Device->CreateBlendState(desc);
    s_Device->InvalidateState();
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
            s_Device->SetBlendState(blend, 0.5f);
}

void RedundantBlendState_raw(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
            GLES2.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

BENCHMARK(RedundantBlendState_device)->MinTime(0.2);
BENCHMARK(RedundantBlendState_raw)->MinTime(0.2);
}

int main(int argc, char** argv)
{
    Host::GLSurfaceConfig config;
    config.kind = Host::GLSurfaceKind::kHeadless;
    std::string error;
    std::unique_ptr<Host::GLSurface> surface = Host::GLSurface::Create(config, error);
    if (surface == nullptr || !surface->CreateContext(2, error) || !surface->MakeCurrent())
    {
        std::fprintf(stderr, "no OpenGL ES 2.0 context: %s\n", error.c_str());
        return 1;
    }
    s_Device = CreateGLES20Device();
    if (s_Device == nullptr)
        return 1;
    const int result = RunBenchmarksWithRatios(
        argc, argv, "OpenGL ES 2.0 device against direct GL calls",
        {{"RedundantBlendState_device", "RedundantBlendState_raw", "10,000 redundant blend states"}},
        BenchmarkClock::kRealTime);
    delete s_Device;
    surface->DestroyContext();
    return result;
}
