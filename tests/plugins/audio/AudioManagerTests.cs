using System;
using ZentroEngine;
using S = ZentroTests.AudioRulesSupport;

namespace ZentroTests
{
    public static class AudioManagerTests
    {
        [Test]
        public static void GroupSwitchesStopAndReplayAndAreStoredAsZeroOrOne()
        {
            QAudioManager manager = QAudioManager.GetInstance();
            Assert.IsNotNull(manager);
            Assert.AreSame(manager, QAudioManager.GetInstance(), "one manager");
            Assert.AreEqual("QAudioManager", manager.gameObject.name);
            Assert.IsNotNull(manager.GetSharedSource(), "a shared source");
            Assert.IsTrue(manager.IsGroupAEnabled() && manager.IsGroupBEnabled(), "a fresh install has both groups on");

            QAudioRandom loop = S.Random("loopB", new[] { S.Clip("l", 2.0f, 0.5f) }, r => r.playMode = QAudioPlayMode.LoopClip);
            QAudioRandom shot = S.Random("shotB", new[] { S.Clip("s", 2.0f, 0.25f) });
            QAudioRandom music = S.Random("musicA", new[] { S.Clip("m", 2.0f) }, r => r.inGroupB = false);
            loop.Play();
            float loopAlone = PluginHost.MixPeak(1024);
            Assert.IsTrue(loopAlone > 0.0f, "the loop sounds");
            shot.Play();
            Assert.IsTrue(PluginHost.MixPeak(1024) > loopAlone * 1.2f, "the shot adds to it");

            manager.SetGroupBEnabled(false);
            Assert.AreEqual(1, PlayerPrefs.GetInt("QAudioGB"), "off is stored as 1");
            Assert.IsFalse(S.Heard(), "group B's sources are stopped");
            Assert.IsTrue(manager.playing.ContainsKey(loop.audio) && manager.playing.ContainsKey(shot.audio), "the entries stay");
            shot.Play();
            Assert.IsFalse(S.Heard(), "a switched-off group starts nothing");
            music.Play();
            Assert.IsTrue(S.Heard(), "group A plays on");
            music.Stop();

            manager.SetGroupBEnabled(true);
            Assert.AreEqual(0, PlayerPrefs.GetInt("QAudioGB"), "on is stored as 0");
            Assert.AreNear(loopAlone, PluginHost.MixPeak(1024), 1e-4, "the looping entry plays again, the one-time entry does not");
            loop.Stop();

            manager.SetGroupAEnabled(false);
            Assert.AreEqual(1, PlayerPrefs.GetInt("QAudioGA"));
            // A new manager reads the switches and replaces the old one.
            var second = S.Track(new GameObject("second manager", typeof(QAudioManager))).GetComponent<QAudioManager>();
            Assert.AreSame(second, QAudioManager.GetInstance());
            Assert.IsFalse(second.IsGroupAEnabled(), "group A off from the preferences");
            Assert.IsTrue(second.IsGroupBEnabled());
            second.SetGroupAEnabled(true);
            S.Frames(2);
            Assert.IsTrue(manager == null, "the older manager is destroyed");
            Assert.AreSame(second, QAudioManager.GetInstance(), "and its teardown leaves the new one in place");
            S.Clear();
        }

        [Test]
        public static void GroupVolumesScaleTheBaseVolumeWithoutCompounding()
        {
            QAudioManager manager = QAudioManager.GetInstance();
            manager.SetGroupBVolume(2.0f);
            Assert.AreEqual(1.0f, manager.GetGroupBVolume(), "clamped to 1");
            GameObject made = S.Asleep("sequenceVolume", 0.8f);
            var sequence = made.AddComponent<QAudioSequence>();
            sequence.clips = new[] { S.Clip("v", 1.0f) };
            sequence = S.Woken<QAudioSequence>(made);
            manager.SetGroupBVolume(0.5f);
            for (int i = 0; i < 4; ++i)
            {
                sequence.Play();
                Assert.AreNear(0.4, made.audio.volume, 1e-6, "play " + i + ": base 0.8 times 0.5");
            }
            manager.SetGroupBVolume(0.25f);
            Assert.AreNear(0.2, made.audio.volume, 1e-6, "a new group volume applies to the registered base");
            manager.SetGroupBVolume(1.0f);
            S.Clear();
        }

        [Test]
        public static void PurgingDropsStoppedObjectsOnly()
        {
            QAudioManager manager = QAudioManager.GetInstance();
            QAudioRandom brief = S.Random("brief", new[] { S.Clip("b", 0.05f) });
            brief.Play();
            Assert.IsTrue(manager.playing.ContainsKey(brief.audio));
            S.Wait(0.1);
            Assert.IsFalse(manager.playing.ContainsKey(brief.audio), "purged once it no longer plays");
            S.Clear();
        }
    }
}
