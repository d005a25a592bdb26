/*
 * Keeps time-sorted keys and evaluates the Hermite cubic between two neighbours, for floats,
 * vectors and quaternions alike by treating a value as an array of floats. Evaluation finds the
 * segment around a time, turns it into polynomial coefficients and caches them with the time
 * window they hold for, so later calls in that window skip the search. The caches are filled from
 * const methods, and whatever changes keys or wrap modes has to invalidate them. The frame-based
 * methods convert between times and whole frames by a sample rate.
 */
#include "Runtime/Animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr float kCurveInfinity = std::numeric_limits<float>::infinity();

template <class T>
constexpr int kComponents = static_cast<int>(sizeof(T) / sizeof(float));

template <class T>
float* Comp(T& v)
{
    static_assert(sizeof(T) % sizeof(float) == 0);
    return reinterpret_cast<float*>(&v);
}
template <class T>
const float* Comp(const T& v)
{
    return reinterpret_cast<const float*>(&v);
}

template <class T>
T Zero()
{
    T v{};
    std::fill(Comp(v), Comp(v) + kComponents<T>, 0.0f);
    return v;
}

float SafeDivide(float a, float b) { return std::fabs(b) > 0.00001f ? a / b : 0.0f; }

// s runs from 0 at p0 to 1 at p1, and m0 and m1 are slopes already multiplied by the segment
// length. With flat slopes, p0 = 0 and p1 = 10, s = 0.5 gives 10 * (-0.25 + 0.75) = 5.
float HermiteInterpolate(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s, s3 = s2 * s;
    return p0 * (2 * s3 - 3 * s2 + 1) + m0 * (s3 - 2 * s2 + s) + m1 * (s3 - s2) + p1 * (-2 * s3 + 3 * s2);
}

// This is the derivative by s, not by time; the caller divides by the segment length to get a
// slope over time.
float HermiteDerivative(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s;
    return p0 * (6 * s2 - 6 * s) + m0 * (3 * s2 - 4 * s + 1) + m1 * (3 * s2 - 2 * s) + p1 * (-6 * s2 + 6 * s);
}

// Repeat and PingPong of a zero-length range wrap to its start instead of dividing by zero.
float Repeat(float t, float length) { return length > 0.0f ? t - std::floor(t / length) * length : 0.0f; }
float PingPong(float t, float length)
{
    return length > 0.0f ? length - std::fabs(Repeat(t, length * 2.0f) - length) : 0.0f;
}

int32_t RoundToInt(float x) { return static_cast<int32_t>(std::floor(x + 0.5f)); }

// Stepped segments: the Quaternion form holds all components when any slope component is +inf.
template <class T>
void ApplyStepped(const T& lhsOut, const T& rhsIn, bool* held)
{
    const float* a = Comp(lhsOut);
    const float* b = Comp(rhsIn);
    if constexpr (std::is_same_v<T, Quaternionf>)
    {
        bool any = false;
        for (int c = 0; c < 4; ++c)
            any = any || a[c] == kCurveInfinity || b[c] == kCurveInfinity;
        for (int c = 0; c < 4; ++c)
            held[c] = any;
    }
    else
        for (int c = 0; c < kComponents<T>; ++c)
            held[c] = a[c] == kCurveInfinity || b[c] == kCurveInfinity;
}

template <class T>
T CachedCubic(const CurveCacheTpl<T>& cache, float t)
{
    const float u = t - cache.time;
    T out = Zero<T>();
    for (int c = 0; c < kComponents<T>; ++c)
        Comp(out)[c] = ((Comp(cache.coeff[0])[c] * u + Comp(cache.coeff[1])[c]) * u + Comp(cache.coeff[2])[c]) * u +
                       Comp(cache.coeff[3])[c];
    return out;
}

template <class T>
void SetConstantCache(CurveCacheTpl<T>& cache, float time, float timeEnd, const T& value)
{
    cache.time = time;
    cache.timeEnd = timeEnd;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = Zero<T>();
    cache.coeff[3] = value;
}

