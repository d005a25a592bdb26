#pragma once
// Turns component state into bits and back. In delta mode (a new-state array is given) each value
// is written only when it differs from the previous state, behind one change bit, and the values
// as they end up are appended to the new state, the reference of the next pass; without delta
// every value is written in full. Reading mirrors writing; a failed read clears the ok flag and
// leaves the value as it was; the component serializers apply a read state only when it read
// completely.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Network/NetworkViewID.h"

class BitStream;

class StatePacker
{
public:
    // previous may be null (size 0); newState null means no delta.
    StatePacker(BitStream& stream, const uint8_t* previous, size_t previousSize, std::vector<uint8_t>* newState,
                bool reading);

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float threshold);
    void Serialize(Vector3f& value, float threshold);
    void Serialize(Quaternionf& value, float threshold);
    void Serialize(NetworkViewID& value);
    // A byte block of `length` bytes (the length travels separately). In delta mode the state keeps
    // the 32-bit length and the bytes, and the block counts as changed unless both are equal.
    void Serialize(uint8_t* data, uint32_t length);

    bool IsReading() const { return m_Reading; }
    bool IsDelta() const { return m_NewState != nullptr; }
    bool HasChanged() const { return m_Changed; }
    bool IsOk() const { return m_Ok; }
    BitStream& GetStream() { return m_Stream; }

private:
    // The next `size` previous-state bytes, zeros where the previous state ends.
    void TakePrevious(void* out, size_t size);
    void Append(const void* data, size_t size);
    // The change bit of a delta read; false (ok cleared) when it is missing.
    bool ReadChangeBit(bool& changed);

    BitStream& m_Stream;
    const uint8_t* m_Previous;
    size_t m_PreviousSize;
    size_t m_ReadPosition = 0;
    std::vector<uint8_t>* m_NewState;
    bool m_Reading;
    bool m_Changed = false;
    bool m_Ok = true;
};

class Transform;
class Rigidbody;
class Animation;

// The serializers of the observed components; each answers the packer's changed flag.
bool SerializeTransformState(Transform& transform, StatePacker& packer);
bool SerializeRigidbodyState(Rigidbody& body, StatePacker& packer);
bool SerializeAnimationState(Animation& animation, StatePacker& packer);
