// The OpenGL ES 1.1 device on a headless Mesa context: 1000 draws of small mesh buffers through the
// device (state cached, one fixed-function material, a new world matrix per draw) against the GL
// calls those draws make (the model-view matrix, the vertex buffer and its pointer, the indices
// from memory), issued directly through the function table with their values computed beforehand.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/GLSurface.h"
#include "Runtime/GfxDevice/opengles/GLES11Functions.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES11Setup.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr int kDraws = 1000;
constexpr int kMeshes = 100;
const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};

GfxDevice* s_Device = nullptr;

// Small meshes (a quad of 4 vertices, 6 indices each) spread over a 64 x 64 target, the world
// matrices of the draws, and the same vertices as plain GL buffers.
struct DrawScene
{
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    std::vector<VBO*> meshes;
    std::vector<Matrix4x4f> worlds;
    GLuint rawBuffers[kMeshes] = {};
    ChannelBindings channels;

    void Create()
    {
        GLES1.GenFramebuffersOES(1, &framebuffer);
        GLES1.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        GLES1.GenRenderbuffersOES(1, &renderbuffer);
        GLES1.BindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
        GLES1.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, 64, 64);
        GLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                         renderbuffer);
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        GLES1.GenBuffers(kMeshes, rawBuffers);
        for (int m = 0; m < kMeshes; ++m)
        {
            const float x = -1.0f + 0.2f * static_cast<float>(m % 10);
            const float y = -1.0f + 0.2f * static_cast<float>(m / 10);
            const float positions[12] = {x, y, 0, x + 0.1f, y, 0, x, y + 0.1f, 0, x + 0.1f, y + 0.1f, 0};
            VertexBufferData data;
            data.channels[kShaderChannelVertex] = const_cast<float*>(positions);
            data.vertexCount = 4;
            IndexBufferData index;
            index.indices = kIndices;
            index.count = 6;
            VBO* vbo = s_Device->CreateVBO();
            vbo->UpdateVertexData(data);
            vbo->UpdateIndexData(index);
            meshes.push_back(vbo);
            GLES1.BindBuffer(GL_ARRAY_BUFFER, rawBuffers[m]);
            GLES1.BufferData(GL_ARRAY_BUFFER, sizeof(positions), positions, GL_STATIC_DRAW);
        }
        GLES1.BindBuffer(GL_ARRAY_BUFFER, 0);
        for (int d = 0; d < kDraws; ++d)
        {
            Matrix4x4f world;
            world.SetTranslate(Vector3f(0.001f * static_cast<float>(d % 7), 0.0f, 0.0f));
            worlds.push_back(world); // identity view and projection: the model-view matrix too
        }
    }
    void Destroy()
    {
        for (VBO* vbo : meshes)
            s_Device->DeleteVBO(vbo);
        GLES1.DeleteBuffers(kMeshes, rawBuffers);
        GLES1.BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        GLES1.DeleteFramebuffersOES(1, &framebuffer);
        GLES1.DeleteRenderbuffersOES(1, &renderbuffer);
    }
};

DrawScene s_Scene;

// One material's state, set once: no blending, depth always, no culling, the constant colour.
void SetMaterialState()
{
    s_Device->InvalidateState();
    s_Device->SetViewport(0, 0, 64, 64);
    const Matrix4x4f identity = Matrix4x4f::identity;
    s_Device->SetProjectionMatrix(identity);
    s_Device->SetViewMatrix(identity.GetPtr());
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
        GLES1.Finish();
    }
}

void MeshDraws_raw(benchmark::State& state)
{
    // The device's state for the material, then the draws' own calls only.
    SetMaterialState();
    s_Scene.meshes[0]->DrawVBO(s_Scene.channels, 0, 6, false, 2, 0, 4, 0);
    GLES1.MatrixMode(GL_MODELVIEW);
    GLES1.EnableClientState(GL_VERTEX_ARRAY);
    for (auto _ : state)
    {
        for (int d = 0; d < kDraws; ++d)
        {
            GLES1.LoadMatrixf(s_Scene.worlds[d].GetPtr());
            GLES1.BindBuffer(GL_ARRAY_BUFFER, s_Scene.rawBuffers[d % kMeshes]);
            GLES1.VertexPointer(3, GL_FLOAT, 12, nullptr);
            GLES1.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);
        }
        GLES1.Finish();
    }
    GLES1.BindBuffer(GL_ARRAY_BUFFER, 0);
    s_Device->InvalidateState();
}

BENCHMARK(MeshDraws_device)->MinTime(0.5);
BENCHMARK(MeshDraws_raw)->MinTime(0.5);
}

int main(int argc, char** argv)
{
    Host::GLSurfaceConfig config;
    config.kind = Host::GLSurfaceKind::kHeadless;
    std::string error;
    std::unique_ptr<Host::GLSurface> surface = Host::GLSurface::Create(config, error);
    if (surface == nullptr || !surface->CreateContext(1, error) || !surface->MakeCurrent())
    {
        std::fprintf(stderr, "no OpenGL ES 1.1 context: %s\n", error.c_str());
        return 1;
    }
    s_Device = CreateGLES11Device();
    if (s_Device == nullptr)
        return 1;
    SetGfxDevice(s_Device);
    s_Scene.Create();
    const int result = RunBenchmarksWithRatios(
        argc, argv, "OpenGL ES 1.1 device against direct GL calls",
        {{"MeshDraws_device", "MeshDraws_raw", "1000 draws of small mesh buffers, one material"}},
        BenchmarkClock::kRealTime);
    s_Scene.Destroy();
    SetGfxDevice(nullptr);
    delete s_Device;
    surface->DestroyContext();
    return result;
}
