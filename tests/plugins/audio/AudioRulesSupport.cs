using System;
using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    // Audio objects built in the test scene: each made inactive, configured, then woken, so that its
    // wake sees the settings as a prefab's copy would.
    public static class AudioRulesSupport
    {
        public const double Frame = 0.02;
        static readonly List<GameObject> s_Made = new List<GameObject>();

        // A mono clip at the output rate whose every sample is the level.
        public static AudioClip Clip(string name, float seconds, float level = 0.5f)
        {
            int samples = (int)(48000 * seconds);
            AudioClip clip = AudioClip.Create(name, samples, 1, 48000, false, false);
            var data = new float[samples];
            for (int i = 0; i < samples; ++i)
                data[i] = level;
            clip.SetData(data, 0);
            return clip;
        }

        public static GameObject Asleep(string name, float volume = 1.0f)
        {
            var made = new GameObject(name);
            made.active = false;
            var source = (AudioSource)made.AddComponent("AudioSource");
            source.volume = volume;
            s_Made.Add(made);
            return made;
        }

        public static T Woken<T>(GameObject made) where T : Component
        {
            made.active = true;
            return made.GetComponent<T>();
        }

        public static QAudioRandom Random(string name, AudioClip[] clips, Action<QAudioRandom> configure = null, float volume = 1.0f)
        {
            GameObject made = Asleep(name, volume);
            var random = made.AddComponent<QAudioRandom>();
            random.clips = clips;
            random.playViaClip = true;
            if (configure != null)
                configure(random);
            return Woken<QAudioRandom>(made);
        }

        public static void Frames(int count)
        {
            PluginHost.RunFrames(count, Frame);
        }

        // Frames until the clock has moved by at least the seconds.
        public static void Wait(double seconds)
        {
            PluginHost.RunFrames((int)Math.Ceiling(seconds / Frame - 1e-9), Frame);
        }

        public static bool Heard()
        {
            return PluginHost.MixPeak(1024) > 0.0f;
        }

        // Destroys what the test made and lets the manager forget it.
        public static void Clear()
        {
            foreach (GameObject made in s_Made)
                if (made != null)
                    ZentroEngine.Object.DestroyImmediate(made);
            s_Made.Clear();
            Frames(1);
            PluginHost.MixPeak(1024);
            Assert.AreEqual(0.0f, PluginHost.MixPeak(1024), "nothing sounds once the test's objects are gone");
        }

        public static GameObject Track(GameObject made)
        {
            s_Made.Add(made);
            return made;
        }

        // A rule registered under the name that allows or refuses as the test sets it.
        public static SwitchedRule Switched(string name)
        {
            var rule = Track(new GameObject("switched " + name)).AddComponent<SwitchedRule>();
            QAudioManager.GetInstance().RegisterRule(name, rule);
            return rule;
        }
    }

    public class SwitchedRule : QAudioRule
    {
        public bool allow = true;
        public int allowed;

        public override void OnStop(GameObject audioObject)
        {
        }

        public override bool CanPlay(string name, GameObject audioObject, float endTime)
        {
            if (allow)
                ++allowed;
            return allow;
        }
    }
}
