/*
 * Appends and extracts bit fields at arbitrary bit positions by shifting each byte across two
 * neighbouring stream bytes. The wider integers and floats are first laid out as big-endian bytes
 * and then pass through WriteBits and ReadBits, so the shifting lives in those two. Writing moves
 * m_BitsUsed and reading moves m_ReadOffset, so a stream can be read while it still grows. Fields
 * carry no type or width, so a reader must ask for the same widths in the same order as the writer
 * used.
 */
#include "Platform/NetKit/BitStream.h"

#include <cstring>

BitStream::BitStream(const uint8_t* data, size_t length) : m_Data(data, data + length), m_BitsUsed(length * 8) {}

void BitStream::Reset()
{
    m_Data.clear();
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

void BitStream::Grow(size_t bits)
{
    // Rounds up to whole bytes: 9 bits need 2. New bytes start as zero, which the or-ing in
    // WriteBits relies on.
    const size_t bytes = (bits + 7) / 8;
    if (m_Data.size() < bytes)
        m_Data.resize(bytes, 0);
}

void BitStream::WriteBits(const void* data, size_t bits)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    Grow(m_BitsUsed + bits);
    const size_t offset = m_BitsUsed & 7;
    uint8_t* out = m_Data.data() + (m_BitsUsed >> 3);
    const size_t whole = bits / 8;
    const size_t rest = bits & 7;
    m_BitsUsed += bits;
    // Bits past the used ones are always zero (the stream only grows, a reset empties it), so the
    // new bits are or-ed in.
    if (offset == 0)
    {
        memcpy(out, bytes, whole);
        if (rest != 0)
            out[whole] = static_cast<uint8_t>(bytes[whole] << (8 - rest));
        return;
    }
    // Each source byte straddles two stream bytes: at offset 3 its top 5 bits fill the current
    // byte and its low 3 bits open the next one. The next byte can be assigned because nothing has
    // been written to it yet.
    for (size_t i = 0; i < whole; ++i)
    {
        out[i] |= static_cast<uint8_t>(bytes[i] >> offset);
        out[i + 1] = static_cast<uint8_t>(bytes[i] << (8 - offset));
    }
    if (rest != 0)
    {
        // The last byte's low bits, moved to the top: most significant first.
        const uint8_t top = static_cast<uint8_t>(bytes[whole] << (8 - rest));
        out[whole] |= static_cast<uint8_t>(top >> offset);
        // Spills over only when the partial bits do not fit: at offset 6, 5 bits put 2 here and 3
        // in the next byte.
        if (offset + rest > 8)
            out[whole + 1] = static_cast<uint8_t>(top << (8 - offset));
    }
}

void BitStream::WriteUInt16(uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    WriteBits(bytes, 16);
}

void BitStream::WriteUInt32(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    WriteBits(bytes, 32);
}

void BitStream::WriteUInt64(uint64_t value)
{
    WriteUInt32(static_cast<uint32_t>(value >> 32));
    WriteUInt32(static_cast<uint32_t>(value));
}

void BitStream::WriteFloat(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    WriteUInt32(bits);
}

void BitStream::WriteUnreadBitsOf(const BitStream& other)
{
    // Goes bit by bit because the two streams may stand at different bit offsets; the other
    // stream's read position stays where it is.
    for (size_t offset = other.m_ReadOffset; offset < other.m_BitsUsed; ++offset)
        WriteBit(other.ReadBitAt(offset));
}

bool BitStream::ReadBits(void* out, size_t bits)
{
    if (GetNumberOfUnreadBits() < bits)
        return false;
    auto* bytes = static_cast<uint8_t*>(out);
    const size_t offset = m_ReadOffset & 7;
    const uint8_t* in = m_Data.data() + (m_ReadOffset >> 3);
    const size_t whole = bits / 8;
    const size_t rest = bits & 7;
    m_ReadOffset += bits;
    if (offset == 0)
        memcpy(bytes, in, whole);
    else
        for (size_t i = 0; i < whole; ++i)
            bytes[i] = static_cast<uint8_t>((in[i] << offset) | (in[i + 1] >> (8 - offset)));
    if (rest != 0)
    {
        unsigned top = static_cast<uint8_t>(in[whole] << offset);
        // The next byte is touched only if the field reaches into it, so a field ending at the
        // last used bit does not read past the vector.
        if (offset + rest > 8)
            top |= in[whole + 1] >> (8 - offset);
        // Stored right-aligned, as it was written.
        bytes[whole] = static_cast<uint8_t>((top & 0xFF) >> (8 - rest));
    }
    return true;
}

bool BitStream::ReadUInt16(uint16_t& value)
{
    uint8_t bytes[2];
    if (!ReadBits(bytes, 16))
        return false;
    value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

bool BitStream::ReadUInt32(uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadBits(bytes, 32))
        return false;
    value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    return true;
}

bool BitStream::ReadInt32(int32_t& value)
{
    uint32_t bits;
    if (!ReadUInt32(bits))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool BitStream::ReadUInt64(uint64_t& value)
{
    // Checked for both halves at once, so that a failure cannot consume the high half alone.
    if (GetNumberOfUnreadBits() < 64)
        return false;
    uint32_t high = 0, low = 0;
    ReadUInt32(high);
    ReadUInt32(low);
    value = (uint64_t(high) << 32) | low;
    return true;
}

bool BitStream::ReadFloat(float& value)
{
    uint32_t bits;
    if (!ReadUInt32(bits))
        return false;
    memcpy(&value, &bits, sizeof(value));
    return true;
}

bool BitStream::IgnoreBits(size_t bits)
{
    if (GetNumberOfUnreadBits() < bits)
        return false;
    m_ReadOffset += bits;
    return true;
}
