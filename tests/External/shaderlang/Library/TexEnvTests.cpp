// Texture environments: the texture matrix and its identity rules, texture assignment with its
// companions and dimension messages, binding and the fallbacks of texture resolution.

#include <gtest/gtest.h>

#include <cmath>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "ShaderLangFixture.h"

namespace
{
using ShaderLang::PropertySheet;
using ShaderLang::TexEnv;
using TexEnvs = ShaderLangFixture;

// Treats (u, v) as a column vector with z = 0 and w = 1, so column 3 of the matrix acts as the
// translation and only the two rows that give u and v are worked out. With rows (0, 2, _, 0.5) and
// (-2, 0, _, 0), the point (0.25, 0.75) becomes (2.0, -0.5).
void Apply(const Matrix4x4f& m, float u, float v, float& outU, float& outV)
{
    outU = m.Get(0, 0) * u + m.Get(0, 1) * v + m.Get(0, 3);
    outV = m.Get(1, 0) * u + m.Get(1, 1) * v + m.Get(1, 3);
}

// A rotation of 90 degrees takes (u, v) to (v, -u); scaling by 2 and adding the offset gives the
// expected u = 2v + 0.5 and v = -2u. The offset comes last, so it is neither rotated nor scaled.
TEST_F(TexEnvs, ScaleOffsetAndRotationBuildTheMatrix)
{
    TexEnv env;
    env.SetScale(2.0f, 2.0f);
    env.SetOffset(0.5f, 0.0f);
    env.SetRotation(90.0f);
    EXPECT_FALSE(env.IsIdentity());
    // The origin shows the offset alone, the two unit points each bring in one column of the
    // matrix, and the last two check fractions and coordinates outside 0 to 1.
    const float samples[][2] = {{0, 0}, {1, 0}, {0, 1}, {0.25f, 0.75f}, {-2, 3}};
    for (const auto& s : samples)
    {
        float u, v;
        Apply(env.GetOwnMatrix(), s[0], s[1], u, v);
        EXPECT_NEAR(2.0f * s[1] + 0.5f, u, 1e-5) << s[0] << ", " << s[1];
        EXPECT_NEAR(-2.0f * s[0], v, 1e-5) << s[0] << ", " << s[1];
    }
    // The flag and the matrix are checked separately because they can disagree: an explicitly set
    // identity matrix still clears the flag, as the next test shows.
    env.ResetMatrix();
    EXPECT_TRUE(env.IsIdentity());
    EXPECT_TRUE(env.GetOwnMatrix().IsIdentity());
}

// Each row makes one change to a fresh environment. Scale, offset and rotation are judged by their
// values with a tolerance of 1e-6, while SetScaleOffsetElement and SetMatrix clear the flag even
// when the value they write changes nothing.
TEST_F(TexEnvs, IdentityRulesWithinOneMillionth)
{
    struct Case
    {
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*change)(TexEnv&);
        bool identity;
        const char* what;
    };
    const Case cases[] = {
        {[](TexEnv& e) { e.SetScale(1.0000001f, 1.0f); }, true, "scale within 1e-6 of 1"},
        {[](TexEnv& e) { e.SetScale(1.1f, 1.0f); }, false, "scale 1.1"},
        {[](TexEnv& e) { e.SetOffset(0.0000005f, 0.0f); }, true, "offset within 1e-6 of 0"},
        {[](TexEnv& e) { e.SetOffset(0.0f, 0.01f); }, false, "offset 0.01"},
        {[](TexEnv& e) { e.SetRotation(0.0000005f); }, true, "rotation below 1e-6"},
        {[](TexEnv& e) { e.SetRotation(-0.5f); }, false, "rotation -0.5"},
        {[](TexEnv& e) { e.SetScaleOffsetElement(2, 0.0f); }, false, "any scale-offset element"},
        {[](TexEnv& e) { e.SetMatrix(Matrix4x4f::identity); }, false, "an explicit matrix"},
    };
    for (const Case& c : cases)
    {
        // A new environment per row keeps a cleared flag from leaking into the next case.
        TexEnv env;
        c.change(env);
        EXPECT_EQ(c.identity, env.IsIdentity()) << c.what;
    }
    // As floats the two inputs are about 1.00000012 and 0.99999988, neither of them equal to 1.
    // The exact comparisons below therefore hold only if SetScale stores 1 itself for values
    // within the tolerance.
    TexEnv snapped;
    snapped.SetScale(1.0000001f, 0.9999999f);
    EXPECT_EQ(1.0f, snapped.GetScale()[0]) << "snapped to exactly 1";
    EXPECT_EQ(1.0f, snapped.GetScale()[1]);
    // A tiny rotation keeps the flag, but the matrix is rebuilt with it.
    TexEnv tiny;
    tiny.SetScale(3.0f, 1.0f);
    tiny.SetRotation(0.0000005f);
    EXPECT_NE(3.0f, tiny.GetOwnMatrix().Get(0, 0) + 1.0f) << "rebuilt";
    // The cosine of so small an angle is 1 to float precision, so the rebuilt element is still the
    // scale of 3.
    EXPECT_NEAR(3.0f, tiny.GetOwnMatrix().Get(0, 0), 1e-6);
}

