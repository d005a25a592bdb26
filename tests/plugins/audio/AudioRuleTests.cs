using System;
using ZentroEngine;
using S = ZentroTests.AudioRulesSupport;

namespace ZentroTests
{
    public static class AudioRuleTests
    {
        // A rule over audio objects of the given names, registered at its start (the next frame).
        static QAudioRuleMaxTime Rule(string name, QAudioRuleMaxTime.RuleMode mode, Action<QAudioRuleMaxTime> configure, params string[] targets)
        {
            var made = S.Track(new GameObject(name));
            made.active = false;
            var rule = made.AddComponent<QAudioRuleMaxTime>();
            rule.mode = mode;
            rule.targets = Array.ConvertAll(targets, t => S.Track(new GameObject(t)));
            if (configure != null)
                configure(rule);
            made.active = true;
            S.Frames(1);
            return rule;
        }

        static QAudioRandom[] Shots(string name, int count, float seconds)
        {
            var shots = new QAudioRandom[count];
            AudioClip clip = S.Clip(name, seconds);
            for (int i = 0; i < count; ++i)
                shots[i] = S.Random(name + "(Clone)", new[] { clip });
            return shots;
        }

        [Test]
        public static void SlotsRefuseAThirdSoundUntilOneFrees()
        {
            Rule("slots", QAudioRuleMaxTime.RuleMode.Slots, r => r.slotCount = 2, "slotted");
            QAudioRandom[] shots = Shots("slotted", 3, 1.0f);
            shots[0].Play();
            shots[1].Play();
            shots[2].Play();
            Assert.IsTrue(shots[0].IsPlaying() && shots[1].IsPlaying());
            Assert.IsFalse(shots[2].IsPlaying(), "a refused play leaves nothing marked as playing");
            Assert.IsFalse(QAudioManager.GetInstance().playing.ContainsKey(shots[2].audio), "and registers nothing");
            shots[0].Stop();
            shots[2].Play();
            Assert.IsTrue(shots[2].IsPlaying(), "a stop frees a slot");
            shots[0].Play();
            Assert.IsFalse(shots[0].IsPlaying(), "both slots busy again");
            S.Wait(1.05);
            shots[0].Play();
            Assert.IsTrue(shots[0].IsPlaying(), "slots past their end time are freed");
            S.Clear();
        }

        [Test]
        public static void InterruptLetsANewSoundCutTheOldOnlyWithinTheLeadTime()
        {
            foreach (float lead in new[] { 0.0f, 500.0f })
            {
                string name = "cut" + lead;
                Rule("interrupt" + lead, QAudioRuleMaxTime.RuleMode.Interrupt, r => r.leadMs = lead, name);
                QAudioRandom[] shots = Shots(name, 2, 1.0f);
                shots[0].Play();
                S.Wait(0.6);
                shots[1].Play();
                Assert.AreEqual(lead > 0, shots[1].IsPlaying(), "lead " + lead + " ms, 0.4 s before the end");
                Assert.AreEqual(lead == 0, shots[0].IsPlaying(), "the sounding one is cut only with the lead");
                // Past the first one's end (lead 0), or within the lead of the second one's (lead 0.5 s).
                S.Wait(0.55);
                QAudioRandom next = shots[lead > 0 ? 0 : 1];
                next.Play();
                Assert.IsTrue(next.IsPlaying(), "lead " + lead + " ms: allowed at 1.16 s");
                S.Clear();
            }
        }

        [Test]
        public static void QueueKeepsOneWaitingAndStartsItAfterTheFirst()
        {
            Rule("queue", QAudioRuleMaxTime.RuleMode.Queue, r => r.leadMs = 300, "queued");
            QAudioRandom[] shots = Shots("queued", 3, 0.5f);
            shots[0].Play();
            shots[1].Play();
            Assert.IsFalse(shots[1].IsPlaying(), "too early to wait");
            S.Wait(0.3);
            shots[1].Play();
            Assert.IsFalse(shots[1].IsPlaying(), "waits");
            shots[2].Play();
            Assert.IsFalse(shots[2].IsPlaying(), "a third is refused while one waits");
            S.Wait(0.3);
            Assert.IsTrue(shots[1].IsPlaying(), "the waiting one starts once the first has ended");
            // Stopping the sounding one drops a waiting one.
            S.Wait(0.3);
            shots[2].Play();
            shots[1].Stop();
            S.Wait(0.5);
            Assert.IsFalse(shots[2].IsPlaying(), "the waiting one was dropped");
            S.Clear();
        }

