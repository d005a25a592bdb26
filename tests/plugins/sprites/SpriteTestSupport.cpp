// Native set-up of the sprite kit's tests (class ZentroTests.SpriteHost), beside the plug-in host
// (PluginHostSupport.cpp): the null graphics device with the shader language, so that scripts can
// make materials on a shader made from text, the material slots of a renderer and the state of a
// camera.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "External/shaderlang/Library/ShaderLang.h"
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

// The instance ID in each material slot of a renderer.
MonoArray* MaterialSlots(MonoObject* renderer)
{
    auto* native = static_cast<Renderer*>(ScriptingObjectToNativeOfClass(renderer, Renderer::kClassID));
    std::vector<int32_t> slots;
    if (native != nullptr)
        for (const PPtr<Zentro::Material>& slot : native->GetMaterials())
            slots.push_back(slot.GetInstanceID());
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_int32_class(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        mono_array_set(array, int32_t, i, slots[i]);
    return array;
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
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_single_class(), state.size());
    for (size_t i = 0; i < state.size(); ++i)
        mono_array_set(array, float, i, state[i]);
    return array;
}

void SetUpSpriteHost()
{
    if (!IsGfxDevice())
        SetGfxDevice(new GfxDeviceNull());
    ShaderLang::InitShaderLang();
    mono_add_internal_call("ZentroTests.SpriteHost::MakeSpriteShader", reinterpret_cast<const void*>(&MakeSpriteShader));
    mono_add_internal_call("ZentroTests.SpriteHost::MaterialSlots", reinterpret_cast<const void*>(&MaterialSlots));
    mono_add_internal_call("ZentroTests.SpriteHost::CameraState", reinterpret_cast<const void*>(&CameraState));
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpSpriteHost);
