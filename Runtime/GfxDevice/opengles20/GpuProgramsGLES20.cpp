/*
 * Turns GLSL text into linked GL programs and feeds their uniforms for a draw. The text is split
 * into a vertex and a fragment source, compiled and linked with fixed attribute slots, and the
 * active uniforms are registered under their engine names; applying the program resolves those
 * names against a property sheet and sends the values. Fog variants are patched from the stored
 * source of variant 0 and built when a draw first needs them. A cache per program remembers what
 * was sent, so an unchanged value costs no GL call. The generated fixed-function programs share
 * the attribute slots, the aliases and the sending code.
 */
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Utilities/GLSLUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Ties an attribute name in the vertex source to its GL slot, to the channel that feeds it and to
// its target in the channel bindings. For the texture coordinates the target is the slot plus 2,
// which the tangent search in BindAttributes relies on.
struct AttributeEntry
{
    const char* name;
    int32_t location; // -1: none
    const char* channelName;
    int32_t target;
};

const AttributeEntry kAttributes[] = {
    {"_glesVertex", 0, "Vertex", 1},
    {"_glesColor", 1, "Color", 2},
    {"_glesNormal", 2, "Normal", 3},
    {"_gles_unused__", -1, "", 4},
    {"_glesMultiTexCoord0", 3, "TexCoord", 5},
    {"_glesMultiTexCoord1", 4, "TexCoord1", 6},
    {"_glesMultiTexCoord2", 5, "TexCoord2", 7},
    {"_glesMultiTexCoord3", 6, "TexCoord3", 8},
    {"_glesMultiTexCoord4", 7, "TexCoord4", 9},
    {"_glesMultiTexCoord5", 8, "TexCoord5", 10},
    {"_glesMultiTexCoord6", 9, "TexCoord6", 11},
    {"_glesMultiTexCoord7", 10, "TexCoord7", 12},
};

// The shader-language channel of a channel name; -1 for a name that is none.
int32_t ShaderChannelFromName(const char* name)
{
    // The index is the channel number returned, so the order has to match the channel constants;
    // it differs from the attribute table, where Color precedes Normal. TexCoord2 to TexCoord7 are
    // absent, so those attributes get a slot but no channel.
    static const char* const kNames[kShaderChannelCount] = {"Vertex", "Normal", "Color", "TexCoord", "TexCoord1",
                                                            "Tangent"};
    for (int32_t i = 0; i < kShaderChannelCount; ++i)
        if (std::strcmp(name, kNames[i]) == 0)
            return i;
    return -1;
}

