using System;
using ZentroEngine;

// An audio object made of member audio objects, played at once or, timed, each at its delay (a
// fraction of durationMs) after the start.
public class QAudioEffectTogether : QAudioObject
{
    public struct DelayAndIndex
    {
        public int index;
        public float delay;

        public DelayAndIndex(int index, float delay)
        {
            this.index = index;
            this.delay = delay;
        }
    }

    public GameObject[] prefabs = new GameObject[0];
    public float[] delays = new float[0];
    public float durationMs;
    public bool timed;

    QAudioObject[] members = new QAudioObject[0];
    QAudioAddon[] addons = new QAudioAddon[0];
    DelayAndIndex[] entries = new DelayAndIndex[0];
    float startTime;
    bool running;
    int lastIndex = -1;

    public static int CompareDelay(DelayAndIndex a, DelayAndIndex b)
    {
        return a.delay.CompareTo(b.delay);
    }

    // A prefab without an audio object leaves its member empty; delays beyond the members are
    // dropped, so that every entry names a member.
    void Awake()
    {
        addons = FindAddons();
        members = new QAudioObject[prefabs.Length];
        for (int i = 0; i < prefabs.Length; ++i)
        {
            GameObject copy = QAudioPrefabs.InstantiateUnder(prefabs[i], transform);
            if (copy != null)
                members[i] = copy.GetComponent<QAudioObject>();
        }
        int count = Math.Min(delays.Length, members.Length);
        entries = new DelayAndIndex[count];
        for (int i = 0; i < count; ++i)
            entries[i] = new DelayAndIndex(i, delays[i]);
        Array.Sort(entries, CompareDelay);
    }

    void PlayMember(int index)
    {
        if (members[index] != null)
            members[index].Play();
    }

    public override void Play()
    {
        if (members.Length == 0 || !AddonsAllow(addons))
            return;
        if (timed)
        {
            startTime = Time.realtimeSinceStartup;
            running = true;
            lastIndex = -1;
        }
        else
            for (int i = 0; i < members.Length; ++i)
                PlayMember(i);
        NotifyAddons(addons, null);
    }

    void Update()
    {
        if (!running)
            return;
        float elapsed = Time.realtimeSinceStartup - startTime;
        float duration = durationMs * 0.001f;
        for (int i = lastIndex + 1; i < entries.Length; ++i)
            if (entries[i].delay * duration < elapsed)
            {
                PlayMember(entries[i].index);
                lastIndex = i;
            }
        if (elapsed > duration)
            running = false;
    }

    public override void Stop()
    {
        running = false;
        foreach (QAudioObject member in members)
            if (member != null)
                member.Stop();
    }

    public override bool IsPlaying()
    {
        foreach (QAudioObject member in members)
            if (member != null && member.IsPlaying())
                return true;
        return false;
    }

    public override bool IsLoop()
    {
        foreach (QAudioObject member in members)
            if (member != null && member.IsLoop())
                return true;
        return false;
    }
}
