// Property IDs, property sheets and the resolution order for drawing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderOperands.h"
#include "External/shaderlang/Library/properties.h"
#include "ShaderLangFixture.h"

namespace
{
using ShaderLang::PropertySheet;

// The two top bits of a built-in ID tell its table and the low bits the place in it: 0x40000000 +
// 48 is vector 48, 0x80000000 + 2 is matrix 2, and 0xC0000000 is texture 0. Names registered at
// run time have both bits clear and count upwards.
TEST(FastPropertyName, BuiltinAndRunTimeIDs)
{
    EXPECT_EQ(static_cast<int32_t>(0xC0000000u), FastPropertyName::Init("white"));
    EXPECT_EQ(static_cast<int32_t>(0x40000000u + 48), FastPropertyName::Init("_Time"));
    EXPECT_EQ(static_cast<int32_t>(0x40000000u + 14), FastPropertyName::Init("glstate_light2_attenuation"));
    EXPECT_EQ(static_cast<int32_t>(0x80000000u + 2), FastPropertyName::Init("zentro_World2Shadow"));
    // In a fresh process the first other name is 0, the next 1; a second registration repeats.
    const int32_t first = FastPropertyName::Init("_MainTex");
    // Only the step from one ID to the next is compared, because names registered earlier in the
    // same process shift the absolute numbers.
    const int32_t second = FastPropertyName::Init("_Color");
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(first, FastPropertyName::Init("_MainTex"));
    EXPECT_EQ(second + 1, FastPropertyName::Init("_maintex")) << "case-sensitive";
    EXPECT_STREQ("_MainTex", FastPropertyName::GetName(first));
    EXPECT_STREQ("_Time", FastPropertyName::GetName(FastPropertyName::Init("_Time")));
    EXPECT_STREQ("white", FastPropertyName::GetName(static_cast<int32_t>(0xC0000000u)));
    // As a bit pattern -1 has both top bits set, like a built-in texture, and it still has to be
    // read as no property.
    EXPECT_STREQ("<noninit>", FastPropertyName::GetName(-1));
    EXPECT_STREQ("<noninit>", FastPropertyName::GetName(123456));
}

// The "threadsafe" death-test style runs the statement in a fresh process of this program, where
// nothing was registered before.
TEST(FastPropertyName, TheFirstOtherNamesOfAProcessAreZeroAndOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed expectation inside the child process would not reach this one, so the child reports
    // through its exit code and through stderr. Both must match: code 0 and the text "ids 0 1 0".
    EXPECT_EXIT(
        {
            const bool builtin = FastPropertyName::Init("white") == static_cast<int32_t>(0xC0000000u);
            const int32_t first = FastPropertyName::Init("_FirstName");
            const int32_t second = FastPropertyName::Init("_SecondName");
            const int32_t again = FastPropertyName::Init("_FirstName");
            std::fprintf(stderr, "ids %d %d %d\n", first, second, again);
            std::exit(builtin && first == 0 && second == 1 && again == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "ids 0 1 0");
}

using PropertySheets = ShaderLangFixture;

// A second write to the same ID replaces the first, so 0.75 is what remains of the two floats.
TEST_F(PropertySheets, SettersAndLocalGetters)
{
    PropertySheet* sheet = new PropertySheet;
    const int32_t shininess = FastPropertyName::Init("_Shininess");
    const int32_t color = FastPropertyName::Init("_Color");
    const int32_t matrix = FastPropertyName::Init("_Matrix");
    sheet->SetFloat(shininess, 0.5f);
    sheet->SetFloat(shininess, 0.75f);
    // Setting one component of a vector that is not there yet creates it with zeros elsewhere: (0,
    // 0, 5, 0). The later write to component 0 changes only x, which gives (2, 0, 5, 0).
    sheet->SetVectorComponent(color, 2, 5.0f);
    ASSERT_NE(nullptr, sheet->GetVector(color));
    EXPECT_EQ(0.0f, sheet->GetVector(color)->x);
    EXPECT_EQ(0.0f, sheet->GetVector(color)->y);
    EXPECT_EQ(5.0f, sheet->GetVector(color)->z);
    EXPECT_EQ(0.0f, sheet->GetVector(color)->w);
    sheet->SetVectorComponent(color, 0, 2.0f);
    EXPECT_EQ(2.0f, sheet->GetVector(color)->x);
    EXPECT_EQ(5.0f, sheet->GetVector(color)->z);
    sheet->SetMatrix(matrix, Matrix4x4f::identity);
    EXPECT_EQ(0.75f, *sheet->GetFloat(shininess));
    EXPECT_TRUE(sheet->HasProperty(matrix));
    EXPECT_FALSE(sheet->HasProperty(FastPropertyName::Init("_Absent")));
    // Values are looked up by type. _Color exists only as a vector, so asking for a float gives
    // null although HasProperty looks across the types.
    EXPECT_EQ(nullptr, sheet->GetFloat(color));
    sheet->MarkAsColor(color);
    EXPECT_TRUE(sheet->IsColor(color));
    EXPECT_FALSE(sheet->IsColor(shininess));

    // The copy takes over the values and the colour marks but not the reference count, which
    // starts at 1. Each sheet therefore needs its own Release.
    PropertySheet* copy = new PropertySheet(*sheet);
    EXPECT_EQ(0.75f, *copy->GetFloat(shininess));
    EXPECT_TRUE(copy->IsColor(color));
    EXPECT_EQ(1, copy->GetRefCount());
    copy->Release();
    sheet->Release();
}

// A built-in ID is read from the device and skips both sheets. Any other ID is looked for in the
// given sheet, then in the global one, and falls back to zero or the identity. The source code
// tells which step answered.
TEST_F(PropertySheets, ResolutionOrderAndSourceCodes)
{
    const int32_t local = FastPropertyName::Init("_Local");
    const int32_t global = FastPropertyName::Init("_Global");
    const int32_t both = FastPropertyName::Init("_Both");
    const int32_t absent = FastPropertyName::Init("_Absent");
    const int32_t time = FastPropertyName::Init("_Time");
    PropertySheet* sheet = new PropertySheet;
    PropertySheet* globals = ShaderLang::GetGlobalProperties();
    sheet->SetFloat(local, 1.0f);
    sheet->SetFloat(both, 2.0f);
    // This float is stored under the ID of _Time but must never be returned, since a built-in ID
    // does not consult the sheet.
    sheet->SetFloat(time, 99.0f);
    globals->SetFloat(global, 3.0f);
    globals->SetFloat(both, 4.0f);
    sheet->SetVector(local, Vector4f(1, 1, 1, 1));
    globals->SetVector(global, Vector4f(3, 3, 3, 3));
    Matrix4x4f scaled = Matrix4x4f::identity;
    scaled[0] = 7.0f;
    globals->SetMatrix(global, scaled);
    // 48 is the low part of the ID of _Time, and matrix 1 below is _CameraToWorld. The odd
    // elements, 7 at [0] and 3 at [5], show which of the matrices was returned.
    Device().GetBuiltinParamValues().SetVectorParam(48, Vector4f(10, 20, 30, 40));
    Matrix4x4f builtinMatrix = Matrix4x4f::identity;
    builtinMatrix[5] = 3.0f;
    Device().GetBuiltinParamValues().SetMatrixParam(1, builtinMatrix);

    struct Case
    {
        int32_t id;
        float expectedFloat;
        float expectedVectorX;
        ShaderLang::PropertySource source;
    };
    // A float read of a built-in vector gives its x, hence 10 for _Time in both columns.
    const Case cases[] = {
        {local, 1.0f, 1.0f, ShaderLang::kSourceSheet},
        {both, 2.0f, 0.0f, ShaderLang::kSourceSheet},
        {global, 3.0f, 3.0f, ShaderLang::kSourceGlobal},
        {time, 10.0f, 10.0f, ShaderLang::kSourceBuiltin}, // the built-in wins over the sheet's float
        {-1, 0.0f, 0.0f, ShaderLang::kSourceUninitialized},
        {absent, 0.0f, 0.0f, ShaderLang::kSourceNotFound},
    };
    for (const Case& c : cases)
    {
        ShaderLang::PropertySource source = ShaderLang::kSourceNotFound;
        EXPECT_EQ(c.expectedFloat, ShaderLang::ResolveFloat(sheet, c.id, &source)) << c.id;
        EXPECT_EQ(c.source, source) << c.id;
        // _Both was set only as a float, so its vector lookup would report not found and not the
        // sheet. The row is left out here.
        if (c.id != both)
        {
            EXPECT_EQ(c.expectedVectorX, ShaderLang::ResolveVector(sheet, c.id, &source).x) << c.id;
            EXPECT_EQ(c.source, source) << c.id;
        }
    }
    ShaderLang::PropertySource source;
    EXPECT_EQ(7.0f, ShaderLang::ResolveMatrix(sheet, global, &source)[0]);
    EXPECT_EQ(ShaderLang::kSourceGlobal, source);
    EXPECT_EQ(3.0f, ShaderLang::ResolveMatrix(sheet, FastPropertyName::Init("_CameraToWorld"), &source)[5]);
    EXPECT_EQ(ShaderLang::kSourceBuiltin, source);
    const Matrix4x4f fallback = ShaderLang::ResolveMatrix(sheet, absent, &source);
    EXPECT_TRUE(fallback.IsIdentity()) << "the default matrix is the identity";
    EXPECT_EQ(ShaderLang::kSourceNotFound, source);
    // 3 - 1 = 2: the lookup skips the missing sheet and finds the 3 in the global one.
    EXPECT_EQ(2.0f, ShaderLang::ResolveFloat(nullptr, global, &source) - 1.0f) << "no sheet: the global sheet";

    // Operands resolve the same way.
    EXPECT_EQ(0.5f, ShaderLang::FloatVal(0.5f).Get(sheet));
    EXPECT_EQ(3.0f, ShaderLang::FloatVal::Property(global).Get(sheet));
    EXPECT_EQ(1.0f, ShaderLang::VectorVal::Property(local).Get(sheet).w);
    // A vector operand may mix literals with bound components. Only w is tied to a property here,
    // so x stays 0.25 while w follows the float _Local, which is 1.
    ShaderLang::VectorVal mixed(0.25f, 0, 0, 0);
    mixed.w = ShaderLang::FloatVal::Property(local);
    EXPECT_EQ(0.25f, mixed.Get(sheet).x);
    EXPECT_EQ(1.0f, mixed.Get(sheet).w);
    sheet->Release();
}

// The device calls take operands and a sheet and turn them into plain numbers. Each logs two
// entries, and the second, at index 1, is the plain call with the resolved values.
TEST_F(PropertySheets, DeviceValueOperationsResolveAgainstTheSheet)
{
    PropertySheet* sheet = new PropertySheet;
    const int32_t cutoff = FastPropertyName::Init("_Cutoff");
    sheet->SetFloat(cutoff, 0.3f);
    DeviceBlendState* state = Device().CreateBlendState(BlendStateDesc());
    // Creating the state has already been logged, so the log is emptied to keep the indices below
    // fixed.
    Device().ClearLog();
    Device().SetBlendStateFromValues(state, ShaderLang::FloatVal::Property(cutoff), sheet);
    ASSERT_EQ(2u, Device().GetLog().size());
    EXPECT_EQ("SetBlendState(ptr, 0.3)", Device().GetLog()[1]);
    Device().ClearLog();
    sheet->SetVector(FastPropertyName::Init("_FogColor"), Vector4f(0.1f, 0.2f, 0.3f, 1.0f));
    Device().EnableFogFromValues(kFogLinear, ShaderLang::FloatVal(1.0f), ShaderLang::FloatVal(2.0f),
                                 ShaderLang::FloatVal::Property(cutoff),
                                 ShaderLang::VectorVal::Property(FastPropertyName::Init("_FogColor")), sheet);
    EXPECT_EQ("EnableFog(fog{mode 1})", Device().GetLog()[1]);
    // 0.3f widened to double is off from 0.3 by about 1.2e-8, so an exact comparison would fail;
    // 1e-7 lets that through.
    EXPECT_NEAR(0.3f, Device().GetFogParams().density, 1e-7);
    EXPECT_NEAR(0.2f, Device().GetFogParams().color[1], 1e-7);
    EXPECT_EQ(2.0f, Device().GetFogParams().end);
    sheet->Release();
}
}
