using System.Globalization;
using ZentroEngine;

// Logs when its game object's joint breaks and, once the physics manager has destroyed the joint,
// that the game object has no hinge joint any more.
public class JointBreakLogger : MonoBehaviour
{
    private bool m_Broken;
    private bool m_ToldGone;

    void Start()
    {
        Debug.Log(name + ": hinge joint " + (gameObject.hingeJoint != null ? "present" : "missing") + " at the start");
    }

    void OnJointBreak(float breakForce)
    {
        m_Broken = true;
        Debug.Log(name + ": OnJointBreak with a force of " + breakForce.ToString("F1", CultureInfo.InvariantCulture));
    }

    void Update()
    {
        if (m_Broken && !m_ToldGone && gameObject.hingeJoint == null)
        {
            m_ToldGone = true;
            Debug.Log(name + ": the hinge joint is gone");
        }
    }
}
