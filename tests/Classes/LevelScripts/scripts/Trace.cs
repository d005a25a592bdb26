using ZentroEngine;

// One log line per event, "[level-scripts] frame F level L: WHO WHAT", so that a run of the player
// can be checked from its log.
public static class Trace
{
    public static void Line(string who, string what)
    {
        Debug.Log("[level-scripts] frame " + Time.frameCount + " level " + Application.loadedLevel + ": " + who + " " +
                  what);
    }
}
