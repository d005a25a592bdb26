// Animation clips: the range and its cache, run-time events, cropping, the four transfer passes
// in the plain and compressed forms, the compressed record's encoding bit for bit, and damaged
// records read through the clip's read pass.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Exercises AnimationClip in memory, without files on disk. The fixture registers the class,
// produces clips and keeps them in a list for destruction; small builders make keys, curves and
// events. RoundTrip writes a clip to a buffer and ReadBytes reads such bytes into a fresh clip and
// runs the loaded hook, which the cached range depends on. Tests that need damaged input change
// the bytes between those two steps. The encoding tests call CompressedAnimationCurve directly and
// inspect its packed times, values and slopes.
constexpr float kClipInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Clips made through MakeClip belong to the fixture. A test that destroys one itself must first
// take it out of m_Created, or TearDown would destroy it a second time.
class AnimationClipTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The callbacks have to be registered before the two initialising calls, and all three
        // must run before the first Produce.
        Object::RegisterClassCallbacks(AnimationClip::kClassID, &AnimationClip::RegisterClassInfo,
                                       &AnimationClip::InitializeClass, nullptr);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void TearDown() override
    {
        // Objects go before the classes they belong to are cleaned up.
        for (Object* object : m_Created)
            Object::DestroyObject(object);
        Object::CleanupAllClasses();
    }
    AnimationClip* MakeClip(const char* name = "clip")
    {
        Object* object = Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeNormal);
        EXPECT_NE(object, nullptr);
        m_Created.push_back(object);
        auto* clip = static_cast<AnimationClip*>(object);
        clip->SetName(name);
        return clip;
    }
    // Write, then read into a new clip and run the loaded hook, as the loader does.
    AnimationClip* RoundTrip(AnimationClip& source, std::vector<uint8_t>* bytes = nullptr)
    {
        dynamic_array<uint8_t> buffer(kMemSerializationTemp);
        WriteObjectToBuffer(source, buffer, kNoTransferOptions);
        // Hands out the stored form as well, so a test can look at it or alter it and pass it to
        // ReadBytes.
        if (bytes != nullptr)
            *bytes = ToVector(buffer);
        return ReadBytes(ToVector(buffer));
    }
    AnimationClip* ReadBytes(const std::vector<uint8_t>& bytes)
    {
        // The target starts with an empty name, so a name found on it afterwards must have come
        // from the bytes.
        AnimationClip* target = MakeClip("");
        dynamic_array<uint8_t> buffer(kMemSerializationTemp);
        FromVector(bytes, buffer);
        ReadObjectFromBuffer(*target, buffer, kNoTransferOptions);
        // Reading fills the fields but not the range derived from them; without this call GetRange
        // would still give its construction value.
        target->OnLoadedOrCreated(kLoadedFromFile);
        return target;
    }
    std::vector<Object*> m_Created;
};

KeyframeTpl<Quaternionf> QuatKey(float time, Quaternionf q, Quaternionf in = Quaternionf{0, 0, 0, 0},
                                 Quaternionf out = Quaternionf{0, 0, 0, 0})
{
    KeyframeTpl<Quaternionf> key(time, q);
    key.inSlope = in;
    key.outSlope = out;
    return key;
}

QuaternionCurve RotationCurve(const char* path, std::vector<KeyframeTpl<Quaternionf>> keys)
{
    QuaternionCurve curve;
    curve.path = path;
    curve.curve.GetKeysForWriting().assign(keys.begin(), keys.end());
    // The keys were written directly into the curve, so whatever it cached for evaluation has to
    // be discarded.
    curve.curve.InvalidateCache();
    return curve;
}

Vector3Curve PositionCurve(const char* path, std::vector<std::pair<float, Vector3f>> keys)
{
    Vector3Curve curve;
    curve.path = path;
    for (const auto& [t, v] : keys)
        curve.curve.GetKeysForWriting().emplace_back(t, v);
    curve.curve.InvalidateCache();
    return curve;
}

FloatCurve FloatRecord(const char* path, std::vector<std::pair<float, float>> keys)
{
    FloatCurve curve;
    curve.path = path;
    // Attribute and class ID are the same for each float curve made here, and the round-trip test
    // expects these exact values.
    curve.attribute = "m_Intensity";
    curve.classID = 108;
    for (const auto& [t, v] : keys)
        curve.curve.GetKeysForWriting().emplace_back(t, v);
    curve.curve.InvalidateCache();
    return curve;
}

