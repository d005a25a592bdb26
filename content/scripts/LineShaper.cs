using ZentroEngine;

// Gives the sample line its points and width from C#: the level stores only its first point, so
// the line the features camera shows exists only if these calls reach the line renderer.
public class LineShaper : MonoBehaviour
{
    public Vector3 from = new Vector3(-99f, 3f, 0f);
    public Vector3 to = new Vector3(-95f, 3f, 0f);
    public float width = 0.6f;

    void Start()
    {
        LineRenderer line = (LineRenderer)GetComponent(typeof(LineRenderer));
        line.SetVertexCount(2);
        line.SetPosition(0, from);
        line.SetPosition(1, to);
        line.SetWidth(width, width);
        line.SetColors(Color.white, Color.white);
        Debug.Log("The line shaper: 2 points from " + from + " to " + to + ", width " + width);
    }
}
