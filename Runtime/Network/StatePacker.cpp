/*
 * Runs component values through the same Serialize calls for reading and writing, so one routine
 * serves both directions. In delta mode a call takes the value's old bytes from the previous
 * state, finds out whether the value changed, and appends what it ended with to the new state.
 * m_ReadPosition walks the previous state as the appends build the new one, so the kinds and order
 * of the calls are the layout, and both ends must make the same calls. The component serializers
 * at the end pack local copies and write them back only after a good read.
 */
#include "Runtime/Network/StatePacker.h"

#include <cmath>
#include <cstring>

#include "Platform/NetKit/BitStream.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"

namespace
{
// Three fields of 4 bytes. The state keeps this fixed form, while the stream carries the ID
// through WriteCompact and ReadCompact.
constexpr size_t kViewIDStateSize = 12;

bool ReadFull(BitStream& stream, uint8_t& value) { return stream.ReadUInt8(value); }
bool ReadFull(BitStream& stream, int32_t& value) { return stream.ReadInt32(value); }
bool ReadFull(BitStream& stream, float& value) { return stream.ReadFloat(value); }
bool ReadFull(BitStream& stream, NetworkViewID& value)
{
    // Reads into a local so that a failed read leaves the caller's ID untouched.
    NetworkViewID read;
    if (!read.ReadCompact(stream))
        return false;
    value = read;
    return true;
}
void WriteFull(BitStream& stream, uint8_t value) { stream.WriteUInt8(value); }
void WriteFull(BitStream& stream, int32_t value) { stream.WriteInt32(value); }
void WriteFull(BitStream& stream, float value) { stream.WriteFloat(value); }
void WriteFull(BitStream& stream, const NetworkViewID& value) { value.WriteCompact(stream); }

void ToState(const NetworkViewID& id, uint8_t (&bytes)[kViewIDStateSize])
{
    memcpy(bytes, &id.m_LevelPrefix, 4);
    memcpy(bytes + 4, &id.m_ID, 4);
    memcpy(bytes + 8, &id.m_Type, 4);
}
NetworkViewID FromState(const uint8_t (&bytes)[kViewIDStateSize])
{
    NetworkViewID id;
    memcpy(&id.m_LevelPrefix, bytes, 4);
    memcpy(&id.m_ID, bytes + 4, 4);
    memcpy(&id.m_Type, bytes + 8, 4);
    return id;
}
}

StatePacker::StatePacker(BitStream& stream, const uint8_t* previous, size_t previousSize, std::vector<uint8_t>* newState,
                         bool reading)
    : m_Stream(stream), m_Previous(previous), m_PreviousSize(previous != nullptr ? previousSize : 0),
      m_NewState(newState), m_Reading(reading)
{
}

// The position moves on even when the previous state is too short, so the values after it read as
// zeros too. With 10 bytes stored and 8 taken, a 4-byte value would end at 12, so it comes back as
// zero and not as the 2 bytes left. Without a previous state a number is compared with zero, so a
// first value of 0 is not sent.
void StatePacker::TakePrevious(void* out, size_t size)
{
    memset(out, 0, size);
    if (m_ReadPosition + size <= m_PreviousSize)
        memcpy(out, m_Previous + m_ReadPosition, size);
    m_ReadPosition += size;
}

// Needs delta mode: m_NewState is null otherwise, so callers test IsDelta first.
void StatePacker::Append(const void* data, size_t size)
{
    const size_t at = m_NewState->size();
    m_NewState->resize(at + size);
    memcpy(m_NewState->data() + at, data, size);
}

bool StatePacker::ReadChangeBit(bool& changed)
{
    if (m_Stream.ReadBit(changed))
        return true;
    m_Ok = false;
    return false;
}

// A bool has no change bit, which would cost as much as the value itself. The previous byte only
// decides whether m_Changed is set.
void StatePacker::Serialize(bool& value)
{
    if (!IsDelta())
    {
        // The read stands before "&& m_Ok" so that it still runs, and the stream moves on, after
        // an earlier failure.
        if (m_Reading)
            m_Ok = m_Stream.ReadBit(value) && m_Ok;
        else
        {
            m_Stream.WriteBit(value);
            m_Changed = true;
        }
        return;
    }
    uint8_t previous = 0;
    TakePrevious(&previous, 1);
    if (m_Reading)
        m_Ok = m_Stream.ReadBit(value) && m_Ok;
    else
    {
        m_Stream.WriteBit(value);
        if ((previous != 0) != value)
            m_Changed = true;
    }
    const uint8_t stored = value ? 1 : 0;
    Append(&stored, 1);
}

