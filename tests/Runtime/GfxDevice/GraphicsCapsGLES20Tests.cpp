// The OpenGL ES 2.0 capabilities on this machine's Mesa (through the Host's headless surface)
// against an independent ctypes probe, the quirk flags through injected device facts, and the
// device factory.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "GLES20Context.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "support/ConsoleCapture.h"
#include "support/GLTestSupport.h"

namespace
{
using GLTestSupport::Bits;

// Exercises the ES 2.0 capability code at three depths: with the context's real answers, with
// selected answers replaced, and through CreateGLES20Device, which fills the global record.
// Initialize runs one pass and returns the record by value. FakeQueries wraps the real queries and
// takes its replacements from the shared s_Facts, so a set of fake queries must be used before the
// next one is built. Even faked passes forward the remaining questions to GL, which is why the
// tests first require a context. Tests that replace the extension list or the device identity put
// it back for those that follow.
GraphicsCaps Initialize(const GraphicsCapsQueries& queries)
{
    // Lives until the function returns, so it captures what the initialisation prints, such as the
    // "Renderer:" line that the factory test looks for.
    ConsoleCapture quiet;
    GraphicsCaps caps;
    caps.InitializeGLES20(queries);
    return caps;
}

TEST(GraphicsCapsGLES20, CapabilitiesEqualTheIndependentProbe)
{
    ZENTRO_REQUIRE_GLES20_CONTEXT();
    const GraphicsCaps caps = Initialize(GetGLES20CapsQueries());
    const std::map<std::string, std::string> probe = GLTestSupport::RunCapsProbe(ZENTRO_GLES20_PROBE);
    ASSERT_EQ(0u, probe.count("error")) << probe.at("error");
    ASSERT_FALSE(probe.empty()) << "the probe printed nothing";

    // Reduces a flag to "1" or "0" whatever integer type the field has, matching the way the
    // probe's text is compared.
    auto flag = [](bool value) { return std::to_string(value ? 1 : 0); };
    // Keys must match the probe's names exactly. Compared with the ES 1.1 table this one adds
    // blending, stencil, depth texture and attribute fields; a field added to the probe needs a
    // row here too, or the size check after the loop fails.
    const std::map<std::string, std::string> ours = {
        {"renderer", caps.rendererString},
        {"vendor", caps.vendorString},
        {"version", caps.fixedVersionString},
        {"driverVersion", caps.driverVersionString},
        {"shaderCaps", std::to_string(caps.shaderCaps)},
        {"videoMemoryMB", std::to_string(static_cast<int>(caps.videoMemoryMB))},
        {"maxLights", std::to_string(caps.maxLights)},
        {"hasAnisoFilter", flag(caps.hasAnisoFilter)},
        {"maxAnisoLevel", std::to_string(caps.maxAnisoLevel)},
        {"maxTexCoords", std::to_string(caps.maxTexCoords)},
        {"maxTexImageUnits", std::to_string(caps.maxTexImageUnits)},
        {"maxTexUnits", std::to_string(caps.maxTexUnits)},
        {"maxTextureSize", std::to_string(caps.maxTextureSize)},
        {"maxCubeMapSize", std::to_string(caps.maxCubeMapSize)},
        {"maxRenderTextureSize", std::to_string(caps.maxRenderTextureSize)},
        {"hasMipLevelBias", flag(caps.hasMipLevelBias)},
        {"hasMipMaxLevel", flag(caps.hasMipMaxLevel)},
        {"hasMultiSample", flag(caps.hasMultiSample)},
        {"hasBlendOps", flag(caps.hasBlendOps)},
        {"npotLevel", std::to_string(caps.npotLevel)},
        {"hasPackedDepthStencil", flag(caps.hasPackedDepthStencil)},
        {"hasTwoSidedStencil", flag(caps.hasTwoSidedStencil)},
        {"hasDepthTextures", flag(caps.hasDepthTextures)},
        {"hasDepthStencilTextures", flag(caps.hasDepthStencilTextures)},
        {"textureFormats", Bits(caps.supportsTextureFormat, kTexFormatTableSize)},
        {"renderTextureFormats", Bits(caps.supportsRenderTextureFormat, kRTFormatTableSize)},
        {"has24DepthForFBO", flag(caps.gles20.has24DepthForFBO)},
        {"hasVertexArrayObject", flag(caps.gles20.hasVertexArrayObject)},
        {"hasMapbuffer", flag(caps.gles20.hasMapbuffer)},
        {"isPowerVR", flag(caps.gles20.isPowerVR)},
        {"isAdreno", flag(caps.gles20.isAdreno)},
        {"isMali", flag(caps.gles20.isMali)},
        {"isPowerVROrAdreno", flag(caps.gles20.isPowerVROrAdreno)},
        {"maxAttributes", std::to_string(caps.gles20.maxAttributes)},
    };
    for (const auto& [field, value] : ours)
    {
        auto found = probe.find(field);
        ASSERT_NE(probe.end(), found) << "the probe has no " << field;
        EXPECT_EQ(found->second, value) << field;
    }
    EXPECT_EQ(ours.size(), probe.size()) << "fields of the probe that the test does not compare";
}

TEST(GraphicsCapsGLES20, ThisMachinesLlvmpipeValues)
{
    ZENTRO_REQUIRE_GLES20_CONTEXT();
    const GraphicsCaps caps = Initialize(GetGLES20CapsQueries());
    EXPECT_NE(std::string::npos, caps.rendererString.find("llvmpipe")) << caps.rendererString;
    // Eight is the upper limit of the clamp tested further down, so the driver itself may report
    // more units than this.
    EXPECT_EQ(8, caps.maxTexUnits);
    EXPECT_EQ(8, caps.maxTexImageUnits);
    EXPECT_EQ(8, caps.maxTexCoords);
    // The attribute count is not subject to the limit of eight that holds for texture units.
    EXPECT_EQ(16, caps.gles20.maxAttributes);
    EXPECT_EQ(16384, caps.maxTextureSize);
    EXPECT_EQ(16384, caps.maxCubeMapSize);
    EXPECT_EQ(16384, caps.maxRenderTextureSize);
    EXPECT_TRUE(caps.hasBlendOps) << "min/max blending";
    EXPECT_FALSE(caps.hasMultiSample);
    EXPECT_EQ(2, caps.npotLevel);
    EXPECT_TRUE(caps.hasPackedDepthStencil);
    EXPECT_TRUE(caps.hasTwoSidedStencil);
    EXPECT_TRUE(caps.hasDepthTextures);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[1]) << "depth render textures use a texture";
    EXPECT_TRUE(caps.gles20.hasVertexArrayObject);
    EXPECT_TRUE(caps.gles20.hasMapbuffer);
    // Formats 11 and 12 are supported here, while the ES 1.1 test expects them to be missing on
    // the same renderer; the two tables must not be merged.
    for (int format : {10, 11, 12, 34})
        EXPECT_TRUE(caps.supportsTextureFormat[format]) << "DXT1/3/5 and ETC1: " << format;
    EXPECT_FALSE(caps.supportsTextureFormat[37]) << "only the EXT name of BGRA is listed";
    for (int format : {5, 8, 9, 30, 31, 32, 33, 35, 36})
        EXPECT_FALSE(caps.supportsTextureFormat[format]) << format;
    EXPECT_EQ(30, caps.shaderCaps);
    EXPECT_EQ(4, caps.maxLights);
    EXPECT_TRUE(caps.hasForwardRendering);
    EXPECT_TRUE(caps.hasSeparateAlphaBlend);
    EXPECT_TRUE(caps.hasCubeMaps);
    EXPECT_TRUE(caps.hasRenderToCubemap);
    EXPECT_TRUE(caps.gles20.hasGLSL);
    EXPECT_TRUE(caps.gles20.dynamicGeometryFromClientMemory);
    // Both workaround flags stay off with this machine's own facts. The colour mask one needs
    // device generation 10 together with a matching system version, as the quirk test below shows.
    EXPECT_FALSE(caps.gles20.buggyClearAlphaWriting);
    EXPECT_FALSE(caps.gles20.buggyColorMaskBlendMSAA);
    EXPECT_FALSE(caps.gles20.isPowerVR || caps.gles20.isAdreno || caps.gles20.isMali || caps.gles20.isMaliSecond ||
                 caps.gles20.isPowerVROrAdreno)
        << "no GPU family flag on llvmpipe";
}

