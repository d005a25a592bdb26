#pragma once
// The network kit's bit stream: bits appended in order, the first bit of each byte its most
// significant; 16-, 32- and 64-bit values big-endian; n-bit fields written right-aligned from the
// value's bytes in memory order (the low byte first, the last partial byte's low bits). Reads past
// the end fail and leave the read position and the destination as they were.

#include <cstddef>
#include <cstdint>
#include <vector>

class BitStream
{
public:
    BitStream() = default;
    // A stream to read: a copy of the bytes, all their bits used.
    BitStream(const uint8_t* data, size_t length);

    void Reset();
    void ResetReadPointer() { m_ReadOffset = 0; }

    // --- Writing ---
    void WriteBit(bool bit)
    {
        if ((m_BitsUsed >> 3) >= m_Data.size())
            m_Data.push_back(0);
        // Bits past the used ones are zero: only a one needs writing.
        if (bit)
            m_Data[m_BitsUsed >> 3] |= static_cast<uint8_t>(0x80u >> (m_BitsUsed & 7));
        ++m_BitsUsed;
    }
    // The low `bits` bits of the bytes at data, right-aligned in the last partial byte.
    void WriteBits(const void* data, size_t bits);
    // Whole bytes, at the current bit position (no alignment).
    void WriteBytes(const void* data, size_t length) { WriteBits(data, length * 8); }
    void WriteUInt8(uint8_t value) { WriteBits(&value, 8); }
    void WriteUInt16(uint16_t value);
    void WriteUInt32(uint32_t value);
    void WriteInt32(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }
    void WriteUInt64(uint64_t value);
    void WriteFloat(float value);
    // The unread bits of another stream.
    void WriteUnreadBitsOf(const BitStream& other);
    void AlignWriteToByteBoundary() { m_BitsUsed = (m_BitsUsed + 7) & ~size_t(7); Grow(m_BitsUsed); }

    // --- Reading; each answers false and consumes nothing when too few bits are left ---
    bool ReadBit(bool& bit)
    {
        if (m_ReadOffset >= m_BitsUsed)
            return false;
        bit = ReadBitAt(m_ReadOffset++);
        return true;
    }
    bool ReadBits(void* out, size_t bits);
    bool ReadBytes(void* out, size_t length) { return ReadBits(out, length * 8); }
    bool ReadUInt8(uint8_t& value) { return ReadBits(&value, 8); }
    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value);
    bool ReadInt32(int32_t& value);
    bool ReadUInt64(uint64_t& value);
    bool ReadFloat(float& value);
    // Skips bits; false (nothing skipped) when fewer are left.
    bool IgnoreBits(size_t bits);

    // --- State ---
    size_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    size_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    size_t GetReadOffset() const { return m_ReadOffset; }
    void SetReadOffset(size_t bit) { m_ReadOffset = bit <= m_BitsUsed ? bit : m_BitsUsed; }
    size_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    const uint8_t* GetData() const { return m_Data.data(); }

private:
    void Grow(size_t bits);
    bool ReadBitAt(size_t offset) const { return (m_Data[offset >> 3] >> (7 - (offset & 7))) & 1; }

    std::vector<uint8_t> m_Data;
    size_t m_BitsUsed = 0;
    size_t m_ReadOffset = 0;
};
