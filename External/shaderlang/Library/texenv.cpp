/*
 * Keeps one texture slot's binding state and turns it into what the device needs. The setters
 * record the texture, scale, offset, rotation or matrix source; PrepareBinding then resolves
 * texture and matrix against a sheet into a TexEnvData block, and ApplyToDevice sends such a block
 * to a unit. A nonzero texture ID stands for itself, while ID 0 falls back to the named default
 * and, when that gives nothing, to a default chosen by dimension at binding time. The object also
 * sits in its texture's user list, through which the texture can push scale and bias changes.
 */
#include "External/shaderlang/Library/texenv.h"

#include <cmath>
#include <cstring>
#include <string>

#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/ShaderOperands.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace ShaderLang
{
namespace
{
const char* const kTexEnvSource = "External/shaderlang/Library/texenv";

// The tolerance lets a scale or offset that is off by rounding, such as 1.0000001, count as the
// exact default and leave the identity flag alone.
bool Near(float value, float target)
{
    return std::fabs(value - target) <= 1e-6f;
}
}

const char* TextureDimensionName(int32_t dimension)
{
    static const char* const kNames[kTexDimCount] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension < kTexDimCount ? kNames[dimension] : "?";
}

TexEnv::TexEnv() : m_TextureLink(this), m_Matrix(Matrix4x4f::identity) {}

TexEnv::TexEnv(const char* matrixName, const char* defaultTextureName, int32_t dimension, int32_t texGen)
    : TexEnv()
{
    if (defaultTextureName != nullptr)
        m_DefaultTextureName = FastPropertyName(FastPropertyName::Init(defaultTextureName));
    // With a matrix name the matrix may be whatever the sheet supplies, so the flag starts
    // lowered; without one the matrix starts as the identity.
    m_Identity = matrixName == nullptr || matrixName[0] == '\0';
    if (!m_Identity)
        m_MatrixName = FastPropertyName(FastPropertyName::Init(matrixName));
    m_Dimension = m_DeclaredDimension = dimension;
    m_TexGen = texGen;
}

TexEnv::TexEnv(const TexEnv& other)
    : m_Dimension(other.m_Dimension),
      m_DeclaredDimension(other.m_DeclaredDimension),
      m_TextureID(other.m_TextureID),
      m_EffectiveTextureID(other.m_EffectiveTextureID),
      m_TextureLink(this),
      m_MipBias(other.m_MipBias),
      m_Matrix(other.m_Matrix),
      m_MatrixName(other.m_MatrixName),
      m_Rotation(other.m_Rotation),
      m_Identity(other.m_Identity),
      m_TexGen(other.m_TexGen),
      m_DefaultTextureName(other.m_DefaultTextureName)
{
    std::memcpy(m_UVScale, other.m_UVScale, sizeof(m_UVScale));
    std::memcpy(m_Scale, other.m_Scale, sizeof(m_Scale));
    std::memcpy(m_Offset, other.m_Offset, sizeof(m_Offset));
    // Joining the same texture's user list: insert right after the source's node.
    if (other.m_TextureLink.IsLinked())
    {
        // With A as the source and B after it, the new node takes A as previous and B as next,
        // then both neighbours are pointed at it. Its own links come first because B's previous
        // link is overwritten last.
        IntrusiveListNode& after = *other.m_TextureLink.m_Next;
        m_TextureLink.m_Prev = after.m_Prev;
        m_TextureLink.m_Next = &after;
        after.m_Prev->m_Next = &m_TextureLink;
        after.m_Prev = &m_TextureLink;
    }
}

void TexEnv::SetTexture(int32_t textureID, int32_t dimension, Texture* texture, float* scaleOffset)
{
    m_TextureID = textureID;
    m_ScaleOffsetValue = scaleOffset;
    // m_TextureID keeps the ID as given, even 0, while the effective ID may be replaced by that of
    // the default texture the property names.
    m_EffectiveTextureID = textureID;
    if (textureID == 0 && m_DefaultTextureName.IsValid())
    {
        if (m_DefaultTextureName.IsBuiltinTexEnv())
        {
            if (GfxDevice* device = GetGfxDevicePtr();
                device != nullptr && m_DefaultTextureName.BuiltinIndex() < kShaderTexEnvCount)
                m_EffectiveTextureID =
                    device->GetBuiltinParamValues().GetTexEnvParam(m_DefaultTextureName.BuiltinIndex()).m_EffectiveTextureID;
        }
        else
        {
            // A name that is not built in is looked up in the global sheet; without a sheet or an
            // entry the effective ID stays 0 and PrepareBinding fills it in later.
            const PropertySheet* global = GetGlobalProperties();
            const TexEnv* named = global != nullptr ? global->GetTexEnv(m_DefaultTextureName.index) : nullptr;
            m_EffectiveTextureID = named != nullptr ? named->m_EffectiveTextureID : 0;
        }
    }
    m_Dimension = dimension;
    // Neutral values go in first, so nothing of the last texture's scale or bias remains when no
    // texture object is given.
    m_UVScale[0] = m_UVScale[1] = 1.0f;
    m_MipBias = 0.0f;
    if (texture == nullptr)
        return;
    m_UVScale[0] = texture->GetUVScaleX();
    m_UVScale[1] = texture->GetUVScaleY();
    m_MipBias = texture->GetMipMapBias();
    texture->GetTexEnvUsers().PushBack(m_TextureLink);
    // A mismatch is reported but the texture stays assigned; a declared dimension of "any" skips
    // the check.
    if (texture->GetDimension() != m_DeclaredDimension && m_DeclaredDimension != kTexDimAny)
    {
        std::string message = std::string("Error assigning ") + TextureDimensionName(texture->GetDimension()) +
                              " texture to " + TextureDimensionName(m_DeclaredDimension) +
                              " texture property: Dimensions must match";
        ErrorStringAt(message, kTexEnvSource, 221);
    }
}

void TexEnv::SetTextureWithTexelSize(Texture* texture, float* texelSizeOut, int32_t builtinVectorIndex)
{
    if (texture == nullptr)
    {
        SetTexture(0, 0, nullptr, nullptr);
        return;
    }
    SetTexture(texture->GetTextureID(), texture->GetDimension(), texture, nullptr);
    const Vector4f texelSize(texture->GetTexelSizeX(), texture->GetTexelSizeY(),
                             static_cast<float>(texture->GetDataWidth()), static_cast<float>(texture->GetDataHeight()));
    // The vector goes to the caller's four floats and to the device's built-in parameter, each
    // when its target is given; an index such as -1 skips the second.
    if (texelSizeOut != nullptr)
        std::memcpy(texelSizeOut, texelSize.GetPtr(), sizeof(float) * 4);
    if (builtinVectorIndex >= 0 && builtinVectorIndex < kShaderVecCount)
        if (GfxDevice* device = GetGfxDevicePtr())
            device->GetBuiltinParamValues().SetVectorParam(builtinVectorIndex, texelSize);
}

// Binds a bare ID with no texture object. Leaving the old texture's user list keeps that texture
// from overwriting the scale and bias set here.
void TexEnv::SetTextureID(int32_t textureID, float uvScaleX, float uvScaleY)
{
    m_EffectiveTextureID = textureID;
    m_MipBias = 0.0f;
    m_TextureLink.Unlink();
    m_UVScale[0] = uvScaleX;
    m_UVScale[1] = uvScaleY;
    m_ScaleOffsetValue = nullptr;
}

// Scales, then rotates, then adds the offset. At 90 degrees a scale of (2, 3) gives the rows (0,
// 3) and (-2, 0), so u becomes 3v plus the x offset and v becomes -2u plus the y offset.
void TexEnv::ComputeTextureMatrix()
{
    float c = 1.0f;
    float s = 0.0f;
    if (m_Rotation != 0.0f)
    {
        const float radians = m_Rotation / 360.0f * 2.0f * 3.1415927f;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    m_Matrix = Matrix4x4f::identity;
    m_Matrix.Get(0, 0) = c * m_Scale[0];
    m_Matrix.Get(0, 1) = s * m_Scale[1];
    m_Matrix.Get(0, 3) = m_Offset[0];
    m_Matrix.Get(1, 0) = -s * m_Scale[0];
    m_Matrix.Get(1, 1) = c * m_Scale[1];
    m_Matrix.Get(1, 3) = m_Offset[1];
}

void TexEnv::SetScale(float x, float y)
{
    // A scale of 1 does not raise the identity flag again, since offset or rotation may still
    // differ from their defaults; ResetMatrix is what raises it.
    if (Near(x, 1.0f) && Near(y, 1.0f))
        m_Scale[0] = m_Scale[1] = 1.0f;
    else
    {
        m_Scale[0] = x;
        m_Scale[1] = y;
        m_Identity = false;
    }
    ComputeTextureMatrix();
}

void TexEnv::SetOffset(float x, float y)
{
    if (Near(x, 0.0f) && Near(y, 0.0f))
        m_Offset[0] = m_Offset[1] = 0.0f;
    else
    {
        m_Offset[0] = x;
        m_Offset[1] = y;
        m_Identity = false;
    }
    ComputeTextureMatrix();
}

void TexEnv::SetRotation(float degrees)
{
    m_Rotation = degrees;
    if (std::fabs(degrees) >= 1e-6f)
        m_Identity = false;
    ComputeTextureMatrix();
}

void TexEnv::SetScaleOffsetElement(int element, float value)
{
    if (element < 0 || element > 3)
        return;
    m_Identity = false;
    if (element < 2)
        m_Scale[element] = value;
    else
        m_Offset[element - 2] = value;
    // Without rotation, scale and offset reach just these four entries, so the full rebuild is
    // skipped.
    if (m_Rotation == 0.0f)
    {
        m_Matrix.Get(0, 0) = m_Scale[0];
        m_Matrix.Get(1, 1) = m_Scale[1];
        m_Matrix.Get(0, 3) = m_Offset[0];
        m_Matrix.Get(1, 3) = m_Offset[1];
    }
    else
        ComputeTextureMatrix();
}

void TexEnv::SetMatrix(const Matrix4x4f& matrix)
{
    m_Matrix = matrix;
    // The name is dropped so that GetMatrix no longer hands it to the operand along with the
    // matrix set here.
    m_MatrixName = FastPropertyName();
    m_Identity = false;
}

void TexEnv::ResetMatrix()
{
    m_MatrixName = FastPropertyName();
    m_Matrix = Matrix4x4f::identity;
    m_Identity = true;
    m_Scale[0] = m_Scale[1] = 1.0f;
    m_Offset[0] = m_Offset[1] = 0.0f;
    m_Rotation = 0.0f;
}

void TexEnv::GetMatrix(const PropertySheet* sheet, Matrix4x4f& matrix, bool& identity) const
{
    MatrixVal operand;
    operand.matrix = m_Matrix;
    operand.nameID = m_MatrixName.index;
    matrix = operand.Get(sheet);
    identity = m_Identity && !m_MatrixName.IsValid();
    // The scale multiplies whole rows, offset column included: with a scale of 0.5, an x offset of
    // 0.5 becomes 0.25. The result is then no longer the identity.
    if (m_UVScale[0] != 1.0f || m_UVScale[1] != 1.0f)
    {
        for (int column = 0; column < 4; ++column)
        {
            matrix.Get(0, column) *= m_UVScale[0];
            matrix.Get(1, column) *= m_UVScale[1];
        }
        identity = false;
    }
}

TexEnvData TexEnv::PrepareBinding(int32_t nameID, const PropertySheet* sheet)
{
    // The fallback is written back to the field, so once it is nonzero later bindings skip this
    // step. It is chosen by the declared dimension, and a dimension of none or any becomes 2D so
    // that the block names a concrete one.
    if (m_EffectiveTextureID == 0)
    {
        m_EffectiveTextureID = GetDefaultTextureIDForDimension(m_DeclaredDimension);
        if (m_Dimension == kTexDimNone || m_Dimension == kTexDimAny)
            m_Dimension = kTexDim2D;
    }
    TexEnvData data;
    std::memset(static_cast<void*>(&data), 0, sizeof(data));
    data.textureID = m_EffectiveTextureID;
    data.nameID = nameID;
    data.mipBias = m_MipBias;
    // Dimension 2 with mode 1 packs to 0x12; the masks keep either value from spilling into the
    // other's four bits.
    data.dimensionAndTexGen = static_cast<uint8_t>((m_Dimension & 0x0F) | ((m_TexGen & 0x0F) << 4));
    bool identity = true;
    GetMatrix(sheet, data.matrix, identity);
    data.identityMatrix = identity ? 1 : 0;
    return data;
}

void TexEnv::ApplyToDevice(int unit, const TexEnvData& data)
{
    GfxDevice& device = GetRealGfxDevice();
    device.SetTexture(unit, data.textureID, data.GetDimension());
    // The transform is sent for units 0 to 7 only, while texture and bias go out for whatever unit
    // is given.
    if (unit >= 0 && unit < 8)
        device.SetTextureTransform(unit, data.GetDimension(), data.GetTexGen(), data.IsIdentity(), data.matrix.GetPtr());
    device.SetTextureBias(unit, data.mipBias);
}
}
