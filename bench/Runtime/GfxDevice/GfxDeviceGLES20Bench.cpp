// The OpenGL ES 2.0 device on a headless Mesa context: 10,000 redundant SetBlendState calls
// (one cached state object) against 10,000 glBlendFuncSeparate calls through the function table,
// and 1000 draws of small mesh buffers through the device (state cached, one fixed-function
// material, a new world matrix per draw) against the GL calls those draws make, issued directly
// through the table with their values computed beforehand.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/GLSurface.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/ShaderGeneratorGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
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

constexpr int kDraws = 1000;
constexpr int kMeshes = 100;

// Small meshes (a quad of 4 vertices, 6 indices each) spread over a 64 x 64 target, the world
// matrices of the draws, and the same meshes as plain GL buffers and vertex array objects.
struct DrawScene
{
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    std::vector<VBO*> meshes;
    std::vector<Matrix4x4f> worlds;
    std::vector<Matrix4x4f> mvps;
    GLuint rawBuffers[2 * kMeshes] = {};
    GLuint rawObjects[kMeshes] = {};
    ChannelBindings channels;

    void Create()
    {
        GLES2.GenFramebuffers(1, &framebuffer);
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLES2.GenRenderbuffers(1, &renderbuffer);
        GLES2.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 64, 64);
        GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        GLES2.GenBuffers(2 * kMeshes, rawBuffers);
        GLES2.GenVertexArraysOES(kMeshes, rawObjects);
        for (int m = 0; m < kMeshes; ++m)
        {
            const float x = -1.0f + 0.2f * static_cast<float>(m % 10);
            const float y = -1.0f + 0.2f * static_cast<float>(m / 10);
            const float positions[12] = {x, y, 0, x + 0.1f, y, 0, x, y + 0.1f, 0, x + 0.1f, y + 0.1f, 0};
            VertexBufferData data;
            data.channels[kShaderChannelVertex] = const_cast<float*>(positions);
            data.vertexCount = 4;
            IndexBufferData index;
            index.indices = indices;
            index.count = 6;
            VBO* vbo = s_Device->CreateVBO();
            vbo->UpdateVertexData(data);
            vbo->UpdateIndexData(index);
            meshes.push_back(vbo);
            // The same data in buffers of the raw side, with the device's 32 leading bytes.
            uint8_t bytes[32 + sizeof(positions)] = {};
            std::memcpy(bytes + 32, positions, sizeof(positions));
            GLES2.BindVertexArrayOES(rawObjects[m]);
            GLES2.BindBuffer(GL_ARRAY_BUFFER, rawBuffers[2 * m]);
            GLES2.BufferData(GL_ARRAY_BUFFER, sizeof(bytes), bytes, GL_STATIC_DRAW);
            GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, rawBuffers[2 * m + 1]);
            GLES2.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
            GLES2.EnableVertexAttribArray(0);
            GLES2.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<const void*>(32));
            GLES2.BindVertexArrayOES(0);
        }
        for (int d = 0; d < kDraws; ++d)
        {
            Matrix4x4f world;
            world.SetTranslate(Vector3f(0.001f * static_cast<float>(d % 7), 0.0f, 0.0f));
            worlds.push_back(world);
            mvps.push_back(world); // identity view and projection
        }
    }
    void Destroy()
    {
        for (VBO* vbo : meshes)
            s_Device->DeleteVBO(vbo);
        GLES2.DeleteVertexArraysOES(kMeshes, rawObjects);
        GLES2.DeleteBuffers(2 * kMeshes, rawBuffers);
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, 0);
        GLES2.DeleteFramebuffers(1, &framebuffer);
        GLES2.DeleteRenderbuffers(1, &renderbuffer);
    }
};

DrawScene s_Scene;

// One material's state, set once: no blending, depth always, no culling, the constant colour.
void SetMaterialState()
{
    s_Device->InvalidateState();
    s_Device->SetViewport(0, 0, 64, 64);
    BlendStateDesc blend;
    s_Device->SetBlendState(s_Device->CreateBlendState(blend), 0.0f);
    DepthStateDesc depth;
    depth.depthFunc = kFuncAlways;
    s_Device->SetDepthState(s_Device->CreateDepthState(depth));
    RasterStateDesc raster;
    raster.cullMode = kCullOff;
    s_Device->SetRasterState(s_Device->CreateRasterState(raster));
    s_Device->SetTextureCombiners(nullptr, nullptr);
    const float color[4] = {0.2f, 0.6f, 1.0f, 1.0f};
    s_Device->SetColor(color);
}

void MeshDraws_device(benchmark::State& state)
{
    SetMaterialState();
    for (auto _ : state)
    {
        for (int d = 0; d < kDraws; ++d)
        {
            s_Device->SetWorldMatrix(s_Scene.worlds[d].GetPtr());
            s_Scene.meshes[d % kMeshes]->DrawVBO(s_Scene.channels, 0, 6, false, 2, 0, 4, 0);
        }
        GLES2.Finish();
    }
}

void MeshDraws_raw(benchmark::State& state)
{
    // The program and uniforms the device's draws use, found once.
    SetMaterialState();
    s_Scene.meshes[0]->DrawVBO(s_Scene.channels, 0, 6, false, 2, 0, 4, 0);
    const GLuint program = static_cast<GLuint>(s_Device->GetState().activeProgram);
    FixedFunctionProgramGLES20& record =
        GetFixedFunctionProgramGLES20(BuildFixedFunctionState(s_Device->GetState(), 0), *s_Device);
    const GLint mvp = record.params.GetBuiltinParam(kShaderInstanceMatMVP).location;
    struct Value
    {
        GLint location;
        Vector4f value;
    };
    std::vector<Value> values;
    for (const GpuProgramParameters::ValueParameter& param : record.params.GetValueParams())
        if (param.rows == 1)
            values.push_back({param.index, s_Device->GetBuiltinParamValues().GetVectorParam(kShaderVecFFColor)});
    GLES2.UseProgram(program);
    for (auto _ : state)
    {
        for (int d = 0; d < kDraws; ++d)
        {
            for (const Value& value : values)
                GLES2.Uniform4fv(value.location, 1, &value.value.x);
            GLES2.UniformMatrix4fv(mvp, 1, GL_FALSE, s_Scene.mvps[d].GetPtr());
            const int m = d % kMeshes;
            GLES2.BindVertexArrayOES(s_Scene.rawObjects[m]);
            GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_Scene.rawBuffers[2 * m + 1]);
            GLES2.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            GLES2.BindVertexArrayOES(0);
        }
        GLES2.Finish();
    }
    s_Device->InvalidateState();
}

BENCHMARK(RedundantBlendState_device)->MinTime(0.2);
BENCHMARK(RedundantBlendState_raw)->MinTime(0.2);
BENCHMARK(MeshDraws_device)->MinTime(0.5);
BENCHMARK(MeshDraws_raw)->MinTime(0.5);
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
    SetGfxDevice(s_Device);
    s_Scene.Create();
    const int result = RunBenchmarksWithRatios(
        argc, argv, "OpenGL ES 2.0 device against direct GL calls",
        {{"RedundantBlendState_device", "RedundantBlendState_raw", "10,000 redundant blend states"},
         {"MeshDraws_device", "MeshDraws_raw", "1000 draws of small mesh buffers, one material (goal <= 1.2)"}},
        BenchmarkClock::kRealTime);
    s_Scene.Destroy();
    SetGfxDevice(nullptr);
    delete s_Device;
    surface->DestroyContext();
    return result;
}
