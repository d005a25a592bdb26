#pragma once
// The shader assets' set-up on the OpenGL ES 2.0 device of the test program's real context
// (headless EGL, Mesa) instead of the recording device.

#include <memory>

#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "ShaderAssetFixture.h"
#include "support/ConsoleCapture.h"
#include "tests/Runtime/GfxDevice/GLES20Context.h"

class GLES20ShaderFixture : public ShaderAssetFixture
{
protected:
    void SetUp() override
    {
        ZENTRO_REQUIRE_GLES20_CONTEXT();
        ShaderAssetFixture::SetUp();
    }
    std::unique_ptr<GfxDevice> CreateDevice() override
    {
        ConsoleCapture quiet;
        return std::unique_ptr<GfxDevice>(CreateGLES20Device());
    }
};
