using ZentroEngine;

// Once a second casts a ray from its transform along its forward axis and pushes the body it hits
// (an impulse along the ray); logs what it hit and where.
public class RayPusher : MonoBehaviour
{
    public string message = "Ray pusher";
    public float push = 2f;
    // Seconds before the first cast.
    public float firstCast = 3f;

    private float m_NextCast = -1f;

    void Update()
    {
        if (m_NextCast < 0f)
            m_NextCast = Time.time + firstCast;
        if (Time.time < m_NextCast)
            return;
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
