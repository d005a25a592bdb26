#include "Runtime/Math/Quaternionf.h"

#include <cmath>

Quaternionf Quaternionf::Lerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    // q and -q are the same rotation: interpolate towards whichever lies on a's side.
    Quaternionf result;
    if (Dot(a, b) < 0.0f)
        result = a + t * (-b - a);
    else
        result = a + t * (b - a);
    return Normalize(result);
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf target = b;
    float d = Dot(a, b);
    if (d < 0.0f)
    {
        target = -b;
        d = -d;
    }

    // Close rotations: the sine formula loses precision as sin(theta) approaches zero.
    if (d >= 0.95f)
        return Quaternionf::Lerp(a, target, t);

    const float theta = std::acos(d);
    const float invSin = 1.0f / std::sin(theta);
    return (a * std::sin((1.0f - t) * theta) + target * std::sin(t * theta)) * invSin;
}
