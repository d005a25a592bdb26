/*
 * Checks a 2D texture's life: allocating pixels, uploading them, saving and loading, extracting
 * images and applying sampler settings. Uploads and sampler parameters are recorded in m_Device,
 * messages in TextureReports, and the tests compare both with the texture's state. Files are
 * either written by the engine or assembled from TextureBytes, which can also describe
 * contradictory textures. Textures loaded off the main thread are queued first, then uploaded by
 * UploadPendingTextures, and integration afterwards must not upload them again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/IntegrationEntry.h"
#include "Runtime/Threads/Mutex.h"
#include "TextureTestSupport.h"

namespace
{
// The bytes of a serialized Texture2D, field by field as the file holds them.
struct TextureBytes
{
    std::string name = "Tex";
    // The defaults describe a valid texture: 4 x 4 pixels of 4 bytes make the 64 bytes of both
    // completeImageSize and data. A test that changes one of these fields has to change the others
    // too, or it gets a file that is refused.
    int32_t width = 4, height = 4, completeImageSize = 64, format = kTexFormatRGBA32;
    uint8_t mipMap = 0, readable = 1, readAllowed = 1;
    int32_t imageCount = 1, dimension = 2;
    int32_t filter = 1, aniso = 1;
    float mipBias = 0.0f;
    int32_t wrap = 0, lightmapFormat = 0, colorSpace = 0;
    std::vector<uint8_t> data = std::vector<uint8_t>(64, 0x80);
    int32_t byteCount = -1; // -1: data.size()

    // Appends the fields in file order, so moving a line here changes the format. The default
    // texture comes to 128 bytes: 8 for the name, 16 for size and format, 4 for the flags, 32 for
    // the other numbers, 4 for the byte count and 64 of pixels.
    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out;
        auto put = [&](const void* p, size_t n) { out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
        auto i32 = [&](int32_t v) { put(&v, 4); };
        // Pads with zeros to the next multiple of 4, counted from the start of the object. The
        // name "Tex" takes 4 bytes of length and 3 of text, so one zero follows.
        auto align = [&]() { while (out.size() % 4) out.push_back(0); };
        i32(static_cast<int32_t>(name.size()));
        put(name.data(), name.size());
        align();
        for (int32_t v : {width, height, completeImageSize, format})
            i32(v);
        for (uint8_t v : {mipMap, readable, readAllowed})
            out.push_back(v);
        // The three flags are single bytes, so one byte of padding brings the next number back to
        // a multiple of 4.
        align();
        for (int32_t v : {imageCount, dimension, filter, aniso})
            i32(v);
        put(&mipBias, 4);
        for (int32_t v : {wrap, lightmapFormat, colorSpace})
            i32(v);
        i32(byteCount >= 0 ? byteCount : static_cast<int32_t>(data.size()));
        put(data.data(), data.size());
        align();
        return out;
    }
};

class Texture2DTest : public TextureFixture
{
protected:
    // Writes the given objects into one file in the test folder and returns its path. The bytes
    // are passed on as they are, which lets a test store textures whose fields contradict each
    // other.
    std::string WriteBytes(const std::string& name, const std::vector<std::vector<uint8_t>>& objects)
    {
        SerializedFileWriter writer;
        // IDs count up from 1 in the order of the list, so Load(path, 1) reads the first object.
        int32_t pathID = 1;
        for (const std::vector<uint8_t>& bytes : objects)
            EXPECT_TRUE(writer.AddObjectData(pathID++, Texture2D::kClassID, bytes.data(), bytes.size()));
        const std::string path = Folder() + "/" + name;
        EXPECT_TRUE(writer.WriteToFile(path));
        return path;
    }
    // The pointers refer to entries of the device's own list, in upload order. Use them only until
    // that list changes, and call this again after another upload.
    std::vector<const CapturedUpload*> UploadsTo(int32_t textureID) const
    {
        std::vector<const CapturedUpload*> found;
        for (const CapturedUpload& u : m_Device.uploads)
            if (u.textureID == textureID)
                found.push_back(&u);
        return found;
    }
};

TEST_F(Texture2DTest, InitTextureChecksSizesFormatsAndOverflow)
{
    TextureReports reports;
    Texture2D* texture = NewTexture();
    EXPECT_TRUE(texture->InitTexture(10000, 10000, 38, 0, 1));
    // This second success leaves a 10000 x 1 Alpha8 texture behind, the state that the refused
    // calls below must not disturb.
    EXPECT_TRUE(texture->InitTexture(10000, 1, kTexFormatAlpha8, 0, 1));
    EXPECT_EQ(0, TextureReports::Count(""));
    struct Case
    {
        int32_t width, height, format, flags, count;
        const char* message; // null: refused without a message
    };
    // The last two are refused for their total size. 4096 x 4096 RGBA32 is 67108864 bytes for the
    // first level alone, and 40 images of that make 2684354560, more than a signed 32-bit number
    // can hold.
    const Case cases[] = {
        {10001, 4, kTexFormatRGBA32, 0, 1, "Texture has out of range widht / height"},
        {4, -1, kTexFormatRGBA32, 0, 1, "Texture has out of range widht / height"},
        {-1, 4, kTexFormatRGBA32, 0, 1, "Texture has out of range widht / height"},
        {4, 10001, kTexFormatRGBA32, 0, 1, "Texture has out of range widht / height"},
        {4, 4, 0, 0, 1, "TextureFormat is invalid!"},
        {4, 4, 25, 0, 1, "TextureFormat is invalid!"},
        {10000, 10000, kTexFormatARGBFloat, 1, 6, nullptr},
        {4096, 4096, kTexFormatRGBA32, 1, 40, nullptr},
    };
    for (const Case& c : cases)
    {
        TextureReports::List().clear();
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.format, c.flags, c.count)) << c.width << "x" << c.height;
        // A refused call must leave the earlier texture whole, so the checks come before anything
        // is changed.
        EXPECT_EQ(10000, texture->GetDataWidth());
        EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
        if (c.message != nullptr)
            EXPECT_EQ(1, TextureReports::Count(c.message)) << TextureReports::All();
        else
            EXPECT_TRUE(TextureReports::List().empty()) << TextureReports::All();
    }
}

TEST_F(Texture2DTest, NewPixelsAreZeroed)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, 1, 1));
    // Dirties the buffer before asking for the same size again. If the memory were handed out
    // again, or simply kept, without being cleared, these bytes would show up below.
    std::memset(texture->GetRawImageData(), 0xAB, texture->GetCompleteImageSize());
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, 1, 1));
    // Fetched after the second InitTexture, since that call may have replaced the buffer.
    const uint8_t* p = texture->GetRawImageData();
    for (int32_t i = 0; i < texture->GetCompleteImageSize(); ++i)
        ASSERT_EQ(0, p[i]) << i;
}

TEST_F(Texture2DTest, NonPowerOfTwoTexturesUploadAScaledAndAPaddedCopy)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(100, 50, kTexFormatRGBA32, 0, 1));
    uint8_t* p = texture->GetRawImageData();
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
        {
            uint8_t* px = p + (y * 100 + x) * 4;
            // Red carries the column and green the row, so a pixel of an uploaded copy tells where
            // it came from. The largest values, 99 * 2 = 198 and 49 * 5 = 245, still fit in a
            // byte.
            px[0] = static_cast<uint8_t>(x * 2);
            px[1] = static_cast<uint8_t>(y * 5);
            px[2] = 7;
            px[3] = 255;
        }
    texture->UpdateImageData();
    // The sides go up to the next power of two: 100 to 128 and 50 to 64. The texel size follows
    // these uploaded sides, not the original ones.
    EXPECT_EQ(128, texture->GetGLWidth());
    EXPECT_EQ(64, texture->GetGLHeight());
    EXPECT_FLOAT_EQ(1.0f / 128, texture->GetTexelSizeX());
    EXPECT_FLOAT_EQ(1.0f / 64, texture->GetTexelSizeY());
    // There are two images on the device, so there must be two IDs; a power-of-two texture uses
    // one ID for both.
    EXPECT_NE(texture->GetTextureID(), texture->GetUnscaledTextureID());

    const auto scaled = UploadsTo(texture->GetTextureID());
    const auto padded = UploadsTo(texture->GetUnscaledTextureID());
    ASSERT_EQ(1u, scaled.size());
    ASSERT_EQ(1u, padded.size());
    EXPECT_EQ(128, scaled[0]->width);
    EXPECT_EQ(64, scaled[0]->height);
    EXPECT_EQ(128u * 64 * 4, scaled[0]->data.size());
    EXPECT_EQ(kUploadTextureNewTexture, scaled[0]->flags);
    // The scaled copy stretches the picture: its last column holds the source's last one.
    EXPECT_NEAR(198, scaled[0]->data[(10 * 128 + 127) * 4], 1);
    // The + 1 picks green. The last row of the stretched copy, 63, must show the source's last
    // row: 49 * 5 = 245. A difference of 1 is allowed for rounding in the scaling.
    EXPECT_NEAR(245, scaled[0]->data[(63 * 128 + 0) * 4 + 1], 1);
    // The padded copy holds the pixels unscaled, the last column and row repeated.
    const std::vector<uint8_t>& pad = padded[0]->data;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // Past the picture the nearest edge pixel is expected: at x = 120, y = 60 that is
            // column 99 and row 49, so red 198 and green 245. These are exact, since nothing is
            // filtered.
            const int sx = std::min(x, 99), sy = std::min(y, 49);
            ASSERT_EQ(sx * 2, pad[(y * 128 + x) * 4]) << x << "," << y;
            ASSERT_EQ(sy * 5, pad[(y * 128 + x) * 4 + 1]) << x << "," << y;
        }
    // A second upload replaces the images instead of making new ones.
    texture->UpdateImageData();
    // The search is done afresh and the newest entry taken, because the first upload is still in
    // the list.
    EXPECT_EQ(0u, UploadsTo(texture->GetTextureID()).back()->flags);
}

TEST_F(Texture2DTest, PowerOfTwoTexturesUploadTheirOwnPixels)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGB24, Texture2D::kMipmapMask, 1));
    for (int32_t i = 0; i < texture->GetCompleteImageSize(); ++i)
        texture->GetRawImageData()[i] = static_cast<uint8_t>(i);
    // The limit is static, so it is set just for this upload and put back right after it, before
    // any check can end the test early.
    Texture::SetMasterTextureLimit(2, false);
    texture->UpdateImageData();
    Texture::SetMasterTextureLimit(0, false);
    ASSERT_EQ(1u, m_Device.uploads.size());
    const CapturedUpload& u = m_Device.uploads[0];
    EXPECT_EQ(texture->GetTextureID(), u.textureID);
    // 64, 32, 16, 8, 4, 2 and 1 make seven levels. The limit only sets the number to skip; the
    // whole chain, with its first two levels, is still passed to the device.
    EXPECT_EQ(7, u.mipCount);
    EXPECT_EQ(2, u.skipMipLevels);
    EXPECT_EQ(0, std::memcmp(texture->GetRawImageData(), u.data.data(), u.data.size()));
    EXPECT_EQ(static_cast<size_t>(texture->GetCompleteImageSize()), u.data.size());
    EXPECT_FLOAT_EQ(1.0f / 64, texture->GetTexelSizeX());
    EXPECT_EQ(texture->GetTextureID(), texture->GetUnscaledTextureID());
}

TEST_F(Texture2DTest, CompressedDataTheDeviceCannotTakeIsRefusedWithOneWarning)
{
    struct Case
    {
        TextureFormat format;
        int32_t width, height;
        bool deviceHasFormat;
        bool uploads;
    };
    // Having the format is not the whole rule. DXT5 at 100 x 50 and PVRTC4 at 48 x 32 are refused
    // on a device that has them, because a side is no power of two, while PVRTC4 at 32 x 32
    // uploads even where the device lacks the format.
    const Case cases[] = {
        {kTexFormatDXT1, 64, 64, true, true},    {kTexFormatDXT1, 64, 64, false, false},
        {kTexFormatETC1_RGB, 32, 32, false, false}, {kTexFormatATC_RGB, 32, 32, false, false},
        {kTexFormatDXT5, 100, 50, true, false},  {kTexFormatPVRTC4_RGB, 32, 32, false, true},
        {kTexFormatPVRTC4_RGB, 48, 32, true, false},
    };
    for (const Case& c : cases)
    {
        // A new collector for each case, so that the count of one warning below belongs to this
        // texture alone.
        TextureReports reports;
        GetGraphicsCaps().supportsTextureFormat[c.format] = c.deviceHasFormat;
        m_Device.uploads.clear();
        Texture2D* texture = NewTexture();
        texture->SetName("Gravel");
        // Allocation does not depend on the device: it succeeds for the refused cases too, and
        // only the upload is turned down.
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, c.format, 0, 1));
        texture->UpdateImageData();
        EXPECT_EQ(c.uploads, !m_Device.uploads.empty()) << GetTextureFormatName(c.format);
        EXPECT_EQ(c.uploads, texture->IsUploaded());
        EXPECT_EQ(c.uploads ? 0 : 1,
                  TextureReports::Count(std::string("Texture 'Gravel' (") + std::to_string(c.width) + " x " +
                                        std::to_string(c.height) + ", format " + GetTextureFormatName(c.format) +
                                        ") is not uploaded"))
            << TextureReports::All();
        // Puts the entry back to false, so that a later case does not find the format supported by
        // accident.
        GetGraphicsCaps().supportsTextureFormat[c.format] = false;
    }
}

TEST_F(Texture2DTest, SerializedTexturesRoundTripAndUploadWhenLoaded)
{
    Texture2D* texture = NewTexture();
    texture->SetName("Brick");
    ASSERT_TRUE(texture->InitTexture(8, 4, kTexFormatARGB4444, Texture2D::kMipmapMask, 1));
    // A pattern that differs from byte to byte, so lost or shifted pixels show up in the
    // comparison. The values wrap at 256.
    for (int32_t i = 0; i < texture->GetCompleteImageSize(); ++i)
        texture->GetRawImageData()[i] = static_cast<uint8_t>(i * 3);
    texture->GetSettings().m_FilterMode = 2;
    texture->GetSettings().m_WrapMode = 1;
    texture->GetSettings().m_Aniso = 4;
    const std::vector<uint8_t> pixels(texture->GetRawImageData(),
                                      texture->GetRawImageData() + texture->GetCompleteImageSize());
    // The hand-built bytes and the engine's writer agree field for field.
    TextureBytes bytes;
    bytes.name = "Brick";
    bytes.width = 8;
    bytes.height = 4;
    // 8 x 4 with its smaller levels is 32 + 8 + 2 + 1 = 43 pixels, at 2 bytes each 86 bytes.
    bytes.completeImageSize = texture->GetCompleteImageSize();
    bytes.format = kTexFormatARGB4444;
    bytes.mipMap = 1;
    bytes.filter = 2;
    bytes.wrap = 1;
    bytes.aniso = 4;
    bytes.data = pixels;
    const std::string written = WriteFile("written.assets", {{1, texture}});
    const std::string built = WriteBytes("built.assets", {bytes.Build()});
    // Compares the whole files, so a field written in another order, size or padding fails here
    // even if the engine's reader would accept its own output.
    EXPECT_EQ(ReadBytes(built), ReadBytes(written));

    // Forgets earlier uploads, so the single one counted below is the one that loading makes.
    m_Device.uploads.clear();
    Texture2D* loaded = dynamic_cast<Texture2D*>(Load(written, 1));
    ASSERT_NE(nullptr, loaded);
    EXPECT_STREQ("Brick", loaded->GetName());
    EXPECT_EQ(pixels, std::vector<uint8_t>(loaded->GetRawImageData(), loaded->GetRawImageData() + pixels.size()));
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(4, m_Device.uploads[0].mipCount);
    ASSERT_FALSE(m_Device.params.empty());
    // The sampler settings must come back from the file and reach the device as part of loading,
    // without a call to ApplySettings here.
    EXPECT_EQ(2, m_Device.params.back().filter);
    EXPECT_EQ(1, m_Device.params.back().wrap);
    EXPECT_EQ(4, m_Device.params.back().aniso);
}

TEST_F(Texture2DTest, UnreadableTexturesDropTheirPixelsAndReloadFromTheirFile)
{
    TextureBytes bytes;
    // An unreadable texture keeps no pixels in memory once they are uploaded, so after loading the
    // pointer is null and the size 0.
    bytes.readable = 0;
    const std::string path = WriteBytes("unreadable.assets", {bytes.Build()});
    Texture2D* texture = dynamic_cast<Texture2D*>(Load(path, 1));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(nullptr, texture->GetRawImageData());
    EXPECT_EQ(0, texture->GetCompleteImageSize());
    ASSERT_EQ(1u, m_Device.uploads.size());
    // The file holds filter 1. Changing it in memory shows whether the reload takes only the
    // pixels from the file or overwrites the settings as well.
    texture->GetSettings().m_FilterMode = 0;
    // There are no pixels left to upload, so they have to be read from the file again; the second
    // upload must carry the file's 64 bytes of 0x80.
    texture->ReloadToGfxDevice();
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ(std::vector<uint8_t>(64, 0x80), m_Device.uploads[1].data);
    EXPECT_EQ(0, m_Device.params.back().filter); // the settings survive the reread
    EXPECT_EQ(nullptr, texture->GetRawImageData());
}

TEST_F(Texture2DTest, BadSerializedTexturesAreRefusedWithOneErrorEach)
{
    struct Case
    {
        const char* name;
        TextureBytes bytes;
        const char* problem;
    };
    // Starts from the valid default and applies one change, so each case is broken only by what
    // its lambda sets.
    auto with = [](auto change) {
        TextureBytes b;
        change(b);
        return b;
    };
    // The messages also pin down the order of the checks. The 20000 wide texture gets a matching
    // image size of 320000 but still has 64 bytes of data, and must be refused for its range.
    // RGB24 would need 4 * 4 * 3 = 48 bytes against the stored 64, and two images need 128 bytes
    // where 64 are present.
    const Case cases[] = {
        {"two images, data for one", with([](TextureBytes& b) { b.imageCount = 2; }),
         "the image data does not hold image count x image size bytes"},
        {"image size disagrees", with([](TextureBytes& b) { b.completeImageSize = 48; }),
         "the image size does not match the size and format"},
        {"format 0", with([](TextureBytes& b) { b.format = 0; }), "the format is invalid"},
        {"format 25", with([](TextureBytes& b) { b.format = 25; }), "the format is invalid"},
        {"format disagrees", with([](TextureBytes& b) { b.format = kTexFormatRGB24; }),
         "the image size does not match the size and format"},
        {"20000 wide", with([](TextureBytes& b) { b.width = 20000; b.completeImageSize = 20000 * 4 * 4; }),
         "the size is out of range"},
        {"no images", with([](TextureBytes& b) { b.imageCount = 0; b.data.clear(); }), "the image count is below 1"},
        {"short PVRTC level", with([](TextureBytes& b) {
             b.format = kTexFormatPVRTC4_RGB;
             b.width = b.height = 16;
             // 16 x 16 pixels at 4 bits are 128 bytes, so the image size itself is right and only
             // the data is short.
             b.completeImageSize = 128;
             // 8 bytes fewer than the image size; accepting them would mean reading past the end
             // of the data.
             b.data.assign(120, 0);
         }),
         "the image data does not hold image count x image size bytes"},
        {"mip flag without the chain", with([](TextureBytes& b) { b.mipMap = 1; }),
         "the image size does not match the size and format"},
    };
    for (const Case& c : cases)
    {
        TextureReports reports;
        m_Device.uploads.clear();
        // The index of the case goes into the name, so the cases do not share a file.
        const std::string path = WriteBytes(std::string("bad") + std::to_string(&c - cases) + ".assets", {c.bytes.Build()});
        Texture2D* texture = dynamic_cast<Texture2D*>(Load(path, 1));
        // Loading still produces the object. What a refusal means is a texture without pixels and
        // without an upload.
        ASSERT_NE(nullptr, texture) << c.name;
        EXPECT_EQ(nullptr, texture->GetRawImageData()) << c.name;
        EXPECT_TRUE(m_Device.uploads.empty()) << c.name;
        EXPECT_EQ(1, TextureReports::Count(std::string("Texture 'Tex' cannot be read: ") + c.problem))
            << c.name << "\n" << TextureReports::All();
        // The total is checked besides the expected message, so a second complaint about the same
        // texture fails too.
        EXPECT_EQ(1u, TextureReports::List().size()) << c.name << "\n" << TextureReports::All();
    }
}

TEST_F(Texture2DTest, PendingUploadsKeepTheLockOnlyForLargeBatches)
{
    struct Case
    {
        // The sizes are those of the upload batch as a whole: the lock is decided by the sum of
        // the waiting textures, not by each one.
        std::vector<std::pair<int32_t, TextureFormat>> textures; // square sizes and formats
        // True where the pending lock must stay taken during the uploads, false where it must be
        // free by then.
        bool lockHeld;
    };
    // 256 x 512 RGBA32 is 524288 bytes; one Alpha8 pixel more passes the limit.
    const Case cases[] = {
        {{{256, kTexFormatRGBA32}}, false},
        {{{256, kTexFormatRGBA32}, {1, kTexFormatAlpha8}}, true},
        {{{16, kTexFormatRGB24}, {8, kTexFormatAlpha8}}, false},
    };
    for (const Case& c : cases)
    {
        std::vector<Texture2D*> textures;
        for (const auto& [size, format] : c.textures)
        {
            Texture2D* texture = NewTexture();
            // RGBA32 textures are made twice as high as wide: 256 x 512 x 4 = 524288 bytes,
            // exactly the limit and still not over it. With the one-byte texture the batch is
            // 524289 and passes it.
            ASSERT_TRUE(texture->InitTexture(size, format == kTexFormatRGBA32 ? size * 2 : size, format, 0, 1));
            IntegrationEntry entry;
            // Queues the texture for upload. It is called directly on the test's thread, since
            // only the queue matters here.
            texture->OnLoadedThreaded(entry);
            textures.push_back(texture);
        }
        std::vector<bool> heldDuringUpload;
        m_Device.onUpload = [&](const CapturedUpload&) {
            // Another thread tries the lock while the main thread uploads.
            bool taken = false;
            std::thread probe([&] {
                // TryLock rather than Lock: where the lock is held the probe must come back with a
                // failure, because a waiting probe and the join below would block each other for
                // good.
                taken = Texture2D::GetPendingUploadMutex().TryLock();
                if (taken)
                    Texture2D::GetPendingUploadMutex().Unlock();
            });
            // Joining first makes it certain that the probe has finished writing taken before it
            // is read, and that it no longer holds the lock when the upload goes on.
            probe.join();
            heldDuringUpload.push_back(!taken);
        };
        EXPECT_EQ(static_cast<int32_t>(textures.size()), Texture2D::UploadPendingTextures());
        // The callback refers to locals of this round, so it must be gone before they are.
        m_Device.onUpload = nullptr;
        // One entry per texture proves that the callback ran for each upload; otherwise an empty
        // list would pass the loop below.
        ASSERT_EQ(textures.size(), heldDuringUpload.size());
        for (bool held : heldDuringUpload)
            EXPECT_EQ(c.lockHeld, held);
        // The first call emptied the list, so a second one finds nothing.
        EXPECT_EQ(0, Texture2D::UploadPendingTextures());
        for (Texture2D* texture : textures)
        {
            EXPECT_TRUE(texture->IsUploaded());
            // Integrated afterwards (mode 3): already uploaded, no second upload.
            const size_t before = m_Device.uploads.size();
            texture->OnLoadedOrCreated(kLoadedAndIntegrated);
            EXPECT_EQ(before, m_Device.uploads.size());
        }
    }
}

TEST_F(Texture2DTest, ADestroyedTextureLeavesThePendingList)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    IntegrationEntry entry;
    texture->OnLoadedThreaded(entry);
    // The queue refers to the texture, so destroying it has to take it off the list. Otherwise the
    // next call would upload from an object that is gone.
    Object::DestroyObject(texture);
    EXPECT_EQ(0, Texture2D::UploadPendingTextures());
}

TEST_F(Texture2DTest, ExtractionChoosesTheNearestLevelAndRepeatsEdges)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatAlpha8, Texture2D::kMipmapMask, 1));
    uint8_t* p = texture->GetRawImageData();
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<uint8_t>(i);
    // The pointer p is used again after this call, so the test relies on the smaller levels being
    // written into the same buffer.
    texture->RebuildMipMaps();
    // Level 1 (4 x 4) serves a 4 x 4 destination.
    std::vector<uint8_t> out(16);
    // The third number is the length of a row in bytes, which equals the width for Alpha8.
    ImageReference four(4, 4, 4, kTexFormatAlpha8, out.data());
    ASSERT_TRUE(texture->ExtractImageUnfiltered(&four));
    // Level 0 takes 8 * 8 = 64 bytes, so level 1 is the 16 bytes from 64 to 80. An exact match
    // shows that the level was copied, not scaled down from level 0.
    EXPECT_EQ(std::vector<uint8_t>(p + 64, p + 80), out);
    // Unfiltered into a larger destination: the picture, then its edges repeated.
    std::vector<uint8_t> wide(10 * 9);
    ImageReference big(10, 9, 10, kTexFormatAlpha8, wide.data());
    ASSERT_TRUE(texture->ExtractImageUnfiltered(&big));
    // Row 8, column 9 lies outside the 8 x 8 picture and takes its corner, 7 * 8 + 7 = 63.
    EXPECT_EQ(63, wide[8 * 10 + 9]);
    // Row 0 exists, so only the column is moved back, from 9 to 7.
    EXPECT_EQ(7, wide[0 * 10 + 9]);
    TextureReports reports;
    // This texture never had InitTexture called, so it has no pixels; both reading and uploading
    // must report that rather than use a null buffer.
    Texture2D* empty = NewTexture();
    EXPECT_FALSE(empty->ExtractImage(&four));
    EXPECT_EQ(1, TextureReports::Count("Texture is not accessible."));
    empty->UpdateImageData();
    EXPECT_EQ(1, TextureReports::Count("No Texture memory available to upload"));
    ASSERT_TRUE(empty->InitTexture(8, 8, kTexFormatDXT1, Texture2D::kMipmapMask, 1));
    empty->RebuildMipMaps();
    EXPECT_EQ(1, TextureReports::Count("Rebuilding mipmaps of compressed textures is not supported"));
}

TEST_F(Texture2DTest, SamplerSettingsFollowTheAnisotropyPolicy)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    struct Case
    {
        int32_t mode, filter, aniso, expected;
    };
    // Mode 0 and filter 0 both give 1. Mode 1 takes the texture's own value up to 16, so 32
    // becomes 16. Mode 2 also raises low values, 2 to 9, but leaves a texture that asks for 0 at
    // 1.
    const Case cases[] = {
        {1, 0, 8, 1}, {1, 1, 8, 8}, {1, 1, 32, 16}, {2, 1, 2, 9}, {2, 1, 32, 16}, {2, 1, 0, 1}, {0, 2, 8, 1},
    };
    for (const Case& c : cases)
    {
        Texture::SetAnisotropicFilteringMode(c.mode);
        texture->GetSettings().m_FilterMode = c.filter;
        texture->GetSettings().m_Aniso = c.aniso;
        texture->ApplySettings();
        EXPECT_EQ(c.expected, m_Device.params.back().aniso) << c.mode << " " << c.filter << " " << c.aniso;
    }
    // The mode is static; the checks below and later tests expect it back at 1.
    Texture::SetAnisotropicFilteringMode(1);
    // Setting the current value does not touch the device.
    const size_t before = m_Device.params.size();
    texture->SetFilterMode(texture->GetSettings().m_FilterMode);
    texture->SetWrapMode(texture->GetSettings().m_WrapMode);
    EXPECT_EQ(before, m_Device.params.size());
    texture->SetWrapMode(1);
    EXPECT_EQ(before + 1, m_Device.params.size());
    // In gamma space the sRGB flag is 0 whatever the texture holds.
    texture->SetColorSpace(1);
    // The test never leaves gamma space, so the device gets 0 although the texture was just set to
    // 1.
    EXPECT_EQ(0, m_Device.params.back().colorSpace);

    TextureReports reports;
    // Both limits are out of range at once, and each must get its own message.
    TextureSettings::SetAnisoLimits(0, 17);
    EXPECT_EQ(1, TextureReports::Count("gUserMinAniso < 1"));
    EXPECT_EQ(1, TextureReports::Count("gUserMaxAniso > 16"));
    // The limits are static as well, so the usual range of 1 to 16 is put back for other tests.
    TextureSettings::SetAnisoLimits(1, 16);
}
} // namespace

namespace
{
TEST_F(Texture2DTest, TexturesReadOnTheLoadingThreadUploadOnceOnTheMainThread)
{
    TextureBytes small, large;
    // The large texture is 256 * 512 * 4 = 524288 bytes, the whole batch limit by itself. With the
    // 64 bytes of the small one the batch passes it, so this covers the uploads made under the
    // lock.
    large.width = 256;
    large.height = 512;
    large.completeImageSize = 256 * 512 * 4;
    large.data.assign(large.completeImageSize, 7);
    const std::string path = WriteBytes("threaded.assets", {small.Build(), large.Build()});
    // The IDs are worked out on the main thread before loading starts, and they are what finds the
    // objects again afterwards.
    const int32_t ids[2] = {m_Manager->InstanceIDFromPathAndLocalID(path, 1),
                            m_Manager->InstanceIDFromPathAndLocalID(path, 2)};
    std::thread loading([&] { m_Manager->LoadObjectsThreaded(ids, 2, nullptr); });
    // Waits for the loading to end, so the check that follows sees its final result: the loading
    // thread has queued the textures but sent nothing to the device.
    loading.join();
    EXPECT_TRUE(m_Device.uploads.empty());
    // The preloading step's upload, then the integration: one upload each.
    EXPECT_EQ(2, Texture2D::UploadPendingTextures());
    // Integration finds both textures already uploaded and must leave the count at two.
    m_Manager->IntegrateAllThreadedObjects();
    ASSERT_EQ(2u, m_Device.uploads.size());
    for (int32_t id : ids)
    {
        Texture2D* texture = dynamic_cast<Texture2D*>(InstanceIDToObject(id));
        ASSERT_NE(nullptr, texture);
        EXPECT_TRUE(texture->IsUploaded());
    }
}
} // namespace