// Queries over the real context whose renderer text, unit count, generation and version range
// the test chooses.
struct FakeFacts
{
    // Null means that the real renderer text is used; the same holds for the extension list.
    const char* renderer = nullptr;
    const char* extensions = nullptr;
    // A negative count means that the real limit is used, which leaves 0 free as a value to
    // inject.
    int32_t combinedUnits = -1;
    // Generation and version range have no such pass-through: the fake answers them in each case,
    // by default with 0 and false.
    int32_t generation = 0;
    bool inRange = false;
    // Written by the fake version query, so that a test can see which bounds the code asked about.
    std::string askedFrom, askedBelow;
};
// The query lambdas capture nothing, so they reach the chosen facts through this object with
// static lifetime.
FakeFacts s_Facts;

GraphicsCapsQueries FakeQueries(const FakeFacts& facts)
{
    // The copy also empties askedFrom and askedBelow when the caller left them empty, so bounds
    // recorded for an earlier row cannot satisfy a later check.
    s_Facts = facts;
    GraphicsCapsQueries queries = GetGLES20CapsQueries();
    static GraphicsCapsQueries s_Real;
    // Assigned separately because the initialiser of a static local would run only on the first
    // call. The lambdas can use the variable without capturing it, as it is static.
    s_Real = queries;
    // The fake set starts as a copy of the real one, so the context argument passed on here is the
    // one the real functions expect.
    queries.getString = [](void* context, uint32_t name) -> const char* {
        if (name == GL_RENDERER && s_Facts.renderer != nullptr)
            return s_Facts.renderer;
        if (name == GL_EXTENSIONS && s_Facts.extensions != nullptr)
            return s_Facts.extensions;
        return s_Real.getString(context, name);
    };
    // With combinedUnits at 0 the test succeeds and 0 is written; with the default -1 the question
    // goes to the real library.
    queries.getInteger = [](void* context, uint32_t name, int32_t* value) {
        if (name == GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS && s_Facts.combinedUnits >= 0)
            *value = s_Facts.combinedUnits;
        else
            s_Real.getInteger(context, name, value);
    };
    queries.deviceGeneration = [](void*) { return s_Facts.generation; };
    queries.systemVersionInRange = [](void*, const char* from, const char* below) {
        s_Facts.askedFrom = from;
        s_Facts.askedBelow = below;
        return s_Facts.inRange;
    };
    return queries;
}

