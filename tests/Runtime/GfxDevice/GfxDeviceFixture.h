#pragma once
// A recording device made current for one test, with the shader-language globals started, both
// torn down afterwards.

#include <gtest/gtest.h>

#include <memory>

#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "support/RecordingGfxDevice.h"

class GfxDeviceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = std::make_unique<RecordingGfxDevice>();
        SetGfxDevice(m_Device.get());
        ShaderLang::InitShaderLang();
    }
    void TearDown() override
    {
        ShaderLang::CleanupShaderLang();
        SetGfxDevice(nullptr);
        m_Device.reset();
    }
    RecordingGfxDevice& Device() { return *m_Device; }

    std::unique_ptr<RecordingGfxDevice> m_Device;
};
