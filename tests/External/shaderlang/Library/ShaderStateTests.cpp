// Fixed-function pass state: building from a parsed pass, the support rules on chosen
// capabilities, and what applying it asks of the device.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderParser.h"
#include "External/shaderlang/Library/ShaderState.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "ShaderLangFixture.h"

namespace
{
using namespace ShaderLang;

// Tells FakeProgram whether to mark its programs as not supported. The factory is a plain function
// pointer and cannot carry a test's own data, so the choice is kept at file level and must be put
// back after use.
bool s_RefuseProgram = false;
// Ignores the source text and the errors, so a test controls acceptance through the flag alone.
GpuProgram* FakeProgram(SubProgram*, const char*, ShaderErrors&)
{
    GpuProgramGL* program = new GpuProgramGL;
    program->SetNotSupported(s_RefuseProgram);
    return program;
}

// Gives each test a recording device from the base fixture and undoes the global settings these
// tests change: the capabilities, the fog mode and the program factory.
class ShaderStateTest : public ShaderLangFixture
{
protected:
    void SetUp() override
    {
        ShaderLangFixture::SetUp();
        // Saved as a copy, after the base set-up, because tests write straight into the global
        // object.
        m_SavedCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        // The globals are put back before the base fixture is torn down, the reverse of the order
        // in SetUp.
        GetGraphicsCaps() = m_SavedCaps;
        SetGlobalFogMode(0);
        SetGlesProgramFactory(nullptr);
        ShaderLangFixture::TearDown();
    }
    // Builds the state of the one pass of a pass body.
    void Build(ShaderState& state, const std::string& body)
    {
        const std::string text = "Shader \"S\" { SubShader { Pass { " + body + " } } }";
        ShaderErrors errors;
        auto shader = ParseShaderText(text.data(), text.size(), 8, errors);
        // An ASSERT leaves only this helper, not the calling test, which would go on with a state
        // that was not built.
        ASSERT_NE(nullptr, shader) << body;
        // Emptied first, so the list describes the latest Build alone.
        m_Used.clear();
        state.Build(static_cast<const ParserPass&>(*shader->subShaders[0]->passes[0]).state, m_Used);
    }
    size_t Calls(const char* operation) const { return Device().CallsOf(operation).size(); }
    const RecordingGfxDevice& Device() const { return *m_Device; }

