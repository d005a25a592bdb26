using ZentroEngine;

// The health display's needle gauge: a fraction 0..1 (above 1 is logged and clamped) and its
// needle angle.
public class GaugeNeedle : MonoBehaviour
{
    public float value = 1.0f;
    public float sweep = 180.0f;
    public Transform needle;

    public void SetFraction(float fraction)
    {
        if (fraction > 1.0f)
        {
            Debug.Log("Gauge: fraction " + fraction.ToString(System.Globalization.CultureInfo.InvariantCulture) + " above 1 clamped");
            fraction = 1.0f;
        }
        value = fraction;
        SetAngle((1.0f - fraction) * sweep);
    }

    public void ResetFull()
    {
        value = 1.0f;
        SetAngle(0.0f);
    }

    void SetAngle(float angle)
    {
        if (needle != null)
            needle.localEulerAngles = new Vector3(0.0f, 0.0f, -angle);
    }
}

// The low-health display's gauge: the fraction, and its needle (when it has one) turned as the
// normal gauge's is.
public class LowHealthGauge : MonoBehaviour
{
    public float value;
    public float sweep = 180.0f;
    public Transform needle;

    public void SetFraction(float fraction)
    {
        value = fraction;
        if (needle != null)
            needle.localEulerAngles = new Vector3(0.0f, 0.0f, -(1.0f - Mathf.Clamp01(fraction)) * sweep);
    }
}
