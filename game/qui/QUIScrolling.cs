using System.Collections.Generic;
using ZentroEngine;

public enum ScrollDirection
{
    Horizontal = 0,
    Vertical = 1,
}

// Measures one item of a scroll list: the bounds, in the item's own space, of the touch rectangles
// of the rectangle controls under it.
public class QUIScrollListObject : MonoBehaviour
{
    Bounds itemBounds;

    public Bounds bounds
    {
        get
        {
            UpdateBounds();
            return itemBounds;
        }
        set { itemBounds = value; }
    }

    public virtual void UpdateBounds()
    {
        itemBounds = TextMarkup.CalculateRelativeBounds(transform, false);
    }

    void Start()
    {
        UpdateBounds();
    }
}

// A row or a column of items in a window, dragged along its axis past a threshold, damped beyond
// its ends, coasting after release and springing back into range. The item controls under it keep
// working: the list offers them each touch first and can cancel a pressed one when the finger moves.
public class QUIScrollList : QUIRectControl
{
    public const int TouchBegan = 0, TouchMoved = 1, TouchEnded = 2;
    public const string ContainerName = "QUIScrollContent";

    public Component[] initialItems;
    public GameObject container;
    public List<QUIScrollListObject> items = new List<QUIScrollListObject>();
    public QUIControl pressedControl;
    public ScrollDirection direction;
    public float spacing;
    public float dragThreshold;
    public bool cancelOnMove;
    public int fingerId = -1;
    public Vector2 lastPosition;
    public bool touching;
    public bool dragging;
    public bool coasting;
    public float contentLength;
    public float scrollPosition;
    public float scrollStep;
    public float overscroll;
    public float velocity;
    public float lastTime;
    public float frameTime;

    void Awake()
    {
        CreateContainer();
    }

    void Start()
    {
        AddInitialItems();
    }

    void Update()
    {
        UpdateMotion();
    }

    public void CreateContainer()
    {
        if (container != null)
            return;
        GameObject made = new GameObject(ContainerName);
        Transform t = made.transform;
        t.parent = transform;
        t.localPosition = Vector3.zero;
        t.localRotation = Quaternion.identity;
        t.localScale = Vector3.one;
        made.AddComponent<QUIControl>();
        container = made;
    }

    public void AddInitialItems()
    {
        AddItems(initialItems);
        ScrollTo(0);
    }

    static QUIScrollListObject ItemOf(Component component)
    {
        QUIScrollListObject item = component.GetComponent<QUIScrollListObject>();
        if (item == null)
            item = component.gameObject.AddComponent<QUIScrollListObject>();
        return item;
    }

    public void AddItem(Component component)
    {
        InsertItem(items.Count, component);
    }

    public void AddItems(Component[] components)
    {
        if (components != null)
            InsertItems(items.Count, components);
    }

    public void InsertItem(int index, Component component)
    {
        InsertItemObject(index, ItemOf(component));
    }

    public void InsertItems(int index, Component[] components)
    {
        if (components == null)
            return;
        QUIScrollListObject[] objects = new QUIScrollListObject[components.Length];
        for (int i = 0; i < components.Length; ++i)
            objects[i] = ItemOf(components[i]);
        InsertItemObjects(index, objects);
    }

    public void InsertItemObject(int index, QUIScrollListObject item)
    {
        InsertCore(index, item);
        Layout();
    }

    public void InsertItemObjects(int index, QUIScrollListObject[] objects)
    {
        if (objects == null)
            return;
        for (int i = objects.Length - 1; i >= 0; --i)
            InsertCore(index, objects[i]);
        Layout();
    }

    void InsertCore(int index, QUIScrollListObject item)
    {
        index = Mathf.Clamp(index, 0, items.Count);
        items.Insert(index, item);
        if (container != null)
            item.transform.parent = container.transform;
    }

    public void RemoveItemAt(int index, bool destroy)
    {
        Debug.Log("QUIScrollList: removing item " + index + " of " + items.Count);
        if (index < 0 || index >= items.Count)
            return;
        QUIScrollListObject item = items[index];
        items.RemoveAt(index);
        Debug.Log("QUIScrollList: " + items.Count + " items left");
        if (destroy && item != null)
            Object.Destroy(item.gameObject);
        Layout();
    }

    public void RemoveItem(QUIScrollListObject item, bool destroy)
    {
        int index = -1;
        for (int i = 0; i < items.Count; ++i)
        {
            if (items[i] == item)
            {
                index = i;
                break;
            }
        }
        RemoveItemAt(index, destroy);
    }

