using System.Globalization;
using ZentroEngine;

// The sample level's moving object: each frame it steps its transform by direction * speed (in
// world space, or in its own when worldSpace is off) and logs where it now is, so that a run of
// the player can be checked from its log.
public class Mover : MonoBehaviour
{
    public float speed = 1f;
    public Vector3 direction = new Vector3(1f, 0f, 0f);
    public string message = "Mover";
    public bool worldSpace = false;

    private int m_Steps;

    void Start()
    {
        Debug.Log(message + ": starts at " + Format(transform.position));
    }

    void Update()
    {
        transform.Translate(direction * speed, worldSpace ? Space.World : Space.Self);
        ++m_Steps;
        Debug.Log(message + ": step " + m_Steps + " at " + Format(transform.position));
    }

    static string Format(Vector3 v)
    {
        return "(" + v.x.ToString("F3", CultureInfo.InvariantCulture) + ", " +
               v.y.ToString("F3", CultureInfo.InvariantCulture) + ", " +
               v.z.ToString("F3", CultureInfo.InvariantCulture) + ")";
    }
}