// Script modes 2 and 4 map to repeat and ping-pong and every other number to clamp, which reads
// back as 8. A mode set as 1 is therefore returned as 8.
int32_t StoreMode(int32_t scriptMode) { return scriptMode == 2 ? kCurveRepeat : scriptMode == 4 ? kCurvePingPong : kCurveClamp; }
int32_t ScriptMode(int32_t stored) { return stored == kCurveRepeat ? 2 : stored == kCurvePingPong ? 4 : 8; }

// The frame searches of FirstKeyAtOrAfterFrame and LastKeyAtOrBeforeFrame: looks at the first key
// at or after frame f's time (sample rate r), else the last key, and then the key before it;
// returns the first of those whose frame (its time times r, rounded) qualifies, else -1.
template <class Keys, class Qualifies>
int32_t KeyNearFrame(const Keys& keys, int32_t f, float r, Qualifies qualifies)
{
    const int32_t n = static_cast<int32_t>(keys.size());
    if (n == 0)
        return -1;
    const float ft = static_cast<float>(f) / r;
    const auto it = std::lower_bound(keys.begin(), keys.end(), ft,
                                     [](const auto& k, float time) { return k.time < time; });
    auto frame = [&](int32_t i) { return RoundToInt(keys[i].time * r); };
    if (it == keys.end())
        return qualifies(frame(n - 1)) ? n - 1 : -1;
    const int32_t i = static_cast<int32_t>(it - keys.begin());
    if (qualifies(frame(i)))
        return i;
    const int32_t j = std::max(i - 1, 0);
    return qualifies(frame(j)) ? j : -1;
}
} // namespace

template <class T>
KeyframeTpl<T>::KeyframeTpl() : value(Zero<T>()), inSlope(Zero<T>()), outSlope(Zero<T>())
{
}

template <class T>
KeyframeTpl<T>::KeyframeTpl(float t, const T& v) : time(t), value(v), inSlope(Zero<T>()), outSlope(Zero<T>())
{
}

template <class T>
CurveCacheTpl<T>::CurveCacheTpl()
{
    for (T& c : coeff)
        c = Zero<T>();
}

// A start time of +infinity makes the window test cache.time <= t fail for every finite t, which
// forces a refill. Index 0 is a valid search hint as long as there is a key.
template <class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.index = 0;
    m_Cache.time = kCurveInfinity;
    m_ClampCache.index = 0;
    m_ClampCache.time = kCurveInfinity;
}

// Accepts keys in any order. Keys with equal times are all kept, unlike in AddKey, and their order
// among themselves is not defined.
template <class T>
void AnimationCurveTpl<T>::SetKeys(const Keyframe* keys, size_t count)
{
    m_Curve.assign(keys, keys + count);
    std::sort(m_Curve.begin(), m_Curve.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    InvalidateCache();
}

// Returns the index of the new key, or -1 with the keys unchanged if one already has exactly this
// time.
template <class T>
int32_t AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != m_Curve.end() && it->time == key.time)
        return -1;
    it = m_Curve.insert(it, key);
    return static_cast<int32_t>(it - m_Curve.begin());
}

template <class T>
void AnimationCurveTpl<T>::RemoveKey(int32_t first, int32_t end)
{
    const int32_t n = GetKeyCount();
    first = std::clamp(first, 0, n);
    end = std::clamp(end, first, n);
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + end);
    InvalidateCache();
}

template <class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return {kCurveInfinity, -kCurveInfinity};
    return {m_Curve.front().time, m_Curve.back().time};
}

