/*
 * Packs floats, integers and unit quaternions into tight bit streams and unpacks them again.
 * Packing picks a width or layout, zero-fills the byte buffer and pushes the values through a bit
 * writer; unpacking walks the same stream with a bit reader. The stream holds no markers, so both
 * sides must agree on the width and order of the fields. The reader has no bounds check, so stored
 * data needs the matching CheckStored to pass before it is unpacked.
 */
#include "Runtime/Filters/Mesh/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Utilities/Word.h"

namespace
{
// 2^bits - 1 for 0 to 32 bits, without shifting a 32-bit value by 32.
uint32_t MaxValue(uint32_t bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// Appends bit fields by OR-ing them into the bytes, so the buffer must be zero-filled and large
// enough beforehand.
class BitWriter
{
public:
    explicit BitWriter(uint8_t* data) : m_Data(data) {}
    void Write(uint32_t value, uint32_t bits)
    {
        uint32_t written = 0;
        while (written < bits)
        {
            // A field is cut at byte boundaries, low bits first: a 10-bit value starting at bit 3
            // puts 5 bits in this byte and 5 in the next.
            const uint32_t take = std::min(8 - m_Bit, bits - written);
            const uint32_t part = (value >> written) & ((1u << take) - 1u);
            m_Data[m_Byte] = static_cast<uint8_t>(m_Data[m_Byte] | (part << m_Bit));
            written += take;
            m_Bit += take;
            if (m_Bit == 8)
            {
                ++m_Byte;
                m_Bit = 0;
            }
        }
    }

private:
    uint8_t* m_Data;
    size_t m_Byte = 0;
    uint32_t m_Bit = 0;
};

class BitReader
{
public:
    BitReader(const uint8_t* data, uint64_t startBit) : m_Data(data), m_Byte(startBit / 8), m_Bit(startBit % 8) {}
    uint32_t Read(uint32_t bits)
    {
        uint32_t value = 0;
        uint32_t read = 0;
        while (read < bits)
        {
            const uint32_t take = std::min(8 - m_Bit, bits - read);
            const uint32_t part = (static_cast<uint32_t>(m_Data[m_Byte]) >> m_Bit) & ((1u << take) - 1u);
            value |= part << read;
            read += take;
            m_Bit += take;
            if (m_Bit == 8)
            {
                ++m_Byte;
                m_Bit = 0;
            }
        }
        return value;
    }

private:
    const uint8_t* m_Data;
    uint64_t m_Byte;
    uint32_t m_Bit;
};
}

uint64_t PackedByteCount(uint64_t numItems, uint32_t bitSize)
{
    // Adding 7 rounds up to whole bytes: 3 items of 10 bits are 30 bits, and 37 / 8 gives 4 bytes.
    return (numItems * bitSize + 7) / 8;
}

bool PackedBitVector::CheckStored(const char* field, std::string& problem) const
{
    if (m_BitSize > 32)
    {
        problem = FormatString("%s.m_BitSize: expected at most 32, found %u", field, m_BitSize);
        return false;
    }
    const uint64_t expected = PackedByteCount(m_NumItems, m_BitSize);
    // The exact match refuses surplus bytes as well as missing ones, and a width of 0 demands
    // empty data.
    if (expected != m_Data.size())
    {
        problem = FormatString("%s.m_Data: expected %llu bytes for %u items of %u bits, found %zu", field,
                               static_cast<unsigned long long>(expected), m_NumItems, m_BitSize, m_Data.size());
        return false;
    }
    return true;
}

void PackedFloatVector::PackFloats(const float* source, int itemsPerChunk, size_t chunkStride, size_t chunkCount,
                                   int bitSize, bool adjustBitSize)
{
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (size_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        const float* values = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(source) + chunk * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            smallest = std::min(smallest, values[i]);
            largest = std::max(largest, values[i]);
        }
    }
    const size_t items = static_cast<size_t>(itemsPerChunk) * chunkCount;
    if (items == 0)
    {
        smallest = 0.0f;
        largest = 0.0f;
    }
    m_Range = largest - smallest;
    m_Start = smallest;
    // A constant channel (range 0) needs no bits: every item unpacks to m_Start.
    if (!(m_Range > 0.0f))
        bitSize = 0;
    else if (adjustBitSize)
        bitSize += static_cast<int>(std::ceil(std::log2(m_Range)));
    // With adjustBitSize the width follows the range so that the step stays about equal: a request
    // of 10 bits becomes 12 for a range of 4 and 8 for a range of 0.25. The clamp keeps the result
    // within what the writer and MaxValue handle.
    bitSize = std::clamp(bitSize, 0, 32);
    m_BitSize = static_cast<uint8_t>(bitSize);
    m_NumItems = static_cast<uint32_t>(items);
    m_Data.assign(static_cast<size_t>(PackedByteCount(items, m_BitSize)), 0);
    if (m_BitSize == 0)
        return;
    const float scale = 1.0f / m_Range;
    const double maxValue = static_cast<double>(MaxValue(m_BitSize));
    BitWriter writer(m_Data.data());
    for (size_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        const float* values = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(source) + chunk * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            float x = (values[i] - m_Start) * scale;
            x = std::clamp(x, 0.0f, 1.0f);
            // The product is single precision; at 25 bits and more it can round above 2^bits - 1,
            // which is clamped before the conversion (a 32-bit item would overflow it).
            const double product = static_cast<double>(x * static_cast<float>(maxValue));
            // The conversion drops the fraction. With 2 bits over 0 to 1, 0.5 becomes 1.5, is
            // stored as 1 and unpacks as about 1/3.
            const uint32_t q = static_cast<uint32_t>(std::min(product, maxValue));
            writer.Write(q, m_BitSize);
        }
    }
}

