using ZentroEngine;

// Sets its GUI depth and logs the pointer events it gets and the tenth frame's repaint.
public class DepthProbe : MonoBehaviour
{
    public int depthValue;
    public string probeName = "";

    private void OnGUI()
    {
        GUI.depth = depthValue;
        EventType type = Event.current.type;
        Vector2 at = Event.current.mousePosition;
        if (type == EventType.MouseDown || type == EventType.MouseUp || type == EventType.MouseDrag || type == EventType.MouseMove)
            Debug.Log("[gui-depth] " + Time.frameCount + " " + type + " " + probeName + " at " + at.x + "," + at.y);
        else if (type == EventType.Repaint && Time.frameCount == 10)
            Debug.Log("[gui-depth] " + Time.frameCount + " Repaint " + probeName + " at " + at.x + "," + at.y);
    }
}
