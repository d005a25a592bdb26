using System.Globalization;
using ZentroEngine;

// The sample level's walking unit: one lap of a square with its character controller, under
// gravity, jumping when a step too high to climb blocks it. It walks in the fixed steps, so that
// the lap is the same whatever time the frames take. It logs its corners and, every few
// steps, its position and the move's collision flags; each new collider it touches is logged from
// OnControllerColliderHit. After the lap it reports the other course objects: the door on its
// hinge, the rock on its convex collider and the body its constant force lifts.
public class CharacterCourse : MonoBehaviour
{
    public string message = "The walker";
    public float side = 6f;
    public float speed = 6f;
    public float jumpSpeed = 4.5f;
    public int logEvery = 3;

    private CharacterController m_Controller;
    private Vector3 m_Start;
    private int m_Corner;
    private float m_VerticalSpeed;
    private bool m_Grounded;
    private int m_Step;
    private string m_LastHit = "";
    private bool m_Reported;

    void Start()
    {
        m_Controller = (CharacterController)gameObject.collider;
        m_Start = transform.position;
        Debug.Log(message + ": starts at " + Format(m_Start));
    }

    Vector3 Corner(int index)
    {
        switch (index % 4)
        {
        case 1: return m_Start + new Vector3(side, 0f, 0f);
        case 2: return m_Start + new Vector3(side, 0f, side);
        case 3: return m_Start + new Vector3(0f, 0f, side);
        default: return m_Start;
        }
    }

    void Update()
    {
        if (m_Corner >= 4)
            Report();
    }

    void FixedUpdate()
    {
        if (m_Corner >= 4)
            return;
        Vector3 target = Corner(m_Corner + 1);
        Vector3 position = transform.position;
        Vector3 flat = new Vector3(target.x - position.x, 0f, target.z - position.z);
        float distance = flat.magnitude;
        float step = speed * Time.deltaTime;
        Vector3 motion = distance > step ? flat * (step / distance) : flat;
        m_VerticalSpeed -= 9.81f * Time.deltaTime;
        motion.y = m_VerticalSpeed * Time.deltaTime;
        int flags = m_Controller.Move(motion);
        bool grounded = (flags & 4) != 0;
        if (grounded)
            m_VerticalSpeed = 0f;
        // Blocked on the ground (and not already rising): jump.
        if ((flags & 1) != 0 && m_Grounded && m_VerticalSpeed <= 0f)
        {
            m_VerticalSpeed = jumpSpeed;
            grounded = false;
            Debug.Log(message + ": jumps at " + Format(transform.position));
        }
        m_Grounded = grounded;
        if (distance <= step)
        {
            ++m_Corner;
            Debug.Log(message + ": corner " + m_Corner + " at " + Format(transform.position));
        }
        if (++m_Step % logEvery == 0)
            Debug.Log(message + ": at " + Format(transform.position) + " flags " + flags);
    }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        string name = hit.collider.name;
        if (name == m_LastHit)
            return;
        m_LastHit = name;
        Debug.Log(message + ": hit " + name + " normal " + Format(hit.normal));
    }

    void Report()
    {
        if (m_Reported)
            return;
        m_Reported = true;
        GameObject door = GameObject.Find("Door");
        GameObject rock = GameObject.Find("Course Rock");
        GameObject lifted = GameObject.Find("Lifted Body");
        if (door != null)
            Debug.Log(message + ": the door turned " + door.transform.eulerAngles.y.ToString("F1", CultureInfo.InvariantCulture) +
                      " degrees, hinge " + (door.hingeJoint != null ? "present" : "missing"));
        if (rock != null)
            Debug.Log(message + ": the rock rests at " + Format(rock.transform.position));
        if (lifted != null)
            Debug.Log(message + ": the lifted body is at " + Format(lifted.transform.position) + ", constant force " +
                      (lifted.constantForce != null ? "present" : "missing"));
    }

    public static string Format(Vector3 v)
    {
        return "(" + v.x.ToString("F3", CultureInfo.InvariantCulture) + ", " +
               v.y.ToString("F3", CultureInfo.InvariantCulture) + ", " +
               v.z.ToString("F3", CultureInfo.InvariantCulture) + ")";
    }
}