void PackedFloatVector::UnpackFloats(float* destination, int itemsPerChunk, size_t chunkStride, size_t startItem,
                                     int64_t chunkCount) const
{
    if (itemsPerChunk <= 0)
        return;
    size_t chunks = chunkCount < 0 ? m_NumItems / static_cast<uint32_t>(itemsPerChunk) : static_cast<size_t>(chunkCount);
    // Never read past the stored items, whatever the caller asks for.
    if (startItem > m_NumItems)
        return;
    // Items that do not fill a chunk are left out: with 10 items, 3 per chunk and startItem 4, the
    // 6 left give 2 chunks. The test above keeps the subtraction from wrapping around.
    chunks = std::min(chunks, (m_NumItems - startItem) / static_cast<size_t>(itemsPerChunk));
    const double maxValue = static_cast<double>(MaxValue(m_BitSize));
    const float scale = m_Range != 0.0f ? 1.0f / m_Range : 0.0f;
    const float divisor = static_cast<float>(maxValue) * scale;
    BitReader reader(m_Data.data(), static_cast<uint64_t>(startItem) * m_BitSize);
    for (size_t chunk = 0; chunk < chunks; ++chunk)
    {
        float* values = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(destination) + chunk * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            // Either condition means a constant channel. Nothing is read, and the division by zero
            // below is avoided.
            if (m_BitSize == 0 || divisor == 0.0f)
            {
                values[i] = m_Start;
                continue;
            }
            const uint32_t q = reader.Read(m_BitSize);
            values[i] = static_cast<float>(q) / divisor + m_Start;
        }
    }
}

// The width is the smallest that holds the largest value: 5 needs 3 bits, 256 needs 9, and all
// zeros need none and leave m_Data empty. Negative input is compared as unsigned, so a single -1
// makes each item take 32 bits.
template <class T>
void PackedIntVector::PackInts(const T* values, size_t count)
{
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, static_cast<uint32_t>(values[i]));
    uint32_t bits = 0;
    while (bits < 32 && largest >= (1u << bits))
        ++bits;
    m_NumItems = static_cast<uint32_t>(count);
    m_BitSize = static_cast<uint8_t>(bits);
    m_Data.assign(static_cast<size_t>(PackedByteCount(count, bits)), 0);
    if (bits == 0)
        return;
    BitWriter writer(m_Data.data());
    for (size_t i = 0; i < count; ++i)
        writer.Write(static_cast<uint32_t>(values[i]), bits);
}

