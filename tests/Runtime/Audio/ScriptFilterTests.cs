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

        static void DestroyNow(ZentroEngine.Object target)
        {
            ZentroEngine.Object.DestroyImmediate(target);
        }
    }
}
