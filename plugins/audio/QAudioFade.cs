using System;
using System.Collections;
using ZentroEngine;

// Fades the source in at every start and, with fadeOutAtEnd, out before the clip's end; the
// fade-out stops the source through the manager.
public class QAudioFade : QAudioAddon
{
    public int fadeInMs;
    public int fadeOutMs;
    public bool fadeOutAtEnd;

    public override bool CanPlay()
    {
        return true;
    }

    // A new play cancels the running fades.
    public override void OnPlay(AudioClip clip)
    {
        StopAllCoroutines();
        StartCoroutine(FadeIn());
        if (fadeOutAtEnd && fadeOutMs > 0 && clip != null)
            StartCoroutine(FadeOutAtEnd(clip));
    }

    // The volume is read again at every step, so changes from outside carry over.
    IEnumerator FadeIn()
    {
        if (fadeInMs <= 0)
            yield break;
        AudioSource source = audio;
        float target = source.volume;
        float rate = target / (fadeInMs * 0.001f);
        source.volume = 0.0f;
        float last = Time.realtimeSinceStartup;
        while (true)
        {
            float now = Time.realtimeSinceStartup;
            float v = source.volume + rate * (now - last);
            last = now;
            if (v > target)
            {
                source.volume = target;
                yield break;
            }
            source.volume = v;
            yield return 0;
        }
    }

    IEnumerator FadeOutAtEnd(AudioClip clip)
    {
        float length = clip.length;
        float lead = fadeOutMs * 0.001f;
        if (lead < length)
        {
            float start = Time.realtimeSinceStartup;
            while (Time.realtimeSinceStartup - start <= length - lead)
                yield return 0;
        }
        StartCoroutine(FadeOut(null));
    }

    // Ends with the source at volume 0, stopped through the manager, and the callback called; from
    // volume 0 that happens at once.
    public IEnumerator FadeOut(Action done)
    {
        if (fadeOutMs <= 0)
            yield break;
        AudioSource source = audio;
        float rate = source.volume / (fadeOutMs * 0.001f);
        float last = Time.realtimeSinceStartup;
        while (rate > 0.0f)
        {
            float now = Time.realtimeSinceStartup;
            float v = source.volume - rate * (now - last);
            last = now;
            if (v < 0.0f)
                break;
            source.volume = v;
            yield return 0;
        }
        source.volume = 0.0f;
        QAudioManager manager = QAudioManager.GetInstance();
        if (manager != null)
            manager.StopInGroupB(source);
        if (done != null)
            done();
    }
}
