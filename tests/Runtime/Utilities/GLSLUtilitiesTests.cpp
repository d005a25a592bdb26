// Fog-patched programs checked by a real GLSL ES compiler: every patched pair must compile, link,
// expose the fog uniforms and blend towards the fog colour as its fog mode says when drawn.

#include "Runtime/Utilities/GLSLUtilities.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Host/GLSurface.h"
#include "support/GLTestSupport.h"

namespace
{
// ---------------------------------------------------------------------------------------------
// Programs: realistic ES 2.0 pairs, as the shader compiler and hand-written shaders produce them.

struct ProgramPair
{
    // Becomes part of the test name through ParamName, so gtest needs it to be unique in kPrograms
    // and made of ASCII letters, digits and underscores.
    const char* name;
    const char* vertex;
    const char* fragment;
};

// Shared by two pairs. The varying names its own precision, so a fragment text that declares it
// the same way needs no default float precision.
const char kTexturedVertex[] = "attribute vec4 _glesVertex;\n"
                               "attribute vec4 _glesMultiTexCoord0;\n"
                               "uniform mat4 glstate_matrix_mvp;\n"
                               "varying mediump vec2 xlv_TEXCOORD0;\n"
                               "void main ()\n"
                               "{\n"
                               "  gl_Position = (glstate_matrix_mvp * _glesVertex);\n"
                               "  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                               "}\n";

// Each pair gives a text patch something different to cope with: output through gl_FragData[0],
// main on a single line, a second statement that reads gl_FragColor back, or CRLF line ends. GLSL
// ES gives fragment shaders no default float precision, and the first and last fragment texts set
// none, so a patch that declared a plain float there would not compile.
const ProgramPair kPrograms[] = {
    {"TexturedFragColor", kTexturedVertex,
     "uniform sampler2D _MainTex;\n"
     "varying mediump vec2 xlv_TEXCOORD0;\n"
     "void main ()\n"
     "{\n"
     "  gl_FragColor = texture2D (_MainTex, xlv_TEXCOORD0);\n"
     "}\n"},
    {"VertexColorFragData",
     "attribute vec4 _glesVertex;\n"
     "attribute vec4 _glesColor;\n"
     "uniform mat4 glstate_matrix_mvp;\n"
     "varying lowp vec4 xlv_COLOR;\n"
     "void main ()\n"
     "{\n"
     "  xlv_COLOR = _glesColor;\n"
     "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
     "}\n",
     "precision mediump float;\n"
     "varying lowp vec4 xlv_COLOR;\n"
     "void main ()\n"
     "{\n"
     "  lowp vec4 xl_retval;\n"
     "  xl_retval = xlv_COLOR;\n"
     "  gl_FragData[0] = vec4(xl_retval);\n"
     "}\n"},
    {"OneLineBraces",
     "attribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n",
     "precision mediump float;\nuniform vec4 _Color;\nvoid main() { gl_FragColor = _Color; }\n"},
    {"TwoFragColorWrites", kTexturedVertex,
     "precision mediump float;\n"
     "uniform sampler2D _MainTex;\n"
     "uniform vec4 _Tint;\n"
     "varying mediump vec2 xlv_TEXCOORD0;\n"
     "void main ()\n"
     "{\n"
     "  gl_FragColor = texture2D (_MainTex, xlv_TEXCOORD0);\n"
     "  gl_FragColor.rgb *= _Tint.rgb;\n"
     "}\n"},
    {"CrlfLineEnds",
     "attribute vec4 _glesVertex;\r\n"
     "attribute vec4 _glesColor;\r\n"
     "varying lowp vec4 v_color;\r\n"
     "void main()\r\n"
     "{\r\n"
     "\tgl_Position = _glesVertex;\r\n"
     "\tv_color = _glesColor;\r\n"
     "}\r\n",
     "varying lowp vec4 v_color;\r\n"
     "void main()\r\n"
     "{\r\n"
     "\tgl_FragColor = v_color * 2.0;\r\n"
     "}\r\n"},
};

