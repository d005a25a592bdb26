// Test-only internal calls of the managed rendering, mesh and camera binding tests (class
// ZentroTests.RenderingNative): the null graphics device with the shader language, a script mapper
// for Shader.Find, shaders made from text, views of native state the bindings change, the
// engine's reports, and a recording stand-in for screen-space texture drawing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/Camera.h"
#include "ScriptBindings/RenderingComponentOps.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"

namespace
{
std::vector<std::string> s_Reports;
std::string s_LastDraw;

void RecordReport(const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t mode,
                  int32_t instanceID)
{
    s_Reports.push_back(FormatString("0x%x|%d|%s", mode, instanceID, message));
}

void BeginReports()
{
    s_Reports.clear();
    SetLogMessageHook(&RecordReport);
}

// Every report since BeginReports as "mode|instance ID|message" (mode in hexadecimal).
MonoArray* EndReports()
{
    SetLogMessageHook(nullptr);
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), s_Reports.size());
    for (size_t i = 0; i < s_Reports.size(); ++i)
        mono_array_setref(array, i, ScriptingStringNewFromStd(s_Reports[i]));
    s_Reports.clear();
    return array;
}

using ManagedTests::FloatArray;
using ManagedTests::IntArray;

// A shader with a "_Color" and a "_MainTex" property, found by Shader.Find under its name.
MonoObject* MakeShader(MonoString* name)
{
    const std::string text = ScriptingStringToCpp(name);
    auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    shader->Reset();
    shader->SetScriptText("Shader \"" + text +
                          "\" {\nProperties { _Color (\"Color\", Color) = (1,0.5,0.25,1) _MainTex (\"Base\", 2D) = "
                          "\"white\" {} }\nSubShader { Pass { Material { Diffuse [_Color] } Lighting On "
                          "SetTexture [_MainTex] { combine texture * primary } } }\n}\n");
    GetScriptMapperPtr()->AddShader(text, PPtr<Shader>(shader));
    return ObjectToScriptingObject(shader);
}

// Colour format, depth format, sRGB, created-from-script, width, height.
MonoArray* RenderTextureState(MonoObject* texture)
{
    auto* native = static_cast<RenderTexture*>(ScriptingObjectToNativeOfClass(texture, RenderTexture::kClassID));
    if (native == nullptr)
        return IntArray({});
    return IntArray({native->GetColorFormat(), native->GetDepthFormat(), native->GetSRGBReadWrite() ? 1 : 0,
                     native->GetCreatedFromScript() ? 1 : 0, native->GetDataWidth(), native->GetDataHeight()});
}

// Format, mipmaps, stored colour space, width, height.
MonoArray* TextureState(MonoObject* texture)
{
    auto* native = static_cast<Texture2D*>(ScriptingObjectToNativeOfClass(texture, Texture2D::kClassID));
    if (native == nullptr)
        return IntArray({});
    return IntArray({static_cast<int32_t>(native->GetTextureFormat()), native->HasMipMap() ? 1 : 0,
                     native->GetStoredColorSpace(), native->GetDataWidth(), native->GetDataHeight()});
}

// Whether the material the renderer remembers for slot 0 is the one the slot names now: the live
// object of the material class itself, or none.
MonoBoolean RemembersSlotZero(MonoObject* renderer)
{
    auto* native = static_cast<Renderer*>(ScriptingObjectToNativeOfClass(renderer, Renderer::kClassID));
    if (native == nullptr)
        return 0;
    Object* live = native->GetMaterials().empty() ? nullptr : InstanceIDToObject(native->GetMaterials()[0].GetInstanceID());
    if (live != nullptr && live->GetClassID() != Zentro::Material::kClassID)
        live = nullptr;
    return native->FindFirstMaterial() == live ? 1 : 0;
}

// The shader language shut down and started again, as between two players in one process: the
// property names are numbered anew. True when "_Color" then has another ID than before, which a
// name's remembered ID must not outlive.
MonoBoolean RestartShaderLanguage()
{
    const int32_t before = FastPropertyName::Init("_Color");
    ShaderLang::CleanupShaderLang();
    ShaderLang::InitShaderLang();
    return FastPropertyName::Init("_Color") != before ? 1 : 0;
}

int32_t LiveObjectsOfClass(int32_t classID)
{
    std::vector<Object*> found;
    Object::FindAllDerivedObjects(classID, &found, false);
    return static_cast<int32_t>(found.size());
}

