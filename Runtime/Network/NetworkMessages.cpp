/*
 * Writes and reads the engine's header fields at the front of a packet and picks the id for
 * dispatch.
 */
#include "Runtime/Network/NetworkMessages.h"

int32_t DispatchIDOfPacket(const uint8_t* data, size_t length)
{
    if (data == nullptr || length == 0)
        return -1;
    // The marker takes byte 0 and the time bytes 1 to 8, so a 9-byte packet has no real id and
    // yields the marker.
    if (data[0] == kTimestampMessage && length > 9)
        return data[9];
    return data[0];
}

void WriteTimestamp(BitStream& stream, uint64_t milliseconds)
{
    stream.WriteUInt8(kTimestampMessage);
    stream.WriteUInt64(milliseconds);
}

void WriteSystemAddress(BitStream& stream, const SystemAddress& address)
{
    for (uint8_t byte : address.ip)
        stream.WriteUInt8(static_cast<uint8_t>(~byte));
    stream.WriteUInt16(address.port);
}

bool ReadSystemAddress(BitStream& stream, SystemAddress& address)
{
    address = SystemAddress::Unassigned();
    if (stream.GetNumberOfUnreadBits() < 48)
        return false;
    for (uint8_t& byte : address.ip)
    {
        stream.ReadUInt8(byte);
        byte = static_cast<uint8_t>(~byte);
    }
    stream.ReadUInt16(address.port);
    return true;
}