AnimationEvent Event(float time, const char* name)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = name;
    return event;
}

// Reads count bits starting at bit first, lowest bit first, across byte borders; count may be at
// most 32. For first 3 and count 9 it takes bits 3 to 7 of byte 0 as the low five bits and bits 0
// to 3 of byte 1 as the upper four.
uint32_t Bits(const std::vector<uint8_t, STLAllocator<uint8_t, kMemGeometry>>& data, size_t first, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t bit = first + i;
        value |= static_cast<uint32_t>((data[bit / 8] >> (bit % 8)) & 1u) << i;
    }
    return value;
}

// Copies into a vector with the standard allocator, since vectors with different allocators are
// different types and can't be compared with ==.
template <class Vec>
std::vector<uint8_t> ToBytes(const Vec& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}
} // namespace

TEST_F(AnimationClipTest, RangeTable)
{
    // Empty clip, one key at 2, curves 0.5-3 with an event at 4 (and one added at 5).
    AnimationClip* empty = MakeClip();
    empty->OnLoadedOrCreated(0);
    // A clip with neither keys nor events gets the range 0 to 1, not an empty one.
    EXPECT_EQ(empty->GetRange(), std::make_pair(0.0f, 1.0f));

    AnimationClip* single = MakeClip();
    single->m_FloatCurves.push_back(FloatRecord("", {{2.0f, 1.0f}}));
    single->OnLoadedOrCreated(0);
    // A single key sets both ends, so the range has length 0.
    EXPECT_EQ(single->GetRange(), std::make_pair(2.0f, 2.0f));

    AnimationClip* clip = MakeClip();
    clip->m_PositionCurves.push_back(PositionCurve("a", {{0.5f, {}}, {3.0f, {}}}));
    clip->m_Events.push_back(Event(4.0f, "F"));
    // Before the loaded hook the range is the construction value.
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 0.0f));
    clip->OnLoadedOrCreated(0);
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.5f, 4.0f));
    // No loaded hook is run after this, so adding the event must itself bring the cached range up
    // to date, from 4 to 5 at the end.
    clip->AddRuntimeEvent(Event(5.0f, "G"));
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.5f, 5.0f));
}

TEST_F(AnimationClipTest, RuntimeEventsGoBeforeEventsOfTheSameTime)
{
    AnimationClip* clip = MakeClip();
    for (float t : {0.0f, 1.0f, 2.0f})
        clip->m_Events.push_back(Event(t, "old"));
    // The event lands at index 1, in front of the old one at time 1, which moves to index 2. The
    // list stays sorted by time.
    clip->AddRuntimeEvent(Event(1.0f, "new"));
    ASSERT_EQ(clip->m_Events.size(), 4u);
    EXPECT_EQ(clip->m_Events[1].functionName, "new");
    EXPECT_TRUE(std::is_sorted(clip->m_Events.begin(), clip->m_Events.end(),
                               [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; }));
}

TEST_F(AnimationClipTest, CropToFramesOrdersTheFramesAndDropsShortCurves)
{
    AnimationClip* clip = MakeClip();
    clip->m_SampleRate = 10.0f;
    clip->m_PositionCurves.push_back(PositionCurve("kept", {{0.0f, {}}, {1.5f, {1, 2, 3}}, {4.0f, {}}}));
    clip->m_PositionCurves.push_back(PositionCurve("one key", {{1.5f, {}}}));
    clip->m_FloatCurves.push_back(FloatRecord("outside", {{5.0f, 1.0f}, {6.0f, 2.0f}}));
    AnimationClip* reversed = MakeClip();
    reversed->m_SampleRate = 10.0f;
    // Copied before either clip is cropped, so both start from the same curves and differ only in
    // the order of the frame arguments.
    reversed->m_PositionCurves = clip->m_PositionCurves;
    reversed->m_FloatCurves = clip->m_FloatCurves;

    clip->CropToFrames(10, 30, false);
    reversed->CropToFrames(30, 10, false);
    ASSERT_EQ(clip->m_PositionCurves.size(), 1u);
    EXPECT_EQ(clip->m_PositionCurves[0].path, "kept");
    EXPECT_TRUE(clip->m_FloatCurves.empty());
    const auto& keys = clip->m_PositionCurves[0].curve.GetKeys();
    const auto& keys2 = reversed->m_PositionCurves[0].curve.GetKeys();
    ASSERT_EQ(keys.size(), keys2.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_EQ(keys[i].time, keys2[i].time);
        EXPECT_EQ(keys[i].value, keys2[i].value);
    }
    // Cropping leaves both ends clamped, so times outside the kept section hold the border value.
    EXPECT_EQ(clip->m_PositionCurves[0].curve.GetPreInfinityInternal(), kCurveClamp);
    EXPECT_EQ(clip->m_PositionCurves[0].curve.GetPostInfinityInternal(), kCurveClamp);
}

