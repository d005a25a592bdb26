#pragma once
// Scalar float helpers and constants shared by the math value types. Compiler built-ins keep
// <cmath> out of every header that uses a vector.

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

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
