#include "Runtime/Utilities/GUID.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(GUIDTest, TextGivesEachWordLeastSignificantDigitFirst)
{
    struct Row { GUID guid; const char* text; };
    const Row rows[] = {
        {{{1, 0, 0, 0}}, "10000000000000000000000000000000"},
        {{{0, 0, 0, 0}}, "00000000000000000000000000000000"},
        {{{0x12345678, 0xABCDEF01, 0, 0xF0000000}}, "8765432110fedcba000000000000000f"},
        {{{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}, "ffffffffffffffffffffffffffffffff"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(GUIDToString(row.guid), row.text);
}

TEST(GUIDTest, CreateReadsTheUuidBytesAsLittleEndianWords)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i)
    {
        const GUID guid = CreateGUID();
        // UUID byte 6 holds the version (4) in its high nibble: bits 20-23 of word 1.
        EXPECT_EQ((guid.data[1] >> 20) & 0xF, 4u);
        // UUID byte 8 holds the variant (binary 10) in its top bits: bits 6-7 of word 2.
        EXPECT_EQ((guid.data[2] >> 6) & 0x3, 2u);
        seen.insert(GUIDToString(guid));
    }
    EXPECT_EQ(seen.size(), 100u);
}
