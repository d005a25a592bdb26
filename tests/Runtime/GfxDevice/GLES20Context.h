#pragma once
// One OpenGL ES 2.0 context for a whole test program, opened through the Host's headless surface
// (surfaceless EGL) and current for every test; its GL function table is loaded once.

#include <gtest/gtest.h>

#include "Platform/Host/GLSurface.h"

namespace GLES20Test
{
// The program's surface; the context is current. Every test fails loudly when it could not open.
Host::GLSurface& Surface();

// Fails the calling test when the shared context could not be opened.
#define ZENTRO_REQUIRE_GLES20_CONTEXT() \
    ASSERT_TRUE(::GLES20Test::IsOpen()) << "no OpenGL ES 2.0 context: " << ::GLES20Test::OpenError()
bool IsOpen();
const std::string& OpenError();
}
