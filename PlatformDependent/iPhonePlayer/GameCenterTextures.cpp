/*
 * Builds an engine texture, either from PNG bytes or as a blank photo, and returns its managed
 * wrapper. Both paths start with an object taken through its creation steps by NewTexture, then
 * fill in the pixels, and create the wrapper last, so a script only ever receives a filled
 * texture.
 */
#include "PlatformDependent/iPhonePlayer/GameCenterTextures.h"

#include "Platform/GameKit/GameKit.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"

namespace
{
constexpr int32_t kBlankPhotoSize = 76;

Texture2D* NewTexture()
{
    auto* texture =
        dynamic_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemTexture, kCreationModeNormal));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->OnLoadedOrCreated(kCreatedAtRuntime);
    return texture;
}
}

MonoObject* MakeGameCenterTexture(const GameKit::Image* image)
{
    Texture2D* texture = NewTexture();
    if (texture == nullptr)
        return nullptr;
    if (image == nullptr)
    {
        // The new pixels are zeroed: transparent black.
        if (!texture->InitTexture(kBlankPhotoSize, kBlankPhotoSize, kTexFormatARGB32, 0, 1))
        {
            // No wrapper exists yet and the caller only gets null, so the texture has to be
            // destroyed here or nothing could reach it again.
            Object::DestroyObject(texture);
            return nullptr;
        }
        texture->UpdateImageData();
    }
    else
    {
        texture->SetName("Game Center image");
        LoadImageIntoTexture(*texture, image->png.data(), image->png.size(), false, false);
    }
    return ObjectToScriptingObject(texture);
}
