// Rendering bindings: renderers and their materials, materials and shaders, the screen, the
// quality settings' colour space, drawing a texture in screen space, the line renderer and the
// legacy particle emitter and animator. Textures and render textures are TextureBindings.cpp's,
// meshes MeshBindings.cpp's, cameras CameraBindings.cpp's.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "ScriptBindings/BindingFile.h"
#include "ScriptBindings/ScriptRecordLayout.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/ParticleSystem/LegacyParticles.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingPropertyNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Zentro::Material;

namespace
{
// --- Renderer ---

Renderer* RendererOf(MonoObject* self)
{
    return ReceiverOrRaise<Renderer>(self);
}

// A slot's material as PPtr::Resolve finds it; an object of the material class itself, what a
// slot holds, is taken without asking the class table.
Material* ResolveMaterial(const PPtr<Material>& slot)
{
    Object* object = PPtr<Object>::ResolveInstanceID(slot.GetInstanceID());
    if (object == nullptr || (object->GetClassID() != Material::kClassID && !Object::InheritsFromClass(object, Material::kClassID)))
        return nullptr;
    return static_cast<Material*>(object);
}

// The wrapper of the material when it is the renderer's own copy and its wrapper is made, else null.
MonoObject* OwnCopyWrapper(const Renderer* renderer, const Material* material)
{
    if (material->GetOwnerRenderer() != renderer->GetInstanceID())
        return nullptr;
    ScriptingObjectPtr wrapper = material->GetCachedScriptingObject();
    return wrapper != nullptr ? ToMonoObject(wrapper) : nullptr;
}

// The renderer's own copy of slot index's material; null, leaving the slots alone, when the slot
// does not exist or holds no live material (the renderer would otherwise copy a default one in).
[[gnu::noinline]] MonoObject* MakeInstantiatedMaterialWrapper(Renderer* renderer, int32_t index)
{
    const std::vector<PPtr<Material>>& slots = renderer->GetMaterials();
    Material* current = static_cast<size_t>(index) < slots.size() ? ResolveMaterial(slots[static_cast<size_t>(index)]) : nullptr;
    if (current == nullptr)
        return nullptr;
    // The renderer's own copy is the material itself (as Material::GetInstantiatedMaterial finds
    // it), and its wrapper is usually made already.
    if (MonoObject* wrapper = OwnCopyWrapper(renderer, current))
        return wrapper;
    return ObjectToScriptingObject(renderer->GetInstantiatedMaterial(index, current));
}

// The usual case first: the slot holds the renderer's own copy, live and of the material class
// itself, with its wrapper made. Anything else is answered by the whole resolve above.
[[gnu::always_inline]] inline MonoObject* InstantiatedMaterialWrapper(MonoObject* self, int32_t index)
{
    Renderer* renderer = RendererOf(self);
    const std::vector<PPtr<Material>>& slots = renderer->GetMaterials();
    if (static_cast<size_t>(index) < slots.size())
    {
        Object* object = InstanceIDToObject(slots[static_cast<size_t>(index)].GetInstanceID());
        if (object != nullptr && object->GetClassID() == Material::kClassID)
            if (MonoObject* wrapper = OwnCopyWrapper(renderer, static_cast<const Material*>(object)))
                return wrapper;
    }
    return MakeInstantiatedMaterialWrapper(renderer, index);
}

MonoBoolean Renderer_Get_Custom_PropEnabled(MonoObject* self)
{
    return RendererOf(self)->GetEnabled() ? 1 : 0;
}

void Renderer_Set_Custom_PropEnabled(MonoObject* self, MonoBoolean value)
{
    RendererOf(self)->SetEnabled(value != 0);
}

void Renderer_Set_Custom_PropCastShadows(MonoObject* self, MonoBoolean value)
{
    RendererOf(self)->SetCastShadows(value != 0);
}

void Renderer_Set_Custom_PropReceiveShadows(MonoObject* self, MonoBoolean value)
{
    RendererOf(self)->SetReceiveShadows(value != 0);
}

// As InstantiatedMaterialWrapper's usual case, with slot 0 as the renderer remembers it.
MonoObject* Renderer_Get_Custom_PropMaterial(MonoObject* self)
{
    Renderer* renderer = RendererOf(self);
    if (const Material* current = renderer->FindFirstMaterial())
        if (MonoObject* wrapper = OwnCopyWrapper(renderer, current))
            return wrapper;
    return MakeInstantiatedMaterialWrapper(renderer, 0);
}

// The material is not resolved: slot 0 takes the instance ID its wrapper holds, a destroyed one's
// included.
void Renderer_Set_Custom_PropMaterial(MonoObject* self, MonoObject* material)
{
    Renderer* renderer = RendererOf(self);
    renderer->SetMaterialCount(std::max(1, renderer->GetMaterialCount()));
    renderer->SetMaterial(PPtr<Material>(GetWrapperInstanceID(material)), 0);
}

MonoObject* Renderer_Get_Custom_PropSharedMaterial(MonoObject* self)
{
    Renderer* renderer = RendererOf(self);
    if (renderer->GetMaterialCount() == 0)
        return nullptr;
    return ObjectToScriptingObject(renderer->GetMaterial(0).Resolve());
}

MonoArray* Renderer_Get_Custom_PropMaterials(MonoObject* self)
{
    const int32_t count = RendererOf(self)->GetMaterialCount();
    MonoArray* array = mono_array_new(mono_domain_get(), GetMonoManager().GetClassForClassID(Material::kClassID),
                                      static_cast<uintptr_t>(count));
    // The renderer is resolved again for each element: a copy's creation may run script code.
    for (int32_t i = 0; i < count; ++i)
        mono_array_setref(array, i, InstantiatedMaterialWrapper(self, i));
    return array;
}

void Renderer_Set_Custom_PropMaterials(MonoObject* self, MonoArray* materials)
{
    if (materials == nullptr)
        RaiseNullExceptionWithMessage("material array is null");
    Renderer* renderer = RendererOf(self);
    const int32_t count = static_cast<int32_t>(mono_array_length(materials));
    renderer->SetMaterialCount(count);
    for (int32_t i = 0; i < count; ++i)
    {
        Object* material = ScriptingObjectToNativeOfClass(mono_array_get(materials, MonoObject*, i), Material::kClassID);
        renderer->SetMaterial(PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0), i);
    }
}

