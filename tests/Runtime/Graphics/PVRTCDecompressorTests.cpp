#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Graphics/PVRTCDecompressor.h"

namespace
{
// One block: modulation word, then colour A (low half, bit 0 the mode flag) and colour B.
void PutBlock(std::vector<uint8_t>& data, size_t index, uint32_t modulation, uint16_t colourA, uint16_t colourB)
{
    const uint32_t word1 = static_cast<uint32_t>(colourB) << 16 | colourA;
    std::memcpy(&data[index * 8], &modulation, 4);
    std::memcpy(&data[index * 8 + 4], &word1, 4);
}

const uint8_t* Pixel(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    return &rgba[(static_cast<size_t>(y) * width + x) * 4];
}

TEST(PVRTCDecompression, An8x8FourBitImageDecodesFrom32Bytes)
{
    EXPECT_EQ(32u, GetPVRTCBlockBytes(kTexFormatPVRTC4_RGBA, 8, 8));
    std::vector<uint8_t> blocks(32, 0);
    std::vector<uint8_t> out(256 + 4, 0xCD);
    ASSERT_TRUE(DecompressPVRTC(kTexFormatPVRTC4_RGBA, 8, 8, blocks.data(), blocks.size(), out.data()));
    // 8 x 8 x 4 bytes written, the byte after them untouched.
    EXPECT_EQ(0xCD, out[256]);
}

TEST(PVRTCDecompression, OneColourEverywhereWhateverTheModulation)
{
    struct Case
    {
        TextureFormat format;
        int width, height;
        uint16_t colourA, colourB; // the same colour, A with mode flag 0 or 1
        uint8_t expected[4];
    };
    const Case cases[] = {
        // Opaque white: 5-bit channels 31 (A's blue has 4 bits and repeats its top one).
        {kTexFormatPVRTC4_RGB, 8, 8, 0xFFFE, 0xFFFF, {255, 255, 255, 255}},
        {kTexFormatPVRTC4_RGBA, 16, 32, 0xFFFE, 0xFFFF, {255, 255, 255, 255}},
        {kTexFormatPVRTC2_RGB, 16, 8, 0xFFFE, 0xFFFF, {255, 255, 255, 255}},
        {kTexFormatPVRTC2_RGBA, 32, 16, 0xFFFF, 0xFFFF, {255, 255, 255, 255}},
        // Translucent: alpha 7 of 3 bits (14 of 4 bits, 238), red and green 15 of 4 (255),
        // blue 7 of A's 3 bits and 15 of B's 4 bits (255).
        {kTexFormatPVRTC4_RGBA, 8, 8, 0x7FFE, 0x7FFF, {255, 255, 255, 238}},
        {kTexFormatPVRTC2_RGBA, 16, 16, 0x7FFF, 0x7FFF, {255, 255, 255, 238}},
    };
    std::mt19937 random(7);
    for (const Case& c : cases)
    {
        const size_t bytes = GetPVRTCBlockBytes(c.format, c.width, c.height);
        std::vector<uint8_t> blocks(bytes);
        for (size_t i = 0; i < bytes / 8; ++i)
        {
            uint32_t modulation = random();
            // 4 bpp with mode flag 1: value 2 is punch-through; keep every value off 2 (10b).
            if (c.format >= kTexFormatPVRTC4_RGB && (c.colourA & 1))
                for (int p = 0; p < 16; ++p)
                    if (((modulation >> (2 * p)) & 3) == 2)
                        modulation ^= 1u << (2 * p);
            PutBlock(blocks, i, modulation, c.colourA, c.colourB);
        }
        std::vector<uint8_t> out(static_cast<size_t>(c.width) * c.height * 4);
        ASSERT_TRUE(DecompressPVRTC(c.format, c.width, c.height, blocks.data(), bytes, out.data())) << c.format;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(c.expected[k], Pixel(out, c.width, x, y)[k])
                        << "format " << c.format << " pixel " << x << "," << y << " channel " << k;
    }
}

TEST(PVRTCDecompression, PunchThroughPixelsLoseTheirAlpha)
{
    std::vector<uint8_t> blocks(32);
    // Every pixel value 2 in mode 1 (0xAAAAAAAA), opaque white.
    for (size_t i = 0; i < 4; ++i)
        PutBlock(blocks, i, 0xAAAAAAAAu, 0xFFFF, 0xFFFF);
    std::vector<uint8_t> out(8 * 8 * 4);
    ASSERT_TRUE(DecompressPVRTC(kTexFormatPVRTC4_RGBA, 8, 8, blocks.data(), blocks.size(), out.data()));
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(255, out[i * 4]);
        EXPECT_EQ(0, out[i * 4 + 3]) << i;
    }
}

