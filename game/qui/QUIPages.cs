using System.Collections.Generic;
using ZentroEngine;

public delegate void QUIPageCallback(QUIPage page);
public delegate void QUIPageFrameCallback(QUIPageFrame frame);

// One page of a page frame: a rectangle control whose Animation holds its four clips, in the order
// of AnimationFlag, each marked at its start and its end by animation events.
public class QUIPage : QUIRectControl
{
    public enum AnimationFlag
    {
        InForward = 0,
        OutForward = 1,
        InBackward = 2,
        OutBackward = 3,
    }

    public const string EndedMethod = "OnAnimationEnded";
    public const string StartedMethod = "OnAnimationStarted";

    // The clips that already carry the two events: pages made from one prefab share their clips,
    // which would otherwise report each start and end once per page. Kept by clip object, not by
    // instance id: a clip unloaded with its level and loaded again later comes back under the same
    // id but as a new object without the events, and must be marked again.
    static readonly HashSet<AnimationClip> markedClips = new HashSet<AnimationClip>(new QUIReferenceComparer<AnimationClip>());

    Animation pageAnimation;
    Dictionary<AnimationFlag, string> clipNames;
    QUIPageCallback animationEnded;
    QUIPageCallback animationStarted;
    bool reportedIncomplete;

    public Animation GetAnimation()
    {
        if (pageAnimation == null)
            pageAnimation = GetComponent<Animation>();
        return pageAnimation;
    }

    public string GetClipName(AnimationFlag flag)
    {
        if (clipNames == null)
        {
            clipNames = new Dictionary<AnimationFlag, string>();
            if (GetAnimation() != null)
            {
                System.Collections.IEnumerator states = GetAnimation().GetEnumerator();
                states.Reset();
                for (int i = 0; i < 4 && states.MoveNext(); ++i)
                    clipNames[(AnimationFlag)i] = ((AnimationState)states.Current).name;
            }
        }
        string clipName;
        return clipNames.TryGetValue(flag, out clipName) ? clipName : null;
    }

    public AnimationState GetState(AnimationFlag flag)
    {
        string clipName = GetClipName(flag);
        return clipName == null ? null : GetAnimation()[clipName];
    }

    // The state a turn plays or samples. A page without an Animation, or with fewer than its four
    // states, cannot turn: the first time it is asked the page says so, naming itself, and gives
    // null, so that the frame leaves it where it is.
    public AnimationState GetTurningState(AnimationFlag flag)
    {
        AnimationState state = GetState(flag);
        if (state != null && state.clip != null)
            return state;
        if (!reportedIncomplete)
        {
            reportedIncomplete = true;
            Debug.LogError(GetAnimation() == null
                ? "The page " + name + " has no Animation, so it cannot turn"
                : "The page " + name + " has " + clipNames.Count + " of the four animation states (in forward, " +
                  "out forward, in backward, out backward) with clips, so it cannot turn");
        }
        return null;
    }

    public void AddListener(QUIPageCallback callback, bool started)
    {
        if (started)
            animationStarted += callback;
        else
            animationEnded += callback;
    }

    public void RemoveListener(QUIPageCallback callback, bool started)
    {
        if (started)
            animationStarted -= callback;
        else
            animationEnded -= callback;
    }

    public void OnAnimationEnded()
    {
        if (animationEnded != null)
            animationEnded(this);
    }

    public void OnAnimationStarted()
    {
        if (animationStarted != null)
            animationStarted(this);
    }

    void Start()
    {
        SetupAnimationEvents();
    }

    public void SetupAnimationEvents()
    {
        markedClips.RemoveWhere(delegate(AnimationClip clip) { return clip == null; });
        for (int flag = 0; flag < 4; ++flag)
        {
            AnimationState state = GetState((AnimationFlag)flag);
            AnimationClip clip = state == null ? null : state.clip;
            if (clip == null || !markedClips.Add(clip))
                continue;
            AddEvent(clip, clip.length, EndedMethod);
            AddEvent(clip, 0, StartedMethod);
        }
        QUIAnimationPlayer player = GetComponent<QUIAnimationPlayer>();
        if (player == null)
            player = gameObject.AddComponent<QUIAnimationPlayer>();
        player.finishedMessage = EndedMethod;
    }

    static void AddEvent(AnimationClip clip, float time, string method)
    {
        AnimationEvent marker = new AnimationEvent();
        marker.functionName = method;
        marker.time = time;
        clip.AddEvent(marker);
    }
}

// Equality by reference: the engine's objects compare by instance id, which a reloaded asset shares
// with the one it replaces.
public class QUIReferenceComparer<T> : IEqualityComparer<T> where T : class
{
    public bool Equals(T a, T b)
    {
        return ReferenceEquals(a, b);
    }

    public int GetHashCode(T value)
    {
        return System.Runtime.CompilerServices.RuntimeHelpers.GetHashCode(value);
    }
}

// A swipe recogniser for a page frame: a progress from 0 to 1 and whether the finger is up. The
// screens supply the concrete gestures.
public abstract class QUIGesture : MonoBehaviour
{
    public float progress;
    public bool isFinished = true;
    public bool isIdle = true;

