/*
 * Turns the device's fixed-function state into GLSL ES shaders and keeps the linked programs.
 * BuildFixedFunctionState reduces the device state to a small key; GetFixedFunctionProgramGLES20
 * looks it up and generates, compiles and links what is not there yet. Vertex and fragment shaders
 * are cached apart under shorter keys, so programs can share them. The generated text depends on
 * the key alone: a field that a generator reads must also be in that generator's cache key. The
 * caches hold GL names, so they have to be cleared along with their context.
 */
#include "Runtime/GfxDevice/opengles20/ShaderGeneratorGLES20.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
using CacheKey = std::vector<int32_t>;

// Shared front part of ProgramKey and VertexKey. A new field that changes the vertex text belongs
// here; without it two different shaders would share a cache entry.
void AppendVertexFields(const FixedFunctionStateGLES20& s, CacheKey& key)
{
    key.insert(key.end(), {s.lightingEnabled, s.specularEnabled, s.onlyDirectionalLights, s.lightCount,
                           s.useUniformInsteadOfVertexColor, s.useVertexColorAsAmbientAndDiffuse,
                           s.useVertexColorAsEmission, s.fogMode, s.texUnitCount});
}

// Joins what both shader keys distinguish, as one program stands for one pair of shaders. Two
// texture units give 9 + 2 * 4 + 2 = 19 numbers.
CacheKey ProgramKey(const FixedFunctionStateGLES20& s)
{
    CacheKey key;
    AppendVertexFields(s, key);
    for (int i = 0; i < s.texUnitCount; ++i)
        key.insert(key.end(), {s.texUnitCube[i], s.texUnitGen[i], static_cast<int32_t>(s.texUnitColorCombiner[i]),
                               static_cast<int32_t>(s.texUnitAlphaCombiner[i])});
    key.insert(key.end(), {s.reserved, s.alphaTest});
    return key;
}

// Leaves out the combiners and the alpha test, which the vertex text does not use, so materials
// that differ just there share a vertex shader.
CacheKey VertexKey(const FixedFunctionStateGLES20& s)
{
    CacheKey key;
    AppendVertexFields(s, key);
    for (int i = 0; i < s.texUnitCount; ++i)
        key.insert(key.end(), {s.texUnitCube[i], s.texUnitGen[i]});
    return key;
}

// Lighting is absent because the fragment shader sees its result only as v_color. The cube and
// texgen values stay, as they choose the sampler and varying types.
CacheKey FragmentKey(const FixedFunctionStateGLES20& s)
{
    CacheKey key = {s.fogMode, s.texUnitCount};
    for (int i = 0; i < s.texUnitCount; ++i)
        key.insert(key.end(), {s.texUnitCube[i], s.texUnitGen[i], static_cast<int32_t>(s.texUnitColorCombiner[i]),
                               static_cast<int32_t>(s.texUnitAlphaCombiner[i])});
    key.insert(key.end(), {s.reserved, s.alphaTest});
    return key;
}

// Owns the records. References handed to callers point at them and hold until
// ClearFixedFunctionCachesGLES20.
std::map<CacheKey, std::unique_ptr<FixedFunctionProgramGLES20>> s_Programs;
// The key of the last program handed out: draws of one material ask for it again and again.
FixedFunctionStateGLES20 s_LastState;
FixedFunctionProgramGLES20* s_LastProgram = nullptr;
std::map<CacheKey, GLuint> s_VertexShaders;
std::map<CacheKey, GLuint> s_FragmentShaders;

std::string Number(int value)
{
    return std::to_string(value);
}

const char* const kLightColor[4] = {"zentro_LightColor0", "zentro_LightColor1", "zentro_LightColor2",
                                    "zentro_LightColor3"};
const char* const kLightPosition[4] = {"zentro_LightPosition0", "zentro_LightPosition1", "zentro_LightPosition2",
                                       "zentro_LightPosition3"};
const char* const kLightSpotDirection[4] = {"glstate_light0_spotDirection", "glstate_light1_spotDirection",
                                   "glstate_light2_spotDirection", "glstate_light3_spotDirection"};
const char* const kLightAtten[4] = {"zentro_LightAtten0", "zentro_LightAtten1", "zentro_LightAtten2",
                                    "zentro_LightAtten3"};

