// The OpenGL ES 1.1 device on a headless Mesa context: 1000 draws of small mesh buffers through the
// device (state cached, one fixed-function material, a new world matrix per draw) against the GL
// calls those draws make (the model-view matrix, the vertex buffer and its pointer, the indices
// from memory), issued directly through the function table with their values computed beforehand.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLES11Functions.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES11Setup.h"
#include "support/BenchmarkRatios.h"
#include "support/GLESBenchFixture.h"

namespace
{
constexpr int kDraws = 1000;
constexpr int kMeshes = 100;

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
            float positions[12];
            GetBenchQuadPositions(m, positions);
            meshes.push_back(CreateBenchQuadVBO(*s_Device, positions));
            GLES1.BindBuffer(GL_ARRAY_BUFFER, rawBuffers[m]);
            GLES1.BufferData(GL_ARRAY_BUFFER, sizeof(positions), positions, GL_STATIC_DRAW);
        }
        GLES1.BindBuffer(GL_ARRAY_BUFFER, 0);
        for (int d = 0; d < kDraws; ++d)
        {
            worlds.push_back(GetBenchDrawWorld(d)); // identity view and projection: the model-view matrix too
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

// The shared material, seen through identity view and projection matrices.
void SetMaterialState()
{
    SetBenchMaterialState(*s_Device);
    const Matrix4x4f identity = Matrix4x4f::identity;
    s_Device->SetProjectionMatrix(identity);
    s_Device->SetViewMatrix(identity.GetPtr());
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
            GLES1.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kBenchQuadIndices);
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
    std::unique_ptr<Host::GLSurface> surface = OpenBenchGLESContext(1, "1.1");
    if (surface == nullptr)
        return 1;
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
