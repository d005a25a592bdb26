using ZentroEngine;

// Holds a text asset that only the first level references, and reads it (which gives the asset its
// managed wrapper); once the level is gone nothing needs the asset any more.
public class NoteHolder : MonoBehaviour
{
    public TextAsset note;

    void Start() { Trace.Line("NoteHolder", "reads \"" + note.text + "\""); }
}
