// GPU program variants: the score, the choice and its cache, unsupported and surplus variants.

#include <gtest/gtest.h>

#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "ShaderLangFixture.h"

namespace
{
using ShaderLang::Program;
using ShaderLang::SubProgram;
using Programs = ShaderLangFixture;

// Each name is turned into its keyword number by Create and sets the bit of that number, so {}
// gives 0. The 1 is cast to ShaderKeywordMask before the shift, so that the shift runs in the full
// width of the mask and not in int.
ShaderKeywordMask Mask(std::initializer_list<const char*> names)
{
    ShaderKeywordMask mask = 0;
    for (const char* name : names)
        mask |= ShaderKeywordMask(1) << ShaderKeyword::Create(name);
    return mask;
}

// FakeProgram copies this flag into each program it makes. A test sets it before it calls
// MakeVariant, and SetUp puts it back to false so that one test's choice does not reach the next.
bool s_Unsupported = false;
// Ignores the text and the error list, so whether a variant counts as supported hangs on
// s_Unsupported alone and no real GL compile takes place.
GpuProgram* FakeProgram(SubProgram*, const char*, ShaderErrors&)
{
    GpuProgramGL* program = new GpuProgramGL;
    program->SetNotSupported(s_Unsupported);
    return program;
}

// The error list is local and is thrown away, so a test sees only the variant. AddSubProgram takes
// over the pointer, whether it stores the variant or drops it; a variant that is not added must be
// deleted by the test.
SubProgram* MakeVariant()
{
    ShaderErrors errors;
    return new SubProgram("!!GLES variant", errors);
}

class ProgramVariants : public Programs
{
protected:
    // The base SetUp must run first, since Device() dereferences the device that it creates.
    void SetUp() override
    {
        Programs::SetUp();
        Device().SetRendererKind(kGfxRendererOpenGLES20);
        SetGlesProgramFactory(&FakeProgram);
        s_Unsupported = false;
    }
    // The keyword set and the factory outlive the fixture, so both are put back before the device
    // goes away.
    void TearDown() override
    {
        SetEnabledShaderKeywords(0);
        SetGlesProgramFactory(nullptr);
        Programs::TearDown();
    }
};

// A variant gains 1 for each of its keywords that is enabled and loses 16 for each that is not.
// {"SPOT", "POINT"} against SPOT and SHADOWS_OFF gives 1 - 16 = -15. An enabled keyword that the
// variant lacks costs nothing, which is why {"SPOT"} still scores 1.
TEST_F(ProgramVariants, ScoresForTheEnabledSet)
{
    const ShaderKeywordMask enabled = Mask({"SPOT", "SHADOWS_OFF"});
    struct Case
    {
        std::initializer_list<const char*> variant;
        int32_t score;
    };
    const Case cases[] = {
        {{"SPOT"}, 1},
        {{"SPOT", "SHADOWS_OFF"}, 2},
        {{"POINT"}, -16},
        {{}, 0},
        {{"POINT", "SHADOWS_DEPTH"}, -32},
        {{"SPOT", "POINT"}, -15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.score, Program::ScoreVariant(enabled, Mask(c.variant)));

    Program* program = new Program(4);
    SubProgram* variants[4];
    const std::initializer_list<const char*> masks[4] = {{"SPOT"}, {"SPOT", "SHADOWS_OFF"}, {"POINT"}, {}};
    for (int i = 0; i < 4; ++i)
    {
        variants[i] = MakeVariant();
        program->AddSubProgram(variants[i], Mask(masks[i]));
    }
    EXPECT_TRUE(program->IsSupported());
    // In stored order the four variants now score 1, 2, -16 and 0, so index 1 is chosen and
    // cached.
    SetEnabledShaderKeywords(enabled);
    EXPECT_EQ(variants[1], program->GetMatchingSubProgram());
    EXPECT_EQ(1, program->GetCachedChoice());
    // With only POINT enabled the scores are -16, -32, 1 and 0. The cached index 1 must not
    // survive the change of the keyword set, or the wrong variant would come back.
    SetEnabledShaderKeywords(Mask({"POINT"}));
    EXPECT_EQ(variants[2], program->GetMatchingSubProgram());
    SetEnabledShaderKeywords(0);
    EXPECT_EQ(variants[3], program->GetMatchingSubProgram()) << "nothing enabled: the empty variant";
    program->Release();
}

// Both enabled gives 1 against 1, none enabled gives -16 against -16. A later variant has to score
// strictly higher to replace an earlier one, so the order of the AddSubProgram calls decides a
// tie.
TEST_F(ProgramVariants, EqualScoresKeepTheFirstStored)
{
    Program* program = new Program(2);
    SubProgram* first = MakeVariant();
    SubProgram* second = MakeVariant();
    program->AddSubProgram(first, Mask({"LIGHTMAP_ON"}));
    program->AddSubProgram(second, Mask({"LIGHTMAP_OFF"}));
    SetEnabledShaderKeywords(Mask({"LIGHTMAP_ON", "LIGHTMAP_OFF"}));
    EXPECT_EQ(first, program->GetMatchingSubProgram());
    SetEnabledShaderKeywords(0);
    EXPECT_EQ(first, program->GetMatchingSubProgram()) << "both -16";
    program->Release();
}

TEST_F(ProgramVariants, AnUnsupportedOnlyVariantIsOfferedDroppedAndUnsupported)
{
    s_Unsupported = true;
    Program* program = new Program(1);
    program->AddSubProgram(MakeVariant(), 0);
    // Being offered and being dropped are recorded apart from the count, so a program whose
    // variants all failed can be told from one that never got any.
    EXPECT_TRUE(program->WasOffered());
    EXPECT_TRUE(program->WasDropped());
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(0, program->GetCount());
    EXPECT_EQ(nullptr, program->GetMatchingSubProgram());
    EXPECT_EQ(1u, Device().CallsOf("DestroySubProgram").size()) << "the dropped variant is destroyed";
    program->Release();

    // A text the device makes nothing of drops the variant too; null is ignored.
    Program* empty = new Program(2);
    empty->AddSubProgram(nullptr, 0);
    EXPECT_FALSE(empty->WasOffered());
    EXPECT_FALSE(empty->IsSupported());
    // The renderer is switched before the variant is made, so that the same text now yields no
    // program at all, a different road to being dropped than the unsupported flag.
    Device().SetRendererKind(kGfxRendererOpenGLES);
    empty->AddSubProgram(MakeVariant(), 0);
    EXPECT_TRUE(empty->WasDropped());
    empty->Release();
}

// The capacity given to the constructor is a hard limit. The second variant is destroyed at once
// and an error is logged, while the stored one lives until Release, so the destroy count goes from
// 1 to 2.
TEST_F(ProgramVariants, VariantsBeyondTheCapacityAreRefused)
{
    Program* program = new Program(1);
    program->AddSubProgram(MakeVariant(), 0);
    program->AddSubProgram(MakeVariant(), Mask({"SPOT"}));
    EXPECT_EQ(1, program->GetCount());
    EXPECT_TRUE(program->IsSupported()) << "a surplus variant is no unsupported one";
    ASSERT_EQ(1u, Errors().size());
    EXPECT_NE(std::string::npos, Errors()[0].find("at most 1")) << Errors()[0];
    EXPECT_EQ(1u, Device().CallsOf("DestroySubProgram").size());
    program->Release();
    EXPECT_EQ(2u, Device().CallsOf("DestroySubProgram").size()) << "the last release destroys the stored one";
}

// Finalize joins the source channels of all stored variants into one mask, here vertex from one
// and normal from the other. The shadow flag comes from the variants' keywords: SHADOWS_SCREEN
// sets it, SHADOWS_OFF does not.
TEST_F(ProgramVariants, FinalizeGivesTheUsedChannelsAndTheShadowFlag)
{
    Program* program = new Program(2);
    SubProgram* a = MakeVariant();
    a->GetChannels().Bind(kShaderChannelVertex, kVertexCompVertex);
    SubProgram* b = MakeVariant();
    b->GetChannels().Bind(kShaderChannelNormal, kVertexCompNormal);
    program->AddSubProgram(a, Mask({"SPOT"}));
    program->AddSubProgram(b, Mask({"SHADOWS_SCREEN"}));
    EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelNormal), program->Finalize());
    EXPECT_TRUE(program->UsesShadows());
    program->Release();

    Program* plain = new Program(1);
    plain->AddSubProgram(MakeVariant(), Mask({"SHADOWS_OFF"}));
    plain->Finalize();
    EXPECT_FALSE(plain->UsesShadows());
    plain->Release();
}

// With a single record every index leads to the same parameters. Passing true splits them into
// four separate records, and passing false folds them back into one.
TEST_F(ProgramVariants, SubProgramParameterSets)
{
    SubProgram* sub = MakeVariant();
    EXPECT_EQ(1, sub->GetParameterRecordCount());
    EXPECT_EQ(&sub->GetParams(0), &sub->GetParams(3));
    sub->SetParameterSetCount(true);
    EXPECT_EQ(4, sub->GetParameterRecordCount());
    EXPECT_NE(&sub->GetParams(0), &sub->GetParams(3));
    sub->SetParameterSetCount(false);
    EXPECT_EQ(&sub->GetParams(1), &sub->GetParams(2));
    delete sub;
}
}
