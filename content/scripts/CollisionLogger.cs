using ZentroEngine;

// Logs the collision and trigger messages its game object receives, with the other side's name
// and what the collision record says about this side.
public class CollisionLogger : MonoBehaviour
{
    void OnCollisionEnter(Collision collision)
    {
        Log("OnCollisionEnter", collision);
    }

    void OnCollisionStay(Collision collision)
    {
        Log("OnCollisionStay", collision);
    }

    void OnCollisionExit(Collision collision)
    {
        Log("OnCollisionExit", collision);
    }

    void OnTriggerEnter(Collider other)
    {
        Debug.Log(name + ": OnTriggerEnter " + other.name);
    }

    void OnTriggerExit(Collider other)
    {
        Debug.Log(name + ": OnTriggerExit " + other.name);
    }

    void Log(string what, Collision collision)
    {
        string normal = collision.contacts.Length > 0 ? PhysicsStage.Format(collision.contacts[0].normal) : "none";
        Debug.Log(name + ": " + what + " " + collision.gameObject.name + ", " + collision.contacts.Length +
                  " contacts, first normal " + normal);
    }
}
