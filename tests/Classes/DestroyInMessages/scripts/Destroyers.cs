using System;
using System.Collections;
using ZentroEngine;

// A script that destroys itself with DestroyImmediate inside one of the engine's calls: its own
// component (target 0), its game object (1) or the root of its hierarchy (2). The engine's caller
// must stop there, without touching the freed component or game object.
public class Destroyer : MonoBehaviour
{
    // The target of the next component added from code (its Awake may already destroy it).
    public static int nextTarget;
    public static int destroyed;

    public int target;

    public Destroyer() { target = nextTarget; }

    protected void DestroyNow(string message)
    {
        string what = target == 0 ? "component" : target == 1 ? "game object" : "root game object";
        Debug.Log("DestroyInMessages: " + message + " destroyed its " + what + " (" + name + ")");
        ++destroyed;
        if (target == 0)
            DestroyImmediate(this);
        else if (target == 1)
            DestroyImmediate(gameObject);
        else
            DestroyImmediate(transform.root.gameObject);
    }
}

public class DestroyInAwake : Destroyer
{
    void Awake() { DestroyNow("Awake"); }
    void OnEnable() { Debug.Log("DestroyInMessages: OnEnable ran after Awake destroyed the script"); }
    void Start() { Debug.Log("DestroyInMessages: Start ran after Awake destroyed the script"); }
}

public class DestroyInOnEnable : Destroyer
{
    void OnEnable() { DestroyNow("OnEnable"); }
    void Start() { Debug.Log("DestroyInMessages: Start ran after OnEnable destroyed the script"); }
}

public class DestroyInStart : Destroyer
{
    void Start() { DestroyNow("Start"); }
    void Update() { Debug.Log("DestroyInMessages: Update ran after Start destroyed the script"); }
}

public class DestroyInUpdate : Destroyer
{
    void Update() { DestroyNow("Update"); }
}

public class DestroyInLateUpdate : Destroyer
{
    void LateUpdate() { DestroyNow("LateUpdate"); }
}

public class DestroyInFixedUpdate : Destroyer
{
    void FixedUpdate() { DestroyNow("FixedUpdate"); }
}

public class DestroyInUpdateThenThrow : Destroyer
{
    void Update()
    {
        DestroyNow("Update then throw");
        throw new InvalidOperationException("thrown after the script destroyed itself");
    }
}

public class DestroyInCoroutine : Destroyer
{
    IEnumerator Start()
    {
        yield return null;
        DestroyNow("a coroutine step");
        yield return null;
        Debug.Log("DestroyInMessages: the coroutine went on after it destroyed its script");
    }
}

// A receiver of the "Hit" message sent by name; a coroutine it returns is never started.
public class DestroyInMessage : Destroyer
{
    IEnumerator Hit()
    {
        DestroyNow("Hit");
        yield return null;
        Debug.Log("DestroyInMessages: a destroyed receiver's coroutine ran");
    }
}

public class DestroyInGUI : Destroyer
{
    void OnGUI() { DestroyNow("OnGUI"); }
}

public class DestroyInRenderImage : Destroyer
{
    void OnRenderImage(RenderTexture source, RenderTexture destination) { DestroyNow("OnRenderImage"); }
}

public class DestroyInAnimationEvent : Destroyer
{
    // The event parameter makes the engine hand the handler a wrapper of the clip's event record.
    void Beat(AnimationEvent beat) { DestroyNow(beat != null ? "the animation event Beat" : "a Beat without its event"); }
}

// Hears "Hit" and the clip's "Beat" beside a destroyer, and says so.
public class HearsMessage : MonoBehaviour
{
    void Hit() { Debug.Log("DestroyInMessages: " + name + " heard Hit"); }
    void Beat() { Debug.Log("DestroyInMessages: " + name + " heard Beat"); }
}
