#pragma once
// A texture property's environment: which texture is bound (or which default stands in), its
// dimension and the declared one, the coordinate scale and mip bias of the texture, the texture
// matrix built from scale, offset and rotation (or taken from a matrix property) and the
// generation mode.

#include <cstdint>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Texture;

namespace ShaderLang
{
class PropertySheet;

// "NONE", "1D", "2D", "3D", "cubemap", "any"; "?" outside 0-5.
const char* TextureDimensionName(int32_t dimension);

// What a pass hands the device for one texture unit.
struct TexEnvData
{
    int32_t textureID;
    int32_t nameID;
    float mipBias;
    uint8_t dimensionAndTexGen; // dimension in the low four bits, generation mode in the high four
    uint8_t identityMatrix;     // bit 0: the matrix is the identity
    Matrix4x4f matrix;

    int32_t GetDimension() const { return dimensionAndTexGen & 0x0F; }
    int32_t GetTexGen() const { return dimensionAndTexGen >> 4; }
    bool IsIdentity() const { return (identityMatrix & 1) != 0; }
};

class TexEnv
{
public:
    TexEnv();
    // From a parsed texture property: the matrix property name may be empty or null.
    TexEnv(const char* matrixName, const char* defaultTextureName, int32_t dimension, int32_t texGen);
    // Copies every field but the scale-offset pointer; joins the source's texture user list.
    TexEnv(const TexEnv& other);
    TexEnv& operator=(const TexEnv&) = delete;
    ~TexEnv() = default;

    void SetTexture(int32_t textureID, int32_t dimension, Texture* texture, float* scaleOffset);
    void SetTextureWithTexelSize(Texture* texture, float* texelSizeOut, int32_t builtinVectorIndex);
    void SetTextureID(int32_t textureID, float uvScaleX, float uvScaleY);

    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    void SetRotation(float degrees);
    void SetScaleOffsetElement(int element, float value);
    void SetMatrix(const Matrix4x4f& matrix);
    void ResetMatrix();

    // Called by the texture for every user (inline: the texture code links no shader language).
    void SetUVScale(float x, float y)
    {
        m_UVScale[0] = x;
        m_UVScale[1] = y;
        if (m_ScaleOffsetValue != nullptr)
        {
            m_ScaleOffsetValue[0] = x * m_Scale[0];
            m_ScaleOffsetValue[1] = y * m_Scale[1];
            m_ScaleOffsetValue[2] = m_Offset[0];
            m_ScaleOffsetValue[3] = m_Offset[1];
        }
    }
    void SetMipBias(float bias) { m_MipBias = bias; }

    // The matrix to bind against a sheet; identity says whether it is the identity.
    void GetMatrix(const PropertySheet* sheet, Matrix4x4f& matrix, bool& identity) const;
    TexEnvData PrepareBinding(int32_t nameID, const PropertySheet* sheet);
    static void ApplyToDevice(int unit, const TexEnvData& data);

    int32_t GetDimension() const { return m_Dimension; }
    int32_t GetDeclaredDimension() const { return m_DeclaredDimension; }
    void SetDimensions(int32_t dimension) { m_Dimension = m_DeclaredDimension = dimension; }
    int32_t GetTextureID() const { return m_TextureID; }
    int32_t GetEffectiveTextureID() const { return m_EffectiveTextureID; }
    int32_t GetTexGen() const { return m_TexGen; }
    void SetTexGen(int32_t mode) { m_TexGen = mode; }
    FastPropertyName GetDefaultTextureName() const { return m_DefaultTextureName; }
    float GetUVScaleX() const { return m_UVScale[0]; }
    float GetUVScaleY() const { return m_UVScale[1]; }
    float GetMipBias() const { return m_MipBias; }
    const float* GetScale() const { return m_Scale; }
    const float* GetOffset() const { return m_Offset; }
    float GetRotation() const { return m_Rotation; }
    bool IsIdentity() const { return m_Identity; }
    const Matrix4x4f& GetOwnMatrix() const { return m_Matrix; }
    FastPropertyName GetMatrixProperty() const { return m_MatrixName; }
    // The matrix comes from this property from now on (a pass's stage names it).
    void SetMatrixProperty(int32_t id)
    {
        m_MatrixName = FastPropertyName(id);
        m_Identity = false;
    }
    float* GetScaleOffsetValue() const { return m_ScaleOffsetValue; }
    bool IsLinkedToTexture() const { return m_TextureLink.IsLinked(); }

    void ComputeTextureMatrix();

private:
    int32_t m_Dimension = 0;
    int32_t m_DeclaredDimension = 5;
    int32_t m_TextureID = 0;
    int32_t m_EffectiveTextureID = 0;
    ListNode<TexEnv> m_TextureLink;
    float* m_ScaleOffsetValue = nullptr;
    float m_UVScale[2] = {1.0f, 1.0f};
    float m_MipBias = 0.0f;
    Matrix4x4f m_Matrix;
    FastPropertyName m_MatrixName;
    float m_Scale[2] = {1.0f, 1.0f};
    float m_Offset[2] = {0.0f, 0.0f};
    float m_Rotation = 0.0f;
    bool m_Identity = true;
    int32_t m_TexGen = 0;
    FastPropertyName m_DefaultTextureName;
};
}