// A row of 8 RGBA pixels is 32 bytes, a multiple of GL's default pack alignment of 4, so
// glReadPixels adds no padding and Draw can find pixel i at byte i * 4.
constexpr int kSize = 8;
// With w = 1 this lies inside the clip range of -1 to 1. The factors in kModes are worked out for
// 0.5 and must be worked out again if it changes.
constexpr float kDepth = 0.5f; // gl_Position.z of every vertex: the distance the fog sees
// The alpha of 0.25 differs from the alphas the programs draw (1, 0.4, 0.6 and 0.8), so a patch
// that blended alpha as well would be noticed.
constexpr float kFogColor[4] = {0.9f, 0.1f, 0.5f, 0.25f};
using Pixel = std::array<int, 4>;

// GL counts the terminating zero in the length and reports 0 when there is no log. The buffer
// therefore has at least one character, and returning c_str() cuts the result at the terminator.
std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return log.c_str();
}

std::string ProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return log.c_str();
}

// Owns the GL objects of one linked program.
class LinkedProgram
{
public:
    // Both shaders are compiled before either result is checked, so m_Error can hold the messages
    // of both. If one fails, no program is created and m_Program stays 0.
    LinkedProgram(const std::string& vertex, const std::string& fragment)
    {
        m_Vertex = Compile(GL_VERTEX_SHADER, vertex);
        m_Fragment = Compile(GL_FRAGMENT_SHADER, fragment);
        if (m_Vertex == 0 || m_Fragment == 0)
            return;
        m_Program = glCreateProgram();
        glAttachShader(m_Program, m_Vertex);
        glAttachShader(m_Program, m_Fragment);
        glLinkProgram(m_Program);
        GLint linked = 0;
        glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        if (!linked)
            m_Error = "link failed: " + ProgramLog(m_Program);
    }
    // Runs after failed builds too: GL ignores the name 0 in these calls. The context must still
    // be current, which holds for programs local to a test body because TearDown runs after they
    // are gone.
    ~LinkedProgram()
    {
        glDeleteProgram(m_Program);
        glDeleteShader(m_Vertex);
        glDeleteShader(m_Fragment);
    }
    LinkedProgram(const LinkedProgram&) = delete;
    LinkedProgram& operator=(const LinkedProgram&) = delete;

    // A failed link leaves a non-zero program name behind, so the error text has to be checked as
    // well.
    bool IsLinked() const { return m_Program != 0 && m_Error.empty(); }
    const std::string& GetError() const { return m_Error; }
    GLuint Get() const { return m_Program; }

private:
    // Returns 0 on failure, after deleting the shader and appending the log and the whole source
    // to m_Error. The patched text exists nowhere else, so the message is where it can be read.
    GLuint Compile(GLenum type, const std::string& text)
    {
        GLuint shader = glCreateShader(type);
        const char* source = text.c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled)
            return shader;
        m_Error += std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader failed to compile: " +
                   ShaderLog(shader) + "\n--- text ---\n" + text + "\n";
        glDeleteShader(shader);
        return 0;
    }

    GLuint m_Vertex = 0;
    GLuint m_Fragment = 0;
    GLuint m_Program = 0;
    std::string m_Error;
};