// Viewport x, y, width, height, depth, aspect, then the 32 cull distances.
MonoArray* CameraState(MonoObject* camera)
{
    auto* native = static_cast<Camera*>(ScriptingObjectToNativeOfClass(camera, Camera::kClassID));
    if (native == nullptr)
        return FloatArray({});
    const Rectf& viewport = native->GetNormalizedViewportRect();
    std::vector<float> state = {viewport.x, viewport.y, viewport.width, viewport.height, native->GetDepth(),
                                native->GetAspect()};
    state.insert(state.end(), native->GetLayerCullDistances(), native->GetLayerCullDistances() + 32);
    return FloatArray(state);
}

// What the screen-space drawing received, as one line.
void RecordDraw(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t left, int32_t right,
                int32_t top, int32_t bottom, ColorRGBA32 color, Zentro::Material* material)
{
    s_LastDraw = FormatString("screen %g %g %g %g texture %d source %g %g %g %g borders %d %d %d %d colour %d %d %d %d "
                              "material %d",
                              screenRect.x, screenRect.y, screenRect.width, screenRect.height,
                              texture != nullptr ? texture->GetInstanceID() : 0, sourceRect.x, sourceRect.y,
                              sourceRect.width, sourceRect.height, left, right, top, bottom, color.r, color.g,
                              color.b, color.a, material != nullptr ? material->GetInstanceID() : 0);
}

MonoString* LastDraw()
{
    return ScriptingStringNewFromStd(s_LastDraw);
}

// No line-renderer component exists in this build; a wrapper is pointed at a stand-in object (the
// receiver check takes a cached address as it is) so that the bindings' own work reaches the
// recording operations below.
std::vector<std::string> s_LineCalls;

void AttachLineStandIn(MonoObject* wrapper)
{
    static Object* standIn = nullptr;
    if (standIn == nullptr)
    {
        standIn = Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal);
        standIn->Reset();
    }
    const int32_t offset = GetEngineWrapperFieldOffsets().cachedPtr;
    ASSERT_GE(offset, 0);
    std::memcpy(reinterpret_cast<uint8_t*>(wrapper) + offset, &standIn, sizeof(standIn));
}

MonoArray* LineCalls()
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), s_LineCalls.size());
    for (size_t i = 0; i < s_LineCalls.size(); ++i)
        mono_array_setref(array, i, ScriptingStringNewFromStd(s_LineCalls[i]));
    s_LineCalls.clear();
    return array;
}

void InstallRecordingLineOps()
{
    LineRendererScriptOps ops;
    ops.setWidth = [](Object&, float start, float end) { s_LineCalls.push_back(FormatString("width %g %g", start, end)); };
    ops.setColors = [](Object&, const ColorRGBA32& start, const ColorRGBA32& end) {
        s_LineCalls.push_back(FormatString("colours %d %d %d %d / %d %d %d %d", start.r, start.g, start.b, start.a, end.r,
                                           end.g, end.b, end.a));
    };
    ops.setVertexCount = [](Object&, int32_t count) { s_LineCalls.push_back(FormatString("count %d", count)); };
    ops.setPosition = [](Object&, int32_t index, const Vector3f& position) {
        s_LineCalls.push_back(FormatString("position %d %g %g %g", index, position.x, position.y, position.z));
    };
    SetLineRendererScriptOps(ops);
}

void SetUp()
{
    RegisterDefaultTagsAndLayers();
    SetGfxDevice(new GfxDeviceNull());
    ShaderLang::InitShaderLang();
    Shader::InstallShaderFinder();
    Object* mapper = Object::Produce(ScriptMapper::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    mapper->Reset();
    mapper->OnLoadedOrCreated(kCreatedAtRuntime);
    SetManagerSlot(kScriptMapperSlot, static_cast<GameManager*>(mapper));
    SetDrawGUITextureFunction(&RecordDraw);
    InstallRecordingLineOps();

    ManagedTests::InternalCalls("ZentroTests.RenderingNative")
        .Add("BeginReports", &BeginReports)
        .Add("EndReports", &EndReports)
        .Add("MakeShader", &MakeShader)
        .Add("MaterialSlots", &ManagedTests::MaterialSlots)
        .Add("RemembersSlotZero", &RemembersSlotZero)
        .Add("RestartShaderLanguage", &RestartShaderLanguage)
        .Add("RenderTextureState", &RenderTextureState)
        .Add("TextureState", &TextureState)
        .Add("LiveObjectsOfClass", &LiveObjectsOfClass)
        .Add("CameraState", &CameraState)
        .Add("LastDraw", &LastDraw)
        .Add("AttachLineStandIn", &AttachLineStandIn)
        .Add("LineCalls", &LineCalls);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUp);
