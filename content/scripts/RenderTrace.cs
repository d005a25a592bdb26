using ZentroEngine;

// Logs the rendering messages its game object receives, one line each with the frame count, so that
// a run of the player shows their order. On a camera's game object it sees the camera's messages; on
// a renderer's, the visibility messages; both get OnRenderObject after every camera. With hideAtFrame
// above 0 it moves its object 100 units along x in that frame's Update, out of every camera's view.
public class RenderTrace : MonoBehaviour
{
    public string message = "Render trace";
    public int hideAtFrame = 0;

    void Update()
    {
        if (hideAtFrame > 0 && Time.frameCount == hideAtFrame)
        {
            transform.position = transform.position + new Vector3(100f, 0f, 0f);
            Log("hidden");
        }
    }

    void OnPreCull() { Log("OnPreCull"); }
    void OnBecameVisible() { Log("OnBecameVisible"); }
    void OnWillRenderObject() { Log("OnWillRenderObject"); }
    void OnPreRender() { Log("OnPreRender"); }
    void OnPostRender() { Log("OnPostRender"); }
    void OnRenderObject() { Log("OnRenderObject"); }
    void OnBecameInvisible() { Log("OnBecameInvisible"); }

    void Log(string what)
    {
        Debug.Log(message + ": frame " + Time.frameCount + " " + what);
    }
}
