/*
 * Makes the GUI's clip texture and materials on request and remembers them by instance ID, so an
 * object destroyed in the meantime is noticed by a failed lookup and made anew. The material
 * getters share GUIMaterial and differ only in their shader name and their static ID. GUIMaterial
 * passes each new material to InitializeGUIClipTexture, which fetches the texture and binds it.
 */
#include "Runtime/GUI/GUIMaterials.h"

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int32_t kHiddenEngineObject = 13;

// ID 0 means nothing was made yet. The cast also turns away an object of another type.
template <class T>
T* Find(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(InstanceIDToObject(instanceID)) : nullptr;
}

void ClipTexel(Texture2D*, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // For 16 x 16 texels, rows and columns 0 and 15 get alpha 0, which leaves 14 x 14 opaque ones.
    const bool ring = x == 0 || y == 0 || x == width - 1 || y == height - 1;
    pixel[0] = pixel[1] = pixel[2] = 255;
    pixel[3] = ring ? 0 : 255;
}

// One material per shader name, remembered by instance ID. A material made before the built-in
// resources were up takes its shader as soon as it can be found.
Zentro::Material* GUIMaterial(int32_t& instanceID, const char* shaderName)
{
    if (auto* material = Find<Zentro::Material>(instanceID))
    {
        // A shader ID of 0 marks a material made without a shader; the lookup is repeated on each
        // call until it succeeds.
        if (material->GetShaderPPtr().GetInstanceID() == 0)
            if (auto* shader = dynamic_cast<Shader*>(GetBuiltinShader(shaderName)))
            {
                material->SetShader(shader);
                InitializeGUIClipTexture(*material);
            }
        return material;
    }
    // May be null: the material is created all the same and gets its shader in the branch above.
    auto* shader = dynamic_cast<Shader*>(GetBuiltinShader(shaderName));
    Zentro::Material* material = Zentro::Material::CreateMaterial(shader, kHiddenEngineObject);
    // A failed creation stores 0, so the next call tries again.
    instanceID = material != nullptr ? material->GetInstanceID() : 0;
    if (material != nullptr)
        InitializeGUIClipTexture(*material);
    return material;
}
}

Texture2D* GetGUIClipTexture()
{
    static int32_t instanceID = 0;
    if (auto* texture = Find<Texture2D>(instanceID))
        return texture;
    Texture2D* texture = CreateGeneratedTexture(16, 16, kTexFormatRGBA32, &ClipTexel, false);
    if (texture == nullptr)
        return nullptr;
    // Point sampling keeps the cut exactly on the area's border; clamping keeps everything
    // beyond the ring transparent.
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_WrapMode = 1;
    texture->ApplySettings();
    instanceID = texture->GetInstanceID();
    return texture;
}

void InitializeGUIClipTexture(Zentro::Material& material)
{
    static const int32_t clipID = FastPropertyName::Init("_GUIClipTexture");
    static const int32_t matrixID = FastPropertyName::Init("_GUIClipTextureMatrix");
    Texture2D* clip = GetGUIClipTexture();
    if (clip == nullptr)
        return;
    material.SetTexture(clipID, clip);
    ShaderLang::PropertySheet* sheet = material.GetProperties();
    // Without a property sheet the texture stays bound, but no matrix or coordinate source is set.
    if (sheet == nullptr)
        return;
    // Set on the sheet as well, because this call returns the texture environment that takes the
    // matrix and the coordinate generation.
    if (ShaderLang::TexEnv* env = sheet->SetTexture(clipID, clip))
    {
        env->SetMatrixProperty(matrixID);
        env->SetTexGen(kTexGenObject);
    }
}

Zentro::Material* GetGUIBlendMaterial()
{
    static int32_t instanceID = 0;
    return GUIMaterial(instanceID, "Internal-GUITextureClip.shader");
}

Zentro::Material* GetGUIBlitMaterial()
{
    static int32_t instanceID = 0;
    return GUIMaterial(instanceID, "Internal-GUITextureBlit.shader");
}

Zentro::Material* GetGUITextMaterial()
{
    static int32_t instanceID = 0;
    return GUIMaterial(instanceID, "Internal-GUITextureClipText.shader");
}
