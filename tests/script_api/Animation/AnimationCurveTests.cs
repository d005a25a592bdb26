using System;
using ZentroEngine;

namespace ZentroTests
{
    public static class AnimationCurveTests
    {
        static void Raises<T>(Action action, string what) where T : Exception
        {
            try
            {
                action();
            }
            catch (T)
            {
                return;
            }
            Assert.Fail(what + ": expected " + typeof(T).Name);
        }

        [Test]
        public static void SetKeysSortsDescendingKeys()
        {
            AnimationCurve curve = new AnimationCurve();
            curve.keys = new Keyframe[] { new Keyframe(2, 20), new Keyframe(1, 10), new Keyframe(0, 0) };
            Keyframe[] keys = curve.keys;
            Assert.AreEqual(3, keys.Length);
            Assert.AreEqual(0f, keys[0].time);
            Assert.AreEqual(1f, keys[1].time);
            Assert.AreEqual(20f, keys[2].value);
            Assert.AreEqual(3, curve.length);
            Assert.AreEqual(10f, curve[1].value);
        }

        [Test]
        public static void LinearAndEaseInOutSlopes()
        {
            AnimationCurve linear = AnimationCurve.Linear(0, 0, 2, 1);
            Assert.AreEqual(0f, linear[0].inTangent);
            Assert.AreEqual(0.5f, linear[0].outTangent);
            Assert.AreEqual(0.5f, linear[1].inTangent);
            Assert.AreEqual(0f, linear[1].outTangent);
            Assert.AreEqual(0.5f, linear.Evaluate(1));
            AnimationCurve ease = AnimationCurve.EaseInOut(0, 0, 1, 1);
            foreach (Keyframe key in ease.keys)
            {
                Assert.AreEqual(0f, key.inTangent);
                Assert.AreEqual(0f, key.outTangent);
            }
            Assert.AreEqual(0.5f, ease.Evaluate(0.5f));
            // Equal times would divide by zero: the slopes are 0 and the curve stays finite.
            AnimationCurve flat = AnimationCurve.Linear(1, 0, 1, 5);
            Assert.AreEqual(0f, flat[0].outTangent);
            Assert.IsTrue(!float.IsNaN(flat.Evaluate(1)), "finite at the shared time");
        }

        [Test]
        public static void KeyIndicesOutsideTheKeysRaise()
        {
            AnimationCurve curve = AnimationCurve.Linear(0, 0, 1, 1);
            Raises<IndexOutOfRangeException>(() => { Keyframe k = curve[-1]; }, "get -1");
            Raises<IndexOutOfRangeException>(() => { Keyframe k = curve[2]; }, "get 2");
            Raises<IndexOutOfRangeException>(() => curve.RemoveKey(-1), "remove -1");
            Raises<IndexOutOfRangeException>(() => curve.MoveKey(5, new Keyframe(0, 0)), "move 5");
            Raises<IndexOutOfRangeException>(() => curve.SmoothTangents(2, 0), "smooth 2");
            Assert.AreEqual(2, curve.length);
        }

        [Test]
        public static void KeysEditAndWrapModesConvert()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 1));
            Assert.AreEqual(1, curve.AddKey(0.5f, 3));
            Assert.AreEqual(-1, curve.AddKey(0.5f, 4));
            Assert.AreEqual(3, curve.AddKey(new Keyframe(2, 2, 1, 1)));
            Assert.AreEqual(0, curve.MoveKey(3, new Keyframe(-1, 5)));
            curve.RemoveKey(0);
            Assert.AreEqual(3, curve.length);
            curve.preWrapMode = WrapMode.Loop;
            curve.postWrapMode = WrapMode.PingPong;
            Assert.AreEqual(WrapMode.Loop, curve.preWrapMode);
            Assert.AreEqual(WrapMode.PingPong, curve.postWrapMode);
            curve.postWrapMode = WrapMode.Once;
            Assert.AreEqual(WrapMode.ClampForever, curve.postWrapMode);
        }

        [Test]
        public static void NonFiniteKeyTimesAreDroppedBeforeTheSort()
        {
            AnimationCurve curve = new AnimationCurve();
            curve.keys = new Keyframe[] { new Keyframe(float.NaN, 1), new Keyframe(1, 2), new Keyframe(float.PositiveInfinity, 3),
                                          new Keyframe(0, 4) };
            Assert.AreEqual(2, curve.length);
            Assert.AreEqual(0f, curve[0].time);
            Assert.AreEqual(1f, curve[1].time);
            Assert.AreEqual(-1, curve.AddKey(float.NaN, 0));
            Assert.AreEqual(2, curve.length);
            // Evaluating at NaN stays inside the keys.
            float v = curve.Evaluate(float.NaN);
            Assert.IsTrue(float.IsNaN(v) || (v >= 2 && v <= 4), "evaluated " + v);
        }
    }
}
