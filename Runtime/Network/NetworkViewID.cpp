/*
 * Turns a view ID into text for messages and into a compact bit form and back. The writer picks
 * the shortest form that holds the values, and leading flag bits tell the reader which one
 * follows. Reader and writer must agree on flag order, field widths and prefix before number, so a
 * change to one side needs the same change in the other. Any type other than scene is handled as
 * allocated, and its level prefix is not written.
 */
#include "Runtime/Network/NetworkViewID.h"

#include <cstdio>

#include "Platform/NetKit/BitStream.h"

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (m_Type == kSceneID)
        snprintf(text, sizeof(text), "SceneID: %lu Level Prefix: %lu", static_cast<unsigned long>(m_ID),
                 static_cast<unsigned long>(m_LevelPrefix));
    else
        snprintf(text, sizeof(text), "AllocatedID: %ld", static_cast<long>(static_cast<int32_t>(m_ID)));
    return text;
}

// The fields go right-aligned from the little-endian bytes of the value, as every n-bit field does.
bool NetworkViewID::WriteCompact(BitStream& stream) const
{
    if (m_Type == kSceneID)
    {
        // The 16-bit scene form: flags 0 and 0, 4 bits of prefix, 10 bits of number. Number 1000
        // with prefix 3 fits; number 1024 or prefix 16 falls through to the 32-bit form.
        if (m_ID < 1024 && m_LevelPrefix <= 15)
        {
            stream.WriteBit(false);
            stream.WriteBit(false);
            const uint8_t prefix = static_cast<uint8_t>(m_LevelPrefix);
            stream.WriteBits(&prefix, 4);
            const uint8_t id[2] = {static_cast<uint8_t>(m_ID), static_cast<uint8_t>(m_ID >> 8)};
            stream.WriteBits(id, 10);
            return true;
        }
        if (m_ID <= 16383 && m_LevelPrefix <= 32767)
        {
            stream.WriteBit(true);
            stream.WriteBit(false);
            stream.WriteBit(false);
            const uint8_t prefix[2] = {static_cast<uint8_t>(m_LevelPrefix), static_cast<uint8_t>(m_LevelPrefix >> 8)};
            stream.WriteBits(prefix, 15);
            const uint8_t id[2] = {static_cast<uint8_t>(m_ID), static_cast<uint8_t>(m_ID >> 8)};
            stream.WriteBits(id, 14);
            return true;
        }
        return false;
    }
    const uint8_t id[4] = {static_cast<uint8_t>(m_ID), static_cast<uint8_t>(m_ID >> 8), static_cast<uint8_t>(m_ID >> 16),
                           static_cast<uint8_t>(m_ID >> 24)};
    // Allocated numbers need no prefix, so 14 bits remain after the two flags: 16383 takes 16 bits
    // in all, 16384 takes 32.
    if (m_ID <= 16383)
    {
        stream.WriteBit(false);
        stream.WriteBit(true);
        stream.WriteBits(id, 14);
        return true;
    }
    if (m_ID <= 536870911)
    {
        stream.WriteBit(true);
        stream.WriteBit(false);
        stream.WriteBit(true);
        stream.WriteBits(id, 29);
        return true;
    }
    // Reached from 2^29 upwards. The range tests come before the first WriteBit, so the stream is
    // untouched here.
    return false;
}

namespace
{
uint32_t ReadField(BitStream& stream, size_t bits)
{
    // Zeroed because a narrow field fills only the low bytes. A 10-bit 1000 arrives as 0xE8, 0x03
    // and combines to 0x3E8. Callers check beforehand that enough bits are left.
    uint8_t bytes[4] = {0, 0, 0, 0};
    stream.ReadBits(bytes, bits);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24);
}
}

bool NetworkViewID::ReadCompact(BitStream& stream)
{
    *this = NetworkViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    const size_t start = stream.GetReadOffset();
    bool longForm = false, wide = false, allocated = false;
    stream.ReadBit(longForm);
    if (!longForm)
    {
        // Short forms: the type bit, then the fields (14 bits left, checked above).
        stream.ReadBit(allocated);
        if (allocated)
            *this = Allocated(ReadField(stream, 14));
        else
        {
            // The prefix is read in its own statement because it comes first on the wire, and C++
            // does not fix the order in which call arguments are evaluated.
            const uint32_t prefix = ReadField(stream, 4);
            *this = Scene(ReadField(stream, 10), prefix);
        }
        return true;
    }
    stream.ReadBit(wide);
    if (stream.GetNumberOfUnreadBits() < (wide ? 62u : 30u))
    {
        // Two flag bits are already consumed, so the position goes back and a failed read leaves
        // the stream where it was.
        stream.SetReadOffset(start);
        return false;
    }
    stream.ReadBit(allocated);
    if (wide)
    {
        // No writer makes this form; its bits are passed over so that the stream stays aligned.
        stream.IgnoreBits(61);
        m_Type = allocated ? kAllocatedID : kSceneID;
        return true;
    }
    if (allocated)
        *this = Allocated(ReadField(stream, 29));
    else
    {
        const uint32_t prefix = ReadField(stream, 15);
        *this = Scene(ReadField(stream, 14), prefix);
    }
    return true;
}