std::string TextureMatrix(int unit)
{
    return "glstate_matrix_texture" + Number(unit);
}

// One argument: source byte fields, swizzle target 0 all, 1 colour, 2 alpha.
std::string Argument(int stage, int source, int operand, int target)
{
    // Operands 2 and 3 invert; 1 and 3 take alpha. Source 1 with operand 3 and target 1 gives
    // "(vec4(1.0) - texture).aaa", where the parentheses make the swizzle apply to the whole
    // difference.
    std::string text = "(";
    if (operand == 2 || operand == 3)
        text += "vec4(1.0) - ";
    switch (source)
    {
        case 0: text += "prev"; break;
        case 1: text += "texture"; break;
        case 2: text += "_glesTextureEnvColor" + Number(stage); break;
        case 3: text += "v_color"; break;
        default:
            console_printf("Error: Unsupported combiner source %d\n", source);
            text += "vec4(1.0)";
            break;
    }
    text += ")";
    const bool alpha = operand == 1 || operand == 3;
    switch (target)
    {
        case 0: text += alpha ? ".aaaa" : ".rgba"; break;
        case 1: text += alpha ? ".aaa" : ".rgb"; break;
        default: text += ".a"; break;
    }
    return text;
}
}

// This works only while the struct holds plain data: a member with its own constructor, such as a
// string, would be overwritten.
FixedFunctionStateGLES20::FixedFunctionStateGLES20()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// Folds states that need the same shaders into the same key, so that fewer programs are made. The
// light fields, for example, stay 0 while lighting is off, whatever lights are set.
FixedFunctionStateGLES20 BuildFixedFunctionState(const DeviceStateGLES20& state, int32_t fogMode)
{
    FixedFunctionStateGLES20 key;
    key.texUnitCount = state.textureCount;
    for (int i = 0; i < state.textureCount && i < kGLES20MaxTextureUnits; ++i)
    {
        const TextureUnitStateGLES20& unit = state.textures[i];
        key.texUnitColorCombiner[i] = static_cast<uint32_t>(unit.combColor);
        key.texUnitAlphaCombiner[i] = static_cast<uint32_t>(unit.combAlpha);
        key.texUnitCube[i] = unit.texDim == kTexDimCUBE ? 1 : 0;
        key.texUnitGen[i] = unit.texGen < 0 ? 0 : unit.texGen;
    }
    if (state.lighting)
    {
        key.lightingEnabled = 1;
        key.specularEnabled = state.separateSpecular ? 1 : 0;
        bool directional = true;
        for (int i = 0; i < state.vertexLightCount && i < kGLES20MaxLights; ++i)
            directional = directional && state.lightType[i] == kLightDirectional;
        key.onlyDirectionalLights = directional ? 1 : 0;
        const int count = state.vertexLightCount;
        // Once a light is not directional, the count rounds up to a multiple of four: 1 to 4
        // become 4 and share one shader. That shader evaluates the unused slots too, so their
        // uniforms must add no light. Directional counts stay exact.
        key.lightCount = static_cast<uint8_t>(directional ? count : (count + 3) / 4 * 4);
        switch (state.colorMaterial)
        {
            case kColorMatDisabled: break;
            case kColorMatEmission: key.useVertexColorAsEmission = 1; break;
            case kColorMatAmbientAndDiffuse: key.useVertexColorAsAmbientAndDiffuse = 1; break;
            default: ErrorString("Unsupported color material mode"); break;
        }
    }
    key.fogMode = static_cast<uint8_t>(fogMode > 0 ? fogMode : 0);
    const int32_t alpha = state.alphaTest;
    // These values reject no fragment, so they become 0, which keeps the test and its uniform out
    // of the shader.
    key.alphaTest = static_cast<uint8_t>(alpha == -1 || alpha == kFuncDisabled || alpha == kFuncAlways ? 0 : alpha);
    key.useUniformInsteadOfVertexColor = state.vertexDataHasColors ? 0 : 1;
    return key;
}

