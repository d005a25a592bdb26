using System;
using System.Collections.Generic;
using ZentroEngine;
using S = ZentroTests.AudioRulesSupport;

namespace ZentroTests
{
    public static class AudioObjectTests
    {
        [Test]
        public static void PathsEndingInOneSegmentShareOneObjectAndMissingOnesWarn()
        {
            var holder = S.Track(new GameObject("screen"));
            var player = holder.AddComponent<QAudioPlayer>();
            PluginHost.TakeLog();
            player.PlayByPath("ui/none/such");
            Assert.IsTrue(PluginHost.TakeLog().Contains("ui/none/such missing"), "a path without a resource warns");
            Transform container = holder.transform.Find("Audio");
            Assert.IsNotNull(container, "the container is made");

            // An audio object already under the container is found by the path's last segment.
            QAudioRandom click = S.Random("click", new[] { S.Clip("click", 0.2f) });
            click.transform.parent = container;
            player.PlayByPath("ui/buttons/click");
            Assert.IsTrue(click.IsPlaying());
            Assert.IsTrue(S.Heard(), "the click sounds");
            click.Stop();
            player.PlayByPath("other/folder/click");
            player.PlayByPath("click");
            Assert.AreEqual(1, container.GetComponentsInChildren<QAudioRandom>().Length, "one object for every path ending in click");
            player.StopByPath("click");
            Assert.IsFalse(click.IsPlaying());
            Assert.IsFalse(S.Heard(), "stopped");
            // The path it was played by stops it too.
            player.PlayByPath("ui/buttons/click");
            player.StopByPath("ui/buttons/click");
            Assert.IsFalse(click.IsPlaying(), "stopped by its path");
            Assert.IsFalse(PluginHost.TakeLog().Contains("missing"), "the path's object is found");
            player.StopByPath("nothing");
            Assert.IsTrue(PluginHost.TakeLog().Contains("nothing missing"));

            string filtered = null;
            player.SetPathFilter((ref string path) => { filtered = path; path = "elsewhere/click"; });
            player.PlayByPath("original");
            Assert.AreEqual("original", filtered);
            Assert.IsTrue(click.IsPlaying(), "the filter's path is played");
            player.playEnabled = false;
            click.Stop();
            player.PlayByPath("click");
            Assert.IsFalse(click.IsPlaying(), "playing switched off");
            S.Clear();
        }

        [Test]
        public static void ClipsWithoutWeightsNeverRepeatAndTheMemoryGoesByName()
        {
            PluginHost.SeedRandom(11);
            var clips = new[] { S.Clip("a", 0.1f), S.Clip("b", 0.1f) };
            QAudioRandom pair = S.Random("alternating", clips);
            var order = new List<int>();
            for (int i = 0; i < 12; ++i)
            {
                pair.Play();
                order.Add(pair.LastIndex);
            }
            for (int i = 1; i < order.Count; ++i)
                Assert.AreNotEqual(order[i - 1], order[i], "two clips alternate: " + string.Join(",", order.ConvertAll(x => x.ToString()).ToArray()));
            // A new object of the same name goes on from its predecessor's last clip.
            QAudioRandom successor = S.Random("alternating", clips);
            successor.Play();
            Assert.AreEqual(1 - order[order.Count - 1], successor.LastIndex);

            var three = new[] { S.Clip("x", 0.1f), S.Clip("y", 0.1f), S.Clip("z", 0.1f) };
            QAudioRandom triple = S.Random("triple", three);
            int previous = -1;
            var seen = new HashSet<int>();
            for (int i = 0; i < 60; ++i)
            {
                triple.Play();
                Assert.AreNotEqual(previous, triple.LastIndex, "never the previous clip");
                previous = triple.LastIndex;
                seen.Add(previous);
            }
            Assert.AreEqual(3, seen.Count, "all three come");
            S.Clear();
        }

        [Test]
        public static void WeightsBelowOneLeaveRoomForSilenceThatMixesNothing()
        {
            PluginHost.SeedRandom(2026);
            var clips = new[] { S.Clip("w0", 0.05f), S.Clip("w1", 0.05f) };
            QAudioRandom weighted = S.Random("weighted", clips, r => r.weights = new[] { 0.3f, 0.3f });
            int afterNone = 0, silentAfterNone = 0, afterFirst = 0, silentAfterFirst = 0, secondAfterFirst = 0;
            for (int i = 0; i < 4000; ++i)
            {
                int before = weighted.LastIndex;
                weighted.Play();
                int now = weighted.LastIndex;
                if (before == -1)
                {
                    ++afterNone;
                    if (now == -1)
                        ++silentAfterNone;
                }
                else if (before == 0)
                {
                    ++afterFirst;
                    if (now == -1)
                        ++silentAfterFirst;
                    else if (now == 1)
                        ++secondAfterFirst;
                }
                Assert.AreNotEqual(before == -1 ? -2 : before, now, "a played clip is left out of the next choice");
            }
            Assert.AreNear(0.4, (double)silentAfterNone / afterNone, 0.04, "silent with no clip left out");
            Assert.AreNear(0.4 / 0.7, (double)silentAfterFirst / afterFirst, 0.04, "silent after clip 0");
            Assert.AreEqual(afterFirst - silentAfterFirst, secondAfterFirst, "otherwise clip 1");

            // Silence mixes nothing; a chosen clip is heard.
            weighted.Stop();
            S.Heard();
            for (int tries = 0; tries < 50; ++tries)
            {
                weighted.Stop();
                PluginHost.MixPeak(1024);
                weighted.Play();
                Assert.AreEqual(weighted.LastIndex != -1, S.Heard(), "heard exactly when a clip was chosen");
            }

            // More weights than clips: refused with a warning naming the object, the clips chosen evenly.
            PluginHost.TakeLog();
            QAudioRandom overweight = S.Random("overweight", new[] { clips[0] }, r => r.weights = new[] { 0.0f, 1.0f });
            Assert.IsTrue(PluginHost.TakeLog().Contains("QAudioRandom overweight: 2 weights for 1 clips; the weights are ignored"));
            for (int i = 0; i < 5; ++i)
            {
                overweight.Stop();
                PluginHost.MixPeak(1024);
                overweight.Play();
                Assert.AreEqual(0, overweight.LastIndex);
                Assert.IsTrue(S.Heard(), "the only clip plays");
            }

            // Weights summing to 1 never give silence; with the other weights 0, the last clip again.
            QAudioRandom whole = S.Random("whole", clips, r => r.weights = new[] { 0.0f, 1.0f });
            for (int i = 0; i < 20; ++i)
            {
                whole.Play();
                Assert.AreEqual(1, whole.LastIndex);
            }
            S.Clear();
        }