TEST(GraphicsCapsGLES20, GpuFamilyFlagsComeFromTheRendererText)
{
    ZENTRO_REQUIRE_GLES20_CONTEXT();
    struct Row
    {
        const char* renderer;
        bool powerVR, adreno, mali;
    };
    // The names carry model text around the family word, so an exact comparison with the family
    // name would not pass. The last row checks that an unrelated renderer sets none of the flags.
    const Row rows[] = {
        {"PowerVR SGX 543", true, false, false},
        {"Adreno (TM) 320", false, true, false},
        {"Mali-400 MP", false, false, true},
        {"llvmpipe", false, false, false},
    };
    for (const Row& row : rows)
    {
        FakeFacts facts;
        facts.renderer = row.renderer;
        const GraphicsCaps caps = Initialize(FakeQueries(facts));
        EXPECT_EQ(row.renderer, caps.rendererString);
        EXPECT_EQ(row.powerVR, caps.gles20.isPowerVR) << row.renderer;
        EXPECT_EQ(row.adreno, caps.gles20.isAdreno) << row.renderer;
        EXPECT_EQ(row.mali, caps.gles20.isMali) << row.renderer;
        // isMaliSecond is expected to follow isMali, so a change to one has to keep the other in
        // step.
        EXPECT_EQ(row.mali, caps.gles20.isMaliSecond) << row.renderer;
        // The combined flag is true for the first two rows only; Mali does not count towards it.
        EXPECT_EQ(row.powerVR || row.adreno, caps.gles20.isPowerVROrAdreno) << row.renderer;
    }
}

