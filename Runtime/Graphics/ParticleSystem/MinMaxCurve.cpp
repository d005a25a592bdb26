/*
 * Computes one number or colour from a position t and a blend factor r, where a two-sided state
 * gives the max side at r = 1 and the min side at r = 0. Constants are answered directly; curves
 * go through two cubic polynomials when their keys allow it and through the animation curves
 * otherwise. The polynomials are derived data with the scalar already multiplied in, so after a
 * change to scalar, minMaxState or a curve's keys, BuildPolynomials has to run before the next
 * evaluation. Reading a curve from a file does this by itself. Gradients have no such derived
 * form.
 */
#include "Runtime/Graphics/ParticleSystem/MinMaxCurve.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationCurveTransfer.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

// The 8-key gradient as files hold it: "key0" ... "key7", "ctime0" ... "ctime7", "atime0" ...
// "atime7", "m_NumColorKeys", "m_NumAlphaKeys", then alignment to 4 bytes.
template <>
struct SerializeTraits<GradientNEW>
{
    static const char* GetTypeString() { return "GradientNEW"; }
    static constexpr bool kMightContainReferences = false;
    static constexpr bool kStoredAsMemory = false;

    template <class TransferFunction>
    static void Transfer(GradientNEW& gradient, TransferFunction& transfer)
    {
        static const char* const kKeyNames[] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimeNames[] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                      "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimeNames[] = {"atime0", "atime1", "atime2", "atime3",
                                                      "atime4", "atime5", "atime6", "atime7"};
        // Three loops rather than one: a single loop would interleave keys and times and no longer
        // match the stored order.
        for (int i = 0; i < GradientNEW::kMaxNumKeys; ++i)
            transfer.Transfer(gradient.m_Key[i], kKeyNames[i]);
        for (int i = 0; i < GradientNEW::kMaxNumKeys; ++i)
            transfer.Transfer(gradient.m_ColorTime[i], kColorTimeNames[i]);
        for (int i = 0; i < GradientNEW::kMaxNumKeys; ++i)
            transfer.Transfer(gradient.m_AlphaTime[i], kAlphaTimeNames[i]);
        transfer.Transfer(gradient.m_NumColorKeys, "m_NumColorKeys");
        transfer.Transfer(gradient.m_NumAlphaKeys, "m_NumAlphaKeys");
        transfer.Align();
    }
};

// An empty or single-key curve passes whatever its key's time, since it is treated as a constant.
// The middle one of three keys is not checked; its time becomes the split.
bool IsPolynomialEligible(const AnimationCurve& curve)
{
    const int32_t count = curve.GetKeyCount();
    if (count > 3)
        return false;
    if (count <= 1)
        return true;
    return std::fabs(curve.GetKey(0).time) < 0.0001f && std::fabs(curve.GetKey(count - 1).time - 1.0f) < 0.0001f;
}

bool BuildPolynomial(const AnimationCurve& curve, float k, MinMaxPolynomial& out)
{
    if (!IsPolynomialEligible(curve))
        return false;
    MinMaxPolynomial poly;
    const int32_t count = curve.GetKeyCount();
    // With no keys the polynomial keeps its zeros and evaluates to 0. A single key fills only the
    // constant terms, so both segments return its value for any t.
    if (count == 1)
    {
        poly.segmentA[3] = poly.segmentB[3] = curve.GetKey(0).value;
    }
    else if (count > 1)
    {
        float* segments[2] = {poly.segmentA, poly.segmentB};
        float starts[2] = {0.0f, 1.0f};
        for (int32_t i = 0; i < 2; ++i)
        {
            // Segment i runs from key i to key i + 1. Keys at 0, 0.3 and 1 give a split at 0.3, so
            // t = 0.5 evaluates segment B at 0.2.
            if (i + 1 < count)
            {
                AnimationCurve::Cache cache;
                curve.CalculateCacheData(cache, i, i + 1, 0.0f);
                for (int c = 0; c < 4; ++c)
                    segments[i][c] = cache.coeff[c];
                starts[i] = curve.GetKey(i).time;
            }
            else
            {
                // Two keys make one segment. With the split at 1, a t from 0 to 1 stays in segment
                // A, and the copy only keeps B filled.
                std::copy(poly.segmentA, poly.segmentA + 4, poly.segmentB);
                starts[i] = 1.0f;
            }
        }
        poly.splitTime = starts[1];
    }
    for (int c = 0; c < 4; ++c)
    {
        // Scaling all four coefficients scales the result, so evaluation needs no multiplication
        // by k.
        poly.segmentA[c] *= k;
        poly.segmentB[c] *= k;
    }
    out = poly;
    return true;
}