// Appends one GLSL assignment. From the top byte down, the combiner holds scale, first argument,
// operation and last argument; in an argument byte the low two bits are the source and the rest
// the operand. 0x02010100 with target 0 gives "color = (texture).rgba * (prev).rgba *
// float(2.0);".
void AddCombinerStatement(std::string& text, int stage, uint32_t combiner, int target)
{
    const int scale = static_cast<int>((combiner >> 24) & 0xFF);
    const int first = static_cast<int>((combiner >> 16) & 0xFF);
    int operation = static_cast<int>((combiner >> 8) & 0xFF);
    const int last = static_cast<int>(combiner & 0xFF);
    // A plain operation 5 carries no middle argument, so these defaults make the previous stage's
    // alpha its blend factor.
    int middleSource = 0, middleOperand = 1;
    // Bit 7 marks a three-argument form: bits 5 and 6 choose the function, the low five bits the
    // middle argument. 0xA5 gives source 1, operand 1 and operation 8, so first * texture alpha +
    // last. The "| 1" turns operand 0 into 1 and 2 into 3, the alpha variants.
    if ((operation & 0x80) != 0)
    {
        const int middle = operation & 0x1F;
        middleSource = middle & 3;
        middleOperand = ((middle >> 2) & 7) | 1;
        switch ((operation >> 5) & 3)
        {
            case 0: operation = 5; break;
            case 1: operation = 8; break;
            case 3: operation = 9; break;
            default:
                ErrorString("Combiner function not supported by OpenGLES, defaulting to LERP!");
                operation = 5;
                break;
        }
    }
    // Dot products fill all four components, so the colour pass is widened to target 0 and an
    // alpha pass emits nothing.
    if (operation == 6 || operation == 7)
    {
        if (target == 2)
            return;
        target = 0;
    }
    static const char* const kSuffix[3] = {"", ".rgb", ".a"};
    static const char* const kType[3] = {"vec4", "vec3", "float"};
    const std::string type = kType[target];
    auto arg = [&](int byte, int swizzle) { return Argument(stage, byte & 3, (byte >> 2) & 0x3F, swizzle); };
    const std::string a0 = arg(first, target);
    const std::string a1 = arg(last, target);
    const std::string a2 = Argument(stage, middleSource, middleOperand, target);
    std::string expression;
    switch (operation)
    {
        case 0: expression = a0; break;
        case 1: expression = a0 + " * " + a1; break;
        case 2: expression = "(" + a0 + " + " + a1 + ")"; break;
        case 3: expression = "(" + a0 + " + " + a1 + " - " + type + "(0.5))"; break;
        case 4: expression = "(" + a0 + " - " + a1 + ")"; break;
        // mix returns its second value at factor 1, so the arguments are swapped to give first *
        // factor + last * (1 - factor). Target 2 makes the factor a scalar, which fits vec4, vec3
        // and float alike.
        case 5: expression = "mix(" + a1 + ", " + a0 + ", " + Argument(stage, middleSource, middleOperand, 2) + ")"; break;
        // Subtracting 0.5 centres the inputs on zero and 4.0 restores the scale: two vectors of
        // (0.5, 0.5, 1.0) give 4 * 0.25 = 1. Operation 6 keeps the first argument's alpha; 7 puts
        // the dot product there as well.
        case 6:
            expression = "vec4(vec3(4.0 * dot(" + arg(first, 1) + " - vec3(0.5), " + arg(last, 1) +
                         " - vec3(0.5))), " + arg(first, 2) + ")";
            break;
        case 7:
            expression = "vec4(4.0 * dot(" + arg(first, 1) + " - vec3(0.5), " + arg(last, 1) + " - vec3(0.5)))";
            break;
        case 8: expression = "(" + a0 + " * " + a2 + " + " + a1 + ")"; break;
        case 9: expression = "(" + a0 + " * " + a2 + " - " + a1 + ")"; break;
        default:
            ErrorString("Error: Unsupported combiner operation " + Number(operation) + "\n");
            expression = type + "(1.0)";
            break;
    }
    text += "        color" + std::string(kSuffix[target]) + " = " + expression;
    if (scale != 1)
        text += " * float(" + Number(scale) + ".0)";
    text += ";\n";
}

