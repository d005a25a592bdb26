using ZentroEngine;

// Beside a box-culled Animation: logs once when the animation has turned its game object, which
// happens only after a camera saw the animation's box.
public class SpinReport : MonoBehaviour
{
    public string message = "SpinReport";
    private bool m_Reported;

    void LateUpdate()
    {
        Quaternion q = transform.localRotation;
        if (m_Reported || q.w > 0.9999f || q.w < -0.9999f)
            return;
        m_Reported = true;
        Debug.Log(message + ": turned");
    }
}
