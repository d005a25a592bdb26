// The textures of the sample Data folder (the data builder's output), loaded through the
// persistent manager, uploaded by Texture2D through the OpenGL ES 2.0 device on Mesa (the Host's
// headless surface), drawn on a quad by the device's fixed-function program and read back: each
// format against an oracle of its own (the source PNG decoded by PIL, ImageMagick's decode of the
// DDS file, the published ETC1 decode, the PVRTC decoder), NPOT copies, the master texture limit,
// BGRA32 either way the capabilities go, and a render texture drawn into and read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../support/ConsoleCapture.h"
#include "../../support/GLTestSupport.h"
#include "External/shaderlang/Library/ChannelBindings.h"
#include "External/shaderlang/Library/TextureStage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"
#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/PVRTCDecompressor.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "TextureTestSupport.h"

namespace
{
const std::string kDataFolder = ZENTRO_TEST_DATA_DIR;
const std::string kContentFolder = ZENTRO_CONTENT_DIR;

// A w x h RGBA8 framebuffer of its own, bound and standing for the screen while it lives.
class ColorTarget
{
public:
    ColorTarget(int32_t width, int32_t height)
    {
        GLES2.GenFramebuffers(1, &m_Framebuffer);
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        GLES2.GenRenderbuffers(1, &m_Renderbuffer);
        GLES2.BindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffer);
        GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
        GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffer);
        m_Complete = GLES2.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        SetGLES20MainFramebuffer(static_cast<int32_t>(m_Framebuffer));
    }
    ~ColorTarget()
    {
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, 0);
        GLES2.DeleteFramebuffers(1, &m_Framebuffer);
        GLES2.DeleteRenderbuffers(1, &m_Renderbuffer);
    }
    bool IsComplete() const { return m_Complete; }

private:
    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffer = 0;
    bool m_Complete = false;
};

std::vector<uint8_t> ReadRGBA(int32_t x, int32_t y, int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    GLES2.PixelStorei(GL_PACK_ALIGNMENT, 1);
    GLES2.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Reads level 0 of a GL texture (by its ID) through a framebuffer it is attached to; empty when
// the attachment is incomplete.
std::vector<uint8_t> ReadTextureLevel0(int32_t texture, int32_t width, int32_t height)
{
    GLuint reader = 0;
    GLES2.GenFramebuffers(1, &reader);
    GLES2.BindFramebuffer(GL_FRAMEBUFFER, reader);
    GLES2.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(texture), 0);
    std::vector<uint8_t> pixels;
    if (GLES2.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        pixels = ReadRGBA(0, 0, width, height);
    GLES2.BindFramebuffer(GL_FRAMEBUFFER, 0);
    GLES2.DeleteFramebuffers(1, &reader);
    return pixels;
}

// The rows of a top-row-first picture in the engine's bottom-row-first order.
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& pixels, int32_t width, int32_t height)
{
    std::vector<uint8_t> flipped(pixels.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(pixels.data() + static_cast<size_t>(height - 1 - y) * row, row,
                    flipped.data() + static_cast<size_t>(y) * row);
    return flipped;
}

// What an RGBA8 picture becomes in a texture format, as GL samples it (bits reduced and widened
// again; a missing colour reads 0, a missing alpha 255).
std::vector<uint8_t> Quantised(std::vector<uint8_t> rgba, TextureFormat format)
{
    auto reduce = [](int v, int max) { return ((v * max + 127) / 255 * 255 + max / 2) / max; };
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        uint8_t* p = &rgba[i];
        switch (format)
        {
        case kTexFormatARGB4444:
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<uint8_t>(reduce(p[c], 15));
            break;
        case kTexFormatRGB565:
            p[0] = static_cast<uint8_t>(reduce(p[0], 31));
            p[1] = static_cast<uint8_t>(reduce(p[1], 63));
            p[2] = static_cast<uint8_t>(reduce(p[2], 31));
            p[3] = 255;
            break;
        case kTexFormatRGB24: p[3] = 255; break;
        case kTexFormatAlpha8: p[0] = p[1] = p[2] = 0; break;
        default: break;
        }
    }
    return rgba;
}

