using System.Collections.Generic;
using ZentroEngine;

// A control that gives one clip quad to every sprite and dynamic mesh below it (inactive ones
// included), so that a scrolling area clips all of its content.
public class QUITargetControl : QUIControl
{
    public QUIQuad clipQuad;

    void Start()
    {
        Setup();
    }

    public void Setup()
    {
        if (clipQuad != null)
            ApplyClip(clipQuad);
    }

    public void SetTarget(QUIQuad quad)
    {
        clipQuad = quad;
        ApplyClip(quad);
    }

    public void ApplyClip(QUIQuad quad)
    {
        bool clip = quad != null;
        foreach (QUISprite sprite in GetComponentsInChildren<QUISprite>(true))
        {
            sprite.alwaysRebuild = clip;
            sprite.clipObject = clip ? quad.gameObject : null;
        }
        foreach (QUIDynamicMesh mesh in GetComponentsInChildren<QUIDynamicMesh>(true))
        {
            mesh.clipMode = clip ? 1 : 0;
            mesh.clipQuad = clip ? quad : null;
        }
    }
}

// The base of components that measure real time per frame, unaffected by the time scale.
public class QUIRealTimeBehaviour : MonoBehaviour
{
    public float lastRealTime;
    public float realDelta;

    public float RealDelta
    {
        get { return realDelta; }
    }

    public float UpdateRealTimeDelta()
    {
        float now = Time.realtimeSinceStartup;
        realDelta = Mathf.Max(0, now - lastRealTime);
        lastRealTime = now;
        return realDelta;
    }

    public void ResetRealTime()
    {
        lastRealTime = Time.realtimeSinceStartup;
    }

    // Both run before the first frame, so the first delta of an enabled component is one frame's.
    protected virtual void Awake()
    {
        ResetRealTime();
    }

    protected virtual void OnEnable()
    {
        ResetRealTime();
    }
}

// Plays the clips of an Animation component forward or backward on real time, so that interface
// animations run while the game's time stands still; reports a play's end by a message to its own
// object and can deactivate the object then.
public class QUIAnimationPlayer : QUIRealTimeBehaviour
{
    public const int Backward = -1, Toggle = 0, Forward = 1;
    public const int ActivateInactive = 1;

    public string finishedMessage;
    public new Animation animation;
    public int playDirection;
    public int disableCondition;
    public bool notifyPending;
    // The clip name of the last play, empty for all states: only those states are advanced.
    string playedClip = "";

    public static QUIAnimationPlayer Play(Animation anim, string clip, int direction, int enableCondition,
                                          int disableCondition)
    {
        GameObject target = anim.gameObject;
        if (!target.active)
        {
            if (enableCondition != ActivateInactive)
                return null;
            target.SetActiveRecursively(true);
        }
        QUIAnimationPlayer player = target.GetComponent<QUIAnimationPlayer>();
        if (player == null)
            player = target.AddComponent<QUIAnimationPlayer>();
        else
            player.enabled = true;
        player.animation = anim;
        player.disableCondition = disableCondition;
        player.PlayClip(clip, direction);
        return player;
    }

    public static QUIAnimationPlayer Play(Animation anim, string clip, int direction)
    {
        return Play(anim, clip, direction, 0, 0);
    }

    public static QUIAnimationPlayer Play(Animation anim, int direction)
    {
        return Play(anim, null, direction, 0, 0);
    }

    bool Played(AnimationState state)
    {
        return playedClip.Length == 0 || state.name == playedClip;
    }

    public void PlayClip(string clip, int direction)
    {
        if (animation == null)
            return;
        animation.enabled = false;
        if (direction == Toggle)
            direction = playDirection == Forward ? Backward : Forward;
        if (string.IsNullOrEmpty(clip))
        {
            if (!animation.isPlaying)
                animation.Play();
        }
        else if (!animation.IsPlaying(clip))
            animation.Play(clip);
        playedClip = clip == null ? "" : clip;
        foreach (AnimationState state in animation)
        {
            if (!Played(state))
                continue;
            state.speed = Mathf.Abs(state.speed) * direction;
            if (direction == Backward && state.time == 0)
                state.time = state.length;
            else if (direction == Forward && state.time == state.length)
                state.time = 0;
        }
        playDirection = direction;
        notifyPending = true;
    }

