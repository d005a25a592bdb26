/*
 * Fixes the behaviour of small text helpers: ASCII case mapping, comparison without case, prefix
 * tests, formatting, number parsing and replacement in place. The tests share no state and can run
 * in any order. Their tables put ordinary inputs beside the edges, such as empty, null, overlong
 * or out-of-range text, where a rewrite would most easily change a result.
 */
#include "Runtime/Utilities/Word.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(WordTest, CaseConversionTouchesOnlyAsciiLetters)
{
    struct Row { char in, lower, upper; };
    // '@', '[', '`' and '{' are the direct neighbours of the two letter ranges, so a range test
    // that is off by one fails here. 0xC4 and 0xE4 differ by 0x20, just as ASCII cases do, but
    // must stay as they are.
    const Row rows[] = {
        {'A', 'a', 'A'}, {'Z', 'z', 'Z'}, {'a', 'a', 'A'}, {'z', 'z', 'Z'},
        {'@', '@', '@'}, {'[', '[', '['}, {'`', '`', '`'}, {'{', '{', '{'}, {'5', '5', '5'},
        {'\0', '\0', '\0'}, {char(0xC4), char(0xC4), char(0xC4)}, {char(0xE4), char(0xE4), char(0xE4)},
        {char(0xFF), char(0xFF), char(0xFF)},
    };
    for (const Row& row : rows)
    {
        // Printed as a number from 0 to 255, since several of these bytes are not printable.
        EXPECT_EQ(ToLowerAscii(row.in), row.lower) << int(static_cast<unsigned char>(row.in));
        EXPECT_EQ(ToUpperAscii(row.in), row.upper) << int(static_cast<unsigned char>(row.in));
    }
}

TEST(WordTest, StrICmpComparesLowerCasedBytes)
{
    struct Row { const char* a; const char* b; int sign; };
    const Row rows[] = {
        {"CVS", "cvs", 0},
        {"", "", 0},
        {"Level1", "level1", 0},
        {"a", "b", -1},
        {"B", "a", 1},
        {"ab", "abc", -1},     // the text that ends first sorts first
        {"abc", "AB", 1},
        {"Z", "a", 1},         // 'z' after 'a', although 'Z' < 'a' as bytes
        {"[", "a", -1},        // '[' is not a letter: 0x5B < 0x61
        {"\xC3\xA4", "a", 1},  // bytes compare unsigned
        {"\xC3\x84", "\xC3\xA4", -1}, // no case folding outside ASCII
    };
    for (const Row& row : rows)
    {
        const int result = StrICmp(row.a, row.b);
        // Reduces the result to -1, 0 or 1, because the table fixes only the sign.
        EXPECT_EQ((result > 0) - (result < 0), row.sign) << row.a << " vs " << row.b;
    }
    // Here the size counts as well: the result is the difference of the first bytes that differ,
    // 97 - 98 = -1.
    EXPECT_EQ(StrICmp("a", "b"), 'a' - 'b');
    // A null pointer compares like an empty text.
    EXPECT_EQ(StrICmp(nullptr, ""), 0);
    EXPECT_EQ(StrICmp(std::string("Data"), std::string("DATA")), 0);
}

TEST(WordTest, BeginsWithComparesThePrefixBytes)
{
    EXPECT_TRUE(BeginsWith("mainData", "main"));
    EXPECT_TRUE(BeginsWith("main", "main"));
    EXPECT_TRUE(BeginsWith("main", ""));
    EXPECT_FALSE(BeginsWith("mai", "main"));
    EXPECT_FALSE(BeginsWith("Main", "main"));
    EXPECT_FALSE(BeginsWith("", "m"));
}

TEST(WordTest, FormatStringFormatsAndCutsLongResults)
{
    EXPECT_EQ(FormatString("%s %d %.2f", "level", 3, 1.5), "level 3 1.50");
    EXPECT_EQ(FormatString("%s", ""), "");

    const std::string longText(20000, 'x');
    const std::string cut = FormatString("%s", longText.c_str());
    // This check and the next together fix kFormatStringMaxLength at 10240: the longest result is
    // one character shorter, 10239.
    EXPECT_EQ(cut.size(), size_t(kFormatStringMaxLength - 1));
    EXPECT_EQ(cut, longText.substr(0, 10239));

    // The longest text that passes through uncut; a limit one lower would lose the last 'y'.
    const std::string exact(10239, 'y');
    EXPECT_EQ(FormatString("%s", exact.c_str()), exact);
}

