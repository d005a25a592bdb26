// Textures from scripts: sizes, script creation of two-dimensional textures and render textures,
// and the render texture's setters, which refuse (logged) once the texture exists on the device.

#include "ScriptBindings/BindingFile.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"

namespace
{
// Render-texture depth in bits to the engine's depth format: none, 16-bit, deeper.
int32_t DepthFormatForBits(int32_t bits)
{
    // Zero and negative counts both mean no depth; a bad count from a script is not an error here.
    if (bits <= 0)
        return 0;
    // The limit is inclusive: 16 gives 1, while 17, 24 and 32 all give 2.
    return bits <= 16 ? 1 : 2;
}

// The receiver is looked up as the base Texture, so one function serves the texture kinds derived
// from it. The result is used without a test: a managed object with no native texture has to leave
// through the raise inside ReceiverOrRaise.
int32_t Texture_CUSTOM_Internal_GetWidth(MonoObject* texture)
{
    return ReceiverOrRaise<Texture>(texture)->GetDataWidth();
}

int32_t Texture_CUSTOM_Internal_GetHeight(MonoObject* texture)
{
    return ReceiverOrRaise<Texture>(texture)->GetDataHeight();
}

// The texture is made, reset and given its storage before the managed object is bound to it;
// when the storage is refused it is destroyed and the raise leaves no C++ object behind.
void Texture2D_CUSTOM_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t format,
                                      MonoBoolean mipmap, MonoBoolean linear)
{
    // The class ID handed to Produce must name the same class as the cast, since static_cast
    // checks nothing at run time.
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::kClassID, kNullInstanceID, kMemBaseObject, kCreationModeNormal));
    // The raise must not come back: the next line uses the pointer.
    if (texture == nullptr)
        RaiseZentroException("Failed to create texture because of invalid parameters.");
    texture->Reset();
    // Any nonzero managed boolean sets the mask; zero asks for no flags at all.
    const int32_t flags = mipmap != 0 ? Texture2D::kMipmapMask : 0;
    // Size and format arrive from the script untested, and the format integer is cast straight to
    // the enum, so the result of InitTexture is what decides whether they are accepted.
    if (!texture->InitTexture(width, height, static_cast<TextureFormat>(format), flags, 1))
    {
        // Destroyed before the raise because control does not return here afterwards. The managed
        // object is not bound yet, so it never points at the destroyed texture.
        Object::DestroyObject(texture);
        RaiseZentroException("Failed to create texture because of invalid parameters.");
    }
    // The flag is turned round: linear 1 stores colour space 0, linear 0 stores 1.
    texture->SetColorSpace(linear != 0 ? 0 : 1);
    BindScriptingObject(self, texture);
    // Comes last, when storage, colour space and the managed object are all in place.
    texture->OnLoadedOrCreated(kCreatedAtRuntime);
}

// Shared by the render-texture accessors below. The setters hand their value straight on without
// asking whether the device texture exists; that refusal belongs to RenderTexture.
RenderTexture* RenderTextureOf(MonoObject* self)
{
    return ReceiverOrRaise<RenderTexture>(self);
}

// Takes no size or format: scripts give those afterwards through the setters. If the object cannot
// be produced nothing is raised here, and the managed object simply stays unbound.
void RenderTexture_CUSTOM_Internal_CreateRenderTexture(MonoObject* self)
{
    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(RenderTexture::kClassID, kNullInstanceID, kMemBaseObject, kCreationModeNormal));
    if (texture == nullptr)
        return;
    // Set ahead of the other steps, so Reset, the binding and OnLoadedOrCreated all run on a
    // texture already marked as made by a script.
    texture->SetCreatedFromScript(true);
    texture->Reset();
    BindScriptingObject(self, texture);
    texture->OnLoadedOrCreated(kCreatedAtRuntime);
}

int32_t RenderTexture_CUSTOM_Internal_GetWidth(MonoObject* self)
{
    return RenderTextureOf(self)->GetDataWidth();
}

int32_t RenderTexture_CUSTOM_Internal_GetHeight(MonoObject* self)
{
    return RenderTextureOf(self)->GetDataHeight();
}

void RenderTexture_CUSTOM_Internal_SetWidth(MonoObject* self, int32_t width)
{
    RenderTextureOf(self)->SetWidth(width);
}

void RenderTexture_CUSTOM_Internal_SetHeight(MonoObject* self, int32_t height)
{
    RenderTextureOf(self)->SetHeight(height);
}

void RenderTexture_Set_Custom_PropFormat(MonoObject* self, int32_t format)
{
    RenderTextureOf(self)->SetColorFormat(format);
}

// Scripts speak in bits and the engine in its own format number: a script's 24 reaches
// SetDepthFormat as 2.
void RenderTexture_Set_Custom_PropDepth(MonoObject* self, int32_t bits)
{
    RenderTextureOf(self)->SetDepthFormat(DepthFormatForBits(bits));
}

void RenderTexture_CUSTOM_Internal_SetSRGBReadWrite(MonoObject* self, MonoBoolean sRGB)
{
    RenderTextureOf(self)->SetSRGBReadWrite(sRGB != 0);
}

// The texture's own size decides whether it is a power of two.
void RenderTexture_Set_Custom_PropIsPowerOfTwo(MonoObject* self, MonoBoolean /*value*/)
{
    // The value is ignored, but the receiver is still resolved, so this setter raises on a missing
    // native texture just as the others do.
    RenderTextureOf(self);
}

// The runtime finds these functions by the full managed name alone. A renamed managed method, or a
// changed parameter list on one side only, is not caught when this is built.
const InternalCallRow kRows[] = {
    RawRow("ZentroEngine.Texture::Internal_GetWidth", &Texture_CUSTOM_Internal_GetWidth),
    RawRow("ZentroEngine.Texture::Internal_GetHeight", &Texture_CUSTOM_Internal_GetHeight),
    Row("ZentroEngine.Texture2D::Internal_Create", &Texture2D_CUSTOM_Internal_Create),
    Row("ZentroEngine.RenderTexture::Internal_CreateRenderTexture", &RenderTexture_CUSTOM_Internal_CreateRenderTexture),
    Row("ZentroEngine.RenderTexture::Internal_GetWidth", &RenderTexture_CUSTOM_Internal_GetWidth),
    Row("ZentroEngine.RenderTexture::Internal_GetHeight", &RenderTexture_CUSTOM_Internal_GetHeight),
    Row("ZentroEngine.RenderTexture::Internal_SetWidth", &RenderTexture_CUSTOM_Internal_SetWidth),
    Row("ZentroEngine.RenderTexture::Internal_SetHeight", &RenderTexture_CUSTOM_Internal_SetHeight),
    Row("ZentroEngine.RenderTexture::set_format", &RenderTexture_Set_Custom_PropFormat),
    Row("ZentroEngine.RenderTexture::set_depth", &RenderTexture_Set_Custom_PropDepth),
    Row("ZentroEngine.RenderTexture::Internal_SetSRGBReadWrite", &RenderTexture_CUSTOM_Internal_SetSRGBReadWrite),
    Row("ZentroEngine.RenderTexture::set_isPowerOfTwo", &RenderTexture_Set_Custom_PropIsPowerOfTwo),
};
}

// The table has static storage, so the rows stay valid after this returns.
InternalCallRows GetTextureBindings()
{
    return Rows(kRows);
}