// Elements 0 and 1 are the scale in x and y, 2 and 3 the offset in x and y. Without a rotation
// each has its own place in the matrix, such as (0, 0) for element 0 and (1, 3) for element 3, and
// is stored there unchanged, which is why exact comparisons work.
TEST_F(TexEnvs, ScaleOffsetElementsWithoutRotationRewriteOnlyTheirElements)
{
    TexEnv env;
    env.SetScaleOffsetElement(0, 2.0f);
    env.SetScaleOffsetElement(3, 0.25f);
    EXPECT_EQ(2.0f, env.GetOwnMatrix().Get(0, 0));
    EXPECT_EQ(0.25f, env.GetOwnMatrix().Get(1, 3));
    EXPECT_EQ(1.0f, env.GetOwnMatrix().Get(1, 1));
    // A rotation mixes the scale into the off-diagonal elements, so a single write no longer
    // suffices. Element (0, 1) becomes scale y times sin 90° = 3, not scale x = 2: the scale is
    // applied to the coordinates before the rotation.
    env.SetRotation(90.0f);
    env.SetScaleOffsetElement(1, 3.0f);
    EXPECT_NEAR(3.0f, env.GetOwnMatrix().Get(0, 1), 1e-6) << "with a rotation the whole matrix is rebuilt";
}

// Creating a texture entry also creates two vectors in the same sheet, named after the texture
// with _ST and _TexelSize added. They start as (1, 1, 0, 0) and (1, 1, 1, 1), so they can be read
// before a texture is assigned.
TEST_F(TexEnvs, NewEntriesGetTheirCompanions)
{
    // The sheet is reference counted: it is given up with Release, not with delete.
    PropertySheet* sheet = new PropertySheet;
    const int32_t mainTex = FastPropertyName::Init("_MainTex");
    PropertySheet::TexEnvEntry& entry = sheet->GetOrCreateTexEnv(mainTex);
    const Vector4f* st = sheet->GetVector(FastPropertyName::Init("_MainTex_ST"));
    const Vector4f* texelSize = sheet->GetVector(FastPropertyName::Init("_MainTex_TexelSize"));
    ASSERT_NE(nullptr, st);
    ASSERT_NE(nullptr, texelSize);
    EXPECT_EQ(Vector4f(1, 1, 0, 0).x, st->x);
    EXPECT_EQ(1.0f, st->y);
    EXPECT_EQ(0.0f, st->z);
    EXPECT_EQ(0.0f, st->w);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(1.0f, (*texelSize)[i]);
    // The entry points straight at the sheet's own vector storage, so both ways of reading see the
    // same values. Code that moves or replaces those vectors has to keep these pointers in step.
    EXPECT_EQ(st->GetPtr(), entry.scaleOffset);
    EXPECT_EQ(texelSize->GetPtr(), entry.texelSize);
    EXPECT_EQ(&entry, sheet->GetTexEnvEntry(mainTex));

    // A built-in texture's companion is the device's own vector.
    PropertySheet::TexEnvEntry& white = sheet->GetOrCreateTexEnv(FastPropertyName::Init("white"));
    EXPECT_EQ(Device().GetBuiltinParamValues().GetWritableVectorParam(63).GetPtr(), white.texelSize);
    sheet->Release();
}

