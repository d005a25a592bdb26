#pragma once
// The engine's own messages inside the kit's packets: their ids, the timestamp prefix (27, then
// the sender's kit time in milliseconds as a big-endian 64-bit value, then the real id) and the
// 48-bit system address (the four address bytes complemented, then the big-endian port).

#include <cstddef>
#include <cstdint>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/NetKit.h"

enum NetworkMessageID : uint8_t
{
    kTimestampMessage = NETKIT_TIMESTAMP_MARKER,
    kStateUpdateMessage = 127,
    kInitialStateMessage = 128,
    kClientInitMessage = 129,
    kRemoveRPCsMessage = 130,
    kRequestClientInitMessage = 131,
    kProxyInitRequestMessage = 132,
    kProxyClientMessage = 133,
    kProxyServerMessage = 134,
    kProxyRelayedMessage = 135,
    kProxyRelayServiceMessage = 136,
    kMasterServerIdentifierMessage = 200,
    kMasterServerRedirectMessage = 201,
    kMasterServerTextMessage = 202,
    kConnectionTestRequestMessage = 253,
    kConnectionTestReplyMessage = 254,
};

constexpr int32_t kNetworkProtocolVersion = 1;

// The id a packet is dispatched under: its first byte, or byte 9 when the first is the timestamp
// marker and the packet is longer than 9 bytes. -1 for an empty packet.
int32_t DispatchIDOfPacket(const uint8_t* data, size_t length);

void WriteTimestamp(BitStream& stream, uint64_t milliseconds);
void WriteSystemAddress(BitStream& stream, const SystemAddress& address);
// False (address unassigned) when fewer than 48 bits are left.
bool ReadSystemAddress(BitStream& stream, SystemAddress& address);