std::vector<GLSLBuiltinAlias> BuildAliases()
{
    std::vector<GLSLBuiltinAlias> table = {
        {"gl_ProjectionMatrix", "glstate_matrix_projection", 2},
        {"_glesNormalMatrix", "_glesNormalMatrix", 3},
        {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp", 2},
        {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0", 2},
        {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0", 2},
        {"gl_ModelViewMatrix", "glstate_matrix_modelview0", 2},
    };
    static const char* const kTextureMatrices[8][2] = {
        {"gl_TextureMatrix0", "glstate_matrix_texture0"}, {"gl_TextureMatrix1", "glstate_matrix_texture1"},
        {"gl_TextureMatrix2", "glstate_matrix_texture2"}, {"gl_TextureMatrix3", "glstate_matrix_texture3"},
        {"gl_TextureMatrix4", "glstate_matrix_texture4"}, {"gl_TextureMatrix5", "glstate_matrix_texture5"},
        {"gl_TextureMatrix6", "glstate_matrix_texture6"}, {"gl_TextureMatrix7", "glstate_matrix_texture7"}};
    for (const auto& names : kTextureMatrices)
        table.push_back({names[0], names[1], 2});
    table.push_back({"_glesAlphaTestReference", "_glesAlphaTestReference", 0});
    // Only lights 0 to 3 have aliases; a uniform named _glesLightSource[4].diffuse would keep its
    // own spelling.
    static const char* const kLights[4][4][2] = {
        {{"_glesLightSource[0].diffuse", "zentro_LightColor0"}, {"_glesLightSource[1].diffuse", "zentro_LightColor1"},
         {"_glesLightSource[2].diffuse", "zentro_LightColor2"}, {"_glesLightSource[3].diffuse", "zentro_LightColor3"}},
        {{"_glesLightSource[0].position", "zentro_LightPosition0"},
         {"_glesLightSource[1].position", "zentro_LightPosition1"},
         {"_glesLightSource[2].position", "zentro_LightPosition2"},
         {"_glesLightSource[3].position", "zentro_LightPosition3"}},
        {{"_glesLightSource[0].spotDirection", "glstate_light0_spotDirection"},
         {"_glesLightSource[1].spotDirection", "glstate_light1_spotDirection"},
         {"_glesLightSource[2].spotDirection", "glstate_light2_spotDirection"},
         {"_glesLightSource[3].spotDirection", "glstate_light3_spotDirection"}},
        {{"_glesLightSource[0].atten", "zentro_LightAtten0"}, {"_glesLightSource[1].atten", "zentro_LightAtten1"},
         {"_glesLightSource[2].atten", "zentro_LightAtten2"}, {"_glesLightSource[3].atten", "zentro_LightAtten3"}},
    };
    for (const auto& family : kLights)
        for (const auto& names : family)
            table.push_back({names[0], names[1], 1});
    table.push_back({"_glesLightModel.ambient", "glstate_lightmodel_ambient", 1});
    for (const char* name : {"_glesFrontMaterial.emission", "_glesFrontMaterial.ambient", "_glesFrontMaterial.diffuse",
                             "_glesFrontMaterial.specular"})
        table.push_back({name, name, 1});
    table.push_back({"_glesFrontMaterial.shininess", "_glesFrontMaterial.shininess", 0});
    for (const char* name : {"_glesFogColor", "_glesFogParams", "_glesFFColor", "_glesTextureEnvColor0",
                             "_glesTextureEnvColor1", "_glesTextureEnvColor2", "_glesTextureEnvColor3",
                             "_glesTextureEnvColor4", "_glesTextureEnvColor5", "_glesTextureEnvColor6",
                             "_glesTextureEnvColor7"})
        table.push_back({name, name, 1});
    return table;
}

// The table is built on first use and never changed afterwards, so the entry pointers
// FindGLSLBuiltinAlias hands out stay valid.
const std::vector<GLSLBuiltinAlias>& Aliases()
{
    static const std::vector<GLSLBuiltinAlias> table = BuildAliases();
    return table;
}

// Matches do not overlap, since the search resumes after the whole word. The word must not be
// empty, or the search would never advance.
int CountOccurrences(const std::string& text, const char* word)
{
    int count = 0;
    const size_t length = std::strlen(word);
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + length))
        ++count;
    return count;
}

// Four characters are the minimum, so a bare "[0]" with no name before it does not count.
bool EndsWithFirstElement(const std::string& name)
{
    return name.size() >= 4 && name.compare(name.size() - 3, 3, "[0]") == 0;
}

// Compile and link failures do not reach the error argument. They are printed to the console, and
// the program comes back marked as not supported.
GpuProgram* MakeGLES20Program(ShaderLang::SubProgram* subProgram, const char* source, ShaderErrors&)
{
    return new GlslGpuProgramGLES20(source, subProgram);
}

// Null when there is no device or it belongs to another renderer. The renderer test is what makes
// the downcast valid.
GfxDeviceGLES20* CurrentDevice()
{
    GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20 ? static_cast<GfxDeviceGLES20*>(device)
                                                                                 : nullptr;
}
}

// Cuts the first "#ifdef" block of the stage out of the text, tracking nested conditionals by
// depth. The section receives the body and the remainder the text around it. Without such a block,
// or without its closing "#endif", the section stays empty and the remainder is the whole text.
void ExtractGLSLStageSection(const std::string& text, const char* stage, std::string& section,
                             std::string& remainder)
{
    section.clear();
    remainder = text;
    const std::string opener = std::string("#ifdef ") + stage;
    const size_t open = text.find(opener);
    if (open == std::string::npos)
        return;
    const size_t start = open + opener.size();
    size_t scan = start;
    int depth = 1;
    for (;;)
    {
        const size_t end = text.find("#endif", scan);
        if (end == std::string::npos)
            return;
        const size_t nested = text.find("#if", scan);
        if (nested != std::string::npos && nested < end)
        {
            // "#if" also matches "#ifdef" and "#ifndef", so each of them opens a level. With one
            // conditional nested in the block, depth goes from 1 to 2, the first "#endif" brings
            // it back to 1 and the second to 0, which ends the section there. Scanning resumes one
            // character on so that the same directive is not counted twice.
            ++depth;
            scan = nested + 1;
            continue;
        }
        if (--depth == 0)
        {
            section = text.substr(start, end - start);
            // "#endif" and one character after it are dropped; a text that ends sooner stops there.
            const size_t rest = end + 7 < text.size() ? end + 7 : text.size();
            remainder = text.substr(0, open) + text.substr(rest);
            return;
        }
        scan = end + 1;
    }
}

