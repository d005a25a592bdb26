/*
 * Checks ConvertUtf8ToUtf16 in two ways: a table of chosen sequences at the edges of what is
 * legal, and one long text holding every code point that UTF-8 can encode. The table separates
 * three outcomes: full conversion, success with a cut-off end left out, and failure with empty
 * output. The long text comes from an encoder written here, so the expected result does not depend
 * on the code being tested.
 */
#include "Runtime/Utilities/UTF8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One table case. The expected units are compared on failure too, and bytes is a std::string so
// that a case can contain a zero byte when its length is given.
struct Row
{
    const char* name;
    std::string bytes;
    bool ok;
    std::vector<uint16_t> units;
};

// Encodes one code point the textbook way (the test's own oracle).
std::string EncodeUtf8(uint32_t c)
{
    // Surrogates and values above 0x10FFFF are not checked for here; the caller must leave them
    // out.
    std::string s;
    if (c < 0x80)
        s += char(c);
    else if (c < 0x800)
    {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        // U+20AC gives 0xE0 | 0x2 = 0xE2, then 0x80 | 0x02 = 0x82, then 0x80 | 0x2C = 0xAC.
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    else
    {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}
}

TEST(UTF8Test, ConvertsLegalAndRejectsIllegalSequences)
{
    const Row rows[] = {
        {"empty", "", true, {}},
        {"ascii", "Data", true, {'D', 'a', 't', 'a'}},
        {"embedded zero", std::string("a\0b", 3), true, {'a', 0, 'b'}},
        {"two bytes", "\xC3\xA9", true, {0xE9}},
        {"three bytes", "\xE2\x82\xAC", true, {0x20AC}},
        {"largest BMP", "\xEF\xBF\xBF", true, {0xFFFF}},
        {"four bytes", "\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"largest code point", "\xF4\x8F\xBF\xBF", true, {0xDBFF, 0xDFFF}},
        {"last before surrogates", "\xED\x9F\xBF", true, {0xD7FF}},
        {"mixed", "a\xC3\xA9\xF0\x9F\x98\x80z", true, {'a', 0xE9, 0xD83D, 0xDE00, 'z'}},
        // A legal sequence cut off by the end: the units before it stand.
        {"cut three-byte", "ab\xE2\x82", true, {'a', 'b'}},
        {"cut two-byte", "a\xC3", true, {'a'}},
        {"cut four-byte", "\xF0\x9F\x98", true, {}},
        // Illegal sequences fail with the output empty.
        {"overlong zero", "\xC0\x80", false, {}},
        {"overlong C1", "\xC1\xBF", false, {}},
        {"overlong three-byte", "\xE0\x80\x80", false, {}},
        {"overlong four-byte", "\xF0\x80\x80\x80", false, {}},
        {"encoded surrogate", "\xED\xA0\x80", false, {}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, {}},
        {"lead F5", "\xF5\x80\x80\x80", false, {}},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false, {}},
        {"stray trailing byte", "a\x80", false, {}},
        {"bad trailing byte", "\xE2\x41\x42", false, {}},
        {"invalid after valid text", "abc\xFF\x80\x80\x80\x80\x80", false, {}},
        // Cut off, but what is there can never become legal.
        {"cut overlong", "a\xE0\x80", false, {}},
        {"cut encoded surrogate", "a\xED\xA0", false, {}},
        {"cut lead FF", "a\xFF", false, {}},
        {"cut lead C0", "a\xC0", false, {}},
        {"cut bad trailing", "a\xF0\x9F\x41", false, {}},
    };
    for (const Row& row : rows)
    {
        std::vector<uint16_t> output = {1, 2, 3}; // old contents must not survive
        EXPECT_EQ(ConvertUtf8ToUtf16(row.bytes, output), row.ok) << row.name;
        EXPECT_EQ(output, row.units) << row.name;
    }
}

TEST(UTF8Test, EveryCodePointRoundTrips)
{
    std::string text;
    std::vector<uint16_t> expected;
    for (uint32_t c = 0; c <= 0x10FFFF; ++c)
    {
        // Surrogates have no legal UTF-8 form, and a single one would make the conversion of the
        // whole text fail.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        text += EncodeUtf8(c);
        if (c < 0x10000)
            expected.push_back(uint16_t(c));
        else
        {
            // The 20 bits left after subtracting 0x10000 are split in halves. U+1F600 leaves
            // 0xF600: the upper ten bits are 0x3D, giving 0xD83D, and the lower ten are 0x200,
            // giving 0xDE00.
            expected.push_back(uint16_t(0xD800 + ((c - 0x10000) >> 10)));
            expected.push_back(uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    std::vector<uint16_t> output;
    ASSERT_TRUE(ConvertUtf8ToUtf16(text, output));
    // 63488 single units plus 2 * 1048576 for the pairs make 2160640.
    EXPECT_EQ(output.size(), expected.size());
    // Compared inside EXPECT_TRUE, so a mismatch reports only false and does not print the
    // vectors.
    EXPECT_TRUE(output == expected);
}
