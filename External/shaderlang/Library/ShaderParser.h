#pragma once
// The shader-language parser: reads the tokens of one shader text into its parsed form, the tree
// of parser objects that the builder turns into a runtime shader. Render-state commands written
// in a category or a sub-shader are inherited inward through a stack of states.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "External/shaderlang/Library/ShaderOperands.h"
#include "External/shaderlang/Library/TextureStage.h"

class ShaderErrors;

namespace ShaderLang
{
using ParserTagMap = std::map<int32_t, int32_t>; // tag ID -> tag value ID

enum ParserPropertyType : int32_t
{
    kParserPropColor,
    kParserPropVector,
    kParserPropFloat,
    kParserPropRange,
    kParserPropTexture,
};

struct ParserProperty
{
    std::string name;
    std::string description;
    int32_t type = kParserPropFloat;
    float value[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // a range: default, minimum, maximum
    std::string matrixName;
    std::string defaultTexture;
    int32_t textureDimension = 5; // "any"
    int32_t texGenMode = 0;
};

// Source channel per target 0-28 (-1 unbound) and the masks of bound targets and sources.
struct ParserBindings
{
    int32_t source[29];
    uint32_t targetMask = 0;
    uint32_t sourceMask = 0;
    ParserBindings()
    {
        for (int32_t& s : source)
            s = -1;
    }
};

struct ParserState
{
    std::string name;
    int32_t depthFunc = 4;
    int32_t alphaFunc = 0;
    FloatVal alphaRef{0.0f};
    FloatVal shininess{0.0f};
    int32_t cullMode = 2;
    bool depthWrite = true;
    bool lighting = false;
    bool alphaToMask = false;
    int32_t srcBlend = 1, dstBlend = 0, srcBlendAlpha = 1, dstBlendAlpha = 0;
    int32_t blendOp = 0, blendOpAlpha = 0;
    int32_t colorMask = 15;
    VectorVal color{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal diffuse{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal ambient{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal specular{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal emission{0.0f, 0.0f, 0.0f, 1.0f};
    bool separateSpecular = false;
    FloatVal fogStart, fogEnd, fogDensity; // the built-in fog properties by default
    VectorVal fogColor;
    int32_t fogMode = -1;
    float offsetFactor = 0.0f;
    float offsetUnits = 0.0f;
    int32_t colorMaterial = 0;
    ParserBindings bindings;
    ParserTagMap tags;
    int32_t lod = 0;
};

enum ParserPassKind : int32_t
{
    kParserPassNormal,
    kParserPassUse,
    kParserPassGrab,
};

struct ParserBasePass
{
    explicit ParserBasePass(int32_t k) : kind(k) {}
    virtual ~ParserBasePass() = default;
    int32_t kind;
};

struct ParserValueParam
{
    std::string name;
    int32_t index = 0;
    int32_t dimension = 1; // 1 a float, 4 a vector
};

struct ParserMatrixParam
{
    std::string name;
    int32_t index = 0;
    int32_t rowCount = 4;
};

struct ParserTextureParam
{
    std::string name;
    int32_t index = 0;
    int32_t dimension = 2;
};

struct ParserConstantBuffer
{
    std::string name;
    std::vector<ParserMatrixParam> matrixParams;
    std::vector<ParserValueParam> valueParams;
    int32_t size = 0;
};

// One sub-program of a Program block: the text for one platform and keyword combination and the
// parameters, bindings and keywords that go with it.
struct ParserSubProgram
{
    std::string programText;
    ParserBindings bindings;
    uint32_t keywords[2] = {0, 0}; // keyword indices 0-31 and 32-63
    std::vector<ParserValueParam> valueParams;
    std::vector<ParserMatrixParam> matrixParams;
    std::vector<ParserTextureParam> textureParams;
    std::vector<ParserConstantBuffer> constantBuffers;
    std::vector<std::pair<std::string, int32_t>> bufferBindings;
};

// The sub-programs kept from one Program block, in text order.
using ParserProgram = std::vector<ParserSubProgram>;

enum ParserProgramSlot : int32_t
{
    kParserProgramVertex = 1,
    kParserProgramFragment = 2,
    kParserProgramSlots = 3, // slot 0 is not set by the language
};

struct ParserPass : ParserBasePass
{
    ParserPass() : ParserBasePass(kParserPassNormal) {}
    ParserState state;
    std::vector<TextureStage> stages;
    std::unique_ptr<ParserProgram> programs[kParserProgramSlots];
};

struct ParserUsePass : ParserBasePass
{
    ParserUsePass() : ParserBasePass(kParserPassUse) {}
    std::string name;
};

struct ParserGrabPass : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kParserPassGrab) {}
    std::string name;
    std::string textureName; // empty: the default grab texture
    ParserTagMap tags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    ParserTagMap tags;
    int32_t lod = 0;
};

struct ParserShader
{
    std::vector<ParserProperty> properties;
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    std::string name;
    std::string fallbackName;
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;
};

// The word a sub-program's name must contain to be kept for a renderer kind; null when every
// sub-program is kept (and for kind 5, which keeps only unnamed ones).
const char* GetPlatformWord(int32_t rendererKind);

// Null on a syntax error ("Parse error: syntax error" in errors), or when the text nests deeper
// than the parser takes ("Parse error: memory exhausted"). Other problems go into errors and the
// parse goes on; the builder checks the list.
std::unique_ptr<ParserShader> ParseShaderText(const char* text, size_t length, int32_t rendererKind, ShaderErrors& errors);

// The name of the shader being parsed, or of the last one: known as soon as it has been read,
// so a failed parse still names its shader.
const std::string& GetCurrentShaderName();
void SetCurrentShaderName(const std::string& name);

// 0 Vertex, 1 Normal, 2 Color, 3 TexCoord, 4 TexCoord1, 5 Tangent (any letter case); -1 otherwise.
int32_t GetShaderChannelFromName(const std::string& name);
}