// Text outside both blocks is shared and goes in front of each stage's own part, even where it
// stood behind the blocks. The fragment block is searched for in what the vertex extraction left,
// so neither stage sees the other's code.
void SplitGLSLProgramText(const std::string& text, std::string& vertexSource, std::string& fragmentSource)
{
    std::string vertex, fragment, afterVertex, remainder;
    ExtractGLSLStageSection(text, "VERTEX", vertex, afterVertex);
    ExtractGLSLStageSection(afterVertex, "FRAGMENT", fragment, remainder);
    vertexSource = remainder + vertex;
    fragmentSource = remainder + fragment;
}

void PrintGLSLLog(GLuint object, GLSLObjectKind kind, const std::string* source)
{
    char log[4096];
    GLsizei length = 0;
    switch (kind)
    {
        case GLSLObjectKind::kShader:
            GLES2.GetShaderInfoLog(object, sizeof(log), &length, log);
            break;
        case GLSLObjectKind::kProgram:
            GLES2.GetProgramInfoLog(object, sizeof(log), &length, log);
            break;
        default:
            ErrorString("Unknown error type");
            return;
    }
    if (length <= 0)
        return;
    // The clamp keeps the terminator inside the buffer, at index 4095 at the furthest.
    log[length < static_cast<GLsizei>(sizeof(log)) ? length : sizeof(log) - 1] = '\0';
    if (source != nullptr)
    {
        console_printf("-------- GLSL source: \n");
        PrintLinesToConsole(source->c_str());
    }
    console_printf("-------- GLSL error: %s\n\n", log);
}

bool CompileGLSLShader(GLuint shader, const std::string& text)
{
    const char* source = text.c_str();
    GLES2.ShaderSource(shader, 1, &source, nullptr);
    GLES2.CompileShader(shader);
    GLint compiled = 0;
    GLES2.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == 0)
        PrintGLSLLog(shader, GLSLObjectKind::kShader, &text);
    return compiled != 0;
}

// Either spelling finds the entry, so a shader may use the GLSL name or the engine name. Null
// means the name is no built-in, and callers then keep it as it stands.
const GLSLBuiltinAlias* FindGLSLBuiltinAlias(const char* name)
{
    for (const GLSLBuiltinAlias& alias : Aliases())
        if (std::strcmp(alias.glslName, name) == 0 || std::strcmp(alias.engineName, name) == 0)
            return &alias;
    return nullptr;
}

