using System.Collections;
using System.Collections.Generic;
using ZentroEngine;

public enum QAudioPlayMode
{
    // One clip, with the source's own loop flag and the delay.
    Once = 0,
    // One clip, looped.
    LoopClip = 1,
    // Clip after clip: each is looped on the source and a new one starts when it has played once.
    ChainClips = 2,
}

// Plays one of its clips, chosen at random (never the same twice in a row, or by weights with a
// chance of silence when they sum below 1), with randomised volume and pitch, through the manager.
public class QAudioRandom : QAudioObject
{
    // The clip chosen last per object name, shared by every object of that name.
    static readonly Dictionary<string, int> s_LastIndexByName = new Dictionary<string, int>();

    const float MinPitch = 0.01f;
    const float MaxPitch = 3.0f;
    const float SilenceThreshold = 0.001f;
    const float WholeWeight = 0.999f;

    public AudioClip[] clips = new AudioClip[0];
    public float[] weights = new float[0];
    public bool inGroupB = true;
    public float volumeRange;
    public float pitchRange;
    public QAudioPlayMode playMode = QAudioPlayMode.Once;
    public bool playViaClip;
    public int delayMs;

    QAudioAddon[] addons = new QAudioAddon[0];
    int lastIndex = -1;
    float baseVolume = 1.0f;
    float basePitch = 1.0f;
    float silenceWeight = -1.0f;
    bool isPlaying;
    bool delayPending;

    public int LastIndex { get { return lastIndex; } }

    void Awake()
    {
        addons = FindAddons();
        AudioSource source = audio;
        baseVolume = source.volume;
        basePitch = source.pitch;
        CheckWeights();
        if (weights.Length > 0)
        {
            float sum = 0.0f;
            foreach (float weight in weights)
                sum += weight;
            if (sum < WholeWeight)
                silenceWeight = 1.0f - sum;
        }
        if (clips.Length == 1 && playMode == QAudioPlayMode.ChainClips)
            playMode = QAudioPlayMode.Once;
        delayPending = false;
    }

    // Weights past the last clip would name clips that are not there: the list is refused with a
    // warning, and the clips are chosen without weights.
    void CheckWeights()
    {
        if (weights.Length <= clips.Length)
            return;
        Debug.LogWarning("QAudioRandom " + name + ": " + weights.Length + " weights for " + clips.Length +
                         " clips; the weights are ignored");
        weights = new float[0];
        silenceWeight = -1.0f;
    }

    void OnDestroy()
    {
        if (QAudioManager.HasInstance())
            Stop();
    }

    public override bool IsPlaying()
    {
        return isPlaying;
    }

    public override bool IsLoop()
    {
        return playMode != QAudioPlayMode.Once || audio.loop;
    }

    // The next clip index without weights: with two or more clips never the previous one.
    void ChooseUniform(string key)
    {
        if (clips.Length == 1)
        {
            lastIndex = 0;
            return;
        }
        int r = ZentroEngine.Random.Range(0, 1000);
        int remembered;
        if (s_LastIndexByName.TryGetValue(key, out remembered))
            lastIndex = remembered;
        if (lastIndex == -1)
            lastIndex = r % clips.Length;
        else
            lastIndex = (lastIndex + r % (clips.Length - 1) + 1) % clips.Length;
    }

    // By weights, the previous clip left out; -1 is silence. False when no clip was picked (the
    // previous choice stands).
    bool ChooseWeighted(string key)
    {
        int remembered;
        if (s_LastIndexByName.TryGetValue(key, out remembered))
            lastIndex = remembered;
        float total = 0.0f;
        for (int i = 0; i < weights.Length; ++i)
            if (i != lastIndex)
                total += weights[i];
        bool silent = silenceWeight > SilenceThreshold;
        if (silent)
            total += silenceWeight;
        float rnd = ZentroEngine.Random.Range(0.0f, total);
        if (silent)
        {
            total -= silenceWeight;
            if (rnd > total)
            {
                lastIndex = -1;
                return true;
            }
        }
        for (int i = weights.Length - 1; i >= 0; --i)
        {
            if (i == lastIndex)
                continue;
            total -= weights[i];
            if (total < rnd)
            {
                lastIndex = i;
                return true;
            }
        }
        return false;
    }

