using System;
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
        public static extern AnimationClip MakeFieldClip(string name, MonoBehaviour script, string field, float length,
                                                         float from, float to, float[] eventTimes, string eventFunction);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RunPlayerFrames(int frames, double seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern long AddressOf(object o);
    }

    // The animated script: value is bound by the clips, its neighbours must never change.
    public class Animated : MonoBehaviour
    {
        public float before = -1;
        public float value;
        public float after = -2;
        public int count = 7;
        public bool flag;

        void DestroyAnimation() { Object.DestroyImmediate(GetComponent<Animation>()); }
        void Vanish() { Object.DestroyImmediate(gameObject); }
    }

    public static class AnimationComponentTests
    {
        static Animated MakeAnimated(out Animation animation, params string[] clips)
        {
            GameObject host = new GameObject("Animated", typeof(Animated));
            Animated script = host.GetComponent<Animated>();
            animation = host.AddComponent<Animation>();
            foreach (string name in clips)
                animation.AddClip(AnimationNative.MakeFieldClip(name, script, "value", 10, 0, 10, null, null), name);
            // Past the time manager's first frames, so a frame is exactly the clock's step.
            AnimationNative.RunPlayerFrames(2, 0.1);
            return script;
        }

        [Test]
        public static void StatesByIndexAreBoundsCheckedAndKeepOneWrapper()
        {
            Animation animation;
            Animated script = MakeAnimated(out animation, "walk", "run");
            try
            {
                Assert.AreEqual(2, animation.GetStateCount());
                foreach (int index in new int[] { -1, 2 })
                {
                    ZentroException e = Assert.Throws<ZentroException>(() => animation.GetStateAtIndex(index));
                    Assert.AreEqual("Animation State out of bounds!", e.Message);
                }
                AnimationState walk = animation.GetStateAtIndex(0);
                Assert.AreSame(walk, animation.GetStateAtIndex(0));
                Assert.AreSame(walk, animation["walk"]);
                Assert.AreEqual("walk", walk.name);
                Assert.AreEqual(10f, walk.length);
            }
            finally
            {
                Object.DestroyImmediate(script.gameObject);
            }
        }

        [Test]
        public static void CrossFadeByNameFadesOverThreeTenthsInItsLayer()
        {
            GameObject host = new GameObject("Animated", typeof(Animated));
            Animated script = host.GetComponent<Animated>();
            Animation animation = host.AddComponent<Animation>();
            animation.AddClip(AnimationNative.MakeFieldClip("low", script, "value", 1, 0, 0, null, null), "low");
            animation.AddClip(AnimationNative.MakeFieldClip("high", script, "value", 1, 10, 10, null, null), "high");
            animation.AddClip(AnimationNative.MakeFieldClip("upper", script, "before", 1, 5, 5, null, null), "upper");
            try
            {
                AnimationNative.RunPlayerFrames(2, 0.1);
                animation["upper"].layer = 1;
                animation.Play("upper");
                animation.Play("low");
                AnimationNative.RunPlayerFrames(1, 0.1);
                animation.CrossFade("high");
                AnimationNative.RunPlayerFrames(1, 0.1);
                Assert.AreNear(10.0 / 3.0, script.value, 1e-3, "a third of the way after 0.1 s");
                Assert.IsTrue(animation.IsPlaying("upper"), "mode 0 leaves the other layer playing");
                AnimationNative.RunPlayerFrames(3, 0.1);
                Assert.AreNear(10.0, script.value, 1e-4);
                Assert.IsFalse(animation.IsPlaying("low"));
            }
            finally
            {
                Object.DestroyImmediate(host);
            }
        }

        [Test]
        public static void AddClipWithANameMeansTheWholeClip()
        {
            Animation animation;
            Animated script = MakeAnimated(out animation);
            try
            {
                AnimationClip clip = AnimationNative.MakeFieldClip("walk", script, "value", 10, 0, 10, null, null);
                animation.AddClip(clip, "walk");
                Assert.AreSame(clip, animation.GetClip("walk"), "the full frame range and the clip's name: the clip itself");
                animation.AddClip(clip, "copy");
                AnimationClip copy = animation.GetClip("copy");
                Assert.IsNotNull(copy);
                Assert.AreNotEqual(clip, copy);
                Assert.AreEqual("copy", copy.name);
                Assert.IsNull(animation.GetClip("missing"));
            }
            finally
            {
                Object.DestroyImmediate(script.gameObject);
            }
        }

        [Test]
        public static void EnumerationReachesAStateAddedDuringTheLoop()
        {
            Animation animation;
            Animated script = MakeAnimated(out animation, "walk", "run");
            try
            {
                List<string> names = new List<string>();
                foreach (AnimationState state in animation)
                {
                    if (names.Count == 0)
                        animation.AddClip(AnimationNative.MakeFieldClip("late", script, "value", 1, 0, 1, null, null), "late");
                    names.Add(state.name);
                }
                Assert.AreEqual("walk run late", string.Join(" ", names.ToArray()));
            }
            finally
            {
                Object.DestroyImmediate(script.gameObject);
            }
        }

        [Test]
        public static void AWrapperWhoseStateIsGoneRaisesTheNullReferenceException()
        {
            Animation animation;
            Animated script = MakeAnimated(out animation, "walk");
            try
            {
                AnimationState walk = animation["walk"];
                walk.speed = 2;
                Assert.AreEqual(2f, walk.speed);
                // Adding a clip under the same name replaces the state.
                animation.AddClip(AnimationNative.MakeFieldClip("walk", script, "value", 1, 0, 1, null, null), "walk");
                Assert.IsFalse(walk, "the old wrapper reaches no state");
                Assert.Throws<NullReferenceException>(() => { float s = walk.speed; });
                Assert.Throws<NullReferenceException>(() => { walk.time = 1; });
                Assert.AreNotEqual(walk, animation["walk"]);
            }
            finally
            {
                Object.DestroyImmediate(script.gameObject);
            }
        }

        // The bound field is written through the behaviour's current managed object at every frame,
        // with collections forced between frames; its neighbours are never touched.
        [Test]
        public static void AScriptFieldKeepsItsValuesAcrossCollections()
        {
            Animation animation;
            Animated script = MakeAnimated(out animation, "ramp");
            try
            {
                animation.Play("ramp");
                AnimationNative.TakeLog();
                long address = AnimationNative.AddressOf(script);
                List<byte[]> garbage = new List<byte[]>();
                for (int frame = 0; frame < 20; ++frame)
                {
                    for (int i = 0; i < 200; ++i)
                        garbage.Add(new byte[512]);
                    if (frame % 3 == 0)
                        garbage.Clear();
                    GC.Collect();
                    GC.WaitForPendingFinalizers();
                    AnimationNative.RunPlayerFrames(1, 0.1);
                    Assert.AreNear(animation["ramp"].time, script.value, 1e-4, "frame " + frame);
                    Assert.AreEqual(-1f, script.before);
                    Assert.AreEqual(-2f, script.after);
                    Assert.AreEqual(7, script.count);
                }
                Assert.IsTrue(script.value > 1.9f, "two seconds played");
                // The engine keeps a bound behaviour's managed object pinned: it is where it was.
                Assert.AreEqual(address, AnimationNative.AddressOf(script));
                Assert.AreEqual("", AnimationNative.TakeLog());
            }
            finally
            {
                Object.DestroyImmediate(script.gameObject);
            }
        }

        // Script fields bind by their serialized type: a bool as a bool, an int not at all.
        [Test]
        public static void AScriptBoolBindsAndAnIntDoesNot()
        {
            Animation animation;
            Animated script = MakeAnimated(out animation);
            try
            {
                animation.AddClip(AnimationNative.MakeFieldClip("flag", script, "flag", 1, 1, 1, null, null), "flag");
                animation.AddClip(AnimationNative.MakeFieldClip("count", script, "count", 1, 3, 3, null, null), "count");
                animation["count"].layer = 1;
                AnimationNative.TakeLog();
                animation.Play("flag");
                animation.Play("count");
                AnimationNative.RunPlayerFrames(2, 0.1);
                Assert.IsTrue(script.flag);
                Assert.AreEqual(7, script.count);
                Assert.AreEqual("", AnimationNative.TakeLog());
            }
            finally
            {
                Object.DestroyImmediate(script.gameObject);
            }
        }

        // GameObject.SampleAnimation poses the object from one clip without an Animation: a
        // looping clip past its end samples the wrapped time.
        [Test]
        public static void SampleAnimationWrapsTheTimeOfALoopingClip()
        {
            GameObject host = new GameObject("Sampled", typeof(Animated));
            Animated script = host.GetComponent<Animated>();
            try
            {
                AnimationClip clip = AnimationNative.MakeFieldClip("ramp", script, "value", 10, 0, 10, null, null);
                host.SampleAnimation(clip, 12.5f);
                Assert.AreNear(2.5, script.value, 1e-4);
                Assert.IsNull(host.GetComponent<Animation>());
            }
            finally
            {
                Object.DestroyImmediate(host);
            }
        }

        // An event handler that destroys the playing Animation, or its game object, ends that
        // update; nothing freed is touched (the sanitizer build checks).
        [Test]
        public static void EventHandlersMayDestroyThePlayingAnimation()
        {
            foreach (string handler in new string[] { "DestroyAnimation", "Vanish" })
            {
                GameObject host = new GameObject("Animated", typeof(Animated));
                Animated script = host.GetComponent<Animated>();
                Animation animation = host.AddComponent<Animation>();
                animation.AddClip(AnimationNative.MakeFieldClip("hit", script, "value", 1, 0, 1, new float[] { 0.15f, 0.16f },
                                                                handler), "hit");
                AnimationNative.RunPlayerFrames(2, 0.1);
                animation.Play("hit");
                AnimationNative.RunPlayerFrames(4, 0.1);
                if (handler == "Vanish")
                    Assert.IsTrue(host == null, handler);
                else
                {
                    Assert.IsTrue(host.GetComponent<Animation>() == null, handler);
                    Object.DestroyImmediate(host);
                }
            }
        }
    }
}