TEST_F(TexEnvs, AssigningATextureFillsTheCompanionsAndFollowsItsScale)
{
    PropertySheet* sheet = new PropertySheet;
    const int32_t mainTex = FastPropertyName::Init("_MainTex");
    FakeTexture* texture = MakeTexture(7, kTexDim2D, 64, 32);
    // The coordinate scale is set before the assignment, so the first _ST values must already
    // include it: x is 2 × 0.5 = 1 and y is 3 × 1 = 3. The offsets are not scaled.
    texture->SetUVScale(0.5f, 1.0f);
    sheet->SetTextureFull(mainTex, texture, 2.0f, 3.0f, 0.25f, 0.5f, 0.0f);
    const Vector4f st = *sheet->GetVector(FastPropertyName::Init("_MainTex_ST"));
    EXPECT_EQ(1.0f, st.x);
    EXPECT_EQ(3.0f, st.y);
    EXPECT_EQ(0.25f, st.z);
    EXPECT_EQ(0.5f, st.w);
    // The layout is (1 / width, 1 / height, width, height). Both sizes are powers of two, so the
    // reciprocals are exact and can be compared with EXPECT_EQ.
    const Vector4f texel = *sheet->GetVector(FastPropertyName::Init("_MainTex_TexelSize"));
    EXPECT_EQ(1.0f / 64, texel.x);
    EXPECT_EQ(1.0f / 32, texel.y);
    EXPECT_EQ(64.0f, texel.z);
    EXPECT_EQ(32.0f, texel.w);
    TexEnv* env = sheet->GetTexEnv(mainTex);
    EXPECT_EQ(7, env->GetTextureID());
    EXPECT_TRUE(env->IsLinkedToTexture());
    // The link runs both ways: the environment knows its texture, and the texture lists its users
    // so that later changes can reach them.
    EXPECT_EQ(1u, texture->GetTexEnvUsers().Size());

    // The environment keeps the scale it was given, (2, 3), apart from the texture's, so the new
    // product is 2 × 0.25 = 0.5 and 3 × 2 = 6. Multiplying the old result again would give 0.25
    // for x.
    texture->SetUVScale(0.25f, 2.0f);
    EXPECT_EQ(0.5f, sheet->GetVector(FastPropertyName::Init("_MainTex_ST"))->x) << "the texture tells its users";
    EXPECT_EQ(6.0f, sheet->GetVector(FastPropertyName::Init("_MainTex_ST"))->y);
    texture->SetMipMapBias(-0.5f);
    EXPECT_EQ(-0.5f, env->GetMipBias());

    // A copy of the sheet joins the texture's users and leaves it when released.
    PropertySheet* copy = new PropertySheet(*sheet);
    EXPECT_EQ(2u, texture->GetTexEnvUsers().Size());
    EXPECT_EQ(0.5f, copy->GetVector(FastPropertyName::Init("_MainTex_ST"))->x);
    // The copied entry must point at the copy's own vector. A pointer carried over from the
    // original would tie the two sheets together and dangle once either was released.
    EXPECT_NE(copy->GetTexEnvEntry(mainTex)->scaleOffset, sheet->GetTexEnvEntry(mainTex)->scaleOffset);
    copy->Release();
    EXPECT_EQ(1u, texture->GetTexEnvUsers().Size());

    // Assigning null keeps the environment object, so env stays usable, but its texture ID becomes
    // 0. The scale returns to 1 instead of staying at the earlier 2, and the texel size returns to
    // its default.
    sheet->SetTexture(mainTex, nullptr);
    EXPECT_EQ(0, env->GetTextureID());
    EXPECT_EQ(1.0f, sheet->GetVector(FastPropertyName::Init("_MainTex_ST"))->x);
    EXPECT_EQ(1.0f, sheet->GetVector(FastPropertyName::Init("_MainTex_TexelSize"))->z);
    sheet->Release();
    EXPECT_EQ(0u, texture->GetTexEnvUsers().Size()) << "destroying the sheet unlinks its environments";
    EXPECT_TRUE(Errors().empty());
}

// A dimension mismatch is reported but not refused. One assignment gives a general message first
// and then one with the property's name, and the environment takes on the cube map's ID and
// dimension.
TEST_F(TexEnvs, ACubeMapOnATwoDimensionalPropertyGivesBothMessagesAndStaysBound)
{
    PropertySheet* sheet = new PropertySheet;
    const int32_t mainTex = FastPropertyName::Init("_MainTex");
    // The declared dimension has to be in place before the assignment, because that is what the
    // texture is compared with.
    sheet->GetOrCreateTexEnv(mainTex).texEnv->SetDimensions(kTexDim2D);
    FakeTexture* cube = MakeTexture(9, kTexDimCUBE, 16, 16);
    sheet->SetTexture(mainTex, cube);
    ASSERT_EQ(2u, Errors().size());
    EXPECT_EQ("Error assigning cubemap texture to 2D texture property: Dimensions must match", Errors()[0]);
    EXPECT_EQ("Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match", Errors()[1]);
    EXPECT_EQ(9, sheet->GetTexEnv(mainTex)->GetTextureID());
    EXPECT_EQ(kTexDimCUBE, sheet->GetTexEnv(mainTex)->GetDimension());

    // Clearing the list makes the next check cover the second assignment alone.
    m_Errors.clear();
    const int32_t anyTex = FastPropertyName::Init("_AnyTex");
    sheet->SetTexture(anyTex, cube);
    EXPECT_TRUE(Errors().empty()) << "a property declared any never reports";
    sheet->Release();
}

