// Native set-up of the sprite kit's tests (class ZentroTests.SpriteHost), beside the plug-in host
// (PluginHostSupport.cpp): the null graphics device with the shader language, so that scripts can
// make materials on a shader made from text, the material slots of a renderer and the state of a
// camera.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Shader.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"

namespace
{
// An unlit, vertex-coloured, alpha-blended shader with a main texture, as the kit's sprites use.
MonoObject* MakeSpriteShader(MonoString* name)
{
    const std::string text = ScriptingStringToCpp(name);
    auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    shader->Reset();
    shader->SetScriptText("Shader \"" + text +
                          "\" {\nProperties { _MainTex (\"Atlas\", 2D) = \"white\" {} }\nSubShader { Pass { Blend "
                          "SrcAlpha OneMinusSrcAlpha Cull Off Lighting Off ZWrite Off BindChannels { Bind \"Color\", "
                          "color Bind \"Vertex\", vertex Bind \"TexCoord\", texcoord } SetTexture [_MainTex] { combine "
                          "texture * primary } } }\n}\n");
    return ObjectToScriptingObject(shader);
}

// Culling mask, clear flags, orthographic (1 or 0), orthographic size, aspect, depth, near and far
// planes of a camera.
MonoArray* CameraState(MonoObject* camera)
{
    auto* native = static_cast<Camera*>(ScriptingObjectToNativeOfClass(camera, Camera::kClassID));
    std::vector<float> state;
    if (native != nullptr)
        state = std::vector<float>{static_cast<float>(native->GetCullingMask()),
                                   static_cast<float>(native->GetClearFlags()),
                                   native->GetOrthographic() ? 1.0f : 0.0f,
                                   native->GetOrthographicSize(),
                                   native->GetAspect(),
                                   native->GetDepth(),
                                   native->GetNear(),
                                   native->GetFar()};
    return ManagedTests::FloatArray(state);
}

void SetUpSpriteHost()
{
    if (!IsGfxDevice())
        SetGfxDevice(new GfxDeviceNull());
    ShaderLang::InitShaderLang();
    ManagedTests::InternalCalls("ZentroTests.SpriteHost")
        .Add("MakeSpriteShader", &MakeSpriteShader)
        .Add("MaterialSlots", &ManagedTests::MaterialSlots)
        .Add("CameraState", &CameraState);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpSpriteHost);