// Fills the parameter table from the program's active uniforms and returns the number of samplers.
// The program is made current first because Uniform1i, which assigns the sampler units, acts on
// the current program.
int RegisterGLSLUniforms(GLuint program, GpuProgramParameters& params, GfxDeviceGLES20& device)
{
    device.UseProgram(program);
    GLint count = 0;
    GLES2.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    int textures = 0;
    for (GLint u = 0; u < count; ++u)
    {
        char buffer[1024];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        GLES2.GetActiveUniform(program, static_cast<GLuint>(u), sizeof(buffer), &length, &size, &type, buffer);
        const std::string own(buffer, static_cast<size_t>(length > 0 ? length : 0));
        // The fog uniforms stay out of the table: Build looks up their locations, and
        // ApplyGpuProgram sends them from the device's fog state instead of the property sheet.
        if (own == "_zentro_FogParams" || own == "_zentro_FogColor")
            continue;
        const GLSLBuiltinAlias* alias = FindGLSLBuiltinAlias(own.c_str());
        std::string name = alias != nullptr ? alias->engineName : own;
        // The gl_ prefix is reserved for GLSL's own built-ins, which have no location a value
        // could be sent to.
        if (own.compare(0, 3, "gl_") == 0)
            continue;
        const bool firstElement = EndsWithFirstElement(own);
        // Either sign is enough: the size catches an array reported without the suffix, and the
        // suffix catches an array of one element.
        const bool isArray = size >= 2 || firstElement;
        // Elements 0 to 98 of a longer array are still registered; the rest get no parameter.
        if (size > 99)
        {
            ErrorString("GLSL: array sizes larger than 99 not supported");
            size = 99;
        }
        // Two names are kept apart from here on: ownBase, in the shader's spelling, builds the
        // location queries, while name is what gets registered.
        std::string ownBase = own;
        if (firstElement)
        {
            ownBase = own.substr(0, own.size() - 3);
            if (EndsWithFirstElement(name))
                name = name.substr(0, name.size() - 3);
        }
        const GLint location = GLES2.GetUniformLocation(program, own.c_str());
        int columns = 0, rows = 0;
        switch (type)
        {
            case GL_FLOAT: columns = 1; rows = 1; break;
            case GL_FLOAT_VEC2: columns = 2; rows = 1; break;
            case GL_FLOAT_VEC3: columns = 3; rows = 1; break;
            case GL_FLOAT_VEC4: columns = 4; rows = 1; break;
            case GL_FLOAT_MAT3: columns = 3; rows = 3; break;
            case GL_FLOAT_MAT4: columns = 4; rows = 4; break;
            case GL_SAMPLER_2D:
            case GL_SAMPLER_CUBE:
                // Samplers take units 0, 1, 2 and so on in the order they are met. ApplyGpuProgram
                // binds texture parameter i to unit i, so the order of the table and this
                // numbering must stay in step.
                GLES2.Uniform1i(location, textures);
                params.AddTextureParam(location, name.c_str(), type == GL_SAMPLER_2D ? kTexDim2D : kTexDimCUBE);
                ++textures;
                continue;
            // Integer, boolean and 2x2 matrix uniforms end here; they are not registered, so the
            // draw sends them nothing.
            default:
                continue;
        }
        auto add = [&](const std::string& registered, GLint at) {
            if (rows == 1)
                params.AddValueParam(registered.c_str(), at, columns);
            else
                params.AddMatrixParam(registered.c_str(), at, rows, columns);
        };
        // An array of one element is registered with a 0 after its name, the way the first element
        // of a longer array is.
        if (!isArray || size < 2)
        {
            add(firstElement ? name + "0" : name, location);
            continue;
        }
        // Each element becomes a parameter of its own. "_Weights[0]" with size 3 is registered as
        // _Weights0, _Weights1 and _Weights2, with the locations of _Weights[0], _Weights[1] and
        // _Weights[2].
        for (GLint i = 0; i < size; ++i)
        {
            const std::string element = ownBase + "[" + std::to_string(i) + "]";
            add(name + std::to_string(i), GLES2.GetUniformLocation(program, element.c_str()));
        }
    }
    return textures;
}

namespace
{
// Bumped by InvalidateUniformCachesGLES20; a cache filled in an older epoch holds nothing.
uint32_t s_UniformEpoch = 1;

// The cache compares and stores bit patterns (a -0 is not a 0 here). Vectors and 4x4 matrices,
// nearly every uniform a draw sends, get fixed sizes the compiler does in line; a variable size
// is a library call each time.
bool SameFloats(const float* a, const float* b, int count)
{
    switch (count)
    {
        case 4: return std::memcmp(a, b, sizeof(float) * 4) == 0;
        case 16: return std::memcmp(a, b, sizeof(float) * 16) == 0;
        default: return std::memcmp(a, b, sizeof(float) * static_cast<size_t>(count)) == 0;
    }
}

void CopyFloats(float* to, const float* from, int count)
{
    switch (count)
    {
        case 4: std::memcpy(to, from, sizeof(float) * 4); break;
        case 16: std::memcpy(to, from, sizeof(float) * 16); break;
        default: std::memcpy(to, from, sizeof(float) * static_cast<size_t>(count)); break;
    }
}
}

// True means the caller must make the GL call. The values are recorded as sent at that moment, so
// a caller that gets true and does not send would leave the cache wrong.
bool UniformCacheGLES20::Update(GLint location, const float* values, int count)
{
    // Locations and counts the slots cannot hold bypass the cache and are sent each time. That
    // includes location -1, which GL ignores.
    if (location < 0 || location >= kMaxCachedLocation || count <= 0 || count > 16)
        return true;
    const size_t index = static_cast<size_t>(location);
    if (m_Epoch != s_UniformEpoch || index >= m_Slots.size())
        PrepareSlot(index);
    Slot& slot = m_Slots[index];
    // A fresh slot has count 0, which no valid count equals, so the first value for a location is
    // sent even when it is all zeros.
    if (slot.count == count && SameFloats(slot.values, values, count))
        return false;
    CopyFloats(slot.values, values, count);
    slot.count = static_cast<uint8_t>(count);
    return true;
}

// Brings the cache to the current epoch before growing it, so slots from an older epoch are
// dropped together rather than one by one. Location 5 in an empty cache makes six slots, of which
// the first five are still unset.
void UniformCacheGLES20::PrepareSlot(size_t index)
{
    if (m_Epoch != s_UniformEpoch)
    {
        m_Slots.clear();
        m_Epoch = s_UniformEpoch;
    }
    if (index >= m_Slots.size())
        m_Slots.resize(index + 1, Slot{{}, 0});
}

