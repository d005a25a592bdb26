#pragma once
// The name of a network view on the wire: level prefix, number and type (1 scene ID, 0 allocated
// ID). All parts 0 is the unassigned ID. The compact wire form takes 16 or 32 bits by the case
// (WriteCompact); the serialized form stores the number and the type, not the prefix.

#include <cstdint>
#include <string>

#include "Runtime/Serialize/SerializeUtility.h"

class BitStream;

struct NetworkViewID
{
    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = 0;

    enum : uint32_t
    {
        kAllocatedID = 0,
        kSceneID = 1,
    };

    static NetworkViewID Scene(uint32_t id, uint32_t levelPrefix = 0) { return {levelPrefix, id, kSceneID}; }
    static NetworkViewID Allocated(uint32_t id) { return {0, id, kAllocatedID}; }

    bool IsUnassigned() const { return m_LevelPrefix == 0 && m_ID == 0 && m_Type == 0; }
    bool IsSceneID() const { return m_Type == kSceneID; }
    bool operator==(const NetworkViewID& other) const
    {
        return m_LevelPrefix == other.m_LevelPrefix && m_ID == other.m_ID && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    // "SceneID: %lu Level Prefix: %lu" or "AllocatedID: %ld".
    std::string ToString() const;

    // The compact form; false (nothing written) for an ID too large for every form.
    bool WriteCompact(BitStream& stream) const;
    // False with the zero ID when the bits run short. A 64-bit form's 62 bits are consumed, so the
    // next field is read where its sender wrote it, and it yields the zero ID of its type.
    bool ReadCompact(BitStream& stream);

    ZENTRO_DECLARE_TRANSFER_STRUCT(NetworkViewID)
};

template <class TransferFunction>
void NetworkViewID::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(m_ID, "m_ID", "UInt32");
    transfer.TransferWithTypeString(m_Type, "m_Type", "UInt32");
}
