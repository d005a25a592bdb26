/*
 * Runs each test with a recording device of its own and a started shader-language library, and
 * gathers the errors logged meanwhile. SetUp installs the device before the library starts, and
 * TearDown stops the library before the device is taken away, so neither step of the library runs
 * without one. The log callback is a plain function and reaches the running test's list through a
 * static pointer. Textures from MakeTexture stay owned by the fixture and are deleted last.
 */
#pragma once
// The recording device made current and the shader-language library started for one test; a
// small texture of a chosen dimension and size for property tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/RecordingGfxDevice.h"

class FakeTexture : public Texture
{
public:
    FakeTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int32_t GetDimension() const override { return dimension; }
    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return height; }

    int32_t dimension = 2;
    int32_t width = 4;
    int32_t height = 2;
};

class ShaderLangFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = std::make_unique<RecordingGfxDevice>();
        SetGfxDevice(m_Device.get());
        ShaderLang::InitShaderLang();
        s_Errors = &m_Errors;
        SetLogCallback(&CollectErrors, false);
    }
    void TearDown() override
    {
        // The callback goes first, then the pointer, so nothing logged during shut-down is written
        // into this test's list.
        SetLogCallback(nullptr, false);
        s_Errors = nullptr;
        ShaderLang::CleanupShaderLang();
        SetGfxDevice(nullptr);
        m_Device.reset();
        for (FakeTexture* texture : m_Textures)
            Object::DeleteObject(texture);
    }

    FakeTexture* MakeTexture(int32_t id, int32_t dimension, int32_t width, int32_t height)
    {
        auto* texture = static_cast<FakeTexture*>(Object::ProduceInstance<FakeTexture>(kMemTexture, kCreationModeNormal));
        texture->SetTextureID(id);
        texture->dimension = dimension;
        texture->width = width;
        texture->height = height;
        // Width and height must not be zero, as the texel size is their reciprocal: 4 by 2 gives
        // 0.25 and 0.5.
        texture->SetTexelSize(1.0f / width, 1.0f / height);
        m_Textures.push_back(texture);
        return texture;
    }

    RecordingGfxDevice& Device() { return *m_Device; }
    const std::vector<std::string>& Errors() const { return m_Errors; }

    std::unique_ptr<RecordingGfxDevice> m_Device;
    std::vector<FakeTexture*> m_Textures;
    std::vector<std::string> m_Errors;

private:
    static inline std::vector<std::string>* s_Errors = nullptr;
    static void CollectErrors(const char* message, const char*, int32_t logType)
    {
        // Warnings and plain messages are passed over, so the size of Errors() counts errors
        // alone.
        if (s_Errors != nullptr && logType == kLogTypeError)
            s_Errors->push_back(message);
    }
};
