using ZentroEngine;

// A waypoint of a PathGraph, on a child of the graph's object; links are made both ways when the
// graph is built.
public class PathNode : MonoBehaviour
{
    public PathNode[] links;
    public int nodeIndex;
    public float radius = 0.5f;

    void DrawNode(Color colour)
    {
        Gizmos.color = colour;
        Gizmos.DrawSphere(transform.position, radius);
        if (links == null)
            return;
        Gizmos.color = Color.white;
        foreach (PathNode link in links)
            if (link != null)
                Gizmos.DrawLine(transform.position, link.transform.position);
    }

    void OnDrawGizmos()
    {
        DrawNode(Color.green);
    }

    void OnDrawGizmosSelected()
    {
        DrawNode(Color.blue);
    }
}
