// State packing on the components themselves: one object packed, another unpacked; the delta rules
// (thresholds, change bits, bools, an empty previous state) and short streams.

#include <cmath>
#include <limits>

#include "NetworkTestSupport.h"
#include "Platform/NetKit/BitStream.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Network/StatePacker.h"

namespace networktest
{
namespace
{
using Zentro::GameObject;

class StatePacking : public NetworkFixture
{
protected:
    GameObject* Make(const char* name, std::vector<const char*> components)
    {
        components.insert(components.begin(), "Transform");
        components.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(name, components.data());
        EXPECT_NE(gameObject, nullptr);
        return gameObject;
    }
    template <class T>
    static T& Get(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.FindComponentOfClass(T::kClassID));
    }
};

TEST_F(StatePacking, FloatThresholdsDecideWhatCountsAsChanged)
{
    struct Case
    {
        const char* name;
        float previous, value, threshold;
        bool changed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"exactly the threshold", 1.0f, 1.5f, 0.5f, true},
        {"below the threshold", 1.0f, 1.25f, 0.5f, false},
        {"below, downwards", 1.0f, 0.75f, 0.5f, false},
        {"equal", 2.0f, 2.0f, 0.0001f, false},
        {"NaN now", 1.0f, nan, 0.5f, true},
        {"NaN before", nan, 1.0f, 0.5f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t previous[4];
        memcpy(previous, &c.previous, 4);
        BitStream stream;
        std::vector<uint8_t> state;
        StatePacker writer(stream, previous, sizeof(previous), &state, false);
        float value = c.value;
        writer.Serialize(value, c.threshold);
        EXPECT_EQ(writer.HasChanged(), c.changed);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.changed ? 33u : 1u);
        // The new state holds what the receiver ends up with: the previous value when unchanged.
        float stored;
        memcpy(&stored, state.data(), 4);
        const float expected = c.changed ? c.value : c.previous;
        EXPECT_TRUE(stored == expected || (std::isnan(stored) && std::isnan(expected)));

        std::vector<uint8_t> received;
        StatePacker reader(stream, previous, sizeof(previous), &received, true);
        float read = -9.0f;
        reader.Serialize(read, c.threshold);
        EXPECT_TRUE(reader.IsOk());
        EXPECT_EQ(received, state);
    }
}

TEST_F(StatePacking, ATinyTransformStepSendsTenZeroBitsAndNoUpdate)
{
    GameObject* sender = Make("Sender", {});
    Transform& transform = Get<Transform>(*sender);
    transform.SetLocalPosition(Vector3f(1, 2, 3));
    BitStream first;
    std::vector<uint8_t> reference;
    StatePacker initial(first, nullptr, 0, &reference, false);
    EXPECT_TRUE(SerializeTransformState(transform, initial));
    EXPECT_EQ(reference.size(), 40u); // 3 + 4 + 3 floats

    transform.SetLocalPosition(Vector3f(1.000005f, 2, 3));
    BitStream update;
    std::vector<uint8_t> next;
    StatePacker packer(update, reference.data(), reference.size(), &next, false);
    EXPECT_FALSE(SerializeTransformState(transform, packer));
    EXPECT_EQ(update.GetNumberOfBitsUsed(), 10u);
    EXPECT_EQ(update.GetData()[0], 0);
    EXPECT_EQ(next, reference);
}

TEST_F(StatePacking, BoolsTravelAlwaysAndMarkOnlyChanges)
{
    for (const bool previous : {false, true})
        for (const bool value : {false, true})
        {
            const uint8_t state[1] = {static_cast<uint8_t>(previous)};
            BitStream stream;
            std::vector<uint8_t> next;
            StatePacker delta(stream, state, 1, &next, false);
            bool sent = value;
            delta.Serialize(sent);
            EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u);
            EXPECT_EQ(delta.HasChanged(), previous != value);
            EXPECT_EQ(next, std::vector<uint8_t>{static_cast<uint8_t>(value)});
            bool read = !value;
            std::vector<uint8_t> received;
            StatePacker reader(stream, state, 1, &received, true);
            reader.Serialize(read);
            EXPECT_EQ(read, value);
        }
    BitStream full;
    StatePacker plain(full, nullptr, 0, nullptr, false);
    bool flag = false;
    plain.Serialize(flag);
    EXPECT_TRUE(plain.HasChanged());
}