// --- Material ---

Material* MaterialOf(MonoObject* self)
{
    return ReceiverOrRaise<Material>(self);
}

void Material_CUSTOM_Internal_CreateWithShader(MonoObject* self, MonoObject* shader)
{
    Shader* source = ReceiverOrRaise<Shader>(shader);
    Material* material = Material::CreateMaterial(source, 0);
    if (material == nullptr)
        return;
    DontDestroyOnLoadWhilePlaying(material);
    BindScriptingObject(self, material);
}

MonoObject* Material_Get_Custom_PropShader(MonoObject* self)
{
    return ObjectToScriptingObject(MaterialOf(self)->GetShader());
}

void Material_Set_Custom_PropShader(MonoObject* self, MonoObject* shader)
{
    Material* material = MaterialOf(self);
    material->SetShader(static_cast<Shader*>(ScriptingObjectToNativeOfClass(shader, Shader::kClassID)));
}

ColorRGBAf Material_CUSTOM_GetColor(MonoObject* self, MonoString* name)
{
    Material* material = MaterialOf(self);
    return material->GetColor(ScriptingPropertyID(name));
}

void Material_CUSTOM_INTERNAL_CALL_SetColor(MonoObject* self, MonoString* name, const ColorRGBAf* color)
{
    Material* material = MaterialOf(self);
    material->SetColor(ScriptingPropertyID(name), *color);
}

// The whole receiver check (a destroyed material's wrapper holds no address, and the check raises),
// then the ID, looked up again when the registry changed.
[[gnu::noinline]] void SetMainColorChecked(MonoObject* self, const ColorRGBAf* color)
{
    Material* material = MaterialOf(self);
    material->SetColor(ScriptingMainColorID(), *color);
}

// A bound wrapper and an ID of the registry's generation take the colour straight to the
// material; anything else goes the checked way. Both ends are tail calls, so the usual call sets
// up no frame of its own (16 instructions where it took 24).
void Material_CUSTOM_INTERNAL_CALL_SetMainColor(MonoObject* self, const ColorRGBAf* color)
{
    Object* cached = GetWrapperCachedPtr(self);
    int32_t id;
    if (cached == nullptr || !RememberedScriptingMainColorID(id))
        return SetMainColorChecked(self, color);
    static_cast<Material*>(cached)->SetColor(id, *color);
}

MonoObject* Material_CUSTOM_GetTexture(MonoObject* self, MonoString* name)
{
    Material* material = MaterialOf(self);
    return ObjectToScriptingObject(material->GetTexture(ScriptingPropertyID(name)));
}

void Material_CUSTOM_SetTexture(MonoObject* self, MonoString* name, MonoObject* texture)
{
    Material* material = MaterialOf(self);
    material->SetTexture(ScriptingPropertyID(name),
                         static_cast<Texture*>(ScriptingObjectToNativeOfClass(texture, Texture::kClassID)));
}

// --- Shader ---

