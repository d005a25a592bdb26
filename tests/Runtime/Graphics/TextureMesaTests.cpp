// The format table and the texture classes against a real OpenGL ES 2.0 context (Mesa through the
// Host's headless surface): every upload uses the table's parameters and sizes, is drawn on a quad
// into a framebuffer and read back.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../support/GLTestSupport.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "TextureTestSupport.h"

namespace
{
// Adds a live GL context to the texture fixture. The fixture's own device still just captures
// uploads; GL sees data when a test passes it to Upload. The context must be open before the first
// GL call and outlive the last one.
class MesaTextures : public TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        ASSERT_TRUE(GLTestSupport::OpenHeadlessContext(2, "2.0", m_Surface));
        // Maps the quad's corners from -1..1 to texture coordinates 0..1: p = -1 gives 0 and p = 1
        // gives 1.
        const char* vertex = "attribute vec2 p; varying vec2 uv;"
                             "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }";
        const char* fragment = "precision mediump float; varying vec2 uv; uniform sampler2D t;"
                               "void main() { gl_FragColor = texture2D(t, uv); }";
        m_Program = glCreateProgram();
        for (auto [kind, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}})
        {
            const GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &source, nullptr);
            // Compile results are not queried one by one; a shader that did not compile makes the
            // link check below fail.
            glCompileShader(shader);
            glAttachShader(m_Program, shader);
        }
        // An attribute binding takes effect at link time, so it has to come before glLinkProgram.
        // DrawAndRead relies on the position being attribute 0.
        glBindAttribLocation(m_Program, 0, "p");
        glLinkProgram(m_Program);
        GLint linked = 0;
        glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        ASSERT_TRUE(linked);
        const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // The added spaces let HasExtension search for a name with a space on both sides. The
        // first and last names are then found too, and a name that is merely the beginning of a
        // longer one does not match.
        m_Extensions = " " + extensions + " ";
    }
    void TearDown() override
    {
        // Deleted while the context still exists; resetting the surface first would leave no
        // context for this call.
        glDeleteProgram(m_Program);
        m_Surface.reset();
        TextureFixture::TearDown();
    }
    bool HasExtension(const char* name) const { return m_Extensions.find(std::string(" ") + name + " ") != std::string::npos; }

    // Uploads one level with the table's parameters; the GL error of the upload.
    GLenum Upload(GLuint texture, TextureFormat format, int32_t width, int32_t height, const void* data, int32_t size)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        // Rows are tightly packed. With GL's default alignment of 4, a 5-pixel RGB24 row of 15
        // bytes would be read as 16 and the later rows would shift.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const TextureUploadParameters p = GetUploadParameters(format);
        // Only the compressed path passes size on to GL. For uncompressed formats GL derives the
        // length from the dimensions, format and type, which is why those callers pass 0.
        if (IsCompressedTextureFormat(format))
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLenum>(p.internalFormat), width, height, 0, size, data);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, p.internalFormat, width, height, 0, static_cast<GLenum>(p.format),
                         static_cast<GLenum>(p.type), data);
        // Reading the error also clears it, so a refused upload does not spoil the next check. An
        // older error nobody has read would be returned here as well.
        return glGetError();
    }
    // Draws the texture over a width x height framebuffer, one fragment per texel, and reads it
    // back (rows in the texture's data order).
    std::vector<uint8_t> DrawAndRead(GLuint texture, int32_t width, int32_t height)
    {
        // Renders into a temporary RGBA texture of the same size as the source, so one output byte
        // belongs to one channel of one texel.
        GLuint target = 0, framebuffer = 0;
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        glViewport(0, 0, width, height);
        // The clear colour, about (51, 102, 153, 204) in bytes, makes a draw that left pixels
        // uncovered visible in the comparison.
        glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The target was bound last, so the source has to be bound again; otherwise the quad would
        // sample the texture it is drawn into.
        glBindTexture(GL_TEXTURE_2D, texture);
        // The uploads have a single level. GL's default minifying filter expects mipmaps and would
        // treat such a texture as incomplete. Nearest also keeps neighbouring texels from
        // blending.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // ES 2.0 requires clamping for textures whose sides are not powers of two.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glUseProgram(m_Program);
        glUniform1i(glGetUniformLocation(m_Program, "t"), 0);
        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // With no buffer bound, the attribute pointer below is taken as an address in client
        // memory, here the local array.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        // Reading starts at the bottom row, where v is near 0, and that is the first row of the
        // uploaded data. No flip is needed.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // One check covers the whole sequence of setup, draw and read.
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &target);
        return pixels;
    }
    static void ExpectNear(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, int tolerance,
                           const std::string& what)
    {
        // A failed ASSERT leaves this helper only; the calling test goes on with its next step.
        ASSERT_EQ(expected.size(), actual.size()) << what;
        int different = 0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            ASSERT_NEAR(expected[i], actual[i], tolerance) << what << ": byte " << i << " (pixel " << i / 4 << ")";
            // Compares each expected byte with the same channel of the first pixel. If none
            // differs the picture is flat, and swapped rows or columns would go unnoticed, so the
            // test fails for want of a useful picture.
            different += expected[i] != expected[i % 4];
        }
        EXPECT_GT(different, 0) << what << ": the picture is one colour";
    }

    // Owns the context, so resetting it ends GL for the test.
    std::unique_ptr<Host::GLSurface> m_Surface;
    GLuint m_Program = 0;
    std::string m_Extensions;
};