::testing::AssertionResult Near(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                                int tolerance, bool mayBeOneColour = false)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << expected.size() << " bytes expected, " << actual.size() << " read";
    int worst = 0;
    size_t at = 0;
    bool varied = false;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const int d = std::abs(static_cast<int>(expected[i]) - static_cast<int>(actual[i]));
        if (d > worst)
        {
            worst = d;
            at = i;
        }
        varied = varied || expected[i] != expected[i % 4];
    }
    if (!varied && !mayBeOneColour)
        return ::testing::AssertionFailure() << "the expected picture is one colour";
    if (worst > tolerance)
        return ::testing::AssertionFailure() << "pixel " << at / 4 << " channel " << at % 4 << ": expected "
                                             << int{expected[at]} << ", read " << int{actual[at]};
    return ::testing::AssertionSuccess();
}

class DeviceTextures : public TextureFixture
{
protected:
    static void SetUpTestSuite()
    {
        const ::testing::AssertionResult opened = GLTestSupport::OpenHeadlessContext(2, "2.0", s_Surface);
        if (!opened)
        {
            s_Error = opened.message();
            return;
        }
        std::string missing;
        if (!GetGLES20Functions().Load(missing))
        {
            s_Error = "GL entry points missing: " + missing;
            return;
        }
        ConsoleCapture quiet;
        s_Device = CreateGLES20Device();
        s_Caps = GetGraphicsCaps();
        // The player's decoder for the PVRTC the GPU lacks (installed the same way at start-up).
        SetGLES20PVRTCDecoder(&DecompressPVRTCLevel);
    }
    static void TearDownTestSuite()
    {
        SetGLES20PVRTCDecoder(nullptr);
        delete s_Device;
        s_Device = nullptr;
        if (s_Surface != nullptr)
            s_Surface->DestroyContext();
        s_Surface.reset();
    }
    void SetUp() override
    {
        TextureFixture::SetUp();
        ASSERT_NE(nullptr, s_Device) << "no OpenGL ES 2.0 device: " << s_Error;
        // The real capabilities of this driver, not the fixture's made-up ones.
        GetGraphicsCaps() = s_Caps;
        SetGfxDevice(s_Device);
    }
    void TearDown() override
    {
        if (s_Device != nullptr)
        {
            DisableAllAttributesGLES20();
            EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
        }
        TextureFixture::TearDown();
    }

    GfxDeviceGLES20& Device() { return *s_Device; }

