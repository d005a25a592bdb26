/*
 * Turns a grid of 16-bit samples into world heights, at a grid point or between points.
 * Interpolation clamps the position, splits it into a cell and a fraction, and blends three
 * corners. Corners come from the point lookup, which clamps indices and reports unusable sample
 * data.
 */
#include "Runtime/Math/HeightField.h"

#include "Runtime/Utilities/LogAssert.h"

namespace
{
int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// u and v outside [0, 1] (or NaN) are brought in before they are truncated to sample indices.
float ClampCoordinate(float v)
{
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}
}

Vector3f HeightField::GetSize() const
{
    return Vector3f((m_Width - 1) * m_Scale.x, m_Scale.y, (m_Height - 1) * m_Scale.z);
}

float HeightField::GetHeight(int x, int z) const
{
    // Widened before multiplying so that large dimensions cannot overflow int; past this check
    // both upper clamp limits are at least 0.
    const size_t needed = m_Width > 0 && m_Height > 0 ? static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) : 0;
    if (needed == 0 || m_Heights.size() < needed)
    {
        ErrorString("Height field of " + std::to_string(m_Width) + " x " + std::to_string(m_Height) + " has " +
                    std::to_string(m_Heights.size()) + " samples; height 0 used");
        return 0.0f;
    }
    x = ClampInt(x, 0, m_Width - 1);
    z = ClampInt(z, 0, m_Height - 1);
    const size_t index = static_cast<size_t>(x) * static_cast<size_t>(m_Height) + static_cast<size_t>(z);
    // Samples are normalised by 32766, not 32767.
    return m_Heights[index] * (m_Scale.y / 32766.0f);
}

float HeightField::GetInterpolatedHeight(float u, float v) const
{
    const float fx = ClampCoordinate(u) * (m_Width - 1);
    const float fz = ClampCoordinate(v) * (m_Height - 1);
    // With 5 samples and u = 0.6, fx is 2.4: cell 2, fraction 0.4. At u = 1 the cell is the last
    // sample and ix + 1 clamps back to it.
    const int ix = static_cast<int>(fx);
    const int iz = static_cast<int>(fz);
    const float tx = fx - ix;
    const float tz = fz - iz;

    const float h00 = GetHeight(ix, iz);
    const float h11 = GetHeight(ix + 1, iz + 1);
    if (tx > tz)
    {
        const float h10 = GetHeight(ix + 1, iz);
        return h00 + tx * (h10 - h00) + tz * (h11 - h10);
    }
    const float h01 = GetHeight(ix, iz + 1);
    return h00 + tx * (h11 - h01) + tz * (h01 - h00);
}

