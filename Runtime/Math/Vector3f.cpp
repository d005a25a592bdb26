/*
 * Builds perpendicular and unit vectors with explicit fallbacks for input too short to give a
 * direction. OrthoNormalize relies on OrthoNormalVector when its second vector has no part
 * perpendicular to the first.
 */
#include "Runtime/Math/Vector3f.h"

// For a unit n the squares under the chosen root sum to about one half or more. n = (0, 0, 1)
// takes the first branch and gives (0, -1, 0).
Vector3f OrthoNormalVector(const Vector3f& n)
{
    // Build the perpendicular from the two largest-contributing components so the divisor stays
    // well away from zero.
    if (Abs(n.z) > 0.70710677f)
    {
        const float k = 1.0f / Sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / Sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

void OrthoNormalize(Vector3f& a, Vector3f& b)
{
    const float aLength = Magnitude(a);
    if (aLength > 0.00001f)
        a = a / aLength;
    else
        a = Vector3f(1.0f, 0.0f, 0.0f);

    // Removing the part along a needs a to be unit already: a = (1, 0, 0), b = (3, 4, 0) leaves
    // (0, 4, 0).
    b = b - a * Dot(a, b);
    const float bLength = Magnitude(b);
    if (bLength < 0.00001f)
        b = OrthoNormalVector(a);
    else
        b = b / bLength;
}

Vector3f NormalizeRobust(const Vector3f& v, float& invLength)
{
    float c[3] = {v.x, v.y, v.z};
    float absC[3];
    for (int i = 0; i < 3; ++i)
    {
        absC[i] = Abs(c[i]);
        if (absC[i] < 0.00001f)
        {
            c[i] = 0.0f;
            absC[i] = 0.0f;
        }
    }

    // Ties go to the earlier component.
    int dominant = 0;
    if (absC[1] > absC[dominant])
        dominant = 1;
    if (absC[2] > absC[dominant])
        dominant = 2;

    // For (3, 0, 4) largest is 4, the ratios are 0.75 and 0, k is 0.8, and the result is (0.6, 0,
    // 0.8) with invLength 0.2.
    const float largest = absC[dominant];
    if (largest == 0.0f)
    {
        invLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // Dividing by the largest component first keeps the squares in range.
    const int other1 = (dominant + 1) % 3;
    const int other2 = (dominant + 2) % 3;
    const float r1 = c[other1] / largest;
    const float r2 = c[other2] / largest;
    const float k = InvSqrt(1.0f + r1 * r1 + r2 * r2);

    float result[3];
    result[dominant] = c[dominant] < 0.0f ? -k : k;
    result[other1] = r1 * k;
    result[other2] = r2 * k;
    invLength = k / largest;
    return Vector3f(result[0], result[1], result[2]);
}