MonoObject* Shader_CUSTOM_Find(MonoString* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (mapper == nullptr)
        return nullptr;
    Shader* shader = nullptr;
    {
        char* text = name != nullptr ? mono_string_to_utf8(name) : nullptr;
        shader = mapper->FindShader(text != nullptr ? text : "");
        mono_free(text);
    }
    return ObjectToScriptingObject(shader);
}

// --- Screen ---

int32_t Screen_CUSTOM_get_width()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t Screen_CUSTOM_get_height()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

void Screen_CUSTOM_set_showCursor(MonoBoolean show)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetShowCursor(show != 0);
}

void Screen_CUSTOM_set_lockCursor(MonoBoolean lock)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetLockCursor(lock != 0);
}

// --- QualitySettings ---

int32_t QualitySettings_Get_Custom_PropActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetActiveColorSpace() : 0;
}

// --- Graphics ---

// The record's fields at the offsets the runtime gave the managed struct's fields.
void Graphics_CUSTOM_DrawTexture(const uint8_t* arguments)
{
    const DrawTextureArgsLayout& layout = GetDrawTextureArgsLayout();
    if (!layout.valid)
        RaiseNullExceptionWithMessage("The DrawTextureArgs record is missing from the engine assembly");
    const DrawTextureArgsRecord record = ReadDrawTextureArgs(arguments, layout);
    auto* texture = static_cast<Texture*>(ScriptingObjectToNativeOfClass(record.texture, Texture::kClassID));
    auto* material = static_cast<Material*>(ScriptingObjectToNativeOfClass(record.material, Material::kClassID));
    DrawGUITexture(record.screenRect, texture, record.sourceRect, record.leftBorder, record.rightBorder,
                   record.topBorder, record.bottomBorder, record.color, material);
}

// --- LineRenderer ---

LineRenderer& LineOf(MonoObject* self)
{
    return static_cast<LineRenderer&>(*ScriptingObjectToNativeOrRaise(self, ClassID::kLineRenderer));
}

void LineRenderer_CUSTOM_INTERNAL_CALL_SetWidth(MonoObject* self, float start, float end)
{
    LineOf(self).SetWidth(start, end);
}

void LineRenderer_CUSTOM_INTERNAL_CALL_SetColors(MonoObject* self, const ColorRGBAf* start, const ColorRGBAf* end)
{
    LineOf(self).SetColors(*start, *end);
}

// A negative count from a script would become a huge size for the positions, and one above what
// a line can draw would be allocated before any draw refused it: both are refused and the
// positions stay as they are.
void LineRenderer_CUSTOM_INTERNAL_CALL_SetVertexCount(MonoObject* self, int32_t count)
{
    LineRenderer& line = LineOf(self);
    if (count < 0)
    {
        ErrorStringObject(FormatString("LineRenderer.SetVertexCount: the count %d is negative; the positions are "
                                       "unchanged",
                                       count),
                          &line);
        return;
    }
    if (count > LineRenderer::kMaxPositions)
    {
        ErrorStringObject(FormatString("LineRenderer.SetVertexCount: the count %d is too large. A line may not have "
                                       "more than %d vertices; the positions are unchanged",
                                       count, LineRenderer::kMaxPositions),
                          &line);
        return;
    }
    line.SetVertexCount(count);
}

void LineRenderer_CUSTOM_INTERNAL_CALL_SetPosition(MonoObject* self, int32_t index, const Vector3f* position)
{
    LineOf(self).SetPosition(index, *position);
}

// --- ParticleEmitter and ParticleAnimator ---

ParticleEmitter& EmitterOf(MonoObject* self)
{
    return static_cast<ParticleEmitter&>(*ScriptingObjectToNativeOrRaise(self, ClassID::kParticleEmitter));
}

void ParticleEmitter_Set_Custom_PropEmit(MonoObject* self, MonoBoolean value)
{
    EmitterOf(self).SetEmit(value != 0);
}

float ParticleEmitter_Get_Custom_PropMinEmission(MonoObject* self)
{
    return EmitterOf(self).minEmission;
}

float ParticleEmitter_Get_Custom_PropMaxEmission(MonoObject* self)
{
    return EmitterOf(self).maxEmission;
}

void ParticleEmitter_CUSTOM_Emit2(MonoObject* self, int32_t count)
{
    EmitterOf(self).EmitFromScript(count);
}

void ParticleEmitter_CUSTOM_INTERNAL_CALL_ClearParticles(MonoObject* self)
{
    EmitterOf(self).ClearParticles();
}