// Finds a key lhs at or before t and the next key rhs; needs at least one key. The hinted segment
// and two more in the direction of t are tried before the binary search. Before the first key both
// results are 0, from the last key on both are n - 1. Keys at 0, 1, 2, 3 and t = 1.5 give 1 and 2.
template <class T>
void AnimationCurveTpl<T>::FindSegment(const Cache& hint, float t, int32_t& lhs, int32_t& rhs) const
{
    const int32_t n = GetKeyCount();
    const int32_t i = hint.index;
    if (i != -1 && i >= 0 && i < n)
    {
        if (m_Curve[i].time < t)
        {
            for (int32_t j = i; j <= i + 2; ++j)
                if (j + 1 < n && t < m_Curve[j + 1].time)
                {
                    lhs = j;
                    rhs = std::min(j + 1, n - 1);
                    return;
                }
        }
        else
        {
            for (int32_t j = i; j >= i - 2; --j)
                if (j >= 0 && t >= m_Curve[j].time)
                {
                    lhs = j;
                    rhs = std::min(j + 1, n - 1);
                    return;
                }
        }
    }
    const auto it = std::upper_bound(m_Curve.begin(), m_Curve.end(), t,
                                     [](float time, const Keyframe& k) { return time < k.time; });
    const int32_t k = static_cast<int32_t>(it - m_Curve.begin());
    lhs = std::max(k - 1, 0);
    rhs = std::min(k, n - 1);
}

// Rewrites the Hermite segment as a cubic in the time since lhs. Value 0 at time 0 and value 4 at
// time 2 with flat slopes give dx = 2, dy = 4 and the coefficients -1, 3, 0, 0; at time 1 that is
// -1 + 3 = 2, halfway. timeOffset moves the window but not the shape, so a repeated cycle can be
// cached at the caller's own time.
template <class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int32_t lhs, int32_t rhs, float timeOffset) const
{
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    cache.index = lhs;
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;
    const float dx = std::max(r.time - l.time, 0.0001f);
    bool held[4];
    ApplyStepped(l.outSlope, r.inSlope, held);
    for (int c = 0; c < kComponents<T>; ++c)
    {
        const float v0 = Comp(l.value)[c];
        // A stepped component keeps the left value for the whole segment, and its infinite slope
        // must not reach the arithmetic below.
        if (held[c])
        {
            Comp(cache.coeff[0])[c] = Comp(cache.coeff[1])[c] = Comp(cache.coeff[2])[c] = 0.0f;
            Comp(cache.coeff[3])[c] = v0;
            continue;
        }
        const float dy = Comp(r.value)[c] - v0;
        const float m1 = Comp(l.outSlope)[c], m2 = Comp(r.inSlope)[c];
        const float d1 = m1 * dx, d2 = m2 * dx;
        const float L = 1.0f / (dx * dx);
        Comp(cache.coeff[0])[c] = (d1 + d2 - dy - dy) * L / dx;
        Comp(cache.coeff[1])[c] = (dy + dy + dy - d1 - d1 - d2) * L;
        Comp(cache.coeff[2])[c] = m1;
        Comp(cache.coeff[3])[c] = v0;
    }
}

// Needs at least one key. With keys from 1 to 3, t = 4.5 becomes 3 for clamp, 1 + Repeat(3.5, 2) =
// 2.5 for repeat and 1 + PingPong(3.5, 2) = 1.5 for ping-pong.
template <class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    const float first = m_Curve.front().time, last = m_Curve.back().time;
    int32_t mode;
    if (t < first)
        mode = m_PreInfinity;
    else if (t > last)
        mode = m_PostInfinity;
    else
        return t;
    if (mode == kCurveClamp)
        return t < first ? first : last;
    if (mode == kCurvePingPong)
        return first + PingPong(t - first, last - first);
    return first + Repeat(t - first, last - first);
}

template <class T>
float AnimationCurveTpl<T>::EvaluateUncached(float t) const
{
    if (m_Curve.empty())
        return 0.0f;
    const float w = WrapTime(t);
    int32_t lhs = 0, rhs = 0;
    FindSegment(m_Cache, w, lhs, rhs);
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    const float dx = r.time - l.time;
    if (dx == 0.0f)
        return Comp(l.value)[0];
    const float s = (w - l.time) / dx;
    bool held[4];
    ApplyStepped(l.outSlope, r.inSlope, held);
    if (held[0])
        return Comp(l.value)[0];
    return HermiteInterpolate(s, Comp(l.value)[0], dx * Comp(l.outSlope)[0], dx * Comp(r.inSlope)[0], Comp(r.value)[0]);
}