    // Draws the texture (by ID) over a width x height target through the device, one fragment per
    // texel, and reads the target back.
    std::vector<uint8_t> DrawAndRead(int32_t texture, int32_t width, int32_t height)
    {
        ColorTarget target(width, height);
        EXPECT_TRUE(target.IsComplete());
        Device().InvalidateState();
        Device().DisableFog();
        Device().SetFFLighting(false, false, 0);
        Device().SetViewport(0, 0, width, height);
        DepthStateDesc depth;
        depth.depthFunc = kFuncAlways;
        depth.depthWrite = 0;
        Device().SetDepthState(Device().CreateDepthState(depth));
        BlendStateDesc blend;
        blend.srcBlend = blend.srcBlendAlpha = kBlendOne;
        blend.dstBlend = blend.dstBlendAlpha = kBlendZero;
        Device().SetBlendState(Device().CreateBlendState(blend), 0.0f);
        RasterStateDesc raster;
        raster.cullMode = kCullOff;
        Device().SetRasterState(Device().CreateRasterState(raster));
        Device().SetNormalizationBackface(kNormalizationDisabled, false);
        Device().Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), 1.0f, 0);

        ShaderLang::TextureStage stage;
        TextureCombinersHandle* combiners = Device().CreateTextureCombiners(1, &stage, nullptr, false, false);
        Device().SetTextureCombiners(combiners, nullptr);
        Device().SetTexture(0, texture, kTexDim2D);
        float positions[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        float uvs[] = {0, 0, 1, 0, 0, 1, 1, 1};
        uint16_t indices[] = {0, 1, 2, 2, 1, 3};
        VertexBufferData data;
        data.channels[kShaderChannelVertex] = positions;
        data.channels[kShaderChannelTexCoord0] = uvs;
        data.vertexCount = 4;
        IndexBufferData index;
        index.indices = indices;
        index.count = 6;
        VBO* vbo = Device().CreateVBO();
        vbo->UpdateVertexData(data);
        vbo->UpdateIndexData(index);
        ChannelBindings bindings;
        for (int channel : {kShaderChannelVertex, kShaderChannelTexCoord0})
            bindings.Bind(channel, ChannelBindings::NaturalTarget(channel));
        vbo->DrawVBO(bindings, 0, 6, false, 2, 0, 4, 0);
        Device().DeleteVBO(vbo);
        Device().DeleteTextureCombiners(combiners);
        return ReadRGBA(0, 0, width, height);
    }

    // The sample Texture2D objects of the first level's shared assets, by name.
    std::map<std::string, Texture2D*> LoadSampleTextures()
    {
        const std::string path = kDataFolder + "/sharedassets0.assets";
        std::vector<int32_t> pathIDs;
        {
            SerializedFile file;
            EXPECT_TRUE(file.InitializeFromFile(path, nullptr, 4096, 4, 0, 0)) << file.GetErrorDescription();
            for (const ObjectTableEntry& entry : file.GetObjectTable())
                if (entry.classID == Texture2D::kClassID)
                    pathIDs.push_back(entry.pathID);
        }
        std::map<std::string, Texture2D*> textures;
        for (int32_t pathID : pathIDs)
            if (Object* object = Load(path, pathID))
                textures[static_cast<Texture2D*>(object)->GetName()] = static_cast<Texture2D*>(object);
        return textures;
    }

    // The picture of a content PNG as RGBA8, bottom row first.
    std::vector<uint8_t> ContentPicture(const std::string& name, int32_t width, int32_t height)
    {
        const std::string out = Folder() + "/" + name + ".rgba";
        EXPECT_TRUE(RunTool(std::string("/usr/bin/python3 ") + ZENTRO_IMAGE_ORACLE + " pil-dump " + kContentFolder + "/textures/" +
                            name + " " + out + " > /dev/null"));
        return FlipRows(ReadBytes(out), width, height);
    }

    static std::unique_ptr<Host::GLSurface> s_Surface;
    static std::string s_Error;
    static GfxDeviceGLES20* s_Device;
    static GraphicsCaps s_Caps;
};
std::unique_ptr<Host::GLSurface> DeviceTextures::s_Surface;
std::string DeviceTextures::s_Error;
GfxDeviceGLES20* DeviceTextures::s_Device = nullptr;
GraphicsCaps DeviceTextures::s_Caps;