TEST(GraphicsCapsGLES20, ColourMaskQuirkNeedsTheIPad2FamilyUnderSystemFour)
{
    ZENTRO_REQUIRE_GLES20_CONTEXT();
    struct Row
    {
        int32_t generation;
        bool inRange;
        bool quirk;
    };
    // The rows show that both conditions are needed: generation 10 in range gives the quirk, 10
    // out of range does not, and neither do 11 or 0 in range.
    for (const Row& row : {Row{10, true, true}, Row{10, false, false}, Row{11, true, false}, Row{0, true, false}})
    {
        FakeFacts facts;
        facts.generation = row.generation;
        facts.inRange = row.inRange;
        const GraphicsCaps caps = Initialize(FakeQueries(facts));
        EXPECT_EQ(row.quirk, caps.gles20.buggyColorMaskBlendMSAA) << row.generation << " " << row.inRange;
        // The bounds are checked for generations 11 and 0 as well, so the version question must be
        // asked whatever the generation is. Testing the generation first and skipping the query
        // would leave these strings empty and fail here.
        EXPECT_EQ("4.3", s_Facts.askedFrom);
        EXPECT_EQ("5.0", s_Facts.askedBelow);
    }
}

TEST(GraphicsCapsGLES20, TextureUnitsAreClampedToOneToEight)
{
    ZENTRO_REQUIRE_GLES20_CONTEXT();
    // 16 is cut to 8, 0 is raised to 1, and 4 passes unchanged. One reported limit, the combined
    // unit count, feeds all three fields checked below.
    for (auto [reported, expected] : {std::pair{16, 8}, std::pair{0, 1}, std::pair{4, 4}})
    {
        FakeFacts facts;
        facts.combinedUnits = reported;
        const GraphicsCaps caps = Initialize(FakeQueries(facts));
        EXPECT_EQ(expected, caps.maxTexUnits) << reported;
        EXPECT_EQ(expected, caps.maxTexImageUnits) << reported;
        EXPECT_EQ(expected, caps.maxTexCoords) << reported;
    }
}

TEST(GraphicsCapsGLES20, WithoutExtensionsTheFlagsStayOffAndNpotIsRestricted)
{
    ZENTRO_REQUIRE_GLES20_CONTEXT();
    FakeFacts facts;
    // Both words contain a real extension name plus one extra character. A plain substring search
    // would accept them, giving npotLevel 2 and blend operations; whole-word matching finds
    // neither.
    facts.extensions = "GL_OES_texture_npotX GL_EXT_blend_minmax_";
    const GraphicsCaps caps = Initialize(FakeQueries(facts));
    // ES 2.0 has a floor of 1 here, whereas the ES 1.1 initialisation gives 0 when no such
    // extension is listed.
    EXPECT_EQ(1, caps.npotLevel) << "restricted, never none, on this device";
    EXPECT_FALSE(caps.hasBlendOps);
    EXPECT_FALSE(caps.hasPackedDepthStencil);
    EXPECT_FALSE(caps.hasTwoSidedStencil);
    EXPECT_FALSE(caps.hasDepthTextures);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[1]);
    EXPECT_FALSE(caps.gles20.hasVertexArrayObject);
    for (int format : {10, 11, 12, 34, 37})
        EXPECT_FALSE(caps.supportsTextureFormat[format]) << format;
    EXPECT_EQ(1, caps.maxAnisoLevel);
    // The next device takes the context's own list again.
    SetGLExtensionQueries(GetGLES20CapsQueries());
}

