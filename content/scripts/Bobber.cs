using System.Globalization;
using ZentroEngine;

// The sample level's bobbing object: each frame it evaluates its curve at the frame's time, sets
// its height above where it started to the curve's value and logs the height, so that a run of the
// player can be checked from its log.
public class Bobber : MonoBehaviour
{
    public AnimationCurve bob = AnimationCurve.Linear(0f, 0f, 1f, 1f);
    public string message = "Bobber";

    private Vector3 m_Start;
    private int m_Frames;

    void Start()
    {
        m_Start = transform.position;
        Debug.Log(message + ": " + bob.length + " keys, ends at " + Format(bob[bob.length - 1].time));
    }

    void Update()
    {
        float height = bob.Evaluate(Time.time);
        transform.position = m_Start + new Vector3(0f, height, 0f);
        ++m_Frames;
        Debug.Log(message + ": frame " + m_Frames + " at time " + Format(Time.time) + " height " + Format(height) +
                  " y " + Format(transform.position.y));
    }

    static string Format(float v)
    {
        return v.ToString("F4", CultureInfo.InvariantCulture);
    }
}