// Brackets each size from both sides: the table's byte count must be accepted, and one byte less
// must be refused.
TEST_F(MesaTextures, CompressedUploadsTakeExactlyTheTableSizes)
{
    ASSERT_TRUE(HasExtension("GL_EXT_texture_compression_dxt1") || HasExtension("GL_EXT_texture_compression_s3tc"));
    ASSERT_TRUE(HasExtension("GL_OES_compressed_ETC1_RGB8_texture"));
    ASSERT_TRUE(HasExtension("GL_EXT_texture_format_BGRA8888"));
    struct Case
    {
        TextureFormat format;
        int32_t width, height;
    };
    const Case cases[] = {
        {kTexFormatDXT1, 1, 1}, {kTexFormatDXT1, 5, 3}, {kTexFormatDXT1, 64, 32}, {kTexFormatDXT5, 1, 1},
        {kTexFormatDXT5, 12, 20}, {kTexFormatETC1_RGB, 1, 1}, {kTexFormatETC1_RGB, 4, 4}, {kTexFormatETC1_RGB, 32, 16},
        // ETC1 sizes that are not multiples of 4 take whole 4 x 4 blocks, as DXT1 does.
        {kTexFormatETC1_RGB, 5, 3}, {kTexFormatETC1_RGB, 6, 6}, {kTexFormatETC1_RGB, 2, 9},
    };
    // 65536 bytes are ample: the largest case, 64 x 32 in DXT1, takes 16 x 8 blocks of 8 bytes, or
    // 1024.
    std::vector<uint8_t> zeros(1 << 16, 0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    for (const Case& c : cases)
    {
        // Partial blocks count as whole ones: 5 x 3 in DXT1 is 2 x 1 blocks, 16 bytes, and 2 x 9
        // in ETC1 is 1 x 3 blocks, 24 bytes.
        const int32_t size = ComputeTextureSize(c.width, c.height, c.format);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), Upload(texture, c.format, c.width, c.height, zeros.data(), size))
            << GetTextureFormatName(c.format) << " " << c.width << "x" << c.height << " with " << size << " bytes";
        EXPECT_NE(static_cast<GLenum>(GL_NO_ERROR), Upload(texture, c.format, c.width, c.height, zeros.data(), size - 1))
            << GetTextureFormatName(c.format) << " " << c.width << "x" << c.height << " with " << size - 1 << " bytes";
    }
    // This driver exposes no PVRTC: the decoder serves those textures.
    EXPECT_EQ(static_cast<GLenum>(GL_INVALID_ENUM),
              Upload(texture, kTexFormatPVRTC4_RGB, 8, 8, zeros.data(), ComputeTextureSize(8, 8, kTexFormatPVRTC4_RGB)));
    glDeleteTextures(1, &texture);
}

