using ZentroEngine;

// The clip's event handler adds the clip again under its own name, which replaces the state that
// is firing the event.
public class EventReplacesState : MonoBehaviour
{
    bool done;
    void Beat()
    {
        if (done)
            return;
        done = true;
        Animation animation = (Animation)GetComponent(typeof(Animation));
        AnimationClip clip = animation["Beat Replace"].clip;
        animation.AddClip(clip, "Beat Replace");
        Cases.Done("the animation event replaced its own state", name, null);
    }
}

// The handler adds events to its own clip (its event list moves); a second behaviour hears the
// same event after it.
public class EventGrowsClip : MonoBehaviour
{
    bool done;
    void Beat(AnimationEvent beat)
    {
        if (done)
            return;
        done = true;
        AnimationClip clip = ((Animation)GetComponent(typeof(Animation)))["Beat Grow"].clip;
        for (int i = 0; i < 40; ++i)
        {
            AnimationEvent later = new AnimationEvent();
            later.time = 0.5f;
            later.functionName = "Later";
            clip.AddEvent(later);
        }
        Cases.Done("the animation event " + (beat != null ? "Beat" : "without its event") + " added 40 events to its clip",
                   name, null);
    }
}

// The handler destroys its own clip; a second behaviour hears the same event after it.
public class EventDestroysClip : MonoBehaviour
{
    bool done;
    void Beat()
    {
        if (done)
            return;
        done = true;
        AnimationClip clip = ((Animation)GetComponent(typeof(Animation)))["Beat Doomed"].clip;
        Cases.Done("the animation event destroyed its clip", name, clip);
        DestroyImmediate(clip, true);
    }
}

// Takes the event as its argument, which the engine builds from the event record after the first
// handler changed or destroyed the clip.
public class HearsBeat : MonoBehaviour
{
    void Beat(AnimationEvent beat) { Debug.Log("DestroyWhileInUse: " + name + " heard Beat" + (beat != null ? " with its event" : "")); }
}

// NaN and infinite values handed to a playing state: refused, the state plays on.
public class NonFiniteState : MonoBehaviour
{
    bool done;
    void Update()
    {
        if (done)
            return;
        done = true;
        AnimationState state = ((Animation)GetComponent(typeof(Animation)))["Beat"];
        state.speed = float.NaN;
        state.time = float.PositiveInfinity;
        Cases.Done("a state refused speed NaN and time +inf: speed " + state.speed + ", time " + state.time, name, null);
    }
}
