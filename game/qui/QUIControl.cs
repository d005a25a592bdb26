using System.Collections.Generic;
using ZentroEngine;

// Receives the events that reach a control tree's root.
public interface QUIEventListener
{
    void OnControlEvent(QUIControl sender, int eventCode, float value1, float value2, object data);
}

// The root class of the kit's controls. The child controls of a control are the QUIControl
// components on the direct children of its transform; input goes down the tree nearest first,
// events climb it to a QUIControlRoot.
public class QUIControl : MonoBehaviour
{
    public GameObject eventReceiver;
    public string receiverComponent;
    public string receiverMethod;
    // Kept for the scenes' layout; the kit reads it nowhere.
    public Object receiverArgument;
    public bool sendEvents;

    // Hands the event to the parent control's OnChildEvent; dropped at the top or below a
    // parent without a control.
    public virtual void PostEvent(QUIControl sender, int eventCode, float value1, float value2, object data)
    {
        Transform parent = transform.parent;
        if (parent == null)
            return;
        QUIControl control = parent.GetComponent<QUIControl>();
        if (control != null)
            control.OnChildEvent(sender, eventCode, value1, value2, data);
    }

    public virtual void OnChildEvent(QUIControl sender, int eventCode, float value1, float value2, object data)
    {
        PostEvent(sender, eventCode, value1, value2, data);
    }

    // Offers the record to the active, enabled child controls, smaller world z first; true when
    // one of them took it.
    public virtual bool HandleInput(QUIInput input)
    {
        List<QUIControl> children = GetChildControls(false);
        for (int i = 0; i < children.Count; ++i)
        {
            if (children[i].HandleInput(input))
                return true;
        }
        return false;
    }

    public virtual void SetVisible(bool visible)
    {
    }

    public virtual void ResetState()
    {
        ResetChildren();
        PostMessage(QUIConstants.ResetMessage, null, QUIConstants.DontRequireReceiver);
    }

    public void ResetChildren()
    {
        Transform own = transform;
        int count = own.childCount;
        for (int i = 0; i < count; ++i)
        {
            QUIControl control = own.GetChild(i).GetComponent<QUIControl>();
            if (IsLive(control))
                control.ResetState();
        }
    }

    public T FindChildComponent<T>(string name) where T : Component
    {
        Transform found = transform.Find(name);
        return found == null ? null : found.GetComponent<T>();
    }

    public static int CompareDepth(QUIControl a, QUIControl b)
    {
        float za = a.transform.position.z;
        float zb = b.transform.position.z;
        if (za < zb)
            return -1;
        if (za > zb)
            return 1;
        return 0;
    }

    public void PostMessage(string name, object value, int options)
    {
        if (value == null)
            SendMessage(name, options);
        else
            SendMessage(name, value, options);
    }

    public List<QUIControl> GetChildControls(bool all)
    {
        Transform own = transform;
        int count = own.childCount;
        List<QUIControl> controls = new List<QUIControl>(count);
        // Each kept control's world z (its transform is the child's), for the depth sort.
        float[] depths = new float[count];
        for (int i = 0; i < count; ++i)
        {
            Transform child = own.GetChild(i);
            QUIControl control = child.GetComponent<QUIControl>();
            // A component just found is alive: only a missing one is null.
            if ((object)control == null)
                continue;
            // IsLive without its null test.
            if (all || (control.active && control.enabled))
            {
                if (count > 1)
                    depths[controls.Count] = child.position.z;
                controls.Add(control);
            }
        }
        if (controls.Count > 1)
            SortByDepth(controls, depths);
        return controls;
    }

    // The order of CompareDepth by the controls' world z, read once each rather than at every
    // comparison (depths[i] is that of controls[i]; entries past the controls are unused). Controls
    // already in strictly ascending z (the common case: children made front to back) are left as
    // they are, which is the order the sort gives them.
    static void SortByDepth(List<QUIControl> controls, float[] depths)
    {
        int count = controls.Count;
        bool ascending = true;
        for (int i = 1; i < count; ++i)
        {
            if (!(depths[i - 1] < depths[i]))
            {
                ascending = false;
                break;
            }
        }
        if (ascending)
            return;
        QUIControl[] sorted = controls.ToArray();
        System.Array.Sort(depths, sorted, 0, count);
        controls.Clear();
        controls.AddRange(sorted);
    }

    // A control that takes part in input and reset: it exists, its object is active and it is enabled.
    // (A live component's active is its game object's, read in one engine call.)
    static bool IsLive(QUIControl control)
    {
        return control != null && control.active && control.enabled;
    }
}