    public override void Play()
    {
        if (clips.Length == 0 || !AddonsAllow(addons))
            return;
        CheckWeights();
        if (playMode == QAudioPlayMode.Once && delayMs > 0)
        {
            if (delayPending)
                delayPending = false;
            else
            {
                delayPending = true;
                StartCoroutine(PlayDelayed(delayMs * 0.001f));
                return;
            }
        }
        string key = QAudioTexts.LastClipPrefix + name;
        bool chosen;
        if (weights.Length == 0)
        {
            ChooseUniform(key);
            chosen = true;
        }
        else
            chosen = ChooseWeighted(key);
        if (chosen)
            s_LastIndexByName[key] = lastIndex;
        // An index remembered under the name from an object with more clips names none of these.
        if (lastIndex == -1 || lastIndex >= clips.Length)
            return;
        AudioClip clip = clips[lastIndex];
        if (clip == null)
            return;
        QAudioManager manager = QAudioManager.GetInstance();
        if (manager == null)
        {
            Debug.Log(QAudioTexts.NoManager);
            return;
        }
        AudioSource source = audio;
        source.volume = Mathf.Clamp01(ZentroEngine.Random.Range(baseVolume - volumeRange, baseVolume + volumeRange));
        source.pitch = Mathf.Clamp(ZentroEngine.Random.Range(basePitch / (1.0f + pitchRange), basePitch * (1.0f + pitchRange)),
                                   MinPitch, MaxPitch);
        isPlaying = true;
        bool played;
        switch (playMode)
        {
        case QAudioPlayMode.ChainClips:
            // The next step is asked for whether or not a rule refused this one: a refused chain
            // asks again one clip later, and it stays playing (and registered), so switching its
            // group on again restarts it.
            played = manager.PlayInGroup(source, clip, true, true, inGroupB);
            StopAllCoroutines();
            StartCoroutine(PlayDelayed(clip.length / source.pitch));
            if (!played)
                return;
            break;
        case QAudioPlayMode.LoopClip:
            played = manager.PlayInGroup(source, clip, true, false, inGroupB);
            break;
        default:
            played = manager.PlayInGroup(source, clip, source.loop, playViaClip, inGroupB);
            if (played && !source.loop)
            {
                StopAllCoroutines();
                StartCoroutine(ClearPlayingAfter(clip.length / source.pitch));
            }
            break;
        }
        // A rule that refused a single clip leaves nothing sounding.
        if (!played)
        {
            isPlaying = false;
            return;
        }
        NotifyAddons(addons, clip);
    }

    // A delayed start on its way is dropped, but the delay stays pending: the next play starts at
    // once. A Queue rule's upkeep stops and plays its waiting sound each frame, and so starts one
    // that has a delay.
    public override void Stop()
    {
        isPlaying = false;
        AudioSource source = audio;
        if (playMode == QAudioPlayMode.ChainClips || (playMode == QAudioPlayMode.Once && (!source.loop || delayPending)))
            StopAllCoroutines();
        QAudioManager manager = QAudioManager.GetInstance();
        if (manager != null)
            manager.StopInGroup(source, inGroupB);
    }

    IEnumerator PlayDelayed(float seconds)
    {
        float start = Time.realtimeSinceStartup;
        while (Time.realtimeSinceStartup - start < seconds)
            yield return 0;
        Play();
    }

    IEnumerator ClearPlayingAfter(float seconds)
    {
        float start = Time.realtimeSinceStartup;
        while (Time.realtimeSinceStartup - start < seconds)
            yield return 0;
        isPlaying = false;
    }
}