        [Test]
        public static void AQueuedSoundWithAStartDelayStartsOnceTheFirstHasEnded()
        {
            Rule("delayed queue", QAudioRuleMaxTime.RuleMode.Queue, r => r.leadMs = 300, "delayedQueue");
            AudioClip clip = S.Clip("delayedQueue", 0.5f);
            QAudioRandom first = S.Random("delayedQueue(Clone)", new[] { clip });
            QAudioRandom delayed = S.Random("delayedQueue(Clone)", new[] { clip }, r => r.delayMs = 100);
            first.Play();
            S.Wait(0.3);
            delayed.Play();
            S.Wait(0.12);
            Assert.IsFalse(delayed.IsPlaying(), "after its delay it asks, within the lead time, and waits");
            S.Wait(0.2);
            Assert.IsTrue(delayed.IsPlaying(), "the upkeep starts it once the first has ended");
            Assert.IsTrue(QAudioManager.GetInstance().playing.ContainsKey(delayed.audio), "through the manager");
            S.Clear();
        }

        [Test]
        public static void ARefusedChainAsksAgainOneClipLaterAndItsGroupRestartsIt()
        {
            QAudioManager manager = QAudioManager.GetInstance();
            foreach (bool switchGroup in new[] { false, true })
            {
                string name = switchGroup ? "chainSwitched" : "chainRetried";
                SwitchedRule rule = S.Switched(name);
                QAudioRandom chain = S.Random(name, new[] { S.Clip(name + "0", 0.2f), S.Clip(name + "1", 0.2f) },
                                              r => r.playMode = QAudioPlayMode.ChainClips);
                chain.Play();
                rule.allow = false;
                S.Wait(0.3);
                Assert.AreEqual(1, rule.allowed, "the first clip played, its next step was refused");
                Assert.IsTrue(chain.IsPlaying(), "the chain goes on");
                Assert.IsTrue(manager.playing.ContainsKey(chain.audio), "and stays registered");
                rule.allow = true;
                if (switchGroup)
                {
                    manager.SetGroupBEnabled(false);
                    Assert.IsFalse(S.Heard(), "switched off");
                    manager.SetGroupBEnabled(true);
                    Assert.IsTrue(S.Heard(), "switching the group on restarts the chain");
                }
                else
                {
                    S.Wait(0.3);
                    Assert.AreEqual(2, rule.allowed, "the step asked again one clip later and played");
                }
                S.Clear();
            }
        }

        [Test]
        public static void ADestroyedRuleIsWithdrawn()
        {
            QAudioRuleMaxTime rule = Rule("gone", QAudioRuleMaxTime.RuleMode.Slots, null, "ruled");
            QAudioRandom[] shots = Shots("ruled", 2, 1.0f);
            shots[0].Play();
            shots[1].Play();
            Assert.IsFalse(shots[1].IsPlaying(), "one slot");
            ZentroEngine.Object.DestroyImmediate(rule.gameObject);
            shots[1].Play();
            Assert.IsTrue(shots[1].IsPlaying(), "the destroyed rule no longer refuses");
            Assert.IsFalse(QAudioManager.GetInstance().rulesByName.ContainsKey("ruled"));
            S.Clear();
        }

        [Test]
        public static void ASequenceWalksItsClipsAndStartsOverAfterAPause()
        {
            GameObject made = S.Asleep("sequence");
            var sequence = made.AddComponent<QAudioSequence>();
            sequence.clips = new[] { S.Clip("q0", 0.3f), S.Clip("q1", 0.3f), S.Clip("q2", 0.3f) };
            sequence = S.Woken<QAudioSequence>(made);
            var order = new int[6];
            for (int i = 0; i < 5; ++i)
            {
                sequence.Play();
                order[i] = sequence.ClipIndex;
                Assert.IsTrue(S.Heard());
                S.Wait(0.1);
            }
            S.Wait(0.2);
            sequence.Play();
            order[5] = sequence.ClipIndex;
            Assert.AreEqual("0,1,2,2,2,0", string.Join(",", Array.ConvertAll(order, i => i.ToString())));
            S.Clear();
        }

        [Test]
        public static void FadesReachTheirVolumesAndAFadeOutFromZeroEndsAtOnce()
        {
            GameObject made = S.Asleep("faded", 0.8f);
            var fade = made.AddComponent<QAudioFade>();
            fade.fadeInMs = 500;
            var random = made.AddComponent<QAudioRandom>();
            random.clips = new[] { S.Clip("f", 2.0f) };
            random = S.Woken<QAudioRandom>(made);
            random.Play();
            Assert.AreEqual(0.0f, made.audio.volume, "the fade starts at 0");
            float previous = 0.0f;
            for (int i = 0; i < 24; ++i)
            {
                S.Frames(1);
                Assert.IsTrue(made.audio.volume >= previous, "rising");
                previous = made.audio.volume;
                if (i == 10)
                    Assert.IsTrue(previous > 0.3f && previous < 0.8f, "under way at 0.22 s: " + previous);
            }
            S.Wait(0.1);
            Assert.AreEqual(0.8f, made.audio.volume, "exactly the source's volume at the end");

            bool called = false;
            made.audio.volume = 0.0f;
            fade.fadeOutMs = 200;
            fade.StartCoroutine(fade.FadeOut(() => called = true));
            Assert.IsTrue(called, "a fade-out from volume 0 ends and calls back at once");
            Assert.IsFalse(QAudioManager.GetInstance().playing.ContainsKey(made.audio), "and stops the source");

            fade.fadeInMs = 0;
            fade.fadeOutAtEnd = true;
            fade.fadeOutMs = 5000;
            random.Play();
            Assert.AreEqual(0.8f, made.audio.volume, "no fade-in");
            S.Frames(1);
            Assert.IsTrue(made.audio.volume < 0.8f, "a clip shorter than the fade-out starts fading at once");
            S.Clear();
        }

