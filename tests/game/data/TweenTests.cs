using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // The values a tween applied, one a frame.
    public class RecordingTween : FloatTween
    {
        public List<float> values = new List<float>();
        public override void ApplyValue(float value) { values.Add(value); }
    }

    public static class TweenTests
    {
        [Test]
        public static void TheEasingCurvesAtTheirEndsAndMiddle()
        {
            // (type, f) → g, from 0 to 1 over a duration of 1.
            var cases = new[]
            {
                new[] { 0f, 0.5f, 0.5f }, new[] { 2f, 0f, 0f }, new[] { 2f, 1f, 1f - 1f / 1024f },
                new[] { 3f, 0f, 1f / 1024f - 0.001f }, new[] { 3f, 1f, 0.999f }, new[] { 4f, 1f, 1f },
                new[] { 4f, 0.5f, 1f - Mathf.Cos((float)System.Math.PI / 4) }, new[] { 5f, 0.5f, Mathf.Sin((float)System.Math.PI / 4) },
                new[] { 6f, 0.5f, 0.5f }, new[] { 6f, 1f, 1f }, new[] { 9f, 0.25f, 0.25f },
            };
            foreach (float[] c in cases)
                Assert.AreNear(c[2], Easing.Value((int)c[0], 0, 1, 1, c[1], 1), 1e-6, "type " + c[0] + " at " + c[1]);
            Assert.AreNear(2 + 4 * (1f / 1024f - 0.001f), Easing.Value(3, 2, 6, 4, 0, 2), 1e-6, "from 2 to 6");
            // Type 1 starts at from and settles on to.
            Assert.AreNear(0, Easing.Value(1, 0, 1, 1, 0, 1), 1e-6);
            Assert.AreNear(1, Easing.Value(1, 0, 1, 1, 40, 1), 1e-6);
        }

        static RecordingTween Made(bool loop, bool pingPong)
        {
            // The time manager's first frames after start-up are not full frames.
            GameDataNative.AdvanceFrame(0.25);
            GameDataNative.AdvanceFrame(0.25);
            var host = new GameObject("tween");
            RecordingTween tween = host.AddComponent<RecordingTween>();
            tween.from = 10;
            tween.to = 20;
            tween.duration = 1;
            tween.loop = loop;
            tween.pingPong = pingPong;
            tween.ResetRange();
            return tween;
        }

        static string Text(List<float> values)
        {
            return string.Join(", ", values.ConvertAll(v => v.ToString(System.Globalization.CultureInfo.InvariantCulture) + (v == (int)v ? "" : "f")).ToArray());
        }

        static void Frames(Tween tween, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                GameDataNative.AdvanceFrame(0.25);
                tween.SendMessage("Update", 0);
            }
        }

        [Test]
        public static void APingPongTurnsBackAndFinishesOnFrom()
        {
            RecordingTween tween = Made(false, true);
            Frames(tween, 4);
            Assert.AreEqual(1.0f, tween.time);
            Assert.IsTrue(tween.speed < 0, "turned back at the end");
            Frames(tween, 4);
            Assert.IsTrue(tween.finished);
            Assert.AreEqual("12.5f, 15, 17.5f, 20, 17.5f, 15, 12.5f, 10", Text(tween.values));
            Frames(tween, 2);
            Assert.AreEqual(8, tween.values.Count, "nothing once finished");
            Object.DestroyImmediate(tween.gameObject);
        }

        [Test]
        public static void ALoopJumpsBackToTheStartAndAPlainTweenFinishesOnTo()
        {
            RecordingTween looped = Made(true, false);
            Frames(looped, 5);
            Assert.AreEqual("12.5f, 15, 17.5f, 10, 12.5f", Text(looped.values));
            RecordingTween both = Made(true, true);
            Frames(both, 9);
            Assert.IsFalse(both.finished, "a looping ping-pong never finishes");
            Assert.AreEqual(10f, both.values[7]);
            RecordingTween plain = Made(false, false);
            Frames(plain, 5);
            Assert.IsTrue(plain.finished);
            Assert.AreEqual("12.5f, 15, 17.5f, 20", Text(plain.values));
            foreach (Tween t in new Tween[] { looped, both, plain })
                Object.DestroyImmediate(t.gameObject);
        }

        [Test]
        public static void TheScaleAndRotationTweensApplyToTheTransform()
        {
            GameDataNative.AdvanceFrame(0.25);
            GameDataNative.AdvanceFrame(0.25);
            var host = new GameObject("scaled");
            ScaleTween scale = host.AddComponent<ScaleTween>();
            scale.from = 0.5f;
            scale.to = 1.5f;
            scale.duration = 1;
            scale.SendMessage("Start", 0);
            Assert.AreEqual(new Vector3(0.5f, 0.5f, 0), host.transform.localScale);
            Frames(scale, 2);
            Assert.AreEqual(new Vector3(1, 1, 0), host.transform.localScale);
            Object.DestroyImmediate(scale);
            host.transform.eulerAngles = new Vector3(0, 0, 30);
            RotationTween turn = host.AddComponent<RotationTween>();
            turn.to = 90;
            turn.duration = 1;
            turn.SendMessage("Start", 0);
            Assert.AreNear(30, turn.from, 1e-3);
            Frames(turn, 2);
            Assert.AreNear(60, host.transform.eulerAngles.z, 1e-3);
            Object.DestroyImmediate(host);
        }
    }
}