TEST_F(AnimationClipTest, PlainClipRoundTripsThroughTheFourPasses)
{
    AnimationClip* clip = MakeClip("walk");
    clip->m_SampleRate = 30.0f;
    clip->m_WrapMode = 2;
    clip->m_Bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    clip->m_RotationCurves.push_back(
        RotationCurve("root/arm", {QuatKey(0, {0, 0, 0, 1}), QuatKey(1, {0, 0.7071f, 0, 0.7071f}, {1, 2, 3, 4})}));
    clip->m_PositionCurves.push_back(PositionCurve("root", {{0, {1, 2, 3}}, {1, {4, 5, 6}}}));
    clip->m_ScaleCurves.push_back(PositionCurve("", {{0.25f, {1, 1, 1}}}));
    clip->m_FloatCurves.push_back(FloatRecord("lamp", {{0, 0}, {2, 1}}));
    // The two ends get different modes, so a read that swapped them would show up below.
    clip->m_FloatCurves[0].curve.SetInfinityInternal(0, 1);
    AnimationEvent e = Event(0.5f, "Step");
    e.data = "left";
    e.floatParameter = 1.5f;
    e.intParameter = 7;
    e.messageOptions = 1;
    clip->m_Events.push_back(e);

    ConsoleCapture capture;
    AnimationClip* back = RoundTrip(*clip);
    EXPECT_EQ(capture.Take(), "");
    EXPECT_STREQ(back->GetName(), "walk");
    EXPECT_EQ(back->m_SampleRate, 30.0f);
    EXPECT_EQ(back->m_WrapMode, 2);
    EXPECT_EQ(back->m_Bounds, clip->m_Bounds);
    ASSERT_EQ(back->m_RotationCurves.size(), 1u);
    EXPECT_EQ(back->m_RotationCurves[0].path, "root/arm");
    // Four different components reveal a wrong order as well as a lost value.
    EXPECT_EQ(back->m_RotationCurves[0].curve.GetKeys()[1].inSlope, (Quaternionf{1, 2, 3, 4}));
    ASSERT_EQ(back->m_FloatCurves.size(), 1u);
    EXPECT_EQ(back->m_FloatCurves[0].attribute, "m_Intensity");
    EXPECT_EQ(back->m_FloatCurves[0].classID, 108);
    EXPECT_EQ(back->m_FloatCurves[0].curve.GetPreInfinityInternal(), 0);
    EXPECT_EQ(back->m_FloatCurves[0].curve.GetPostInfinityInternal(), 1);
    ASSERT_EQ(back->m_Events.size(), 1u);
    EXPECT_EQ(back->m_Events[0].data, "left");
    EXPECT_EQ(back->m_Events[0].intParameter, 7);
    EXPECT_EQ(back->m_Events[0].messageOptions, 1);
    // The end at 2 comes from the float curve; the transform curves stop at 1 and the event lies
    // at 0.5.
    EXPECT_EQ(back->GetRange(), std::make_pair(0.0f, 2.0f));

    // The type tree names the fields in the stored order with the clip's version.
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    clip->BuildTypeTree(builder);
    std::string names;
    for (const TypeTree& child : tree.m_Children)
        names += child.m_Name + " ";
    // Both the plain and the compressed rotation field appear, whatever the clip's flag. The loop
    // adds a space after each name, hence the one at the end.
    EXPECT_EQ(names, "m_Name m_Compressed m_RotationCurves m_CompressedRotationCurves m_PositionCurves "
                     "m_ScaleCurves m_FloatCurves m_SampleRate m_WrapMode m_Bounds m_Events ");
    EXPECT_EQ(tree.m_Type, "AnimationClip");
    EXPECT_EQ(tree.m_Version, 3);
}