// The destination must have room for m_NumItems values. A zero width yields zeros without touching
// the stream, and a 32-bit item cast back to int32_t regains its sign.
template <class T>
void PackedIntVector::UnpackInts(T* destination) const
{
    BitReader reader(m_Data.data(), 0);
    for (uint32_t i = 0; i < m_NumItems; ++i)
        destination[i] = static_cast<T>(m_BitSize == 0 ? 0u : reader.Read(m_BitSize));
}

// The template bodies are in this source file, so other sources can link only against the types
// instantiated here.
template void PackedIntVector::PackInts<uint32_t>(const uint32_t*, size_t);
template void PackedIntVector::PackInts<int32_t>(const int32_t*, size_t);
template void PackedIntVector::PackInts<uint16_t>(const uint16_t*, size_t);
template void PackedIntVector::UnpackInts<uint32_t>(uint32_t*) const;
template void PackedIntVector::UnpackInts<int32_t>(int32_t*) const;
template void PackedIntVector::UnpackInts<uint16_t>(uint16_t*) const;

// Stores 3 flag bits and three components in 9 + 10 + 10 bits, 32 in all, so each quaternion fills
// 4 bytes. The component of largest magnitude is left out and only its index and sign are kept;
// the input must have unit length for it to be recovered.
void PackedQuatVector::PackQuats(const float* quaternions, size_t count)
{
    m_NumItems = static_cast<uint32_t>(count);
    m_Data.assign(count * 4, 0);
    BitWriter writer(m_Data.data());
    for (size_t k = 0; k < count; ++k)
    {
        const float* q = quaternions + 4 * k;
        uint32_t largest = 0;
        for (uint32_t j = 1; j < 4; ++j)
            if (std::fabs(q[j]) > std::fabs(q[largest]))
                largest = j;
        const uint32_t flags = largest | (q[largest] < 0.0f ? 4u : 0u);
        writer.Write(flags, 3);
        for (uint32_t j = 0; j < 4; ++j)
        {
            if (j == largest)
                continue;
            const uint32_t bits = j == ((largest + 1) % 4) ? 9u : 10u;
            // Maps -1 to 1 onto 0 to 1. A component of 0 in 9 bits becomes 255.5, is stored as 255
            // and unpacks as about -0.002.
            const float x = std::clamp((q[j] + 1.0f) * 0.5f, 0.0f, 1.0f);
            writer.Write(static_cast<uint32_t>(x * static_cast<float>(MaxValue(bits))), bits);
        }
    }
}

// Rebuilds the omitted component as the square root of 1 minus the other squares, with the sign
// taken from bit 2 of the flags.
void PackedQuatVector::UnpackQuats(float* destination) const
{
    BitReader reader(m_Data.data(), 0);
    for (uint32_t k = 0; k < m_NumItems; ++k)
    {
        float* q = destination + 4 * k;
        const uint32_t flags = reader.Read(3);
        const uint32_t largest = flags & 3u;
        double sum = 0.0;
        for (uint32_t j = 0; j < 4; ++j)
        {
            if (j == largest)
                continue;
            const uint32_t bits = j == ((largest + 1) % 4) ? 9u : 10u;
            const double c = static_cast<double>(reader.Read(bits)) / (static_cast<double>(MaxValue(bits)) * 0.5) - 1.0;
            q[j] = static_cast<float>(c);
            sum += static_cast<double>(q[j]) * q[j];
        }
        // Rounding can push the sum above 1, hence the floor of 0 before the square root.
        const double rest = 1.0 - sum;
        q[largest] = static_cast<float>(std::sqrt(rest > 0.0 ? rest : 0.0));
        if ((flags & 4u) != 0)
            q[largest] = -q[largest];
    }
}

bool PackedQuatVector::CheckStored(const char* field, std::string& problem) const
{
    // Widened before multiplying, as a 32-bit product would wrap from 2^30 quaternions on.
    if (static_cast<uint64_t>(m_NumItems) * 4 != m_Data.size())
    {
        problem = FormatString("%s.m_Data: expected %llu bytes for %u quaternions, found %zu", field,
                               static_cast<unsigned long long>(m_NumItems) * 4, m_NumItems, m_Data.size());
        return false;
    }
    return true;
}
