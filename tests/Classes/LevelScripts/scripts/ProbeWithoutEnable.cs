using ZentroEngine;

// Reports its script events under its label; it has no OnEnable.
public class ProbeWithoutEnable : MonoBehaviour
{
    public string label = "ProbeWithoutEnable";

    void Awake() { Trace.Line(label, "Awake"); }
    void Start() { Trace.Line(label, "Start"); }
    void OnLevelWasLoaded(int level) { Trace.Line(label, "OnLevelWasLoaded " + level); }
}