// Rotation keys are compared within tolerances. Positions, events and paths must come back
// unchanged.
TEST_F(AnimationClipTest, CompressedClipKeepsEverythingButTheRotationPrecision)
{
    AnimationClip* clip = MakeClip("compressed");
    clip->m_Compressed = true;
    clip->m_RotationCurves.push_back(RotationCurve(
        "root", {QuatKey(0, {0, 0, 0, 1}), QuatKey(0.5f, {0, 0.38268f, 0, 0.92388f}, {0, 1, 0, -0.5f}),
                 QuatKey(1, {0, 0.7071f, 0, 0.7071f})}));
    clip->m_PositionCurves.push_back(PositionCurve("root", {{0, {1, 2, 3}}, {1, {4, 5, 6}}}));
    clip->m_Events.push_back(Event(1.0f, "End"));
    std::vector<uint8_t> bytes;
    AnimationClip* back = RoundTrip(*clip, &bytes);
    EXPECT_TRUE(back->m_Compressed);
    ASSERT_EQ(back->m_RotationCurves.size(), 1u);
    const auto& keys = back->m_RotationCurves[0].curve.GetKeys();
    const auto& original = clip->m_RotationCurves[0].curve.GetKeys();
    ASSERT_EQ(keys.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(keys[i].time, original[i].time, 0.01f);
        EXPECT_NEAR(keys[i].value.y, original[i].value.y, 0.003f);
        EXPECT_NEAR(keys[i].value.w, original[i].value.w, 0.003f);
        // The slopes of this curve run from -0.5 to 1, a span of 1.5. Split into the 63 steps of a
        // six-bit code, one step is about 0.024.
        EXPECT_NEAR(keys[i].inSlope.y, original[i].inSlope.y, 1.5f / 63.0f + 1e-6f);
    }
    EXPECT_EQ(back->m_RotationCurves[0].path, "root");
    EXPECT_EQ(back->m_PositionCurves[0].curve.GetKeys()[1].value, (Vector3f{4, 5, 6}));
    ASSERT_EQ(back->m_Events.size(), 1u);

    // Stored m_RotationCurves is empty: its count follows the name and the flag.
    int32_t storedCount;
    // The offset is 4 bytes of name length, the 10 letters of the name padded to 12, and the flag
    // padded to 4, so the count starts at byte 20. Another clip name could move it.
    std::memcpy(&storedCount, bytes.data() + 4 + 12 + 4, 4);
    EXPECT_EQ(storedCount, 0);

    // With the flag cleared in the file, the compressed data is ignored.
    std::vector<uint8_t> cleared = bytes;
    // Byte 16, right after the padded name, is the flag itself.
    cleared[4 + 12] = 0;
    AnimationClip* plain = ReadBytes(cleared);
    EXPECT_FALSE(plain->m_Compressed);
    // The plain field was stored empty and the packed one is passed over, so no rotation is left.
    // The position curve after them is still read correctly.
    EXPECT_TRUE(plain->m_RotationCurves.empty());
    EXPECT_EQ(plain->m_PositionCurves.size(), 1u);

    // No rotation curves: an empty compressed vector, nothing back.
    AnimationClip* none = MakeClip("none");
    none->m_Compressed = true;
    EXPECT_TRUE(RoundTrip(*none)->m_RotationCurves.empty());
}