// The Host's headless ES 2.0 context drawing into an 8 x 8 RGBA8 renderbuffer, and a 2 x 2
// texture of one colour on unit 0.
class FogProgramTest : public testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body but still call TearDown, which is why
    // TearDown checks the surface first.
    void SetUp() override
    {
        ASSERT_TRUE(GLTestSupport::OpenHeadlessContext(2, "2.0", m_Surface));
        m_Renderbuffer = m_Surface->GenRenderbuffer();
        m_Surface->BindRenderbuffer(m_Renderbuffer);
        m_Surface->RenderbufferStorage(Host::kGLRGBA8, kSize, kSize);
        m_Framebuffer = m_Surface->GenFramebuffer();
        m_Surface->BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, m_Framebuffer);
        m_Surface->FramebufferRenderbuffer(Host::GLFramebufferTarget::kFramebuffer, Host::GLAttachment::kColor,
                                           m_Renderbuffer);
        ASSERT_EQ(Host::kGLFramebufferComplete, m_Surface->CheckFramebufferStatus(Host::GLFramebufferTarget::kFramebuffer));
        glViewport(0, 0, kSize, kSize);
        // Without blending, the renderbuffer receives the shader's colour and alpha directly,
        // which is what the pixel comparisons rely on.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glGenTextures(1, &m_Texture);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        const unsigned char texel[4] = {204, 102, 51, 255};
        const unsigned char texels[16] = {texel[0], texel[1], texel[2], texel[3], texel[0], texel[1], texel[2], texel[3],
                                          texel[0], texel[1], texel[2], texel[3], texel[0], texel[1], texel[2], texel[3]};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // The default minifying filter needs mipmaps. With just level 0 uploaded the texture would
        // be incomplete and would sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Reading the error state here keeps a setup error from being reported later by Draw as
        // its own.
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    void TearDown() override
    {
        // The GL names belong to this surface's context, so they are deleted while it is current
        // and before it is destroyed.
        if (m_Surface && m_Surface->IsCurrent())
        {
            glDeleteTextures(1, &m_Texture);
            m_Surface->BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, 0);
            m_Surface->DeleteFramebuffer(m_Framebuffer);
            m_Surface->DeleteRenderbuffer(m_Renderbuffer);
            m_Surface->DestroyContext();
        }
        m_Surface.reset();
    }

    // Draws a full-screen triangle at depth kDepth with the program, sets every uniform and
    // attribute the test programs use, and returns the pixel every covered pixel must share.
    // fogParams may be null (an unpatched program).
    static ::testing::AssertionResult Draw(const LinkedProgram& program, const float* fogParams, Pixel& pixel)
    {
        const GLuint id = program.Get();
        // The glUniform calls below act on the program in use, so this must come first.
        glUseProgram(id);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // A name the linked program does not use has location -1. Testing for that lets one
        // function serve all the pairs, patched or not.
        if (GLint at = glGetUniformLocation(id, "glstate_matrix_mvp"); at >= 0)
            glUniformMatrix4fv(at, 1, GL_FALSE, identity);
        if (GLint at = glGetUniformLocation(id, "_MainTex"); at >= 0)
            glUniform1i(at, 0);
        if (GLint at = glGetUniformLocation(id, "_Color"); at >= 0)
            glUniform4f(at, 0.1f, 0.7f, 0.3f, 0.6f);
        if (GLint at = glGetUniformLocation(id, "_Tint"); at >= 0)
            glUniform4f(at, 0.5f, 1.0f, 0.25f, 1.0f);
        if (GLint at = glGetUniformLocation(id, "_zentro_FogColor"); at >= 0)
            glUniform4fv(at, 1, kFogColor);
        if (GLint at = glGetUniformLocation(id, "_zentro_FogParams"); at >= 0 && fogParams != nullptr)
            glUniform4fv(at, 1, fogParams);

        // The corners (-1, -1), (3, -1) and (-1, 3) put the long edge on x + y = 2, which passes
        // through (1, 1), so the triangle covers the whole viewport. Equal z at the three corners
        // gives each pixel the same fog factor.
        const float triangle[12] = {-1, -1, kDepth, 1, 3, -1, kDepth, 1, -1, 3, kDepth, 1};
        const GLint position = glGetAttribLocation(id, "_glesVertex");
        if (position < 0)
            return ::testing::AssertionFailure() << "program has no _glesVertex attribute";
        glEnableVertexAttribArray(static_cast<GLuint>(position));
        glVertexAttribPointer(static_cast<GLuint>(position), 4, GL_FLOAT, GL_FALSE, 0, triangle);
        // No array is enabled for this attribute, so the constant set here applies to all three
        // vertices and the colour does not vary across the triangle.
        if (GLint at = glGetAttribLocation(id, "_glesColor"); at >= 0)
            glVertexAttrib4f(static_cast<GLuint>(at), 0.3f, 0.15f, 0.05f, 0.4f);
        if (GLint at = glGetAttribLocation(id, "_glesMultiTexCoord0"); at >= 0)
            glVertexAttrib4f(static_cast<GLuint>(at), 0.5f, 0.5f, 0.0f, 0.0f);

        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // The next program may place its attributes elsewhere. An array left enabled would still
        // point at this call's triangle, which is gone once the function returns.
        glDisableVertexAttribArray(static_cast<GLuint>(position));

        unsigned char pixels[kSize * kSize * 4];
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        if (GLenum error = glGetError(); error != GL_NO_ERROR)
            return ::testing::AssertionFailure() << "GL error 0x" << std::hex << error << " while drawing";
        pixel = {pixels[0], pixels[1], pixels[2], pixels[3]};
        for (int i = 0; i < kSize * kSize; ++i)
        {
            const Pixel other = {pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]};
            if (other != pixel)
                return ::testing::AssertionFailure() << "pixel " << i << " differs from pixel 0";
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<Host::GLSurface> m_Surface;
    uint32_t m_Framebuffer = 0;
    uint32_t m_Renderbuffer = 0;
    GLuint m_Texture = 0;
};

