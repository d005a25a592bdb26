// The tag table, the error list and the library's start-up and shut-down.

#include <gtest/gtest.h>

#include <climits>

#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// IDs count up from 0 and are shared by spellings that differ only in case. The whole name is
// compared, so "Light" and "LightModeX" get numbers of their own beside "LightMode".
TEST(ShaderTags, CaseInsensitiveIDsInOrderOfFirstUse)
{
    // The table is global to the process, so it has to be empty for the first ID to be 0.
    ShaderLang::ClearShaderTags();
    EXPECT_EQ(0, ShaderLang::GetShaderTagID("LightMode"));
    EXPECT_EQ(1, ShaderLang::GetShaderTagID("Queue"));
    EXPECT_EQ(0, ShaderLang::GetShaderTagID("LIGHTMODE"));
    EXPECT_EQ(0, ShaderLang::GetShaderTagID("lightmode"));
    EXPECT_EQ("LightMode", ShaderLang::GetShaderTagName(0)) << "the case of the first use";
    EXPECT_EQ("Queue", ShaderLang::GetShaderTagName(1));
    EXPECT_EQ("<unknown tag>", ShaderLang::GetShaderTagName(2));
    EXPECT_EQ("<unknown tag>", ShaderLang::GetShaderTagName(-1));
    EXPECT_EQ(2, ShaderLang::GetShaderTagID("Light")) << "a prefix is another tag";
    EXPECT_EQ(3, ShaderLang::GetShaderTagID("LightModeX"));
    ShaderLang::InitShaderLang();
    ShaderLang::CleanupShaderLang();
    // Four tags were in use, so without the emptying this new name would get 4.
    EXPECT_EQ(0, ShaderLang::GetShaderTagID("ShadowCaster")) << "shut-down empties the table";
}

// Line and message together form the key; the warning flag is not part of it. Five calls therefore
// leave four entries, and line -1 sorts before the others.
TEST(ShaderErrors, OrderedByLineThenMessageWithoutDuplicates)
{
    ShaderErrors errors;
    errors.AddError("b", 3, true);
    errors.AddError("a", 3, true);
    // Only the flag differs from the first call, so this entry is dropped and its error flag with
    // it.
    errors.AddError("b", 3, false);
    errors.AddError("z", -1, true);
    errors.AddError("a", 7, true);
    EXPECT_EQ(4u, errors.GetErrorCount()) << "same line and message once";
    std::vector<std::pair<int, std::string>> order;
    for (const auto& error : errors.GetErrors())
    {
        order.emplace_back(error.line, error.message);
        EXPECT_TRUE(error.file.empty());
    }
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{-1, "z"}, {3, "a"}, {3, "b"}, {7, "a"}}), order);
    EXPECT_FALSE(errors.HasErrors()) << "only warnings (the later error on line 3 was a duplicate)";
    errors.AddError("real", 1, false);
    EXPECT_TRUE(errors.HasErrors());
    errors.Clear();
    EXPECT_EQ(0u, errors.GetErrorCount());
}

TEST(ShaderLangGlobals, StartUpAndShutDown)
{
    // These two checks need a library that is not running, so an earlier test in the process must
    // have shut it down.
    EXPECT_EQ(INT_MAX, ShaderLang::GetGlobalMaximumLOD());
    EXPECT_EQ(nullptr, ShaderLang::GetGlobalProperties());
    ShaderLang::InitShaderLang();
    ShaderLang::PropertySheet* global = ShaderLang::GetGlobalProperties();
    ASSERT_NE(nullptr, global);
    EXPECT_EQ(1, global->GetRefCount());
    // There is one default texture environment for each dimension from 0 to 5, and 6 is already
    // outside the range.
    for (int dimension = 0; dimension <= 5; ++dimension)
    {
        ShaderLang::TexEnv* env = ShaderLang::GetDefaultTexEnv(dimension);
        ASSERT_NE(nullptr, env);
        EXPECT_EQ(dimension, env->GetDimension());
        EXPECT_EQ(dimension, env->GetDeclaredDimension());
    }
    EXPECT_EQ(nullptr, ShaderLang::GetDefaultTexEnv(6));
    ShaderLang::InitShaderLang();
    EXPECT_EQ(global, ShaderLang::GetGlobalProperties()) << "a second start-up does nothing";
    ShaderKeyword::Create("SOME_NEW_KEYWORD");
    // One shut-down ends the library although it was started twice: starts are not counted.
    ShaderLang::CleanupShaderLang();
    EXPECT_EQ(nullptr, ShaderLang::GetGlobalProperties());
    EXPECT_EQ(nullptr, ShaderLang::GetDefaultTexEnv(2));
    // Had SOME_NEW_KEYWORD kept its place, this name would get a higher number than 19.
    EXPECT_EQ(19, ShaderKeyword::Create("SOME_OTHER_KEYWORD")) << "the keyword table starts again";
    // The keyword just made must not stay behind for later tests that count on the table's
    // numbers.
    ShaderKeyword::Cleanup();
}
}