MinMaxCurve::MinMaxCurve()
{
    const AnimationCurve::Keyframe maxKeys[2] = {AnimationCurve::Keyframe(0.0f, 1.0f),
                                                 AnimationCurve::Keyframe(1.0f, 1.0f)};
    const AnimationCurve::Keyframe minKeys[2] = {AnimationCurve::Keyframe(0.0f, 0.0f),
                                                 AnimationCurve::Keyframe(1.0f, 0.0f)};
    maxCurve.SetKeys(maxKeys, 2);
    minCurve.SetKeys(minKeys, 2);
    BuildPolynomial(maxCurve, 1.0f, maxPolynomial);
    // The default state is a scalar, which has no separate min side, so both polynomials come from
    // maxCurve, as in BuildPolynomials.
    BuildPolynomial(maxCurve, 1.0f, minPolynomial);
    isOptimized = false;
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
    case kMinMaxScalar:
        return scalar;
    case kMinMaxTwoScalars:
    {
        // Only the first key of each curve counts, times the scalar; a curve without keys counts
        // as 0. With scalar 5, first keys 1 and 0.2 and r = 0.25 the result is 0.25 x 5 + 0.75 x 1
        // = 2.
        const float maxValue = maxCurve.GetKeyCount() > 0 ? maxCurve.GetKey(0).value : 0.0f;
        const float minValue = minCurve.GetKeyCount() > 0 ? minCurve.GetKey(0).value : 0.0f;
        return r * (scalar * maxValue) + (1.0f - r) * (scalar * minValue);
    }
    default:
        return EvaluateCurve(t, r);
    }
}

float MinMaxCurve::EvaluateCurveForm(float t, float r) const
{
    const float v = scalar * maxCurve.Evaluate(t);
    if (minMaxState == kMinMaxTwoCurves)
        return r * v + (1.0f - r) * scalar * minCurve.Evaluate(t);
    return v;
}

// Both sides must be eligible for the fast route. If maxCurve is not, minPolynomial keeps its old
// content, and the cleared flag keeps EvaluateCurve from using either.
void MinMaxCurve::BuildPolynomials()
{
    isOptimized = BuildPolynomial(maxCurve, scalar, maxPolynomial);
    if (isOptimized)
    {
        // A one-sided state builds the same curve twice, so that the blend r * v + (1 - r) * v
        // gives v whatever r is.
        const bool twoSides = minMaxState == kMinMaxTwoCurves || minMaxState == kMinMaxTwoScalars;
        isOptimized = BuildPolynomial(twoSides ? minCurve : maxCurve, scalar, minPolynomial);
    }
}

template <class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(maxCurve, "maxCurve");
    transfer.Transfer(minCurve, "minCurve");
    transfer.Transfer(minMaxState, "minMaxState");
    // The polynomials are not stored. They are built last because minMaxState selects the curve
    // for the min side.
    if constexpr (TransferFunction::IsReading())
        BuildPolynomials();
}

MinMaxGradient::MinMaxGradient() = default;

ColorRGBAf MinMaxGradient::Evaluate(float t, float r) const
{
    auto toFloat = [](const ColorRGBA32& c) {
        return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    };
    switch (minMaxState)
    {
    case 0:
        return toFloat(maxColor);
    case 1:
        return toFloat(maxGradient.Evaluate(t));
    case 2:
    {
        // Integer blend with r as a weight of 0 to 255 and a shift by 8 as the division. At r =
        // 0.5 the weight is 128, and a channel going from 0 to 200 gives 200 x 128 / 256 = 100.
        // The shift rounds down, so at r = 1 a channel going from 0 to 255 gives 254.
        const int w = static_cast<int>(r * 255.0f + 0.5f);
        auto blend = [w](uint8_t a, uint8_t b) {
            return static_cast<uint8_t>(a + (((static_cast<int>(b) - static_cast<int>(a)) * w) >> 8));
        };
        return toFloat(ColorRGBA32(blend(minColor.r, maxColor.r), blend(minColor.g, maxColor.g),
                                   blend(minColor.b, maxColor.b), blend(minColor.a, maxColor.a)));
    }
    default:
        return r * toFloat(maxGradient.Evaluate(t)) + (1.0f - r) * toFloat(minGradient.Evaluate(t));
    }
}

ColorRGBA32 ColorToBytes(const ColorRGBAf& color)
{
    return ColorToBytes(color.r, color.g, color.b, color.a);
}

ColorRGBA32 MinMaxGradient::Evaluate32(float t, float r) const
{
    // A constant colour and a gradient are bytes already, which their float form over 255 turns
    // back into exactly: they skip the round trip.
    switch (minMaxState)
    {
    case 0: return maxColor;
    case 1: return maxGradient.Evaluate(t);
    // The two-colour blend is whole bytes as well; the two-gradient blend is the one with
    // fractions to round.
    default: return ColorToBytes(Evaluate(t, r));
    }
}

template <class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(maxGradient, "maxGradient");
    transfer.Transfer(minGradient, "minGradient");
    transfer.Transfer(minColor, "minColor");
    transfer.Transfer(maxColor, "maxColor");
    transfer.Transfer(minMaxState, "minMaxState");
}

// The transfer templates are defined in this source file, so a transfer type used from elsewhere
// needs its instantiation here or the program does not link.
template void MinMaxCurve::Transfer<BinaryWriter>(BinaryWriter&);
template void MinMaxCurve::Transfer<BinaryReader>(BinaryReader&);
template void MinMaxCurve::Transfer<ReferenceRemapper>(ReferenceRemapper&);
template void MinMaxCurve::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);
template void MinMaxGradient::Transfer<BinaryWriter>(BinaryWriter&);
template void MinMaxGradient::Transfer<BinaryReader>(BinaryReader&);
template void MinMaxGradient::Transfer<ReferenceRemapper>(ReferenceRemapper&);
template void MinMaxGradient::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);
