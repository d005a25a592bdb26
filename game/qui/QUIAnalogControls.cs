using ZentroEngine;

// Angles of a finger around a control's world position, in radians.
static class QUIFingerAngle
{
    public const float Pi = 3.14159265f;
    public const float TwoPi = 6.2831853f;

    public static Vector2 Offset(Component control, Vector2 position)
    {
        Vector3 centre = control.transform.position;
        return new Vector2(position.x - centre.x, position.y - centre.y);
    }

    // Atan2 lifted into [0, 2π).
    public static float Positive(Vector2 d)
    {
        float a = Mathf.Atan2(d.y, d.x);
        if (d.y < 0 || float.IsNaN(d.y))
            a += TwoPi;
        return a;
    }

    // A step between two angles, wrapped into (-π, π].
    public static float Wrapped(float step)
    {
        while (step <= -QUIFingerAngle.Pi)
            step += TwoPi;
        while (step > QUIFingerAngle.Pi)
            step -= TwoPi;
        return step;
    }
}

// A thumb stick: reports the finger's direction and strength around the centre (1 touched,
// 2 moved: value1 strength, value2 angle; 3 released) and moves its knob object to the finger.
public class QUIJoystick : QUIButtonBase
{
    public GameObject knob;
    public float innerRadius;
    public float outerRadius;
    public float angle;
    public float distance;

    public override bool HandleInput(QUIInput input)
    {
        if (disabled)
            return false;
        if (input.phase == QUIInput.Began)
        {
            if (!HitTest(input.position))
                return false;
            pressed = true;
            fingerId = input.fingerId;
            float strength = Measure(input.position);
            RefreshState();
            PostEvent(this, 1, strength, angle, null);
            return true;
        }
        if (input.fingerId != fingerId)
            return false;
        if (input.phase == QUIInput.Moved)
        {
            float strength = Measure(input.position);
            RefreshState();
            PostEvent(this, 2, strength, angle, null);
            return true;
        }
        pressed = false;
        fingerId = -1;
        angle = 0;
        distance = 0;
        RefreshState();
        PostEvent(this, 3, 0, 0, null);
        return false;
    }

    // Sets angle and distance from the finger; the strength runs from 0 at the inner radius to 1 at
    // the outer one, and is 0 when the two radii are equal (both 0 by default).
    float Measure(Vector2 position)
    {
        Vector2 d = QUIFingerAngle.Offset(this, position);
        angle = QUIFingerAngle.Positive(d);
        distance = Mathf.Sqrt(d.x * d.x + d.y * d.y);
        if (distance > outerRadius)
            distance = outerRadius;
        float span = outerRadius - innerRadius;
        return span == 0 ? 0 : (distance - innerRadius) / span;
    }

    public override void RefreshState()
    {
        base.RefreshState();
        if (knob != null)
        {
            Transform knobTransform = knob.transform;
            float z = knobTransform.localPosition.z;
            knobTransform.localPosition = new Vector3(distance * Mathf.Cos(angle), distance * Mathf.Sin(angle), z);
        }
    }
}

// A rotary knob: turns its own transform by the change of the finger's angle around it
// (1 touched, 2 turned: value1 the step in radians, wrapped into (-π, π]; 3 released).
public class QUIKnob : QUIButtonBase
{
    public float lastAngle;

    public override bool HandleInput(QUIInput input)
    {
        if (disabled)
            return false;
        Vector2 d = QUIFingerAngle.Offset(this, input.position);
        float a = Mathf.Atan2(d.y, d.x);
        if (input.phase == QUIInput.Began)
        {
            if (!HitTest(input.position))
                return false;
            pressed = true;
            fingerId = input.fingerId;
            lastAngle = a;
            RefreshState();
            PostEvent(this, 1, 0, 0, null);
            return true;
        }
        if (input.fingerId != fingerId)
            return false;
        if (input.phase == QUIInput.Moved)
        {
            float step = QUIFingerAngle.Wrapped(a - lastAngle);
            lastAngle = a;
            Transform own = transform;
            Vector3 euler = own.localEulerAngles;
            own.localEulerAngles = new Vector3(euler.x, euler.y, euler.z + 57.29578f * step);
            PostEvent(this, 2, step, 0, null);
            return false;
        }
        pressed = false;
        fingerId = -1;
        RefreshState();
        PostEvent(this, 3, 0, 0, null);
        return false;
    }

