// Reads curves from stdin and prints their evaluations, for curve_oracle_test.py:
//   n  then n lines "time value inSlope outSlope"  then m  then m times; repeated to EOF.
#include "Runtime/Animation/AnimationCurve.h"

#include <cstdio>

int main()
{
    int n = 0;
    while (std::scanf("%d", &n) == 1)
    {
        AnimationCurve curve;
        for (int i = 0; i < n; ++i)
        {
            Keyframe key;
            if (std::scanf("%f %f %f %f", &key.time, &key.value, &key.inSlope, &key.outSlope) != 4)
                return 1;
            curve.AddKey(key);
        }
        int m = 0;
        if (std::scanf("%d", &m) != 1)
            return 1;
        for (int i = 0; i < m; ++i)
        {
            float t = 0.0f;
            if (std::scanf("%f", &t) != 1)
                return 1;
            std::printf("%.9g %.9g\n", curve.Evaluate(t), curve.EvaluateClamped(t));
        }
    }
    return 0;
}