// The epoch can stay as it is: with no slots left, the index test in Update leads back to
// PrepareSlot.
void UniformCacheGLES20::Clear()
{
    m_Slots.clear();
}

// One increment reaches all the caches without a list of them. Each notices the difference at its
// next Update and empties itself.
void InvalidateUniformCachesGLES20()
{
    ++s_UniformEpoch;
}

// The program that owns the cache and the location must be current. A null cache sends
// unconditionally. A column count outside 1 to 3 is sent as four floats, so the values must then
// hold four.
void SendUniformVectorGLES20(UniformCacheGLES20* cache, GLint location, int cols, const float* values)
{
    const int count = cols >= 1 && cols <= 3 ? cols : 4;
    if (cache != nullptr && !cache->Update(location, values, count))
        return;
    switch (count)
    {
        case 1: GLES2.Uniform1fv(location, 1, values); break;
        case 2: GLES2.Uniform2fv(location, 1, values); break;
        case 3: GLES2.Uniform3fv(location, 1, values); break;
        default: GLES2.Uniform4fv(location, 1, values); break;
    }
}

// ES 2.0 accepts only GL_FALSE for the transpose argument, so the sixteen values must already be
// in column order.
void SendUniformMatrix4GLES20(UniformCacheGLES20* cache, GLint location, const float* values)
{
    if (cache == nullptr || cache->Update(location, values, 16))
        GLES2.UniformMatrix4fv(location, 1, GL_FALSE, values);
}

void SendUniformMatrix3GLES20(UniformCacheGLES20* cache, GLint location, const float* values)
{
    if (cache == nullptr || cache->Update(location, values, 9))
        GLES2.UniformMatrix3fv(location, 1, GL_FALSE, values);
}

// Resolves each registered name against the sheet and sends the result to the current program. The
// cache has to be the one of that program, since its slots are indexed by the program's own
// locations.
void SendGLSLValueParameters(GpuProgramParameters& params, const ShaderLang::PropertySheet* sheet,
                             UniformCacheGLES20* cache)
{
    for (const GpuProgramParameters::ValueParameter& param : params.GetValueParams())
    {
        if (param.rows == 1)
        {
            const Vector4f value = ShaderLang::ResolveVector(sheet, param.nameID);
            SendUniformVectorGLES20(cache, param.index, param.cols, &value.x);
            continue;
        }
        const Matrix4x4f matrix = ShaderLang::ResolveMatrix(sheet, param.nameID);
        if (param.rows == 3)
        {
            // Takes the upper 3x3 part of the column-ordered 4x4 matrix: indices 3, 7 and 11 are
            // the fourth row and 12 to 15 the fourth column, and both are left out.
            const GLfloat upper[9] = {matrix[0], matrix[1], matrix[2], matrix[4], matrix[5],
                                      matrix[6], matrix[8], matrix[9], matrix[10]};
            SendUniformMatrix3GLES20(cache, param.index, upper);
        }
        else
        {
            SendUniformMatrix4GLES20(cache, param.index, matrix.GetPtr());
        }
    }
}

GlslGpuProgramGLES20::GlslGpuProgramGLES20(const char* source, ShaderLang::SubProgram* owner) : m_Owner(owner)
{
    m_Implementation = 2;
    // This precedes Build, which asks the owner for the parameter set of the variant it registers.
    if (m_Owner != nullptr)
        m_Owner->SetParameterSetCount(true);
    // Empty source is not treated as a failure: the object stays without a GL program, is not
    // marked unsupported here, and ApplyGpuProgram does nothing for it.
    if (source == nullptr || source[0] == '\0')
        return;
    std::string vertex, fragment;
    SplitGLSLProgramText(source, vertex, fragment);
    if (!Build(vertex, fragment, 0))
        SetNotSupported(true);
}

GlslGpuProgramGLES20::~GlslGpuProgramGLES20()
{
    // Without a loaded function table there is nothing to call GL through, so the names are
    // dropped undeleted.
    if (!GLES2.IsLoaded())
        return;
    for (int variant = 0; variant < 4; ++variant)
        DeleteVariant(variant);
}