TEST(PVRTCDecompression, EdgePixelsTakeTheirNeighboursFromTheOppositeEdge)
{
    // 16 x 16 at 4 bpp: 4 x 4 blocks; block (3, 3) (Morton index 15) red, every other black.
    std::vector<uint8_t> blocks(16 * 8);
    for (size_t i = 0; i < 16; ++i)
        PutBlock(blocks, i, 0, 0x8000, 0x8000);
    PutBlock(blocks, 15, 0, 0xFC00, 0xFC00);
    std::vector<uint8_t> out(16 * 16 * 4);
    ASSERT_TRUE(DecompressPVRTC(kTexFormatPVRTC4_RGB, 16, 16, blocks.data(), blocks.size(), out.data()));
    // Pixel (0, 0) lies between blocks (3, 3), (0, 3), (3, 0) and (0, 0): a quarter of red 31,
    // (31 x 4) >> 1 = 62, plus 62 >> 5.
    EXPECT_EQ(63, Pixel(out, 16, 0, 0)[0]);
    EXPECT_EQ(255, Pixel(out, 16, 0, 0)[3]);
    // The middle sees only black blocks.
    EXPECT_EQ(0, Pixel(out, 16, 8, 8)[0]);
    // The block's own centre is full red.
    EXPECT_EQ(255, Pixel(out, 16, 14, 14)[0]);
}

TEST(PVRTCDecompression, BlocksOfAWideImageFollowTheMortonOrder)
{
    // 32 x 8 at 4 bpp: 8 x 2 blocks; one interleaved bit each, then bx's high bits above them.
    // Block (5, 0) is index 0 | (5 & 1) << 1 | (5 >> 1) << 2 = 10.
    std::vector<uint8_t> blocks(16 * 8);
    for (size_t i = 0; i < 16; ++i)
        PutBlock(blocks, i, 0, 0x8000, 0x8000);
    PutBlock(blocks, 10, 0, 0xFC00, 0xFC00);
    std::vector<uint8_t> out(32 * 8 * 4);
    ASSERT_TRUE(DecompressPVRTC(kTexFormatPVRTC4_RGBA, 32, 8, blocks.data(), blocks.size(), out.data()));
    for (int bx = 0; bx < 8; ++bx)
        for (int by = 0; by < 2; ++by)
            EXPECT_EQ(bx == 5 && by == 0 ? 255 : 0, Pixel(out, 32, bx * 4 + 2, by * 4 + 2)[0]) << bx << "," << by;
}

TEST(PVRTCDecompression, RefusesOtherFormatsSizesAndShortSources)
{
    std::vector<uint8_t> blocks(4096, 0);
    std::vector<uint8_t> out(64 * 64 * 4, 0x5A);
    const std::vector<uint8_t> untouched = out;
    EXPECT_FALSE(DecompressPVRTC(kTexFormatETC1_RGB, 8, 8, blocks.data(), blocks.size(), out.data()));
    EXPECT_FALSE(DecompressPVRTC(kTexFormatDXT1, 8, 8, blocks.data(), blocks.size(), out.data()));
    EXPECT_FALSE(DecompressPVRTC(kTexFormatPVRTC4_RGB, 12, 8, blocks.data(), blocks.size(), out.data()));
    EXPECT_FALSE(DecompressPVRTC(kTexFormatPVRTC2_RGB, 16, 0, blocks.data(), blocks.size(), out.data()));
    EXPECT_FALSE(DecompressPVRTC(kTexFormatPVRTC4_RGB, 16, 16, blocks.data(), 127, out.data()));
    EXPECT_EQ(untouched, out);
    EXPECT_TRUE(DecompressPVRTC(kTexFormatPVRTC4_RGB, 16, 16, blocks.data(), 128, out.data()));
}
} // namespace