void ParticleAnimator_Set_Custom_PropAutodestruct(MonoObject* self, MonoBoolean value)
{
    static_cast<ParticleAnimator&>(*ScriptingObjectToNativeOrRaise(self, ClassID::kParticleAnimator))
        .SetAutodestruct(value != 0);
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.Renderer::get_enabled", &Renderer_Get_Custom_PropEnabled),
    Row("ZentroEngine.Renderer::set_enabled", &Renderer_Set_Custom_PropEnabled),
    Row("ZentroEngine.Renderer::set_castShadows", &Renderer_Set_Custom_PropCastShadows),
    Row("ZentroEngine.Renderer::set_receiveShadows", &Renderer_Set_Custom_PropReceiveShadows),
    RawRow("ZentroEngine.Renderer::get_material", &Renderer_Get_Custom_PropMaterial),
    Row("ZentroEngine.Renderer::set_material", &Renderer_Set_Custom_PropMaterial),
    RawRow("ZentroEngine.Renderer::get_sharedMaterial", &Renderer_Get_Custom_PropSharedMaterial),
    Row("ZentroEngine.Renderer::set_sharedMaterial", &Renderer_Set_Custom_PropMaterial),
    Row("ZentroEngine.Renderer::get_materials", &Renderer_Get_Custom_PropMaterials),
    Row("ZentroEngine.Renderer::set_materials", &Renderer_Set_Custom_PropMaterials),
    Row("ZentroEngine.Material::Internal_CreateWithShader", &Material_CUSTOM_Internal_CreateWithShader),
    RawRow("ZentroEngine.Material::get_shader", &Material_Get_Custom_PropShader),
    Row("ZentroEngine.Material::set_shader", &Material_Set_Custom_PropShader),
    Row("ZentroEngine.Material::GetColor", &Material_CUSTOM_GetColor),
    RawRow("ZentroEngine.Material::INTERNAL_CALL_SetColor", &Material_CUSTOM_INTERNAL_CALL_SetColor),
    RawRow("ZentroEngine.Material::INTERNAL_CALL_SetMainColor", &Material_CUSTOM_INTERNAL_CALL_SetMainColor),
    RawRow("ZentroEngine.Material::GetTexture", &Material_CUSTOM_GetTexture),
    RawRow("ZentroEngine.Material::SetTexture", &Material_CUSTOM_SetTexture),
    Row("ZentroEngine.Shader::Find", &Shader_CUSTOM_Find),
    Row("ZentroEngine.Screen::get_width", &Screen_CUSTOM_get_width),
    Row("ZentroEngine.Screen::get_height", &Screen_CUSTOM_get_height),
    Row("ZentroEngine.Screen::set_showCursor", &Screen_CUSTOM_set_showCursor),
    Row("ZentroEngine.Screen::set_lockCursor", &Screen_CUSTOM_set_lockCursor),
    Row("ZentroEngine.QualitySettings::get_activeColorSpace", &QualitySettings_Get_Custom_PropActiveColorSpace),
    Row("ZentroEngine.Graphics::DrawTexture", &Graphics_CUSTOM_DrawTexture),
    Row("ZentroEngine.LineRenderer::INTERNAL_CALL_SetWidth", &LineRenderer_CUSTOM_INTERNAL_CALL_SetWidth),
    Row("ZentroEngine.LineRenderer::INTERNAL_CALL_SetColors", &LineRenderer_CUSTOM_INTERNAL_CALL_SetColors),
    Row("ZentroEngine.LineRenderer::INTERNAL_CALL_SetVertexCount", &LineRenderer_CUSTOM_INTERNAL_CALL_SetVertexCount),
    Row("ZentroEngine.LineRenderer::INTERNAL_CALL_SetPosition", &LineRenderer_CUSTOM_INTERNAL_CALL_SetPosition),
    Row("ZentroEngine.ParticleEmitter::set_emit", &ParticleEmitter_Set_Custom_PropEmit),
    Row("ZentroEngine.ParticleEmitter::get_minEmission", &ParticleEmitter_Get_Custom_PropMinEmission),
    Row("ZentroEngine.ParticleEmitter::get_maxEmission", &ParticleEmitter_Get_Custom_PropMaxEmission),
    Row("ZentroEngine.ParticleEmitter::Emit2", &ParticleEmitter_CUSTOM_Emit2),
    Row("ZentroEngine.ParticleEmitter::INTERNAL_CALL_ClearParticles", &ParticleEmitter_CUSTOM_INTERNAL_CALL_ClearParticles),
    Row("ZentroEngine.ParticleAnimator::set_autodestruct", &ParticleAnimator_Set_Custom_PropAutodestruct),
};
}

InternalCallRows GetGraphicsBindings()
{
    return Rows(kRows);
}