TEST_F(DeviceTextures, EverySampleFormatDrawsAsItsOracleSays)
{
    TextureReports reports;
    ConsoleCapture console;
    std::map<std::string, Texture2D*> textures = LoadSampleTextures();
    const std::vector<uint8_t> checker = ContentPicture("Checker.png", 64, 64);
    struct Row
    {
        const char* name;
        TextureFormat format;
        int32_t size;
        std::vector<uint8_t> expected;
        int tolerance;
    };
    std::vector<Row> rows = {
        {"Checker", kTexFormatRGBA32, 64, checker, 0},
        {"CheckerARGB", kTexFormatARGB32, 64, checker, 0},
        {"Checker4444", kTexFormatARGB4444, 64, Quantised(checker, kTexFormatARGB4444), 1},
        {"CheckerAlpha", kTexFormatAlpha8, 64, Quantised(checker, kTexFormatAlpha8), 0},
        {"CheckerBGRA", kTexFormatBGRA32, 64, checker, 0},
    };
    // DXT against ImageMagick's decode of the same file (top row first), the engine's image starting
    // at the bottom row.
    for (const auto& [name, format, size] : {std::tuple{"Stone", kTexFormatDXT1, 64}, std::tuple{"Glass", kTexFormatDXT5, 32}})
    {
        const std::string out = Folder() + "/" + name + ".rgba";
        ASSERT_TRUE(RunTool("/usr/bin/convert " + kContentFolder + "/textures/" + name + ".dds -depth 8 RGBA:" + out));
        rows.push_back({name, format, size, FlipRows(ReadBytes(out), size, size), 3});
    }
    // ETC1 against the published decode of its blocks.
    {
        const std::string out = Folder() + "/Moss.rgb";
        ASSERT_TRUE(RunTool(std::string("/usr/bin/python3 ") + ZENTRO_IMAGE_ORACLE + " etc1-decode 16 16 " + kContentFolder +
                            "/textures/Moss.etc1 " + out));
        const std::vector<uint8_t> rgb = ReadBytes(out);
        std::vector<uint8_t> rgba;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
        rows.push_back({"Moss", kTexFormatETC1_RGB, 16, rgba, 0});
    }
    // PVRTC, which this GPU lacks, decoded on the CPU: what the decoder makes of the file's blocks.
    for (const auto& [name, file, format] :
         {std::tuple{"Bark", "Bark.pvrtc4", kTexFormatPVRTC4_RGB}, std::tuple{"Leaf", "Leaf.pvrtc2", kTexFormatPVRTC2_RGBA}})
    {
        const std::vector<uint8_t> blocks = ReadBytes(kContentFolder + "/textures/" + file);
        std::vector<uint8_t> rgba(16 * 16 * 4);
        ASSERT_TRUE(DecompressPVRTC(format, 16, 16, blocks.data(), blocks.size(), rgba.data())) << name;
        rows.push_back({name, format, 16, rgba, 0});
    }
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(1u, textures.count(row.name));
        Texture2D* texture = textures[row.name];
        EXPECT_EQ(row.format, texture->GetTextureFormat());
        ASSERT_EQ(row.size, texture->GetGLWidth());
        // The sample checker is opaque everywhere: its Alpha8 form is one colour.
        EXPECT_TRUE(Near(row.expected, DrawAndRead(texture->GetTextureID(), row.size, row.size), row.tolerance,
                         row.format == kTexFormatAlpha8));
    }
    // Two PVRTC textures were decoded; nothing was refused.
    const std::string printed = console.Take();
    EXPECT_EQ(2, std::count(printed.begin(), printed.end(), '\n')) << printed;
    EXPECT_EQ(0, TextureReports::Count("nothing uploaded")) << TextureReports::All();
    EXPECT_EQ(0, TextureReports::Count("not supported")) << TextureReports::All();
}