    public void RemoveItem(Component component, bool destroy)
    {
        RemoveItem(component == null ? null : component.GetComponent<QUIScrollListObject>(), destroy);
    }

    public void Clear(bool destroy)
    {
        if (destroy)
        {
            foreach (QUIScrollListObject item in items)
                if (item != null)
                    Object.Destroy(item.gameObject);
        }
        items.Clear();
        Layout();
    }

    public void ScrollTo(float position)
    {
        velocity = 0;
        scrollStep = 0;
        SetScrollPosition(position);
    }

    public List<QUIControl> GetItemControls(bool all)
    {
        List<QUIControl> controls = new List<QUIControl>();
        foreach (QUIScrollListObject item in items)
        {
            if (item == null)
                continue;
            QUIControl control = item.GetComponent<QUIControl>();
            if (control == null)
                continue;
            if (all || (control.gameObject.active && control.enabled))
                controls.Add(control);
        }
        controls.Sort(QUIControl.CompareDepth);
        return controls;
    }

    public void Release()
    {
        touching = false;
        if (velocity != 0)
        {
            scrollStep = velocity;
            velocity = 0;
        }
    }

    float WindowLength()
    {
        return direction == ScrollDirection.Horizontal ? size.x : size.y;
    }

    bool Scrolls()
    {
        return direction == ScrollDirection.Horizontal || direction == ScrollDirection.Vertical;
    }

    float ScrollRange()
    {
        return contentLength - spacing - WindowLength();
    }

    public void Layout()
    {
        if (direction == ScrollDirection.Horizontal)
        {
            float x = -size.x * 0.5f;
            contentLength = 0;
            foreach (QUIScrollListObject item in items)
            {
                float w = item.bounds.size.x;
                item.transform.localPosition = new Vector3(x + w * 0.5f, 0, 0);
                contentLength += w + spacing;
                x += w + spacing;
            }
        }
        else if (direction == ScrollDirection.Vertical)
        {
            float y = size.y * 0.5f;
            contentLength = 0;
            foreach (QUIScrollListObject item in items)
            {
                float h = item.bounds.size.y;
                item.transform.localPosition = new Vector3(0, y - h * 0.5f, 0);
                contentLength += h + spacing;
                y -= h + spacing;
            }
        }
        UpdateContentLength(0);
    }

    // Keeps the scrolled distance as the content grows or shrinks. Content exactly as long as the
    // window (with the last item's gap) has no scroll range: the list stands at the start.
    public void UpdateContentLength(float added)
    {
        contentLength += added;
        float oldLength = 1, newLength = 1;
        if (Scrolls())
        {
            float window = WindowLength();
            oldLength = contentLength - added + spacing - window;
            newLength = contentLength + spacing - window;
            if (newLength == 0)
            {
                SetScrollPosition(0);
                return;
            }
            overscroll = window / newLength * 0.5f;
        }
        SetScrollPosition(Mathf.Clamp01(oldLength * scrollPosition / newLength));
    }

    public void SetScrollPosition(float p)
    {
        if (float.IsNaN(p))
            return;
        float range = Mathf.Max(ScrollRange(), 0);
        if (container != null)
        {
            Transform t = container.transform;
            if (direction == ScrollDirection.Horizontal)
                t.localPosition = new Vector3(1, 0, 0) * range * -p;
            else if (direction == ScrollDirection.Vertical)
                t.localPosition = new Vector3(0, 1, 0) * range * p;
        }
        scrollPosition = p;
    }

    public override bool HandleInput(QUIInput input)
    {
        switch (input.phase)
        {
        case QUIInput.Began:
            return OnTouchBegan(input);
        case QUIInput.Moved:
            base.HandleInput(input);
            if (cancelOnMove && pressedControl != null)
                pressedControl.ResetState();
            return OnTouchMoved(input);
        case QUIInput.Ended:
            base.HandleInput(input);
            return OnTouchEnded(input);
        default:
            return true;
        }
    }

    void Post(int code, QUIInput input)
    {
        PostEvent(this, code, 0, 0, input);
    }

    public bool OnTouchBegan(QUIInput input)
    {
        if (!HitTest(input.position))
            return false;
        bool taken = false;
        foreach (QUIControl control in GetItemControls(false))
        {
            if (control.HandleInput(input) && !taken)
            {
                pressedControl = control;
                taken = true;
            }
        }
        fingerId = input.fingerId;
        lastPosition = input.position;
        touching = true;
        dragging = false;
        coasting = false;
        Post(TouchBegan, input);
        return false;
    }