namespace
{
// The one rule for every kind but bool and byte blocks; `differs` compares with the previous value.
template <class T, class Differs>
void SerializeValue(BitStream& stream, T& value, const T& previous, bool delta, bool reading, bool& changed, bool& ok,
                    Differs differs)
{
    if (!delta)
    {
        if (reading)
            ok = ReadFull(stream, value) && ok;
        else
        {
            WriteFull(stream, value);
            changed = true;
        }
        return;
    }
    if (reading)
    {
        bool changeBit = false;
        if (!stream.ReadBit(changeBit))
        {
            // With no change bit to go by, the previous value stands in; the cleared ok flag keeps
            // the component serializers from applying it.
            ok = false;
            value = previous;
            return;
        }
        if (changeBit)
            ok = ReadFull(stream, value) && ok;
        else
            value = previous;
        return;
    }
    if (differs(value, previous))
    {
        stream.WriteBit(true);
        WriteFull(stream, value);
        changed = true;
    }
    else
    {
        stream.WriteBit(false);
        // Falling back to the previous value keeps the new state at what was last sent, so slow
        // drift adds up until it is sent. With a threshold of 0.01 and 1.000 sent, 1.006 stays
        // behind and 1.000 is stored; a later 1.012 differs by 0.012 and goes out.
        value = previous;
    }
}
}

// The overloads built on SerializeValue share this order: take the previous bytes, let
// SerializeValue settle the value, then append it. Appending earlier would store the value from
// before a read or a fallback.
void StatePacker::Serialize(uint8_t& value)
{
    uint8_t previous = 0;
    if (IsDelta())
        TakePrevious(&previous, 1);
    SerializeValue(m_Stream, value, previous, IsDelta(), m_Reading, m_Changed, m_Ok,
                   [](uint8_t a, uint8_t b) { return a != b; });
    if (IsDelta())
        Append(&value, 1);
}

void StatePacker::Serialize(int32_t& value)
{
    int32_t previous = 0;
    if (IsDelta())
        TakePrevious(&previous, 4);
    SerializeValue(m_Stream, value, previous, IsDelta(), m_Reading, m_Changed, m_Ok,
                   [](int32_t a, int32_t b) { return a != b; });
    if (IsDelta())
        Append(&value, 4);
}

// The threshold matters only when writing a delta. With a threshold of 0 even equal values are
// sent, as 0 < 0 is false; so are two equal infinities, whose difference is NaN.
void StatePacker::Serialize(float& value, float threshold)
{
    float previous = 0.0f;
    if (IsDelta())
        TakePrevious(&previous, 4);
    // Not "less than the threshold" counts as different, so a NaN on either side is sent.
    SerializeValue(m_Stream, value, previous, IsDelta(), m_Reading, m_Changed, m_Ok,
                   [threshold](float a, float b) { return !(std::fabs(a - b) < threshold); });
    if (IsDelta())
        Append(&value, 4);
}

// Each component has its own change bit, so in delta mode a move along x alone costs three bits
// and one float.
void StatePacker::Serialize(Vector3f& value, float threshold)
{
    Serialize(value.x, threshold);
    Serialize(value.y, threshold);
    Serialize(value.z, threshold);
}

void StatePacker::Serialize(Quaternionf& value, float threshold)
{
    Serialize(value.x, threshold);
    Serialize(value.y, threshold);
    Serialize(value.z, threshold);
    Serialize(value.w, threshold);
}

void StatePacker::Serialize(NetworkViewID& value)
{
    NetworkViewID previous;
    if (IsDelta())
    {
        uint8_t bytes[kViewIDStateSize];
        TakePrevious(bytes, kViewIDStateSize);
        previous = FromState(bytes);
    }
    SerializeValue(m_Stream, value, previous, IsDelta(), m_Reading, m_Changed, m_Ok,
                   [](const NetworkViewID& a, const NetworkViewID& b) { return a != b; });
    if (IsDelta())
    {
        uint8_t bytes[kViewIDStateSize];
        ToState(value, bytes);
        Append(bytes, kViewIDStateSize);
    }
}

