/*
 * Prepares what a GLES benchmark needs around its draws: a current headless context, one fixed
 * material state, and indexed quads with a world matrix for each draw. The caller owns the
 * returned surface, and the quad index array is shared by each buffer made here.
 */
#include "support/GLESBenchFixture.h"

#include <cstdio>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"

// The two triangles share the edge 1-2 and, with the corners in the order GetBenchQuadPositions
// gives them, both wind counter-clockwise.
const uint16_t kBenchQuadIndices[6] = {0, 1, 2, 2, 1, 3};

std::unique_ptr<Host::GLSurface> OpenBenchGLESContext(int api, const char* name)
{
    Host::GLSurfaceConfig config;
    config.kind = Host::GLSurfaceKind::kHeadless;
    std::string error;
    std::unique_ptr<Host::GLSurface> surface = Host::GLSurface::Create(config, error);
    // The tests run in order and stop at the first failure; returning null then destroys any
    // surface already made.
    if (surface == nullptr || !surface->CreateContext(api, error) || !surface->MakeCurrent())
    {
        std::fprintf(stderr, "no OpenGL ES %s context: %s\n", name, error.c_str());
        return nullptr;
    }
    return surface;
}

void SetBenchMaterialState(GfxDevice& device)
{
    device.InvalidateState();
    device.SetViewport(0, 0, 64, 64);
    BlendStateDesc blend;
    device.SetBlendState(device.CreateBlendState(blend), 0.0f);
    DepthStateDesc depth;
    depth.depthFunc = kFuncAlways;
    device.SetDepthState(device.CreateDepthState(depth));
    RasterStateDesc raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    device.SetTextureCombiners(nullptr, nullptr);
    const float color[4] = {0.2f, 0.6f, 1.0f, 1.0f};
    device.SetColor(color);
}

void GetBenchQuadPositions(int mesh, float positions[12])
{
    // The remainder picks the column and the integer division the row: mesh 37 starts at x 0.4, y
    // -0.4. Quads 0.1 wide on a 0.2 pitch leave gaps between neighbours.
    const float x = -1.0f + 0.2f * static_cast<float>(mesh % 10);
    const float y = -1.0f + 0.2f * static_cast<float>(mesh / 10);
    const float corners[12] = {x, y, 0, x + 0.1f, y, 0, x, y + 0.1f, 0, x + 0.1f, y + 0.1f, 0};
    for (int i = 0; i < 12; ++i)
        positions[i] = corners[i];
}

VBO* CreateBenchQuadVBO(GfxDevice& device, const float positions[12])
{
    VertexBufferData data;
    data.channels[kShaderChannelVertex] = const_cast<float*>(positions);
    data.vertexCount = 4;
    IndexBufferData index;
    index.indices = kBenchQuadIndices;
    index.count = 6;
    VBO* vbo = device.CreateVBO();
    vbo->UpdateVertexData(data);
    vbo->UpdateIndexData(index);
    return vbo;
}

Matrix4x4f GetBenchDrawWorld(int draw)
{
    Matrix4x4f world;
    // Draws 0 to 6 shift by 0 to 0.006 and draw 7 is back at 0, so consecutive draws never share a
    // matrix.
    world.SetTranslate(Vector3f(0.001f * static_cast<float>(draw % 7), 0.0f, 0.0f));
    return world;
}