// A control with a rectangle of `size` centred on its transform, hit-tested exactly in world
// space (rotation and scale included), cut by an optional clip quad and holed by a mask quad.
public class QUIRectControl : QUIControl
{
    public GameObject clipObject;
    public GameObject maskObject;
    public Vector2 size = new Vector2(0, 0);

    public virtual bool HitTest(Vector2 point)
    {
        Transform own = transform;
        float hx = size.x * 0.5f, hy = size.y * 0.5f;
        Rect r = new Rect(-hx, -hy, size.x, size.y);
        // A reference that was never set needs no engine comparison; a destroyed object still does.
        if ((object)clipObject != null && clipObject != null)
        {
            QUIQuad clip = clipObject.GetComponent<QUIQuad>();
            if (clip != null)
                r = QUIQuad.Intersect(clip.GetRectIn(own), r);
        }
        Matrix4x4 world = own.localToWorldMatrix;
        if ((object)maskObject != null && maskObject != null)
        {
            QUIQuad mask = maskObject.GetComponent<QUIQuad>();
            if (mask != null)
            {
                Rect m = QUIQuad.Intersect(r, mask.GetRectIn(own));
                if (PointInRect(ref world, m, point))
                    return false;
            }
        }
        return PointInRect(ref world, r, point);
    }

    // Whether the point is inside the rectangle r carried into world space by m: its corners
    // top-left, top-right, bottom-right, bottom-left, as Matrix4x4.MultiplyPoint3x4 gives them (z is
    // 0), tested as PointInPolygon tests them, in locals (this runs for every control a touch is
    // offered to).
    static bool PointInRect(ref Matrix4x4 m, Rect r, Vector2 point)
    {
        float left = r.x, right = r.x + r.width, bottom = r.y, top = r.y + r.height;
        float x0 = m.m00 * left + m.m01 * top + m.m02 * 0f + m.m03;
        float y0 = m.m10 * left + m.m11 * top + m.m12 * 0f + m.m13;
        float x1 = m.m00 * right + m.m01 * top + m.m02 * 0f + m.m03;
        float y1 = m.m10 * right + m.m11 * top + m.m12 * 0f + m.m13;
        float x2 = m.m00 * right + m.m01 * bottom + m.m02 * 0f + m.m03;
        float y2 = m.m10 * right + m.m11 * bottom + m.m12 * 0f + m.m13;
        float x3 = m.m00 * left + m.m01 * bottom + m.m02 * 0f + m.m03;
        float y3 = m.m10 * left + m.m11 * bottom + m.m12 * 0f + m.m13;
        float px = point.x, py = point.y;
        return Crosses(px, py, x0, y0, x1, y1) ^ Crosses(px, py, x1, y1, x2, y2) ^ Crosses(px, py, x2, y2, x3, y3) ^
               Crosses(px, py, x3, y3, x0, y0);
    }

    // One edge of PointInPolygon: whether the ray from (px, py) towards smaller y crosses the edge
    // from (ax, ay) to (bx, by).
    static bool Crosses(float px, float py, float ax, float ay, float bx, float by)
    {
        if (py < ay && py < by)
            return false;
        if (px >= ax && px >= bx)
            return false;
        float t = (px - ax) / (bx - ax);
        float ycross = t * (by - ay) + ay;
        return py >= ycross && t >= 0 && t <= 1;
    }

    // Crossing parity with a ray from the point towards smaller y, in x and y only: the left and
    // bottom edges of an upright rectangle are inside, its right and top edges outside.
    public static bool PointInPolygon(Vector3[] corners, Vector2 point)
    {
        bool inside = false;
        int count = corners.Length;
        for (int i = 0; i < count; ++i)
        {
            Vector3 a = corners[i];
            Vector3 b = corners[(i + 1) % count];
            if (point.y < a.y && point.y < b.y)
                continue;
            if (point.x >= a.x && point.x >= b.x)
                continue;
            float t = (point.x - a.x) / (b.x - a.x);
            float ycross = t * (b.y - a.y) + a.y;
            if (point.y >= ycross && t >= 0 && t <= 1)
                inside = !inside;
        }
        return inside;
    }

    void OnDrawGizmos()
    {
        DrawRectGizmo();
    }

    void OnDrawGizmosSelected()
    {
        DrawRectGizmo();
    }

