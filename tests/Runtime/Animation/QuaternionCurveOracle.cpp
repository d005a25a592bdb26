// Reads Quaternion and Vector3 curves from stdin and prints EvaluateClamped of every component, for
// quaternion_curve_oracle_test.py:
//   kind (3 or 4)  n  then n lines "time v... in... out..."  then m  then m times; repeated to EOF.
#include "Runtime/Animation/AnimationCurve.h"

#include <cstdio>

namespace
{
bool ReadComponents(float* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (std::scanf("%f", &out[i]) != 1)
            return false;
    return true;
}

template <class T, int Components>
bool Run(int n)
{
    AnimationCurveTpl<T> curve;
    for (int i = 0; i < n; ++i)
    {
        float time = 0.0f, v[Components], in[Components], out[Components];
        if (std::scanf("%f", &time) != 1 || !ReadComponents(v, Components) || !ReadComponents(in, Components) ||
            !ReadComponents(out, Components))
            return false;
        KeyframeTpl<T> key;
        key.time = time;
        float* value = &key.value.x;
        float* inSlope = &key.inSlope.x;
        float* outSlope = &key.outSlope.x;
        for (int c = 0; c < Components; ++c)
        {
            value[c] = v[c];
            inSlope[c] = in[c];
            outSlope[c] = out[c];
        }
        curve.AddKey(key);
    }
    int m = 0;
    if (std::scanf("%d", &m) != 1)
        return false;
    for (int i = 0; i < m; ++i)
    {
        float t = 0.0f;
        if (std::scanf("%f", &t) != 1)
            return false;
        const T result = curve.EvaluateClamped(t);
        const float* r = &result.x;
        for (int c = 0; c < Components; ++c)
            std::printf("%.9g%c", r[c], c + 1 == Components ? '\n' : ' ');
    }
    return true;
}
} // namespace

int main()
{
    int kind = 0, n = 0;
    while (std::scanf("%d %d", &kind, &n) == 2)
    {
        const bool ok = kind == 4 ? Run<Quaternionf, 4>(n) : Run<Vector3f, 3>(n);
        if (!ok)
            return 1;
    }
    return 0;
}
