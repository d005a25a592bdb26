using System;
using System.Runtime.CompilerServices;
using System.Threading;
using ZentroEngine;

namespace ZentroTests
{
    // Test-only internal calls of ScriptFilterNative.cpp.
    public static class AudioNative
    {
        // Gives the game object an audio source playing a constant 0.25 (once), starts it, runs the
        // audio manager's update and mixes frames on another thread; the left channel's peak.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float RenderPeak(GameObject gameObject, int frames);
        // Changes the speaker mode, so that the audio manager closes and restarts the kit.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RestartKit();
        // The audio manager's update, on the main thread.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateAudio();
        // "playing" or "stopped" and the one-shot records of the game object's source.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string SourceState(GameObject gameObject);
    }

    // Once, from the mixing thread: plays another source, plays a one-shot on it and destroys a
    // game object.
    public class MixerThreadCalls : MonoBehaviour
    {
        public static AudioSource target;
        public static AudioClip clip;
        public static GameObject doomed;
        public static volatile bool ran;

        void OnAudioFilterRead(float[] data, int channels)
        {
            if (ran || target == null)
                return;
            ran = true;
            target.Play();
            target.PlayOneShot(clip);
            DestroyImmediate(doomed);
        }
    }

    // Doubles every sample it is handed and notes how it was called.
    public class DoublingFilter : MonoBehaviour
    {
        public static int calls;
        public static int lastLength;
        public static int lastChannels;
        public static int mainThread;
        public static bool offMainThread;
        public static bool throwNext;

        void OnAudioFilterRead(float[] data, int channels)
        {
            ++calls;
            lastLength = data.Length;
            lastChannels = channels;
            if (Thread.CurrentThread.ManagedThreadId != mainThread)
                offMainThread = true;
            if (throwNext)
                throw new InvalidOperationException("the filter failed");
            for (int i = 0; i < data.Length; ++i)
                data[i] *= 2f;
        }
    }

    public static class ScriptFilterTests
    {
        [Test]
        public static void AScriptFilterRunsOnTheMixingThreadAndPassesThroughWhenItWritesNothing()
        {
            DoublingFilter.mainThread = Thread.CurrentThread.ManagedThreadId;
            var speaker = new GameObject("speaker");
            float plain = AudioNative.RenderPeak(speaker, 4096);
            Assert.IsTrue(plain > 0.1f, "the source is heard: " + plain);

            var filter = (DoublingFilter)speaker.AddComponent(typeof(DoublingFilter));
            float doubled = AudioNative.RenderPeak(speaker, 4096);
            Assert.AreNear(2.0 * plain, doubled, 1e-5, "the filter doubles what the source plays");
            Assert.IsTrue(DoublingFilter.calls >= 4, "one call a block: " + DoublingFilter.calls);
            Assert.IsTrue(DoublingFilter.offMainThread, "called on the mixing thread");
            Assert.AreEqual(2048, DoublingFilter.lastLength, "1024 stereo frames");
            Assert.AreEqual(2, DoublingFilter.lastChannels);

            filter.enabled = false;
            Assert.AreNear(plain, AudioNative.RenderPeak(speaker, 4096), 1e-5, "a disabled filter passes the block through");
            filter.enabled = true;
            Assert.AreNear(doubled, AudioNative.RenderPeak(speaker, 4096), 1e-5, "enabled again, it doubles again");

            DoublingFilter.throwNext = true;
            Assert.AreNear(plain, AudioNative.RenderPeak(speaker, 4096), 1e-5, "a throwing filter passes the block through");
            DoublingFilter.throwNext = false;

            // A kit restart makes the filter's DSP again, bypassed exactly when its behaviour is disabled.
            AudioNative.RestartKit();
            Assert.AreNear(doubled, AudioNative.RenderPeak(speaker, 4096), 1e-5, "after a restart the filter doubles again");
            filter.enabled = false;
            AudioNative.RestartKit();
            Assert.AreNear(plain, AudioNative.RenderPeak(speaker, 4096), 1e-5, "a disabled filter stays bypassed after a restart");
            filter.enabled = true;
            Assert.AreNear(doubled, AudioNative.RenderPeak(speaker, 4096), 1e-5);

            // The filter dies with its behaviour while the source plays on.
            DestroyNow(filter);
            Assert.AreNear(plain, AudioNative.RenderPeak(speaker, 4096), 1e-5, "without the filter the source is as before");
            DestroyNow(speaker);
        }

        // Play, PlayOneShot and DestroyImmediate from OnAudioFilterRead change nothing on the mixing
        // thread; the main thread's next audio update does them.
        [Test]
        public static void PlaysAndDestructionsFromOnAudioFilterReadWaitForTheMainThread()
        {
            var caller = new GameObject("caller");
            var target = new GameObject("target");
            var doomed = new GameObject("doomed");
            AudioNative.RenderPeak(target, 16);
            var targetSource = (AudioSource)target.GetComponent(typeof(AudioSource));
            targetSource.Stop();
            Assert.AreEqual("stopped, 0 one-shots", AudioNative.SourceState(target));
            MixerThreadCalls.target = targetSource;
            MixerThreadCalls.clip = AudioClip.Create("shot", 4410, 1, 44100, false, false);
            MixerThreadCalls.doomed = doomed;
            caller.AddComponent(typeof(MixerThreadCalls));
            // Plays the caller's source and mixes on another thread, where the filter runs.
            AudioNative.RenderPeak(caller, 4096);
            Assert.IsTrue(MixerThreadCalls.ran, "the filter ran");
            Assert.AreEqual("stopped, 0 one-shots", AudioNative.SourceState(target), "nothing played on the mixing thread");
            Assert.IsFalse(doomed == null, "nothing destroyed on the mixing thread");
            AudioNative.UpdateAudio();
            Assert.AreEqual("playing, 1 one-shots", AudioNative.SourceState(target));
            Assert.IsTrue(doomed == null, "destroyed by the main thread's update");
            DestroyNow(caller);
            DestroyNow(target);
        }

        static void DestroyNow(ZentroEngine.Object target)
        {
            ZentroEngine.Object.DestroyImmediate(target);
        }
    }
}