    public abstract bool HandleInput(QUIInput input);

    public virtual void ResetProgress()
    {
        progress = 0;
    }

    public float GetProgress() { return progress; }
    public bool IsFinished() { return isFinished; }
    public bool IsIdle() { return isIdle; }
}

// Shows one page of a row of pages and turns to the next or the previous by swipes, moving the
// pages only by their clips: sampled while the finger drags, played to the end or back on release.
public class QUIPageFrame : QUIRectControl
{
    public QUIGesture nextGesture;
    public QUIGesture previousGesture;
    public QUIPage[] initialPages;
    public List<QUIPage> pages = new List<QUIPage>();
    QUIPageFrameCallback pagesChanged;
    public float turnThreshold = 0.5f;
    public Vector3 pagePosition = new Vector3(0, 0, 0);
    public bool usePlayer;
    public int forwardCount;
    public int backwardCount;
    public int currentIndex;
    public int userValue;

    public int CurrentIndex { get { return currentIndex; } set { currentIndex = value; } }
    public int PageCount { get { return pages.Count; } }
    public bool IsAnimating { get { return forwardCount > 0 || backwardCount > 0; } }
    public int UserValue { get { return userValue; } set { userValue = value; } }

    public void AddPagesChangedListener(QUIPageFrameCallback callback)
    {
        pagesChanged += callback;
    }

    public void RemovePagesChangedListener(QUIPageFrameCallback callback)
    {
        pagesChanged -= callback;
    }

    void RaisePagesChanged()
    {
        if (pagesChanged != null)
            pagesChanged(this);
    }

    void AttachPage(QUIPage page)
    {
        page.transform.position = pagePosition;
        page.AddListener(OnPageAnimationEnded, false);
        page.AddListener(OnPageAnimationStarted, true);
    }

    public void AddPage(QUIPage page)
    {
        pages.Add(page);
        AttachPage(page);
        RaisePagesChanged();
    }

    public void AddPages(IEnumerable<QUIPage> added)
    {
        foreach (QUIPage page in added)
        {
            pages.Add(page);
            AttachPage(page);
        }
        RaisePagesChanged();
    }

    public void InsertPage(int index, QUIPage page)
    {
        pages.Insert(index, page);
        AttachPage(page);
        RaisePagesChanged();
    }

    public void InsertPages(int index, IEnumerable<QUIPage> added)
    {
        List<QUIPage> list = new List<QUIPage>(added);
        pages.InsertRange(index, list);
        foreach (QUIPage page in list)
            AttachPage(page);
        RaisePagesChanged();
    }

    // The same page stays current when an earlier one goes; removing the current last page makes
    // the one before it current.
    public void RemovePageAt(int index, bool destroy)
    {
        if (index < 0 || index >= pages.Count)
            return;
        QUIPage page = pages[index];
        pages.RemoveAt(index);
        if (page != null)
        {
            page.RemoveListener(OnPageAnimationEnded, false);
            page.RemoveListener(OnPageAnimationStarted, true);
            if (destroy)
                Object.Destroy(page.gameObject);
        }
        if (index < currentIndex || currentIndex >= pages.Count)
            --currentIndex;
        RaisePagesChanged();
    }

    public void RemovePage(QUIPage page, bool destroy)
    {
        int index = -1;
        for (int i = 0; i < pages.Count; ++i)
        {
            if (pages[i] == page)
            {
                index = i;
                break;
            }
        }
        RemovePageAt(index, destroy);
    }

    QUIPage PageAt(int index)
    {
        return index >= 0 && index < pages.Count ? pages[index] : null;
    }

    public void PlayPageClip(int index, QUIPage.AnimationFlag flag)
    {
        QUIPage page = PageAt(index);
        if (page == null)
            return;
        AnimationState state = page.GetTurningState(flag);
        if (state == null)
            return;
        state.speed = Mathf.Abs(state.speed);
        string clipName = page.GetClipName(flag);
        if (usePlayer)
            QUIAnimationPlayer.Play(page.GetAnimation(), clipName, QUIAnimationPlayer.Forward, 0, 0);
        else
            page.GetAnimation().Play(clipName);
        ++forwardCount;
    }

    public void PlayPageClipReversed(int index, QUIPage.AnimationFlag flag)
    {
        QUIPage page = PageAt(index);
        if (page == null)
            return;
        AnimationState state = page.GetTurningState(flag);
        if (state == null)
            return;
        state.speed = -Mathf.Abs(state.speed);
        string clipName = page.GetClipName(flag);
        if (usePlayer)
        {
            QUIAnimationPlayer.Play(page.GetAnimation(), clipName, QUIAnimationPlayer.Backward, 0, 0);
            ++forwardCount;
        }
        else
        {
            page.GetAnimation().Play(clipName);
            ++backwardCount;
        }
    }

