// The keyframe curve: evaluation with its wrap modes and caches, stepped and degenerate segments,
// key editing, cropping and the script wrap-mode conversion.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationCurveTransfer.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Stands below for a stepped slope, for the open end of a cache window and for the bounds of an
// empty range.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Inside its two keys the value equals the time, so the expected values in the tables can be read
// directly as wrapped times. The modes use the script numbering that the setters convert.
AnimationCurve Linear02(int32_t pre, int32_t post)
{
    AnimationCurve curve;
    Keyframe a(0.0f, 0.0f), b(2.0f, 2.0f);
    // A slope of 1 on both sides equals (2 - 0) / (2 - 0), which reduces the cubic to a straight
    // line.
    a.inSlope = a.outSlope = b.inSlope = b.outSlope = 1.0f;
    curve.AddKey(a);
    curve.AddKey(b);
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}
} // namespace

TEST(AnimationCurve, EmptyAndOneKeyCurvesAreConstant)
{
    AnimationCurve empty;
    AnimationCurve one;
    one.AddKey(Keyframe(1.0f, 3.5f));
    // Both modes wrap, but one key spans no time, so its value has to come back whatever the mode.
    one.SetPreInfinity(2);
    one.SetPostInfinity(4);
    for (float t : {-100.0f, 0.0f, 1.0f, 7.0f})
    {
        EXPECT_EQ(empty.Evaluate(t), 0.0f);
        EXPECT_EQ(one.Evaluate(t), 3.5f);
    }
    // The empty range is inverted, from plus to minus infinity, so merging it into another range
    // by min and max changes nothing.
    EXPECT_EQ(empty.GetRange().first, kInf);
    EXPECT_EQ(empty.GetRange().second, -kInf);
}