TEST(GraphicsCapsGLES20, TheRenderTextureProbeRestoresBothBindings)
{
    ZENTRO_REQUIRE_GLES20_CONTEXT();
    // The surface is borrowed by reference, not owned by the test, so the bindings and objects
    // made here are undone at the end.
    Host::GLSurface& surface = GLES20Test::Surface();
    // Non-zero names make a restored binding distinguishable from one simply reset to 0.
    const uint32_t framebuffer = surface.GenFramebuffer();
    const uint32_t renderbuffer = surface.GenRenderbuffer();
    surface.BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, framebuffer);
    surface.BindRenderbuffer(renderbuffer);
    const GraphicsCaps caps = Initialize(GetGLES20CapsQueries());
    EXPECT_TRUE(caps.supportsRenderTextureFormat[4]) << "RGB565 renders on Mesa";
    EXPECT_EQ(framebuffer, surface.GetFramebufferBinding(Host::GLFramebufferTarget::kFramebuffer));
    EXPECT_EQ(renderbuffer, surface.GetRenderbufferBinding());
    // An error raised by an unsupported format during probing would remain queued in GL and show
    // up here.
    EXPECT_EQ(0u, surface.GetError());
    surface.BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, 0);
    surface.BindRenderbuffer(0);
    surface.DeleteFramebuffer(framebuffer);
    surface.DeleteRenderbuffer(renderbuffer);
}

TEST(GraphicsCapsGLES20, CreateGLES20DeviceFillsTheGlobalRecordAndAnnouncesTheDevice)
{
    ZENTRO_REQUIRE_GLES20_CONTEXT();
    GLES20DeviceIdentity identity;
    identity.renderer = "PowerVR SGX 543";
    identity.deviceGeneration = [] { return 10; };
    identity.systemVersionInRange = [](const char*, const char*) { return true; };
    // The identity has to be in place before the device is created, because the record is filled
    // during creation.
    SetGLES20DeviceIdentity(identity);
    ConsoleCapture console;
    GfxDeviceGLES20* device = CreateGLES20Device();
    // Taken before the checks, so the text holds only what was printed during creation and can be
    // searched several times.
    const std::string printed = console.Take();
    // Reset before the first fatal assertion; otherwise a failed creation would end the test early
    // and leave the fake identity to later tests.
    SetGLES20DeviceIdentity(GLES20DeviceIdentity());
    ASSERT_NE(nullptr, device);
    EXPECT_NE(std::string::npos, printed.find("Renderer: PowerVR SGX 543\n")) << printed;
    EXPECT_NE(std::string::npos, printed.find("Creating OpenGLES2.0 graphics device\n")) << printed;
    // If the first text were missing, find would return npos, the largest value, and the
    // comparison would fail as well.
    EXPECT_LT(printed.find("Renderer:"), printed.find("Creating OpenGLES2.0")) << "capabilities first";
    EXPECT_EQ(kGfxRendererOpenGLES20, device->GetRenderer());
    EXPECT_TRUE(device->SupportsShadersFlag());
    EXPECT_TRUE(device->UsesTextureOriginAtBottom());
    EXPECT_FALSE(device->UsesHalfTexelOffset());
    EXPECT_TRUE(GetGraphicsCaps().gles20.isPowerVR);
    // The injected generation 10 and the version answer true are exactly the pair that turns this
    // quirk on.
    EXPECT_TRUE(GetGraphicsCaps().gles20.buggyColorMaskBlendMSAA);
    delete device;

    // Without the identity the platform's own facts apply: this machine is no iPad 2.
    ConsoleCapture quiet;
    device = CreateGLES20Device();
    ASSERT_NE(nullptr, device);
    // The first device left these two flags true in the global record, so false here shows that
    // creating a device fills the record anew.
    EXPECT_FALSE(GetGraphicsCaps().gles20.isPowerVR);
    EXPECT_FALSE(GetGraphicsCaps().gles20.buggyColorMaskBlendMSAA);
    // The cast gives both sides the same unsigned type, as GL_NO_ERROR is a plain integer literal.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
    delete device;
}
}
