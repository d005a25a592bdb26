using System.Collections.Generic;
using ZentroEngine;

// The manager's record of a source it played.
public class PlayingEntry
{
    public QAudioObject audioObject;
    public bool loop;
    public bool inGroupB;
    // The source's volume before the group volume was applied.
    public float baseVolume;
}

// The persistent audio manager: two groups (A and B) with switches kept in the preferences (0 = on,
// 1 = off) and volumes, the sources it played, and the play-rate rules by audio-object name.
public class QAudioManager : MonoBehaviour
{
    static QAudioManager instance;

    public Dictionary<AudioSource, PlayingEntry> playing = new Dictionary<AudioSource, PlayingEntry>();
    public Dictionary<string, List<QAudioRule>> rulesByName = new Dictionary<string, List<QAudioRule>>();
    public AudioSource sharedSource;
    public bool groupAEnabled = true;
    public bool groupBEnabled = true;
    public float groupAVolume = 1.0f;
    public float groupBVolume = 1.0f;

    // Made on first use in play, kept across scene loads; null outside play.
    public static QAudioManager GetInstance()
    {
        if (instance == null && Application.isPlaying)
        {
            var holder = new GameObject(QAudioTexts.ManagerName, typeof(QAudioManager));
            DontDestroyOnLoad(holder);
        }
        return instance;
    }

    public static bool HasInstance()
    {
        return instance != null;
    }

    void Awake()
    {
        groupAEnabled = PlayerPrefs.GetInt(QAudioTexts.GroupAKey) == 0;
        groupBEnabled = PlayerPrefs.GetInt(QAudioTexts.GroupBKey) == 0;
        if (instance != null && instance != this)
            Destroy(instance.gameObject);
        sharedSource = FindObjectOfType(typeof(AudioSource)) as AudioSource;
        if (sharedSource == null)
        {
            var holder = new GameObject(QAudioTexts.SharedSourceName, typeof(AudioSource));
            DontDestroyOnLoad(holder);
            sharedSource = holder.GetComponent<AudioSource>();
        }
        instance = this;
    }

    void Update()
    {
        PurgeStopped();
    }

    void OnDestroy()
    {
        ClearInstance();
    }

    // Only this manager's own slot: a manager that replaced it keeps its place.
    public void ClearInstance()
    {
        if (instance == this)
            instance = null;
    }

    public bool IsGroupAEnabled() { return groupAEnabled; }
    public bool IsGroupBEnabled() { return groupBEnabled; }
    public float GetGroupAVolume() { return groupAVolume; }
    public float GetGroupBVolume() { return groupBVolume; }
    public AudioSource GetSharedSource() { return sharedSource; }

    public void PauseSource(AudioSource source)
    {
        source.Pause();
    }

    public void Idle()
    {
    }

    // Plays the clip on the source in group A: false (and nothing changed) when a rule refuses. A
    // switched-off group registers the source and prepares clip and loop flag but starts nothing.
    public bool PlayInGroupA(AudioSource source, AudioClip clip, bool loop, bool useClip)
    {
        return PlayInGroup(source, clip, loop, useClip, false);
    }

    public bool PlayInGroupA(AudioSource source, AudioClip clip, bool loop)
    {
        return PlayInGroup(source, clip, loop, false, false);
    }

    public bool PlayInGroupB(AudioSource source, AudioClip clip, bool loop, bool useClip)
    {
        return PlayInGroup(source, clip, loop, useClip, true);
    }

    public bool PlayInGroupB(AudioSource source, AudioClip clip, bool loop)
    {
        return PlayInGroup(source, clip, loop, false, true);
    }

    // The play of the group the object names (inGroupB: the second group).
    internal bool PlayInGroup(AudioSource source, AudioClip clip, bool loop, bool useClip, bool inGroupB)
    {
        if (!CanPlay(source.gameObject, clip.length / source.pitch))
            return false;
        PlayingEntry entry;
        if (playing.TryGetValue(source, out entry))
            entry.baseVolume = source.volume;
        else
        {
            entry = new PlayingEntry { audioObject = source.GetComponent<QAudioObject>(), loop = loop,
                                       inGroupB = inGroupB, baseVolume = source.volume };
            playing.Add(source, entry);
        }
        source.volume = entry.baseVolume * (inGroupB ? groupBVolume : groupAVolume);
        bool on = inGroupB ? groupBEnabled : groupAEnabled;
        source.loop = loop;
        if (loop || useClip)
            source.clip = clip;
        if (!on)
            return true;
        if (loop || useClip)
            source.Play();
        else
            source.PlayOneShot(clip);
        return true;
    }