// Emits declarations first, then the lighting helpers, then main. Varying names and types must
// match those of GenerateFixedFunctionFragmentShader, or the program does not link.
std::string GenerateFixedFunctionVertexShader(const FixedFunctionStateGLES20& s)
{
    // One flag decides both the modelview uniform and the eyePosition variable in main. A new use
    // of eyePosition must be added to this condition, or the shader will not compile.
    bool eyePosition = (s.lightingEnabled && s.lightCount > 0 && !s.onlyDirectionalLights) || s.fogMode > 0;
    for (int i = 0; i < s.texUnitCount; ++i)
        eyePosition = eyePosition || s.texUnitGen[i] == kTexGenCubeReflect;
    std::string t;
    t += "uniform highp mat4 glstate_matrix_mvp;\n";
    if (eyePosition)
        t += "uniform highp mat4 glstate_matrix_modelview0;\n";
    t += "attribute highp vec4 _glesVertex;\n";
    t += "attribute mediump vec3 _glesNormal;\n";
    t += s.useUniformInsteadOfVertexColor ? "uniform lowp vec4 _glesFFColor;\n" : "attribute lowp vec4 _glesColor;\n";
    t += "varying lowp vec4 v_color;\n";
    if (s.fogMode > 0)
        t += "uniform highp vec4 _glesFogParams;\nvarying lowp float _glesFogFactor;\n";
    for (int i = 0; i < s.texUnitCount; ++i)
    {
        const std::string n = Number(i);
        t += "attribute highp vec4 _glesMultiTexCoord" + n + ";\n";
        // Object texgen passes all four components so that the division by w happens per fragment;
        // plain coordinates are divided per vertex and need two. The fragment generator repeats
        // these tests in the same order.
        if (s.texUnitCube[i])
            t += "varying highp vec3 v_texCoord" + n + ";\n";
        else if (s.texUnitGen[i] == kTexGenObject)
            t += "varying highp vec4 v_texGenObjCoord" + n + ";\n";
        else
            t += "varying highp vec2 v_texCoord" + n + ";\n";
        t += "uniform highp mat4 " + TextureMatrix(i) + ";\n";
    }
    // These are pieces of GLSL, not values: the choice between vertex colour and material is made
    // while generating, so the shader has no branch for it. The lighting helpers take vertexColor
    // as a parameter because this text may name it.
    const std::string D = s.useVertexColorAsAmbientAndDiffuse ? "vertexColor" : "_glesFrontMaterial.diffuse";
    const std::string A = s.useVertexColorAsAmbientAndDiffuse ? "vertexColor" : "_glesFrontMaterial.ambient";
    const std::string E = s.useVertexColorAsEmission ? "vertexColor" : "_glesFrontMaterial.emission";
    if (s.lightingEnabled)
    {
        t += "struct LightModelParameters {\n    vec4 ambient;\n};\n";
        t += "struct MaterialParameters {\n    vec4 emission;\n    vec4 ambient;\n    vec4 diffuse;\n"
             "    vec4 specular;\n    float shininess;\n};\n";
        t += "uniform LightModelParameters _glesLightModel;\n";
        t += "uniform MaterialParameters _glesFrontMaterial;\n";
        if (s.lightCount > 0)
        {
            t += "struct LightSourceParameters {\n    vec4 diffuse;\n    vec4 position;\n    vec3 spotDirection;\n"
                 "    vec4 atten;\n};\n";
            t += "uniform vec4 glstate_lightmodel_ambient;\n";
            for (int l = 0; l < 4; ++l)
                for (const char* const* names : {kLightColor, kLightPosition, kLightSpotDirection, kLightAtten})
                    t += std::string("uniform vec4 ") + names[l] + ";\n";
            t += "uniform mat3 _glesNormalMatrix;\n";
            // Works on homogeneous points. With both w at 1 it is to - from; a light with w 0
            // gives its own xyz scaled by from.w, so a directional light can go through
            // computeSpotLight beside positional ones.
            t += "\nvec3 direction (vec4 from, vec4 to)\n{\n    return (to.xyz * from.w - from.xyz * to.w);\n}\n";
            t += "\nvec3 computeLighting(LightSourceParameters light, vec3 dirToLight, vec3 eyeNormal, vec4 "
                 "vertexColor)\n{\n    float NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n";
            t += "    vec3 color = NdotL * " + D + ".rgb * light.diffuse.rgb;\n";
            // The highlight takes (0, 0, 1) as the direction to the viewer for each vertex, so it
            // needs no eye position. The NdotL test keeps it off surfaces that face away from the
            // light.
            if (s.specularEnabled)
                t += "    if (NdotL > 0.0)\n    {\n        vec3 h = normalize(dirToLight + vec3(0.0, 0.0, 1.0));\n"
                     "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"
                     "        color += pow(HdotN, _glesFrontMaterial.shininess) * _glesFrontMaterial.specular.rgb * "
                     "light.diffuse.rgb;\n    }\n";
            t += "    return color;\n}\n";
            // The position is used as a direction without normalizing, so its xyz has to arrive
            // with unit length.
            t += "\nvec3 computeDirLight(LightSourceParameters light, vec3 eyeNormal, vec4 vertexColor)\n{\n"
                 "    vec3 dirToLight = light.position.xyz;\n"
                 "    return clamp(computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
            // An atten.z of 0.25 at distance 2 gives 1 / (1 + 0.25 * 4) = 0.5. With atten.x 0.5
            // and atten.y 4 the cone factor is 0 at a cosine of 0.5 and 1 from 0.75; x -1 and y 1
            // switch the cone off. spotDirection is compared with the direction to the light, so
            // it has to point against the beam.
            t += "\nvec3 computeSpotLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 "
                 "vertexColor)\n{\n    vec3 dirToLight = direction(eyePosition, light.position);\n"
                 "    float distSqr = dot(dirToLight, dirToLight);\n"
                 "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
                 "    dirToLight *= inversesqrt(distSqr);\n"
                 "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n"
                 "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n"
                 "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n"
                 "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, "
                 "1.0);\n}\n";
        }
    }
    t += "\nvoid main()\n{\n    gl_Position = glstate_matrix_mvp * _glesVertex;\n";
    t += s.useUniformInsteadOfVertexColor ? "    vec4 vertexColor = _glesFFColor;\n"
                                          : "    vec4 vertexColor = _glesColor;\n";
    if (eyePosition)
        t += "    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n";
    for (int i = 0; i < s.texUnitCount; ++i)
    {
        const std::string n = Number(i);
        const std::string M = TextureMatrix(i);
        if (s.texUnitCube[i])
        {
            t += "    v_texCoord" + n + " = vec3(" + M + " * _glesMultiTexCoord" + n + ");\n";
            // The transformed coordinate serves as the normal and is replaced by the eye-space
            // position reflected about it. The inner braces let several units each declare their
            // own n.
            if (s.texUnitGen[i] == kTexGenCubeReflect)
                t += "{\n    vec3 n = v_texCoord" + n + ".xyz;\n    v_texCoord" + n +
                     " = reflect(eyePosition.xyz * eyePosition.w, n);\n}\n";
        }
        else if (s.texUnitGen[i] == kTexGenObject)
        {
            t += "    v_texGenObjCoord" + n + " = (" + M + " * _glesMultiTexCoord" + n + ").xyzw;\n";
        }
        else
        {
            t += "    vec4 tmpTexCoord" + n + " = (" + M + " * _glesMultiTexCoord" + n + ").xyzw;\n";
            t += "    v_texCoord" + n + " = tmpTexCoord" + n + ".xy / tmpTexCoord" + n + ".w;\n";
        }
    }
    // Factor 1 means no fog, 0 full fog. Mode 1 is linear: z -0.1 and w 2 give 1 at distance 10,
    // 0.5 at 15 and 0 at 20. Mode 2 halves the factor every 1 / y units; mode 3 squares the scaled
    // distance first.
    if (s.fogMode >= 1 && s.fogMode <= 3)
    {
        t += "\tfloat fogFragCoord = length(eyePosition.xyz);\n";
        if (s.fogMode == 1)
            t += "\t_glesFogFactor = clamp(_glesFogParams.z * fogFragCoord + _glesFogParams.w, 0.0, 1.0);\n";
        else if (s.fogMode == 2)
            t += "\tfloat _fogArg = _glesFogParams.y * fogFragCoord;\n"
                 "\t_glesFogFactor = clamp(exp2(-_fogArg), 0.0, 1.0);\n";
        else
            t += "\tfloat _fogArg = _glesFogParams.x * fogFragCoord;\n"
                 "\t_glesFogFactor = clamp(exp2(-_fogArg*_fogArg), 0.0, 1.0);\n";
    }
    if (s.lightingEnabled)
    {
        t += "    vec3 color        = " + E + ".rgb + " + A + ".rgb * _glesLightModel.ambient.rgb;\n";
        if (s.lightCount > 0)
        {
            t += "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n";
            // Stops at 4, the number of light uniform sets declared, even when rounding has made
            // lightCount 8.
            for (int k = 0; k < s.lightCount && k < 4; ++k)
            {
                const std::string n = Number(k);
                t += "    LightSourceParameters light" + n + ";\n";
                t += "    light" + n + ".diffuse = " + kLightColor[k] + ";\n";
                t += "    light" + n + ".position = " + kLightPosition[k] + ";\n";
                t += "    light" + n + ".spotDirection = " + kLightSpotDirection[k] + ".xyz;\n";
                t += "    light" + n + ".atten = " + kLightAtten[k] + ";\n";
                t += s.onlyDirectionalLights ? "    color += computeDirLight(light" + n + ", eyeNormal, vertexColor);\n"
                                             : "    color += computeSpotLight(light" + n +
                                                   ", eyePosition, eyeNormal, vertexColor);\n";
            }
        }
        // Alpha comes from the diffuse source alone; the lights add to rgb only.
        t += "    float alpha = " + D + ".a;\n";
        t += "    v_color = vec4(color, alpha);\n";
    }
    else
    {
        t += "    v_color = vertexColor;\n";
    }
    t += "}\n";
    return t;
}