    public bool OnTouchMoved(QUIInput input)
    {
        if (input.fingerId != fingerId)
            return false;
        Vector2 delta = input.position - lastPosition;
        if (!dragging)
        {
            if (!HitTest(input.position))
                return false;
            if (direction == ScrollDirection.Horizontal)
                dragging = dragThreshold < Mathf.Abs(delta.x);
            else if (direction == ScrollDirection.Vertical)
                dragging = dragThreshold < Mathf.Abs(delta.y);
        }
        if (dragging)
        {
            SetScrollPosition(DragPosition(input.position, lastPosition));
            coasting = true;
            lastPosition = input.position;
        }
        Post(TouchMoved, input);
        return true;
    }

    // The position after a drag step, damped linearly beyond the ends up to overscroll. Without a
    // scroll range the step is 0.
    public float DragPosition(Vector3 current, Vector3 last)
    {
        Vector3 d = current - last;
        float denominator = contentLength + spacing - WindowLength();
        if (direction == ScrollDirection.Horizontal)
            scrollStep = denominator == 0 ? 0 : -d.x / denominator * transform.localScale.x;
        else if (direction == ScrollDirection.Vertical)
            scrollStep = denominator == 0 ? 0 : d.y / denominator * transform.localScale.y;
        float p = scrollPosition + scrollStep;
        if (p > 1)
            scrollStep *= Mathf.Clamp01(1 - (p - 1) / overscroll);
        else if (p < 0)
            scrollStep *= Mathf.Clamp01(1 + p / overscroll);
        return scrollPosition + scrollStep;
    }

    // Any finger's ended record ends the touch.
    public bool OnTouchEnded(QUIInput input)
    {
        fingerId = -1;
        lastPosition = Vector2.zero;
        touching = false;
        dragging = false;
        Post(TouchEnded, input);
        return false;
    }

    public void UpdateMotion()
    {
        float now = Time.realtimeSinceStartup;
        frameTime = now - lastTime;
        lastTime = now;
        float f = frameTime / 0.166f;
        if (coasting && !touching)
        {
            // Friction and spring take at most all of the step and all of the distance beyond the
            // end: after a long frame (a hitch) the list stops or rests on its end, never turning
            // back or flying past it.
            float friction = Mathf.Min(0.4f * f, 1);
            float spring = Mathf.Min(1.0f * f, 1);
            scrollStep -= scrollStep * friction;
            if (scrollPosition < 0)
            {
                scrollPosition -= scrollPosition * spring;
                scrollStep *= Mathf.Clamp01(1 + scrollPosition / overscroll);
            }
            else if (scrollPosition > 1)
            {
                scrollPosition -= (scrollPosition - 1) * spring;
                scrollStep *= Mathf.Clamp01(1 - (scrollPosition - 1) / overscroll);
            }
            if (Mathf.Abs(scrollStep) < 0.0001f)
            {
                scrollStep = 0;
                if (scrollPosition > -0.0001f && scrollPosition < 0.0001f)
                    scrollPosition = Mathf.Clamp01(scrollPosition);
            }
            SetScrollPosition(scrollPosition + scrollStep);
            if (scrollPosition >= 0 && scrollPosition <= 1.001f && scrollStep == 0)
                coasting = false;
        }
        else
            velocity = Mathf.Lerp(velocity, scrollStep, 0.5533333f);
    }
}

// One finger a zoom control tracks.
public struct TouchInfo
{
    public int fingerId;
    public Vector2 position;
}

// Recognises a two-finger pinch inside its rectangle and reports it: 1 began, 2 changed by the
// change of the fingers' distance, 3 ended.
public class QUIZoom : QUIRectControl
{
    public const int ZoomBegan = 1, ZoomChanged = 2, ZoomEnded = 3;

    public TouchInfo[] touches = NewSlots();
    public int nextSlot;
    public float lastDistance;
    public bool zooming;

    static TouchInfo[] NewSlots()
    {
        TouchInfo[] slots = new TouchInfo[2];
        slots[0].fingerId = -1;
        slots[1].fingerId = -1;
        return slots;
    }

    float Distance()
    {
        return (touches[0].position - touches[1].position).magnitude;
    }

    bool BothTracked()
    {
        return touches[0].fingerId != -1 && touches[1].fingerId != -1;
    }

