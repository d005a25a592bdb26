/*
 * Packs a rotation curve's keys into bit-packed streams of times, rotations and slopes, and
 * expands them again. Compression cuts times to hundredths and stores the steps between them,
 * writes slopes once or twice per key, and copies the path and infinity modes unchanged.
 * Decompression runs CheckConsistency before it touches the destination, because the item counts
 * of the streams set the buffer sizes and indices it uses afterwards.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The x, y, z, w order must match LoadQuaternion and the slope lists built below, which spell the
// same order out by hand.
void StoreQuaternion(const Quaternionf& q, float* out)
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

Quaternionf LoadQuaternion(const float* in)
{
    Quaternionf q;
    q.x = in[0];
    q.y = in[1];
    q.z = in[2];
    q.w = in[3];
    return q;
}
} // namespace

void CompressedAnimationCurve::CompressQuaternionCurve(const QuaternionCurve& source)
{
    const auto& keys = source.curve.GetKeys();
    const size_t n = keys.size();

    // Times: codes relative to min(0, first time), stored as differences from the previous code.
    float origin = 0.0f;
    for (const auto& key : keys)
        origin = std::min(origin, key.time);
    std::vector<uint32_t> items(n);
    uint32_t previous = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const float scaled = (keys[i].time - origin) * 100.0f;
        // NaN gives 0; codes beyond 32 bits are held at the largest.
        uint32_t code = 0;
        // The bound is tested before the cast because converting a float of 2^32 or more to
        // uint32_t is undefined. The cast truncates, so 0.339 s becomes code 33 and expands to
        // 0.33 s.
        if (scaled >= 4294967296.0f)
            code = 0xFFFFFFFFu;
        else if (scaled > 0.0f)
            code = static_cast<uint32_t>(scaled);
        // Times 0, 0.5 and 1.25 give codes 0, 50 and 125, stored as 0, 50 and 75. A backward step
        // wraps to a large unsigned item, and the wrapping sum on expansion undoes it.
        items[i] = i == 0 ? code : code - previous;
        previous = code;
    }
    m_Times.PackInts(items.data(), n);

    std::vector<float> rotations(4 * n);
    for (size_t i = 0; i < n; ++i)
        StoreQuaternion(keys[i].value, &rotations[4 * i]);
    m_Values.PackQuats(rotations.data(), n);

    // In slopes of all keys come first; out slopes follow only when some key's two slopes differ.
    // The item count, 4 or 8 per key, is the only marker expansion has for this.
    bool sameSlopes = true;
    for (const auto& key : keys)
        if (!(key.inSlope == key.outSlope))
            sameSlopes = false;
    std::vector<float> slopes;
    slopes.reserve((sameSlopes ? 4 : 8) * n);
    for (const auto& key : keys)
        slopes.insert(slopes.end(), {key.inSlope.x, key.inSlope.y, key.inSlope.z, key.inSlope.w});
    if (!sameSlopes)
        for (const auto& key : keys)
            slopes.insert(slopes.end(), {key.outSlope.x, key.outSlope.y, key.outSlope.z, key.outSlope.w});
    m_Slopes.PackFloats(slopes.data(), 1, sizeof(float), slopes.size(), kSlopeBitSize, false);
    // The stored form keeps 6 bits per slope even when every slope is the same value: all codes 0.
    if (!(m_Slopes.m_Range > 0.0f))
    {
        m_Slopes.m_BitSize = kSlopeBitSize;
        m_Slopes.m_Data.assign(static_cast<size_t>(PackedByteCount(m_Slopes.m_NumItems, kSlopeBitSize)), 0);
    }

    m_PreInfinity = source.curve.GetPreInfinityInternal();
    m_PostInfinity = source.curve.GetPostInfinityInternal();
    m_Path = source.path;
}

bool CompressedAnimationCurve::CheckConsistency(std::string& problem) const
{
    if (!m_Times.CheckStored("m_Times", problem) || !m_Values.CheckStored("m_Values", problem) ||
        !m_Slopes.CheckStored("m_Slopes", problem))
        return false;
    // Held in 64 bits so that 4 * n and 8 * n cannot wrap and match a small slope count by
    // accident.
    const uint64_t n = m_Times.m_NumItems;
    if (m_Values.m_NumItems != n)
    {
        problem = FormatString("m_Times holds %u items but m_Values %u", m_Times.m_NumItems, m_Values.m_NumItems);
        return false;
    }
    if (m_Slopes.m_NumItems != 4 * n && m_Slopes.m_NumItems != 8 * n)
    {
        problem = FormatString("m_Slopes holds %u items; %llu keys need %llu or %llu", m_Slopes.m_NumItems,
                               static_cast<unsigned long long>(n), static_cast<unsigned long long>(4 * n),
                               static_cast<unsigned long long>(8 * n));
        return false;
    }
    return true;
}

bool CompressedAnimationCurve::DecompressQuaternionCurve(QuaternionCurve& destination, std::string& problem) const
{
    if (!CheckConsistency(problem))
        return false;
    const size_t n = m_Times.m_NumItems;
    auto& keys = destination.curve.GetKeysForWriting();
    keys.resize(n);

    std::vector<uint32_t> items(n);
    m_Times.UnpackInts(items.data());
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
    {
        sum += items[i];
        keys[i].time = static_cast<float>(static_cast<double>(sum) * 0.01);
    }

    std::vector<float> rotations(4 * n);
    m_Values.UnpackQuats(rotations.data());
    for (size_t i = 0; i < n; ++i)
        keys[i].value = LoadQuaternion(&rotations[4 * i]);

    std::vector<float> slopes(m_Slopes.m_NumItems);
    m_Slopes.UnpackFloats(slopes.data(), 1, sizeof(float));
    // With 3 keys and 24 slopes, key 1 reads its in slope at 4 and its out slope at 16; with 12
    // slopes both come from 4.
    const bool separate = m_Slopes.m_NumItems == 8 * n;
    for (size_t i = 0; i < n; ++i)
    {
        keys[i].inSlope = LoadQuaternion(&slopes[4 * i]);
        keys[i].outSlope = LoadQuaternion(&slopes[separate ? 4 * (n + i) : 4 * i]);
    }

    destination.curve.SetInfinityInternal(m_PreInfinity, m_PostInfinity);   // resets the caches
    destination.path = m_Path;
    return true;
}