// Copes with a half-built variant, since only names that were created are deleted. Zeroing them
// makes a second call harmless and lets MakeFogVariant see the variant as absent.
void GlslGpuProgramGLES20::DeleteVariant(int variant)
{
    if (m_VertexShaders[variant] != 0)
        GLES2.DeleteShader(m_VertexShaders[variant]);
    if (m_FragmentShaders[variant] != 0)
        GLES2.DeleteShader(m_FragmentShaders[variant]);
    if (m_Programs[variant] != 0)
    {
        if (GfxDeviceGLES20* device = CurrentDevice())
            device->ForgetProgram(m_Programs[variant]);
        GLES2.DeleteProgram(m_Programs[variant]);
    }
    m_VertexShaders[variant] = m_FragmentShaders[variant] = m_Programs[variant] = 0;
    m_UniformCaches[variant].Clear();
}

// Has to run before the link, because attribute bindings take effect only there. Only attributes
// whose name occurs in the text are bound, and their channels are recorded with the owner. A slot
// at or past the limit fails the build: with 8 attributes, _glesMultiTexCoord5 at slot 8 does not
// fit.
bool GlslGpuProgramGLES20::BindAttributes(GLuint program, const std::string& vertexText)
{
    const int32_t maxAttributes = GetGraphicsCaps().gles20.maxAttributes;
    ChannelBindings* channels = m_Owner != nullptr ? &m_Owner->GetChannels() : nullptr;
    for (const AttributeEntry& entry : kAttributes)
    {
        if (vertexText.find(entry.name) == std::string::npos)
            continue;
        if (entry.location >= maxAttributes)
        {
            ErrorString("Shader uses too many vertex attributes for this platform");
            return false;
        }
        if (entry.location >= 0)
            GLES2.BindAttribLocation(program, static_cast<GLuint>(entry.location), entry.name);
        const int32_t channel = ShaderChannelFromName(entry.channelName);
        if (channel >= 0 && channels != nullptr)
            channels->Bind(channel, entry.target);
    }
    // A single mention, such as a declaration that nothing reads, claims no slot.
    if (CountOccurrences(vertexText, "TANGENT") >= 2 && channels != nullptr)
    {
        // Tangents have no slot of their own and take the first target from 7 to 11 that no
        // channel has claimed; target 7 means slot 5. When all five are claimed, no tangent is
        // bound and the method still succeeds.
        for (int32_t target = 7; target <= 11; ++target)
        {
            if ((channels->targetMap & (1u << target)) != 0)
                continue;
            if (target - 2 >= maxAttributes)
            {
                ErrorString("Shader uses too many vertex attributes for this platform");
                return false;
            }
            channels->Bind(kShaderChannelTangent, target);
            GLES2.BindAttribLocation(program, static_cast<GLuint>(target - 2), "_glesTANGENT");
            break;
        }
    }
    return true;
}

// Compiles, links and registers one variant. The GL names are stored as soon as they are made, so
// after a failure they remain in the variant's entries for DeleteVariant to free.
bool GlslGpuProgramGLES20::Build(const std::string& vertexText, const std::string& fragmentText, int variant)
{
    GfxDeviceGLES20* device = CurrentDevice();
    if (!GetGraphicsCaps().gles20.hasGLSL || device == nullptr)
        return false;
    const GLuint program = GLES2.CreateProgram();
    m_Programs[variant] = program;
    // A new link holds every uniform at zero.
    m_UniformCaches[variant].Clear();
    if (!BindAttributes(program, vertexText))
        return false;
    if (variant != 0)
    {
        // The fog variant keeps every attribute where variant 0 has it.
        GLint attributes = 0;
        GLES2.GetProgramiv(m_Programs[0], GL_ACTIVE_ATTRIBUTES, &attributes);
        for (GLint a = 0; a < attributes; ++a)
        {
            char name[256];
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            GLES2.GetActiveAttrib(m_Programs[0], static_cast<GLuint>(a), sizeof(name), &length, &size, &type, name);
            // The channel bindings belong to the owner and serve all variants, so the slots must
            // agree. A later binding of the same name replaces the one BindAttributes made, as the
            // last call before the link counts.
            const GLint location = GLES2.GetAttribLocation(m_Programs[0], name);
            if (location >= 0)
                GLES2.BindAttribLocation(program, static_cast<GLuint>(location), name);
        }
    }
    m_VertexShaders[variant] = GLES2.CreateShader(GL_VERTEX_SHADER);
    if (!CompileGLSLShader(m_VertexShaders[variant], vertexText))
    {
        console_printf("GLES20: failed to compile vertex shader:\n%s\n", vertexText.c_str());
        return false;
    }
    // GLSL ES gives fragment shaders no default float precision, so one is put in front. The
    // stored source leaves this line out, because a fog variant made from it passes through here
    // again.
    const std::string fragment = "precision mediump float;\n" + fragmentText;
    m_FragmentShaders[variant] = GLES2.CreateShader(GL_FRAGMENT_SHADER);
    if (!CompileGLSLShader(m_FragmentShaders[variant], fragment))
    {
        console_printf("GLES20: failed to compile fragment shader:\n%s\n", fragment.c_str());
        return false;
    }
    GLES2.AttachShader(program, m_VertexShaders[variant]);
    GLES2.AttachShader(program, m_FragmentShaders[variant]);
    GLES2.LinkProgram(program);
    GLint linked = 0;
    GLES2.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        PrintGLSLLog(program, GLSLObjectKind::kProgram, nullptr);
        console_printf("Vertex Shader:\n%s\n", vertexText.c_str());
        console_printf("Fragment Shader:\n%s\n", fragment.c_str());
        return false;
    }
    // Kept only after a successful link. MakeFogVariant patches these texts and takes an empty
    // vertex source to mean that there is no base to patch.
    if (variant == 0)
    {
        m_VertexSource = vertexText;
        m_SourceCode = fragmentText;
    }
    // A program without an owner still needs its sampler units assigned, so registration runs on a
    // table that is thrown away.
    GpuProgramParameters scratch;
    GpuProgramParameters& params = m_Owner != nullptr ? m_Owner->GetParams(variant) : scratch;
    const int textures = RegisterGLSLUniforms(program, params, *device);
    if (variant != 0)
    {
        // A uniform missing from the linked program gives -1, and sending to that location has no
        // effect.
        m_FogParamsLocations[variant] = GLES2.GetUniformLocation(program, "_zentro_FogParams");
        m_FogColorLocations[variant] = GLES2.GetUniformLocation(program, "_zentro_FogColor");
    }
    // More samplers than texture units count as a failed build. The constructor then marks the
    // program unsupported, and MakeFogVariant falls back to variant 0.
    return textures <= GetGraphicsCaps().maxTexImageUnits;
}