    public void SamplePageClip(int index, QUIPage.AnimationFlag flag, float progress, bool sample)
    {
        QUIPage page = PageAt(index);
        if (page == null || progress < -1 || progress > 1)
            return;
        AnimationState state = page.GetTurningState(flag);
        if (state == null)
            return;
        if (progress < 0)
            state.speed = -Mathf.Abs(state.speed);
        else if (progress > 0)
            state.speed = Mathf.Abs(state.speed);
        state.time = state.length * Mathf.Abs(progress);
        if (sample)
            page.gameObject.SampleAnimation(state.clip, state.time);
    }

    public void PlayEnter(int index, int direction)
    {
        if (direction == 0)
            PlayPageClip(index, QUIPage.AnimationFlag.InForward);
        else if (direction == 1)
            PlayPageClip(index, QUIPage.AnimationFlag.InBackward);
    }

    public void PlayLeave(int index, int direction)
    {
        if (direction == 0)
            PlayPageClip(index, QUIPage.AnimationFlag.OutForward);
        else if (direction == 1)
            PlayPageClip(index, QUIPage.AnimationFlag.OutBackward);
    }

    public void OnPageAnimationEnded(QUIPage page)
    {
        if (forwardCount > 0)
            --forwardCount;
    }

    public void OnPageAnimationStarted(QUIPage page)
    {
        if (backwardCount > 0)
            --backwardCount;
    }

    public void ClearAnimationCounters()
    {
        forwardCount = 0;
        backwardCount = 0;
    }

    public void NextPage()
    {
        NextPage(false);
    }

    public void NextPage(bool immediate)
    {
        if (currentIndex + 1 >= PageCount)
            return;
        if (immediate)
        {
            DragForward(1);
            ++currentIndex;
        }
        else
        {
            PlayLeave(currentIndex, 0);
            ++currentIndex;
            PlayEnter(currentIndex, 0);
        }
        RaisePagesChanged();
    }

    public void PreviousPage()
    {
        PreviousPage(false);
    }

    public void PreviousPage(bool immediate)
    {
        if (currentIndex - 1 < 0)
            return;
        if (immediate)
        {
            DragBackward(1);
            --currentIndex;
        }
        else
        {
            PlayLeave(currentIndex, 1);
            --currentIndex;
            PlayEnter(currentIndex, 1);
        }
        RaisePagesChanged();
    }

    public void DragForward(float progress)
    {
        SamplePageClip(currentIndex, QUIPage.AnimationFlag.OutForward, progress, true);
        SamplePageClip(currentIndex + 1, QUIPage.AnimationFlag.InForward, progress, true);
    }

    public void DragBackward(float progress)
    {
        SamplePageClip(currentIndex, QUIPage.AnimationFlag.OutBackward, progress, true);
        SamplePageClip(currentIndex - 1, QUIPage.AnimationFlag.InBackward, progress, true);
    }

    public void SnapBackForward()
    {
        PlayPageClipReversed(currentIndex, QUIPage.AnimationFlag.OutForward);
        PlayPageClipReversed(currentIndex + 1, QUIPage.AnimationFlag.InForward);
    }

    public void SnapBackBackward()
    {
        PlayPageClipReversed(currentIndex, QUIPage.AnimationFlag.OutBackward);
        PlayPageClipReversed(currentIndex - 1, QUIPage.AnimationFlag.InBackward);
    }

    void Start()
    {
        if (initialPages == null)
            return;
        currentIndex = -1;
        AddPages(initialPages);
    }

    public override bool HandleInput(QUIInput input)
    {
        if (IsAnimating)
            return false;
        base.HandleInput(input);
        nextGesture.HandleInput(input);
        previousGesture.HandleInput(input);
        float next = nextGesture.GetProgress();
        float previous = previousGesture.GetProgress();
        if (next > 0)
        {
            if (!nextGesture.IsFinished())
                DragForward(next);
            else if (next >= turnThreshold && currentIndex < PageCount - 1)
                NextPage();
            else
                SnapBackForward();
        }
        else if (previous > 0)
        {
            if (!previousGesture.IsFinished())
                DragBackward(previous);
            else if (previous >= turnThreshold && currentIndex > 0)
                PreviousPage();
            else
                SnapBackBackward();
        }
        if ((!nextGesture.IsFinished() || !previousGesture.IsFinished()) && input.phase != QUIInput.Began)
        {
            foreach (QUIControl child in GetChildControls(false))
                child.ResetState();
        }
        return !nextGesture.IsIdle() || !previousGesture.IsIdle();
    }
}

// A control bound to a page frame and called at each change of its pages or of its current page.
public abstract class QUIPageFrameObserver : QUIControl
{
    public QUIPageFrame pageFrame;

    public virtual void Rebind()
    {
        SetPageFrame(pageFrame);
    }

    public virtual void SetPageFrame(QUIPageFrame frame)
    {
        if (pageFrame != null)
            pageFrame.RemovePagesChangedListener(OnPagesChanged);
        pageFrame = frame;
        if (frame != null)
            frame.AddPagesChangedListener(OnPagesChanged);
    }

    public abstract void OnPagesChanged(QUIPageFrame frame);
}
