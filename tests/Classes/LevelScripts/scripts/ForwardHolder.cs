using ZentroEngine;

// Names objects that come after it in its level: a script component of its own game object and
// one of another, a native component and a game object. Each must be set by the time the level's
// scripts start, whichever was read first.
public class ForwardHolder : MonoBehaviour
{
    public ProbeWithEnable ownLaterScript;
    public ProbeWithoutEnable laterScript;
    public Transform laterTransform;
    public GameObject laterObject;

    void Start()
    {
        Trace.Line("ForwardHolder", "sees its own script " + Named(ownLaterScript) + ", script " + Named(laterScript) + ", transform " + Named(laterTransform) +
                   ", object " + Named(laterObject));
    }

    static string Named(Object named)
    {
        return named == null ? "null" : "'" + named.name + "'";
    }
}