// GLSL ES fragment shaders have no default float precision, so each float declaration written here
// carries its own qualifier. The colour runs from v_color through the combiners, then fog; the
// alpha test comes last.
std::string GenerateFixedFunctionFragmentShader(const FixedFunctionStateGLES20& s)
{
    const bool alphaTested = s.alphaTest != 0;
    std::string t = "varying lowp vec4 v_color;\n";
    if (alphaTested)
        t += "uniform lowp float _glesAlphaTestReference;\n";
    if (s.fogMode > 0)
        t += "uniform lowp vec4 _glesFogColor;\nvarying lowp float _glesFogFactor;\n";
    for (int i = 0; i < s.texUnitCount; ++i)
    {
        const std::string n = Number(i);
        if (s.texUnitCube[i])
            t += "varying highp vec3 v_texCoord" + n + ";\n";
        else if (s.texUnitGen[i] == kTexGenObject)
            t += "varying highp vec4 v_texGenObjCoord" + n + ";\n";
        else
            t += "varying highp vec2 v_texCoord" + n + ";\n";
        t += (s.texUnitCube[i] ? "uniform samplerCube u_sampler" : "uniform sampler2D u_sampler") + n + ";\n";
        t += "uniform mediump vec4 _glesTextureEnvColor" + n + ";\n";
    }
    t += "\nvoid main()\n{\n    lowp vec4 color = v_color;\n";
    // Makes v_texCoord a local for object texgen, so that the combiner loop below can use the same
    // name for each kind of unit.
    for (int i = 0; i < s.texUnitCount; ++i)
        if (!s.texUnitCube[i] && s.texUnitGen[i] == kTexGenObject)
        {
            const std::string n = Number(i);
            t += "\thighp vec2 v_texCoord" + n + " = v_texGenObjCoord" + n + ".xy / v_texGenObjCoord" + n + ".w;\n";
        }
    for (int i = 0; i < s.texUnitCount; ++i)
    {
        const std::string n = Number(i);
        t += "    {\n        /* Combiner " + n + " */\n";
        t += std::string("        lowp vec4 texture = ") + (s.texUnitCube[i] ? "textureCube" : "texture2D") +
             "(u_sampler" + n + ", v_texCoord" + n + ");\n";
        // The copy is needed: with split combiners the colour statement changes color before the
        // alpha statement runs, and both must see the previous stage's value.
        t += std::string("        lowp vec4 prev = ") + (i == 0 ? "v_color" : "color") + ";\n";
        if (s.texUnitColorCombiner[i] != s.texUnitAlphaCombiner[i])
        {
            AddCombinerStatement(t, i, s.texUnitColorCombiner[i], 1);
            AddCombinerStatement(t, i, s.texUnitAlphaCombiner[i], 2);
        }
        else
        {
            AddCombinerStatement(t, i, s.texUnitColorCombiner[i], 0);
        }
        t += "    }\n";
    }
    t += s.fogMode > 0 ? "    gl_FragColor = vec4 (mix(_glesFogColor.rgb, color.rgb, _glesFogFactor), color.a);\n"
                       : "    gl_FragColor = color;\n";
    if (alphaTested)
    {
        // "Never" passes nothing: every fragment is discarded.
        static const char* const kFail[8] = {nullptr, nullptr, ">=", "!=", ">", "<=", "==", "<"};
        // The table holds the opposite of each comparison, since the shader discards what fails.
        // Value 7 emits "<" and so keeps alpha at or above the reference. Null entries and other
        // values from 8 up emit no test.
        if (s.alphaTest == kFuncNever)
            t += "    discard;\n";
        else if (s.alphaTest < 8 && kFail[s.alphaTest] != nullptr)
            t += std::string("    if (color.a ") + kFail[s.alphaTest] + "_glesAlphaTestReference)\n        discard;\n";
    }
    t += "}\n";
    return t;
}