        [Test]
        public static void VolumeAndPitchAreRandomisedWithinTheirBounds()
        {
            PluginHost.SeedRandom(3);
            QAudioRandom spread = S.Random("spread", new[] { S.Clip("s", 0.1f) }, r => { r.volumeRange = 0.5f; r.pitchRange = 4.0f; }, 0.8f);
            bool clampedVolume = false, clampedPitch = false;
            for (int i = 0; i < 200; ++i)
            {
                spread.Play();
                float volume = spread.audio.volume, pitch = spread.audio.pitch;
                Assert.IsTrue(volume >= 0.3f - 1e-6f && volume <= 1.0f, "volume " + volume);
                Assert.IsTrue(pitch >= 0.2f - 1e-6f && pitch <= 3.0f, "pitch " + pitch);
                clampedVolume |= volume == 1.0f;
                clampedPitch |= pitch == 3.0f;
            }
            Assert.IsTrue(clampedVolume && clampedPitch, "the upper bounds are reached and held");
            S.Clear();
        }

        [Test]
        public static void ADelayedPlayWaitsInRealTimeAndAgainAfterAStop()
        {
            QAudioRandom delayed = S.Random("delayed", new[] { S.Clip("d", 1.0f) }, r => r.delayMs = 300);
            PluginHost.MixPeak(1024);
            delayed.Play();
            Assert.IsFalse(delayed.IsPlaying(), "the first play only schedules");
            S.Wait(0.1);
            Assert.IsFalse(S.Heard(), "not before the delay");
            // The stop drops the delayed start but leaves the delay pending: the next play starts at once.
            delayed.Stop();
            S.Wait(0.3);
            Assert.IsFalse(delayed.IsPlaying() || S.Heard(), "the stop dropped the delayed start");
            delayed.Play();
            Assert.IsTrue(delayed.IsPlaying(), "a play after the stop starts at once");
            Assert.IsTrue(S.Heard());
            delayed.Stop();
            delayed.Play();
            S.Wait(0.2);
            Assert.IsFalse(S.Heard(), "the next play waits its delay again");
            S.Wait(0.12);
            Assert.IsTrue(delayed.IsPlaying(), "started after 0.3 s");
            Assert.IsTrue(S.Heard());
            delayed.Stop();

            // The real-time clock runs while the game's time stands still.
            Time.timeScale = 0.0f;
            delayed.Play();
            S.Wait(0.32);
            Time.timeScale = 1.0f;
            Assert.IsTrue(delayed.IsPlaying(), "the delay passes at time scale 0");
            S.Clear();
        }

        [Test]
        public static void AOnceObjectClearsItsPlayingFlagAfterItsClipAndChainsGoOn()
        {
            QAudioRandom once = S.Random("short", new[] { S.Clip("o", 0.1f) });
            once.Play();
            Assert.IsTrue(once.IsPlaying());
            Assert.IsFalse(once.IsLoop());
            S.Wait(0.12);
            Assert.IsFalse(once.IsPlaying(), "after the clip's length");

            QAudioRandom single = S.Random("single", new[] { S.Clip("c", 0.1f) }, r => r.playMode = QAudioPlayMode.ChainClips);
            Assert.AreEqual(QAudioPlayMode.Once, single.playMode, "a single clip cannot chain");

            var clips = new[] { S.Clip("c0", 0.1f), S.Clip("c1", 0.1f) };
            QAudioRandom chain = S.Random("chain", clips, r => r.playMode = QAudioPlayMode.ChainClips);
            chain.Play();
            int first = chain.LastIndex;
            Assert.IsTrue(chain.audio.loop, "each clip loops on the source");
            Assert.IsTrue(chain.IsLoop());
            S.Wait(0.12);
            Assert.AreEqual(1 - first, chain.LastIndex, "the next clip after one pass");
            Assert.IsTrue(S.Heard());
            chain.Stop();
            int stopped = chain.LastIndex;
            S.Wait(0.3);
            Assert.AreEqual(stopped, chain.LastIndex, "a stopped chain goes no further");
            Assert.IsFalse(S.Heard());
            S.Clear();
        }
    }
}
