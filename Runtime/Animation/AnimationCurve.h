#pragma once
// Keyframe curves: time-sorted keys joined by cubic Hermite segments, with a wrap rule before the
// first and after the last key (0 ping-pong, 1 repeat, 2 clamp). Three forms share the code:
// float, Vector3f and Quaternionf (four independent components). Two evaluation caches keep
// frame-after-frame evaluation at nearby times to two comparisons and one cubic.

#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

template <class T>
struct KeyframeTpl
{
    float time = 0.0f;
    T value{};
    T inSlope{};
    T outSlope{};

    KeyframeTpl();
    KeyframeTpl(float time, const T& value);
};

template <class T>
struct CurveCacheTpl
{
    int32_t index = 0;
    float time = std::numeric_limits<float>::infinity();
    float timeEnd = 0.0f;
    T coeff[4];

    CurveCacheTpl();
};

// Stored wrap modes.
enum CurveWrapMode : int32_t
{
    kCurvePingPong = 0,
    kCurveRepeat = 1,
    kCurveClamp = 2
};

template <class T>
class AnimationCurveTpl
{
public:
    using Keyframe = KeyframeTpl<T>;
    using Cache = CurveCacheTpl<T>;
    using KeyframeContainer = std::vector<Keyframe>;

    void InvalidateCache();

    int32_t AddKey(const Keyframe& key);
    void RemoveKey(int32_t first, int32_t end);
    void SmoothLoopTangents(int32_t index, float weight);
    std::pair<float, float> GetRange() const;
    int32_t FindSegmentIndex(float time) const;
    T EvaluateClamped(float time) const;
    bool CropToFrames(int32_t startFrame, int32_t endFrame, float sampleRate);
    void AppendLoopKey(int32_t frameCount, float sampleRate);
    Keyframe InterpolateKey(const Keyframe& lhs, const Keyframe& rhs, float time) const;
    Keyframe SampleKeyAt(float time) const;
    int32_t FirstKeyAtOrAfterFrame(int32_t frame, float sampleRate) const;
    int32_t LastKeyAtOrBeforeFrame(int32_t frame, float sampleRate) const;

    // float form
    float Evaluate(float time) const;
    float EvaluateUncached(float time) const;
    float WrapTime(float time) const;
    int32_t AddKeyAutoTangents(float time, float value);
    int32_t MoveKey(int32_t index, const Keyframe& key);
    void SmoothTangents(int32_t index, float weight);
    void ScaleTime(float factor);

    // Quaternion form
    void AlignLastRotation();

    // Script wrap modes (2 loop, 4 ping-pong, others clamp) in and out.
    void SetPreInfinity(int32_t scriptMode);
    void SetPostInfinity(int32_t scriptMode);
    int32_t GetPreInfinity() const;
    int32_t GetPostInfinity() const;
    int32_t GetPreInfinityInternal() const { return m_PreInfinity; }
    int32_t GetPostInfinityInternal() const { return m_PostInfinity; }
    // The stored modes as a file holds them; resets the caches.
    void SetInfinityInternal(int32_t pre, int32_t post)
    {
        m_PreInfinity = pre;
        m_PostInfinity = post;
        InvalidateCache();
    }

    // The whole key array (set from script or by a reader): sorted by time, caches reset.
    void SetKeys(const Keyframe* keys, size_t count);
    const KeyframeContainer& GetKeys() const { return m_Curve; }
    // Direct access for readers; they call InvalidateCache afterwards.
    KeyframeContainer& GetKeysForWriting() { return m_Curve; }
    int32_t GetKeyCount() const { return static_cast<int32_t>(m_Curve.size()); }
    const Keyframe& GetKey(int32_t index) const { return m_Curve[static_cast<size_t>(index)]; }

    void FindSegment(const Cache& hint, float time, int32_t& lhs, int32_t& rhs) const;
    void CalculateCacheData(Cache& cache, int32_t lhs, int32_t rhs, float timeOffset) const;
    const Cache& GetCache() const { return m_Cache; }
    const Cache& GetClampCache() const { return m_ClampCache; }

private:
    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity = kCurveClamp;
    int32_t m_PostInfinity = kCurveClamp;
};

using AnimationCurve = AnimationCurveTpl<float>;
using AnimationCurveVec3 = AnimationCurveTpl<Vector3f>;
using AnimationCurveQuat = AnimationCurveTpl<Quaternionf>;
using Keyframe = KeyframeTpl<float>;

extern template struct KeyframeTpl<float>;
extern template struct KeyframeTpl<Vector3f>;
extern template struct KeyframeTpl<Quaternionf>;
extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
