using System.Collections.Generic;
using ZentroEngine;

// The clips a menu character plays: a one-off pose and a looping one in two sets (the variant set
// after a lost match), and a held pose.
public static class ShowcaseClips
{
    public const string OnceVariant = "pose_once_alt";
    public const string Once = "pose_once";
    public const string LoopVariant = "pose_loop_alt";
    public const string Loop = "pose_loop";
    public const string Hold = "pose_hold";
    public const float Fade = 0.15f;
    public const float LoopDuration = 5.0f;
}

// One state of a menu character's state stack. Update's result says whether the state below is
// updated in the same frame too.
public class MenuAnimState
{
    public virtual void Exit() { }
    public virtual bool Update(float deltaTime) { return false; }
    public virtual void Enter() { }
}

// The one-off pose for its clip's length, then the loop.
public class PlayOnceState : MenuAnimState
{
    public AnimatedCharacter owner;
    public float timer;
    public float duration;

    public PlayOnceState(AnimatedCharacter owner) { this.owner = owner; }

    public override void Enter()
    {
        timer = 0;
        string clip = owner.variant ? ShowcaseClips.OnceVariant : ShowcaseClips.Once;
        duration = owner.GetAnimationLength(clip);
        owner.PlayAnimation(clip, (int)WrapMode.Once, ShowcaseClips.Fade);
    }

    public override bool Update(float deltaTime)
    {
        timer += deltaTime;
        if (timer > duration)
            owner.ChangeState(owner.stateB);
        return false;
    }
}

// The looping pose for five seconds, then the one-off pose again.
public class LoopState : MenuAnimState
{
    public AnimatedCharacter owner;
    public float timer;
    public float duration;

    public LoopState(AnimatedCharacter owner) { this.owner = owner; }

    public override void Enter()
    {
        duration = ShowcaseClips.LoopDuration;
        timer = 0;
        owner.PlayAnimation(owner.variant ? ShowcaseClips.LoopVariant : ShowcaseClips.Loop, (int)WrapMode.Loop, ShowcaseClips.Fade);
    }

    public override bool Update(float deltaTime)
    {
        timer += deltaTime;
        if (timer > duration)
            owner.ChangeState(owner.stateA);
        return false;
    }
}

// The held pose, played once.
public class HoldState : MenuAnimState
{
    public AnimatedCharacter owner;

    public HoldState(AnimatedCharacter owner) { this.owner = owner; }

    public override void Enter()
    {
        owner.PlayAnimation(ShowcaseClips.Hold, (int)WrapMode.Once, ShowcaseClips.Fade);
    }
}

// Animates a character model on a menu screen through a small stack of states: the one-off pose,
// then the looping one, and again, with cross-fades between them.
public class AnimatedCharacter : MonoBehaviour
{
    public GameObject model;
    public List<MenuAnimState> stack = new List<MenuAnimState>();
    public PlayOnceState stateA;
    public LoopState stateB;
    public HoldState stateC;
    public bool variant;

    void Awake()
    {
        MakeStates();
    }

    // Also from Start: a copy made while the result screen loads has been seen to start without
    // its Awake having run.
    void MakeStates()
    {
        if (stateA != null)
            return;
        model = gameObject;
        stateA = new PlayOnceState(this);
        stateB = new LoopState(this);
        stateC = new HoldState(this);
    }

    void Start()
    {
        MakeStates();
        ChangeState(stateA);
    }

    void Update()
    {
        UpdateStates(Time.deltaTime);
    }

    AnimationState StateOf(string clip)
    {
        Animation animation = model != null ? model.animation : null;
        return animation != null ? animation[clip] : null;
    }

    public void PlayAnimation(string clip, int wrapMode, float fadeTime)
    {
        if (model == null)
            return;
        AnimationState state = StateOf(clip);
        if (state == null)
            return;
        state.wrapMode = (WrapMode)wrapMode;
        model.animation.CrossFade(clip, fadeTime);
    }

    public float GetAnimationLength(string clip)
    {
        AnimationState state = StateOf(clip);
        return state != null ? state.length : 0;
    }

    // From the top down over a copy of the stack, until a state keeps the one below from updating.
    public void UpdateStates(float deltaTime)
    {
        MenuAnimState[] states = stack.ToArray();
        for (int i = states.Length - 1; i >= 0; --i)
            if (!states[i].Update(deltaTime))
                break;
    }

    public void ChangeState(MenuAnimState state)
    {
        foreach (MenuAnimState stacked in stack)
            stacked.Exit();
        stack.Clear();
        PushState(state);
    }

    public void PushState(MenuAnimState state)
    {
        if (Contains(state))
            return;
        state.Enter();
        stack.Add(state);
    }

    public bool Contains(MenuAnimState state)
    {
        for (int i = stack.Count - 1; i >= 0; --i)
            if (ReferenceEquals(stack[i], state))
                return true;
        return false;
    }
}