// Returns the variant to draw with: the fog mode itself when its program exists or can be built,
// otherwise 0, which draws without the fog patch. The mode doubles as the index into the variant
// arrays.
int GlslGpuProgramGLES20::MakeFogVariant(int fogMode)
{
    if (m_Programs[fogMode] != 0)
        return fogMode;
    if (m_VariantFailed[fogMode] != 0 || m_VertexSource.empty())
        return 0;
    std::string vertex = m_VertexSource;
    std::string fragment = m_SourceCode;
    if (!PatchShaderFog(vertex, fragment, fogMode) || !Build(vertex, fragment, fogMode))
    {
        DeleteVariant(fogMode);
        // Remembering the failure keeps later draws from patching and compiling the same broken
        // variant again.
        m_VariantFailed[fogMode] = 1;
        return 0;
    }
    return fogMode;
}

// Makes the variant for the current fog mode current, sends its values and binds its textures. The
// variant used is returned; 0 is also the answer when there is no program, and then nothing is
// sent.
int GlslGpuProgramGLES20::ApplyGpuProgram(const ShaderLang::PropertySheet* sheet, GfxDeviceGLES20& device)
{
    if (m_Programs[0] == 0)
        return 0;
    const GfxFogParams& fog = device.GetFogParams();
    const int variant = fog.mode >= kFogLinear && fog.mode <= kFogExp2 ? MakeFogVariant(fog.mode) : 0;
    // Building a variant switches programs while it registers uniforms, so the chosen program is
    // made current only after that.
    device.UseProgram(m_Programs[variant]);
    // A program without an owner registered its uniforms nowhere: it has none to send.
    static GpuProgramParameters s_NoParameters;
    GpuProgramParameters& params = m_Owner != nullptr ? m_Owner->GetParams(variant) : s_NoParameters;
    SendGLSLValueParameters(params, sheet, &m_UniformCaches[variant]);
    const std::vector<GpuProgramParameters::TextureParameter>& textures = params.GetTextureParams();
    for (size_t i = 0; i < textures.size(); ++i)
    {
        ShaderLang::TexEnv* texEnv = ShaderLang::ResolveTexEnv(sheet, textures[i].nameID, textures[i].dimension);
        // A texture that cannot be resolved leaves its unit as it was, and the later textures keep
        // their own units because the index still advances.
        if (texEnv == nullptr)
            continue;
        const ShaderLang::TexEnvData binding = texEnv->PrepareBinding(textures[i].nameID, sheet);
        ShaderLang::TexEnv::ApplyToDevice(static_cast<int>(i), binding);
    }
    if (variant != 0)
    {
        UniformCacheGLES20* cache = &m_UniformCaches[variant];
        SendUniformVectorGLES20(cache, m_FogColorLocations[variant], 4, fog.color);
        float z = 0.0f, w = 0.0f;
        const float range = fog.end - fog.start;
        // With z and w, distance * z + w falls from 1 at the start to 0 at the end. Start 10 and
        // end 60 give z = -0.02 and w = 1.2, so distance 10 yields 1 and distance 60 yields 0. A
        // range near zero leaves both at 0, which avoids the division.
        if (fog.mode == kFogLinear && std::fabs(range) > 0.0001f)
        {
            z = -1.0f / range;
            w = fog.end / range;
        }
        // The two density terms are filled in for each fog mode: density 0.5 gives about 0.60056
        // and 0.72135.
        const GLfloat values[4] = {fog.density * 1.2011224f, fog.density * 1.442695f, z, w};
        SendUniformVectorGLES20(cache, m_FogParamsLocations[variant], 4, values);
    }
    return variant;
}

