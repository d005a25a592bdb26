// GPU program texts by prefix and device kind, creation errors, and program parameters.

#include <gtest/gtest.h>

#include <string>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "GfxDeviceFixture.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "support/ConsoleCapture.h"

namespace
{
using GpuPrograms = GfxDeviceFixture;

// Holds the source of the latest factory call. It sits at file scope because the factory is
// installed as a plain function pointer and has no object to write to.
std::string s_FactoryText;
// Takes the place of the GLSL back end, so creation can be checked without compiling anything. The
// caller owns the program returned.
GpuProgram* FakeGlslFactory(ShaderLang::SubProgram*, const char* source, ShaderErrors&)
{
    s_FactoryText = source;
    GpuProgramGL* program = new GpuProgramGL;
    program->SetSourceCode(source);
    return program;
}

TEST_F(GpuPrograms, PrefixTableOnTheTwoDeviceKinds)
{
    struct Case
    {
        const char* text;
        bool onES11;
        bool onES20;
    };
    // The prefix needs no separator after it, so "!!GLESanything" counts as "!!GLES". Texts with
    // no known prefix, the empty text and "!!error" pass on both kinds: the check turns down
    // foreign program types, and bad texts are reported at creation.
    const Case cases[] = {
        {"!!GLES", false, true},
        {"!!GLES#ifdef VERTEX\nvoid main(){}", false, true},
        {"!!GLESanything", false, true},
        {"!!ARBvp1.0 MOV", false, false},
        {"3.0-!!ARBvp1.0", false, false},
        {"!!ARBfp1.0", false, false},
        {"3.0-!!ARBfp1.0 TEX", false, false},
        {"!!GLSL", false, false},
        {"vs_1_1", false, false},
        {"vs_2_0", false, false},
        {"vs_3_0", false, false},
        {"ps_2_0", false, false},
        {"ps_3_0", false, false},
        {"vs_dx11", false, false},
        {"ps_dx11", false, false},
        {"vs_360", false, false},
        {"ps_360", false, false},
        {"sce_vp_rsx", false, false},
        {"sce_fp_rsx", false, false},
        {"agal_vs", false, false},
        {"agal_ps", false, false},
        {"something else", true, true},
        {"", true, true},
        {"!!error", true, true},
    };
    for (int kind : {kGfxRendererOpenGLES, kGfxRendererOpenGLES20})
    {
        Device().SetRendererKind(kind);
        for (const Case& c : cases)
            EXPECT_EQ(kind == kGfxRendererOpenGLES ? c.onES11 : c.onES20, IsGpuProgramTextSupported(c.text))
                << "kind " << kind << ": " << c.text;
    }
    // The same "!!ARBfp1.0" that both kinds refused in the table passes here.
    Device().SetRendererKind(kGfxRendererAny);
    EXPECT_TRUE(IsGpuProgramTextSupported("!!ARBfp1.0"));
    {
        ConsoleCapture console;
        Device().SetRendererKind(kGfxRendererOpenGLES20);
        EXPECT_FALSE(IsGpuProgramTextSupported("!!ATIfs1.0 ..."));
        EXPECT_NE(std::string::npos, console.Take().find("ATIfs1.0")) << "the check announces the old kind";
    }
}

TEST_F(GpuPrograms, CreationGoesThroughTheDeviceAndMakesGlesProgramsOnlyOnES20)
{
    SetGlesProgramFactory(&FakeGlslFactory);
    ShaderErrors errors;
    Device().SetRendererKind(kGfxRendererOpenGLES);
    EXPECT_EQ(nullptr, Device().CreateGpuProgram(nullptr, "!!GLES void main(){}", errors));
    // The refused creation is still recorded as a device call.
    EXPECT_EQ(1u, Device().CallsOf("CreateGpuProgram").size());

    Device().SetRendererKind(kGfxRendererOpenGLES20);
    // Cleared so that the text compared below can only come from the creation on the next line.
    s_FactoryText.clear();
    GpuProgram* program = Device().CreateGpuProgram(nullptr, "!!GLES void main(){}", errors);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(" void main(){}", s_FactoryText) << "the text after the six-character prefix";
    EXPECT_TRUE(program->IsSupported());
    // The fake factory sets no implementation, so this is the value a new GpuProgramGL starts
    // with.
    EXPECT_EQ(-1, program->GetImplementation());
    delete program;
    EXPECT_EQ(nullptr, Device().CreateGpuProgram(nullptr, "3.0-!!ARBfp1.0", errors));
    // The same error list went through all the creations so far, so both refusals, "!!GLES" on ES
    // 1.1 and ARB on ES 2.0, return null without an entry.
    EXPECT_EQ(0u, errors.GetErrorCount());
    // The factory is installed outside the fixture object, so it is removed here to keep later
    // tests from getting the fake.
    SetGlesProgramFactory(nullptr);
    EXPECT_EQ(nullptr, Device().CreateGpuProgram(nullptr, "!!GLES x", errors)) << "no GLSL back end installed";
}

TEST_F(GpuPrograms, CreationErrors)
{
    ShaderErrors errors;
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, CreateGpuProgramFromText(nullptr, "!!error", errors));
        EXPECT_EQ("Shader had programs with errors, disabling subshader\n", console.Take());
    }
    EXPECT_EQ(0u, errors.GetErrorCount()) << "no error entry for !!error";

    EXPECT_EQ(nullptr, CreateGpuProgramFromText(nullptr, "", errors));
    ASSERT_EQ(1u, errors.GetErrorCount());
    EXPECT_EQ("Empty program string", errors.GetErrors().begin()->message);
    EXPECT_EQ(-1, errors.GetErrors().begin()->line);

    // Each case starts from an empty list, otherwise begin() could return the entry of the case
    // before.
    errors.Clear();
    EXPECT_EQ(nullptr, CreateGpuProgramFromText(nullptr, "ABCDEFGHIJKLMNOP", errors));
    ASSERT_EQ(1u, errors.GetErrorCount());
    // The message quotes the first ten characters of the sixteen given, then adds the dots.
    EXPECT_EQ("Unrecognized program string: ABCDEFGHIJ ...", errors.GetErrors().begin()->message);
    EXPECT_TRUE(errors.HasErrors());

    errors.Clear();
    EXPECT_EQ(nullptr, CreateGpuProgramFromText(nullptr, "%s%n", errors));
    // A text shorter than ten characters is quoted whole and still gets the dots.
    EXPECT_EQ("Unrecognized program string: %s%n ...", errors.GetErrors().begin()->message)
        << "the text is an argument, never a format";
}

