// Sample conversion between floats and the kit's sample formats.

#include "Runtime/Audio/Utilities/Conversion.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

TEST(AudioConversion, RoundTripsAndSaturationByFormat)
{
    const std::vector<float> values = {0.0f, 0.5f, -0.5f, 0.25f, -1.0f, 1.0f, 1.5f, -2.0f};
    // Format 3 has no row because ArrayFromNormFloat refuses it; the next test covers reading it.
    struct Row
    {
        int32_t format;
        float step;   // one sample step
    } rows[] = {{1, 1.0f / 128}, {2, 1.0f / 32768}, {4, 1.0f / 2147483648.0f}, {5, 0.0f}};
    for (const Row& row : rows)
    {
        std::vector<uint8_t> bytes(values.size() * AudioBytesPerSample(row.format));
        ASSERT_TRUE(ArrayFromNormFloat(row.format, values.data(), values.size(), bytes.data())) << row.format;
        std::vector<float> back(values.size());
        ASSERT_TRUE(ArrayToNormFloat(row.format, bytes.data(), values.size(), back.data()));
        for (size_t i = 0; i < values.size(); ++i)
        {
            float want = values[i];
            // The highest value an integer format holds is one step below 1: with step 1/128, 1.5
            // comes back as 0.9921875 and -2 as -1. Format 5 stores floats, so 1.5 stays 1.5.
            if (row.format != 5)
                want = std::fmax(-1.0f, std::fmin(want, 1.0f - row.step));   // saturated, never wrapped
            // Allows one step of rounding, plus a little for float error, which is all format 5
            // gets.
            EXPECT_NEAR(back[i], want, row.step * 1.01f + 1e-7f) << "format " << row.format << " value " << values[i];
        }
    }
    // 32-bit samples keep their sign: 0.5 is stored as a positive number
    int32_t stored = 0;
    const float half = 0.5f;
    ArrayFromNormFloat(4, &half, 1, &stored);
    // 0.5 times 2^31 is 2^30.
    EXPECT_EQ(stored, 1 << 30);
}

TEST(AudioConversion, TwentyFourBitReadsAndUnknownFormats)
{
    // Three bytes per sample, lowest first: 00 00 40 is 0x400000, and 4194304 / 8388608 = 0.5. FF
    // FF FF is -1 once the sign is extended, so -1 / 8388608.
    const uint8_t samples[] = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0, 0xFF, 0xFF, 0xFF};   // 0.5, -0.5, -1 step
    float out[3] = {};
    ASSERT_TRUE(ArrayToNormFloat(3, samples, 3, out));
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
    EXPECT_FLOAT_EQ(out[2], -1.1920929e-7f);
    const float in = 0.5f;
    uint8_t untouched[4] = {7, 7, 7, 7};
    EXPECT_FALSE(ArrayFromNormFloat(3, &in, 1, untouched));
    EXPECT_FALSE(ArrayFromNormFloat(9, &in, 1, untouched));
    // A refused conversion must leave the output as it was.
    EXPECT_EQ(untouched[0], 7);

    ConsoleCapture console;
    // Starts at a value outside the normal sample range, so any write by the refused call would
    // show.
    float target = 3.0f;
    EXPECT_FALSE(ArrayToNormFloat(0, samples, 1, &target));
    EXPECT_EQ(target, 3.0f);
    const std::string text = console.Take();
    EXPECT_NE(text.find("Conversion from this format NOT supported"), std::string::npos) << text;
}
