#pragma once
// Scalar float helpers and constants shared by the math value types. Compiler built-ins keep
// <cmath> out of every header that uses a vector.

#include <cstdint>

// Tolerance of the look and from-to rotations and of script-side identity tests.
constexpr float kMathEpsilon = 0.00001f;
constexpr float kPI = 3.14159265358979323846f;
constexpr float kInfinity = __builtin_inff();

inline float Abs(float v) { return __builtin_fabsf(v); }
inline float Sqrt(float v) { return __builtin_sqrtf(v); }

// 1/sqrt(x) without a guard: callers pass x > 0.
inline float InvSqrt(float x) { return 1.0f / __builtin_sqrtf(x); }

// 1/x for x clearly above zero, else 0 (keeps degenerate scales from producing infinities).
inline float ReciprocalOrZero(float x) { return x > 0.0001f ? 1.0f / x : 0.0f; }

inline float Deg2Rad(float degrees) { return degrees * (kPI / 180.0f); }
inline float Rad2Deg(float radians) { return radians * (180.0f / kPI); }

inline bool CompareApproximately(float a, float b, float epsilon) { return __builtin_fabsf(a - b) < epsilon; }

// v limited to 0..1; NaN gives 0 (a clamp written as "below 0, else above 1" lets NaN through).
inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// v truncated toward zero and limited to lo..hi (lo <= hi); NaN gives 0 limited to lo..hi. Casting
// NaN, an infinity or a value beyond the integer's range is undefined behaviour, and data and
// scripts can hand any of them to a conversion.
inline int32_t TruncateToInt(float v, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX)
{
    if (v != v)
        return lo > 0 ? lo : (hi < 0 ? hi : 0);
    // lo and hi as floats are the nearest floats to them, so a float strictly between those two
    // truncates to a value within lo..hi.
    if (!(v > static_cast<float>(lo)))
        return lo;
    if (!(v < static_cast<float>(hi)))
        return hi;
    return static_cast<int32_t>(v);
}
