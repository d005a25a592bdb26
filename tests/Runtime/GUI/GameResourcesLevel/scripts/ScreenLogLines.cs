using ZentroEngine;

// Prints three lines to the game's screen log and measures a label on the skin the GUI has; logs the
// size and quits after the 30th repaint.
public class ScreenLogLines : MonoBehaviour
{
    private int repaints;

    private void Start()
    {
        for (int i = 1; i <= 3; ++i)
            ScreenLogger.Print("screen log line " + i);
    }

    private void OnGUI()
    {
        if (Event.current.type != EventType.Repaint || ++repaints != 30)
            return;
        Vector2 size = GUI.skin.label.CalcSize(new GUIContent("Measured"));
        Debug.Log("[gui-resources] label size " + size.x + " x " + size.y + " after " + repaints + " repaints");
        Application.Quit();
    }
}
