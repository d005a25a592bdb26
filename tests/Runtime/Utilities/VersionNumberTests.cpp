#include "Runtime/Utilities/VersionNumber.h"

#include <gtest/gtest.h>

TEST(VersionNumberTest, PacksVersionTexts)
{
    struct Row { const char* text; uint32_t packed; };
    const Row rows[] = {
        {"", 0},
        {"3.5.6f4", 0x03568004},
        {"3.5.6F4", 0x03568004},
        {"3.5.6r4", 0x03568004},
        {"3.5", 0x03508000},
        {"3", 0x03008000},
        {"3.", 0x03008000},
        {"4.0.0b12", 0x04006012},
        {"2.6.1a3", 0x02614003},
        {"3.0.0d7", 0x03002007},
        {"3.5.6x7", 0x03560007},     // any other letter: stage 0
        {"3.5.6f", 0x03568000},
        {"3.5.6f1234", 0x03568123},  // at most three stage digits
        {"10.1.2a3", 0x10124003},    // two-digit major
        {"19.1", 0x01000000},        // a second digit 9 is not read as part of the major
        {"3.x", 0x03000000},         // a "." without its digit: minor 0, then 'x' is the stage letter
        {"x3.5", 0},                 // no leading digit: nothing to read
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseVersionNumber(row.text), row.packed) << row.text;
}

TEST(VersionNumberTest, PackedValuesFollowReleaseOrder)
{
    const char* ordered[] = {"1.6.0", "3.4.2f1", "3.5.0d1", "3.5.0a1", "3.5.0a2", "3.5.0b3",
                             "3.5.0b10", "3.5.0f1", "3.5.6f4", "3.5.7", "4.0.0b12", "10.0.0a1"};
    for (size_t i = 1; i < sizeof(ordered) / sizeof(ordered[0]); ++i)
        EXPECT_LT(ParseVersionNumber(ordered[i - 1]), ParseVersionNumber(ordered[i])) << ordered[i - 1] << " < " << ordered[i];
}
