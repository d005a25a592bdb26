#pragma once
// The base of every texture asset (class 27): the device texture ID, the coordinate (UV) scale,
// the texel size, the mip bias and the texture environments that use it. The concrete kinds
// (2-D textures, cube maps, render textures) fill these and answer the virtual queries.

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/IntrusiveList.h"

namespace ShaderLang
{
class TexEnv;
}

class Texture : public NamedObject
{
public:
    static constexpr int32_t kClassID = 27;

    Texture(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();

    // 0-5 as TextureDimension numbers them; 2 for a two-dimensional texture.
    virtual int32_t GetDimension() const = 0;
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual int32_t GetGLWidth() const { return GetDataWidth(); }
    virtual int32_t GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return false; }
    virtual int32_t GetUnscaledTextureID() const { return m_TexID; }

    int32_t GetTextureID() const { return m_TexID; }
    void SetTextureID(int32_t id) { m_TexID = id; }
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y) { m_TexelSizeX = x; m_TexelSizeY = y; }
    float GetMipMapBias() const { return m_MipBias; }

    // Both tell every texture environment in the user list.
    void SetUVScale(float x, float y);
    void SetMipMapBias(float bias);

    // Texture environments that show this texture; they link and unlink themselves.
    IntrusiveList& GetTexEnvUsers() { return m_TexEnvUsers; }

protected:
    ~Texture() override;

private:
    int32_t m_TexID = 0;
    float m_UVScaleX = 1.0f;
    float m_UVScaleY = 1.0f;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    float m_MipBias = 0.0f;
    IntrusiveList m_TexEnvUsers;
};

// Device texture ID of the generated default texture of a dimension (1-5); 0 until the built-in
// textures exist.
int32_t GetDefaultTextureIDForDimension(int32_t dimension);
