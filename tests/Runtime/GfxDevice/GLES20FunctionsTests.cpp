// The GL function table of the OpenGL ES 2.0 back end on a real context, and the call log that
// tests put between the table and the library.

#include <gtest/gtest.h>

#include <string>

#include "GLES20Context.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"

namespace
{
TEST(GLES20Functions, EveryEntryPointOfTheContextIsLoaded)
{
    ZENTRO_REQUIRE_GLES20_CONTEXT();
    const GLES20Functions& gl = GetGLES20Functions();
    ASSERT_TRUE(gl.IsLoaded());
#define ZENTRO_EXPECT_LOADED(member, type, name) EXPECT_NE(nullptr, gl.member) << name;
    // Mesa's ES context has the extensions of the optional entry points as well.
    ZENTRO_GLES20_FUNCTIONS(ZENTRO_EXPECT_LOADED)
#undef ZENTRO_EXPECT_LOADED
    EXPECT_STREQ("glBlendFuncSeparate", GetGLES20FunctionName(kGLES20FnBlendFuncSeparate));
    EXPECT_STREQ("?", GetGLES20FunctionName(kGLES20FunctionCount));
    EXPECT_STREQ("?", GetGLES20FunctionName(-1));
}

TEST(GLES20Functions, TheCallLogCountsAndOrdersCallsAndForwardsThemToTheLibrary)
{
    ZENTRO_REQUIRE_GLES20_CONTEXT();
    const GLES20Functions library = GetGLES20Functions();
    {
        GLES20CallLog log;
        GLES2.Enable(GL_BLEND);
        GLES2.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
        GLint source = 0;
        GLES2.GetIntegerv(GL_BLEND_SRC_RGB, &source);
        EXPECT_EQ(GL_SRC_ALPHA, source) << "the call reached the library";
        GLES2.Disable(GL_BLEND);
        EXPECT_EQ(1, log.Count(kGLES20FnBlendFuncSeparate));
        EXPECT_EQ(1, log.Count(kGLES20FnEnable));
        EXPECT_EQ(4, log.Total());
        EXPECT_EQ("glEnable glBlendFuncSeparate glGetIntegerv glDisable", log.Describe());
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
        log.Reset();
        EXPECT_EQ(0, log.Total());
        EXPECT_EQ(0, log.Count(kGLES20FnEnable));
    }
    // The log gave the library entries back.
    EXPECT_EQ(library.Enable, GetGLES20Functions().Enable);
    EXPECT_EQ(library.BlendFuncSeparate, GetGLES20Functions().BlendFuncSeparate);
    EXPECT_EQ(library.BindVertexArrayOES, GetGLES20Functions().BindVertexArrayOES);
}
}
