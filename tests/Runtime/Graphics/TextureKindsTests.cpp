/*
 * Checks the texture kinds beyond plain 2D ones (cubemaps, volumes, video frames and the builtin
 * set) by what reaches a capturing device. A test sets the graphics capabilities first, creates or
 * loads its textures, then compares the captured uploads and the collected reports with expected
 * sizes, values and messages. Capabilities have to be in place before BuiltinTextures::Init,
 * because the formats and the set of builtin textures depend on them. The fixture drops the
 * builtin set on both sides of a test, so each one generates its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture3D.h"
#include "TextureTestSupport.h"

namespace
{
// A frame producer for tests: each update writes one grey level into the whole frame.
class TestVideoTexture : public BaseVideoTexture
{
public:
    TestVideoTexture(MemoryLabel label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}
    // Reports the class ID of Texture, which the fixture registers, instead of having one of its
    // own.
    int32_t GetClassID() const override { return Texture::kClassID; }
    void Update() override
    {
        ++updates;
        // Covers just the data area but steps rows by the buffer width. For a 5 x 3 frame in a
        // 6-wide buffer, pixel (0, 1) lands at index 6 and column 5 stays unwritten here. The
        // value is x + y, so neighbours differ and a wrongly copied edge shows up.
        for (int32_t y = 0; y < GetDataHeight(); ++y)
            for (int32_t x = 0; x < GetDataWidth(); ++x)
                GetFrameBuffer()[y * GetBufferWidth() + x] = 0xFF000000u | static_cast<uint32_t>(x + y);
        UploadTextureData();
    }
    // Lets a test see whether UpdateVideoTextures reached this object.
    int updates = 0;

protected:
    // Protected, so test code cannot delete the object directly and goes through
    // Object::DestroyObject.
    ~TestVideoTexture() override = default;
};

class TextureKinds : public TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        // A second Init generates nothing while the set exists, so a set left by an earlier test
        // would hide this test's capabilities.
        BuiltinTextures::Forget();
    }
    void TearDown() override
    {
        // Comes before the base TearDown, which destroys the remaining objects, so that the
        // builtin set is not kept past the textures it refers to.
        BuiltinTextures::Forget();
        TextureFixture::TearDown();
    }
    template <class T>
    T* Make()
    {
        // Two steps make the object usable by the engine: produce it, then give it an instance ID.
        // The caller gets a plain pointer and owns nothing; the object ends in DestroyObject,
        // called by the test or by the fixture's sweep.
        Object* object = Object::ProduceInstance<T>(kMemTexture, kCreationModeNormal);
        Object::AllocateAndRegisterInstanceID(object);
        return static_cast<T*>(object);
    }
};

TEST_F(TextureKinds, CubemapsNeedSquarePowerOfTwoFacesAndSixImages)
{
    GetGraphicsCaps().hasCubeMaps = true;
    TextureReports reports;
    Cubemap* cube = Make<Cubemap>();
    // Each refused size breaks one rule alone: 64 x 32 has power-of-two sides but is not square,
    // 48 x 48 is square but not a power of two.
    EXPECT_FALSE(cube->InitTexture(64, 32, kTexFormatRGBA32, 0));
    EXPECT_EQ(1, TextureReports::Count("Cubemap faces must be square"));
    EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32, 0));
    EXPECT_EQ(1, TextureReports::Count("Texture has non-power of two size"));
    // The mipmap mask gives levels of 8, 4, 2 and 1, hence the mipCount of 4 expected below.
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGB24, Texture2D::kMipmapMask));
    EXPECT_EQ(6, cube->GetImageCount());
    // Fills each face with its own number, 0 to 5. The last uploaded byte is then 5 only if the
    // sixth face closes the data.
    for (int32_t i = 0; i < 6 * cube->GetCompleteImageSize(); ++i)
        cube->GetRawImageData()[i] = static_cast<uint8_t>(i / cube->GetCompleteImageSize());
    cube->UpdateImageData();
    ASSERT_EQ(1u, m_Device.uploads.size());
    const CapturedUpload& u = m_Device.uploads[0];
    EXPECT_EQ("Cube", u.kind);
    EXPECT_EQ(cube->GetCompleteImageSize(), u.faceDataSize);
    EXPECT_EQ(6u * cube->GetCompleteImageSize(), u.data.size());
    EXPECT_EQ(4, u.mipCount);
    EXPECT_EQ(5, u.data.back());
    EXPECT_EQ(1, m_Device.params.back().wrap);
    EXPECT_EQ(4, m_Device.params.back().dimension);
    EXPECT_NE(nullptr, cube->GetRawImageData());

    // Without device cube maps nothing is uploaded, without a message.
    GetGraphicsCaps().hasCubeMaps = false;
    // Cleared so that the check for an empty list covers the second update alone.
    TextureReports::List().clear();
    cube->UpdateImageData();
    EXPECT_EQ(1u, m_Device.uploads.size());
    EXPECT_TRUE(TextureReports::List().empty());
}

TEST_F(TextureKinds, ACubemapFileWithOneImageIsNotUploaded)
{
    GetGraphicsCaps().hasCubeMaps = true;
    Cubemap* cube = Make<Cubemap>();
    cube->SetName("Sky");
    // Written as a one-image texture of class 89: the read accepts the counts, the upload
    // refuses to read six faces from it.
    ASSERT_TRUE(cube->Texture2D::InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    // WriteFile destroys the cube after writing it, so from here on just the loaded object may be
    // used.
    const std::string path = WriteFile("sky.assets", {{1, cube}});
    TextureReports reports;
    // Loading still succeeds and yields a Cubemap; it is the upload that is refused, with a
    // message naming the texture, its size and its image count.
    Cubemap* loaded = dynamic_cast<Cubemap*>(Load(path, 1));
    ASSERT_NE(nullptr, loaded);
    EXPECT_TRUE(m_Device.uploads.empty());
    EXPECT_EQ(1, TextureReports::Count("cube map 'Sky' (4 x 4, 1 images) is not uploaded")) << TextureReports::All();
}

TEST_F(TextureKinds, VolumeTexturesUploadEverySlice)
{
    TextureReports reports;
    Texture3D* volume = Make<Texture3D>();
    // Width and height are fine here; the depth of 3 is what fails, so the power-of-two rule
    // covers the third dimension too.
    EXPECT_FALSE(volume->InitTexture(4, 4, kTexFormatAlpha8, 0, 3));
    EXPECT_EQ(1, TextureReports::Count("Texture has non-power of two size"));
    ASSERT_TRUE(volume->InitTexture(4, 2, kTexFormatAlpha8, 0, 8));
    EXPECT_EQ(3, volume->GetDimension());
    volume->UpdateImageData();
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ("3D", m_Device.uploads[0].kind);
    EXPECT_EQ(8, m_Device.uploads[0].depth);
    // 4 x 2 x 8 texels of one byte each.
    EXPECT_EQ(64u, m_Device.uploads[0].data.size());
    // Not a registered class: the fixture's sweep of all objects does not see it.
    Object::DestroyObject(volume);
}

TEST_F(TextureKinds, VideoTexturesPadTheirFrameAndFollowPlayPause)
{
    struct Case
    {
        int32_t width, height, bufferWidth, bufferHeight;
        float uvX, uvY;
    };
    // 640 x 480 gets a buffer one column and one row larger, and sits in a 1024 x 512 texture: 640
    // / 1024 = 0.625 and 480 / 512 = 0.9375. 512 x 256 is already a power of two and needs neither
    // padding nor scaling.
    for (const Case& c : {Case{640, 480, 641, 481, 0.625f, 0.9375f}, Case{512, 256, 512, 256, 1.0f, 1.0f}})
    {
        TestVideoTexture* video = Make<TestVideoTexture>();
        video->InitVideoMemory(c.width, c.height);
        EXPECT_EQ(c.bufferWidth, video->GetBufferWidth());
        EXPECT_EQ(c.bufferHeight, video->GetBufferHeight());
        EXPECT_FLOAT_EQ(c.uvX, video->GetUVScaleX());
        EXPECT_FLOAT_EQ(c.uvY, video->GetUVScaleY());
        // The first upload is the power-of-two image of opaque black in ARGB32 (alpha first).
        const CapturedUpload& first = m_Device.uploads.back();
        EXPECT_EQ(c.width == 640 ? 1024 * 512 * 4 : 512 * 256 * 4, static_cast<int>(first.data.size()));
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 0}), std::vector<uint8_t>(first.data.begin(), first.data.begin() + 4));
        Object::DestroyObject(video);
    }

    TestVideoTexture* video = Make<TestVideoTexture>();
    // A 5 x 3 frame gets a 6 x 4 buffer, which is where the 24 pixels below come from.
    video->InitVideoMemory(5, 3);
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_EQ(0, video->updates);
    video->Play();
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_EQ(1, video->updates);
    // The extra row and column repeat the frame's edge.
    const CapturedUpload& frame = m_Device.uploads.back();
    EXPECT_EQ("Sub", frame.kind);
    ASSERT_EQ(6, frame.width);
    uint32_t pixels[24];
    std::memcpy(pixels, frame.data.data(), sizeof(pixels));
    // Update stored 4 at (4, 0) and left (5, 0) alone, so the equality comes from the upload step.
    // In the same way row 2 is repeated in row 3.
    EXPECT_EQ(pixels[0 * 6 + 4], pixels[0 * 6 + 5]);
    EXPECT_EQ(pixels[2 * 6 + 3], pixels[3 * 6 + 3]);
    BaseVideoTexture::PauseVideoTextures();
    BaseVideoTexture::UpdateVideoTextures();
    // The count stays at 1 because a paused texture is passed over, just as one that was never
    // played.
    EXPECT_EQ(1, video->updates);
    EXPECT_FALSE(video->IsUpdatedThisFrame());

    EXPECT_EQ(-19, BaseVideoTexture::GetYUVTable(0)[0]); // -18.6, shifted arithmetically
    // Entry 255 stands for 255 - 128 = 127: (409 x 127 + 128) >> 8 = 203.
    EXPECT_EQ((409 * 127 + 128) >> 8, BaseVideoTexture::GetYUVTable(1)[255]);
    EXPECT_EQ(0, BaseVideoTexture::ClampByte(-384));
    EXPECT_EQ(0, BaseVideoTexture::ClampByte(0));
    EXPECT_EQ(1, BaseVideoTexture::ClampByte(1));
    EXPECT_EQ(255, BaseVideoTexture::ClampByte(639));
}

TEST_F(TextureKinds, BuiltinTexturesAreGeneratedOnceWithTheirValues)
{
    GetGraphicsCaps().hasCubeMaps = true;
    GetGraphicsCaps().has3DTextures = false;
    BuiltinTextures::Init();
    const size_t uploads = m_Device.uploads.size();
    std::vector<Object*> textures;
    const int32_t count = Object::FindAllDerivedObjects(Texture::kClassID, &textures, false);
    // Init is repeated on purpose: neither the number of uploads nor the number of texture objects
    // may grow.
    BuiltinTextures::Init();
    EXPECT_EQ(uploads, m_Device.uploads.size());
    EXPECT_EQ(count, Object::FindAllDerivedObjects(Texture::kClassID, nullptr, false));

    Texture2D* halo = GetHaloTexture();
    ASSERT_NE(nullptr, halo);
    const uint8_t* h = halo->GetRawImageData();
    // Rows are 64 bytes wide, so this is pixel (32, 32), the centre; the next two are the left
    // edge of that row and the corner.
    EXPECT_EQ(255, h[32 * 64 + 32]);
    EXPECT_EQ(0, h[32 * 64 + 0]);
    EXPECT_EQ(0, h[0]);
    EXPECT_EQ(1, halo->GetSettings().m_WrapMode);
    EXPECT_EQ(13, halo->GetHideFlags());

    Texture2D* attenuation = GetAttenuationTexture();
    ASSERT_NE(nullptr, attenuation);
    // The 16-bit format is not switched on in this test, so the ramp falls back to 8 bits.
    EXPECT_EQ(kTexFormatAlpha8, attenuation->GetTextureFormat());
    EXPECT_EQ(255, attenuation->GetRawImageData()[0]);
    // Pixel i stands for t = i / 1024, so this is t = 0.5.
    EXPECT_EQ(19, attenuation->GetRawImageData()[512]);
    // t = 1023 / 1024 is just inside the ramp: a(t) x 255 + 0.5 truncates to 0.
    EXPECT_EQ(0, attenuation->GetRawImageData()[1023]);

    ASSERT_NE(nullptr, GetWhiteTexture());
    EXPECT_EQ(255, GetWhiteTexture()->GetRawImageData()[5]);
    EXPECT_NE(0, GetBlackTextureID());
    EXPECT_NE(0, GetDefaultTextureIDForDimension(2));
    EXPECT_EQ(GetDefaultTextureIDForDimension(2), GetDefaultTextureIDForDimension(5));
    EXPECT_NE(0, GetDefaultTextureIDForDimension(4));
    // has3DTextures is false here, which leaves dimension 3 without a default and the dither
    // texture null.
    EXPECT_EQ(0, GetDefaultTextureIDForDimension(3));
    EXPECT_EQ(nullptr, GetDitherTexture());
    // "black" stands in for the lightmap slots too.
    EXPECT_EQ(GetBlackTextureID(), m_Device.GetBuiltinParamValues().GetTexEnvParam(9).GetTextureID());
}

TEST_F(TextureKinds, SixteenBitAttenuationAndTheDitherVolume)
{
    GetGraphicsCaps().supportsTextureFormat[kTexFormatFormat9] = true;
    GetGraphicsCaps().has3DTextures = true;
    BuiltinTextures::Init();
    Texture2D* attenuation = GetAttenuationTexture();
    ASSERT_EQ(kTexFormatFormat9, attenuation->GetTextureFormat());
    const uint16_t* values = reinterpret_cast<const uint16_t*>(attenuation->GetRawImageData());
    EXPECT_EQ(65535, values[0]);
    // The formula's last pixel in 16 bits: a(1023/1024) x 65535 + 0.5 truncates to 7.
    EXPECT_EQ(7, values[1023]);
    // Adding 0.5 before the cast rounds to nearest, since the cast alone truncates.
    EXPECT_EQ(static_cast<uint16_t>(LightAttenuation(0.5f) * 65535.0f + 0.5f), values[512]);

    Texture3D* dither = GetDitherTexture();
    ASSERT_NE(nullptr, dither);
    EXPECT_EQ(16, dither->GetDepth());
    // A slice takes 16 bytes, so slice s starts at s x 16.
    const uint8_t* slices = dither->GetRawImageData();
    // Slice 0: nothing below 0, all 0; slice 15: the mirror, all 255.
    for (int j = 0; j < 16; ++j)
    {
        EXPECT_EQ(0, slices[j]);
        EXPECT_EQ(255, slices[15 * 16 + j]);
    }
    // Slice 2 lights the pattern's values 0 and 1 (pixels 0 and 10).
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(j == 0 || j == 10 ? 255 : 0, slices[2 * 16 + j]) << j;
    EXPECT_NE(0, GetDefaultTextureIDForDimension(3));
}
} // namespace