TEST(AnimationCurve, WrapModesTable)
{
    // The range is 2 long. Repeat takes -1.5 to -1.5 + 2 = 0.5, and ping-pong takes 3 to 4 - 3 = 1
    // and mirrors -0.5 to 0.5.
    struct Row
    {
        int32_t pre, post;
        float t, expected;
    } rows[] = {
        {8, 8, 5.0f, 2.0f},   {8, 8, -3.0f, 0.0f},  {8, 8, 2.0f, 2.0f},  // clamp
        {2, 2, 5.0f, 1.0f},   {2, 2, -1.5f, 0.5f},  {2, 2, 2.0f, 0.0f},  // repeat: at the last key, the first value
        {4, 4, 3.0f, 1.0f},   {4, 4, 5.0f, 1.0f},   {4, 4, -0.5f, 0.5f}, // ping-pong
        {8, 8, 1.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        const AnimationCurve curve = Linear02(row.pre, row.post);
        EXPECT_NEAR(curve.Evaluate(row.t), row.expected, 1e-5f) << row.pre << "/" << row.post << " at " << row.t;
        if (row.t != 2.0f)   // at the last key Evaluate takes the post-infinity branch; the uncached path does not
        {
            EXPECT_NEAR(curve.EvaluateUncached(row.t), row.expected, 1e-5f) << row.t;
        }
    }
    // 5 is two whole repetitions of 2 plus 1. For ping-pong, 3 lies as far after the turn at 2 as
    // 1 lies before it.
    const AnimationCurve repeat = Linear02(2, 2);
    EXPECT_FLOAT_EQ(repeat.Evaluate(5.0f), repeat.Evaluate(1.0f));
    const AnimationCurve pingPong = Linear02(4, 4);
    EXPECT_FLOAT_EQ(pingPong.Evaluate(3.0f), pingPong.Evaluate(1.0f));
}

TEST(AnimationCurve, ClampCachesCoverTheWindowBeforeTheFirstKey)
{
    // Evaluate refills the cache even on a const curve, so each check of GetCache describes the
    // Evaluate call just before it.
    const AnimationCurve curve = Linear02(8, 8);
    curve.Evaluate(-5.0f);
    // Before the first key the window opens 1000 before the requested time, -5 - 1000 = -1005, and
    // closes at the first key.
    EXPECT_FLOAT_EQ(curve.GetCache().time, -1005.0f);
    EXPECT_FLOAT_EQ(curve.GetCache().timeEnd, 0.0f);
    curve.Evaluate(3.0f);
    EXPECT_FLOAT_EQ(curve.GetCache().time, 2.0f);
    // After the last key the clamped value holds for good, so the window has no end.
    EXPECT_EQ(curve.GetCache().timeEnd, kInf);
    // repeat caches the segment inside the current repetition
    const AnimationCurve repeat = Linear02(2, 2);
    // 4.5 minus two repetitions of 2 is 0.5. The cached bounds stay in unwrapped time, 0 + 4 and 2
    // + 4, so a later time can be compared with them before any wrapping.
    EXPECT_NEAR(repeat.Evaluate(4.5f), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(repeat.GetCache().time, 4.0f);
    EXPECT_FLOAT_EQ(repeat.GetCache().timeEnd, 6.0f);
    // the clamped evaluation at the last key: a degenerate segment giving the last value
    EXPECT_FLOAT_EQ(repeat.EvaluateClamped(2.0f), 2.0f);
    // EvaluateClamped ignores the wrap mode: repeating would take 9 to 1, while clamping gives the
    // last key's value.
    EXPECT_FLOAT_EQ(repeat.EvaluateClamped(9.0f), 2.0f);
}

TEST(AnimationCurve, SteppedAndNearlyCoincidentKeys)
{
    AnimationCurve stepped;
    Keyframe a(0.0f, 1.0f), b(1.0f, 5.0f);
    // A slope of plus infinity holds the left key's value up to, but not including, the next key.
    a.outSlope = kInf;
    stepped.AddKey(a);
    stepped.AddKey(b);
    EXPECT_EQ(stepped.Evaluate(0.99f), 1.0f);
    EXPECT_EQ(stepped.EvaluateClamped(0.5f), 1.0f);
    EXPECT_EQ(stepped.Evaluate(1.0f), 5.0f);
    AnimationCurve steep;
    a.outSlope = -kInf;
    steep.AddKey(a);
    steep.AddKey(b);
    // Only the held value 1 counts as failure. Infinity, NaN or another number shows that the
    // segment was not treated as a step.
    EXPECT_TRUE(std::isinf(steep.Evaluate(0.5f)) || std::isnan(steep.Evaluate(0.5f)) || steep.Evaluate(0.5f) != 1.0f)
        << "minus infinity is an ordinary slope";

    // two keys 0.00001 s apart: the cubic uses dx = 0.0001
    AnimationCurve close;
    close.AddKey(Keyframe(0.0f, 0.0f));
    close.AddKey(Keyframe(0.00001f, 1.0f));
    close.Evaluate(0.000005f);
    const float dx = 0.0001f;
    // With flat slopes this coefficient is 3 * (1 - 0) / dx², about 3e8. The real distance of
    // 0.00001 would give about 3e10. Floats of this size are 32 apart, so the tolerance of 1 asks
    // for the same float.
    EXPECT_NEAR(close.GetCache().coeff[1], 3.0f / (dx * dx), 1.0f);
    EXPECT_TRUE(std::isfinite(close.Evaluate(0.000005f)));

    // the quaternion form holds all four components when any slope component is infinite
    AnimationCurveQuat quat;
    KeyframeTpl<Quaternionf> q0(0.0f, Quaternionf(0, 0, 0, 1)), q1(1.0f, Quaternionf(1, 1, 1, 0));
    // Only y is infinite, yet x and w are checked below: both must stay at the left key's 0 and 1
    // instead of blending.
    q0.outSlope.y = kInf;
    quat.AddKey(q0);
    quat.AddKey(q1);
    const Quaternionf mid = quat.EvaluateClamped(0.5f);
    EXPECT_EQ(mid.x, 0.0f);
    EXPECT_EQ(mid.w, 1.0f);
}

TEST(AnimationCurve, ZeroTimeDifferencesGiveFiniteSlopesAndWraps)
{
    // keys set as a whole may share a time: end-key smoothing and wrapping stay finite
    AnimationCurve curve;
    const Keyframe keys[] = {Keyframe(1.0f, 0.0f), Keyframe(1.0f, 4.0f)};
    // SetKeys accepts the shared time that AddKey would turn down, which is how a curve can get a
    // segment of zero length.
    curve.SetKeys(keys, 2);
    curve.SmoothTangents(0, 0.0f);
    curve.SmoothTangents(1, 0.0f);
    // The slope would be 4 / 0 here, and the result has to be 0 instead of infinity, which would
    // also read as a step.
    EXPECT_EQ(curve.GetKey(0).outSlope, 0.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 0.0f);
    curve.SetPostInfinity(2);
    curve.SetPreInfinity(4);
    EXPECT_TRUE(std::isfinite(curve.Evaluate(3.0f)));
    EXPECT_TRUE(std::isfinite(curve.Evaluate(-3.0f)));
    // With no length to repeat over, wrapping returns the start of the range.
    EXPECT_FLOAT_EQ(curve.WrapTime(3.0f), 1.0f);
}

TEST(AnimationCurve, KeyEditing)
{
    AnimationCurve curve;
    // AddKey returns the index at which the key was sorted in. The second key is earlier, so it
    // also gets 0 and pushes the first to index 1.
    EXPECT_EQ(curve.AddKey(Keyframe(1.0f, 1.0f)), 0);
    EXPECT_EQ(curve.AddKey(Keyframe(0.0f, 0.0f)), 0);
    // A time already taken returns -1 and leaves the existing key alone, so its value is still 1
    // below.
    EXPECT_EQ(curve.AddKey(Keyframe(1.0f, 9.0f)), -1);
    EXPECT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).value, 1.0f);
    EXPECT_EQ(curve.AddKeyAutoTangents(2.0f, 0.0f), 2);
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, 0.0f);   // (1/1 + -1/1) / 2
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 0.0f) << "two keys before the new one is not smoothed";
    // The new last key has one neighbour, so its slope is that segment's: (0 - 1) / (2 - 1) = -1.
    EXPECT_FLOAT_EQ(curve.GetKey(2).outSlope, -1.0f);

    // moving a key to within 0.00001 s of a neighbour keeps its old time
    AnimationCurve moving;
    for (float t : {0.0f, 1.0f, 2.0f, 3.0f})
        moving.AddKey(Keyframe(t, t));
    // 1.999995 is 0.000005 from the key at 2. Only the time is refused; the new value is still
    // taken.
    EXPECT_EQ(moving.MoveKey(1, Keyframe(1.999995f, 7.0f)), 1);
    EXPECT_FLOAT_EQ(moving.GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(moving.GetKey(1).value, 7.0f);
    // 2.5 passes the key at 2, so the moved key is sorted in again and its new index is returned.
    EXPECT_EQ(moving.MoveKey(1, Keyframe(2.5f, 7.0f)), 2);

    curve.ScaleTime(2.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).time, 4.0f);
    // Doubling the times halves the slopes, -1 / 2 = -0.5, which keeps the curve's shape.
    EXPECT_FLOAT_EQ(curve.GetKey(2).outSlope, -0.5f);
    // The second index is exclusive: keys 0 and 1 go and one of the three remains.
    curve.RemoveKey(0, 2);
    EXPECT_EQ(curve.GetKeyCount(), 1);
}