// Compares two routes from the same bytes to RGBA: GL's sampling of the uploaded format and the
// software blitter's conversion.
TEST_F(MesaTextures, UncompressedFormatsReadBackAsTheBlitterConvertsThem)
{
    const int32_t w = 16, h = 8;
    for (TextureFormat format : {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatRGB565, kTexFormatARGB4444,
                                 kTexFormatAlpha8, kTexFormatBGRA32})
    {
        const int32_t bpp = GetBytesFromTextureFormat(format);
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * bpp);
        // A step of 29 gives 256 different values before repeating, so swapped channels or shifted
        // rows change the result.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 29 + 3);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        ASSERT_EQ(static_cast<GLenum>(GL_NO_ERROR), Upload(texture, format, w, h, pixels.data(), 0))
            << GetTextureFormatName(format);
        const std::vector<uint8_t> drawn = DrawAndRead(texture, w, h);
        glDeleteTextures(1, &texture);
        std::vector<uint8_t> expected(static_cast<size_t>(w) * h * 4);
        ImageReference rgba(w, h, w * 4, kTexFormatRGBA32, expected.data());
        // The source row length is w x bpp with no padding, matching the unpack alignment of 1 in
        // Upload.
        ASSERT_TRUE(rgba.BlitImage(ImageReference(w, h, w * bpp, format, pixels.data()), ImageReference::kBlitCopy));
        if (format == kTexFormatARGB4444)
        {
            // GL_UNSIGNED_SHORT_4_4_4_4 reads red from the top four bits, where the table's ARGB4444
            // layout keeps alpha: uploaded as the table says, the channels arrive rotated (alpha as
            // red, red as green, green as blue, blue as alpha). This pins what the table gives;
            // the ES 2.0 device reorders this format before upload (TextureDeviceMesaTests).
            for (size_t i = 0; i < expected.size(); i += 4)
            {
                // All four are saved before the pixel is overwritten in place. An expected (17,
                // 34, 51, 68) becomes (68, 17, 34, 51).
                const uint8_t r = expected[i], g = expected[i + 1], b = expected[i + 2], a = expected[i + 3];
                expected[i] = a;
                expected[i + 1] = r;
                expected[i + 2] = g;
                expected[i + 3] = b;
            }
        }
        // One step of tolerance allows for rounding when 4, 5 or 6-bit channels are widened to 8
        // bits.
        ExpectNear(expected, drawn, 1, GetTextureFormatName(format));
    }
}

TEST_F(MesaTextures, DxtTexturesMatchImageMagicksDecodeOfTheSameFile)
{
    for (const char* compression : {"dxt1", "dxt5"})
    {
        const std::string dds = Folder() + "/" + compression + ".dds";
        // The gradient and the circle's edge give the blocks varied colours to encode. With no
        // mipmaps asked for, the base level is what matters in the file.
        ASSERT_TRUE(RunTool("/usr/bin/convert -size 32x16 gradient:'#F02010'-'#1040E0' -fill '#20E0FF' "
                            "-draw 'circle 20,8 26,8' -define dds:compression=" + std::string(compression) +
                            " -define dds:mipmaps=0 " + dds));
        // Writes headerless RGBA bytes, 32 x 16 x 4 = 2048 of them, which is the size DrawAndRead
        // returns.
        ASSERT_TRUE(RunTool("/usr/bin/convert " + dds + " -depth 8 RGBA:" + dds + ".rgba"));
        const std::vector<uint8_t> file = ReadBytes(dds);
        // A classic DDS file has a 4-byte magic and a 124-byte header, so the blocks start at byte
        // 128.
        ASSERT_GE(file.size(), 128u);
        ASSERT_EQ(0, std::memcmp(file.data(), "DDS ", 4));
        const TextureFormat format = std::string(compression) == "dxt1" ? kTexFormatDXT1 : kTexFormatDXT5;
        // 32 x 16 is 8 x 4 blocks: 256 bytes in DXT1 and 512 in DXT5.
        const int32_t size = ComputeTextureSize(32, 16, format);
        ASSERT_GE(file.size(), 128u + size);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        ASSERT_EQ(static_cast<GLenum>(GL_NO_ERROR), Upload(texture, format, 32, 16, file.data() + 128, size));
        const std::vector<uint8_t> drawn = DrawAndRead(texture, 32, 16);
        glDeleteTextures(1, &texture);
        std::vector<uint8_t> expected = ReadBytes(dds + ".rgba");
        // DXT1 without alpha: opaque.
        ExpectNear(expected, drawn, 3, compression);
    }
}

