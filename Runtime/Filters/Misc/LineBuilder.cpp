/*
 * Turns a row of points into a strip of camera-facing vertex pairs with tapering width and blended
 * colour. BuildLineStrip moves each point into camera space, finds the sideways direction there
 * and writes two vertices, taking the colour from GradientColorAt if a gradient is given and from
 * the start and end colours otherwise. The caller provides room for 2 * count vertices.
 */
#include "Runtime/Filters/Misc/LineBuilder.h"

#include <algorithm>
#include <cmath>

ColorRGBA32 GradientColorAt(const ColorRGBA32* keys, float t)
{
    // Fixed point over five keys: the top two of 18 bits choose the segment, the next eight the
    // blend. For t 0.5, g is 131071, so k is 1 and f is 255, almost keys[2].
    const int32_t g = static_cast<int32_t>(std::clamp(t, 0.0f, 1.0f) * 262143.0f);
    const int32_t k = std::min(g >> 16, 3);
    const int32_t f = (g >> 8) & 255;
    const ColorRGBA32& a = keys[k];
    const ColorRGBA32& b = keys[k + 1];
    auto mix = [f](uint8_t from, uint8_t to) {
        return static_cast<uint8_t>((from * (256 - f) + to * f) >> 8);
    };
    return ColorRGBA32(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a));
}

void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int32_t count)
{
    // Two points are needed for a direction, and count - 1 is a divisor below.
    if (count < 2 || parameters.outVertices == nullptr)
        return;
    const Matrix4x4f& m = parameters.cameraMatrix;
    const float r0 = parameters.m_StartColor.r / 255.0f, g0 = parameters.m_StartColor.g / 255.0f;
    const float b0 = parameters.m_StartColor.b / 255.0f, a0 = parameters.m_StartColor.a / 255.0f;
    const float r1 = parameters.m_EndColor.r / 255.0f, g1 = parameters.m_EndColor.g / 255.0f;
    const float b1 = parameters.m_EndColor.b / 255.0f, a1 = parameters.m_EndColor.a / 255.0f;

    LineVertex* out = parameters.outVertices;
    Vector3f next = m.MultiplyPoint3(points[1]);
    Vector3f d = m.MultiplyPoint3(points[0]) - next;
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3f c = i == 0 ? m.MultiplyPoint3(points[0]) : next;
        // The last point has no successor and keeps the direction of the segment before it.
        if (i + 1 < count)
        {
            next = m.MultiplyPoint3(points[i + 1]);
            d = c - next;
        }
        const float t = static_cast<float>(i) / static_cast<float>(count - 1);
        const float halfWidth = (t * parameters.endWidth + (1.0f - t) * parameters.startWidth) * 0.5f;
        // The side vector lies in the screen plane: the camera sits at the origin of this space.
        float sx = c.y * d.z - c.z * d.y;
        float sy = c.z * d.x - c.x * d.z;
        const float length = std::sqrt(sx * sx + sy * sy);
        // A segment pointing straight at the camera has no sideways direction; its two vertices
        // coincide instead of dividing by zero.
        if (length > 0.0f)
        {
            sx = sx / length * halfWidth;
            sy = sy / length * halfWidth;
        }
        else
            sx = sy = 0.0f;

        ColorRGBA32 color;
        if (parameters.gradient != nullptr)
            color = GradientColorAt(parameters.gradient, t);
        else
            color = ColorToBytes((1 - t) * r0 + t * r1, (1 - t) * g0 + t * g1, (1 - t) * b0 + t * b1,
                                 (1 - t) * a0 + t * a1);
        out[0] = LineVertex{Vector3f(c.x - sx, c.y - sy, c.z), color, Vector2f(t, 1.0f)};
        out[1] = LineVertex{Vector3f(c.x + sx, c.y + sy, c.z), color, Vector2f(t, 0.0f)};
        out += 2;
        // The bounds take the untransformed points, without the line's width.
        if (parameters.bounds != nullptr)
            parameters.bounds->Encapsulate(points[i]);
    }
}