TEST_F(AnimationClipTest, CompressedEncodingBitForBit)
{
    // Times 0, 0.333, 1 → items 0, 33, 67 in 7 bits.
    CompressedAnimationCurve record;
    // Each item is the step from the previous key in hundredths, taken between times already cut
    // to hundredths. So 0.333 becomes 33 and the last key 100 - 33 = 67, which keeps errors from
    // adding up: decoding ends at exactly 1. The largest item, 67, needs 7 bits.
    record.CompressQuaternionCurve(
        RotationCurve("", {QuatKey(0, {0, 0, 0, 1}), QuatKey(0.333f, {0, 0, 0, 1}), QuatKey(1, {0, 0, 0, 1})}));
    EXPECT_EQ(record.m_Times.m_NumItems, 3u);
    EXPECT_EQ(record.m_Times.m_BitSize, 7);
    std::vector<uint32_t> items(3);
    record.m_Times.UnpackInts(items.data());
    EXPECT_EQ(items, (std::vector<uint32_t>{0, 33, 67}));
    // Identity: header 3, x 255 in 9 bits, y and z 511 in 10 bits.
    ASSERT_EQ(record.m_Values.m_Data.size(), 12u);
    // A key takes 3 + 9 + 10 + 10 = 32 bits, so three keys fill the 12 bytes. Header 3 says that w
    // was left out, as the largest component.
    EXPECT_EQ(Bits(record.m_Values.m_Data, 0, 3), 3u);
    EXPECT_EQ(Bits(record.m_Values.m_Data, 3, 9), 255u);
    EXPECT_EQ(Bits(record.m_Values.m_Data, 12, 10), 511u);
    EXPECT_EQ(Bits(record.m_Values.m_Data, 22, 10), 511u);
    // All slopes 0: range 0, 4n items of 6 bits, every code 0.
    EXPECT_EQ(record.m_Slopes.m_NumItems, 12u);
    EXPECT_EQ(record.m_Slopes.m_Range, 0.0f);
    EXPECT_EQ(record.m_Slopes.m_BitSize, 6);
    // 12 items of 6 bits are 72 bits, which is 9 bytes.
    EXPECT_EQ(ToBytes(record.m_Slopes.m_Data), std::vector<uint8_t>(9, 0));

    QuaternionCurve back;
    std::string problem;
    ASSERT_TRUE(record.DecompressQuaternionCurve(back, problem)) << problem;
    const auto& keys = back.curve.GetKeys();
    EXPECT_EQ(keys[0].time, 0.0f);
    EXPECT_EQ(keys[1].time, 0.33f);
    EXPECT_EQ(keys[2].time, 1.0f);
    // The identity comes back slightly off (the stored data say so).
    EXPECT_NEAR(keys[0].value.x, -0.00196f, 0.00001f);
    // Codes cover -1 to 1 and 0 falls between two of them. In 10 bits 511 / 511.5 - 1 is about
    // -0.00098, and in the 9 bits of x 255 / 255.5 - 1 is about -0.00196.
    EXPECT_NEAR(keys[0].value.y, -0.00098f, 0.00001f);
    // w isn't stored and has to be rebuilt from the other three, whose small errors barely change
    // it.
    EXPECT_NEAR(keys[0].value.w, 1.0f, 0.00001f);
    EXPECT_EQ(keys[1].inSlope, (Quaternionf{0, 0, 0, 0}));
    EXPECT_EQ(keys[1].outSlope, (Quaternionf{0, 0, 0, 0}));

    // Times table.
    struct Row
    {
        std::vector<float> times;
        std::vector<uint32_t> items;
        uint8_t bitSize;
        std::vector<float> decoded;
    } rows[] = {
        {{0.0f}, {0}, 0, {0.0f}},
        {{0.0f, 0.5f, 1.0f}, {0, 50, 50}, 6, {0.0f, 0.5f, 1.0f}},
        {{0.257f}, {25}, 5, {0.25f}},
        {{-0.5f, 0.0f, 1.0f}, {0, 50, 100}, 7, {0.0f, 0.5f, 1.5f}},
    };
    // The bit size follows the largest item: 50 needs 6 bits and 100 needs 7. The time 0.257 is
    // cut to 25 hundredths, not rounded, and returns as 0.25. A first key below 0 moves the whole
    // curve, so -0.5, 0 and 1 decode as 0, 0.5 and 1.5.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.times.size());
        std::vector<KeyframeTpl<Quaternionf>> keys;
        for (float t : row.times)
            keys.push_back(QuatKey(t, {0, 0, 0, 1}));
        CompressedAnimationCurve r;
        r.CompressQuaternionCurve(RotationCurve("", keys));
        std::vector<uint32_t> got(r.m_Times.m_NumItems);
        r.m_Times.UnpackInts(got.data());
        EXPECT_EQ(got, row.items);
        EXPECT_EQ(r.m_Times.m_BitSize, row.bitSize);
        // A lone key at 0 has only the item 0, which needs no bits. The record then carries a
        // count but no data, and must still decode to one key.
        if (row.bitSize == 0)
        {
            EXPECT_TRUE(r.m_Times.m_Data.empty());
        }
        QuaternionCurve decoded;
        ASSERT_TRUE(r.DecompressQuaternionCurve(decoded, problem));
        for (size_t i = 0; i < row.decoded.size(); ++i)
            EXPECT_FLOAT_EQ(decoded.curve.GetKeys()[i].time, row.decoded[i]);
    }

    // Equal magnitudes: the earlier component wins (x, positive).
    CompressedAnimationCurve tie;
    tie.CompressQuaternionCurve(RotationCurve("", {QuatKey(0, {0.7071f, 0, 0, -0.7071f})}));
    EXPECT_EQ(Bits(tie.m_Values.m_Data, 0, 3), 0u);

    // Equal in- and out-slopes store 4n items; one differing out-slope makes it 8n.
    CompressedAnimationCurve same, separate;
    same.CompressQuaternionCurve(RotationCurve(
        "", {QuatKey(0, {0, 0, 0, 1}, {1, 2, 3, 4}, {1, 2, 3, 4}), QuatKey(1, {0, 0, 0, 1}, {-1, 0, 0, 0}, {-1, 0, 0, 0})}));
    // The last out-slope has w 1 where the in-slope has 0. That one difference doubles the items
    // for these two keys from 8 to 16.
    separate.CompressQuaternionCurve(RotationCurve(
        "", {QuatKey(0, {0, 0, 0, 1}, {1, 2, 3, 4}, {1, 2, 3, 4}), QuatKey(1, {0, 0, 0, 1}, {-1, 0, 0, 0}, {-1, 0, 0, 1})}));
    EXPECT_EQ(same.m_Slopes.m_NumItems, 8u);
    EXPECT_EQ(separate.m_Slopes.m_NumItems, 16u);
    QuaternionCurve sameBack, separateBack;
    ASSERT_TRUE(same.DecompressQuaternionCurve(sameBack, problem));
    ASSERT_TRUE(separate.DecompressQuaternionCurve(separateBack, problem));
    // With one stored set, decoding uses it for both sides of the key.
    EXPECT_EQ(sameBack.curve.GetKeys()[0].inSlope, sameBack.curve.GetKeys()[0].outSlope);
    // The slopes span -1 to 4, so one step is 5 / 63, about 0.08. That is far less than the gap
    // between 1 and 0, so mixed-up in- and out-slopes would be noticed.
    EXPECT_NEAR(separateBack.curve.GetKeys()[1].outSlope.w, 1.0f, 5.0f / 63.0f);
    EXPECT_NEAR(separateBack.curve.GetKeys()[1].inSlope.w, 0.0f, 5.0f / 63.0f);
}

