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
    const size_t bytes = (bits + 7) / 8;
    if (m_Data.size() < bytes)
        m_Data.resize(bytes, 0);
}

void BitStream::WriteBit(bool bit)
{
    Grow(m_BitsUsed + 1);
    uint8_t& byte = m_Data[m_BitsUsed >> 3];
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (m_BitsUsed & 7));
    byte = bit ? (byte | mask) : (byte & ~mask);
    ++m_BitsUsed;
}

void BitStream::WriteBits(const void* data, size_t bits)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    Grow(m_BitsUsed + bits);
    // Byte-aligned whole bytes go in one copy: the common case of ids, lengths and payloads.
    if ((m_BitsUsed & 7) == 0)
    {
        const size_t whole = bits / 8;
        memcpy(m_Data.data() + m_BitsUsed / 8, bytes, whole);
        m_BitsUsed += whole * 8;
        bytes += whole;
        bits -= whole * 8;
    }
    for (size_t index = 0; bits > 0; ++index)
    {
        const size_t count = bits >= 8 ? 8 : bits;
        const uint8_t value = bytes[index];
        for (size_t bit = count; bit-- > 0;)
            WriteBit((value >> bit) & 1);
        bits -= count;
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
    for (size_t offset = other.m_ReadOffset; offset < other.m_BitsUsed; ++offset)
        WriteBit(other.ReadBitAt(offset));
}

bool BitStream::ReadBit(bool& bit)
{
    if (m_ReadOffset >= m_BitsUsed)
        return false;
    bit = ReadBitAt(m_ReadOffset++);
    return true;
}

bool BitStream::ReadBits(void* out, size_t bits)
{
    if (GetNumberOfUnreadBits() < bits)
        return false;
    auto* bytes = static_cast<uint8_t*>(out);
    if ((m_ReadOffset & 7) == 0)
    {
        const size_t whole = bits / 8;
        memcpy(bytes, m_Data.data() + m_ReadOffset / 8, whole);
        m_ReadOffset += whole * 8;
        bytes += whole;
        bits -= whole * 8;
    }
    for (size_t index = 0; bits > 0; ++index)
    {
        const size_t count = bits >= 8 ? 8 : bits;
        uint8_t value = 0;
        for (size_t bit = 0; bit < count; ++bit)
            value = static_cast<uint8_t>((value << 1) | ReadBitAt(m_ReadOffset++));
        bytes[index] = value;
        bits -= count;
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
