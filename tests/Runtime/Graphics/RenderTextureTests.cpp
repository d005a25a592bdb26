/*
 * Checks how render textures are pooled, created, made active, released and handed to shaders. A
 * test takes a texture from the pool or builds one by hand, sets the device capabilities the case
 * needs, and compares the texture's state with the surfaces and grabs recorded in m_Device and the
 * messages caught by TextureReports. Properties go in before Create, because the setters refuse
 * changes while the surfaces exist. Colour space, hooks and capabilities are shared state that
 * outlives a single call, so the order in which a test changes them and asks for textures matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "TextureTestSupport.h"

namespace
{
class RenderTextures : public TextureFixture
{
protected:
    // The pool is cleaned up first, while the base fixture is still standing. The colour space and
    // the hooks are static state, so they go back to their defaults here and cannot leak into the
    // next test.
    void TearDown() override
    {
        m_Pool.Cleanup();
        SetActiveColorSpace(kGammaColorSpace);
        RenderTexture::SetHooks(RenderTexture::Hooks());
        TextureFixture::TearDown();
    }
    // Returns a texture that is set up but has no surfaces yet; the caller decides when to call
    // Create, and may still change properties or capabilities before that. The defaults are colour
    // format 0 and depth format 2.
    RenderTexture* NewRenderTexture(int32_t width, int32_t height, int32_t colorFormat = 0, int32_t depth = 2)
    {
        auto* texture = static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(colorFormat);
        texture->SetDepthFormat(depth);
        texture->OnLoadedOrCreated(kCreatedAtRuntime);
        return texture;
    }
    RenderBufferManager m_Pool;
};

TEST_F(RenderTextures, TheTemporaryPoolReusesForFifteenFramesThenDestroys)
{
    RenderTexture* first = m_Pool.GetTempBuffer(64, 64, 2, 0, false, false, 0);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("TempBuffer 1", first->GetName());
    EXPECT_EQ(kDontSave, first->GetHideFlags());
    // The ID is kept because the pool destroys the object later in the test. Looking the ID up
    // again tells whether the texture still exists without touching a pointer that may dangle.
    const int32_t id = first->GetInstanceID();
    m_Pool.ReleaseTempBuffer(first); // at counter c = 0
    // Reusable while the counter is at most c + 15; the collection that reaches c + 16 destroys it.
    for (int frame = 1; frame <= 15; ++frame)
    {
        // One collection passes between a release and the next request, so the texture is never
        // more than one step old in this loop. After fifteen rounds the counter is 15 and the last
        // release has stamped the texture with 15.
        m_Pool.GarbageCollect();
        RenderTexture* again = m_Pool.GetTempBuffer(64, 64, 2, 0, false, false, 0);
        ASSERT_EQ(id, again->GetInstanceID()) << "frame " << frame;
        m_Pool.ReleaseTempBuffer(again);
    }
    // Each reuse stamped it again; now let 16 collections pass untouched.
    for (int frame = 0; frame < 15; ++frame)
        m_Pool.GarbageCollect();
    // The stamp is 15 and the counter is now 30, which is 15 + 15, so the texture just survives.
    // The next collection brings 31, which is 15 + 16, and destroys it.
    EXPECT_NE(nullptr, InstanceIDToObject(id));
    m_Pool.GarbageCollect();
    EXPECT_EQ(nullptr, InstanceIDToObject(id));
    EXPECT_EQ(0u, m_Pool.GetFreeCount());
}

TEST_F(RenderTextures, ReuseNeedsEveryPropertyEqualSRGBIncluded)
{
    // Linear space is needed for the sRGB cases: in gamma space the modes resolve alike and a mode
    // 1 request would reuse the texture as well.
    SetActiveColorSpace(kLinearColorSpace);
    struct Request
    {
        int32_t width, height, depth, color;
        bool cube;
        int32_t sRGBMode;
        bool reuses; // the texture released by the first request
    };
    // The other requests differ from this one in a single property, so a failed reuse can be
    // blamed on that property alone.
    const Request base{64, 64, 2, 0, false, 0, true};
    const Request cases[] = {
        base,
        {64, 64, 2, 0, false, 2, true},  // mode 2 and mode 0 in linear space: both sRGB
        {64, 64, 2, 0, false, 1, false}, // mode 1: not sRGB
        {64, 32, 2, 0, false, 0, false}, {32, 64, 2, 0, false, 0, false},
        {64, 64, 0, 0, false, 0, false}, {64, 64, 2, 4, false, 0, false},
        {64, 64, 2, 0, true, 0, false},
    };
    for (const Request& r : cases)
    {
        // Puts a free texture with the base properties in the pool. From the second round on this
        // may be the one from an earlier round. Textures released by the other cases stay in the
        // pool too, but they differ from the base request and cannot be handed out for it.
        RenderTexture* original = m_Pool.GetTempBuffer(base.width, base.height, base.depth, base.color, base.cube, false, 0);
        m_Pool.ReleaseTempBuffer(original);
        // With cube maps allowed, the cube request yields a texture of its own. Otherwise it could
        // fail for lack of support and say nothing about matching.
        GetGraphicsCaps().hasCubeMaps = GetGraphicsCaps().hasRenderToCubemap = true;
        RenderTexture* next = m_Pool.GetTempBuffer(r.width, r.height, r.depth, r.color, r.cube, false, r.sRGBMode);
        ASSERT_NE(nullptr, next);
        EXPECT_EQ(r.reuses, next == original) << r.width << "x" << r.height << " depth " << r.depth << " colour "
                                              << r.color << " cube " << r.cube << " mode " << r.sRGBMode;
        m_Pool.ReleaseTempBuffer(next);
    }
    // In gamma space modes 0 and 1 resolve alike (and so does 2: the texture keeps no sRGB there).
    SetActiveColorSpace(kGammaColorSpace);
    // No earlier request in this test was 16 x 16, so the texture released here is the only one
    // the last request can reuse.
    RenderTexture* gamma = m_Pool.GetTempBuffer(16, 16, 0, 0, false, false, 0);
    m_Pool.ReleaseTempBuffer(gamma);
    EXPECT_EQ(gamma, m_Pool.GetTempBuffer(16, 16, 0, 0, false, false, 1));
}

TEST_F(RenderTextures, DoubleReleasesAndSizeRequestsWithoutACamera)
{
    TextureReports reports;
    RenderTexture* texture = m_Pool.GetTempBuffer(32, 32, 0, 0, false, false, 0);
    m_Pool.ReleaseTempBuffer(texture);
    // The first release already ended the loan, so the second one finds no such texture in use and
    // is reported once instead of putting the texture in the free list twice.
    m_Pool.ReleaseTempBuffer(texture);
    EXPECT_EQ(1, TextureReports::Count("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    // Null must be accepted without a crash.
    m_Pool.ReleaseTempBuffer(nullptr);
    // Size -1 needs the current camera; none is there.
    EXPECT_EQ(nullptr, m_Pool.GetTempBuffer(-1, -1, 0, 0, false, false, 0));
    RenderTexture::Hooks hooks;
    // The rectangle is x, y, width, height. The fractions are chosen to tell rounding apart: 319.6
    // must become 320 and 200.2 must become 200, which neither truncating nor rounding up would
    // give for both.
    hooks.getCurrentCameraRect = [](float rect[4]) {
        rect[0] = rect[1] = 0;
        rect[2] = 319.6f;
        rect[3] = 200.2f;
        return true;
    };
    RenderTexture::SetHooks(hooks);
    RenderTexture* screen = m_Pool.GetTempBuffer(-1, -1, 0, 0, false, false, 0);
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(320, screen->GetDataWidth());
    EXPECT_EQ(200, screen->GetDataHeight());
    // Cube requests: power of two and square only.
    EXPECT_EQ(nullptr, m_Pool.GetTempBuffer(100, 100, 0, 0, true, false, 0));
    // 128 and 64 are both powers of two, so this request can only fail for not being square; the
    // one before is square but 100 is no power of two.
    EXPECT_EQ(nullptr, m_Pool.GetTempBuffer(128, 64, 0, 0, true, false, 0));
    // The camera hook is still set, so -1 does not fail for want of a camera here. A camera size
    // of 320 x 200 is neither square nor a power of two.
    EXPECT_EQ(nullptr, m_Pool.GetTempBuffer(-1, -1, 0, 0, true, false, 0));
    RenderTexture* cube = m_Pool.GetTempBuffer(128, 128, 0, 0, true, false, 0);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(4, cube->GetDimension());
}

TEST_F(RenderTextures, CreationRefusesAndHalvesAsTheDeviceAllows)
{
    struct Case
    {
        int32_t width, height, color;
        bool cube;
        // The device's size limit for this case. It is written to the capabilities before Create,
        // which compares the requested size with it.
        int32_t maxSize;
        const char* message; // null: created
        int32_t createdWidth, createdHeight;
    };
    // Too large a size is halved on both sides until it fits: 4096 x 64 against 256 takes four
    // halvings and ends at 256 x 4. 3000 x 2000 against 2048 is refused instead of halved, while
    // 100 x 60 is within the limit and keeps its size.
    const Case cases[] = {
        {4096, 4096, 0, false, 2048, nullptr, 2048, 2048},
        {4096, 64, 0, false, 256, nullptr, 256, 4},
        {3000, 2000, 0, false, 2048, "RenderTexture.Create failed: requested size is too large.", 0, 0},
        {64, 64, 0, false, 3, "RenderTexture.Create failed: maxRenderTextureSize is too small", 0, 0},
        {64, 64, 2, false, 2048, "RenderTexture.Create failed: format unsupported.", 0, 0},
        {64, 64, 0, true, 2048, "RenderTexture.Create failed: cubemap not supported.", 0, 0},
        {100, 60, 0, false, 2048, nullptr, 100, 60},
    };
    for (const Case& c : cases)
    {
        TextureReports reports;
        GetGraphicsCaps().maxRenderTextureSize = c.maxSize;
        RenderTexture* texture = NewRenderTexture(c.width, c.height, c.color);
        // Still allowed at this point, because the texture has no surfaces before Create.
        texture->SetIsCubemap(c.cube);
        const bool created = texture->Create();
        EXPECT_EQ(c.message == nullptr, created) << c.width << "x" << c.height;
        if (c.message != nullptr)
            EXPECT_EQ(1, TextureReports::Count(c.message)) << TextureReports::All();
        else
        {
            EXPECT_TRUE(TextureReports::List().empty()) << TextureReports::All();
            EXPECT_EQ(c.createdWidth, texture->GetDataWidth());
            EXPECT_EQ(c.createdHeight, texture->GetDataHeight());
            // The texture's own size and the size of the surface asked of the device must agree
            // after halving.
            EXPECT_EQ(c.createdWidth, m_Device.colorSurfaces.back().width);
        }
    }
    GetGraphicsCaps().maxRenderTextureSize = 2048;
    TextureReports reports;
    // The same 100 x 60 request succeeded in the last case above, so the refusal comes from this
    // capability alone.
    GetGraphicsCaps().npotLevel = 0;
    EXPECT_FALSE(NewRenderTexture(100, 60)->Create());
    EXPECT_EQ(1, TextureReports::Count("RenderTexture.Create failed: non-power-of-two sizes not supported."));
}

TEST_F(RenderTextures, CreatedTexturesFreezeTheirPropertiesAndPlaceTheirSurfaces)
{
    GetGraphicsCaps().hasDepthTextures = true;
    RenderTexture* texture = NewRenderTexture(64, 32);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetTextureID(), m_Device.colorSurfaces.back().textureID);
    EXPECT_EQ(texture->GetSecondaryTextureID(), m_Device.depthSurfaces.back().textureID);
    EXPECT_TRUE(texture->HasDepthTexture());
    // 64 x 32 is 2048 pixels, at 4 bytes for colour and 4 for depth: 16384 bytes.
    EXPECT_EQ(64 * 32 * 4 + 64 * 32 * 4, texture->GetRenderTextureMemorySize());
    // The total is static and may include other textures, so it is only compared as a lower bound
    // here and by its difference after the release.
    const int64_t total = RenderTexture::GetTotalRenderTextureMemory();
    EXPECT_GE(total, texture->GetRenderTextureMemorySize());

    TextureReports reports;
    texture->SetWidth(128);
    texture->SetHeight(128);
    texture->SetColorFormat(4);
    texture->SetDepthFormat(0);
    texture->SetIsCubemap(true);
    texture->SetSRGBReadWrite(true);
    // Width and height share one message, hence two reports.
    EXPECT_EQ(2, TextureReports::Count("Resizing of render texture that is loaded not supported!"));
    EXPECT_EQ(1, TextureReports::Count("Changing format of render texture that is loaded not supported!"));
    EXPECT_EQ(1, TextureReports::Count("Setting depth of render texture that is loaded not supported!"));
    EXPECT_EQ(1, TextureReports::Count("Setting cubemap mode of render texture that is loaded not supported!"));
    EXPECT_EQ(1, TextureReports::Count("Changing srgb mode of render texture that is loaded not supported!"));
    EXPECT_EQ(64, texture->GetDataWidth());

    // Made active and released while active.
    EXPECT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(texture, RenderTexture::GetActive());
    // SetActive returns true only when the active texture changes; it is already this one.
    EXPECT_FALSE(RenderTexture::SetActive(texture));
    texture->Release();
    EXPECT_EQ(1, TextureReports::Count("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(total - 64 * 32 * 8, RenderTexture::GetTotalRenderTextureMemory());
    // With its surfaces gone the texture accepts new properties again.
    texture->SetWidth(128);
    EXPECT_EQ(128, texture->GetDataWidth());

    // A depth colour format on a device with native depth textures samples its depth surface.
    RenderTexture* depth = NewRenderTexture(32, 32, 1);
    ASSERT_TRUE(depth->Create());
    // Texture ID 0 means the colour surface cannot be sampled; the texture's own ID goes to the
    // depth surface instead.
    EXPECT_EQ(0, m_Device.colorSurfaces.back().textureID);
    EXPECT_EQ(depth->GetTextureID(), m_Device.depthSurfaces.back().textureID);
    EXPECT_FALSE(depth->HasDepthTexture());
    EXPECT_EQ(1, depth->GetSettings().m_WrapMode);
    EXPECT_EQ(0, depth->GetSettings().m_Aniso);

    // Grabs are clipped to the texture.
    RenderTexture* grab = NewRenderTexture(16, 16, 0, 0);
    // Horizontally -4 to 36 is cut to 0 to 16, vertically -2 to 8 is cut to 0 to 8. The part
    // outside is dropped, so the height becomes 8 rather than staying 10.
    grab->GrabPixels(-4, -2, 40, 10);
    ASSERT_EQ(1u, m_Device.grabs.size());
    EXPECT_EQ((std::vector<int32_t>{0, 0, 16, 8}), m_Device.grabs[0]);
}

TEST_F(RenderTextures, AllSurfacesFailingReportsTheFailure)
{
    TextureReports reports;
    m_Device.failSurfaces = true;
    EXPECT_FALSE(NewRenderTexture(16, 16)->Create());
    EXPECT_EQ(1, TextureReports::Count("RenderTexture.Create failed"));
    // The surfaces would still fail, yet no message is expected: this capability is checked before
    // any surface is asked for, and its absence is a silent refusal.
    GetGraphicsCaps().hasRenderToTexture = false;
    TextureReports::List().clear();
    EXPECT_FALSE(NewRenderTexture(16, 16)->Create());
    EXPECT_TRUE(TextureReports::List().empty());
}

TEST_F(RenderTextures, AGlobalTextureGoesIntoTheGlobalPropertySheet)
{
    const int32_t property = FastPropertyName::Init("_SceneCopy");
    RenderTexture* texture = NewRenderTexture(32, 32);
    // Before the shader language starts there is no sheet: nothing happens.
    RenderTexture::SetGlobalTexture(property, texture);
    ShaderLang::InitShaderLang();
    ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties();
    ASSERT_NE(sheet, nullptr);
    // The call made before the start was dropped, not kept for later.
    EXPECT_EQ(sheet->GetTexEnv(property), nullptr);
    RenderTexture::SetGlobalTexture(property, texture);
    ASSERT_NE(sheet->GetTexEnv(property), nullptr);
    EXPECT_EQ(sheet->GetTexEnv(property)->GetTextureID(), texture->GetTextureID());
    // Null does not remove the entry; it stays in the sheet with texture ID 0.
    RenderTexture::SetGlobalTexture(property, nullptr);
    EXPECT_EQ(sheet->GetTexEnv(property)->GetTextureID(), 0);
    ShaderLang::CleanupShaderLang();
}
} // namespace
