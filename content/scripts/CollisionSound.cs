using System;
using System.Globalization;
using ZentroEngine;

// Makes a short knock in code, its samples written by a reader delegate, and plays it once through
// its game object's audio source whenever a body lands on it; logs what it made and played. The
// knock is a 3-D sound: it is heard only within its source's distance.
public class CollisionSound : MonoBehaviour
{
    public string message = "Collision sound";
    public int frequency = 44100;
    public int lengthSamples = 6000;
    public float pitchHz = 660f;

    private AudioClip m_Clip;
    private int m_Next;
    private int m_Calls;
    private int m_LargestCall;
    private float m_Peak;

    void Start()
    {
        m_Clip = AudioClip.Create("Knock", lengthSamples, 1, frequency, true, false, Read);
        // The clip was filled from the reader as it was made: what it holds is what the reader wrote.
        float[] held = new float[m_Clip.samples];
        m_Clip.GetData(held, 0);
        float peak = 0f;
        foreach (float sample in held)
            peak = Math.Max(peak, Math.Abs(sample));
        Debug.Log(message + ": made " + m_Clip.name + ", " + m_Clip.samples + " samples at " + m_Clip.frequency +
                  " Hz from " + m_Calls + " reader calls of at most " + m_LargestCall + " samples, peak " +
                  Format(peak) + " as written " + Format(m_Peak));
    }

    // A decaying sine, continued across calls.
    void Read(float[] data)
    {
        ++m_Calls;
        m_LargestCall = Math.Max(m_LargestCall, data.Length);
        for (int i = 0; i < data.Length; ++i, ++m_Next)
        {
            double t = m_Next / (double)frequency;
            float value = (float)(0.8 * Math.Exp(-20.0 * t) * Math.Sin(2.0 * Math.PI * pitchHz * t));
            data[i] = value;
            m_Peak = Math.Max(m_Peak, Math.Abs(value));
        }
    }

    void OnCollisionEnter(Collision collision)
    {
        AudioSource source = audio;
        if (source == null || m_Clip == null)
            return;
        source.PlayOneShot(m_Clip);
        Debug.Log(message + ": played " + m_Clip.name + " for " + collision.gameObject.name);
    }

    static string Format(float value)
    {
        return value.ToString("F3", CultureInfo.InvariantCulture);
    }
}