    GraphicsCaps m_SavedCaps;
    std::vector<int32_t> m_Used;
};

// Follows one pass with most settings from text to state objects, then checks the properties it
// refers to and the sharing of equal objects.
TEST_F(ShaderStateTest, BuildMakesStateObjectsAndRecordsProperties)
{
    ShaderState state;
    Build(state, "Offset 1.5, 2.7 Cull Front ZWrite Off ZTest Greater Blend SrcAlpha OneMinusSrcAlpha ColorMask RGB "
                 "AlphaTest Greater [_Cutoff] Color [_Tint] Material { Diffuse (1, [_D], 1, 1) Shininess [_Cutoff] } Lighting On");
    ASSERT_NE(nullptr, state.rasterState);
    ASSERT_NE(nullptr, state.depthState);
    ASSERT_NE(nullptr, state.blendState);
    std::vector<std::string> order;
    // Only lines that start with "Create" are kept, since rfind with position 0 can match nowhere
    // else. The ASSERT below makes the three indexed reads valid.
    for (const std::string& line : Device().GetLog())
        if (line.rfind("Create", 0) == 0)
            order.push_back(line);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(0u, order[0].find("CreateBlendState")) << "blend, depth, raster in that order";
    EXPECT_EQ(0u, order[1].find("CreateDepthState"));
    EXPECT_EQ(0u, order[2].find("CreateRasterState"));
    // "Offset 1.5, 2.7" gives the slope factor first and the constant bias second. The bias is an
    // integer, so 2.7 becomes 2.
    EXPECT_EQ(2, state.rasterState->sourceState.depthBias) << "truncated toward zero";
    EXPECT_FLOAT_EQ(1.5f, state.rasterState->sourceState.slopeScaledDepthBias);
    EXPECT_EQ(1, state.rasterState->sourceState.cullMode);
    EXPECT_EQ(0, state.depthState->sourceState.depthWrite);
    EXPECT_EQ(5, state.depthState->sourceState.depthFunc);
    EXPECT_EQ(5, state.blendState->sourceState.srcBlend);
    // The pass names one pair of factors, and that pair is used for alpha as well, so
    // OneMinusSrcAlpha (10) appears here too.
    EXPECT_EQ(10, state.blendState->sourceState.dstBlendAlpha);
    EXPECT_EQ(14u, state.blendState->sourceState.renderTargetWriteMask);
    EXPECT_EQ(5, state.blendState->sourceState.alphaTest);
    EXPECT_TRUE(state.lightingOn);
    EXPECT_EQ(0.0f, state.color.x.val) << "a whole-vector reference drops its components";
    EXPECT_EQ(-1, state.color.x.nameID);
    // -1 stands for a pass without a Fog block; Apply then uses the global fog mode.
    EXPECT_EQ(-1, state.fogMode);

    const int32_t cutoff = FastPropertyName::Init("_Cutoff");
    // _Cutoff is used by both AlphaTest and Shininess but may be listed only once.
    EXPECT_EQ(1, std::count(m_Used.begin(), m_Used.end(), cutoff)) << "each property once";
    // The fog names are expected although the pass has no Fog block. _D is found even as a single
    // component of Diffuse.
    for (const char* name : {"_Tint", "_D", "zentro_FogStart", "zentro_FogEnd", "zentro_FogDensity", "zentro_FogColor"})
        EXPECT_EQ(1, std::count(m_Used.begin(), m_Used.end(), FastPropertyName::Init(name))) << name;
    // -1 is the ID of a plain number without a property, so it must not get into the list.
    EXPECT_EQ(0, std::count(m_Used.begin(), m_Used.end(), -1));

    ShaderState same;
    // Has a fixed alpha reference where the first pass names [_Cutoff]. The blend object is still
    // shared, so the reference value is not part of what makes two descriptors equal; the compare
    // function is the same in both.
    Build(same, "Offset 1.5, 2.7 Cull Front ZWrite Off ZTest Greater Blend SrcAlpha OneMinusSrcAlpha ColorMask RGB AlphaTest Greater 0.5");
    EXPECT_EQ(state.blendState, same.blendState) << "equal descriptors share one object";
    EXPECT_EQ(state.rasterState, same.rasterState);

    ShaderState huge;
    Build(huge, "Offset 0, 99999999999999999999");
    // Converting a floating-point value outside the int range is undefined in C++, so the limit
    // has to be applied before the conversion.
    EXPECT_EQ(INT32_MAX, huge.rasterState->sourceState.depthBias) << "held in the int32 range";
}

// Each row sets three capabilities and builds one pass. SrcColor as source or DstColor as
// destination, also in the OneMinus forms, needs the swap capability; the opposite places do not.
TEST_F(ShaderStateTest, SupportFollowsTheBlendCapabilities)
{
    struct Row
    {
        const char* body;
        bool swap, separateAlpha, ops;
        bool supported;
    };
    // Separate alpha matters only when the alpha part differs: "One One, One Zero" is refused
    // without it, but "One One" is accepted. "BlendOp Add, Sub" is refused for the same reason
    // although blend operations are available.
    const Row rows[] = {
        {"Blend SrcColor Zero", false, true, true, false},
        {"Blend SrcColor Zero", true, true, true, true},
        {"Blend One SrcColor", false, true, true, true},
        {"Blend One DstColor", false, true, true, false},
        {"Blend OneMinusSrcColor Zero", false, true, true, false},
        {"Blend Zero OneMinusDstColor", false, true, true, false},
        {"Blend One One, One Zero", true, false, true, false},
        {"Blend One One", true, false, true, true},
        {"BlendOp Add, Sub", true, false, true, false},
        {"BlendOp Min", true, true, false, false},
        {"BlendOp Min", true, true, true, true},
        {"", false, false, false, true},
    };
    for (const Row& row : rows)
    {
        // A reference to the global object, set before Build so that building and IsSupported()
        // both see this row's values. TearDown restores them.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasBlendSrcColorSwap = row.swap;
        caps.hasSeparateAlphaBlend = row.separateAlpha;
        caps.hasBlendOps = row.ops;
        ShaderState state;
        Build(state, row.body);
        EXPECT_EQ(row.supported, state.IsSupported()) << row.body << " swap " << row.swap << " separate " << row.separateAlpha << " ops " << row.ops;
    }
}

TEST_F(ShaderStateTest, ApplyCallsTheDeviceInOrder)
{
    ShaderState state;
    Build(state, "Color (1, 0, 0, 1)");
    // Drops the calls made while building, so the counts below belong to Apply alone.
    m_Device->ClearLog();
    SetGlobalFogMode(0);
    EXPECT_EQ(nullptr, state.Apply(nullptr)) << "no vertex program";
    EXPECT_EQ(1u, Calls("DisableFog"));
    EXPECT_EQ(0u, Calls("EnableFogFromValues"));
    EXPECT_EQ(0u, Calls("SetMaterialFromValues")) << "lighting off and no vertex program";
    // Keeps only the seven listed calls, in log order, so others may come between them unnoticed.
    // The open bracket in each name prevents a match with a longer name that starts the same.
    std::vector<std::string> order;
    for (const std::string& line : Device().GetLog())
        for (const char* name : {"DisableFog(", "SetShaders(", "SetFFLighting(", "SetColorFromValue(", "SetBlendStateFromValues(",
                                 "SetDepthState(", "SetRasterState("})
            if (line.rfind(name, 0) == 0)
                order.push_back(name);
    EXPECT_EQ((std::vector<std::string>{"DisableFog(", "SetShaders(", "SetFFLighting(", "SetColorFromValue(", "SetBlendStateFromValues(",
                                        "SetDepthState(", "SetRasterState("}),
              order);

    m_Device->ClearLog();
    SetGlobalFogMode(2);
    // The same state is applied without a rebuild, so the global fog mode has to be read on each
    // Apply and not stored by Build.
    state.Apply(nullptr);
    EXPECT_EQ(1u, Calls("EnableFogFromValues")) << "a pass without Fog follows the global mode";
    EXPECT_EQ(0u, Calls("DisableFog"));

    ShaderState off;
    Build(off, "Fog { Mode Off } Lighting On");
    m_Device->ClearLog();
    // The global mode is still 2 here, so fog can be disabled only by the pass's own Mode Off.
    // Lighting On also sends the material, without any vertex program.
    off.Apply(nullptr);
    EXPECT_EQ(1u, Calls("DisableFog")) << "the pass's own mode wins";
    EXPECT_EQ(1u, Calls("SetMaterialFromValues"));
}

// The state keeps the property's ID and not its value, so a change to the sheet shows in the next
// Get.
TEST_F(ShaderStateTest, ColourOperandsResolveAtEveryApply)
{
    ShaderState state;
    Build(state, "Color [_Tint]");
    PropertySheet* sheet = new PropertySheet();
    const int32_t tint = FastPropertyName::Init("_Tint");
    sheet->SetVector(tint, Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.75f, 1.0f), state.color.Get(sheet));
    sheet->SetVector(tint, Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Vector4f(1.0f, 0.0f, 0.0f, 1.0f), state.color.Get(sheet)) << "no rebuild needed";
    sheet->Release();
}

