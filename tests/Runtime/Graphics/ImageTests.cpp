/*
 * Checks the pixel-level image helpers on tiny images whose results can be worked out by hand:
 * format conversion, resizing, clipping, padding, mip building and the size limit. An
 * ImageReference is a view made of width, height, row stride in bytes, format and pointer, and
 * BlitImage is called on the destination view with the source view as its argument. The buffers
 * are vectors or arrays held by the tests, so results are read straight from them after the call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Graphics/Image.h"
#include "TextureTestSupport.h"

namespace
{
struct ConversionCase
{
    TextureFormat from;
    std::vector<uint8_t> source; // one pixel
    TextureFormat to;
    std::vector<uint8_t> expected;
};

TEST(Images, PlainCopiesConvertBetweenLayouts)
{
    // The 16-bit formats are stored low byte first. {255, 0, 136, 17} cut to 4 bits is F, 0, 8, 1,
    // which in the order A, R, G, B makes 0x1F08, so the bytes are 0x08, 0x1F. A source without
    // alpha yields 255, and Alpha8 yields black with its alpha kept.
    const ConversionCase cases[] = {
        {kTexFormatARGB32, {10, 20, 30, 40}, kTexFormatRGBA32, {20, 30, 40, 10}},
        {kTexFormatRGBA32, {20, 30, 40, 10}, kTexFormatBGRA32, {40, 30, 20, 10}},
        {kTexFormatRGB24, {1, 2, 3}, kTexFormatRGBA32, {1, 2, 3, 255}},
        {kTexFormatAlpha8, {77}, kTexFormatRGBA32, {0, 0, 0, 77}},
        {kTexFormatRGBA32, {255, 0, 255, 128}, kTexFormatRGB565, {0x1F, 0xF8}},
        {kTexFormatRGBA32, {0, 255, 0, 0}, kTexFormatRGB565, {0xE0, 0x07}},
        {kTexFormatRGB565, {0x1F, 0xF8}, kTexFormatRGBA32, {255, 0, 255, 255}},
        {kTexFormatRGBA32, {255, 0, 136, 17}, kTexFormatARGB4444, {0x08, 0x1F}},
        {kTexFormatARGB4444, {0x08, 0x1F}, kTexFormatRGBA32, {255, 0, 136, 17}},
        {kTexFormatRGBA32, {9, 8, 7, 6}, kTexFormatAlpha8, {6}},
        {kTexFormatFormat8, {4, 5, 6}, kTexFormatRGB24, {4, 5, 6}},
    };
    for (const ConversionCase& c : cases)
    {
        // The case is const, so its bytes are copied to give the view a pointer to writable
        // memory.
        std::vector<uint8_t> source = c.source;
        // 0xEE occurs in no expected pixel, so a byte the blit leaves unwritten fails the
        // comparison.
        std::vector<uint8_t> out(c.expected.size(), 0xEE);
        // With one pixel in one row, the byte count of the pixel is also the row stride.
        ImageReference to(1, 1, static_cast<int32_t>(out.size()), c.to, out.data());
        ASSERT_TRUE(to.BlitImage(ImageReference(1, 1, static_cast<int32_t>(source.size()), c.from, source.data()),
                                 ImageReference::kBlitCopy))
            << c.from << " -> " << c.to;
        EXPECT_EQ(c.expected, out) << c.from << " -> " << c.to;
    }
}

TEST(Images, ResizesSampleOrFilterTheWholeSource)
{
    // 2 x 2 grey levels grown to 4 x 4 by point sampling: each pixel becomes a 2 x 2 square.
    std::vector<uint8_t> small = {10, 20, 30, 40};
    std::vector<uint8_t> big(16);
    ImageReference bigImage(4, 4, 4, kTexFormatAlpha8, big.data());
    ASSERT_TRUE(bigImage.BlitImage(ImageReference(2, 2, 2, kTexFormatAlpha8, small.data()),
                                   ImageReference::kBlitPointResize));
    EXPECT_EQ((std::vector<uint8_t>{10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40}), big);
    // Shrinking with the filter averages each 2 x 2 square.
    std::vector<uint8_t> half(4);
    ImageReference halfImage(2, 2, 2, kTexFormatAlpha8, half.data());
    // Rows of four: the top left square is 0, 100, 50, 50 with average 50, the top right 10, 20,
    // 30, 40 with average 25, the bottom left 1, 3, 5, 7 with average 4.
    std::vector<uint8_t> source = {0, 100, 10, 20, 50, 50, 30, 40, 1, 3, 200, 200, 5, 7, 200, 200};
    ASSERT_TRUE(halfImage.BlitImage(ImageReference(4, 4, 4, kTexFormatAlpha8, source.data()),
                                    ImageReference::kBlitFilteredResize));
    EXPECT_EQ((std::vector<uint8_t>{50, 25, 4, 200}), half);
    // A plain copy takes the overlapping part only.
    std::vector<uint8_t> corner(4, 0);
    ImageReference cornerImage(2, 2, 2, kTexFormatAlpha8, corner.data());
    ASSERT_TRUE(cornerImage.BlitImage(ImageReference(4, 4, 4, kTexFormatAlpha8, source.data()), ImageReference::kBlitCopy));
    // The two strides differ (4 and 2), so the second row has to start at source byte 4: 50, 50
    // and not 10, 20.
    EXPECT_EQ((std::vector<uint8_t>{0, 100, 50, 50}), corner);
}

TEST(Images, ViewsWithoutADescribableLayoutHoldNoData)
{
    uint8_t bytes[64] = {};
    // Size, stride and pointer are usable here, so the null can come from the format alone.
    for (TextureFormat format : {0, 9, 10, 30, 21})
        EXPECT_EQ(nullptr, ImageReference(2, 2, 8, format, bytes).GetImageData()) << format;
    EXPECT_EQ(nullptr, ImageReference(0, 2, 8, kTexFormatRGBA32, bytes).GetImageData());
    // The view hands back the caller's own pointer: it refers to the bytes and holds no copy.
    for (TextureFormat format : {1, 2, 3, 4, 5, 6, 7, 8, 37})
        EXPECT_EQ(bytes, ImageReference(2, 2, 8, format, bytes).GetImageData()) << format;

    ImageReference image(4, 4, 16, kTexFormatRGBA32, bytes);
    // The 10 x 10 request is cut to what is left of the 4 x 4 image after column 1 and row 2, that
    // is 3 x 2. The data starts two rows of 16 bytes and one pixel of 4 bytes in, at byte 36.
    const ImageReference clipped = image.ClipImage(1, 2, 10, 10);
    EXPECT_EQ(3, clipped.GetWidth());
    EXPECT_EQ(2, clipped.GetHeight());
    EXPECT_EQ(bytes + 2 * 16 + 4, clipped.GetImageData());
    // Column 5 lies past the width of 4, so nothing is left to view.
    EXPECT_EQ(nullptr, image.ClipImage(5, 0, 2, 2).GetImageData());
    EXPECT_EQ(nullptr, ImageReference().ClipImage(0, 0, 1, 1).GetImageData());
}

TEST(Images, FloatBlitsAreRefusedWithTheirMessage)
{
    TextureReports reports;
    std::vector<uint8_t> floats(16 * 4, 0x11);
    std::vector<uint8_t> rgba(16, 0x22);
    // Four floats a pixel are 16 bytes, so a row of two takes 32.
    ImageReference floatImage(2, 2, 32, kTexFormatARGBFloat, floats.data());
    EXPECT_FALSE(floatImage.BlitImage(ImageReference(2, 2, 8, kTexFormatRGBA32, rgba.data()), ImageReference::kBlitCopy));
    EXPECT_EQ(std::vector<uint8_t>(16 * 4, 0x11), floats);
    EXPECT_EQ(1, TextureReports::Count("Float blitting is not supported in the standalone player"));
}

TEST(Images, PadImageBorderRepeatsTheLastUsedPixelAndRow)
{
    std::vector<uint8_t> pixels(64, 0);
    // The used 5 x 3 corner gets the distinct values 1 to 25; the zeros elsewhere must all be
    // overwritten by the padding.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            pixels[y * 8 + x] = static_cast<uint8_t>(10 * y + x + 1);
    ImageReference image(8, 8, 8, kTexFormatAlpha8, pixels.data());
    PadImageBorder(image, 5, 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Clamping gives the nearest used pixel: (7, 6) maps to column 4 of row 2, value 25.
            const int row = std::min(y, 2), column = std::min(x, 4);
            EXPECT_EQ(10 * row + column + 1, pixels[y * 8 + x]) << x << "," << y;
        }
}

TEST(Images, CompressedPaddingCopiesBlockRowsAndClearsTheRest)
{
    // DXT1 8 x 4 (two blocks of 8 bytes) into 16 x 8 (four by two blocks).
    std::vector<uint8_t> source(16);
    // The values 1 to 16 contain no zero, so copied bytes can't be mistaken for cleared ones; the
    // 0xFF fill below does the same for bytes left alone.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> destination(64, 0xFF);
    PadCompressedImage(kTexFormatDXT1, source.data(), 8, 4, destination.data(), 16, 8, true);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(i < 16 ? source[i] : 0, destination[i]) << i;
}

TEST(Images, MipChainsAndDimensionChecks)
{
    // The levels lie one after another: 4 x 2, 2 x 1 and 1 x 1, which is 8 + 2 + 1 = 11 bytes.
    // Level 1 averages squares, (0 + 40 + 40 + 80) / 4 = 40 and 120 beside it; level 2 averages
    // those two to 80.
    std::vector<uint8_t> chain(CalculateImageSizeWithMips(4, 2, kTexFormatAlpha8), 0);
    const uint8_t level0[8] = {0, 40, 80, 120, 40, 80, 120, 160};
    std::memcpy(chain.data(), level0, 8);
    CreateMipMapChain(chain.data(), 4, 2, 1, kTexFormatAlpha8);
    EXPECT_EQ((std::vector<uint8_t>{0, 40, 80, 120, 40, 80, 120, 160, 40, 120, 80}), chain);

    EXPECT_TRUE(CheckImageDimensions(10000, 10000));
    EXPECT_FALSE(CheckImageDimensions(-1, 4));
    EXPECT_FALSE(CheckImageDimensions(4, -3));
    EXPECT_TRUE(CheckImageDimensions(-4, 0)); // 4294967292 x 0 pixels
    // The product is 2^32, which would wrap to 0 in 32 bits and pass like the empty image above,
    // so it has to be judged at its full size.
    EXPECT_FALSE(CheckImageDimensions(65536, 65536));
    // The limit itself is refused; one row fewer passes.
    EXPECT_FALSE(CheckImageDimensions(1 << 14, 1 << 13)); // 2^27 pixels
    EXPECT_TRUE(CheckImageDimensions(1 << 14, (1 << 13) - 1));

    EXPECT_EQ(0.0f, LinearToGammaSpace(-1.0f));
    // Small values take the straight segment of the sRGB curve, with slope 12.92; 1.0 goes through
    // the power segment, hence the looser tolerance.
    EXPECT_FLOAT_EQ(0.001f * 12.92f, LinearToGammaSpace(0.001f));
    EXPECT_NEAR(1.0f, LinearToGammaSpace(1.0f), 1e-4f);
}

TEST(Images, TheFallbackImageIsARedQuestionMarkOnWhite)
{
    const uint8_t* pixels = GetFallbackImageRGB24();
    int red = 0;
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(255, pixels[i * 3]);
        // White and red both have a full red channel, so a red pixel is told by its zero green and
        // blue; the bool adds 0 or 1.
        red += pixels[i * 3 + 1] == 0 && pixels[i * 3 + 2] == 0;
    }
    EXPECT_EQ(20, red);
    // The dot of the question mark sits in the bottom rows (first in memory), columns 3 and 4.
    EXPECT_EQ(0, pixels[(0 * 8 + 3) * 3 + 1]);
    EXPECT_EQ(255, pixels[(0 * 8 + 2) * 3 + 1]);
}
} // namespace
