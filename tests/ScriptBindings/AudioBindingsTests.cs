using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using ZentroEngine;

namespace ZentroTests
{
    // Test-only internal calls of AudioBindingsNative.cpp.
    public static class AudioNative
    {
        // The delay, in output samples, that the source's last Play scheduled.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ulong ScheduledDelay(AudioSource source);
        // The volume scale of the source's latest one-shot; -1 without one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float LastOneShotVolume(AudioSource source);
        // Runs the audio manager's update, then mixes frames of stereo output on another thread.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float[] Mix(int frames);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsKeptOnLevelLoad(ZentroEngine.Object target);
        // Records the engine's reports until EndReports; each as "0xMODE|instanceID|message".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginReports();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] EndReports();
    }

    // A reader that writes a repeating ramp and keeps what it wrote and how it was called.
    public class RampReader
    {
        public readonly List<float> produced = new List<float>();
        public readonly List<int> lengths = new List<int>();
        public readonly List<int> positions = new List<int>();
        int m_Next;

        public void Read(float[] data)
        {
            lengths.Add(data.Length);
            for (int i = 0; i < data.Length; ++i)
            {
                data[i] = ((m_Next++ % 997) - 498) / 1000f;
                produced.Add(data[i]);
            }
        }

        public void Moved(int position)
        {
            positions.Add(position);
        }
    }

    public static class AudioBindingsTests
    {
        static AudioSource NewSource(string name)
        {
            var source = (AudioSource)new GameObject(name).AddComponent("AudioSource");
            Assert.IsNotNull(source, "the game object has an audio source");
            return source;
        }

        [Test]
        public static void PlayConvertsTheDelayToTheOutputRateAndOneShotsPassTheirVolumeScale()
        {
            var clip = AudioClip.Create("tone", 4800, 1, 48000, false, false);
            var source = NewSource("player");
            source.clip = clip;

            var cases = new[] { new { delay = 44100UL, scheduled = 48000UL }, new { delay = 1UL, scheduled = 1UL },
                                new { delay = 88200UL, scheduled = 96000UL }, new { delay = 0UL, scheduled = 0UL } };
            foreach (var c in cases)
            {
                // Play on a source still waiting for its start only resumes it: each case starts stopped.
                source.Stop();
                source.Play(c.delay);
                Assert.AreEqual(c.scheduled, AudioNative.ScheduledDelay(source), "delay " + c.delay + " at 48000 Hz");
            }
            source.Stop();
            source.Play(12345);
            source.Stop();
            source.Play();
            Assert.AreEqual(0UL, AudioNative.ScheduledDelay(source), "Play() passes no delay");

            source.PlayOneShot(clip);
            Assert.AreEqual(1.0f, AudioNative.LastOneShotVolume(source), "PlayOneShot(clip) passes 1.0");
            source.PlayOneShot(clip, 0.25f);
            Assert.AreEqual(0.25f, AudioNative.LastOneShotVolume(source));
            source.PlayOneShot(null);
            Assert.AreEqual(0.25f, AudioNative.LastOneShotVolume(source), "a null clip plays nothing and raises nothing");

            source.volume = 0.5f;
            source.pitch = 2f;
            source.loop = true;
            Assert.AreEqual(0.5f, source.volume);
            Assert.AreEqual(2f, source.pitch);
            Assert.IsTrue(source.loop);
            source.Pause();
            source.Stop();
            source.clip = null;
            source.Play();

            var gone = NewSource("gone");
            ZentroEngine.Object.DestroyImmediate(gone);
            Assert.Throws<NullReferenceException>(() => gone.Play(), "a destroyed source");
            Assert.Throws<NullReferenceException>(() => gone.Stop());
            Assert.Throws<NullReferenceException>(() => gone.PlayOneShot(clip));
            Assert.Throws<NullReferenceException>(() => { gone.volume = 1f; });
        }

        [Test]
        public static void SetDataCountsFramesOverTheChannelsAndANullArrayRaises()
        {
            var clip = AudioClip.Create("stereo", 1000, 2, 44100, false, false);
            Assert.AreEqual(1000, clip.samples);
            Assert.AreEqual(2, clip.channels);
            Assert.AreEqual(44100, clip.frequency);
            Assert.IsTrue(clip.isReadyToPlay);
            Assert.IsTrue(AudioNative.IsKeptOnLevelLoad(clip), "a script clip survives level loads while the world plays");

            var values = new float[1000];
            for (int i = 0; i < values.Length; ++i)
                values[i] = (i + 1) / 2000f;
            clip.SetData(values, 100);
            var all = new float[2000];
            clip.GetData(all, 0);
            for (int i = 0; i < all.Length; ++i)
            {
                float expected = i >= 200 && i < 1200 ? values[i - 200] : 0f;
                if (all[i] != expected)
                    Assert.Fail("value " + i + ": " + all[i] + " where " + expected + " was written");
            }

            Assert.Throws<NullReferenceException>(() => clip.SetData(null, 0), "SetData(null)");
            Assert.Throws<NullReferenceException>(() => clip.GetData(null, 0), "GetData(null)");
            clip.GetData(all, 0);
            Assert.AreEqual(values[0], all[200], "the clip is unchanged after the refusals");
        }