// Gives the first component only. The cached window is tested before the keys are looked at, so a
// window left over from older keys or modes would be answered from.
template <class T>
float AnimationCurveTpl<T>::Evaluate(float t) const
{
    if (m_Cache.time <= t && t < m_Cache.timeEnd)
        return Comp(CachedCubic(m_Cache, t))[0];
    const int32_t n = GetKeyCount();
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return Comp(m_Curve[0].value)[0];
    const float first = m_Curve.front().time, last = m_Curve.back().time;
    int32_t mode = -1;
    // The last key's own time counts as outside here, so repeat mode already gives the first key's
    // value there.
    if (t >= last)
    {
        mode = m_PostInfinity;
        if (mode == kCurveClamp)
        {
            SetConstantCache(m_Cache, last, kCurveInfinity, m_Curve.back().value);
            return Comp(m_Curve.back().value)[0];
        }
    }
    else if (t < first)
    {
        mode = m_PreInfinity;
        if (mode == kCurveClamp)
        {
            // The window reaches 1000 back from t: with t = -5 and the first key at 0 it covers
            // -1005 up to 0, and an earlier time fills the cache anew.
            SetConstantCache(m_Cache, t - 1000.0f, first, m_Curve.front().value);
            return Comp(m_Curve.front().value)[0];
        }
    }
    int32_t lhs = 0, rhs = 0;
    if (mode == -1)
    {
        FindSegment(m_Cache, t, lhs, rhs);
        CalculateCacheData(m_Cache, lhs, rhs, 0.0f);
        return Comp(CachedCubic(m_Cache, t))[0];
    }
    if (mode == kCurveRepeat)
    {
        // t - w is the time taken up by whole cycles. With keys at 0 and 2, t = 5 gives w = 1 and
        // an offset of 4, so the segment is cached for 4 to 6 and later times in that window hit
        // it.
        const float w = first + Repeat(t - first, last - first);
        FindSegment(m_Cache, w, lhs, rhs);
        CalculateCacheData(m_Cache, lhs, rhs, t - w);
        return Comp(CachedCubic(m_Cache, t))[0];
    }
    // Ping-pong ends up here. Its returning half runs through a segment backwards, which a forward
    // cubic moved by an offset cannot express, so nothing is cached.
    return EvaluateUncached(t);
}

// Gives all components and holds the end values whatever the wrap modes say. It needs a cache of
// its own, because m_Cache may hold a repeated cycle for the same time.
template <class T>
T AnimationCurveTpl<T>::EvaluateClamped(float t) const
{
    if (m_ClampCache.time <= t && t < m_ClampCache.timeEnd)
        return CachedCubic(m_ClampCache, t);
    if (m_Curve.empty())
        return Zero<T>();
    const float first = m_Curve.front().time, last = m_Curve.back().time;
    if (t > last)
        SetConstantCache(m_ClampCache, last, kCurveInfinity, m_Curve.back().value);
    else if (t < first)
        SetConstantCache(m_ClampCache, t - 1000.0f, first, m_Curve.front().value);
    else
    {
        int32_t lhs = 0, rhs = 0;
        FindSegment(m_ClampCache, t, lhs, rhs);
        CalculateCacheData(m_ClampCache, lhs, rhs, 0.0f);
    }
    return CachedCubic(m_ClampCache, t);
}

// Unlike FindSegment, this answers -1 at and beyond both ends, and an inner key's time belongs to
// the segment that ends there: keys at 0, 1, 2 and t = 1 give 0, not 1. Any other result i
// therefore has a key i + 1.
template <class T>
int32_t AnimationCurveTpl<T>::FindSegmentIndex(float t) const
{
    const auto [first, last] = GetRange();
    if (m_Curve.empty() || t <= first || t >= last)
        return -1;
    const auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), t,
                                     [](const Keyframe& k, float time) { return k.time < time; });
    const int32_t i = static_cast<int32_t>(it - m_Curve.begin());
    return std::max(0, std::min(i - 1, GetKeyCount() - 2));
}

