/*
 * Pins down the pure arithmetic and lookup tables behind texture formats: byte sizes, mip chains,
 * upload parameters, the choice of upload format and the blitter's pixel layouts. It needs no
 * graphics device, since each test passes plain numbers in and compares the result with a literal
 * or a sum worked out here. The larger tests walk a local table of cases and name the failing
 * format in the message. Nothing is shared between the tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/TextureFormat.h"

namespace
{
// TextureFormat takes bare integers here, so a row can use a format number that has no named
// constant in this table.
struct SizeCase
{
    int32_t width, height;
    TextureFormat format;
    int32_t bytes;
};

TEST(TextureFormats, ImageSizesFollowTheBlockRules)
{
    // Block formats round each side up before counting: 5 x 3 in DXT1 is 2 x 1 blocks of 8 bytes,
    // 16 in all, and 7 x 5 in ATC_RGBA is 2 x 2 blocks of 16 bytes, 64. PVRTC also has a smallest
    // size, so a 1 x 1 picture still takes 32 bytes. Format 38 has no size and yields 0.
    const SizeCase cases[] = {
        {1, 1, kTexFormatPVRTC4_RGB, 32},  {1, 1, kTexFormatPVRTC2_RGB, 32}, {1, 1, kTexFormatETC1_RGB, 8},
        {1, 1, kTexFormatDXT1, 8},         {1, 1, kTexFormatDXT5, 16},       {5, 3, kTexFormatDXT1, 16},
        {8, 8, kTexFormatPVRTC4_RGBA, 32}, {16, 8, kTexFormatPVRTC2_RGBA, 32}, {32, 32, kTexFormatPVRTC2_RGB, 256},
        {7, 5, kTexFormatATC_RGBA, 64},    {3, 2, kTexFormatRGB24, 18},      {3, 2, kTexFormatBGRA32, 24},
        {3, 2, kTexFormatARGB4444, 12},    {3, 2, kTexFormatARGBFloat, 96},  {64, 64, 38, 0},
        {9, 9, 13, 16 * 16 * 4 / 8},       {9, 9, 19, 12 * 12 * 4},          {5, 5, 14, 8 * 8},
        // ETC1 in whole blocks: 2 x 1 blocks, 2 x 2 blocks, 1 x 3 blocks.
        {5, 3, kTexFormatETC1_RGB, 16},    {6, 6, kTexFormatETC1_RGB, 32},   {2, 9, kTexFormatETC1_RGB, 24},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(c.bytes, ComputeTextureSize(c.width, c.height, c.format))
            << c.width << "x" << c.height << " format " << c.format;
}

TEST(TextureFormats, MipChainsTakeTheLargerSide)
{
    EXPECT_EQ(9, CalculateMipMapCount(256, 256, 1));
    EXPECT_EQ(9, CalculateMipMapCount(256, 128, 1));
    EXPECT_EQ(9, CalculateMipMapCount(1, 256, 1));
    EXPECT_EQ(1, CalculateMipMapCount(1, 1, 1));
    // Halving rounds down: 100, 50, 25, 12, 6, 3, 1 makes 7 levels.
    EXPECT_EQ(7, CalculateMipMapCount(100, 50, 1));
    // The third argument counts as a side too: 16, 8, 4, 2, 1 makes 5 levels although the other
    // two sides are 4.
    EXPECT_EQ(5, CalculateMipMapCount(4, 4, 16));
    // The expected total is added up level by level, 256 down to 1, which gives 349524 bytes over
    // 9 levels.
    int32_t sum = 0;
    for (int32_t s = 256; s >= 1; s /= 2)
        sum += s * s * 4;
    EXPECT_EQ(sum, CalculateImageSizeWithMips(256, 256, kTexFormatRGBA32));
    // A level's offset is the size of all levels before it, so level 1 starts right after the
    // 262144 bytes of level 0.
    EXPECT_EQ(256 * 256 * 4, CalculateMipOffset(256, 256, kTexFormatRGBA32, 1));
    // A zero side gives offset 0 whatever level is asked for.
    EXPECT_EQ(0, CalculateMipOffset(0, 256, kTexFormatRGBA32, 3));
    // 256x128: levels down to 1x1 keep at least one row.
    EXPECT_EQ(256 * 128 * 4 + 128 * 64 * 4 + 64 * 32 * 4 + 32 * 16 * 4 + 16 * 8 * 4 + 8 * 4 * 4 + 4 * 2 * 4 + 2 * 1 * 4 + 4,
              CalculateImageSizeWithMips(256, 128, kTexFormatRGBA32));
    // 64-bit sums see what 32 bits cannot hold.
    EXPECT_GT(CalculateImageSizeWithMips64(10000, 10000, kTexFormatARGBFloat) * 2, int64_t{INT32_MAX});
    EXPECT_GT(ComputeTextureSize64(20000, 20000, kTexFormatRGBA32), int64_t{INT32_MAX} / 2);
}

TEST(TextureFormats, ValidityAndKinds)
{
    // The range runs one past each end, so -1, 0, 41 and the gap from 21 to 29 are checked as
    // invalid too.
    for (int f = -1; f <= 41; ++f)
    {
        const bool valid = (f >= 1 && f <= 20) || (f >= 30 && f <= 40);
        EXPECT_EQ(valid, IsValidTextureFormat(f)) << f;
        // Of the valid numbers, 1 to 9 and 37 are the uncompressed ones; 37 sits alone inside the
        // upper compressed range.
        const bool compressed = (f >= 10 && f <= 20) || (f >= 30 && f <= 36) || (f >= 38 && f <= 40);
        EXPECT_EQ(compressed, IsCompressedTextureFormat(f)) << f;
    }
    EXPECT_FALSE(IsValidTextureFormat(0));
    EXPECT_FALSE(IsValidTextureFormat(25));
    EXPECT_EQ(4, GetBytesFromTextureFormat(kTexFormatBGRA32));
    // An unknown format reports 0 bytes instead of failing.
    EXPECT_EQ(0, GetBytesFromTextureFormat(99));
}

TEST(TextureFormats, UploadParametersAndTheEs11CopyOfRow37)
{
    EXPECT_EQ(0x1906, GetUploadParameters(kTexFormatAlpha8).internalFormat);
    EXPECT_EQ(0x8033, GetUploadParameters(kTexFormatARGB4444).type);
    EXPECT_EQ(0x8363, GetUploadParameters(kTexFormatRGB565).type);
    EXPECT_EQ(0x83F0, GetUploadParameters(kTexFormatDXT1).internalFormat);
    EXPECT_EQ(0x8D64, GetUploadParameters(kTexFormatETC1_RGB).internalFormat);
    EXPECT_EQ(0x8C02, GetUploadParameters(kTexFormatPVRTC4_RGBA).internalFormat);
    // ARGB32 has no upload parameters of its own, marked by -1; ResolveUploadFormat turns it into
    // RGBA32 first.
    EXPECT_EQ(-1, GetUploadParameters(kTexFormatARGB32).internalFormat);
    // The flag selects the ES 1.1 variant, in which internalFormat and format trade values for
    // BGRA32.
    const TextureUploadParameters es20 = GetUploadParameters(kTexFormatBGRA32, false);
    const TextureUploadParameters es11 = GetUploadParameters(kTexFormatBGRA32, true);
    EXPECT_EQ(0x1908, es20.internalFormat);
    EXPECT_EQ(0x80E1, es20.format);
    EXPECT_EQ(0x80E1, es11.internalFormat);
    EXPECT_EQ(0x1908, es11.format);
}

struct ResolveCase
{
    TextureFormat format;
    bool supported;
    TextureFormat expected;
    bool compressed;
    bool decompress;
    // Holds only the start of the line; the ending shared by all warnings is added in the
    // comparison.
    const char* warning; // the console line, or empty
};

TEST(TextureFormats, ResolveUploadFormatConvertsAndWarnsOnce)
{
    // Support does not always settle the outcome: ARGB32 and ATC_RGB are converted even when
    // marked as supported, while BGRA32 changes only when it is not. Format 15 is decompressed
    // without a warning.
    const ResolveCase cases[] = {
        {kTexFormatRGBA32, true, kTexFormatRGBA32, false, false, ""},
        {kTexFormatARGB32, true, kTexFormatRGBA32, false, false, ""},
        {kTexFormatARGBFloat, true, kTexFormatRGBA32, false, false, ""},
        {kTexFormatFormat8, true, kTexFormatRGB24, false, false, ""},
        {kTexFormatFormat9, true, kTexFormatAlpha8, false, false, ""},
        {kTexFormatBGRA32, false, kTexFormatRGBA32, false, false, ""},
        {kTexFormatBGRA32, true, kTexFormatBGRA32, false, false, ""},
        {kTexFormatDXT5, true, kTexFormatDXT5, true, false, ""},
        {kTexFormatPVRTC4_RGB, false, kTexFormatRGBA32, false, true, "WARNING: PVRTC texture format is not supported"},
        {kTexFormatDXT1, false, kTexFormatRGBA32, false, true, "WARNING: DXT texture format is not supported"},
        {kTexFormatETC1_RGB, false, kTexFormatRGBA32, false, true, "WARNING: ETC texture format is not supported"},
        {kTexFormatATC_RGB, true, kTexFormatRGBA32, false, true, "WARNING: ATC texture format is not supported"},
        {15, true, kTexFormatRGBA32, false, true, ""},
    };
    for (const ResolveCase& c : cases)
    {
        // Only the case's own entry is ever set, so falling back to RGBA32 must not depend on
        // RGBA32 being marked as supported. The format is used as an index and has to stay below
        // kTextureFormatCount.
        bool supported[kTextureFormatCount] = {};
        supported[c.format] = c.supported;
        // The capture has to end before the next case begins one, as googletest allows a single
        // stdout capture at a time.
        testing::internal::CaptureStdout();
        const ResolvedUploadFormat r = ResolveUploadFormat(c.format, supported);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.expected, r.format) << c.format;
        EXPECT_EQ(c.compressed, r.compressed) << c.format;
        EXPECT_EQ(c.decompress, r.decompress) << c.format;
        // The whole output is compared, so a repeated warning or any stray print fails the case as
        // well.
        if (*c.warning == 0)
            EXPECT_EQ("", out) << c.format;
        else
            EXPECT_EQ(std::string(c.warning) + ", decompressing texture\n", out) << c.format;
    }
}

TEST(TextureFormats, BlitterLayoutsNameTheBytesInMemoryOrder)
{
    const Blitter::PixelLayout argb = GetPixelLayoutForFormat(kTexFormatARGB32);
    EXPECT_EQ(4, argb.bytesPerPixel);
    // The lowest mask is the first byte in memory on a little-endian machine: alpha then red for
    // ARGB32, blue first for BGRA32.
    EXPECT_EQ(0xFFu, argb.mask[Blitter::kAlpha]);
    EXPECT_EQ(0xFF00u, argb.mask[Blitter::kRed]);
    const Blitter::PixelLayout bgra = GetPixelLayoutForFormat(kTexFormatBGRA32);
    EXPECT_EQ(0xFFu, bgra.mask[Blitter::kBlue]);
    EXPECT_TRUE(GetPixelLayoutForFormat(kTexFormatARGBFloat).isFloat);
    // Zero bytes per pixel is the answer for a format without a per-pixel layout, such as
    // block-compressed DXT1.
    EXPECT_EQ(0, GetPixelLayoutForFormat(kTexFormatFormat9).bytesPerPixel);
    EXPECT_EQ(0, GetPixelLayoutForFormat(kTexFormatDXT1).bytesPerPixel);
}
} // namespace
