using ZentroEngine;

// The basic controls on the built-in skin: a box, a label, a button, a toggle, a texture blended and
// one not, a label too narrow for its text, and two-line labels centred and right-aligned, on the
// right half of the screen; presses and toggles are logged.
public class GUIControls : MonoBehaviour
{
    public Texture2D picture;
    private bool toggled;

    private void OnGUI()
    {
        GUI.Box(new Rect(180, 10, 130, 60), "Box");
        GUI.Label(new Rect(180, 75, 130, 25), "Label");
        if (GUI.Button(new Rect(180, 100, 130, 40), "Press"))
            Debug.Log("[gui] button clicked");
        bool now = GUI.Toggle(new Rect(180, 150, 130, 30), toggled, "Toggle");
        if (now != toggled)
            Debug.Log("[gui] toggle " + now);
        toggled = now;
        GUI.DrawTexture(new Rect(180, 190, 64, 64), picture);
        // Without blending: the blit material.
        GUI.DrawTexture(new Rect(260, 190, 40, 40), picture, ScaleMode.StretchToFill, false);
        // Text wider than its label is cut at the label's content rectangle.
        GUI.Label(new Rect(180, 262, 40, 24), "Clipped text runs on");
        // Each line of a multi-line text takes the style's alignment.
        GUIStyle centred = new GUIStyle(GUI.skin.label);
        centred.alignment = TextAnchor.UpperCenter;
        GUI.Label(new Rect(180, 300, 130, 60), "A wide first line\nab", centred);
        GUIStyle right = new GUIStyle(GUI.skin.label);
        right.alignment = TextAnchor.UpperRight;
        GUI.Label(new Rect(180, 370, 130, 60), "A wide first line\nab", right);
    }
}
