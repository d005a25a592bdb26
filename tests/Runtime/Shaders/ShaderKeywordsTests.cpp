// The keyword table and the enabled set.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
TEST(ShaderKeywords, BuiltinsFirstThenNewNamesUpToSixtyFour)
{
    // The table outlives a single test, so names added earlier in the process would shift the
    // indices expected below.
    ShaderKeyword::Cleanup();
    EXPECT_EQ(0, ShaderKeyword::Create("SPOT"));
    EXPECT_EQ(3, ShaderKeyword::Create("POINT"));
    EXPECT_EQ(18, ShaderKeyword::Create("HDR_LIGHT_PREPASS_ON"));
    EXPECT_EQ(19, ShaderKeyword::Create("MY_FIRST_KEYWORD"));
    EXPECT_EQ(19, ShaderKeyword::Create("MY_FIRST_KEYWORD"));
    EXPECT_EQ(20, ShaderKeyword::Create("point")) << "names are case-sensitive";
    // Indices 19 and 20 are taken by now, so this loop fills 21 to 63; from then on a new name
    // gets 64, while known names still resolve.
    for (int i = 21; i < 64; ++i)
        EXPECT_EQ(i, ShaderKeyword::Create("KEYWORD_" + std::to_string(i)));
    EXPECT_EQ(64, ShaderKeyword::Create("ONE_TOO_MANY"));
    EXPECT_EQ(64, ShaderKeyword::Create("ANOTHER_TOO_MANY"));
    EXPECT_EQ(64, ShaderKeyword::Create("ONE_TOO_MANY")) << "never added";
    EXPECT_EQ(63, ShaderKeyword::Create("KEYWORD_63"));
    ShaderKeyword::Cleanup();
    // Cleanup dropped the added names but kept 0 to 18 for the built-in ones, so the first new
    // name gets 19 again.
    EXPECT_EQ(19, ShaderKeyword::Create("MY_FIRST_KEYWORD_AGAIN"));
    ShaderKeyword::Cleanup();
}

TEST(ShaderKeywords, EnabledSetIgnoresIndicesOutsideTheMask)
{
    SetEnabledShaderKeywords(0);
    EnableShaderKeyword(0);
    EnableShaderKeyword(63);
    EnableShaderKeyword(64);
    EnableShaderKeyword(-1);
    // The cast comes before the shift because a plain int has no bit 63.
    EXPECT_EQ((ShaderKeywordMask(1) << 63) | 1u, GetEnabledShaderKeywords());
    EXPECT_TRUE(IsShaderKeywordEnabled(63));
    EXPECT_FALSE(IsShaderKeywordEnabled(64));
    DisableShaderKeyword(64);
    DisableShaderKeyword(0);
    EXPECT_EQ(ShaderKeywordMask(1) << 63, GetEnabledShaderKeywords());
    // The enabled set is global, so it is left empty for other tests.
    SetEnabledShaderKeywords(0);
}
}