// index must be valid. The key is removed and added again at its new time, so its index can
// change. moved is copied first because it may refer to a key of this very curve, which RemoveKey
// would overwrite.
template <class T>
int32_t AnimationCurveTpl<T>::MoveKey(int32_t index, const Keyframe& moved)
{
    Keyframe key = moved;
    const float oldTime = m_Curve[index].time;
    RemoveKey(index, index + 1);
    const int32_t n = GetKeyCount();
    const int32_t k = FindSegmentIndex(key.time);
    if (k >= 0)
    {
        // A new time within 0.00001 of a nearby key or of the last one is refused, and the key
        // goes back to its old time.
        auto near = [&](int32_t i) { return std::fabs(key.time - m_Curve[std::min(i, n - 1)].time) < 0.00001f; };
        if ((k > 0 && near(k - 1)) || near(k) || (k + 1 < n && near(k + 1)) || near(n - 1))
            key.time = oldTime;
    }
    return AddKey(key);
}

// Sets both slopes of the first component to a weighted mean of the slopes towards the two
// neighbours. With slopes 2 and 4 the result is 3 for w = 0, 2 for w = 1 and 4 for w = -1.
template <class T>
void AnimationCurveTpl<T>::SmoothTangents(int32_t index, float w)
{
    const int32_t n = GetKeyCount();
    if (n <= 1 || index < 0 || index >= n)
        return;
    auto v = [&](int32_t i) { return Comp(m_Curve[i].value)[0]; };
    auto t = [&](int32_t i) { return m_Curve[i].time; };
    float slope;
    // The end keys divide by their one time difference; a zero difference gives slope 0.
    if (index == 0)
        slope = SafeDivide(v(1) - v(0), t(1) - t(0));
    else if (index == n - 1)
        slope = SafeDivide(v(n - 1) - v(n - 2), t(n - 1) - t(n - 2));
    else
        slope = SafeDivide(v(index) - v(index - 1), t(index) - t(index - 1)) * (1.0f + w) * 0.5f +
                SafeDivide(v(index + 1) - v(index), t(index + 1) - t(index)) * (1.0f - w) * 0.5f;
    Comp(m_Curve[index].inSlope)[0] = slope;
    Comp(m_Curve[index].outSlope)[0] = slope;
    InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::SmoothLoopTangents(int32_t index, float w)
{
    const int32_t n = GetKeyCount();
    if (n <= 1 || index < 0 || index >= n)
        return;
    // The last key is taken as a repeat of the first, so each end finds its missing neighbour next
    // to the other end: with 5 keys, key 0 uses key 3 and key 4 uses key 1.
    const int32_t prev = index == 0 ? n - 2 : index - 1;
    const int32_t next = index == n - 1 ? 1 : index + 1;
    Keyframe& key = m_Curve[index];
    const float dtPrev = key.time - m_Curve[prev].time;
    const float dtNext = m_Curve[next].time - key.time;
    for (int c = 0; c < kComponents<T>; ++c)
    {
        const float slope = SafeDivide(Comp(key.value)[c] - Comp(m_Curve[prev].value)[c], dtPrev) * (1.0f + w) * 0.5f +
                            SafeDivide(Comp(m_Curve[next].value)[c] - Comp(key.value)[c], dtNext) * (1.0f - w) * 0.5f;
        Comp(key.inSlope)[c] = slope;
        Comp(key.outSlope)[c] = slope;
    }
    InvalidateCache();
}

template <class T>
int32_t AnimationCurveTpl<T>::AddKeyAutoTangents(float time, float value)
{
    T v = Zero<T>();
    Comp(v)[0] = value;
    const int32_t index = AddKey(Keyframe(time, v));
    if (index < 0)
        return -1;
    // The neighbours' slopes depend on the new key, so they are recomputed too.
    if (index > 0)
        SmoothTangents(index - 1, 0.0f);
    SmoothTangents(index, 0.0f);
    if (index + 1 < GetKeyCount())
        SmoothTangents(index + 1, 0.0f);
    return index;
}

// Slopes are value over time and shrink as time stretches: factor 2 moves a key from 1 to 2 and
// turns slope 4 into 2. factor has to be positive, or the keys lose their sorted order.
template <class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    for (Keyframe& key : m_Curve)
    {
        key.time *= factor;
        for (int c = 0; c < kComponents<T>; ++c)
        {
            Comp(key.inSlope)[c] /= factor;
            Comp(key.outSlope)[c] /= factor;
        }
    }
    InvalidateCache();
}