TEST(WordTest, IntToStringAndStringToInt)
{
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(IntToString(-42), "-42");
    EXPECT_EQ(IntToString(INT32_MAX), "2147483647");
    // The smallest value has no positive counterpart in 32 bits, so printing it by negating first
    // would overflow.
    EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");

    struct Row { const char* text; int value; };
    // Blanks and a sign may come first, and reading stops at the first character that is not a
    // digit. Values out of range are clamped to INT_MAX or INT_MIN. Text without a number gives 0,
    // which a caller cannot tell from "0".
    const Row rows[] = {
        {"42", 42}, {"  -17abc", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"3.9", 3},
        {"2147483647", INT_MAX}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StringToInt(row.text), row.value) << row.text;
    EXPECT_EQ(StringToInt(nullptr), 0);
}

TEST(WordTest, StringToFloatReadsSignDigitsAndFraction)
{
    struct Row { const char* text; float value; int consumed; };
    // The consumed count includes the sign and the dot: "-12.5x" uses 5 characters, and "12." uses
    // 3 although no digit follows the dot. A count of 0 means that no number was found.
    const Row rows[] = {
        {"-12.5x", -12.5f, 5},
        {"1e3", 1.0f, 1},       // no exponent form
        {"+3", 3.0f, 2},
        {".5", 0.5f, 2},
        {"0.1", 0.1f, 3},
        {"12.", 12.0f, 3},
        {"abc", 0.0f, 0},
        {"", 0.0f, 0},
        {" 1", 0.0f, 0},        // no leading blanks
        {"1.2.3", 1.2f, 3},
        {"123456789.25", 123456789.25f, 12},
        {"0.333333333333", 0.333333333333f, 14},
    };
    for (const Row& row : rows)
    {
        // No row expects -1, so a call that fails to set the count is noticed.
        int consumed = -1;
        EXPECT_FLOAT_EQ(StringToFloat(row.text, &consumed), row.value) << row.text;
        EXPECT_EQ(consumed, row.consumed) << row.text;
    }
    EXPECT_FLOAT_EQ(StringToFloat("7.25"), 7.25f);
    // Accumulated in double, rounded to float once: 16777217 is not a float and rounds to even.
    EXPECT_EQ(StringToFloat("16777217"), 16777216.0f);
    // Compared exactly, unlike the table, where EXPECT_FLOAT_EQ allows a few units in the last
    // place.
    EXPECT_EQ(StringToFloat("0.3"), float(0.3));
}

TEST(WordTest, ConcatCStrings)
{
    EXPECT_EQ(ConcatCStrings("lib", "rary"), "library");
    EXPECT_EQ(ConcatCStrings("", "x"), "x");
    EXPECT_EQ(ConcatCStrings("x", nullptr), "x");
}

TEST(WordTest, ReplaceStringReplacesForwardWithoutRescanningReplacements)
{
    struct Row { const char* text; const char* find; const char* replacement; size_t start; const char* expected; };
    // A match must begin at or after start. In "hello world" with start 5 the 'o' at index 4 is
    // skipped and the one at index 7 replaced; in "xx" with start 1 only one 'x' is left, so
    // nothing matches.
    const Row rows[] = {
        {"a.b.c", ".", "/", 0, "a/b/c"},
        {"aaa", "a", "aa", 0, "aaaaaa"},           // inserted text is not searched again
        {"abab", "ab", "", 0, ""},
        {"hello world", "o", "0", 5, "hello w0rld"},
        {"xx", "xx", "y", 1, "xx"},
        {"abc", "", "z", 0, "abc"},                // empty find does nothing
        {"abc", "b", "B", 10, "abc"},              // start past the end
        {"abc", "abcd", "x", 0, "abc"},
        {"%s and %s", "%s", "%s%s", 0, "%s%s and %s%s"},
    };
    for (const Row& row : rows)
    {
        // The replacement edits the string in place, so each row works on a copy of its own.
        std::string text = row.text;
        ReplaceString(text, row.find, row.replacement, row.start);
        EXPECT_EQ(text, row.expected) << row.text << " / " << row.find;
    }
}