std::string PixelText(const Pixel& p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

::testing::AssertionResult Near(const Pixel& expected, const Pixel& actual)
{
    // The expected colour starts from a pixel already rounded to 8 bits and the shaders may
    // compute in low precision, so a difference of up to 2 steps per channel is accepted.
    for (int c = 0; c < 4; ++c)
        if (std::abs(expected[c] - actual[c]) > 2)
            return ::testing::AssertionFailure() << "expected " << PixelText(expected) << ", drawn " << PixelText(actual);
    return ::testing::AssertionSuccess();
}

// The patched colour: rgb moved towards the fog colour by 1 - factor, alpha kept.
Pixel Fogged(const Pixel& original, float factor)
{
    // For the texel (204, 102, 51, 255) and factor 0.5, red is 229.5 * 0.5 + 204 * 0.5 = 216.75,
    // rounded to 217. Green becomes 64, blue 89, and alpha stays 255.
    Pixel result = original;
    for (int c = 0; c < 3; ++c)
        result[c] = static_cast<int>(std::lround(kFogColor[c] * 255.0f * (1.0f - factor) + original[c] * factor));
    return result;
}

struct FogRow
{
    std::array<float, 4> params; // _zentro_FogParams; components the mode must not read hold 99
    float factor;                // expected fog factor at depth kDepth (1: no fog)
};

struct ModeRows
{
    // Passed to PatchShaderFog and also put into the test name, so it must be unique in kModes and
    // not negative, as a minus sign is not allowed there.
    int fogMode;
    std::vector<FogRow> rows; // empty: no factor is computed, nothing to draw-check
};

// Mode 1 expects depth * params[2] + params[3], clamped to 0 to 1: -1 and 1 give -0.5 + 1 = 0.5,
// and an offset of 3 is cut to 1. In mode 2 density 2 gives 2^-1 = 0.5. In mode 3 density 2 *
// sqrt(2) gives (1.414)^2 = 2 and so 2^-2 = 0.25. Modes 0 and 5 have no rows, so their programs
// are built and checked for the fog colour uniform but not drawn after patching.
const ModeRows kModes[] = {
    {1, {{{99, 99, 0, 0}, 0.0f},     // scale 0 offset 0: the fog colour
         {{99, 99, 0, 1}, 1.0f},     // offset 1: the colour as written
         {{99, 99, 1, 0}, kDepth},   // the factor follows gl_Position.z
         {{99, 99, -1, 1}, 0.5f},
         {{99, 99, 0, 3}, 1.0f}}},   // clamped
    {2, {{{99, 0, 99, 99}, 1.0f},    // exp2(-density * z)
         {{99, 2, 99, 99}, 0.5f},
         {{99, 64, 99, 99}, 0.0f}}},
    {3, {{{0, 99, 99, 99}, 1.0f},    // exp2(-(density * z)^2)
         {{2, 99, 99, 99}, 0.5f},
         {{2 * std::sqrt(2.0f), 99, 99, 99}, 0.25f},
         {{16, 99, 99, 99}, 0.0f}}},
    {0, {}},
    {5, {}},
};

// Readable parameters in failure messages.
void PrintTo(const ProgramPair& pair, std::ostream* out)
{
    *out << pair.name;
}

// gtest finds PrintTo by argument-dependent lookup, so it has to stay in the same namespace as its
// type.
void PrintTo(const ModeRows& mode, std::ostream* out)
{
    *out << "fog mode " << mode.fogMode;
}

class FogProgramPairTest : public FogProgramTest,
                           public testing::WithParamInterface<std::tuple<ProgramPair, ModeRows>>
{
};

TEST_P(FogProgramPairTest, PatchedProgramCompilesLinksAndBlendsTowardsTheFogColour)
{
    const ProgramPair& pair = std::get<0>(GetParam());
    const ModeRows& mode = std::get<1>(GetParam());

    // The unpatched program is drawn first and its pixel becomes the reference, so the expected
    // colours come from the same GL implementation as the fogged ones.
    LinkedProgram original(pair.vertex, pair.fragment);
    ASSERT_TRUE(original.IsLinked()) << "the unpatched program: " << original.GetError();
    Pixel unfogged{};
    ASSERT_TRUE(Draw(original, nullptr, unfogged));
    // A blank or fog-coloured result could not tell fog from no fog.
    ASSERT_NE((Pixel{0, 0, 0, 0}), unfogged);
    // Compares red and green with 229 and 25. The textured pair gives |204 - 229| + |102 - 25| =
    // 102, well above the limit of 60.
    ASSERT_GT(std::abs(unfogged[0] - int(kFogColor[0] * 255)) + std::abs(unfogged[1] - int(kFogColor[1] * 255)), 60)
        << PixelText(unfogged);

    // Copies, because the patch works on the strings it is given while the pair's literals must
    // stay unchanged for the other modes.
    std::string vertex = pair.vertex;
    std::string fragment = pair.fragment;
    ASSERT_TRUE(PatchShaderFog(vertex, fragment, mode.fogMode));
    LinkedProgram patched(vertex, fragment);
    ASSERT_TRUE(patched.IsLinked()) << patched.GetError();

    // A GL compiler may drop a uniform that has no effect, so a valid location is stronger
    // evidence than finding the declaration in the text.
    EXPECT_GE(glGetUniformLocation(patched.Get(), "_zentro_FogColor"), 0);
    if (!mode.rows.empty())
    {
        EXPECT_GE(glGetUniformLocation(patched.Get(), "_zentro_FogParams"), 0);
    }

    // One linked program serves all rows. Draw sets the uniforms again each time, so a row does
    // not depend on the one before it.
    for (const FogRow& row : mode.rows)
    {
        Pixel drawn{};
        ASSERT_TRUE(Draw(patched, row.params.data(), drawn));
        EXPECT_TRUE(Near(Fogged(unfogged, row.factor), drawn))
            << "fog params (" << row.params[0] << ", " << row.params[1] << ", " << row.params[2] << ", "
            << row.params[3] << "), factor " << row.factor;
    }
}

std::string ParamName(const testing::TestParamInfo<std::tuple<ProgramPair, ModeRows>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_FogMode" + std::to_string(std::get<1>(info.param).fogMode);
}

// Five programs times five modes make 25 tests, with names such as TexturedFragColor_FogMode1.
INSTANTIATE_TEST_SUITE_P(Programs, FogProgramPairTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kModes)), ParamName);
} // namespace
