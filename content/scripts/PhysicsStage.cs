using System.Globalization;
using ZentroEngine;

// The sample level's physics corner: at its start it builds a static ground box and a stack of
// boxes topped by a sphere, all with rigidbodies, each stack body logging its collisions; every second it logs
// where the stack is, so that a run of the player shows the bodies fall, land and come to rest.
public class PhysicsStage : MonoBehaviour
{
    public string message = "Physics stage";
    public int stackHeight = 3;

    private GameObject[] m_Stack;
    private float m_NextReport;

    void Start()
    {
        GameObject ground = new GameObject("Physics Ground");
        ground.transform.position = new Vector3(20f, -0.5f, 0f);
        ground.transform.localScale = new Vector3(10f, 1f, 10f);
        ground.AddComponent("BoxCollider");
        ground.AddComponent(typeof(CollisionLogger));

        m_Stack = new GameObject[stackHeight];
        for (int i = 0; i < stackHeight; ++i)
        {
            GameObject body = new GameObject("Stack " + i);
            // Boxes with a sphere on top, each a little above the one below.
            body.transform.position = new Vector3(20f, 0.55f + 1.05f * i, 0f);
            body.AddComponent(i + 1 < stackHeight ? "BoxCollider" : "SphereCollider");
            body.AddComponent("Rigidbody");
            body.AddComponent(typeof(CollisionLogger));
            m_Stack[i] = body;
        }
        Debug.Log(message + ": built a ground and " + stackHeight + " bodies, gravity " + Format(Physics.gravity));
        m_NextReport = Time.time + 1f;
    }

    void Update()
    {
        if (Time.time < m_NextReport)
            return;
        m_NextReport += 1f;
        for (int i = 0; i < m_Stack.Length; ++i)
            Debug.Log(message + ": " + m_Stack[i].name + " at " + Format(m_Stack[i].transform.position));
    }

    public static string Format(Vector3 v)
    {
        return "(" + v.x.ToString("F3", CultureInfo.InvariantCulture) + ", " +
               v.y.ToString("F3", CultureInfo.InvariantCulture) + ", " +
               v.z.ToString("F3", CultureInfo.InvariantCulture) + ")";
    }
}