void StatePacker::Serialize(uint8_t* data, uint32_t length)
{
    if (!IsDelta())
    {
        if (m_Reading)
            m_Ok = m_Stream.ReadBytes(data, length) && m_Ok;
        else
        {
            m_Stream.WriteBytes(data, length);
            m_Changed = true;
        }
        return;
    }
    uint32_t previousLength = 0;
    TakePrevious(&previousLength, 4);
    const size_t previousStart = m_ReadPosition;
    // A stored length that runs past the end, say 50 with 20 bytes left, makes the previous block
    // unusable, and the position goes to the end so that later values read as zeros. Without a
    // previous state even a block of length 0 counts as changed, because the 4 length bytes
    // already lie past the end.
    const bool previousFits = previousStart + previousLength <= m_PreviousSize;
    const uint8_t* previous = previousFits ? m_Previous + previousStart : nullptr;
    m_ReadPosition = previousFits ? previousStart + previousLength : m_PreviousSize;
    if (m_Reading)
    {
        bool changeBit = false;
        if (!ReadChangeBit(changeBit))
            return;
        // A block marked unchanged with no previous block of the same length to copy becomes
        // zeros.
        if (changeBit)
            m_Ok = m_Stream.ReadBytes(data, length) && m_Ok;
        else if (previous != nullptr && previousLength == length)
            memcpy(data, previous, length);
        else
            memset(data, 0, length);
    }
    else
    {
        const bool same = previous != nullptr && previousLength == length && memcmp(previous, data, length) == 0;
        m_Stream.WriteBit(!same);
        if (!same)
        {
            m_Stream.WriteBytes(data, length);
            m_Changed = true;
        }
    }
    // The length goes in front of the bytes because the next pass takes it first to find where the
    // block ends.
    Append(&length, 4);
    Append(data, length);
}

// --- The observed components ---------------------------------------------------------------------

bool SerializeTransformState(Transform& transform, StatePacker& packer)
{
    // Packing may replace a value with the previous one; working on locals keeps that out of the
    // transform when writing.
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, 0.00001f);
    packer.Serialize(rotation, 0.0001f);
    packer.Serialize(scale, 0.00001f);
    // A short or garbled state is not applied: only a complete read reaches the component.
    if (packer.IsReading() && packer.IsOk())
        transform.SetLocalTRS(position, rotation, scale);
    // Only writing sets the flag, so a read pass does not turn it on.
    return packer.HasChanged();
}

bool SerializeRigidbodyState(Rigidbody& body, StatePacker& packer)
{
    // Thirteen floats in a fixed order (3 + 4 + 3 + 3), which make 52 bytes of state in delta
    // mode.
    Vector3f position = body.GetPosition();
    Quaternionf rotation = body.GetRotation();
    Vector3f velocity = body.GetVelocity();
    Vector3f angularVelocity = body.GetAngularVelocity();
    packer.Serialize(position, 0.00001f);
    packer.Serialize(rotation, 0.0001f);
    packer.Serialize(velocity, 0.00001f);
    packer.Serialize(angularVelocity, 0.00001f);
    if (packer.IsReading() && packer.IsOk())
    {
        body.SetPosition(position);
        body.SetRotation(rotation);
        body.SetVelocity(velocity);
        body.SetAngularVelocity(angularVelocity);
    }
    return packer.HasChanged();
}

bool SerializeAnimationState(Animation& animation, StatePacker& packer)
{
    // No state count is sent, so both ends need the same number of states in the same order. They
    // are built first so that the loop below has them to walk.
    if (animation.GetStateCount() == 0)
        animation.BuildAnimationStates();
    struct Values
    {
        bool enabled;
        float weight;
        float time;
    };
    std::vector<Values> values;
    for (AnimationState* state : animation.GetStates())
    {
        // In delta mode a state adds 9 bytes to the new state (1 + 4 + 4) and, when nothing
        // changed, 3 bits to the stream.
        Values v{state->IsEnabled(), state->GetWeight(), static_cast<float>(state->GetTimeDouble())};
        packer.Serialize(v.enabled);
        packer.Serialize(v.weight, 0.01f);
        packer.Serialize(v.time, 0.01f);
        values.push_back(v);
    }
    // The states change together, and only after the whole state was read.
    if (packer.IsReading() && packer.IsOk())
    {
        size_t i = 0;
        for (AnimationState* state : animation.GetStates())
        {
            // Values pair with states by index; states beyond those that were read stay as they
            // are.
            if (i >= values.size())
                break;
            const Values& v = values[i++];
            state->SetEnabled(v.enabled);
            state->SetWeightImmediate(v.weight, false);
            state->SetTime(v.time);
        }
    }
    return packer.HasChanged();
}