        [Test]
        public static void AFilledClipReadsItsScriptInPiecesNoLargerThanTheReaderArray()
        {
            // The kit asks for far more than 4096 samples at once.
            var reader = new RampReader();
            var clip = AudioClip.Create("pieces", 20000, 1, 48000, false, false, reader.Read);
            Assert.AreEqual(20000, reader.produced.Count, "the whole clip is filled at creation");
            foreach (int length in reader.lengths)
                Assert.IsTrue(length > 0 && length <= 4096, "a piece of " + length + " samples");
            var data = new float[20000];
            clip.GetData(data, 0);
            for (int i = 0; i < data.Length; ++i)
                if (data[i] != reader.produced[i])
                    Assert.Fail("sample " + i + ": " + data[i] + " where the reader wrote " + reader.produced[i]);
        }

        [Test]
        public static void AStreamedClipPlaysWhatItsReaderWritesAndHearsItsLoop()
        {
            var reader = new RampReader();
            var clip = AudioClip.Create("stream", 30000, 1, 48000, false, true, reader.Read, reader.Moved);
            Assert.AreEqual(0, reader.produced.Count, "a streamed clip reads only while it plays");
            var source = NewSource("speaker");
            source.clip = clip;
            source.loop = true;
            source.Play();
            float[] mix = AudioNative.Mix(4096);
            Assert.IsTrue(reader.produced.Count >= 4096, "read while mixing: " + reader.produced.Count);
            foreach (int length in reader.lengths)
                Assert.IsTrue(length <= 4096, "a piece of " + length + " samples");
            double gain = mix[0] / reader.produced[0];
            Assert.IsTrue(gain > 0.1, "the source is heard: " + gain);
            for (int i = 0; i < 4096; ++i)
                if (Math.Abs(mix[2 * i] - gain * reader.produced[i]) > 1e-6)
                    Assert.Fail("frame " + i + ": " + mix[2 * i] + " where the reader wrote " + reader.produced[i]);

            // Past the end the loop starts again at 0, and the position callback hears of it.
            AudioNative.Mix(30000);
            Assert.IsTrue(reader.positions.Contains(0), "positions: " + string.Join(",", reader.positions.ConvertAll(p => p.ToString()).ToArray()));
            source.Stop();
        }

        [Test]
        public static void AThrowingReaderIsLoggedAndLeavesItsPieceAndBadClipsAreReported()
        {
            int calls = 0;
            AudioClip.ReaderDelegate reader = samples =>
            {
                if (++calls == 2)
                    throw new InvalidOperationException("the reader failed");
                for (int i = 0; i < samples.Length; ++i)
                    samples[i] = 0.5f;
            };
            AudioNative.BeginReports();
            var clip = AudioClip.Create("throwing", 10000, 1, 48000, false, false, reader);
            string[] reports = AudioNative.EndReports();
            Assert.AreEqual(2, calls, "the request stops at the piece that threw");
            Assert.IsTrue(Array.Exists(reports, r => r.Contains("the reader failed")), "the exception is logged: " + string.Join(" / ", reports));
            var data = new float[10000];
            clip.GetData(data, 0);
            Assert.AreEqual(0.5f, data[4095], "the first piece was written");
            Assert.AreEqual(0f, data[4096], "the piece that threw is left as it was");
            Assert.AreEqual(0f, data[9999]);

            var cases = new[] { new { channels = 0, frequency = 44100 }, new { channels = 255, frequency = 44100 },
                                new { channels = 1, frequency = 0 } };
            foreach (var c in cases)
            {
                AudioNative.BeginReports();
                var bad = AudioClip.Create("bad", 100, c.channels, c.frequency, false, false);
                reports = AudioNative.EndReports();
                string what = c.channels + " channel(s) at " + c.frequency + " Hz";
                Assert.IsTrue(Array.Exists(reports, r => r.Contains("AudioClip 'bad'")), what + ": " + string.Join(" / ", reports));
                Assert.AreEqual(0, bad.samples, what + " makes no sound");
                bad.SetData(new float[10], 0);
                bad.GetData(new float[10], 0);
            }
        }

        [Test]
        public static void AReaderAddedTwiceRunsTwicePerFill()
        {
            int once = CallsOverOneMix(1);
            int twice = CallsOverOneMix(2);
            Assert.IsTrue(once > 0, "the reader runs: " + once);
            Assert.AreEqual(2 * once, twice, "added twice, it runs twice per fill");
        }

        static int CallsOverOneMix(int additions)
        {
            int calls = 0;
            AudioClip.ReaderDelegate reader = data => { ++calls; };
            var clip = AudioClip.Create("counted", 48000, 1, 48000, false, true, reader);
            for (int i = 1; i < additions; ++i)
                clip.pcmReaderCallback += reader;
            var source = NewSource("counter");
            source.clip = clip;
            source.Play();
            AudioNative.Mix(2048);
            source.Stop();
            return calls;
        }
    }
}
