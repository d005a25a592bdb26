#pragma once
// A texture's sampler settings (serialized as "GLTextureSettings") and the process-wide
// anisotropy limits they are applied within.

#include <cstdint>

#include "Runtime/Serialize/SerializeUtility.h"

struct TextureSettings
{
    int32_t m_FilterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapMode = 0;   // 0 repeat, 1 clamp

    ZENTRO_DECLARE_TRANSFER_STRUCT(GLTextureSettings)

    void Reset() { *this = TextureSettings(); }
    // Filter to 0-2, wrap to 0-1; the anisotropy is limited only when applied.
    void CheckConsistency();
    // The anisotropy level the device is sent for these settings under the current limits.
    int32_t GetEffectiveAniso() const;
    // Sends the settings of textureID to the current device (nothing without one).
    void Apply(int32_t textureID, int32_t dimension, bool hasMipMap, int32_t colorSpace) const;

    // Reports a minimum below 1 or a maximum above 16, and keeps them.
    static void SetAnisoLimits(int32_t minimum, int32_t maximum);
    static void GetAnisoLimits(int32_t& minimum, int32_t& maximum);
};

template <class TransferFunction>
void TextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
}