    public override bool HandleInput(QUIInput input)
    {
        // Scene data without the slots leaves none.
        if (touches == null || touches.Length != 2)
            touches = NewSlots();
        switch (input.phase)
        {
        case QUIInput.Began:
            if (!HitTest(input.position))
                return false;
            touches[nextSlot].fingerId = input.fingerId;
            touches[nextSlot].position = input.position;
            nextSlot = nextSlot == 0 ? 1 : 0;
            if (!BothTracked())
                return false;
            if (zooming)
            {
                zooming = false;
                PostEvent(this, ZoomEnded, 0, 0, null);
            }
            lastDistance = Distance();
            zooming = true;
            PostEvent(this, ZoomBegan, 0, 0, null);
            return false;
        case QUIInput.Moved:
        {
            if (!BothTracked() || !HitTest(input.position))
                return false;
            int slot = touches[0].fingerId == input.fingerId ? 0 : touches[1].fingerId == input.fingerId ? 1 : -1;
            if (slot < 0)
                return false;
            touches[slot].position = input.position;
            float d = Distance();
            PostEvent(this, ZoomChanged, d - lastDistance, 0, null);
            lastDistance = d;
            return true;
        }
        case QUIInput.Ended:
        {
            bool ended = false;
            for (int slot = 0; slot < 2; ++slot)
            {
                if (touches[slot].fingerId != input.fingerId)
                    continue;
                touches[slot].fingerId = -1;
                nextSlot = slot;
                if (zooming)
                {
                    zooming = false;
                    PostEvent(this, ZoomEnded, 0, 0, null);
                    ended = true;
                }
            }
            return ended;
        }
        default:
            return false;
        }
    }

    public override void ResetState()
    {
        base.ResetState();
        touches = NewSlots();
        nextSlot = 0;
        lastDistance = 0;
        zooming = false;
    }
}

// Drags a content object in two axes: freely within the soft limits, at a quarter beyond them, and
// never past the hard limits; after release it glides to snap positions (one further when flicked)
// or coasts with friction and springs back inside the soft limits. Events: 1 drag started,
// 2 position, 3 motion ended.
public class QUIDragPanel : QUIRectControl
{
    public const int DragStarted = 1, PositionChanged = 2, MotionEnded = 3;

    public GameObject content;
    public float[] snapPointsX;
    public float[] snapPointsY;
    public Vector2 softMin;
    public Vector2 softMax;
    public Vector2 hardMin;
    public Vector2 hardMax;
    public float dragThresholdX = 3;
    public float dragThresholdY = 3;
    public Vector2 panelPosition;
    public int fingerId = -1;
    public Vector2 fingerPosition;
    public bool touching;
    public bool dragStarted;
    public bool coasting;
    public Vector2 lastFingerPosition;
    public Vector2 velocity;
    public Vector2 snapTarget;

    void Start()
    {
        TakeContentPosition();
    }

    void Update()
    {
        UpdateVelocity(Time.deltaTime);
    }

    public void TakeContentPosition()
    {
        if (content != null)
        {
            Vector3 p = content.transform.localPosition;
            panelPosition = new Vector2(p.x, p.y);
        }
    }

    public void ResetContentControls()
    {
        if (content == null)
            return;
        QUIControl control = content.GetComponent<QUIControl>();
        if (control != null)
            control.ResetChildren();
    }

    public void ApplyPosition()
    {
        if (content == null)
            return;
        Transform t = content.transform;
        t.localPosition = new Vector3(panelPosition.x, panelPosition.y, t.localPosition.z);
    }

    void PostPosition()
    {
        PostEvent(this, PositionChanged, panelPosition.x, panelPosition.y, null);
    }

    static float Damp(float delta, float position, float min, float max)
    {
        if ((position > max && delta > 0) || (position < min && delta < 0))
            return delta * 0.25f;
        return delta;
    }

    public override bool HandleInput(QUIInput input)
    {
        if (input.phase == QUIInput.Began)
        {
            if (!HitTest(input.position))
                return false;
            fingerId = input.fingerId;
            fingerPosition = lastFingerPosition = input.position;
            touching = true;
            dragStarted = false;
            coasting = false;
            velocity = Vector2.zero;
            return false;
        }
        if (input.fingerId != fingerId)
            return false;
        if (input.phase == QUIInput.Moved)
        {
            if (!HitTest(input.position))
                return false;
            Vector2 delta = input.position - fingerPosition;
            if (!dragStarted && (dragThresholdX < Mathf.Abs(delta.x) || dragThresholdY < Mathf.Abs(delta.y)))
            {
                dragStarted = true;
                PostEvent(this, DragStarted, 0, 0, null);
                ResetContentControls();
            }
            if (dragStarted)
            {
                delta.x = Damp(delta.x, panelPosition.x, softMin.x, softMax.x);
                delta.y = Damp(delta.y, panelPosition.y, softMin.y, softMax.y);
                panelPosition += delta;
                panelPosition.x = Mathf.Clamp(panelPosition.x, hardMin.x, hardMax.x);
                panelPosition.y = Mathf.Clamp(panelPosition.y, hardMin.y, hardMax.y);
                fingerPosition = input.position;
                PostPosition();
                ApplyPosition();
            }
            return false;
        }
        if (input.phase == QUIInput.Ended)
        {
            fingerId = -1;
            fingerPosition = Vector2.zero;
            touching = false;
            Release();
            bool dragged = dragStarted;
            dragStarted = false;
            return dragged;
        }
        return false;
    }