TEST_F(StatePacking, ADeltaAgainstAnEmptyPreviousStateReadsZeros)
{
    // An initial state of zeros sends zero change bits only.
    GameObject* sender = Make("Sender", {});
    Transform& transform = Get<Transform>(*sender);
    transform.SetLocalTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 5));
    BitStream stream;
    std::vector<uint8_t> state;
    StatePacker writer(stream, nullptr, 0, &state, false);
    SerializeTransformState(transform, writer);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 10u + 32u * 2);

    GameObject* receiver = Make("Receiver", {});
    Transform& target = Get<Transform>(*receiver);
    target.SetLocalTRS(Vector3f(7, 7, 7), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    std::vector<uint8_t> received;
    StatePacker reader(stream, nullptr, 0, &received, true);
    SerializeTransformState(target, reader);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(target.GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(target.GetLocalScale(), Vector3f(0, 0, 5));
    EXPECT_EQ(received, state);
}

TEST_F(StatePacking, TransformAndRigidbodyRoundTripsKeepFloatEquality)
{
    GameObject* sender = Make("Sender", {"BoxCollider", "Rigidbody"});
    GameObject* receiver = Make("Receiver", {"BoxCollider", "Rigidbody"});
    Transform& from = Get<Transform>(*sender);
    from.SetLocalTRS(Vector3f(0.1f, -2.7f, 1e-7f), Quaternionf::NormalizeSafe(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)),
                     Vector3f(1.5f, 0.25f, 3.0f));
    BitStream stream;
    StatePacker writer(stream, nullptr, 0, nullptr, false);
    EXPECT_TRUE(SerializeTransformState(from, writer));
    Transform& to = Get<Transform>(*receiver);
    StatePacker reader(stream, nullptr, 0, nullptr, true);
    SerializeTransformState(to, reader);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(to.GetLocalPosition(), from.GetLocalPosition());
    EXPECT_EQ(to.GetLocalRotation(), from.GetLocalRotation());
    EXPECT_EQ(to.GetLocalScale(), from.GetLocalScale());

    Rigidbody& body = Get<Rigidbody>(*sender);
    body.SetPosition(Vector3f(3.25f, 1.125f, -8.5f));
    body.SetRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    body.SetVelocity(Vector3f(0.3f, -9.81f, 0.01f));
    body.SetAngularVelocity(Vector3f(0.5f, 0.25f, -0.125f));
    BitStream bodyStream;
    StatePacker bodyWriter(bodyStream, nullptr, 0, nullptr, false);
    EXPECT_TRUE(SerializeRigidbodyState(body, bodyWriter));
    EXPECT_EQ(bodyStream.GetNumberOfBitsUsed(), 13u * 32);
    Rigidbody& other = Get<Rigidbody>(*receiver);
    StatePacker bodyReader(bodyStream, nullptr, 0, nullptr, true);
    SerializeRigidbodyState(other, bodyReader);
    EXPECT_TRUE(bodyReader.IsOk());
    EXPECT_EQ(other.GetPosition(), body.GetPosition());
    EXPECT_EQ(other.GetRotation(), body.GetRotation());
    EXPECT_EQ(other.GetVelocity(), body.GetVelocity());
    EXPECT_EQ(other.GetAngularVelocity(), body.GetAngularVelocity());
}

TEST_F(StatePacking, AnAnimationPacksEnabledWeightAndTimePerStateInOrder)
{
    GameObject* sender = Make("Animated", {"Animation"});
    Animation& animation = Get<Animation>(*sender);
    Animation::Clips clips;
    for (const char* name : {"idle", "walk", "run"})
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        clip->SetName(name);
        clip->OnLoadedOrCreated(0);
        clips.emplace_back(clip);
    }
    animation.SetClips(clips);
    BitStream stream;
    StatePacker writer(stream, nullptr, 0, nullptr, false);
    SerializeAnimationState(animation, writer); // builds the states from the clips first
    ASSERT_EQ(animation.GetStateCount(), 3);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 3u * (1 + 32 + 32));

    // Distinct values per state, read back in the order enabled, weight, time.
    for (int32_t i = 0; i < 3; ++i)
    {
        AnimationState* state = animation.GetStates()[i];
        state->SetEnabled(i != 1);
        state->SetWeightImmediate(0.25f * (i + 1), false);
        state->SetTime(0.5f + i);
    }
    BitStream ordered;
    StatePacker second(ordered, nullptr, 0, nullptr, false);
    SerializeAnimationState(animation, second);
    for (int32_t i = 0; i < 3; ++i)
    {
        bool enabled = false;
        float weight = 0, time = 0;
        ASSERT_TRUE(ordered.ReadBit(enabled) && ordered.ReadFloat(weight) && ordered.ReadFloat(time));
        EXPECT_EQ(enabled, i != 1);
        EXPECT_EQ(weight, 0.25f * (i + 1));
        EXPECT_EQ(time, 0.5f + i);
    }
    ordered.ResetReadPointer();
    GameObject* receiver = Make("Copy", {"Animation"});
    Animation& copy = Get<Animation>(*receiver);
    copy.SetClips(clips);
    StatePacker reader(ordered, nullptr, 0, nullptr, true);
    SerializeAnimationState(copy, reader);
    EXPECT_TRUE(reader.IsOk());
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(copy.GetStates()[i]->IsEnabled(), i != 1);
        EXPECT_EQ(copy.GetStates()[i]->GetWeight(), 0.25f * (i + 1));
    }
    DestroyObjectImmediately(sender);
    DestroyObjectImmediately(receiver);
    for (const PPtr<AnimationClip>& clip : clips)
        Object::DestroyObject(clip.GetInstanceID() != 0 ? Object::FindByInstanceIDLocked(clip.GetInstanceID()) : nullptr);
}