TEST(AnimationCurve, CropToFramesKeepsTheRangeAndShiftsItToZero)
{
    AnimationCurve curve;
    // Each value is its frame number, so the keys left after the crop show which frames they came
    // from.
    for (int f = 0; f <= 30; ++f)
        curve.AddKey(Keyframe(f / 30.0f, static_cast<float>(f)));
    ASSERT_TRUE(curve.CropToFrames(10, 20, 30.0f));
    // Both end frames are kept, 20 - 10 + 1 = 11, and frame 10 moves to time 0.
    ASSERT_EQ(curve.GetKeyCount(), 11);
    for (int i = 0; i <= 10; ++i)
    {
        EXPECT_NEAR(curve.GetKey(i).time, i / 30.0f, 1e-6f);
        EXPECT_FLOAT_EQ(curve.GetKey(i).value, 10.0f + i);
    }

    // an end between keys gets an interpolated key
    AnimationCurve sparse;
    sparse.AddKey(Keyframe(0.0f, 0.0f));
    sparse.AddKey(Keyframe(1.0f, 30.0f));
    ASSERT_TRUE(sparse.CropToFrames(0, 15, 30.0f));
    ASSERT_EQ(sparse.GetKeyCount(), 2);
    // Frame 15 at 30 per second is 0.5, where the curve had no key.
    EXPECT_NEAR(sparse.GetKey(1).time, 0.5f, 1e-6f);

    // a range wholly past the last key empties the curve
    AnimationCurve past;
    past.AddKey(Keyframe(0.0f, 0.0f));
    past.AddKey(Keyframe(1.0f, 1.0f));
    // Frame 40 is at about 1.33 s, past the last key at 1, so nothing is left to keep and the
    // result is false.
    EXPECT_FALSE(past.CropToFrames(40, 50, 30.0f));
    EXPECT_EQ(past.GetKeyCount(), 0);
}