// Builds a key at t with the curve's value and slope there. Outside the segment, beyond a small
// tolerance, it takes the nearer key's value with flat slopes.
template <class T>
typename AnimationCurveTpl<T>::Keyframe AnimationCurveTpl<T>::InterpolateKey(const Keyframe& lhs, const Keyframe& rhs,
                                                                           float t) const
{
    const float dx = rhs.time - lhs.time;
    const float s = dx != 0.0f ? (t - lhs.time) / dx : 0.0f;
    if (s < -0.00001f || s > 1.00001f)
    {
        Keyframe out(t, (s < 0.0f ? lhs : rhs).value);
        return out;
    }
    Keyframe out(t, Zero<T>());
    bool held[4];
    ApplyStepped(lhs.outSlope, rhs.inSlope, held);
    for (int c = 0; c < kComponents<T>; ++c)
    {
        const float p0 = Comp(lhs.value)[c], p1 = Comp(rhs.value)[c];
        const float m0 = dx * Comp(lhs.outSlope)[c], m1 = dx * Comp(rhs.inSlope)[c];
        float value = HermiteInterpolate(s, p0, m0, m1, p1);
        float slope = dx > 1.7453293e-7f ? HermiteDerivative(s, p0, m0, m1, p1) / dx : 5729578.0f;
        // Replaces what the infinite slopes made of both numbers. Infinite slopes on the new key
        // keep both halves of a split segment stepped.
        if (held[c])
        {
            slope = kCurveInfinity;
            value = p0;
        }
        Comp(out.value)[c] = value;
        Comp(out.inSlope)[c] = slope;
        Comp(out.outSlope)[c] = slope;
    }
    return out;
}

template <class T>
typename AnimationCurveTpl<T>::Keyframe AnimationCurveTpl<T>::SampleKeyAt(float t) const
{
    const int32_t i = FindSegmentIndex(t);
    if (i < 0)
        return m_Curve.empty() ? Keyframe() : Keyframe(t, (t <= m_Curve.front().time ? m_Curve.front() : m_Curve.back()).value);
    return InterpolateKey(m_Curve[i], m_Curve[i + 1], t);
}

template <class T>
int32_t AnimationCurveTpl<T>::FirstKeyAtOrAfterFrame(int32_t f, float r) const
{
    return KeyNearFrame(m_Curve, f, r, [f](int32_t frame) { return frame >= f; });
}

template <class T>
int32_t AnimationCurveTpl<T>::LastKeyAtOrBeforeFrame(int32_t f, float r) const
{
    return KeyNearFrame(m_Curve, f, r, [f](int32_t frame) { return frame <= f; });
}