TEST_F(DeviceTextures, ANonPowerOfTwoSampleHasAScaledAndAnEdgePaddedCopy)
{
    std::map<std::string, Texture2D*> textures = LoadSampleTextures();
    const std::vector<uint8_t> picture = ContentPicture("Gradient.png", 100, 50);
    for (const auto& [name, format] : {std::pair{"GradientRGB", kTexFormatRGB24}, std::pair{"GradientRGB565", kTexFormatRGB565}})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(1u, textures.count(name));
        Texture2D* texture = textures[name];
        ASSERT_EQ(100, texture->GetDataWidth());
        ASSERT_EQ(128, texture->GetGLWidth());
        ASSERT_EQ(64, texture->GetGLHeight());
        ASSERT_NE(texture->GetTextureID(), texture->GetUnscaledTextureID());
        const std::vector<uint8_t> picked = Quantised(picture, format);
        // The unscaled ID: the picture at the first 100 x 50 texels, its last column and row
        // repeated to the edges.
        const std::vector<uint8_t> padded = ReadTextureLevel0(texture->GetUnscaledTextureID(), 128, 64);
        ASSERT_EQ(128u * 64 * 4, padded.size());
        std::vector<uint8_t> expected(padded.size());
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x)
                std::copy_n(&picked[(static_cast<size_t>(std::min(y, 49)) * 100 + std::min(x, 99)) * 4], 4,
                            &expected[(static_cast<size_t>(y) * 128 + x) * 4]);
        EXPECT_TRUE(Near(expected, padded, 1)) << "padded";
        // The texture ID: the picture resized over the whole 128 x 64 (a filtered resize of the
        // texture's own pixels), drawn through the device.
        std::vector<uint8_t> scaled(128 * 64 * 4);
        if (format == kTexFormatRGB24)
        {
            ImageReference into(128, 64, 128 * 4, kTexFormatRGBA32, scaled.data());
            ASSERT_TRUE(into.BlitImage(ImageReference(100, 50, 300, kTexFormatRGB24, texture->GetRawImageData()),
                                       ImageReference::kBlitFilteredResize));
            EXPECT_TRUE(Near(scaled, DrawAndRead(texture->GetTextureID(), 128, 64), 1)) << "scaled";
        }
        else
        {
            // Not readable: its pixels are gone after the upload; the corners stand for it.
            const std::vector<uint8_t> drawn = DrawAndRead(texture->GetTextureID(), 128, 64);
            for (const auto& [sx, sy, dx, dy] : {std::tuple{0, 0, 0, 0}, std::tuple{99, 49, 127, 63}})
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(picked[(sy * 100 + sx) * 4 + c], drawn[(dy * 128 + dx) * 4 + c], 2);
        }
    }
}

TEST_F(DeviceTextures, TheMasterTextureLimitSkipsTopLevels)
{
    std::map<std::string, Texture2D*> textures = LoadSampleTextures();
    ASSERT_EQ(1u, textures.count("Checker"));
    Texture2D* checker = textures["Checker"];
    ASSERT_TRUE(checker->HasMipMap());
    ASSERT_NE(nullptr, checker->GetRawImageData());
    const uint8_t* level1 = checker->GetRawImageData() + CalculateMipOffset(64, 64, kTexFormatRGBA32, 1);
    const std::vector<uint8_t> half(level1, level1 + 32 * 32 * 4);
    // The bottom left 32 x 32 of the 64 x 64 level.
    std::vector<uint8_t> full;
    for (int y = 0; y < 32; ++y)
        full.insert(full.end(), checker->GetRawImageData() + y * 64 * 4, checker->GetRawImageData() + y * 64 * 4 + 32 * 4);
    ASSERT_NE(full, half);
    EXPECT_EQ(full, ReadTextureLevel0(checker->GetTextureID(), 32, 32)) << "GL level 0 is the data's level 0";
    // With the limit 1 every texture is uploaded again from its second level: GL level 0 is the
    // 32 x 32 level.
    // Each reload of all textures then runs the materials' hook once.
    static int s_MaterialReloads = 0;
    s_MaterialReloads = 0;
    Texture::SetReloadMaterialsHook([] { ++s_MaterialReloads; });
    Texture::SetMasterTextureLimit(1, true);
    const std::vector<uint8_t> limited = ReadTextureLevel0(checker->GetTextureID(), 32, 32);
    Texture::SetMasterTextureLimit(0, true);
    Texture::SetReloadMaterialsHook(nullptr);
    EXPECT_EQ(2, s_MaterialReloads);
    EXPECT_EQ(half, limited);
    EXPECT_EQ(full, ReadTextureLevel0(checker->GetTextureID(), 32, 32)) << "back at the limit 0";
}