TEST(AnimationCurve, LoopKeysAndRotationAlignment)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(0.5f, 3.0f));
    // The new key lies at frame 31 and copies the first key's value, so the curve ends where it
    // began.
    curve.AppendLoopKey(31, 30.0f);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_NEAR(curve.GetKey(2).time, 31.0f / 30.0f, 1e-6f);
    EXPECT_EQ(curve.GetKey(2).value, 1.0f);

    AnimationCurveQuat rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0.1f, -0.99f)));
    // The dot product of the two keys is 1 * -0.99, below zero, so the last one is negated. A
    // quaternion and its negative are the same rotation, but interpolating between opposite signs
    // takes the long way round.
    rotation.AlignLastRotation();
    EXPECT_FLOAT_EQ(rotation.GetKey(1).value.w, 0.99f);
    EXPECT_FLOAT_EQ(rotation.GetKey(1).value.z, -0.1f);
}

TEST(AnimationCurve, ScriptWrapModesConvert)
{
    struct Row
    {
        // The conversion loses information: 0, 1 and 8 are all stored as 2 and read back as 8,
        // while 2 and 4 survive the round trip.
        int32_t script, stored, readBack;
    } rows[] = {{0, 2, 8}, {1, 2, 8}, {2, 1, 2}, {4, 0, 4}, {8, 2, 8}};
    for (const Row& row : rows)
    {
        AnimationCurve curve;
        curve.SetPreInfinity(row.script);
        curve.SetPostInfinity(row.script);
        EXPECT_EQ(curve.GetPreInfinityInternal(), row.stored) << row.script;
        EXPECT_EQ(curve.GetPostInfinity(), row.readBack) << row.script;
    }
}


TEST(AnimationCurveTransfer, BinaryFormIsACountPackedKeysAndTheTwoModes)
{
    AnimationCurve curve = Linear02(2, 4);
    curve.Evaluate(0.5f);   // fill a cache
    const std::vector<uint8_t> bytes = EncodeField(curve);
    // A key is four floats, 16 bytes, so the modes begin at 4 + 2 * 16 = 36 and the total is 44.
    // The cache filled above must add nothing.
    ASSERT_EQ(bytes.size(), 4u + 2 * 16u + 8u);
    int32_t count = 0, pre = 0, post = 0;
    float secondTime = 0.0f;
    std::memcpy(&count, bytes.data(), 4);
    std::memcpy(&secondTime, bytes.data() + 4 + 16, 4);
    std::memcpy(&pre, bytes.data() + 36, 4);
    std::memcpy(&post, bytes.data() + 40, 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(secondTime, 2.0f);
    // The modes are written in the stored numbering: script mode 2 is stored as 1 and 4 as 0.
    EXPECT_EQ(pre, 1);
    EXPECT_EQ(post, 0);

    AnimationCurve read;
    read.Evaluate(-1.0f);   // a stale cache the reader must drop
    EXPECT_EQ(DecodeField(bytes, read), bytes.size());
    ASSERT_EQ(read.GetKeyCount(), 2);
    EXPECT_EQ(read.GetPreInfinity(), 2);
    EXPECT_EQ(read.GetPostInfinity(), 4);
    // An infinite start time marks an empty cache, so the next Evaluate has to work from the keys
    // just read.
    EXPECT_EQ(read.GetCache().time, kInf);
    EXPECT_FLOAT_EQ(read.Evaluate(5.0f), curve.Evaluate(5.0f));

    AnimationCurveQuat rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    // A key holds its time and three values of the curve's type: 4 + 3 * 16 = 52 for a quaternion
    // and 4 + 3 * 12 = 40 for a vector.
    EXPECT_EQ(EncodeField(rotation).size(), 4u + 52u + 8u);
    AnimationCurveVec3 position;
    position.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3)));
    EXPECT_EQ(EncodeField(position).size(), 4u + 40u + 8u);
}

TEST(AnimationCurveTransfer, TypeTreeNamesTheFields)
{
    AnimationCurveVec3 curve;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    builder.Transfer(curve, "curve");
    EXPECT_EQ(tree.m_Type, "AnimationCurve");
    EXPECT_EQ(tree.m_Version, 2);
    // The children come in the order of the binary form: the keys, then the two modes.
    ASSERT_EQ(tree.m_Children.size(), 3u);
    auto it = tree.m_Children.begin();
    EXPECT_EQ(it->m_Name, "m_Curve");
    EXPECT_EQ(it->m_Type, "vector");
    // Comparing with the whole flag requires all of its bits, while other flags may be set too.
    EXPECT_EQ(it->m_MetaFlag & kEditorFieldFlag, kEditorFieldFlag);
    ++it;
    EXPECT_EQ(it->m_Name, "m_PreInfinity");
    EXPECT_EQ(it->m_Type, "int");
    ++it;
    EXPECT_EQ(it->m_Name, "m_PostInfinity");
}