    void DrawRectGizmo()
    {
        DrawOutline(transform, size.x * 0.5f, size.y * 0.5f);
    }

    // The outline and one diagonal of the rectangle of half extents hx, hy centred on space, in white.
    internal static void DrawOutline(Transform space, float hx, float hy)
    {
        DrawOutline(space, -hx, hy, hx, -hy, Color.white);
    }

    // The outline and one diagonal of the rectangle from (left, top) to (right, bottom) in space.
    internal static void DrawOutline(Transform space, float left, float top, float right, float bottom, Color outline)
    {
        Vector3 c0 = space.TransformPoint(left, top, 0);
        Vector3 c1 = space.TransformPoint(right, top, 0);
        Vector3 c2 = space.TransformPoint(right, bottom, 0);
        Vector3 c3 = space.TransformPoint(left, bottom, 0);
        Gizmos.color = outline;
        Gizmos.DrawLine(c0, c1);
        Gizmos.DrawLine(c1, c2);
        Gizmos.DrawLine(c2, c3);
        Gizmos.DrawLine(c3, c0);
        Gizmos.DrawLine(c0, c2);
    }
}

// A rectangle control with normal, pressed and disabled looks (two sets of child objects switched
// on and off) and the finger that pressed it.
public class QUIButtonBase : QUIRectControl
{
    public GameObject normalVisual;
    public GameObject pressedVisual;
    public GameObject disabledVisual;
    public GameObject normalVisual2;
    public GameObject pressedVisual2;
    public GameObject disabledVisual2;
    public bool disabled;
    public bool pressed;
    public int fingerId = -1;

    // The tap tracking of the toggle and radio buttons: a began record inside takes the finger;
    // later records of that finger are taken, and its ended record frees it, tapped when it ends
    // inside and was not cancelled. False for a disabled button, a began record outside and other fingers' records.
    protected bool TrackTap(QUIInput input, out bool tapped)
    {
        tapped = false;
        if (disabled)
            return false;
        if (input.phase == QUIInput.Began)
        {
            if (!HitTest(input.position))
                return false;
            fingerId = input.fingerId;
            return true;
        }
        if (input.fingerId != fingerId)
            return false;
        if (input.phase == QUIInput.Ended)
        {
            fingerId = -1;
            tapped = !input.cancelled && HitTest(input.position);
        }
        return true;
    }

    public override void SetVisible(bool visible)
    {
        gameObject.SetActiveRecursively(visible);
        if (visible)
            RefreshState();
    }

    public override void ResetState()
    {
        base.ResetState();
        disabled = false;
        pressed = false;
        fingerId = -1;
        RefreshState();
    }

    public virtual void RefreshState()
    {
        bool showDisabled = disabled;
        bool showPressed = !disabled && pressed;
        bool showNormal = !disabled && !pressed;
        Show(normalVisual, showNormal);
        Show(pressedVisual, showPressed);
        Show(disabledVisual, showDisabled);
        Show(normalVisual2, showNormal);
        Show(pressedVisual2, showPressed);
        Show(disabledVisual2, showDisabled);
    }

    public virtual void SetDisabled(bool value)
    {
        disabled = value;
        RefreshState();
    }

    // The look's refresh for callers outside the button family.
    public void RefreshLook()
    {
        RefreshState();
    }

    static void Show(GameObject visual, bool on)
    {
        if (visual != null)
            visual.SetActiveRecursively(on);
    }
}

// Ends a control tree: the events that reach it go to its listener.
public class QUIControlRoot : QUIControl
{
    public QUIEventListener listener;

    public void SetupRoot(int layer)
    {
        Transform own = transform;
        own.localPosition = Vector3.zero;
        own.localRotation = Quaternion.identity;
        own.localScale = Vector3.one;
        SetLayerRecursive(gameObject, layer);
    }

    public void SetListener(QUIEventListener value)
    {
        listener = value;
    }

    public override void OnChildEvent(QUIControl sender, int eventCode, float value1, float value2, object data)
    {
        if (listener != null)
            listener.OnControlEvent(sender, eventCode, value1, value2, data);
    }

    // Sets the layer of every descendant of obj, depth first in child order; obj keeps its own.
    public static void SetLayerRecursive(GameObject obj, int layer)
    {
        Transform parent = obj.transform;
        int count = parent.childCount;
        for (int i = 0; i < count; ++i)
        {
            GameObject child = parent.GetChild(i).gameObject;
            child.layer = layer;
            SetLayerRecursive(child, layer);
        }
    }
}
