using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class AnimationNative
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string TakeLog();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int PlayEvents(MonoBehaviour host, float[] times, string[] names, int intParameter,
                                            float start, float step, int updates);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AnimationClip MakeClip();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string RunPlayerFrames(int frames, double seconds);
    }

    public enum EventKind { None, First, Second }

    public class EventTarget : MonoBehaviour
    {
        public static List<string> Calls = new List<string>();
        public static AnimationEvent Kept;

        void Hit() { Calls.Add("target:Hit"); }
        void Count(int n) { Calls.Add("target:Count " + n); }
        void Kind(EventKind kind) { Calls.Add("target:Kind " + kind); }
        void Text(string text) { Calls.Add("target:Text " + text); }
        void Amount(float amount) { Calls.Add("target:Amount " + amount); }
        void Flag(bool flag) { Calls.Add("target:Flag " + flag); }
        void Whole(AnimationEvent e)
        {
            Kept = e;
            try
            {
                e.time = 3;
                Calls.Add("target:Whole changed it");
            }
            catch (ZentroException)
            {
                Calls.Add("target:Whole refused");
            }
        }
        IEnumerator Later()
        {
            Calls.Add("target:Later first");
            yield return 0;
            Calls.Add("target:Later second");
        }
        void Vanish()
        {
            Calls.Add("target:Vanish");
            Object.DestroyImmediate(gameObject);
        }
        void Grow()
        {
            Calls.Add("target:Grow");
            gameObject.AddComponent<OtherTarget>();
        }
    }

    public class OtherTarget : MonoBehaviour
    {
        void Hit() { EventTarget.Calls.Add("other:Hit"); }
        void Vanish() { EventTarget.Calls.Add("other:Vanish"); }
        void Grow() { EventTarget.Calls.Add("other:Grow"); }
    }

    public static class AnimationEventTests
    {
        static string Play(GameObject host, string name, int intParameter = 0)
        {
            EventTarget.Calls.Clear();
            AnimationNative.TakeLog();
            AnimationNative.PlayEvents(host.GetComponent<EventTarget>(), new float[] { 0.5f }, new string[] { name },
                                       intParameter, 0.25f, 0.5f, 1);
            return string.Join(" ", EventTarget.Calls.ToArray());
        }

        [Test]
        public static void HandlersGetTheirArgumentInComponentOrder()
        {
            GameObject host = new GameObject("Host", typeof(EventTarget), typeof(OtherTarget));
            try
            {
                Assert.AreEqual("target:Hit other:Hit", Play(host, "Hit"));
                Assert.AreEqual("target:Count 7", Play(host, "Count", 7));
                Assert.AreEqual("target:Kind Second", Play(host, "Kind", 2));
                Assert.AreEqual("target:Text text 0", Play(host, "Text"));
                Assert.AreEqual("target:Amount 0.5", Play(host, "Amount"));
                Assert.AreEqual("", Play(host, "Missing"));
                Assert.AreEqual("", AnimationNative.TakeLog());
            }
            finally
            {
                Object.DestroyImmediate(host);
            }
        }

        [Test]
        public static void AnUnsupportedParameterIsReported()
        {
            GameObject host = new GameObject("Host", typeof(EventTarget));
            try
            {
                Assert.AreEqual("", Play(host, "Flag"));
                string log = AnimationNative.TakeLog();
                Assert.IsTrue(log.Contains("Failed to call AnimationEvent Flag of class ZentroTests.EventTarget.\nThe function must " +
                                           "have either 0 or 1 parameters and the parameter can only be: string, " +
                                           "float, int, enum, Object and AnimationEvent."), log);
            }
            finally
            {
                Object.DestroyImmediate(host);
            }
        }

        [Test]
        public static void AnEventArgumentIsTheClipsOnlyDuringTheCall()
        {
            GameObject host = new GameObject("Host", typeof(EventTarget));
            try
            {
                EventTarget.Kept = null;
                Assert.AreEqual("target:Whole refused", Play(host, "Whole"));
                Assert.IsNotNull(EventTarget.Kept);
                IntPtr address = (IntPtr)typeof(AnimationEvent)
                                     .GetField("m_Ptr", System.Reflection.BindingFlags.NonPublic |
                                                            System.Reflection.BindingFlags.Instance)
                                     .GetValue(EventTarget.Kept);
                Assert.AreEqual(IntPtr.Zero, address, "the kept event no longer reaches the record");
                // A script-made event may be changed.
                AnimationEvent mine = new AnimationEvent();
                mine.time = 2;
                mine.functionName = "Hit";
            }
            finally
            {
                Object.DestroyImmediate(host);
            }
        }

        [Test]
        public static void ACoroutineHandlerIsStarted()
        {
            GameObject host = new GameObject("Host", typeof(EventTarget));
            try
            {
                Assert.AreEqual("target:Later first", Play(host, "Later"));
            }
            finally
            {
                Object.DestroyImmediate(host);
            }
        }

        [Test]
        public static void InactiveObjectsReceiveNothing()
        {
            GameObject host = new GameObject("Host", typeof(EventTarget));
            try
            {
                host.active = false;
                Assert.AreEqual("", Play(host, "Hit"));
            }
            finally
            {
                Object.DestroyImmediate(host);
            }
        }

        [Test]
        public static void HandlersThatDestroyOrAddComponentsEndTheWalkSafely()
        {
            GameObject host = new GameObject("Host", typeof(EventTarget), typeof(OtherTarget));
            // The first handler destroys the object: the second behaviour is gone and the pass ends.
            Assert.AreEqual("target:Vanish", Play(host, "Vanish"));
            Assert.IsTrue(host == null, "destroyed");

            GameObject growing = new GameObject("Growing", typeof(EventTarget));
            try
            {
                // A component added by a handler waits for the next event.
                Assert.AreEqual("target:Grow", Play(growing, "Grow"));
                Assert.AreEqual("target:Grow other:Grow", Play(growing, "Grow"));
            }
            finally
            {
                Object.DestroyImmediate(growing);
            }
        }
    
        [Test]
        public static void ClipLengthIsTheStopAndRuntimeEventsExtendIt()
        {
            AnimationClip clip = AnimationNative.MakeClip();
            try
            {
                Assert.AreEqual(2f, clip.length);
                AnimationEvent late = new AnimationEvent();
                late.time = 5;
                late.functionName = "Hit";
                clip.AddEvent(late);
                Assert.AreEqual(5f, clip.length);
                late.time = 7;   // the clip keeps its own copy
                Assert.AreEqual(5f, clip.length);
            }
            finally
            {
                Object.DestroyImmediate(clip);
            }
        }
    
        [Test]
        public static void ThePlayerLoopRunsTheManagerPerFrameAndPerFixedStep()
        {
            // Frames of 0.05 s with fixed steps of 0.02 s: 10 frames hold 25 fixed steps (the first
            // frame starts the fixed clock and runs one).
            string ran = AnimationNative.RunPlayerFrames(10, 0.05);
            Assert.IsTrue(ran.StartsWith("per-frame 10/0 physics 0/"), ran);
            int fixedUpdates = int.Parse(ran.Substring(ran.LastIndexOf('/') + 1));
            Assert.IsTrue(fixedUpdates >= 22 && fixedUpdates <= 26, ran);
        }
    }
}
