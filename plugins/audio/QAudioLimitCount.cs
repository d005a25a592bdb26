using System.Collections.Generic;
using ZentroEngine;

// At most maxCount plays of this object within any holdTime (seconds), and at most maxCount objects
// of its name counted within their hold times.
public class QAudioLimitCount : QAudioAddon
{
    // Objects of each name within their hold time, shared by every instance.
    static readonly Dictionary<string, int> countByName = new Dictionary<string, int>();

    public int maxCount;
    public float holdTime = 0.2f;

    readonly Queue<float> endTimes = new Queue<float>();
    float lastPlayTime;
    bool released = true;

    string Key { get { return QAudioTexts.LimitCountPrefix + name; } }

    public static int CountOf(string objectName)
    {
        int count;
        return countByName.TryGetValue(QAudioTexts.LimitCountPrefix + objectName, out count) ? count : 0;
    }

    public bool IsFull()
    {
        if (endTimes.Count >= maxCount)
            return true;
        int count;
        return countByName.TryGetValue(Key, out count) && count >= maxCount;
    }

    public override bool CanPlay()
    {
        return !IsFull();
    }

    public override void OnPlay(AudioClip clip)
    {
        float now = Time.realtimeSinceStartup;
        if (endTimes.Count < maxCount)
            endTimes.Enqueue(now + holdTime);
        if (!released)
            return;
        int count;
        countByName.TryGetValue(Key, out count);
        countByName[Key] = count + 1;
        lastPlayTime = now;
        released = false;
    }

    void Release()
    {
        released = true;
        int count;
        if (!countByName.TryGetValue(Key, out count))
            return;
        if (count <= 1)
            countByName.Remove(Key);
        else
            countByName[Key] = count - 1;
    }

    void Update()
    {
        float now = Time.realtimeSinceStartup;
        if (!released && now - lastPlayTime > holdTime)
            Release();
        while (endTimes.Count > 0 && endTimes.Peek() < now)
            endTimes.Dequeue();
    }

    // An object destroyed within its hold time gives its count back.
    void OnDestroy()
    {
        if (!released)
            Release();
    }
}