TEST_F(StatePacking, AShortStreamLeavesOkFalseAndAppliesNothing)
{
    GameObject* sender = Make("Sender", {});
    Transform& from = Get<Transform>(*sender);
    from.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(4, 5, 6));
    BitStream full;
    StatePacker writer(full, nullptr, 0, nullptr, false);
    SerializeTransformState(from, writer);
    // Only the position and one rotation component survive.
    BitStream cut(full.GetData(), 16);
    GameObject* receiver = Make("Receiver", {});
    Transform& to = Get<Transform>(*receiver);
    to.SetLocalTRS(Vector3f(9, 9, 9), Quaternionf(0, 0, 0, 1), Vector3f(7, 7, 7));
    StatePacker reader(cut, nullptr, 0, nullptr, true);
    SerializeTransformState(to, reader);
    EXPECT_FALSE(reader.IsOk());
    // Not even the position that was read reaches the transform: a state is applied whole or not at all.
    EXPECT_EQ(to.GetLocalPosition(), Vector3f(9, 9, 9));
    EXPECT_EQ(to.GetLocalScale(), Vector3f(7, 7, 7));

    // Delta: a missing change bit takes the previous value.
    const float previous = 4.5f;
    uint8_t state[4];
    memcpy(state, &previous, 4);
    BitStream empty;
    std::vector<uint8_t> next;
    StatePacker delta(empty, state, 4, &next, true);
    float value = 0;
    delta.Serialize(value, 0.1f);
    EXPECT_FALSE(delta.IsOk());
    EXPECT_EQ(value, 4.5f);
}

TEST_F(StatePacking, ViewIDsIntegersAndByteBlocksInBothModes)
{
    BitStream stream;
    std::vector<uint8_t> state;
    StatePacker writer(stream, nullptr, 0, &state, false);
    NetworkViewID id = NetworkViewID::Allocated(150);
    int32_t number = 0;
    uint8_t byte = 200;
    uint8_t block[3] = {1, 2, 3};
    writer.Serialize(id);
    writer.Serialize(number);
    writer.Serialize(byte);
    writer.Serialize(block, 3);
    EXPECT_TRUE(writer.HasChanged());
    EXPECT_EQ(state.size(), 12u + 4 + 1 + 4 + 3);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), (1u + 16) + 1 + (1 + 8) + (1 + 24));

    std::vector<uint8_t> received;
    StatePacker reader(stream, nullptr, 0, &received, true);
    NetworkViewID readID;
    int32_t readNumber = 5;
    uint8_t readByte = 0;
    uint8_t readBlock[3] = {};
    reader.Serialize(readID);
    reader.Serialize(readNumber);
    reader.Serialize(readByte);
    reader.Serialize(readBlock, 3);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(readID, id);
    EXPECT_EQ(readNumber, 0);
    EXPECT_EQ(readByte, 200);
    EXPECT_EQ(std::vector<uint8_t>(readBlock, readBlock + 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(received, state);

    // The same again against that state: nothing changed, four zero bits.
    BitStream again;
    std::vector<uint8_t> next;
    StatePacker unchanged(again, state.data(), state.size(), &next, false);
    unchanged.Serialize(id);
    unchanged.Serialize(number);
    unchanged.Serialize(byte);
    unchanged.Serialize(block, 3);
    EXPECT_FALSE(unchanged.HasChanged());
    EXPECT_EQ(again.GetNumberOfBitsUsed(), 4u);
    EXPECT_EQ(next, state);
}
}
}
