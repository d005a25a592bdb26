using ZentroEngine;

// Hands the engine colours and rectangles that are NaN, infinite or huge, as a careless or hostile
// script may, and lets the level draw them for a few frames before it quits: the floor's material
// colour (drawn through the device's fixed-function colour), one line's colours, another line's
// points, and the second camera's pixel rectangle.
public class HostileValues : MonoBehaviour
{
    int frames;

    void Start()
    {
        Renderer floor = (Renderer)GameObject.Find("Floor").GetComponent(typeof(Renderer));
        floor.material.color = new Color(float.NaN, float.PositiveInfinity, -1e30f, float.NaN);

        LineRenderer line = (LineRenderer)GameObject.Find("Line").GetComponent(typeof(LineRenderer));
        line.SetVertexCount(2);
        line.SetPosition(0, new Vector3(-1f, 0.5f, 0f));
        line.SetPosition(1, new Vector3(1f, 0.5f, 0f));
        line.SetWidth(0.2f, 0.2f);
        line.SetColors(new Color(float.NaN, float.NaN, float.NaN, float.NaN),
                       new Color(float.NegativeInfinity, 1e30f, float.NaN, 0.5f));

        LineRenderer nanLine = (LineRenderer)GameObject.Find("NaN Line").GetComponent(typeof(LineRenderer));
        nanLine.SetVertexCount(3);
        nanLine.SetPosition(0, new Vector3(-1f, 0.5f, 1f));
        nanLine.SetPosition(1, new Vector3(float.NaN, 0.5f, 1f));
        nanLine.SetPosition(2, new Vector3(1f, float.PositiveInfinity, 1f));

        Camera second = (Camera)GameObject.Find("Second Camera").GetComponent(typeof(Camera));
        second.pixelRect = new Rect(float.NaN, 0f, 100f, float.PositiveInfinity);
        // Points through the rectangle's pixels.
        Vector3 world = second.ScreenToWorldPoint(new Vector3(10f, 10f, 1f));
        Debug.Log("HostileValues: set a NaN material colour, NaN line colours and points and a NaN pixel rectangle; " +
                  "a screen point through that rectangle: " + world);
    }

    void Update()
    {
        ++frames;
        if (frames == 4)
        {
            Debug.Log("HostileValues: drew " + frames + " frames");
            Application.Quit();
        }
    }
}