TEST_F(GpuPrograms, ParametersAreFoundByIDAndStoredInIDOrder)
{
    int32_t ids[10];
    std::string names[10];
    for (int i = 0; i < 10; ++i)
    {
        names[i] = "_GpuParam" + std::to_string(i);
        // The names are registered in one loop before any parameter is added, so that their IDs
        // rise with i. The stored order checked below depends on that.
        ids[i] = FastPropertyName::Init(names[i].c_str());
    }
    GpuProgramParameters params;
    // Added as 9, 3, 5, 7, so insertion order and ID order differ and the sorting can be seen.
    params.AddValueParam(names[9].c_str(), 90, 4);
    params.AddValueParam(names[3].c_str(), 30, 2);
    params.AddValueParam(names[5].c_str(), 50, 1);
    params.AddMatrixParam(names[7].c_str(), 70, 4, 4);
    EXPECT_EQ(1, params.GetIndexState());
    // Each vector costs 16 bytes whatever its column count (4, 2 and 1 here) and the 4x4 matrix
    // 64, giving 112.
    EXPECT_EQ(16 * 3 + 64, params.GetConstantSize());

    const GpuProgramParameters::ValueParameter* found = params.FindValueParam(ids[5]);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(50, found->index);
    EXPECT_EQ(1, found->cols);
    // The first lookup moves the state from 1 to 2, and the stored order is read after it.
    EXPECT_EQ(2, params.GetIndexState());
    const auto& stored = params.GetValueParams();
    ASSERT_EQ(4u, stored.size());
    EXPECT_EQ(ids[3], stored[0].nameID);
    EXPECT_EQ(ids[5], stored[1].nameID);
    EXPECT_EQ(ids[7], stored[2].nameID);
    EXPECT_EQ(ids[9], stored[3].nameID);

    // Vectors and matrices share one stored list, so a lookup must match the kind as well as the
    // ID.
    EXPECT_EQ(nullptr, params.FindValueParam(ids[7])) << "a matrix is not a vector";
    ASSERT_NE(nullptr, params.FindMatrixParam(ids[7]));
    EXPECT_EQ(70, params.FindMatrixParam(ids[7])->index);
    EXPECT_EQ(nullptr, params.FindMatrixParam(ids[3]));
    EXPECT_EQ(nullptr, params.FindValueParam(ids[0]));

    params.AddTextureParam(3, names[0].c_str(), kTexDim2D);
    EXPECT_EQ(2, params.GetIndexState()) << "a texture leaves the indexes";
    ASSERT_EQ(1u, params.GetTextureParams().size());
    EXPECT_EQ(ids[0], params.GetTextureParams()[0].nameID);
    // The texture adds 80 to the earlier 112, giving 192, though it is kept in a list of its own.
    EXPECT_EQ(16 * 3 + 64 + 80, params.GetConstantSize());
}

TEST_F(GpuPrograms, DeviceMatricesFillTheirBuiltinSlot)
{
    GpuProgramParameters params;
    params.AddMatrixParam("glstate_matrix_mvp", 4, 4, 4);
    params.AddMatrixParam("_Object2World", 8, 4, 4);
    // Names known as device matrices go to a fixed slot instead of the value list, so they add
    // nothing to the constant size.
    EXPECT_TRUE(params.GetValueParams().empty());
    EXPECT_EQ(0, params.GetConstantSize());
    EXPECT_EQ(4, params.GetBuiltinParam(kShaderInstanceMatMVP).location);
    EXPECT_EQ(4, params.GetBuiltinParam(kShaderInstanceMatMVP).rows);
    EXPECT_EQ(8, params.GetBuiltinParam(kShaderInstanceMatM).location);
    // A slot that no parameter has filled keeps location -1.
    EXPECT_EQ(-1, params.GetBuiltinParam(kShaderInstanceMatP).location);
}
}
