// The capability record on a real OpenGL ES 1.1 context (Mesa, through the Host's headless
// surface) against an independent ctypes probe of the same kind of context.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "Platform/Host/GLSurface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES11Setup.h"
#include "support/GLTestSupport.h"

namespace
{
// Fills a GraphicsCaps record from a live headless context and checks it in three ways: field by
// field against a separately run probe, against values fixed for the llvmpipe renderer, and for
// side effects on GL bindings. The fixture opens a surface before a test body and destroys it
// afterwards, so tests share no context. The last test goes through the global device functions
// instead, whose factory, current device and extension list outlive a single test; it therefore
// puts the factory and device back to null itself.
class GLES11Context : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so the tests use m_Surface without
        // checking it for null.
        ASSERT_TRUE(GLTestSupport::OpenHeadlessContext(1, "1.1", m_Surface));
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when the pointer may still be null.
        if (m_Surface)
            m_Surface->DestroyContext();
        m_Surface.reset();
    }
    std::unique_ptr<Host::GLSurface> m_Surface;
};

using GLTestSupport::Bits;

TEST_F(GLES11Context, CapabilitiesEqualTheIndependentProbe)
{
    GraphicsCaps caps;
    caps.InitializeGLES11(GetGLES11CapsQueries());
    const std::map<std::string, std::string> probe = GLTestSupport::RunCapsProbe(ZENTRO_GLES11_PROBE);
    // The streamed operand is evaluated only when the assertion fails, so at(), which throws on a
    // missing key, runs only when the key exists.
    ASSERT_EQ(0u, probe.count("error")) << probe.at("error");
    ASSERT_FALSE(probe.empty()) << "the probe printed nothing";

    // The comparison is textual, so the keys must be spelled as the probe prints them. A flag goes
    // through to_string as an integer and gives "1" or "0". The float videoMemoryMB is cut to int
    // first, because to_string(62.0f) would give "62.000000" rather than "62".
    const std::map<std::string, std::string> ours = {
        {"renderer", caps.rendererString},
        {"vendor", caps.vendorString},
        {"version", caps.fixedVersionString},
        {"driverVersion", caps.driverVersionString},
        {"shaderCaps", std::to_string(caps.shaderCaps)},
        {"videoMemoryMB", std::to_string(static_cast<int>(caps.videoMemoryMB))},
        {"maxLights", std::to_string(caps.maxLights)},
        {"hasAnisoFilter", std::to_string(caps.hasAnisoFilter)},
        {"maxAnisoLevel", std::to_string(caps.maxAnisoLevel)},
        {"maxTexCoords", std::to_string(caps.maxTexCoords)},
        {"maxTexImageUnits", std::to_string(caps.maxTexImageUnits)},
        {"maxTexUnits", std::to_string(caps.maxTexUnits)},
        {"maxTextureSize", std::to_string(caps.maxTextureSize)},
        {"maxCubeMapSize", std::to_string(caps.maxCubeMapSize)},
        {"maxRenderTextureSize", std::to_string(caps.maxRenderTextureSize)},
        {"hasMipLevelBias", std::to_string(caps.hasMipLevelBias)},
        {"hasMipMaxLevel", std::to_string(caps.hasMipMaxLevel)},
        {"npotLevel", std::to_string(caps.npotLevel)},
        {"textureFormats", Bits(caps.supportsTextureFormat, kTexFormatTableSize)},
        {"renderTextureFormats", Bits(caps.supportsRenderTextureFormat, kRTFormatTableSize)},
        {"hasVertexArrayObject", std::to_string(caps.gles11.hasVertexArrayObject)},
        {"has24DepthForFBO", std::to_string(caps.gles11.has24DepthForFBO)},
        {"isPowerVR", std::to_string(caps.gles11.isPowerVR)},
        {"isMali", std::to_string(caps.gles11.isMali)},
    };
    for (const auto& [field, value] : ours)
    {
        auto found = probe.find(field);
        ASSERT_NE(probe.end(), found) << "the probe has no " << field;
        EXPECT_EQ(found->second, value) << field;
    }
    // The loop has found each of our keys in the probe, so equal sizes mean equal key sets. A
    // field added only to the probe fails here.
    EXPECT_EQ(ours.size(), probe.size()) << "fields of the probe that the test does not compare";
}

