#pragma once
// The engine's in-memory stream for the physics kit: cooking stores into it, the kit's mesh
// creation reads from it. It either wraps a buffer it does not own (all of it readable) or owns a
// growing one under the "File" label (readable up to what was written).

#include <cstddef>
#include <cstdint>

#include "Platform/PhysicsKit/PhysicsKit.h"

class MemoryStream : public PhysicsKitStream
{
public:
    // With a buffer: wraps it (not owned, capacity = size). Without: allocates size bytes and owns them.
    MemoryStream(uint8_t* buffer, size_t size);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Copies n bytes from the read position and advances it. A read past the readable bytes (the
    // written ones of an owned stream, the whole buffer of a wrapped one) copies nothing, zeroes
    // the destination, leaves the position and answers false.
    bool ReadBuffer(void* dest, size_t n) override;
    // Grows first when the data would reach the capacity: by 4096 bytes for stores of up to 4096
    // bytes, else by twice the store.
    void StoreBuffer(const void* source, size_t n) override;

    size_t GetReadPosition() const { return m_ReadPosition; }
    size_t GetWritePosition() const { return m_WritePosition; }
    size_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetBuffer() const { return m_Buffer; }
    bool OwnsBuffer() const { return m_OwnsBuffer; }

private:
    size_t Readable() const { return m_OwnsBuffer ? m_WritePosition : m_Capacity; }

    bool m_OwnsBuffer = false;
    size_t m_ReadPosition = 0;
    size_t m_WritePosition = 0;
    size_t m_Capacity = 0;
    uint8_t* m_Buffer = nullptr;
};