TEST_F(DeviceTextures, Bgra32FollowsTheCapabilitiesAndReadsBackRightEitherWay)
{
    // The device takes BGRA32 where the APPLE extension is listed; this driver lists only the EXT
    // name, so the device converts to RGBA32. Either way the channels arrive where they belong.
    const std::string extensions = reinterpret_cast<const char*>(GLES2.GetString(GL_EXTENSIONS));
    EXPECT_EQ(extensions.find("GL_APPLE_texture_format_BGRA8888") != std::string::npos,
              s_Caps.supportsTextureFormat[kTexFormatBGRA32]);
    ASSERT_NE(std::string::npos, extensions.find("GL_EXT_texture_format_BGRA8888"));
    std::vector<uint8_t> expected;
    for (int i = 0; i < 8 * 4; ++i)
        expected.insert(expected.end(), {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(200 - i * 3),
                                         static_cast<uint8_t>(i * 5 + 20), static_cast<uint8_t>(255 - i)});
    for (bool supported : {false, true})
    {
        SCOPED_TRACE(supported ? "taken by the GPU" : "converted");
        GetGraphicsCaps().supportsTextureFormat[kTexFormatBGRA32] = supported;
        Texture2D* texture = NewTexture();
        ASSERT_TRUE(texture->InitTexture(8, 4, kTexFormatBGRA32, 0, 1));
        uint8_t* bgra = texture->GetRawImageData();
        for (size_t i = 0; i < expected.size(); i += 4)
        {
            bgra[i] = expected[i + 2];
            bgra[i + 1] = expected[i + 1];
            bgra[i + 2] = expected[i];
            bgra[i + 3] = expected[i + 3];
        }
        GLTestSupport::Reports reports;
        texture->UpdateImageData();
        EXPECT_TRUE(GLTestSupport::Reports::List().empty());
        EXPECT_TRUE(Near(expected, DrawAndRead(texture->GetTextureID(), 8, 4), 0));
    }
}

TEST_F(DeviceTextures, Argb4444UploadedThroughTheDeviceKeepsItsChannels)
{
    // The engine's ARGB4444 keeps alpha in the top four bits; GL's 4/4/4/4 type keeps red there.
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 2, kTexFormatARGB4444, 0, 1));
    uint8_t* data = texture->GetRawImageData();
    std::vector<uint8_t> expected;
    for (int i = 0; i < 8; ++i)
    {
        const int a = 15 - i, r = i, g = (i * 3) & 15, b = (i * 5 + 2) & 15;
        const uint16_t v = static_cast<uint16_t>(a << 12 | r << 8 | g << 4 | b);
        data[i * 2] = static_cast<uint8_t>(v & 0xFF);
        data[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
        expected.insert(expected.end(), {static_cast<uint8_t>(r * 17), static_cast<uint8_t>(g * 17),
                                         static_cast<uint8_t>(b * 17), static_cast<uint8_t>(a * 17)});
    }
    texture->UpdateImageData();
    EXPECT_TRUE(Near(expected, DrawAndRead(texture->GetTextureID(), 4, 2), 0));
    // A rectangle update goes the same way.
    const uint8_t one[2] = {0x21, 0x43}; // a 4, r 3, g 2, b 1
    Device().UploadTextureSubData2D(texture->GetTextureID(), one, 2, 0, 0, 0, 1, 1, kTexFormatARGB4444, 0);
    const std::vector<uint8_t> drawn = DrawAndRead(texture->GetTextureID(), 4, 2);
    EXPECT_EQ((std::vector<uint8_t>{51, 34, 17, 68}), std::vector<uint8_t>(drawn.begin(), drawn.begin() + 4));
    // A second whole upload of the uploaded texture (without the new-texture flag) replaces
    // every texel.
    std::fill_n(data, 16, uint8_t{0xF0}); // a 15, r 0, g 15, b 0
    texture->UpdateImageData();
    const std::vector<uint8_t> replaced = DrawAndRead(texture->GetTextureID(), 4, 2);
    for (size_t i = 0; i < replaced.size(); i += 4)
        ASSERT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), std::vector<uint8_t>(replaced.begin() + i, replaced.begin() + i + 4));
}

