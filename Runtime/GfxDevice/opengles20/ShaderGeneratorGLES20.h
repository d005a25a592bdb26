#pragma once
// GLSL programs generated from fixed-function state for draws without a GLSL program: the state
// condensed into a key, the vertex and fragment texts written from it, and process-wide caches
// of compiled shaders and linked programs (vertex shaders keyed only by what they read, fragment
// shaders likewise, so programs share shaders).

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"

struct FixedFunctionStateGLES20
{
    uint32_t texUnitColorCombiner[kGLES20MaxTextureUnits];
    uint32_t texUnitAlphaCombiner[kGLES20MaxTextureUnits];
    uint8_t texUnitCube[kGLES20MaxTextureUnits];
    int32_t texUnitGen[kGLES20MaxTextureUnits];
    int32_t texUnitCount;
    uint8_t lightingEnabled;
    uint8_t specularEnabled;
    uint8_t onlyDirectionalLights;
    uint8_t lightCount;
    uint8_t fogMode;
    // The alpha function (2-7), 1 for never (every fragment discarded), 0 for no test.
    uint8_t alphaTest;
    uint8_t useUniformInsteadOfVertexColor;
    uint8_t useVertexColorAsAmbientAndDiffuse;
    uint8_t useVertexColorAsEmission;
    uint8_t reserved;

    FixedFunctionStateGLES20();
};

// The key of the device's current fixed-function state (unit combiners, generation, lighting,
// the fog mode and the alpha test). Reports "Unsupported color material mode" for a mode other
// than 0-2 with lighting on.
FixedFunctionStateGLES20 BuildFixedFunctionState(const DeviceStateGLES20& state, int32_t fogMode);

std::string GenerateFixedFunctionVertexShader(const FixedFunctionStateGLES20& state);
std::string GenerateFixedFunctionFragmentShader(const FixedFunctionStateGLES20& state);
// One combiner statement for a stage (target 0 all, 1 colour, 2 alpha), appended to text.
void AddCombinerStatement(std::string& text, int stage, uint32_t combiner, int target);

// The cached program of a key, generated, compiled and linked when new. A program whose link
// failed is cached with GL program 0.
FixedFunctionProgramGLES20& GetFixedFunctionProgramGLES20(const FixedFunctionStateGLES20& state,
                                                          GfxDeviceGLES20& device);
// Deletes every cached shader and program (the GL context is new, or the device goes).
void ClearFixedFunctionCachesGLES20();
// Cache sizes: programs, vertex shaders, fragment shaders.
void GetFixedFunctionCacheSizesGLES20(size_t& programs, size_t& vertexShaders, size_t& fragmentShaders);
