using ZentroEngine;

// Reports its script events under its label.
public class ProbeWithEnable : MonoBehaviour
{
    public string label = "ProbeWithEnable";

    void Awake() { Trace.Line(label, "Awake"); }
    void OnEnable() { Trace.Line(label, "OnEnable"); }
    void Start() { Trace.Line(label, "Start"); }
    void OnLevelWasLoaded(int level) { Trace.Line(label, "OnLevelWasLoaded " + level); }
}
