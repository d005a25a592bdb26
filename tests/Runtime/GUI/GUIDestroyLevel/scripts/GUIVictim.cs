using ZentroEngine;

// A GUI script that another destroys inside its OnGUI; it must never run once destroyed.
public class GUIVictim : MonoBehaviour
{
    public int depth;

    void OnGUI()
    {
        if (this == null)
        {
            Debug.Log("GUIDestroy: a victim ran after it was destroyed");
            return;
        }
        GUI.depth = depth;
        GUI.Label(new Rect(200, 0, 100, 10), name);
    }
}
