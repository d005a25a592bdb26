/*
 * Checks decoding PNG and JPEG bytes into textures, and writing images as PNG files, against
 * pixels produced by outside command-line tools. The comparison tests make a file in the fixture's
 * folder, let a tool dump its pixels, run the engine on the same picture and compare bytes.
 * Textures hold their bottom row first while files and dumps start at the top, so one side is
 * turned over on the way. The remaining tests cover upload and damaged input, where loading still
 * succeeds and undecodable data is replaced by an 8 x 8 question mark picture. The external tools
 * must be installed, since a failed tool run ends its test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Graphics/ImageConversion.h"
#include "TextureTestSupport.h"

namespace
{
const std::string kConvert = "/usr/bin/convert";

class ImageConversion : public TextureFixture
{
protected:
    std::string PathOf(const std::string& name) const { return Folder() + "/" + name; }

    // The texture's level-0 pixels as RGBA bytes, top row first (the files' order).
    static std::vector<uint8_t> TopFirstRGBA(Texture2D& texture)
    {
        // The blit converts whatever format the texture has into RGBA, so the callers can compare
        // bytes without knowing that format.
        const int32_t w = texture.GetDataWidth(), h = texture.GetDataHeight();
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        ImageReference to(w, h, w * 4, kTexFormatRGBA32, rgba.data());
        ImageReference from;
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a vector.
        EXPECT_TRUE(texture.GetWriteImageReference(&from, 0, 0));
        EXPECT_TRUE(to.BlitImage(from, ImageReference::kBlitCopy));
        std::vector<uint8_t> flipped(rgba.size());
        // Row y is taken from row h - 1 - y: with a height of 9, the first output row is the last
        // one in memory.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&flipped[static_cast<size_t>(y) * w * 4], &rgba[static_cast<size_t>(h - 1 - y) * w * 4], w * 4);
        return flipped;
    }

    void WritePPM(const std::string& path, int w, int h)
    {
        // Binary mode matters, since the pixel bytes may contain values that text mode would
        // translate on some platforms.
        std::ofstream file(path, std::ios::binary);
        file << "P6\n" << w << " " << h << "\n255\n";
        // Red grows to the right and green downwards, so a swapped axis or a flipped row shows up.
        // Blue keeps only the low byte: at x 36, y 20 it is 48 * 9 = 432, stored as 176.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                file << static_cast<char>(x * 255 / w) << static_cast<char>(y * 255 / h) << static_cast<char>((x ^ y) * 9);
    }
};

TEST_F(ImageConversion, JpegsEqualTheReferenceDecoderWithRowsFlipped)
{
    // Neither 37 nor 21 is a multiple of 8, so the JPEG blocks at the right and bottom edges are
    // only partly covered by the picture.
    WritePPM(PathOf("in.ppm"), 37, 21);
    struct Case
    {
        const char* options;
        int channels;
    };
    // The second number is the channel count expected in the reference dump. A greyscale file
    // gives one there, whereas the texture is RGB24 in all three cases.
    for (const Case c : {Case{"-quality 90", 3}, Case{"-quality 75 -grayscale", 1}, Case{"-quality 60 -progressive", 3}})
    {
        ASSERT_TRUE(RunTool("cjpeg " + std::string(c.options) + " -outfile " + PathOf("a.jpg") + " " + PathOf("in.ppm")));
        ASSERT_TRUE(RunTool("djpeg -pnm -outfile " + PathOf("a.pnm") + " " + PathOf("a.jpg")));
        int w = 0, h = 0, channels = 0;
        std::vector<uint8_t> reference;
        // The -pnm output of djpeg is a colour or a grey file depending on the JPEG, so the
        // channel count is read from it and then checked.
        ASSERT_TRUE(ReadPNM(ReadBytes(PathOf("a.pnm")), w, h, channels, reference));
        ASSERT_EQ(c.channels, channels);

        Texture2D* texture = NewTexture();
        const std::vector<uint8_t> jpeg = ReadBytes(PathOf("a.jpg"));
        ASSERT_TRUE(LoadJPEGIntoTexture(*texture, jpeg.data(), jpeg.size())) << c.options;
        ASSERT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
        ASSERT_EQ(37, texture->GetDataWidth());
        ASSERT_EQ(21, texture->GetDataHeight());
        const uint8_t* pixels = texture->GetRawImageData();
        // Reference row y is compared with texture row h - 1 - y, so row 0 is looked up in row 20.
        // For a grey file the single reference byte must appear in red, green and blue alike.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(reference[(static_cast<size_t>(y) * w + x) * channels + (channels == 3 ? k : 0)],
                              pixels[(static_cast<size_t>(h - 1 - y) * w + x) * 3 + k])
                        << c.options << " pixel " << x << "," << y;
    }
}

TEST_F(ImageConversion, PngsOfEveryKindEqualImageMagicksRGBADump)
{
    struct Case
    {
        const char* name;
        std::string make;   // convert arguments drawing the picture
        const char* output; // the output kind
    };
    const std::string picture = "-size 13x9 gradient:red-blue -fill '#00FF0080' -draw 'rectangle 2,2 6,5'";
    // A width of 13 leaves unused bits at the end of the packed rows: 13 one-bit pixels fill two
    // bytes with 3 bits over, and 13 four-bit pixels fill seven bytes with 4 over. A decoder that
    // ran rows together would fail on these grey files.
    const Case cases[] = {
        {"rgb", "-size 13x9 gradient:red-blue", "PNG24:"},
        {"rgba", picture + " -alpha on", "PNG32:"},
        {"palette+tRNS", "-size 13x9 xc:none -fill '#FF2010' -draw 'rectangle 1,1 7,4' -fill '#1020FF' "
                         "-draw 'point 9,7' -define png:format=png8", "PNG8:"},
        {"grey1", "-size 13x9 gradient: -threshold 50% -define png:bit-depth=1 -define png:color-type=0", "PNG:"},
        {"grey2", "-size 13x9 gradient: -depth 2 -define png:bit-depth=2 -define png:color-type=0", "PNG:"},
        {"grey4", "-size 13x9 gradient: -depth 4 -define png:bit-depth=4 -define png:color-type=0", "PNG:"},
        {"grey-alpha", "-size 13x9 gradient: -alpha on -channel A -fx 'i/w' +channel -depth 8 -define png:color-type=4", "PNG:"},
        {"rgb16", "-size 13x9 gradient:red-blue -depth 16", "PNG48:"},
        {"rgba16-adam7", picture + " -alpha on -depth 16 -interlace PNG", "PNG64:"},
        {"adam7", "-size 13x9 gradient:red-blue -interlace PNG", "PNG24:"},
    };
    for (const Case& c : cases)
    {
        const std::string png = PathOf(std::string(c.name) + ".png");
        // Without the colour chunks ImageMagick writes by default (gAMA among them, which the
        // decoder corrects for and the dump does not).
        ASSERT_TRUE(RunTool(kConvert + " " + c.make + " -strip " + c.output + png));
        // 16-bit files are dumped at 16 bits and reduced here with rounding (v / 257): the 8-bit
        // dump of ImageMagick truncates them.
        const bool sixteen = std::string(c.name).find("16") != std::string::npos;
        // Which dump is made depends on "16" occurring in the case's name, so a new case needs a
        // name that fits its bit depth.
        ASSERT_TRUE(RunTool(kConvert + " " + png + (sixteen ? " -depth 16 -endian LSB" : " -depth 8") + " RGBA:" +
                            PathOf("dump.rgba")));
        std::vector<uint8_t> expected = ReadBytes(PathOf("dump.rgba"));
        if (sixteen)
        {
            std::vector<uint8_t> reduced(expected.size() / 2);
            // The low byte comes first in the dump. A sample of 255 becomes (255 + 128) / 257 = 1,
            // where taking the high byte would give 0, and 65535 becomes 255.
            for (size_t i = 0; i < reduced.size(); ++i)
                reduced[i] = static_cast<uint8_t>(((expected[2 * i] | expected[2 * i + 1] << 8) + 128) / 257);
            expected = reduced;
        }
        // Greyscale, palette and 16-bit files all end up as ARGB32, so one comparison serves every
        // kind.
        Texture2D* texture = NewTexture();
        const std::vector<uint8_t> bytes = ReadBytes(png);
        ASSERT_TRUE(LoadPNGIntoTexture(*texture, bytes.data(), bytes.size())) << c.name;
        EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat()) << c.name;
        const std::vector<uint8_t> decoded = TopFirstRGBA(*texture);
        ASSERT_EQ(expected.size(), decoded.size()) << c.name;
        // Stops at the first difference, because one wrong row would otherwise print a message for
        // each byte after it.
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(expected[i], decoded[i]) << c.name << ": byte " << i << " (pixel " << i / 4 << ")";
    }
}

TEST_F(ImageConversion, GammaChunksCorrectToADisplayGammaOfTwo)
{
    // The script writes both the PNG and the pixels expected from it, so the expected values do
    // not come from the engine.
    ASSERT_TRUE(RunTool(std::string("/usr/bin/python3 ") + ZENTRO_IMAGE_ORACLE + " gamma " + PathOf("g.png") + " " + PathOf("g.rgba")));
    const std::vector<uint8_t> expected = ReadBytes(PathOf("g.rgba"));
    const std::vector<uint8_t> png = ReadBytes(PathOf("g.png"));
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(LoadPNGIntoTexture(*texture, png.data(), png.size()));
    const std::vector<uint8_t> decoded = TopFirstRGBA(*texture);
    ASSERT_EQ(expected.size(), decoded.size());
    // Counts expected colour bytes strictly between 0 and 255, leaving out alpha. A power curve
    // maps both ends to themselves, so a picture without such bytes could not show any correction.
    int changed = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // One step of difference is allowed for rounding in the two calculations.
        EXPECT_NEAR(expected[i], decoded[i], 1) << i;
        changed += expected[i] != 0 && expected[i] != 255 && i % 4 != 3;
    }
    EXPECT_GT(changed, 0);
}

TEST_F(ImageConversion, AThreeByTwoPngKeepsItsBottomRowFirstAndGetsOpaqueAlpha)
{
    // Point 0,1 lies in the second row from the top, which makes the blue pixel the bottom-left
    // one of this two-row picture.
    ASSERT_TRUE(RunTool(kConvert + " -size 3x2 xc:red -fill blue -draw 'point 0,1' PNG24:" + PathOf("s.png")));
    const std::vector<uint8_t> png = ReadBytes(PathOf("s.png"));
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(LoadPNGIntoTexture(*texture, png.data(), png.size()));
    ASSERT_EQ(3, texture->GetDataWidth());
    ASSERT_EQ(2, texture->GetDataHeight());
    const uint8_t* p = texture->GetRawImageData();
    // ARGB: the first pixel in memory is the picture's bottom-left (blue), the fourth its top-left.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(p, p + 4));
    // A row has three pixels of four bytes, so the top row starts at byte 12. Alpha is 255
    // although a PNG24 file carries none.
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 0, 0}), std::vector<uint8_t>(p + 12, p + 16));
}

TEST_F(ImageConversion, EnginePngsDecodeInPilToTheSamePixels)
{
    for (TextureFormat format : {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatARGB32, kTexFormatRGB565})
    {
        const int w = 11, h = 7;
        const int bpp = GetBytesFromTextureFormat(format);
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * bpp);
        // Because 37 is odd, the byte sequence runs through all 256 values before it repeats, so
        // neighbouring pixels and channels differ and a mix-up is noticed.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 37 + 11);
        const ImageReference image(w, h, w * bpp, format, pixels.data());
        ASSERT_TRUE(ConvertImageToPNGFile(image, PathOf("e.png"))) << format;
        ASSERT_TRUE(RunTool(std::string("/usr/bin/python3 ") + ZENTRO_IMAGE_ORACLE + " pil-dump " + PathOf("e.png") + " " +
                            PathOf("e.rgba")));
        const std::vector<uint8_t> decoded = ReadBytes(PathOf("e.rgba"));
        // The expected pixels come from the engine's own conversion to RGBA, which leaves the
        // encoder and its row order as the things checked against the other decoder.
        std::vector<uint8_t> expected(static_cast<size_t>(w) * h * 4);
        ImageReference rgba(w, h, w * 4, kTexFormatRGBA32, expected.data());
        ASSERT_TRUE(rgba.BlitImage(image, ImageReference::kBlitCopy));
        // These two formats have no alpha, so the dump must show 255 there, whatever the blit put
        // into the expected buffer.
        const bool opaque = format == kTexFormatRGB24 || format == kTexFormatRGB565;
        ASSERT_EQ(expected.size(), decoded.size());
        // The image is in memory bottom row first and the PNG starts at the top, so dump row 0 is
        // compared with image row 6.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 4; ++x)
            {
                const uint8_t want = opaque && x % 4 == 3 ? 255 : expected[static_cast<size_t>(h - 1 - y) * w * 4 + x];
                ASSERT_EQ(want, decoded[static_cast<size_t>(y) * w * 4 + x]) << "format " << format << " at " << x << "," << y;
            }
    }
}

TEST_F(ImageConversion, UndecodableDataShowsTheQuestionMarkWithOneWarning)
{
    // Seven bytes, a hundred equal bytes and no bytes at all: the last one makes sure that an
    // empty input takes the same path as a wrong one.
    const std::vector<std::vector<uint8_t>> inputs = {
        {1, 2, 3, 4, 5, 6, 7},
        std::vector<uint8_t>(100, 0x42),
        {},
    };
    for (const std::vector<uint8_t>& input : inputs)
    {
        // Created anew for each input, so that the count of one report holds per image and not for
        // the whole loop.
        TextureReports reports;
        Texture2D* texture = NewTexture();
        texture->SetName("Photo");
        // The call returns true although nothing could be decoded, so a caller cannot use the
        // result to detect a bad image.
        EXPECT_TRUE(LoadImageIntoTexture(*texture, input.data(), input.size(), false, false));
        EXPECT_EQ(8, texture->GetDataWidth());
        EXPECT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
        // 192 is the size of the whole fallback picture, 8 x 8 pixels of 3 bytes.
        EXPECT_EQ(0, std::memcmp(GetFallbackImageRGB24(), texture->GetRawImageData(), 192));
        EXPECT_EQ(1, TextureReports::Count("Texture 'Photo': the image data (" + std::to_string(input.size()) +
                                           " bytes) is neither a PNG nor a JPEG"))
            << TextureReports::All();
        EXPECT_TRUE(texture->IsUploaded());
    }
}

TEST_F(ImageConversion, DecodedImagesUploadWithMipsAndCanDropTheirPixels)
{
    ASSERT_TRUE(RunTool(kConvert + " -size 64x32 gradient:red-blue PNG24:" + PathOf("m.png")));
    const std::vector<uint8_t> png = ReadBytes(PathOf("m.png"));
    Texture2D* texture = NewTexture();
    // The texture starts as 2 x 2 with mipmaps. Loading must replace its size and still produce a
    // full mip chain.
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kMipmapMask, 1));
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), true, true));
    // Guards the call to back(), which is undefined on an empty list.
    ASSERT_FALSE(m_Device.uploads.empty());
    const CapturedUpload& upload = m_Device.uploads.back();
    EXPECT_EQ(64, upload.width);
    // The chain halves the longer side down to one pixel: 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(7, upload.mipCount);
    EXPECT_EQ(kTexFormatARGB32, upload.format);
    // With both flags set, the pixels are gone from memory once they have been uploaded.
    EXPECT_EQ(nullptr, texture->GetRawImageData());
    EXPECT_TRUE(texture->GetKeepOnReload());
    // A reload leaves a texture made at run time alone.
    m_Device.uploads.clear();
    texture->ReloadToGfxDevice();
    EXPECT_TRUE(m_Device.uploads.empty());
}
} // namespace

namespace
{
// A PNG whose header announces width x height, with one tiny compressed row after it.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height)
{
    // The usual CRC-32, one bit at a time. Subtracting the low bit from zero gives a mask of all
    // ones or all zeros, so the polynomial is applied only when that bit is set. It covers
    // everything from the given index to the end.
    auto crc = [](const std::vector<uint8_t>& bytes, size_t from) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = from; i < bytes.size(); ++i)
        {
            c ^= bytes[i];
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    // PNG stores its numbers with the most significant byte first.
    auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<uint8_t>(v >> s));
    };
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length counts the data alone, while the checksum covers the kind and the data. That is
    // why start is taken after the length has been written. A wrong checksum could get the file
    // refused for that reason instead of for its size.
    auto chunk = [&](const char* kind, const std::vector<uint8_t>& data) {
        be32(png, static_cast<uint32_t>(data.size()));
        const size_t start = png.size();
        png.insert(png.end(), kind, kind + 4);
        png.insert(png.end(), data.begin(), data.end());
        be32(png, crc(png, start));
    };
    std::vector<uint8_t> ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    // Five more bytes after the two sizes complete the 13 bytes of an IHDR chunk, here for 8-bit
    // RGB without interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    chunk("IEND", {});
    return png;
}

TEST_F(ImageConversion, BadImagesFailTheDecodeWithOneClearMessageEach)
{
    // Both source pictures are 40 pixels wide, so a width of 8 afterwards can only mean the
    // fallback picture.
    ASSERT_TRUE(RunTool(kConvert + " -size 40x30 gradient:red-blue -strip PNG24:" + PathOf("t.png")));
    WritePPM(PathOf("t.ppm"), 40, 30);
    ASSERT_TRUE(RunTool("cjpeg -quality 90 -outfile " + PathOf("t.jpg") + " " + PathOf("t.ppm")));
    const std::vector<uint8_t> png = ReadBytes(PathOf("t.png"));
    const std::vector<uint8_t> jpeg = ReadBytes(PathOf("t.jpg"));

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* report;  // the engine report naming what went wrong (or empty)
        const char* console; // libjpeg's line on the console (or empty)
        int32_t width;       // of the texture afterwards (8: the question mark)
    };
    // The last 12 bytes of a PNG are its IEND chunk (length, kind and checksum of 4 bytes each),
    // so the second case has all its pixels and is refused all the same. The 20000 x 20000 header
    // is reported for its size, whereas the widest one gets the general message.
    const Case cases[] = {
        {"truncated PNG", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),
         "is neither a PNG nor a JPEG image", "", 8},
        {"PNG without its end", std::vector<uint8_t>(png.begin(), png.end() - 12), "is neither a PNG nor a JPEG image", "", 8},
        {"20000 x 20000 PNG", PngHeaderOnly(20000, 20000), "Texture has out of range widht / height (20000 x 20000", "", 8},
        {"2^31 wide PNG", PngHeaderOnly(0x7FFFFFFFu, 1), "is neither a PNG nor a JPEG image", "", 8},
        {"JPEG header only", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20), "is neither a PNG nor a JPEG image",
         "", 8},
        // Cut inside the scan: libjpeg warns, ends the image with its end marker and fills the rest.
        {"truncated JPEG", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 2 / 3)),
         "", "Premature end of JPEG file", 40},
    };
    for (const Case& c : cases)
    {
        TextureReports reports;
        Texture2D* texture = NewTexture();
        // Standard output is captured around the load alone, because libjpeg's message is looked
        // for on the console and not among the engine's reports.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(LoadImageIntoTexture(*texture, c.bytes.data(), c.bytes.size(), false, false)) << c.name;
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.width, texture->GetDataWidth()) << c.name;
        // An empty text means that the row makes no claim about reports; it does not check that
        // there were none.
        if (*c.report != 0)
        {
            EXPECT_EQ(1, TextureReports::Count(c.report)) << c.name << "\n" << TextureReports::All();
        }
        if (*c.console != 0)
        {
            EXPECT_NE(std::string::npos, console.find(c.console)) << c.name << ": " << console;
        }
        // Fallback picture or partly decoded JPEG, the texture must have reached the device in
        // every case.
        EXPECT_TRUE(texture->IsUploaded()) << c.name;
    }
}
} // namespace
