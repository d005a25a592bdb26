#pragma once
// What the OpenGL ES device benchmarks share: the headless Mesa context they run on, the one
// fixed-function material their draws use, and the small quad meshes they draw (a 10 x 10 grid of
// quads of 4 vertices and 6 indices over a 64 x 64 target) with the world matrix of each draw.

#include <cstdint>
#include <memory>

#include "Platform/Host/GLSurface.h"
#include "Runtime/Math/Matrix4x4f.h"

class GfxDevice;
class VBO;

// The quad's indices, as the device's buffers and the direct-GL baselines read them.
extern const uint16_t kBenchQuadIndices[6];

// A headless surface with a current context of the given API (1 or 2); null after printing
// "no OpenGL ES <name> context: <reason>" to stderr.
std::unique_ptr<Host::GLSurface> OpenBenchGLESContext(int api, const char* name);

// One material's state, set once: no blending, depth always, no culling, the constant colour.
void SetBenchMaterialState(GfxDevice& device);

// The corners of quad `mesh` (0..99) of the grid: x, y, z of four vertices.
void GetBenchQuadPositions(int mesh, float positions[12]);

// A device buffer of the quad with those corners (positions only) and the quad's indices.
VBO* CreateBenchQuadVBO(GfxDevice& device, const float positions[12]);

// The world matrix of draw `draw`: a small step along x repeating every 7 draws.
Matrix4x4f GetBenchDrawWorld(int draw);
