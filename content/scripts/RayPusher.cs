using ZentroEngine;

// Once a second casts a ray from its transform along its forward axis and pushes the body it hits
// (an impulse along the ray); logs what it hit and where. It casts `casts` times in all (0: for as
// long as it runs), so what it does to a scene does not grow with how long a run lasts.
public class RayPusher : MonoBehaviour
{
    public string message = "Ray pusher";
    public float push = 2f;
    // Seconds before the first cast.
    public float firstCast = 3f;
    public int casts = 0;

    private float m_NextCast = -1f;
    private int m_Cast;

    void Update()
    {
        if (m_NextCast < 0f)
            m_NextCast = Time.time + firstCast;
        if (Time.time < m_NextCast || (casts > 0 && m_Cast >= casts))
            return;
        ++m_Cast;
        m_NextCast = Time.time + 1f;
        Vector3 direction = transform.TransformDirection(new Vector3(0f, 0f, 1f));
        RaycastHit hit;
        if (!Physics.Raycast(new Ray(transform.position, direction), out hit, 100f))
        {
            Debug.Log(message + ": nothing hit");
            return;
        }
        Debug.Log(message + ": hit " + hit.collider.name + " at distance " +
                  hit.distance.ToString("F3", System.Globalization.CultureInfo.InvariantCulture));
        Rigidbody body = hit.collider.rigidbody;
        if (body != null)
            body.AddForce(direction * push, 1);
    }
}