// Two curves start below 0, yet a single write may log the warning only once. RoundTrip writes
// once, so one message is expected for the clip and not one per curve.
TEST_F(AnimationClipTest, NegativeKeysShiftAndLogOncePerWrite)
{
    AnimationClip* clip = MakeClip("early");
    clip->m_Compressed = true;
    for (const char* path : {"a", "b"})
        clip->m_RotationCurves.push_back(
            RotationCurve(path, {QuatKey(-0.5f, {0, 0, 0, 1}), QuatKey(0, {0, 0, 0, 1}), QuatKey(1, {0, 0, 0, 1})}));
    ConsoleCapture capture;
    AnimationClip* back = RoundTrip(*clip);
    const std::string log = capture.Take();
    EXPECT_EQ(CountOf(log, "Animation Clip early contains negative time keys. This may cause your animation to look "
                           "wrong, as negative time keys are not supported in compressed animation clips!"),
              1u)
        << log;
    ASSERT_EQ(back->m_RotationCurves.size(), 2u);
    // Looks at the second curve, to show that it is shifted even though the warning isn't repeated
    // for it.
    const auto& keys = back->m_RotationCurves[1].curve.GetKeys();
    EXPECT_FLOAT_EQ(keys[0].time, 0.0f);
    EXPECT_FLOAT_EQ(keys[1].time, 0.5f);
    EXPECT_FLOAT_EQ(keys[2].time, 1.5f);
}

