/*
 * Converts sample arrays between floats and the integer or float layouts picked by a format code.
 * Writing scales each float by the format's full range and passes it through one clamping helper;
 * reading multiplies by the reciprocal, so a stored minimum returns as -1. The functions keep no
 * state, and the caller must size both buffers for count samples.
 */
#include "Runtime/Audio/Utilities/Conversion.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstring>

namespace
{
// Truncates toward zero and saturates to [lowest, highest].
int64_t Saturate(double value, int64_t lowest, int64_t highest)
{
    if (!(value == value))
        return 0;   // NaN
    // The range tests come before the cast because converting an out-of-range double to an integer
    // is undefined.
    const double t = std::trunc(value);
    if (t <= static_cast<double>(lowest))
        return lowest;
    if (t >= static_cast<double>(highest))
        return highest;
    return static_cast<int64_t>(t);
}
} // namespace

int32_t AudioBytesPerSample(int32_t format)
{
    switch (format)
    {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 4;
    default: return 0;
    }
}

bool ArrayFromNormFloat(int32_t format, const float* src, size_t count, void* dst)
{
    auto* out = static_cast<uint8_t*>(dst);
    switch (format)
    {
    case 1:
        // 0.5 becomes 64, while 1.0 scales to 128 and is clamped to 127.
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(static_cast<int8_t>(Saturate(src[i] * 128.0, -128, 127)));
        return true;
    case 2:
        for (size_t i = 0; i < count; ++i)
        {
            const int16_t v = static_cast<int16_t>(Saturate(src[i] * 32768.0, -32768, 32767));
            // Copied bytewise, since the byte buffer need not be aligned for the sample type.
            std::memcpy(out + i * 2, &v, 2);
        }
        return true;
    case 4:
        for (size_t i = 0; i < count; ++i)
        {
            const int32_t v = static_cast<int32_t>(Saturate(src[i] * 2147483648.0, INT32_MIN, INT32_MAX));
            std::memcpy(out + i * 4, &v, 4);
        }
        return true;
    case 5:
        // Floats are copied bit for bit, so 1.5 stays 1.5 and NaN stays NaN.
        std::memcpy(out, src, count * 4);
        return true;
    default:
        return false;
    }
}

bool ArrayToNormFloat(int32_t format, const void* src, size_t count, float* dst)
{
    const auto* in = static_cast<const uint8_t*>(src);
    switch (format)
    {
    case 1:
        for (size_t i = 0; i < count; ++i)
            dst[i] = static_cast<float>(static_cast<int8_t>(in[i])) * 0.0078125f;
        return true;
    case 2:
        for (size_t i = 0; i < count; ++i)
        {
            int16_t v;
            std::memcpy(&v, in + i * 2, 2);
            dst[i] = static_cast<float>(v) * 0.000030517578f;
        }
        return true;
    case 3:
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t* p = in + i * 3;
            // The three little-endian bytes fill the top of the word, so the shift back down
            // extends the sign: 00 00 80 gives -8388608, which scales to -1.
            const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                                   (static_cast<uint32_t>(p[2]) << 24)) >> 8;
            dst[i] = static_cast<float>(v) * 1.1920929e-7f;
        }
        return true;
    case 4:
        for (size_t i = 0; i < count; ++i)
        {
            int32_t v;
            std::memcpy(&v, in + i * 4, 4);
            // A float holds 24 significant bits, so large values round: 2147483647 reads back as
            // 1.0.
            dst[i] = static_cast<float>(v) * 4.656613e-10f;
        }
        return true;
    case 5:
        std::memcpy(dst, in, count * 4);
        return true;
    default:
        ErrorString("Conversion from this format NOT supported");
        return false;
    }
}
