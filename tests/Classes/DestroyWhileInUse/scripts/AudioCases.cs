using ZentroEngine;

static class Tones
{
    // A second of a sine tone at 44100 Hz.
    public static AudioClip Make(string name, float frequency)
    {
        AudioClip clip = AudioClip.Create(name, 44100, 1, 44100, false, false);
        float[] samples = new float[44100];
        for (int i = 0; i < samples.Length; ++i)
            samples[i] = 0.25f * Mathf.Sin(2f * 3.14159265f * frequency * i / 44100f);
        clip.SetData(samples, 0);
        return clip;
    }
}

// A script filter that stops its own source from OnAudioFilterRead, on the mixer thread, while the
// source plays its clip and a one-shot.
public class FilterStopsSource : MonoBehaviour
{
    AudioSource source;
    volatile bool stopped;
    bool reported;

    void Start()
    {
        source = (AudioSource)GetComponent(typeof(AudioSource));
        source.clip = Tones.Make("Filter Tone", 440f);
        source.loop = true;
        source.Play();
        source.PlayOneShot(Tones.Make("Filter Shot", 660f));
    }

    void OnAudioFilterRead(float[] data, int channels)
    {
        if (stopped)
            return;
        stopped = true;
        source.Stop();
    }

    void Update()
    {
        if (!stopped || reported)
            return;
        reported = true;
        Cases.Done("OnAudioFilterRead stopped its source", name, null);
    }
}

// Plays a one-shot, destroys its clip, plays another and changes the pitch, in one frame.
public class OneShotClipDestroyed : MonoBehaviour
{
    bool done;
    void Update()
    {
        if (done)
            return;
        done = true;
        AudioSource source = (AudioSource)GetComponent(typeof(AudioSource));
        AudioClip first = Tones.Make("First Shot", 440f);
        source.PlayOneShot(first);
        DestroyImmediate(first);
        source.PlayOneShot(Tones.Make("Second Shot", 880f));
        source.pitch = 1.5f;
        Cases.Done("a one-shot's clip was destroyed before another one-shot and a pitch change", name, first);
    }
}

// Destroys its audio source, playing one-shots, in its renderer's first OnWillRenderObject.
public class SourceDestroyedInWillRender : MonoBehaviour
{
    bool done;
    void Start()
    {
        AudioSource source = (AudioSource)GetComponent(typeof(AudioSource));
        AudioClip tone = Tones.Make("Will Render Tone", 550f);
        source.PlayOneShot(tone);
        source.PlayOneShot(tone);
    }

    void OnWillRenderObject()
    {
        if (done)
            return;
        done = true;
        Component source = GetComponent(typeof(AudioSource));
        Cases.Done("OnWillRenderObject destroyed an audio source playing one-shots", name, source);
        DestroyImmediate(source);
    }
}

// A script filter that, on the mixer thread, sets its source's pitch, volume and loop, reads them
// back, looks up its source and gives it a clip while the main thread gives the source a new clip
// every frame, plays it and destroys the one before (the destruction of a clip releases its sound
// under the object registry's lock; the filter runs under the audio kit's).
public class FilterTouchesSource : MonoBehaviour
{
    const int kClips = 90;
    AudioSource source;
    AudioClip previous;
    AudioClip spare;
    GameObject player;
    int made;
    volatile bool destroying;
    volatile int blocks;
    volatile int blocksWhileDestroying;
    bool reported;

    void Start()
    {
        source = (AudioSource)GetComponent(typeof(AudioSource));
        source.loop = true;
        spare = Tones.Make("Spare Tone", 220f);
    }

    void OnAudioFilterRead(float[] data, int channels)
    {
        ++blocks;
        if (destroying)
            ++blocksWhileDestroying;
        // Many times a block: each look-up and each pitch takes the registry's lock.
        AudioSource found = null;
        for (int i = 0; i < 200; ++i)
        {
            found = (AudioSource)GetComponent(typeof(AudioSource));
            if (found == null)
                return;
            found.pitch = ((blocks + i) & 1) == 0 ? 1.25f : 0.8f;
            found.volume = found.pitch > 1f ? 0.9f : 0.7f;
            found.loop = found.volume > 0f;
        }
        if (blocks == 3)
        {
            found.clip = spare;
            found.Play();
        }
        if (blocks == 5)
            found.Pause();
    }

    void Update()
    {
        if (made < kClips)
        {
            destroying = true;
            AudioClip clip = Tones.Make("Pitch Tone " + made, 330f + made);
            source.clip = clip;
            source.Play();
            if (previous != null)
                DestroyImmediate(previous);
            previous = clip;
            // And a game object whose source plays, destroyed the next frame: its transform leaves
            // the registry before its source stops its channel under the kit's lock.
            if (player != null)
                DestroyImmediate(player);
            player = new GameObject("Churn " + made);
            AudioSource churn = (AudioSource)player.AddComponent(typeof(AudioSource));
            churn.clip = spare;
            churn.Play();
            ++made;
            return;
        }
        destroying = false;
        if (player != null)
            DestroyImmediate(player);
        if (reported || blocksWhileDestroying == 0)
            return;
        reported = true;
        Cases.Done("OnAudioFilterRead set the pitch of a source whose clips were destroyed meanwhile", name, null);
    }
}

// With ZENTRO_TEST_STUCK_FILTER set, a script filter that never returns from OnAudioFilterRead:
// the mixer's thread then holds what the main thread needs, and the player must still end on a
// termination signal. Without it the behaviour disables itself and plays nothing.
public class FilterNeverReturns : MonoBehaviour
{
    public static volatile bool entered;

    void Start()
    {
        if (string.IsNullOrEmpty(System.Environment.GetEnvironmentVariable("ZENTRO_TEST_STUCK_FILTER")))
        {
            enabled = false;
            return;
        }
        AudioSource source = (AudioSource)GetComponent(typeof(AudioSource));
        source.clip = Tones.Make("Stuck Tone", 500f);
        source.loop = true;
        source.Play();
    }

    void OnAudioFilterRead(float[] data, int channels)
    {
        if (!entered)
        {
            entered = true;
            System.Console.WriteLine("DestroyWhileInUse: a script filter never returns");
        }
        while (entered)
            System.Threading.Thread.SpinWait(1000);
    }
}
