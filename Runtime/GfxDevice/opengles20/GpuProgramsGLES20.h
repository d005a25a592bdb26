#pragma once
// GLSL programs of OpenGL ES 2.0 passes: a "!!GLES" text split into its vertex and fragment
// stages, vertex attributes bound to the shader-language channels, active uniforms registered as
// parameters (GLSL-side names mapped to the engine's built-in names), fog variants made on demand,
// and the per-draw application. The compile and link helpers serve the generated fixed-function
// programs as well.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"

class GfxDeviceGLES20;
namespace ShaderLang
{
class PropertySheet;
class SubProgram;
}

// Cuts the stage section opened by "#ifdef " + stage out of text: section is what lies between the
// stage name and its matching "#endif" (nested #if ... #endif pairs included), remainder the text
// without the section, its "#ifdef" line start and the "#endif" with one following character.
// Without the stage or its "#endif" the section is empty and the remainder the whole text.
void ExtractGLSLStageSection(const std::string& text, const char* stage, std::string& section,
                             std::string& remainder);
// The vertex and fragment stage sources of a program text: the common text followed by the
// stage's section.
void SplitGLSLProgramText(const std::string& text, std::string& vertexSource, std::string& fragmentSource);

// Sets the source and compiles; on failure prints the source and the log. True when compiled.
bool CompileGLSLShader(GLuint shader, const std::string& text);
// Prints the log of a shader or program object; any other kind of object reports
// "Unknown error type".
enum class GLSLObjectKind
{
    kShader,
    kProgram,
    kOther,
};
void PrintGLSLLog(GLuint object, GLSLObjectKind kind, const std::string* source);

// The built-in name alias table: the entry matching either name. Null when neither matches.
struct GLSLBuiltinAlias
{
    const char* glslName;
    const char* engineName;
    int32_t kind; // 0 float, 1 vec4, 2 mat4, 3 mat3
};
const GLSLBuiltinAlias* FindGLSLBuiltinAlias(const char* name);

// The values last sent to the uniforms of one linked GL program: a draw sends a uniform only when
// its value differs, bit for bit, from what the program already holds (uniform values are state of
// the program, kept across program switches, render-target changes and draws). A new link starts
// it empty; InvalidateUniformCachesGLES20 empties every cache at once (the device's state reset
// and a new context), so that the next draw of each program sends everything again.
class UniformCacheGLES20
{
public:
    // False when the location already holds these count floats (nothing to send); otherwise they
    // are taken as sent and true is returned. Locations below 0 or beyond the cached range are
    // always sent.
    bool Update(GLint location, const float* values, int count);
    void Clear();

private:
    struct Slot
    {
        float values[16];
        uint8_t count; // 0: unknown
    };
    static constexpr GLint kMaxCachedLocation = 4096;

    // Empties the slots of an earlier epoch and grows them to hold index. Out of Update's line:
    // nearly every call finds its slot in place, and Update runs for each uniform of each draw.
    __attribute__((noinline)) void PrepareSlot(size_t index);

    std::vector<Slot> m_Slots;
    uint32_t m_Epoch = 0;
};
// Every uniform cache forgets what it holds.
void InvalidateUniformCachesGLES20();

// The uniform calls, each through the program's cache (null: always sent).
void SendUniformVectorGLES20(UniformCacheGLES20* cache, GLint location, int cols, const float* values);
void SendUniformMatrix4GLES20(UniformCacheGLES20* cache, GLint location, const float* values);
void SendUniformMatrix3GLES20(UniformCacheGLES20* cache, GLint location, const float* values);

class GlslGpuProgramGLES20 : public GpuProgramGL
{
public:
    // source: the text after "!!GLES". The owner holds the channel bindings and one parameter
    // record per fog variant.
    GlslGpuProgramGLES20(const char* source, ShaderLang::SubProgram* owner);
    ~GlslGpuProgramGLES20() override;

    // Makes the variant for the device's fog mode current and sends its parameters; returns the
    // variant index (0 unfogged, 1-3 fog modes), 0 also when there is no program.
    int ApplyGpuProgram(const ShaderLang::PropertySheet* sheet, GfxDeviceGLES20& device);

    GLuint GetGLProgram(int variant) const { return m_Programs[variant & 3]; }
    bool HasVariantFailed(int variant) const { return m_VariantFailed[variant & 3] != 0; }
    const std::string& GetVertexSource() const { return m_VertexSource; }
    GLint GetFogColorLocation(int variant) const { return m_FogColorLocations[variant & 3]; }
    GLint GetFogParamsLocation(int variant) const { return m_FogParamsLocations[variant & 3]; }
    UniformCacheGLES20& GetUniformCache(int variant) { return m_UniformCaches[variant & 3]; }

private:
    bool Build(const std::string& vertexText, const std::string& fragmentText, int variant);
    // Binds the table's attributes the vertex text names (and the tangent); false when one is at
    // or above the maximum vertex attributes.
    bool BindAttributes(GLuint program, const std::string& vertexText);
    int MakeFogVariant(int fogMode);
    void DeleteVariant(int variant);

    ShaderLang::SubProgram* m_Owner = nullptr;
    GLuint m_Programs[4] = {0, 0, 0, 0};
    GLuint m_VertexShaders[4] = {0, 0, 0, 0};
    GLuint m_FragmentShaders[4] = {0, 0, 0, 0};
    GLint m_FogColorLocations[4] = {-1, -1, -1, -1};
    GLint m_FogParamsLocations[4] = {-1, -1, -1, -1};
    uint8_t m_VariantFailed[4] = {0, 0, 0, 0};
    UniformCacheGLES20 m_UniformCaches[4];
    std::string m_VertexSource;
};

// Registers the active uniforms of a GLSL program variant (with arrays, samplers and the fog
// uniforms skipped); samplers get their units. Returns the number of texture parameters.
int RegisterGLSLUniforms(GLuint program, GpuProgramParameters& params, GfxDeviceGLES20& device);
// Sends every value and matrix parameter of the record, resolved through the property sheet, that
// the program's cache does not hold already.
void SendGLSLValueParameters(GpuProgramParameters& params, const ShaderLang::PropertySheet* sheet,
                             UniformCacheGLES20* cache);

// A generated fixed-function program.
struct FixedFunctionProgramGLES20
{
    GLuint program = 0;
    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    GpuProgramParameters params;
    UniformCacheGLES20 uniforms;
};
// Links the two compiled shaders with every table attribute bound; program 0 when linking fails
// (the log printed once).
void LinkFixedFunctionProgram(FixedFunctionProgramGLES20& record, GfxDeviceGLES20& device);
void ApplyFixedFunctionProgram(FixedFunctionProgramGLES20& record, const ShaderLang::PropertySheet* sheet,
                               GfxDeviceGLES20& device);

// Installs the "!!GLES" program factory of this back end.
void InstallGLES20ProgramFactory();
