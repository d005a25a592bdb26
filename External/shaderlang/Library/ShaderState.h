#pragma once
// The runtime form of one normal pass's fixed-function state and its GPU programs. Blend, depth
// and raster settings become device state objects when the pass is built; values that may name
// material properties stay operands and are resolved against the sheet at every apply.

#include <cstdint>
#include <vector>

#include "External/shaderlang/Library/ShaderOperands.h"

struct ChannelBindings;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;

namespace ShaderLang
{
class Program;
struct ParserState;

// The fog mode a pass without its own Fog mode uses (0 off, 1 linear, 2 exp, 3 exp2); the scene's
// render settings set it.
int32_t GetGlobalFogMode();
void SetGlobalFogMode(int32_t mode);

// An operand in its canonical form: a literal keeps its value and no ID, a property reference its
// ID and no value; a whole-vector reference drops its components.
FloatVal CanonicalFloat(const FloatVal& value);
VectorVal CanonicalVector(const VectorVal& value);

enum : int32_t
{
    kProgramSlotVertex = 1,
    kProgramSlotFragment = 2,
    kProgramSlotCount = 3,
};

class ShaderState
{
public:
    ShaderState() = default;
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;
    // Releases the program references; the state objects belong to the device.
    ~ShaderState();

    // Fills the record from a parser state on the current device; the property IDs its operands
    // name are added to usedProperties (each once).
    void Build(const ParserState& state, std::vector<int32_t>& usedProperties);
    // Stores a supported program (one more reference) and returns the channels its sub-programs
    // use; an unsupported one marks the state unsupported and is not stored. Null gives 0.
    uint32_t SetProgram(int32_t slot, Program* program);
    // Whether the device can run the state (see GraphicsCaps): the blend factors and operations
    // and every offered program.
    bool IsSupported() const;
    // Sets fog, programs, lighting, material, colour, blend, depth and raster state on the current
    // device; the channel assignments of the chosen vertex sub-program, or null.
    const ChannelBindings* Apply(const PropertySheet* sheet) const;
    bool UsesShadowKeywords() const;

    DeviceBlendState* blendState = nullptr;
    DeviceDepthState* depthState = nullptr;
    DeviceRasterState* rasterState = nullptr;
    FloatVal alphaRef{0.0f};
    FloatVal shininess{0.0f};
    bool lightingOn = false;
    bool alphaToMask = false;
    VectorVal color{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal diffuse{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal ambient{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal specular{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal emission{0.0f, 0.0f, 0.0f, 1.0f};
    bool separateSpecular = false;
    FloatVal fogStart{0.0f};
    FloatVal fogEnd{1.0f};
    FloatVal fogDensity{1.0f};
    VectorVal fogColor{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t fogMode = 0;
    int32_t colorMaterial = 0;
    Program* programs[kProgramSlotCount] = {};
    bool unsupported = false;
};
}
