#pragma once
// Bit-packed arrays in three forms: quantised floats (range and start), unsigned integers, and
// 32-bit quaternions. Item k takes the bits [k * bitSize, (k + 1) * bitSize) of the stream; stream
// bit i is bit i % 8 of byte i / 8; values are stored least significant bit first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Allocator/STLAllocator.h"

using PackedBytes = std::vector<uint8_t, STLAllocator<uint8_t, kMemGeometry>>;

// The byte count that numItems items of bitSize bits take, computed without overflow.
uint64_t PackedByteCount(uint64_t numItems, uint32_t bitSize);

class PackedBitVector
{
public:
    // Checks the stored counts before anything is unpacked: the data holds exactly the bytes the
    // items take and the bit size is at most 32. problem names the field.
    bool CheckStored(const char* field, std::string& problem) const;

    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    PackedBytes m_Data;
};

class PackedFloatVector : public PackedBitVector
{
public:
    // Packs chunkCount chunks of itemsPerChunk floats, the chunks chunkStride bytes apart.
    void PackFloats(const float* source, int itemsPerChunk, size_t chunkStride, size_t chunkCount, int bitSize,
                    bool adjustBitSize);
    // Unpacks chunkCount chunks (-1: all) starting at item startItem in the same shape.
    void UnpackFloats(float* destination, int itemsPerChunk, size_t chunkStride, size_t startItem = 0,
                      int64_t chunkCount = -1) const;

    float m_Range = 0.0f;
    float m_Start = 0.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "PackedBitVector"; }
};

class PackedIntVector : public PackedBitVector
{
public:
    template <class T>
    void PackInts(const T* values, size_t count);
    template <class T>
    void UnpackInts(T* destination) const;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "PackedBitVector"; }
};

class PackedQuatVector
{
public:
    // Quaternions as four floats x, y, z, w each.
    void PackQuats(const float* quaternions, size_t count);
    void UnpackQuats(float* destination) const;
    bool CheckStored(const char* field, std::string& problem) const;

    uint32_t m_NumItems = 0;
    PackedBytes m_Data;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "PackedBitVector"; }
};

template <class TransferFunction>
void PackedFloatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Range, "m_Range");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

template <class TransferFunction>
void PackedIntVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

template <class TransferFunction>
void PackedQuatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
}