    // A source already destroyed only leaves the registry.
    public void StopInGroupA(AudioSource source)
    {
        if (source != null)
        {
            source.Stop();
            NotifyStop(source.gameObject);
        }
        playing.Remove(source);
    }

    public void StopInGroupB(AudioSource source)
    {
        StopInGroupA(source);
    }

    // Both groups stop alike; the objects name theirs.
    internal void StopInGroup(AudioSource source, bool inGroupB)
    {
        if (inGroupB)
            StopInGroupB(source);
        else
            StopInGroupA(source);
    }

    // The object's name without the copy marker and what follows it.
    static string ReducedName(GameObject audioObject)
    {
        string name = audioObject.name;
        int marker;
        while ((marker = name.IndexOf(QAudioTexts.CopyMarker)) >= 0)
            name = name.Substring(0, marker);
        return name;
    }

    public bool CanPlay(GameObject audioObject, float duration)
    {
        string name = ReducedName(audioObject);
        List<QAudioRule> rules;
        if (!rulesByName.TryGetValue(name, out rules))
            return true;
        float endTime = Time.realtimeSinceStartup + duration;
        foreach (QAudioRule rule in rules.ToArray())
            if (!rule.CanPlay(name, audioObject, endTime))
                return false;
        return true;
    }

    public void NotifyStop(GameObject audioObject)
    {
        List<QAudioRule> rules;
        if (!rulesByName.TryGetValue(ReducedName(audioObject), out rules))
            return;
        foreach (QAudioRule rule in rules.ToArray())
            rule.OnStop(audioObject);
    }

    public void RegisterRule(string name, QAudioRule rule)
    {
        List<QAudioRule> rules;
        if (!rulesByName.TryGetValue(name, out rules))
            rulesByName.Add(name, rules = new List<QAudioRule>());
        rules.Add(rule);
    }

    // Withdraws the rule from every name it was registered under.
    public void UnregisterRule(QAudioRule rule)
    {
        var emptied = new List<string>();
        foreach (KeyValuePair<string, List<QAudioRule>> pair in rulesByName)
        {
            pair.Value.RemoveAll(registered => ReferenceEquals(registered, rule));
            if (pair.Value.Count == 0)
                emptied.Add(pair.Key);
        }
        foreach (string name in emptied)
            rulesByName.Remove(name);
    }

    public void SetGroupAEnabled(bool on)
    {
        groupAEnabled = on;
        SwitchGroup(false, on, QAudioTexts.GroupAKey);
    }

    public void SetGroupBEnabled(bool on)
    {
        groupBEnabled = on;
        SwitchGroup(true, on, QAudioTexts.GroupBKey);
    }

    // On replays the group's looping entries through their objects; off stops every source of the
    // group and keeps the entries. The pass walks a copy: a play may stop and remove other entries.
    void SwitchGroup(bool inGroupB, bool on, string key)
    {
        foreach (KeyValuePair<AudioSource, PlayingEntry> pair in new List<KeyValuePair<AudioSource, PlayingEntry>>(playing))
        {
            PlayingEntry entry = pair.Value;
            if (entry.inGroupB != inGroupB)
                continue;
            if (!on)
            {
                if (pair.Key != null)
                    pair.Key.Stop();
            }
            else if (entry.loop && entry.audioObject != null)
                entry.audioObject.Play();
        }
        PlayerPrefs.SetInt(key, on ? 0 : 1);
    }

    public void SetGroupAVolume(float volume)
    {
        groupAVolume = Mathf.Clamp01(volume);
        ApplyGroupVolume(false, groupAVolume);
    }

    public void SetGroupBVolume(float volume)
    {
        groupBVolume = Mathf.Clamp01(volume);
        ApplyGroupVolume(true, groupBVolume);
    }

    void ApplyGroupVolume(bool inGroupB, float volume)
    {
        foreach (KeyValuePair<AudioSource, PlayingEntry> pair in playing)
            if (pair.Value.inGroupB == inGroupB && pair.Key != null)
                pair.Key.volume = pair.Value.baseVolume * volume;
    }

    // Drops the entries whose object lives and no longer plays; entries without a live object stay.
    public void PurgeStopped()
    {
        var stopped = new List<AudioSource>();
        foreach (KeyValuePair<AudioSource, PlayingEntry> pair in playing)
            if (pair.Value.audioObject != null && !pair.Value.audioObject.IsPlaying())
                stopped.Add(pair.Key);
        foreach (AudioSource source in stopped)
            playing.Remove(source);
    }
}