// Links the record's two shaders, which must have been compiled already. On failure the program
// stays 0 and the shaders are left to the record.
void LinkFixedFunctionProgram(FixedFunctionProgramGLES20& record, GfxDeviceGLES20& device)
{
    record.program = 0;
    if (!GetGraphicsCaps().gles20.hasGLSL)
        return;
    const GLuint program = GLES2.CreateProgram();
    const int32_t maxAttributes = GetGraphicsCaps().gles20.maxAttributes;
    // The slots that fit are bound without looking at the text, since GL ignores a binding for a
    // name the shader does not have.
    for (const AttributeEntry& entry : kAttributes)
        if (entry.location >= 0 && entry.location < maxAttributes)
            GLES2.BindAttribLocation(program, static_cast<GLuint>(entry.location), entry.name);
    GLES2.AttachShader(program, record.vertexShader);
    GLES2.AttachShader(program, record.fragmentShader);
    GLES2.LinkProgram(program);
    GLint linked = 0;
    GLES2.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        PrintGLSLLog(program, GLSLObjectKind::kProgram, nullptr);
        GLES2.DeleteProgram(program);
        return;
    }
    record.program = program;
    record.uniforms.Clear();
    device.UseProgram(program);
    // Sampler N reads texture unit N for the life of the program. It is set once here because the
    // loop below gives samplers no parameter.
    for (int i = 0; i < 8; ++i)
    {
        const std::string sampler = "u_sampler" + std::to_string(i);
        const GLint location = GLES2.GetUniformLocation(program, sampler.c_str());
        if (location >= 0)
            GLES2.Uniform1i(location, i);
    }
    GLint count = 0;
    GLES2.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint u = 0; u < count; ++u)
    {
        char buffer[1024];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        GLES2.GetActiveUniform(program, static_cast<GLuint>(u), sizeof(buffer), &length, &size, &type, buffer);
        const std::string own(buffer, static_cast<size_t>(length > 0 ? length : 0));
        const GLSLBuiltinAlias* alias = FindGLSLBuiltinAlias(own.c_str());
        // Arrays are not split into elements here, unlike in RegisterGLSLUniforms; a name keeps
        // any "[0]" it was reported with unless an alias replaces it.
        const std::string name = alias != nullptr ? alias->engineName : own;
        const GLint location = GLES2.GetUniformLocation(program, own.c_str());
        switch (type)
        {
            case GL_FLOAT: record.params.AddValueParam(name.c_str(), location, 1); break;
            case GL_FLOAT_VEC2: record.params.AddValueParam(name.c_str(), location, 2); break;
            case GL_FLOAT_VEC3: record.params.AddValueParam(name.c_str(), location, 3); break;
            case GL_FLOAT_VEC4: record.params.AddValueParam(name.c_str(), location, 4); break;
            case GL_FLOAT_MAT3: record.params.AddMatrixParam(name.c_str(), location, 3, 3); break;
            case GL_FLOAT_MAT4: record.params.AddMatrixParam(name.c_str(), location, 4, 4); break;
            default: break;
        }
    }
}

// The program is made current first because the uniform calls act on the current one. Only value
// parameters are sent; textures are not bound here.
void ApplyFixedFunctionProgram(FixedFunctionProgramGLES20& record, const ShaderLang::PropertySheet* sheet,
                               GfxDeviceGLES20& device)
{
    device.UseProgram(record.program);
    SendGLSLValueParameters(record.params, sheet, &record.uniforms);
}

void InstallGLES20ProgramFactory()
{
    SetGlesProgramFactory(&MakeGLES20Program);
}