// Each row swaps the clip's one compressed record for a damaged version inside otherwise intact
// bytes. The curve must vanish with one message, and the rest of the clip must load.
TEST_F(AnimationClipTest, DamagedCompressedRecordsDropOnlyTheirCurve)
{
    AnimationClip* clip = MakeClip("hurt");
    clip->m_Compressed = true;
    clip->m_RotationCurves.push_back(
        RotationCurve("root/bone", {QuatKey(0, {0, 0, 0, 1}), QuatKey(1, {0, 0.7071f, 0, 0.7071f})}));
    clip->m_PositionCurves.push_back(PositionCurve("root", {{0, {}}, {1, {1, 1, 1}}}));
    std::vector<uint8_t> bytes;
    RoundTrip(*clip, &bytes);
    CompressedAnimationCurve good;
    // Compressing the same curve again gives the bytes the clip wrote, so the record can be found
    // in the stream by searching for its encoded form.
    good.CompressQuaternionCurve(clip->m_RotationCurves[0]);
    const std::vector<uint8_t> goodBytes = EncodeField(good);
    const auto at = std::search(bytes.begin(), bytes.end(), goodBytes.begin(), goodBytes.end());
    ASSERT_NE(at, bytes.end());
    const size_t offset = static_cast<size_t>(at - bytes.begin());

    struct Row
    {
        const char* what;
        // Changes a copy of the good record. The lambdas capture nothing, so they convert to a
        // plain function pointer.
        void (*damage)(CompressedAnimationCurve&);
        // Part of the reason in the log; it ties the row to the check it is meant to trigger.
        const char* expected;
    } rows[] = {
        {"values count", [](CompressedAnimationCurve& r) { r.m_Values.m_NumItems = 1; r.m_Values.m_Data.resize(4); },
         "m_Times holds 2 items but m_Values 1"},
        {"slopes not 4n or 8n",
         [](CompressedAnimationCurve& r) {
             r.m_Slopes.m_NumItems = 9;
             // The data is sized to fit 9 items, 54 bits or 7 bytes, so the size check passes and
             // the item count is what gets rejected.
             r.m_Slopes.m_Data.resize(PackedByteCount(9, r.m_Slopes.m_BitSize));
         },
         "m_Slopes holds 9 items; 2 keys need 8 or 16"},
        {"data short", [](CompressedAnimationCurve& r) { r.m_Times.m_NumItems = 4000; }, "m_Times.m_Data"},
        {"values data short", [](CompressedAnimationCurve& r) { r.m_Values.m_Data.resize(5); }, "m_Values.m_Data"},
        {"bit size above 32", [](CompressedAnimationCurve& r) { r.m_Slopes.m_BitSize = 40; }, "m_Slopes.m_BitSize"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Starts from the good record each time, so damage from one row doesn't carry over into
        // the next.
        CompressedAnimationCurve bad = good;
        row.damage(bad);
        const std::vector<uint8_t> badBytes = EncodeField(bad);
        // Joins the bytes before the record, the damaged record and the bytes after it. The tail
        // is found with the good record's length, because the damaged one may be shorter.
        std::vector<uint8_t> file(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        file.insert(file.end(), badBytes.begin(), badBytes.end());
        file.insert(file.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset + goodBytes.size()), bytes.end());
        ConsoleCapture capture;
        AnimationClip* back = ReadBytes(file);
        const std::string log = capture.Take();
        EXPECT_EQ(CountOf(log, "Animation clip 'hurt': compressed rotation curve 'root/bone' is damaged"), 1u) << log;
        EXPECT_NE(log.find(row.expected), std::string::npos) << log;
        EXPECT_TRUE(back->m_RotationCurves.empty());
        // Position curves are stored after the compressed rotations, so finding this one shows
        // that reading went on at the right place.
        EXPECT_EQ(back->m_PositionCurves.size(), 1u);
    }
}

// The bad times are put in after the curves are built and are written as they stand, so it is the
// read that has to drop them. Only the affected keys go: the position curve keeps 2 of 3 and the
// float curve 1 of 2.
TEST_F(AnimationClipTest, NonFiniteKeyTimesInAFileAreDropped)
{
    AnimationClip* clip = MakeClip("odd");
    clip->m_PositionCurves.push_back(PositionCurve("root/hand", {{0, {}}, {1, {1, 1, 1}}, {2, {2, 2, 2}}}));
    clip->m_PositionCurves[0].curve.GetKeysForWriting()[1].time = kNaN;
    clip->m_FloatCurves.push_back(FloatRecord("lamp", {{0, 0}, {1, 1}}));
    clip->m_FloatCurves[0].curve.GetKeysForWriting()[1].time = kClipInf;
    ConsoleCapture capture;
    AnimationClip* back = RoundTrip(*clip);
    const std::string log = capture.Take();
    EXPECT_NE(log.find("Animation clip 'odd': position curve 'root/hand' has 1 keys at a time that is not a finite"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Animation clip 'odd': float curve 'lamp' has 1 keys"), std::string::npos) << log;
    EXPECT_EQ(back->m_PositionCurves[0].curve.GetKeyCount(), 2);
    EXPECT_EQ(back->m_FloatCurves[0].curve.GetKeyCount(), 1);
    // The range is taken from the keys that remain, at 0 and 2; an infinite key left in place
    // would have stretched it.
    EXPECT_EQ(back->GetRange(), std::make_pair(0.0f, 2.0f));
}

TEST_F(AnimationClipTest, StatesFollowTheClipAndLoseItWhenItDies)
{
    AnimationClip* clip = MakeClip();
    clip->m_FloatCurves.push_back(FloatRecord("", {{0, 0}, {2, 1}}));
    clip->OnLoadedOrCreated(0);
    AnimationState state;
    state.Init("s", clip, 0.0, 0, false);
    EXPECT_EQ(state.GetRange(), std::make_pair(0.0f, 2.0f));
    EXPECT_FALSE(state.HasEvents());
    // Cleared first, so the bit checked below can only have been set by adding the event.
    state.ClearDirtyMask();
    clip->AddRuntimeEvent(Event(3.0f, "F"));
    EXPECT_EQ(state.GetRange(), std::make_pair(0.0f, 3.0f));
    EXPECT_TRUE(state.HasEvents());
    EXPECT_EQ(state.GetDirtyMask() & 1, 1);
    // The clip is destroyed by hand next, so the fixture must forget it first.
    m_Created.erase(std::find(m_Created.begin(), m_Created.end(), clip));
    Object::DestroyObject(clip);
    // The state holds no ownership of the clip; when the clip dies its pointer is reset, and
    // HasEvents then answers false without it.
    EXPECT_EQ(state.GetClip(), nullptr);
    EXPECT_FALSE(state.HasEvents());
}

// Uses no fixture, since curves on their own need no registered classes.
TEST(AnimationCurveForms, EvaluatingAtNaNStaysInsideTheKeys)
{
    // Under AddressSanitizer a read outside the key array would be reported.
    AnimationCurve floats;
    floats.GetKeysForWriting() = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 2.0f), Keyframe(2.0f, 3.0f)};
    floats.InvalidateCache();
    AnimationCurveVec3 vectors;
    vectors.GetKeysForWriting() = {KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 1, 1)),
                                   KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 2, 2))};
    vectors.InvalidateCache();
    AnimationCurveQuat rotations;
    rotations.GetKeysForWriting() = {QuatKey(0.0f, {0, 0, 0, 1}), QuatKey(1.0f, {0, 1, 0, 0})};
    rotations.InvalidateCache();
    // The order matters because evaluation may reuse what an earlier call cached: NaN comes first
    // on a fresh cache, then again after an ordinary time and after both infinities.
    for (float t : {kNaN, 0.5f, kNaN, kClipInf, -kClipInf, kNaN})
    {
        const float f = floats.Evaluate(t);
        // NaN is accepted as a result. Anything else must lie between the lowest and highest key
        // value, 1 and 3.
        EXPECT_TRUE(std::isnan(f) || (f >= 1.0f && f <= 3.0f)) << t << " gave " << f;
        (void)floats.EvaluateClamped(t);
        (void)vectors.EvaluateClamped(t);
        (void)rotations.EvaluateClamped(t);
    }
}