    public void Rewind()
    {
        if (animation == null)
            return;
        foreach (AnimationState state in animation)
        {
            if (playDirection == Backward)
                state.time = state.length;
            else if (playDirection == Forward)
                state.time = 0;
        }
    }

    void Update()
    {
        Refresh();
    }

    public void Refresh()
    {
        float dt = UpdateRealTimeDelta();
        if (animation == null)
        {
            enabled = false;
            return;
        }
        bool running = false;
        foreach (AnimationState state in animation)
        {
            if (!Played(state))
                continue;
            float move = state.speed * dt;
            state.time += move;
            if (move < 0)
            {
                if (state.time > 0)
                    running = true;
                else
                    state.time = 0;
            }
            else if (state.time < state.length)
                running = true;
            else
                state.time = state.length;
        }
        animation.enabled = true;
        animation.Sample();
        animation.enabled = false;
        if (running)
            return;
        if (notifyPending)
        {
            notifyPending = false;
            if (!string.IsNullOrEmpty(finishedMessage))
                SendMessage(finishedMessage, QUIConstants.DontRequireReceiver);
            if (disableCondition != 0 && disableCondition == playDirection)
                gameObject.SetActiveRecursively(false);
        }
        enabled = false;
    }
}

// Places the children of its object on a grid of equal cells, row by row (arrangement 0) or
// column by column.
public class QUIGridLayout : MonoBehaviour
{
    public int arrangement;
    public int maxPerLine;
    public float cellWidth = 200;
    public float cellHeight = 200;
    public bool repositionNow;
    public bool sortByName;
    public bool hideInactive = true;

    void Start()
    {
        Setup();
    }

    public void Setup()
    {
        Reposition();
    }

    void Update()
    {
        Refresh();
    }

    public void Refresh()
    {
        if (!repositionNow)
            return;
        repositionNow = false;
        Reposition();
    }

    public static int CompareByName(Transform a, Transform b)
    {
        return string.Compare(a.name, b.name);
    }

    public void Reposition()
    {
        int x = 0, y = 0;
        Transform own = transform;
        List<Transform> children = new List<Transform>();
        for (int i = 0; i < own.childCount; ++i)
            children.Add(own.GetChild(i));
        if (sortByName)
            children.Sort(CompareByName);
        foreach (Transform child in children)
        {
            if (!child.gameObject.active && hideInactive)
                continue;
            child.localPosition = arrangement == 0 ? new Vector3(cellWidth * x, -cellHeight * y, 0)
                                                   : new Vector3(cellWidth * y, -cellHeight * x, 0);
            ++x;
            if (maxPerLine > 0 && x >= maxPerLine)
            {
                x = 0;
                ++y;
            }
        }
    }
}

// Plays one clip on its object through the kit's real-time player, again each time it ends when
// looping.
public class QUIClipPlayer : MonoBehaviour
{
    public AnimationClip clip;
    public QUIAnimationPlayer player;
    public bool loop;
    public int direction = 1;
    public bool clipEnded;

    public void Play()
    {
        if (clip == null)
            return;
        Animation anim = GetComponent<Animation>();
        if (anim == null)
            return;
        string clipName = clip.name;
        AnimationClip held = anim.GetClip(clipName);
        if (held == null || held != clip)
            anim.AddClip(clip, clipName);
        clipEnded = false;
        player = QUIAnimationPlayer.Play(anim, clipName, direction, 0, 0);
    }

    void Start()
    {
        Play();
        if (player != null)
            player.finishedMessage = "OnClipEnded";
    }

    public void OnClipEnded()
    {
        clipEnded = true;
    }

    void Update()
    {
        if (loop && clipEnded && player != null)
        {
            player.Rewind();
            Play();
        }
    }
}