    // A frame of no time measures no velocity.
    public void UpdateVelocity(float dt)
    {
        if (touching && dt > 0)
        {
            Vector2 v = (fingerPosition - lastFingerPosition) / dt;
            lastFingerPosition = fingerPosition;
            float t = Mathf.Clamp(dt / 0.5f, 0, 1);
            velocity = velocity * (1 - t) + v * t;
        }
        if (coasting)
            Coast(dt);
    }

    static float SnapTarget(float[] points, float position, float speed)
    {
        int nearest = 0;
        for (int i = 1; i < points.Length; ++i)
        {
            if (Mathf.Abs(points[i] - position) < Mathf.Abs(points[nearest] - position))
                nearest = i;
        }
        if (speed > 50 && nearest + 1 < points.Length)
            ++nearest;
        else if (speed < -50 && nearest - 1 >= 0)
            --nearest;
        return points[nearest];
    }

    public void Release()
    {
        coasting = true;
        if (snapPointsX != null && snapPointsX.Length > 0)
            snapTarget.x = SnapTarget(snapPointsX, panelPosition.x, velocity.x);
        if (snapPointsY != null && snapPointsY.Length > 0)
            snapTarget.y = SnapTarget(snapPointsY, panelPosition.y, velocity.y);
    }

    // One axis of the coasting step; true while it moves.
    static bool CoastAxis(float[] snapPoints, float target, ref float position, ref float speed, float softLow,
                          float softHigh, float hardLow, float hardHigh, float dt)
    {
        if (snapPoints != null && snapPoints.Length > 0)
        {
            float d = target - position;
            if (Mathf.Abs(d) <= 0.5f)
            {
                position = target;
                return false;
            }
            position += d * 1.5f * dt;
            float after = target - position;
            if (after == 0 || (after > 0) != (d > 0))
                position = target;
            return true;
        }
        if (Mathf.Abs(speed) > 0.5f)
        {
            float friction = (position < softLow && speed < 0) || (position > softHigh && speed > 0) ? 3 : 1;
            speed -= speed * Mathf.Clamp(friction * dt, 0.01f, 0.9f);
            position += speed * dt;
            if (position <= hardLow)
            {
                position = hardLow;
                speed = 0;
            }
            else if (position >= hardHigh)
            {
                position = hardHigh;
                speed = 0;
            }
            if (Mathf.Abs(speed) < 5)
                speed = 0;
            return true;
        }
        if (position < softLow)
        {
            position = Spring(position, softLow, hardLow, hardHigh, dt);
            return true;
        }
        if (position > softHigh)
        {
            position = Spring(position, softHigh, hardLow, hardHigh, dt);
            return true;
        }
        return false;
    }

    // Below this distance the spring puts the content on the limit: its step there would be too
    // small to move a float, and the content would stay outside, coasting, for ever.
    const float SpringRest = 0.01f;

    static float Spring(float position, float limit, float hardLow, float hardHigh, float dt)
    {
        float next = Mathf.Clamp(position + (limit - position) * 1.5f * dt, hardLow, hardHigh);
        return Mathf.Abs(limit - next) < SpringRest ? limit : next;
    }

    public void Coast(float dt)
    {
        float x = panelPosition.x, y = panelPosition.y;
        float vx = velocity.x, vy = velocity.y;
        bool movedX = CoastAxis(snapPointsX, snapTarget.x, ref x, ref vx, softMin.x, softMax.x, hardMin.x, hardMax.x, dt);
        bool movedY = CoastAxis(snapPointsY, snapTarget.y, ref y, ref vy, softMin.y, softMax.y, hardMin.y, hardMax.y, dt);
        panelPosition = new Vector2(x, y);
        velocity = new Vector2(vx, vy);
        if (movedX || movedY)
        {
            PostPosition();
            ApplyPosition();
            return;
        }
        coasting = false;
        PostPosition();
        ApplyPosition();
        PostEvent(this, MotionEnded, 0, 0, null);
        SnapContentToWholeUnits();
    }

    public void SnapContentToWholeUnits()
    {
        if (content == null)
            return;
        Transform t = content.transform;
        Vector3 p = t.localPosition;
        t.localPosition = new Vector3((int)p.x, (int)p.y, p.z);
    }
}