// Runs the refusing case first and then the accepting one, each with its own program and state.
TEST_F(ShaderStateTest, RefusedProgramsLeaveTheSlotEmpty)
{
    // The renderer kind and the factory are set before any program is put in a slot, so that the
    // GLES source goes through FakeProgram.
    m_Device->SetRendererKind(kGfxRendererOpenGLES20);
    SetGlesProgramFactory(&FakeProgram);
    for (bool refuse : {true, false})
    {
        s_RefuseProgram = refuse;
        ShaderErrors errors;
        Program* program = new Program(1);
        program->AddSubProgram(new SubProgram("!!GLES x", errors), 0);
        ShaderState state;
        Build(state, "");
        state.SetProgram(kProgramSlotVertex, program);
        EXPECT_EQ(refuse, state.programs[kProgramSlotVertex] == nullptr);
        // An empty slot is no fault in itself, as passes without programs are supported in the
        // tests above; here the refusal has to make the state unsupported.
        EXPECT_EQ(!refuse, state.IsSupported());
        // The test's own reference counts 1. An accepted program is also held by the slot, which
        // makes 2, while a refused one must not keep an extra reference.
        EXPECT_EQ(refuse ? 1 : 2, program->GetRefCount());
        EXPECT_EQ(0u, state.SetProgram(kProgramSlotFragment, nullptr));
        // Gives up only the test's reference; in the accepting run the state still holds its own.
        program->Release();
    }
    s_RefuseProgram = false;
}
}