// Cuts the curve to the given frames and moves start to time 0; on false the curve has been
// emptied. A border between two keys gets a sampled key. With keys at 0 and 2 s, rate 10 and
// frames 5 to 15, l is 1 and m is 0, so the result is two samples, taken at 0.5 and 1.5 s and
// moved to 0 and 1 s.
template <class T>
bool AnimationCurveTpl<T>::CropToFrames(int32_t start, int32_t end, float r)
{
    const int32_t n = GetKeyCount();
    auto clear = [&] {
        m_Curve.clear();
        InvalidateCache();
        return false;
    };
    if (n <= 1)
        return clear();
    auto frame = [&](int32_t i) { return RoundToInt(m_Curve[i].time * r); };
    const int32_t a = frame(0), b = frame(n - 1);
    // Limits the span to the frames the keys cover. A span wholly before the first key shrinks to
    // one frame, s == e, and clears the curve.
    const int32_t s = start < a ? a : std::min(start, b);
    const int32_t e = end < a ? a : std::min(end, b);
    if (s == e)
        return clear();
    const int32_t l = FirstKeyAtOrAfterFrame(s, r);
    const int32_t m = LastKeyAtOrBeforeFrame(e, r);
    if (l < 0 || m < 0)
        return clear();
    // The result is built aside because SampleKeyAt still reads the uncut m_Curve.
    KeyframeContainer cropped;
    cropped.reserve(static_cast<size_t>(std::max(m - l, 0)) + 3);
    if (frame(l) != s && l > 0)
        cropped.push_back(SampleKeyAt(static_cast<float>(s) / r));
    else
        cropped.push_back(m_Curve[l]);
    if (l < m)
        for (int32_t i = l + 1; i < m; ++i)
            cropped.push_back(m_Curve[i]);
    if (frame(m) != e)
        cropped.push_back(SampleKeyAt(static_cast<float>(e) / r));
    else
        cropped.push_back(m_Curve[m]);
    // Uses the start asked for, not the limited s, so a curve that begins late keeps its delay:
    // with the first key at frame 10 and a crop from 0, that key stays at frame 10.
    const float shift = static_cast<float>(start) / r;
    for (Keyframe& key : cropped)
        key.time -= shift;
    m_Curve.swap(cropped);
    InvalidateCache();
    return true;
}

// frames has to lie past the last key, because the code below takes the final index for the loop
// key. Smoothing waits until the key is inserted, since SmoothLoopTangents counts on the last key
// repeating the first.
template <class T>
void AnimationCurveTpl<T>::AppendLoopKey(int32_t frames, float r)
{
    if (GetKeyCount() < 2)
        return;
    Keyframe key(static_cast<float>(frames) / r, m_Curve[0].value);
    key.inSlope = key.outSlope = m_Curve[0].outSlope;
    AddKey(key);
    SmoothLoopTangents(0, 0.0f);
    SmoothLoopTangents(GetKeyCount() - 1, 0.0f);
}

// q and -q are the same rotation, but interpolating by component between opposite signs takes the
// long way round. A negative dot product with the key before therefore negates the last key: (0,
// 0, 0, 1) followed by (0, 0, 0, -1) gives -1, and the last becomes (0, 0, 0, 1). Its slopes are
// then computed again from the new sign.
template <class T>
void AnimationCurveTpl<T>::AlignLastRotation()
{
    const int32_t n = GetKeyCount();
    if (n <= 1)
        return;
    float dot = 0.0f;
    for (int c = 0; c < kComponents<T>; ++c)
        dot += Comp(m_Curve[n - 2].value)[c] * Comp(m_Curve[n - 1].value)[c];
    if (dot < 0.0f)
        for (int c = 0; c < kComponents<T>; ++c)
            Comp(m_Curve[n - 1].value)[c] = -Comp(m_Curve[n - 1].value)[c];
    SmoothLoopTangents(n - 1, 0.0f);
}

// The caches are dropped because m_Cache may cover times outside the keys, worked out under the
// old mode.
template <class T>
void AnimationCurveTpl<T>::SetPreInfinity(int32_t scriptMode)
{
    m_PreInfinity = StoreMode(scriptMode);
    InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::SetPostInfinity(int32_t scriptMode)
{
    m_PostInfinity = StoreMode(scriptMode);
    InvalidateCache();
}

template <class T>
int32_t AnimationCurveTpl<T>::GetPreInfinity() const
{
    return ScriptMode(m_PreInfinity);
}

template <class T>
int32_t AnimationCurveTpl<T>::GetPostInfinity() const
{
    return ScriptMode(m_PostInfinity);
}

// The member definitions live in this source file, so other code can link against a value type
// only if it is instantiated here.
template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template struct CurveCacheTpl<float>;
template struct CurveCacheTpl<Vector3f>;
template struct CurveCacheTpl<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
