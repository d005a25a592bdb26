/*
 * Clamps a texture's sampler settings, fits its anisotropy into two process-wide limits and sends
 * the result to the current graphics device. Changing the limits does not touch textures already
 * set up: they follow at their next Apply.
 */
#include "Runtime/Graphics/TextureSettings.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
int32_t s_MinAniso = 1;
int32_t s_MaxAniso = 16;
} // namespace

void TextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

int32_t TextureSettings::GetEffectiveAniso() const
{
    // Both cases bypass the limits, so a point-filtered texture gets 1 even under a minimum of 4.
    if (m_Aniso == 0 || m_FilterMode == 0)
        return 1;
    // With limits 2 and 8, a setting of 1 gives 2 and a setting of 16 gives 8.
    if (m_Aniso < s_MinAniso)
        return s_MinAniso;
    return std::min(m_Aniso, s_MaxAniso);
}

void TextureSettings::Apply(int32_t textureID, int32_t dimension, bool hasMipMap, int32_t colorSpace) const
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    device->SetTextureParams(textureID, dimension, m_FilterMode, m_WrapMode, GetEffectiveAniso(), hasMipMap,
                             colorSpace);
}

void TextureSettings::SetAnisoLimits(int32_t minimum, int32_t maximum)
{
    s_MinAniso = minimum;
    s_MaxAniso = maximum;
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

void TextureSettings::GetAnisoLimits(int32_t& minimum, int32_t& maximum)
{
    minimum = s_MinAniso;
    maximum = s_MaxAniso;
}
