using System.Globalization;
using ZentroEngine;

// The sample pulsing cube's script: its glow field is animated by the cube's clip (beside the
// material colour); every frame it logs the value the clip wrote.
public class CubePulse : MonoBehaviour
{
    public float glow = -1f;
    public string message = "CubePulse";
    private int m_Frames;

    void LateUpdate()
    {
        ++m_Frames;
        Debug.Log(message + ": frame " + m_Frames + " glow " + glow.ToString("F4", CultureInfo.InvariantCulture));
    }
}