TEST_F(MesaTextures, Etc1TexturesMatchThePublishedDecode)
{
    const std::string blocks = Folder() + "/t.etc", rgb = Folder() + "/t.rgb";
    // The script is given the size and two output paths. The test uploads the first file as blocks
    // and takes the second as their decoded RGB.
    ASSERT_TRUE(RunTool(std::string("/usr/bin/python3 ") + ZENTRO_IMAGE_ORACLE + " etc1 16 8 " + blocks + " " + rgb));
    const std::vector<uint8_t> data = ReadBytes(blocks);
    // 4 x 2 blocks of 8 bytes make 64. An equal size, not just a sufficient one, shows that the
    // script and the table agree.
    ASSERT_EQ(static_cast<size_t>(ComputeTextureSize(16, 8, kTexFormatETC1_RGB)), data.size());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    ASSERT_EQ(static_cast<GLenum>(GL_NO_ERROR),
              Upload(texture, kTexFormatETC1_RGB, 16, 8, data.data(), static_cast<int32_t>(data.size())));
    const std::vector<uint8_t> drawn = DrawAndRead(texture, 16, 8);
    glDeleteTextures(1, &texture);
    const std::vector<uint8_t> decoded = ReadBytes(rgb);
    std::vector<uint8_t> expected;
    // The decoded file has three bytes per pixel while the framebuffer gives four, so an opaque
    // alpha is added.
    for (size_t i = 0; i < decoded.size(); i += 3)
        expected.insert(expected.end(), {decoded[i], decoded[i + 1], decoded[i + 2], 255});
    // No tolerance: ETC1 decoding is defined in exact integers.
    ExpectNear(expected, drawn, 0, "ETC1");
}

TEST_F(MesaTextures, TheScaledCopyOfAnNpotTextureDrawsAsCaptured)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(100, 50, kTexFormatRGB24, 0, 1));
    // The value is twice the column plus 40 per channel, cut to a byte: blue in column 99 is 198 +
    // 80 = 278, stored as 22.
    for (int32_t i = 0; i < texture->GetCompleteImageSize(); ++i)
        texture->GetRawImageData()[i] = static_cast<uint8_t>((i / 3) % 100 * 2 + (i % 3) * 40);
    texture->UpdateImageData();
    // One update gives two uploads for a 100 x 50 texture, both 128 x 64: one under the texture's
    // own ID, the other under a different ID. The ID picks the label in the last check.
    ASSERT_EQ(2u, m_Device.uploads.size());
    for (const CapturedUpload& u : m_Device.uploads)
    {
        ASSERT_EQ(128, u.width);
        ASSERT_EQ(64, u.height);
        GLuint gl = 0;
        glGenTextures(1, &gl);
        ASSERT_EQ(static_cast<GLenum>(GL_NO_ERROR), Upload(gl, u.format, u.width, u.height, u.data.data(), 0));
        const std::vector<uint8_t> drawn = DrawAndRead(gl, 128, 64);
        glDeleteTextures(1, &gl);
        std::vector<uint8_t> expected(128 * 64 * 4);
        ImageReference rgba(128, 64, 128 * 4, kTexFormatRGBA32, expected.data());
        // ImageReference takes a writable pointer, hence the cast; the captured bytes serve just
        // as the source of the copy.
        ASSERT_TRUE(rgba.BlitImage(ImageReference(128, 64, 128 * 3, kTexFormatRGB24, const_cast<uint8_t*>(u.data.data())),
                                   ImageReference::kBlitCopy));
        ExpectNear(expected, drawn, 0, u.textureID == texture->GetTextureID() ? "scaled" : "padded");
    }
}
} // namespace
