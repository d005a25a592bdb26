// Native side of the script image-filter tests: the OpenGL ES 2.0 device on a headless Mesa context
// with a framebuffer of its own as the screen, a render manager, scene and render settings, the
// forward render loop, a render-buffer pool and the player's script image-filter hooks; and
// test-only internal calls (class ZentroTests.ImageFilterNative) that show a camera's chain and
// render the cameras.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Camera/ScriptImageFilters.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/GLES20PixelTarget.h"
#include "support/GLTestSupport.h"
#include "support/ManagedTests.h"

namespace
{
constexpr int kSize = GLES20PixelTest::kTargetSize;

std::unique_ptr<Host::GLSurface> s_Surface;
std::unique_ptr<GfxDeviceGLES20> s_Device;
std::unique_ptr<GLES20PixelTest::PixelTarget> s_Target;
RenderBufferManager* s_Buffers = nullptr;
RenderManager* s_RenderManager = nullptr;
// Why the GL set-up failed; empty when the context, device and screen are there.
std::string s_OpenError;
std::vector<std::string> s_Errors;

void CollectErrors(const char* message, const char*, int32_t logType)
{
    if (logType == kLogTypeError || logType == kLogTypeAssert || logType == kLogTypeException)
        s_Errors.push_back(message);
}

template <class T>
T* MakeManager(int32_t slot)
{
    auto* manager = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    manager->Reset();
    SetManagerSlot(slot, manager);
    return manager;
}

MonoArray* IntArray(const std::vector<int32_t>& values)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_int32_class(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        mono_array_set(array, int32_t, i, values[i]);
    return array;
}

// The camera's chain, one quadruple a step: stage (0 after-opaque, 1 normal), the behaviour's
// instance ID, transforms-to-LDR, after-opaque.
MonoArray* FilterSteps(MonoObject* camera)
{
    auto* native = static_cast<Camera*>(ScriptingObjectToNativeOfClass(camera, Camera::kClassID));
    std::vector<int32_t> steps;
    if (native != nullptr)
    {
        const ImageFilters& filters = native->GetImageFilters();
        int32_t stage = 0;
        for (const std::vector<ImageFilter>* list : {&filters.GetAfterOpaqueFilters(), &filters.GetNormalFilters()})
        {
            for (const ImageFilter& step : *list)
                steps.insert(steps.end(), {stage, step.behaviour != nullptr ? step.behaviour->GetInstanceID() : 0,
                                           step.transformsToLDR ? 1 : 0, step.afterOpaque ? 1 : 0});
            ++stage;
        }
    }
    return IntArray(steps);
}

// Renders every camera of the render manager once, off-screen ones first as the player loop does. Empty when all went well, else what went wrong:
// no GL context, errors the engine logged, a GL error, render textures still taken after the frame.
MonoString* RenderCameras()
{
    if (!s_OpenError.empty())
        return ScriptingStringNewFromStd("no OpenGL ES 2.0 set-up: " + s_OpenError);
    s_Errors.clear();
    SetLogCallback(&CollectErrors, false);
    Renderer::UpdateAllRenderers();
    s_RenderManager->RenderOffscreenCameras();
    s_RenderManager->RenderCameras();
    SetLogCallback(nullptr, false);
    std::string problems;
    for (const std::string& error : s_Errors)
        problems += "logged: " + error + "\n";
    if (const GLenum error = GLES2.GetError(); error != GL_NO_ERROR)
        problems += "GL error " + std::to_string(error) + "\n";
    if (s_Buffers->GetTakenCount() != 0)
        problems += std::to_string(s_Buffers->GetTakenCount()) + " render textures still taken after the frame\n";
    return ScriptingStringNewFromStd(problems);
}

void OpenDevice()
{
    const ::testing::AssertionResult opened = GLTestSupport::OpenHeadlessContext(2, "2.0", s_Surface);
    if (!opened)
    {
        s_OpenError = opened.message();
        return;
    }
    std::string missing;
    if (!GetGLES20Functions().Load(missing))
    {
        s_OpenError = "GL entry points missing: " + missing;
        return;
    }
    s_Device.reset(CreateGLES20Device());
    if (s_Device == nullptr)
    {
        s_OpenError = "the OpenGL ES 2.0 device was not made";
        return;
    }
    SetGfxDevice(s_Device.get());
    s_Target = std::make_unique<GLES20PixelTest::PixelTarget>();
    if (!s_Target->IsComplete())
    {
        s_OpenError = "the test framebuffer is incomplete";
        return;
    }
    SetGLES20MainFramebuffer(static_cast<int32_t>(s_Target->Framebuffer()));
    s_Device->InvalidateState();
    s_Device->SetViewport(0, 0, kSize, kSize);
}

void SetUpImageFilters()
{
    OpenDevice();
    ShaderLang::InitShaderLang();
    Shader::InstallShaderFinder();
    // Lives to the end of the process, as the player's does.
    s_Buffers = new RenderBufferManager();
    SetRenderBufferManager(s_Buffers);
    s_RenderManager = MakeManager<RenderManager>(kRenderManagerSlot);
    s_RenderManager->SetWindowRect(Rectf(0, 0, kSize, kSize));
    MakeManager<Zentro::Scene>(kSceneSlot)->OnLoadedOrCreated(kCreatedAtRuntime);
    MakeManager<RenderSettings>(kRenderSettingsSlot)->SetFog(false);
    SetCameraRenderLoopFunction(&DoRenderLoop);
    InstallScriptImageFilters();

    mono_add_internal_call("ZentroTests.ImageFilterNative::FilterSteps", reinterpret_cast<const void*>(&FilterSteps));
    mono_add_internal_call("ZentroTests.ImageFilterNative::RenderCameras", reinterpret_cast<const void*>(&RenderCameras));
}
ZENTRO_MANAGED_TEST_SETUP(SetUpImageFilters);
}
