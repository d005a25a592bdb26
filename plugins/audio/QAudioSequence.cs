using ZentroEngine;

// Steps through its clips while it is played in quick succession and stays on the last; a pause
// longer than resetTime (seconds; negative: never) starts over at the first clip.
public class QAudioSequence : QAudioObject
{
    public AudioClip[] clips = new AudioClip[0];
    public bool inGroupB = true;
    public float resetTime = 0.2f;

    QAudioAddon[] addons = new QAudioAddon[0];
    int clipIndex = -1;
    float lastPlayTime;
    bool restart = true;
    float baseVolume = 1.0f;

    public int ClipIndex { get { return clipIndex; } }

    // Each play starts from the source's volume at wake, so that the group volume the manager
    // applies never compounds over plays and a fade-out does not leave the next play silent.
    void Awake()
    {
        addons = FindAddons();
        baseVolume = audio.volume;
    }

    void Update()
    {
        if (!restart && Time.realtimeSinceStartup - lastPlayTime > resetTime)
            restart = true;
    }

    void OnDestroy()
    {
        if (QAudioManager.HasInstance())
            Stop();
    }

    public override void Play()
    {
        if (clips.Length == 0 || !AddonsAllow(addons))
            return;
        int last = clips.Length - 1;
        if (resetTime < 0.0f)
            clipIndex = Mathf.Min(clipIndex + 1, last);
        else
        {
            clipIndex = restart ? 0 : Mathf.Min(clipIndex + 1, last);
            restart = false;
            lastPlayTime = Time.realtimeSinceStartup;
        }
        AudioClip clip = clips[clipIndex];
        if (clip == null)
            return;
        QAudioManager manager = QAudioManager.GetInstance();
        if (manager == null)
            return;
        AudioSource source = audio;
        source.volume = baseVolume;
        bool played = manager.PlayInGroup(source, clip, source.loop, false, inGroupB);
        if (played)
            NotifyAddons(addons, clip);
    }

    public override void Stop()
    {
        QAudioManager manager = QAudioManager.GetInstance();
        if (manager != null)
            manager.StopInGroup(audio, inGroupB);
    }

    public override bool IsPlaying()
    {
        return false;
    }

    public override bool IsLoop()
    {
        return false;
    }
}
