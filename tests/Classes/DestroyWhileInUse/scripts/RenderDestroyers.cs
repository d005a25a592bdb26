using ZentroEngine;

// A camera that destroys its Camera component (target 0) or its game object (1) in one of its
// own messages: OnPreCull (when 0), OnPreRender (1), OnPostRender (2) or OnRenderImage (3).
public class CameraDestroyer : MonoBehaviour
{
    static readonly string[] messages = { "OnPreCull", "OnPreRender", "OnPostRender", "OnRenderImage" };
    public int when;
    public int target;
    bool done;

    protected void Act(int message)
    {
        if (done || message != when)
            return;
        done = true;
        Camera camera = (Camera)GetComponent(typeof(Camera));
        Object destroyed = target == 0 ? (Object)camera : gameObject;
        Cases.Done(messages[when] + " destroyed its " + (target == 0 ? "camera" : "camera's game object"), name, destroyed);
        DestroyImmediate(destroyed);
    }

    void OnPreCull() { Act(0); }
    void OnPreRender() { Act(1); }
    void OnPostRender() { Act(2); }
}

public class CameraDestroyerInRenderImage : CameraDestroyer
{
    void OnRenderImage(RenderTexture source, RenderTexture destination) { Act(3); }
}

// A renderer whose first OnWillRenderObject, in the render of the camera of the lowest depth,
// destroys that camera's game object.
public class WillRenderCameraKiller : MonoBehaviour
{
    bool done;
    void OnWillRenderObject()
    {
        if (done)
            return;
        done = true;
        GameObject camera = GameObject.Find("WillRender Camera");
        Cases.Done("OnWillRenderObject destroyed the rendering camera's game object", name, camera);
        DestroyImmediate(camera);
    }
}

// A renderer that, in OnWillRenderObject (when 0), OnBecameVisible (1) or OnBecameInvisible (2),
// destroys its own renderer (target 0), its own game object (1), another's game object (2) or
// another's renderer (3).
public class RendererDestroyer : MonoBehaviour
{
    public static int invisibleA;
    public int when;
    public int target;
    public string other;
    bool done;

    void Act(int message, string what)
    {
        if (done || message != when)
            return;
        done = true;
        GameObject victim = target < 2 ? gameObject : GameObject.Find(other);
        Object destroyed = target == 0 || target == 3 ? (Object)victim.GetComponent(typeof(Renderer)) : victim;
        string whose = target < 2 ? "its own" : "another's";
        Cases.Done(what + " destroyed " + whose + (target == 0 || target == 3 ? " renderer" : " game object"), name, destroyed);
        DestroyImmediate(destroyed);
    }

    void OnWillRenderObject() { Act(0, "OnWillRenderObject"); }
    void OnBecameVisible()
    {
        if (when == 2)
            Conductor.invisibleCaseSeen = true;
        Act(1, "OnBecameVisible");
    }
    void OnBecameInvisible()
    {
        if (when == 2)
            ++invisibleA;
        Act(2, "OnBecameInvisible");
    }
}

// Counts the became-invisible messages of a renderer beside the one destroyed in OnBecameInvisible.
public class VisibilityCounter : MonoBehaviour
{
    public static int invisibleC;
    void OnBecameInvisible()
    {
        if (name == "Invisible C")
            ++invisibleC;
    }
}

// On the main camera: in three OnPreRender calls, one per frame, destroys a visible renderer's
// game object, another's renderer alone and a third's own material.
public class PreRenderDestroyer : MonoBehaviour
{
    int step;
    void OnPreRender()
    {
        ++step;
        if (step == 1)
        {
            GameObject victim = GameObject.Find("PreRender Victim");
            Cases.Done("OnPreRender destroyed a visible game object", victim.name, victim);
            DestroyImmediate(victim);
        }
        else if (step == 2)
        {
            Component renderer = GameObject.Find("PreRender Renderer Victim").GetComponent(typeof(Renderer));
            Cases.Done("OnPreRender destroyed a visible renderer", renderer.name, renderer);
            DestroyImmediate(renderer);
        }
        else if (step == 3)
        {
            Material material = ((Renderer)GameObject.Find("Material Victim").GetComponent(typeof(Renderer))).material;
            Cases.Done("OnPreRender destroyed a visible renderer's material", "Material Victim", material);
            DestroyImmediate(material);
        }
    }
}

// Destroys its renderer's own material in its first OnWillRenderObject.
public class MaterialDestroyer : MonoBehaviour
{
    bool done;
    void OnWillRenderObject()
    {
        if (done)
            return;
        done = true;
        Material material = ((Renderer)GetComponent(typeof(Renderer))).material;
        Cases.Done("OnWillRenderObject destroyed its renderer's material", name, material);
        DestroyImmediate(material);
    }
}

// An image filter that runs between the opaque and the transparent queues: its first call destroys
// a transparent renderer's game object and another transparent renderer's own material, both drawn
// by this camera after it.
public class OpaqueFilterDestroyer : MonoBehaviour
{
    bool done;

    [ImageEffectOpaque]
    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        if (done)
            return;
        done = true;
        GameObject victim = GameObject.Find("Glass Victim");
        Cases.Done("an opaque image filter destroyed a transparent renderer's game object", victim.name, victim);
        DestroyImmediate(victim);
        Material material = ((Renderer)GameObject.Find("Glass Material Victim").GetComponent(typeof(Renderer))).material;
        Cases.Done("an opaque image filter destroyed a transparent renderer's material", "Glass Material Victim", material);
        DestroyImmediate(material);
    }
}