        [Test]
        public static void PlayLimitsHoldPerObjectAndPerNameAndARemovedObjectReleases()
        {
            Func<string, QAudioRandom> limited = name =>
            {
                GameObject made = S.Asleep(name);
                var limit = made.AddComponent<QAudioLimitCount>();
                limit.maxCount = 1;
                limit.holdTime = 0.2f;
                var random = made.AddComponent<QAudioRandom>();
                random.clips = new[] { S.Clip("lim", 0.05f) };
                return S.Woken<QAudioRandom>(made);
            };
            QAudioRandom first = limited("limited"), second = limited("limited");
            first.Play();
            Assert.IsTrue(first.IsPlaying());
            first.Stop();
            first.Play();
            Assert.IsFalse(first.IsPlaying(), "the same object within the hold time");
            second.Play();
            Assert.IsFalse(second.IsPlaying(), "another object of the name within the hold time");
            S.Wait(0.25);
            second.Play();
            Assert.IsTrue(second.IsPlaying(), "after the hold time");
            Assert.AreEqual(1, QAudioLimitCount.CountOf("limited"));
            ZentroEngine.Object.DestroyImmediate(second.gameObject);
            Assert.AreEqual(0, QAudioLimitCount.CountOf("limited"), "a destroyed object gives its count back");
            first.Play();
            Assert.IsTrue(first.IsPlaying());
            S.Clear();
        }

        [Test]
        public static void ATimedGroupStartsItsMembersAtTheirDelays()
        {
            var members = new GameObject[3];
            for (int i = 0; i < 3; ++i)
            {
                GameObject prefab = S.Asleep("member" + i);
                prefab.AddComponent<QAudioRandom>().clips = new[] { S.Clip("m" + i, 2.0f) };
                members[i] = prefab;
            }
            GameObject made = S.Track(new GameObject("together"));
            made.active = false;
            var together = made.AddComponent<QAudioEffectTogether>();
            together.prefabs = members;
            together.delays = new[] { 1.0f, 0.0f, 0.5f, 2.0f };
            together.durationMs = 1000;
            together.timed = true;
            made.active = true;
            QAudioRandom[] copies = made.GetComponentsInChildren<QAudioRandom>();
            Assert.AreEqual(3, copies.Length, "one copy per prefab under the group");
            foreach (QAudioRandom copy in copies)
                copy.gameObject.active = true;

            together.Play();
            Assert.IsFalse(together.IsPlaying(), "a timed run starts nothing at once");
            S.Frames(1);
            Assert.AreEqual("False,True,False", Playing(copies), "delay 0 on the first frame");
            S.Wait(0.5);
            Assert.AreEqual("False,True,True", Playing(copies), "delay 0.5 after half the duration");
            S.Wait(0.52);
            Assert.AreEqual("True,True,True", Playing(copies), "delay 1.0 at the end");
            Assert.IsTrue(together.IsPlaying());
            together.Stop();
            Assert.AreEqual("False,False,False", Playing(copies));
            S.Clear();
        }

        [Test]
        public static void AClickPlayPlaysEveryCopyWhenTheButtonIsReleased()
        {
            var prefabs = new GameObject[2];
            for (int i = 0; i < 2; ++i)
            {
                prefabs[i] = S.Track(new GameObject("clicked" + i));
                prefabs[i].AddComponent("AudioSource");
                prefabs[i].AddComponent<QAudioRandom>().clips = new[] { S.Clip("k" + i, 1.0f) };
            }
            GameObject made = S.Track(new GameObject("click play"));
            made.active = false;
            made.AddComponent<QAudioClickPlay>().prefabs = prefabs;
            made.active = true;
            QAudioRandom[] copies = made.GetComponentsInChildren<QAudioRandom>();
            Assert.AreEqual(2, copies.Length, "a copy of each prefab under it");
            const int mouseButton = 323;
            PluginHost.SetKey(mouseButton, true);
            S.Frames(1);
            Assert.AreEqual("False,False", Playing(copies), "not on the press");
            PluginHost.SetKey(mouseButton, false);
            S.Frames(1);
            Assert.AreEqual("True,True", Playing(copies), "every copy on the release");
            Assert.IsFalse(prefabs[0].GetComponent<QAudioRandom>().IsPlaying(), "the prefabs themselves stay");
            S.Clear();
        }

        static string Playing(QAudioRandom[] members)
        {
            return string.Join(",", Array.ConvertAll(members, m => m.IsPlaying().ToString()));
        }
    }
}
