#include "Runtime/Math/GradientNEW.h"

#include "Runtime/Math/ColorRGBAf.h"

uint16_t NormalizedToWord(float x)
{
    // Written so that NaN falls to 0 rather than into an undefined conversion.
    if (!(x >= 0.0f))
        x = 0.0f;
    else if (x > 1.0f)
        x = 1.0f;
    return static_cast<uint16_t>(x * 65535.0f + 0.5f);
}

float InverseLerpFast01(float a, float b, float t)
{
    float f = t - a;
    if (!(f >= 0.0f))
        f = 0.0f;
    else if (f > 1.0f)
        f = 1.0f;
    float d = b - a;
    // Keys at equal times must not divide by zero.
    if (!(d >= 0.0001f))
        d = 0.0001f;
    return f / d;
}

namespace
{
ColorRGBAf ToFloat(const ColorRGBA32& c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// Key counts come from serialized data; never read past the eight stored keys.
int ClampKeyCount(uint8_t count)
{
    return count < GradientNEW::kMaxNumKeys ? count : GradientNEW::kMaxNumKeys;
}
}

GradientNEW::GradientNEW()
{
    for (int i = 0; i < kMaxNumKeys; ++i)
    {
        m_Key[i] = ColorRGBA32(0, 0, 0, 0);
        m_ColorTime[i] = 0;
        m_AlphaTime[i] = 0;
    }
    m_Key[0] = ColorRGBA32(255, 255, 255, 255);
    m_Key[1] = ColorRGBA32(255, 255, 255, 255);
    m_ColorTime[1] = 65535;
    m_AlphaTime[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

ColorRGBA32 GradientNEW::Evaluate(float t) const
{
    const uint16_t tw = NormalizedToWord(t);

    // A time before the first key gives key 0, after the last key the last key.
    ColorRGBAf color(1.0f, 1.0f, 1.0f, 1.0f);
    const int numColorKeys = ClampKeyCount(m_NumColorKeys);
    for (int i = 0; i < numColorKeys; ++i)
    {
        if (tw < m_ColorTime[i])
        {
            const int j = i > 0 ? i - 1 : 0;
            const float f = InverseLerpFast01(WordToNormalized(m_ColorTime[j]), WordToNormalized(m_ColorTime[i]), t);
            color = ToFloat(m_Key[j]) * (1.0f - f) + ToFloat(m_Key[i]) * f;
            break;
        }
        color = ToFloat(m_Key[i]);
    }

    float alpha = 1.0f;
    const int numAlphaKeys = ClampKeyCount(m_NumAlphaKeys);
    for (int i = 0; i < numAlphaKeys; ++i)
    {
        if (tw < m_AlphaTime[i])
        {
            const int j = i > 0 ? i - 1 : 0;
            const float f = InverseLerpFast01(WordToNormalized(m_AlphaTime[j]), WordToNormalized(m_AlphaTime[i]), t);
            alpha = f * (m_Key[i].a / 255.0f) + (1.0f - f) * (m_Key[j].a / 255.0f);
            break;
        }
        alpha = m_Key[i].a / 255.0f;
    }

    return ColorToBytes(color.r, color.g, color.b, alpha);
}