TEST_F(GLES11Context, ThisMachinesLlvmpipeValues)
{
    GraphicsCaps caps;
    caps.InitializeGLES11(GetGLES11CapsQueries());
    EXPECT_NE(std::string::npos, caps.rendererString.find("llvmpipe")) << caps.rendererString;
    // rfind with position 0 tries a match only at the start, so the result is 0 for a matching
    // prefix and npos otherwise.
    EXPECT_EQ(0u, caps.fixedVersionString.rfind("OpenGL ES-CM 1.1", 0)) << caps.fixedVersionString;
    EXPECT_EQ(8, caps.maxTexUnits);
    EXPECT_EQ(16384, caps.maxTextureSize);
    EXPECT_EQ(2, caps.npotLevel);
    EXPECT_TRUE(caps.supportsTextureFormat[10]) << "DXT1";
    EXPECT_FALSE(caps.supportsTextureFormat[11]) << "DXT3";
    EXPECT_FALSE(caps.supportsTextureFormat[12]) << "DXT5";
    EXPECT_TRUE(caps.supportsTextureFormat[34]) << "ETC1";
    for (int format = 30; format <= 33; ++format)
        EXPECT_FALSE(caps.supportsTextureFormat[format]) << "PVRTC " << format;
    EXPECT_FALSE(caps.supportsTextureFormat[35]) << "ATC";
    EXPECT_FALSE(caps.supportsTextureFormat[36]) << "ATC";
    EXPECT_TRUE(caps.supportsTextureFormat[37]) << "BGRA";
    EXPECT_TRUE(caps.gles11.hasVertexArrayObject);
    EXPECT_TRUE(caps.gles11.has24DepthForFBO);
    EXPECT_FALSE(caps.gles11.isPowerVR);
    EXPECT_FALSE(caps.gles11.isMali);
    // Formats 4, 5 and 6 depend on the framebuffer completeness probe; here all three succeed,
    // unlike with the fake library in GraphicsCapsTests.cpp.
    for (int format : {0, 4, 5, 6})
        EXPECT_TRUE(caps.supportsRenderTextureFormat[format]) << format;
}

TEST_F(GLES11Context, TheRenderTextureProbeRestoresBothBindings)
{
    // Generated names are non-zero, so code that merely bound 0 after probing would be caught by
    // the comparisons below.
    const uint32_t framebuffer = m_Surface->GenFramebuffer();
    const uint32_t renderbuffer = m_Surface->GenRenderbuffer();
    m_Surface->BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, framebuffer);
    m_Surface->BindRenderbuffer(renderbuffer);
    GraphicsCaps caps;
    caps.InitializeGLES11(GetGLES11CapsQueries());
    EXPECT_EQ(framebuffer, m_Surface->GetFramebufferBinding(Host::GLFramebufferTarget::kFramebuffer));
    EXPECT_EQ(renderbuffer, m_Surface->GetRenderbufferBinding());
    EXPECT_EQ(0u, m_Surface->GetError());
    // Only the framebuffer is unbound by hand; GL itself resets the renderbuffer binding to zero
    // when the bound object is deleted.
    m_Surface->BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, 0);
    m_Surface->DeleteFramebuffer(framebuffer);
    m_Surface->DeleteRenderbuffer(renderbuffer);
}

GfxDevice* MakeGLES11Device()
{
    return CreateGLES11Device();
}

TEST_F(GLES11Context, InitializeGfxDeviceMakesTheNullDeviceCurrentForES11)
{
    // The factory has to be registered before InitializeGfxDevice, which returns false without
    // one, as the end of this test shows.
    SetPlatformGfxDeviceFactory(&MakeGLES11Device);
    ASSERT_TRUE(InitializeGfxDevice());
    GfxDevice* device = GetGfxDevicePtr();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererOpenGLES, device->GetRenderer());
    EXPECT_EQ(8, GetGraphicsCaps().maxTexUnits);
    EXPECT_TRUE(IsGLExtensionSupported("GL_OES_depth24"));

    // A second context: the extension test keeps working after the first is gone, and the copy is
    // taken anew with the next device.
    m_Surface->DestroyContext();
    // No context exists at this point, so the answer can only come from the copied extension
    // string.
    EXPECT_TRUE(IsGLExtensionSupported("GL_OES_depth24"));
    std::string error;
    ASSERT_TRUE(m_Surface->CreateContext(1, error)) << error;
    // The new context must be current before the next device is made, since the extension list is
    // read from it again.
    ASSERT_TRUE(m_Surface->MakeCurrent());
    delete device;
    ASSERT_TRUE(InitializeGfxDevice());
    EXPECT_TRUE(IsGLExtensionSupported("GL_OES_depth24"));
    delete GetGfxDevicePtr();
    // The test deletes the device itself, so the global pointer is cleared to keep it from holding
    // the deleted address.
    SetGfxDevice(nullptr);

    SetPlatformGfxDeviceFactory(nullptr);
    EXPECT_FALSE(InitializeGfxDevice()) << "no surface, no device";
    EXPECT_EQ(nullptr, GetGfxDevicePtr());
}
}
