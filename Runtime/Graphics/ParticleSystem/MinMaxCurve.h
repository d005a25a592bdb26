#pragma once
// The animatable numbers and colours of the particle modules: a constant, a curve over normalized
// time, or a per-particle random blend of two constants or two curves. Curves of at most three keys
// spanning exactly 0 to 1 also get a polynomial form (two cubic segments) so that evaluating them
// for every particle never touches the animation curve's segment search.

#include <cstdint>

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/GradientNEW.h"

// Two cubic segments, highest power first; segment B holds for t > splitTime in the local time
// t - splitTime.
struct MinMaxPolynomial
{
    float segmentA[4] = {0, 0, 0, 0};
    float segmentB[4] = {0, 0, 0, 0};
    float splitTime = 1.0f;

    float Evaluate(float t) const
    {
        if (t > splitTime)
        {
            const float x = t - splitTime;
            return ((segmentB[0] * x + segmentB[1]) * x + segmentB[2]) * x + segmentB[3];
        }
        return ((segmentA[0] * t + segmentA[1]) * t + segmentA[2]) * t + segmentA[3];
    }
};

// Whether the curve can take the polynomial form: at most three keys, and two or three of them
// only when they start at 0 and end at 1.
bool IsPolynomialEligible(const AnimationCurve& curve);
// The polynomial form of the curve scaled by k; false (the polynomial unchanged) when not eligible.
bool BuildPolynomial(const AnimationCurve& curve, float k, MinMaxPolynomial& out);

enum MinMaxCurveState : int16_t
{
    kMinMaxScalar = 0,
    kMinMaxCurve = 1,
    kMinMaxTwoCurves = 2,
    kMinMaxTwoScalars = 3,
};

class MinMaxCurve
{
public:
    MinMaxCurve();

    // Any state.
    float Evaluate(float t, float r) const;
    // States 1 and 2 from the animation curves.
    float EvaluateCurveForm(float t, float r) const;
    // Valid only when isOptimized.
    float EvaluatePolynomialForm(float t, float r) const
    {
        return r * maxPolynomial.Evaluate(t) + (1.0f - r) * minPolynomial.Evaluate(t);
    }
    // The curve form by the fastest valid route (modules whose curve is never a constant).
    float EvaluateCurve(float t, float r) const
    {
        return isOptimized ? EvaluatePolynomialForm(t, r) : EvaluateCurveForm(t, r);
    }
    void BuildPolynomials();

    // A constant (state 0) of the given value.
    void SetScalar(float value)
    {
        scalar = value;
        BuildPolynomials();
    }

    static const char* GetTypeString() { return "MinMaxCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxPolynomial maxPolynomial;
    MinMaxPolynomial minPolynomial;
    float scalar = 1.0f;
    int16_t minMaxState = kMinMaxScalar;
    bool isOptimized = false;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;
};

class MinMaxGradient
{
public:
    MinMaxGradient();

    ColorRGBAf Evaluate(float t, float r) const;
    // Evaluate turned into bytes (each channel clamped to 0..1, times 255, plus 0.5, truncated).
    ColorRGBA32 Evaluate32(float t, float r) const;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    GradientNEW maxGradient;
    GradientNEW minGradient;
    ColorRGBA32 minColor{255, 255, 255, 255};
    ColorRGBA32 maxColor{255, 255, 255, 255};
    int16_t minMaxState = 0;
};

// The byte conversion shared by the colour modules.
ColorRGBA32 ColorToBytes(const ColorRGBAf& color);
// (a x b) / 255 per channel, integer division.
inline ColorRGBA32 MultiplyColors(const ColorRGBA32& a, const ColorRGBA32& b)
{
    return ColorRGBA32(static_cast<uint8_t>(a.r * b.r / 255), static_cast<uint8_t>(a.g * b.g / 255),
                       static_cast<uint8_t>(a.b * b.b / 255), static_cast<uint8_t>(a.a * b.a / 255));
}