// Looks in the cheapest place first: the last key, then the program map, then the shader caches,
// generating what is missing. A miss makes GL calls and so needs a current context.
FixedFunctionProgramGLES20& GetFixedFunctionProgramGLES20(const FixedFunctionStateGLES20& state,
                                                          GfxDeviceGLES20& device)
{
    // Keys start from all bytes zero (padding included), so equal keys compare equal bytewise.
    if (s_LastProgram != nullptr && std::memcmp(&state, &s_LastState, sizeof(state)) == 0)
        return *s_LastProgram;
    const CacheKey programKey = ProgramKey(state);
    auto found = s_Programs.find(programKey);
    if (found != s_Programs.end())
    {
        s_LastState = state;
        s_LastProgram = found->second.get();
        return *found->second;
    }
    // Serves both shader stages. The text comes as a function so that it is built only on a miss.
    auto shader = [](std::map<CacheKey, GLuint>& cache, const CacheKey& key, GLenum type, auto generate) {
        auto cached = cache.find(key);
        if (cached != cache.end())
            return cached->second;
        const GLuint name = GLES2.CreateShader(type);
        CompileGLSLShader(name, generate());
        cache.emplace(key, name);
        return name;
    };
    auto record = std::make_unique<FixedFunctionProgramGLES20>();
    // The caches keep ownership of the shader names, since another program may use the same one.
    record->vertexShader = shader(s_VertexShaders, VertexKey(state), GL_VERTEX_SHADER,
                                  [&] { return GenerateFixedFunctionVertexShader(state); });
    record->fragmentShader = shader(s_FragmentShaders, FragmentKey(state), GL_FRAGMENT_SHADER,
                                    [&] { return GenerateFixedFunctionFragmentShader(state); });
    LinkFixedFunctionProgram(*record, device);
    FixedFunctionProgramGLES20& made = *s_Programs.emplace(programKey, std::move(record)).first->second;
    s_LastState = state;
    s_LastProgram = &made;
    return made;
}

// Without loaded GL functions the names are dropped undeleted, but the maps are emptied in either
// case.
void ClearFixedFunctionCachesGLES20()
{
    if (GLES2.IsLoaded())
    {
        for (auto& [key, program] : s_Programs)
            if (program->program != 0)
                GLES2.DeleteProgram(program->program);
        for (auto& [key, shader] : s_VertexShaders)
            GLES2.DeleteShader(shader);
        for (auto& [key, shader] : s_FragmentShaders)
            GLES2.DeleteShader(shader);
    }
    s_Programs.clear();
    // Pointed into the map just cleared; left set, the next request with the same key would return
    // a freed record.
    s_LastProgram = nullptr;
    s_VertexShaders.clear();
    s_FragmentShaders.clear();
}

void GetFixedFunctionCacheSizesGLES20(size_t& programs, size_t& vertexShaders, size_t& fragmentShaders)
{
    programs = s_Programs.size();
    vertexShaders = s_VertexShaders.size();
    fragmentShaders = s_FragmentShaders.size();
}