// The property name is made of format specifiers. It has to reach the formatter as an argument,
// since as part of the format string its %s and %n would ask for arguments that do not exist.
TEST_F(TexEnvs, PropertyNamesReachTheMessageAsArguments)
{
    PropertySheet* sheet = new PropertySheet;
    const int32_t odd = FastPropertyName::Init("%s%n%d");
    sheet->GetOrCreateTexEnv(odd).texEnv->SetDimensions(kTexDim2D);
    sheet->SetTexture(odd, MakeTexture(3, kTexDimCUBE, 4, 4));
    ASSERT_EQ(2u, Errors().size());
    EXPECT_NE(std::string::npos, Errors()[1].find("'%s%n%d'")) << Errors()[1];
    sheet->Release();
}

// None and Any are not dimensions a texture can be bound with, so the binding reports 2D for both.
// The default texture is still chosen by the declared value. A null sheet is accepted here.
TEST_F(TexEnvs, TheDefaultBindingReportsDimensionTwo)
{
    for (int32_t declared : {kTexDimNone, kTexDimAny})
    {
        TexEnv env;
        env.SetDimensions(declared);
        const ShaderLang::TexEnvData data = env.PrepareBinding(FastPropertyName::Init("_MainTex"), nullptr);
        EXPECT_EQ(kTexDim2D, data.GetDimension()) << declared;
        EXPECT_EQ(kTexDim2D, env.GetDimension());
        EXPECT_EQ(GetDefaultTextureIDForDimension(declared), data.textureID);
        EXPECT_TRUE(data.IsIdentity());
    }
    // A concrete dimension passes through unchanged.
    TexEnv cube;
    cube.SetDimensions(kTexDimCUBE);
    EXPECT_EQ(kTexDimCUBE, cube.PrepareBinding(0, nullptr).GetDimension());
}

TEST_F(TexEnvs, BindingCarriesTheMatrixScaledByTheTextureAndAppliesToTheDevice)
{
    PropertySheet* sheet = new PropertySheet;
    const int32_t mainTex = FastPropertyName::Init("_MainTex");
    FakeTexture* texture = MakeTexture(5, kTexDim2D, 8, 8);
    // The two axes get different scales so that swapped axes would show.
    texture->SetUVScale(0.5f, 0.25f);
    TexEnv* env = sheet->SetTexture(mainTex, texture);
    env->SetTexGen(kTexGenSphereMap);
    ShaderLang::TexEnvData data = env->PrepareBinding(mainTex, sheet);
    EXPECT_EQ(5, data.textureID);
    EXPECT_EQ(mainTex, data.nameID);
    // The dimension sits in the low four bits and the texture generation mode starts at bit 4, so
    // a dimension of 16 or more would run into the mode.
    EXPECT_EQ(kTexDim2D | (kTexGenSphereMap << 4), data.dimensionAndTexGen);
    EXPECT_FALSE(data.IsIdentity()) << "a coordinate scale makes the matrix non-identity";
    EXPECT_EQ(0.5f, data.matrix.Get(0, 0));
    EXPECT_EQ(0.25f, data.matrix.Get(1, 1));

    // A matrix property replaces the own matrix at binding time.
    TexEnv named("_MyTexMatrix", "white", kTexDim2D, 0);
    // The environment's own matrix has no translation, so the 0.75 found below can only have come
    // from the sheet.
    Matrix4x4f translated = Matrix4x4f::identity;
    translated.Get(0, 3) = 0.75f;
    sheet->SetMatrix(FastPropertyName::Init("_MyTexMatrix"), translated);
    data = named.PrepareBinding(mainTex, sheet);
    EXPECT_FALSE(data.IsIdentity());
    EXPECT_EQ(0.75f, data.matrix.Get(0, 3));

    // Dropping the calls logged so far lets the checks below count from index 0.
    Device().ClearLog();
    TexEnv::ApplyToDevice(2, env->PrepareBinding(mainTex, sheet));
    ASSERT_EQ(3u, Device().GetLog().size());
    EXPECT_EQ("SetTexture(2, 5, 2)", Device().GetLog()[0]);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The rest of the logged call is left unchecked.
    EXPECT_EQ(0u, Device().GetLog()[1].rfind("SetTextureTransform(2, 2, 1, false", 0)) << Device().GetLog()[1];
    EXPECT_EQ("SetTextureBias(2, 0)", Device().GetLog()[2]);
    Device().ClearLog();
    TexEnv::ApplyToDevice(8, env->PrepareBinding(mainTex, sheet));
    EXPECT_EQ(2u, Device().GetLog().size()) << "units from 8 on get no texture transform";
    sheet->Release();
}