    public override void PostEvent(QUIControl sender, int eventCode, float value1, float value2, object data)
    {
        if (eventCode == 1)
            PostMessage(QUIConstants.PressMessage, null, QUIConstants.DontRequireReceiver);
        else if (eventCode == 2)
            PostMessage(QUIConstants.ReleaseMessage, value1, QUIConstants.DontRequireReceiver);
        else if (eventCode == 3)
            PostMessage(QUIConstants.ReleaseMessage, null, QUIConstants.DontRequireReceiver);
        base.PostEvent(sender, eventCode, value1, value2, data);
    }

    public override void ResetState()
    {
        base.ResetState();
        pressed = false;
        RefreshState();
    }
}

// Reports a drag once the finger moved past a threshold (1 started, then 2 with dx, dy per step,
// 3 ended).
public class QUIDragArea : QUIRectControl
{
    public float thresholdX;
    public float thresholdY;
    public int fingerId = -1;
    public Vector2 lastPosition = new Vector2(0, 0);
    public bool dragging;

    public override bool HandleInput(QUIInput input)
    {
        if (input.phase == QUIInput.Began)
        {
            if (!HitTest(input.position))
                return false;
            if (dragging)
                EndDrag();
            fingerId = input.fingerId;
            lastPosition = input.position;
            dragging = false;
            return false;
        }
        if (input.fingerId != fingerId)
            return false;
        if (input.phase == QUIInput.Moved)
        {
            if (!HitTest(input.position))
                return false;
            Vector2 d = input.position - lastPosition;
            if (dragging)
            {
                lastPosition = input.position;
                PostEvent(this, 2, d.x, d.y, null);
                return true;
            }
            if (Mathf.Abs(d.x) > thresholdX || Mathf.Abs(d.y) > thresholdY)
            {
                lastPosition = input.position;
                dragging = true;
                PostEvent(this, 1, 0, 0, null);
                PostEvent(this, 2, d.x, d.y, null);
            }
            return true;
        }
        bool wasDragging = dragging;
        fingerId = -1;
        lastPosition = new Vector2(0, 0);
        dragging = false;
        if (!wasDragging)
            return false;
        PostEvent(this, 3, 0, 0, null);
        return true;
    }

    void EndDrag()
    {
        fingerId = -1;
        lastPosition = new Vector2(0, 0);
        dragging = false;
        PostEvent(this, 3, 0, 0, null);
    }
}

// Reports a rotation once the finger's angle around the centre changed past a threshold
// (1 started, then 2 with the step in radians in (-π, π], 3 ended).
public class QUIRotateArea : QUIRectControl
{
    public float angleThreshold;
    public int fingerId = -1;
    public float lastAngle;
    public bool rotating;

    public override bool HandleInput(QUIInput input)
    {
        bool hit = HitTest(input.position);
        if (input.phase == QUIInput.Began)
        {
            if (!hit)
                return false;
            fingerId = input.fingerId;
            lastAngle = QUIFingerAngle.Positive(QUIFingerAngle.Offset(this, input.position));
            if (rotating)
            {
                rotating = false;
                PostEvent(this, 3, 0, 0, null);
            }
            return false;
        }
        if (input.fingerId != fingerId || !hit)
            return false;
        if (input.phase == QUIInput.Moved)
        {
            float a = QUIFingerAngle.Positive(QUIFingerAngle.Offset(this, input.position));
            float step = a - lastAngle;
            if (step < 0)
                step += QUIFingerAngle.TwoPi;
            if (step > QUIFingerAngle.Pi)
                step -= QUIFingerAngle.TwoPi;
            if (rotating)
            {
                lastAngle = a;
                PostEvent(this, 2, step, 0, null);
                return true;
            }
            if (Mathf.Abs(step) > angleThreshold)
            {
                lastAngle = a;
                rotating = true;
                PostEvent(this, 1, 0, 0, null);
                PostEvent(this, 2, step, 0, null);
                return true;
            }
            return false;
        }
        bool wasRotating = rotating;
        fingerId = -1;
        lastAngle = 0;
        rotating = false;
        if (!wasRotating)
            return false;
        PostEvent(this, 3, 0, 0, null);
        return true;
    }
}

// Swallows the touches inside its rectangle that none of its child controls took.
public class QUITouchBlocker : QUIRectControl
{
    public bool blockTouches = true;

    public override bool HandleInput(QUIInput input)
    {
        if (base.HandleInput(input))
            return true;
        return blockTouches && HitTest(input.position);
    }
}
