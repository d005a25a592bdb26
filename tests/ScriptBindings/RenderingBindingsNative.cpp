// Test-only internal calls of the managed rendering, mesh and camera binding tests (class
// ZentroTests.RenderingNative): the null graphics device with the shader language, a script mapper
// for Shader.Find, shaders made from text, views of native state the bindings change, the
// engine's reports, and what screen-space texture drawing left on the null device.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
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
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"

namespace
{
using ManagedTests::BeginReports;
using ManagedTests::EndReports;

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

// What the last screen-space drawing left on the null device: the rectangles, borders and colour
// read back from the nine-slice mesh it wrote (WriteNineSlice's layout: four rows of four vertices,
// the bottom row first), then, when a material and a texture are given, whether the texture is the
// material's main texture. Empty when the last chunk is no nine-slice mesh.
MonoString* LastDraw(MonoObject* material, MonoObject* texture)
{
    auto& vbo = static_cast<NullDynamicVBO&>(GetGfxDevice().GetDynamicVBO());
    if (vbo.GetLastChunkVertices() != 16 || vbo.GetLastChunkStride() != sizeof(GUIVertex))
        return ScriptingStringNewFromStd("");
    GUIVertex v[16];
    std::memcpy(v, vbo.GetChunkVertices().data(), sizeof(v));
    std::string text = FormatString("screen %g %g %g %g source %g %g %g %g borders %g %g %g %g colour %d %d %d %d", v[0].x,
                                    v[12].y, v[3].x - v[0].x, v[0].y - v[12].y, v[0].u, v[0].v, v[3].u - v[0].u,
                                    v[12].v - v[0].v, v[1].x - v[0].x, v[3].x - v[2].x, v[8].y - v[12].y,
                                    v[0].y - v[4].y, v[0].color.r, v[0].color.g, v[0].color.b, v[0].color.a);
    auto* native = static_cast<Zentro::Material*>(ScriptingObjectToNativeOfClass(material, Zentro::Material::kClassID));
    auto* drawn = static_cast<Texture*>(ScriptingObjectToNativeOfClass(texture, Texture::kClassID));
    if (native != nullptr && drawn != nullptr)
    {
        const ShaderLang::PropertySheet* sheet = native->GetProperties();
        const ShaderLang::TexEnv* mainTex = sheet != nullptr ? sheet->GetTexEnv(FastPropertyName::Init("_MainTex")) : nullptr;
        const int32_t bound = mainTex != nullptr ? mainTex->GetTextureID() : 0;
        text += bound != 0 && bound == drawn->GetTextureID() ? " main texture bound" : FormatString(" main texture %d", bound);
    }
    return ScriptingStringNewFromStd(text);
}

// The line renderer's widths, colours, position count and last position, as one line.
MonoString* LineState(MonoObject* line)
{
    auto* native = static_cast<LineRenderer*>(ScriptingObjectToNativeOfClass(line, LineRenderer::kClassID));
    if (native == nullptr)
        return ScriptingStringNewFromStd("");
    const LineParameters& p = native->GetParameters();
    std::string text = FormatString("width %g %g colours %d %d %d %d / %d %d %d %d count %d", p.startWidth, p.endWidth,
                                    p.m_StartColor.r, p.m_StartColor.g, p.m_StartColor.b, p.m_StartColor.a,
                                    p.m_EndColor.r, p.m_EndColor.g, p.m_EndColor.b, p.m_EndColor.a,
                                    static_cast<int32_t>(native->GetPositions().size()));
    if (!native->GetPositions().empty())
    {
        const Vector3f& last = native->GetPositions().back();
        text += FormatString(" last %g %g %g", last.x, last.y, last.z);
    }
    return ScriptingStringNewFromStd(text);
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
        .Add("LineState", &LineState);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUp);