// The steps add candidates one at a time and show the order of preference: the sheet's own
// texture, then the environment's default name, then the same name in the global sheet, then the
// default for the dimension. Built-in names lead to the device's environment.
TEST_F(TexEnvs, ResolutionFallsBackThroughTheDefaultNameTheGlobalSheetAndTheDimensionDefault)
{
    PropertySheet* sheet = new PropertySheet;
    PropertySheet* global = ShaderLang::GetGlobalProperties();
    const int32_t bump = FastPropertyName::Init("_BumpMap");
    const int32_t fallbackName = FastPropertyName::Init("_FallbackTex");
    ShaderLang::PropertySource source;

    // A miss still returns a usable environment, so callers must look at the source, not at the
    // pointer, to learn that nothing was found.
    EXPECT_EQ(ShaderLang::GetDefaultTexEnv(kTexDim2D), ShaderLang::ResolveTexEnv(sheet, bump, kTexDim2D, &source));
    EXPECT_EQ(ShaderLang::kSourceNotFound, source);

    global->SetTexture(bump, MakeTexture(11, kTexDim2D, 4, 4));
    EXPECT_EQ(global->GetTexEnv(bump), ShaderLang::ResolveTexEnv(sheet, bump, kTexDim2D, &source));
    EXPECT_EQ(ShaderLang::kSourceGlobal, source);
    EXPECT_EQ(ShaderLang::GetDefaultTexEnv(kTexDimCUBE), ShaderLang::ResolveTexEnv(sheet, bump, kTexDimCUBE, &source))
        << "another dimension does not qualify";

    // A local environment without a texture tries its default name first.
    PropertySheet::TexEnvEntry& entry = sheet->GetOrCreateTexEnv(bump);
    // The entry's environment is replaced by hand to give it a default name. The old one is
    // deleted first, and the sheet takes over the new one.
    delete entry.texEnv;
    entry.texEnv = new TexEnv("", "_FallbackTex", kTexDim2D, 0);
    global->SetTexture(fallbackName, MakeTexture(12, kTexDim2D, 4, 4));
    // The global sheet still holds texture 11 under _BumpMap, yet the environment with texture 12
    // is returned: the default name wins over the same name in the global sheet.
    EXPECT_EQ(global->GetTexEnv(fallbackName), ShaderLang::ResolveTexEnv(sheet, bump, kTexDim2D, &source));
    EXPECT_EQ(ShaderLang::kSourceGlobal, source);

    sheet->SetTexture(bump, MakeTexture(13, kTexDim2D, 4, 4));
    // Asking for any dimension accepts the 2D texture, and a texture in the sheet itself wins over
    // both global ones.
    EXPECT_EQ(sheet->GetTexEnv(bump), ShaderLang::ResolveTexEnv(sheet, bump, kTexDimAny, &source));
    EXPECT_EQ(ShaderLang::kSourceSheet, source);

    Device().GetBuiltinParamValues().GetTexEnvParam(0).SetTexture(21, kTexDim2D, nullptr, nullptr);
    EXPECT_EQ(&Device().GetBuiltinParamValues().GetTexEnvParam(0),
              ShaderLang::ResolveTexEnv(sheet, FastPropertyName::Init("white"), kTexDim2D, &source));
    EXPECT_EQ(ShaderLang::kSourceBuiltin, source);

    // A texture-less environment whose default name is built in takes the built-in's ID.
    TexEnv white("", "white", kTexDim2D, 0);
    // ID 0 stands for no texture, so the effective ID has to come from the default name, which was
    // given 21 above.
    white.SetTexture(0, kTexDim2D, nullptr, nullptr);
    EXPECT_EQ(21, white.GetEffectiveTextureID());
    sheet->Release();
}
}
