using System.Globalization;
using ZentroEngine;

// The sample level's physics corner: a static ground box, a stack of boxes topped by a sphere, all
// with rigidbodies, and a trigger box the sphere falls through, all authored in the level. At its
// start it finds the stack; every second it logs where the stack is, so that a run of the player
// shows the bodies fall, land and come to rest.
public class PhysicsStage : MonoBehaviour
{
    public string message = "Physics stage";
    public int stackHeight = 3;

    private GameObject[] m_Stack;
    private float m_NextReport;

    void Start()
    {
        GameObject ground = GameObject.Find("Physics Ground");
        m_Stack = new GameObject[stackHeight];
        int found = 0;
        for (int i = 0; i < stackHeight; ++i)
        {
            m_Stack[i] = GameObject.Find("Stack " + i);
            if (m_Stack[i] != null && m_Stack[i].rigidbody != null)
                ++found;
        }
        Debug.Log(message + ": " + (ground != null && ground.collider != null ? "a ground" : "no ground") + " and " +
                  found + " bodies in the level, gravity " + Format(Physics.gravity));
        m_NextReport = Time.time + 1f;
    }

    void Update()
    {
        if (Time.time < m_NextReport)
            return;
        m_NextReport += 1f;
        for (int i = 0; i < m_Stack.Length; ++i)
            if (m_Stack[i] != null)
                Debug.Log(message + ": " + m_Stack[i].name + " at " + Format(m_Stack[i].transform.position));
    }

    public static string Format(Vector3 v)
    {
        return "(" + v.x.ToString("F3", CultureInfo.InvariantCulture) + ", " +
               v.y.ToString("F3", CultureInfo.InvariantCulture) + ", " +
               v.z.ToString("F3", CultureInfo.InvariantCulture) + ")";
    }
}