TEST_F(DeviceTextures, TheSampleRenderTextureIsDrawnIntoAndReadBack)
{
    const std::string path = kDataFolder + "/sharedassets0.assets";
    RenderTexture* mirror = nullptr;
    {
        SerializedFile file;
        ASSERT_TRUE(file.InitializeFromFile(path, nullptr, 4096, 4, 0, 0)) << file.GetErrorDescription();
        for (const ObjectTableEntry& entry : file.GetObjectTable())
            if (entry.classID == RenderTexture::kClassID)
                mirror = static_cast<RenderTexture*>(Load(path, entry.pathID));
    }
    ASSERT_NE(nullptr, mirror);
    EXPECT_STREQ("Mirror", mirror->GetName());
    ASSERT_TRUE(mirror->Create());
    ASSERT_TRUE(RenderTexture::SetActive(mirror));
    Device().SetViewport(0, 0, 128, 64);
    Device().Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), 1.0f, 0);
    // Read back through an image: the whole target, and a corner into the middle of a larger image.
    ImageBuffer image(128, 64, kTexFormatRGBA32);
    ASSERT_TRUE(Device().ReadbackImage(image, 0, 0, 128, 64, 0, 0));
    for (int i = 0; i < 128 * 64; i += 517)
        EXPECT_EQ((std::vector<uint8_t>{51, 102, 153, 204}),
                  std::vector<uint8_t>(image.GetImageData() + i * 4, image.GetImageData() + i * 4 + 4))
            << "pixel " << i;
    ImageBuffer rgb(8, 8, kTexFormatRGB24);
    std::fill_n(rgb.GetImageData(), 8 * 8 * 3, uint8_t{7});
    ASSERT_TRUE(Device().ReadbackImage(rgb, 0, 0, 2, 2, 3, 4));
    EXPECT_EQ(51, rgb.GetRowPtr(4)[9]);
    EXPECT_EQ(7, rgb.GetRowPtr(4)[6]);
    RenderTexture::SetActive(nullptr);
    // Sampled as a texture, it shows what was drawn into it.
    const std::vector<uint8_t> drawn = DrawAndRead(mirror->GetTextureID(), 16, 8);
    for (size_t i = 0; i < drawn.size(); i += 4)
        ASSERT_EQ((std::vector<uint8_t>{51, 102, 153, 204}), std::vector<uint8_t>(drawn.begin() + i, drawn.begin() + i + 4));
    mirror->Release();
}
} // namespace

namespace
{
TEST_F(DeviceTextures, TheBuiltinSoftSpotIsARadialFalloffClampedAtItsEdges)
{
    TextureReports reports;
    Object* object = Load(kDataFolder + "/zentro default resources", 10001);
    ASSERT_NE(nullptr, object);
    ASSERT_EQ(Texture2D::kClassID, object->GetClassID());
    auto* soft = static_cast<Texture2D*>(object);
    EXPECT_STREQ("Soft.psd", soft->GetName());
    EXPECT_EQ(64, soft->GetDataWidth());
    EXPECT_EQ(64, soft->GetDataHeight());
    EXPECT_EQ(kTexFormatAlpha8, soft->GetTextureFormat());
    EXPECT_EQ(1, soft->GetSettings().m_WrapMode) << "clamped";
    const std::vector<uint8_t> drawn = DrawAndRead(soft->GetTextureID(), 64, 64);
    auto alpha = [&](int x, int y) { return static_cast<int>(drawn[(static_cast<size_t>(y) * 64 + x) * 4 + 3]); };
    EXPECT_GE(alpha(32, 32), 245);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}, std::pair{32, 0}})
        EXPECT_EQ(0, alpha(x, y)) << x << ", " << y;
    // Falling off from the centre along a row, the same to both sides.
    for (int x = 33; x < 63; ++x)
    {
        EXPECT_LE(alpha(x + 1, 32), alpha(x, 32)) << x;
        EXPECT_NEAR(alpha(x, 32), alpha(63 - x, 32), 8) << x;
    }
    EXPECT_EQ(0, TextureReports::Count("rror")) << TextureReports::All();
}
} // namespace
