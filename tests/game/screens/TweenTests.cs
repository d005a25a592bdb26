using System.Collections;
using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // The tweens stepped as the player steps a coroutine, one frame of the test clock at a time.
    public static class TweenTests
    {
        // Runs the coroutine to its end, at most `limit` frames of `frame` seconds; the frames it
        // took (the frame of its end included).
        static int Run(IEnumerator tween, double frame, int limit, System.Action eachFrame = null)
        {
            for (int frames = 1; frames <= limit; ++frames)
            {
                GameDataNative.AdvanceFrame(frame);
                if (!tween.MoveNext())
                    return frames;
                if (eachFrame != null)
                    eachFrame();
            }
            return -1;
        }

        static TweenMover Mover(List<Object> made)
        {
            var holder = new GameObject("Tweens");
            made.Add(holder);
            // Past the time manager's fixed first frames.
            GameDataNative.AdvanceFrame(1.0 / 60);
            GameDataNative.AdvanceFrame(1.0 / 60);
            return holder.AddComponent<TweenMover>();
        }

        static void Destroy(List<Object> made)
        {
            foreach (Object o in made)
                Object.DestroyImmediate(o);
        }

        [Test]
        public static void MovesArriveAfterHalfTheirDurationAndCallBackOnce()
        {
            var made = new List<Object>();
            TweenMover mover = Mover(made);
            var panel = new GameObject("Panel");
            made.Add(panel);
            panel.transform.position = new Vector3(20, 40, 0);
            int done = 0, turned = 0;
            mover.SetDoneCallback(() => ++done);
            mover.SetTurnCallback(() => ++turned);

            int frames = Run(mover.MoveBy(panel, 0.6f, 180, 0), 1.0 / 60, 100);
            Assert.IsTrue(frames >= 18 && frames <= 20, "arrives after about 0.3 s: " + frames + " frames");
            Assert.AreEqual(new Vector3(200, 40, 0), panel.transform.position);
            Assert.AreEqual(1, done);

            // No distance: at once.
            Assert.AreEqual(1, Run(mover.MoveBy(panel, 0.6f, 0, 1), 1.0 / 60, 10));
            Assert.AreEqual(2, done);
            Assert.AreEqual(new Vector3(200, 40, 0), panel.transform.position);

            frames = Run(mover.MoveAndReturn(panel, 0.4f, -30, 1), 1.0 / 60, 100);
            Assert.IsTrue(frames > 20 && frames < 30, frames + " frames");
            Assert.AreEqual(1, turned);
            Assert.AreEqual(3, done);
            Assert.AreEqual(new Vector3(200, 40, 0), panel.transform.position, "back where it started");
            Destroy(made);
        }

        [Test]
        public static void CountToShowsEachStepThenTheTarget()
        {
            var made = new List<Object>();
            TweenMover mover = Mover(made);
            var label = new GameObject("Count").AddComponent<QUIBitmapText>();
            made.Add(label.gameObject);
            var shown = new List<string>();
            int done = 0;
            mover.SetDoneCallback(() => ++done);
            Run(mover.CountTo(label, 7, 0, 20), 1.0 / 60, 10, () => shown.Add(label.Text));
            shown.Add(label.Text);
            Assert.AreEqual("7,14,20", string.Join(",", shown.ToArray()));
            Assert.AreEqual(1, done);
            Destroy(made);
        }

        [Test]
        public static void ScaleSequenceRunsOnRealTimeWhileTheGameIsStopped()
        {
            var made = new List<Object>();
            TweenMover mover = Mover(made);
            var targets = new[] { new GameObject("A"), new GameObject("B") };
            made.AddRange(targets);
            int done = 0;
            mover.SetDoneCallback(() => ++done);
            ScreensNative.SetTimeScale(0);
            try
            {
                GameDataNative.AdvanceFrame(0.1);
                Assert.AreEqual(0f, Time.deltaTime, "the game's time stands still");
                int frames = Run(mover.ScaleSequence(targets, 0.25f, 0.5f, 1.5f), 0.1, 20);
                Assert.IsTrue(frames > 0 && frames <= 8, frames + " frames");
            }
            finally
            {
                ScreensNative.SetTimeScale(1);
            }
            Assert.AreEqual(new Vector3(1.5f, 1.5f, 1), targets[0].transform.localScale);
            Assert.AreEqual(new Vector3(1.5f, 1.5f, 1), targets[1].transform.localScale);
            Assert.AreEqual(1, done);
            Destroy(made);
        }

        [Test]
        public static void ALoopingPulseNeverCallsBack()
        {
            var made = new List<Object>();
            TweenMover mover = Mover(made);
            var label = new GameObject("Pulse").AddComponent<QUIBitmapText>();
            made.Add(label.gameObject);
            int done = 0;
            mover.SetDoneCallback(() => ++done);
            Assert.AreEqual(-1, Run(mover.PulseText(label, 0.2f, 1, 0, true), 1.0 / 60, 120));
            Assert.AreEqual(0, done);
            Assert.IsTrue(label.color.a >= -0.1f && label.color.a <= 1.1f, "swings between the two: " + label.color.a);
            Assert.AreEqual(1, Run(mover.PulseText(label, 0.01f, 1, 0.25f, false), 1.0 / 60, 10));
            Assert.AreEqual(1, done);
            Assert.AreEqual(0.25f, label.color.a);
            Destroy(made);
        }
    }
}
