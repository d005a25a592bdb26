using System.Collections.Generic;
using ZentroEngine;

// The cases of the level: each script destroys something the engine is using (a camera while it
// renders, a renderer while it is culled or drawn, a material, an animation state or clip while
// its event runs, an audio source or clip) and reports here; the conductor quits once every case
// has run, checking that what each one destroyed is gone and that the main camera drew every frame.
public static class Cases
{
    public const int kExpected = 29;
    public static int done;
    static readonly List<Object> gone = new List<Object>();
    static readonly List<string> goneNames = new List<string>();

    // One case ran; what it destroyed (null: nothing to look for) must be gone at the end.
    public static void Done(string what, string name, Object destroyed)
    {
        Debug.Log("DestroyWhileInUse: " + what + " (" + name + ")");
        ++done;
        if (destroyed != null)
        {
            gone.Add(destroyed);
            goneNames.Add(name);
        }
    }

    public static int Alive()
    {
        int alive = 0;
        for (int i = 0; i < gone.Count; ++i)
            if (gone[i] != null)
            {
                Debug.Log("DestroyWhileInUse: still alive: " + goneNames[i]);
                ++alive;
            }
        return alive;
    }
}

public class Conductor : MonoBehaviour
{
    // Set when the renderer that destroys another in OnBecameInvisible was first seen.
    public static bool invisibleCaseSeen;
    int frames;
    // The main camera's frame count at the last Update, and the frames between two Updates in
    // which it drew nothing.
    int drawnBefore;
    int missed;
    bool movedAway;

    void Update()
    {
        if (frames > 0 && FrameCounter.drawn == drawnBefore)
            ++missed;
        drawnBefore = FrameCounter.drawn;
        ++frames;
        // Once seen, the three renderers of the became-invisible case leave every camera's view.
        if (invisibleCaseSeen && !movedAway)
        {
            movedAway = true;
            foreach (string name in new string[] { "Invisible A", "Invisible B", "Invisible C" })
                GameObject.Find(name).transform.position = new Vector3(1000f, 0f, 0f);
        }
        // The frame bound only ends a run that went wrong.
        if (Cases.done < Cases.kExpected && frames < 600)
            return;
        int alive = Cases.Alive();
        Debug.Log("DestroyWhileInUse: " + Cases.done + " of " + Cases.kExpected + " cases ran, " + alive +
                  " destroyed objects left alive, after " + frames + " frames");
        Debug.Log("DestroyWhileInUse: became invisible: Invisible A " + RendererDestroyer.invisibleA + ", Invisible C " +
                  VisibilityCounter.invisibleC);
        Debug.Log("DestroyWhileInUse: the main camera missed " + missed + " of " + (frames - 1) + " frames");
        Application.Quit();
        enabled = false;
    }
}

// Counts the main camera's frames.
public class FrameCounter : MonoBehaviour
{
    public static int drawn;
    void OnPostRender() { ++drawn; }
}
