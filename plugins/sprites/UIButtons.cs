using ZentroEngine;

// A control with three state sprites (0 normal, 1 active, 2 disabled) and an optional icon drawn
// over the active state.
public class UIButtonBase : UISpriteControl
{
    UIClipSprite icon;
    protected int state;
    Vector2 iconOffset;

    public UIButtonBase() { CreateSprites(3); }

    public int State { get { return state; } }
    public UIClipSprite Icon { get { return icon; } }

    static void CheckState(int i)
    {
        if (i < 0 || i > 2)
            throw new System.ArgumentOutOfRangeException("i", i, "state sprite index outside 0 to 2");
    }

    public void SetStateSprite(int i, Material material, Rect textureRect)
    {
        CheckState(i);
        SetSprite(i, material, textureRect);
    }

    public void SetStateSprite(int i, Material material, Rect textureRect, Vector2 size)
    {
        CheckState(i);
        SetSprite(i, material, textureRect, size);
    }

    public void SetStateSpriteSize(int i, float width, float height)
    {
        CheckState(i);
        SetSpriteSize(i, width, height);
    }

    public void SetStateSpriteColor(int i, Color color)
    {
        CheckState(i);
        SetSpriteColor(i, color);
    }

    public void SetRotation(float angle)
    {
        for (int i = 0; i < 3; ++i)
            sprites[i].Rotation = angle;
    }

    public float GetRotation() { return sprites[state >= 0 && state < 3 ? state : 0].Rotation; }

    public void SetIcon(Material material, Rect textureRect) { SetIcon(material, textureRect, Vector2.zero); }

    public void SetIcon(Material material, Rect textureRect, Vector2 offset)
    {
        icon = new UIClipSprite();
        icon.Material = material;
        icon.UVRect = textureRect;
        icon.Size = new Vector2(textureRect.width, textureRect.height);
        icon.Position = Centre + offset;
        iconOffset = offset;
        if (clipping)
            icon.SetClipRect(clipRect);
    }

    // The icon is clipped with the state sprites, also through a UIControl reference.
    public override void SetClipRect(Rect clip)
    {
        base.SetClipRect(clip);
        if (icon != null)
            icon.SetClipRect(clip);
    }

    public override void ClearClipRect()
    {
        base.ClearClipRect();
        if (icon != null)
            icon.ClearClipRect();
    }

    // Puts the three state sprites at the rectangle's centre.
    public override Rect Rect
    {
        get { return rect; }
        set
        {
            rect = value;
            PlaceSprites(Centre);
        }
    }

    public override void Draw()
    {
        if (!Enabled)
        {
            host.DrawSprite(sprites[2]);
            return;
        }
        if (state == 0)
        {
            host.DrawSprite(sprites[0]);
        }
        else if (state == 1)
        {
            host.DrawSprite(sprites[1]);
            if (icon != null)
            {
                icon.Position = Centre + iconOffset;
                host.DrawSprite(icon);
            }
        }
    }
}

// Pressed while the finger is inside; released inside it clicks (event 0).
public class UIPushButton : UIButtonBase
{
    int finger = -1;

    public void Reset()
    {
        state = 0;
        finger = -1;
    }

    public override bool HandleInput(UITouchInner touch)
    {
        bool inside = HitTest(touch.Position);
        if (touch.Phase == UITouchInner.Began)
        {
            if (!inside)
                return false;
            state = 1;
            finger = touch.FingerId;
            return true;
        }
        if (touch.FingerId != finger)
            return false;
        if (touch.Phase == UITouchInner.Moved)
        {
            state = inside ? 1 : 0;
        }
        else if (Lifted(touch))
        {
            state = 0;
            finger = -1;
            // A cancelled touch only lets go: the user did not release on the button.
            if (inside && touch.Phase == UITouchInner.Ended)
                Report(0, 0.0f, 0.0f);
        }
        return true;
    }
}

// A tap (down and up inside) switches it on (event 0) or off (event 1).
public class UIToggleButton : UIButtonBase
{
    int finger = -1;

    public void Reset() { finger = -1; }

    public void SetChecked(bool on)
    {
        state = on ? 1 : 0;
        finger = -1;
    }

    public bool IsChecked() { return state == 1; }

    public override bool HandleInput(UITouchInner touch)
    {
        bool inside = HitTest(touch.Position);
        if (touch.Phase == UITouchInner.Began)
        {
            if (!inside)
                return false;
            finger = touch.FingerId;
            return true;
        }
        if (touch.FingerId != finger)
            return false;
        if (Lifted(touch))
        {
            finger = -1;
            if (inside && touch.Phase == UITouchInner.Ended)
                Tapped();
        }
        return true;
    }

    protected virtual void Tapped()
    {
        if (state == 0)
        {
            state = 1;
            Report(0, 0.0f, 0.0f);
        }
        else if (state == 1)
        {
            state = 0;
            Report(1, 0.0f, 0.0f);
        }
    }
}

// A tap selects it (event 0); it stays selected until SetSelected(false).
public class UISelectButton : UIToggleButton
{
    public void SetSelected(bool on) { SetChecked(on); }

    protected override void Tapped()
    {
        if (state != 0)
            return;
        state = 1;
        Report(0, 0.0f, 0.0f);
    }
}

// The controls that follow one finger from a touch-down inside until it lifts, wherever it goes:
// event 0 pressed, 1 moved (with the control's values), 2 released.
public abstract class UIDialBase : UIButtonBase
{
    protected int finger = -1;
    protected Vector2 centre;

    public override Rect Rect
    {
        get { return rect; }
        set
        {
            rect = value;
            centre = Centre;
            Placed();
        }
    }

    protected virtual void Placed() { PlaceSprites(centre); }

    protected abstract void Follow(float dx, float dy);
    protected virtual void Released() { }

    public override bool HandleInput(UITouchInner touch)
    {
        if (touch.Phase == UITouchInner.Began)
        {
            if (!HitTest(touch.Position))
                return false;
            state = 1;
            finger = touch.FingerId;
            Report(0, 0.0f, 0.0f);
            return true;
        }
        if (touch.FingerId != finger)
            return false;
        if (touch.Phase == UITouchInner.Moved)
        {
            Follow(touch.Position.x - centre.x, touch.Position.y - centre.y);
        }
        else if (Lifted(touch))
        {
            state = 0;
            finger = -1;
            Released();
            Report(2, 0.0f, 0.0f);
        }
        return true;
    }
}

// A rotary knob: the finger's angle about the centre (0 to 2 pi) turns the sprites (event 1 with
// the angle).
public class UIKnob : UIDialBase
{
    float angle;

    public float Angle
    {
        get { return angle; }
        set
        {
            angle = value;
            SetRotation(value);
        }
    }

    protected override void Follow(float dx, float dy)
    {
        float a = AngleOf(dx, dy);
        Angle = a;
        Report(1, a, 0.0f);
    }
}

// A thumb stick: the sprites follow the finger's angle and distance from the centre, the distance
// held between MinDistance and MaxDistance where those are not negative (event 1 with angle and
// distance); on release they return to the centre.
public class UIJoystick : UIDialBase
{
    float angle;
    float distance;
    float minDistance = -1.0f;
    float maxDistance = -1.0f;

    public float Angle { get { return angle; } set { angle = value; UpdateSprites(); } }
    public float Distance { get { return distance; } set { distance = value; UpdateSprites(); } }
    public float MinDistance { get { return minDistance; } set { minDistance = value; } }
    public float MaxDistance { get { return maxDistance; } set { maxDistance = value; } }

    protected override void Placed() { UpdateSprites(); }

    public void UpdateSprites()
    {
        if (distance == 0.0f)
            PlaceSprites(centre);
        else
            PlaceSprites(new Vector2(centre.x + distance * Mathf.Cos(angle), centre.y + distance * Mathf.Sin(angle)));
    }

    protected override void Follow(float dx, float dy)
    {
        distance = Mathf.Sqrt(dx * dx + dy * dy);
        if (minDistance >= 0.0f && distance < minDistance)
            distance = minDistance;
        if (maxDistance >= 0.0f && distance > maxDistance)
            distance = maxDistance;
        angle = AngleOf(dx, dy);
        UpdateSprites();
        Report(1, angle, distance);
    }

    protected override void Released()
    {
        distance = 0.0f;
        UpdateSprites();
    }
}

// A picture: one sprite at the rectangle's centre; it consumes the touches inside it.
public class UIImage : UISpriteControl
{
    public UIImage() { CreateSprites(1); }

    public override Rect Rect
    {
        get { return rect; }
        set
        {
            rect = value;
            PlaceSprites(Centre);
        }
    }

    public void SetSprite(Material material, Rect textureRect) { SetSprite(0, material, textureRect); }
    public void SetSprite(Material material, Rect textureRect, Vector2 size) { SetSprite(0, material, textureRect, size); }
    public void SetSpriteSize(float width, float height) { SetSpriteSize(0, width, height); }
    public void SetSpriteColor(Color color) { SetSpriteColor(0, color); }
    public void SetRotation(float angle) { SetSpriteRotation(0, angle); }
    public float GetRotation() { return GetSpriteRotation(0); }

    public override void Draw() { host.DrawSprite(sprites[0]); }

    public override bool HandleInput(UITouchInner touch) { return HitTest(touch.Position); }
}

// Invisible: consumes the touches inside it so that controls below never get them.
public class UITouchBlocker : UIControl
{
    public override bool HandleInput(UITouchInner touch) { return HitTest(touch.Position); }
}

// The gesture areas: they follow the finger that went down inside without taking the touch-down
// (controls below still get it); once a move inside has passed the threshold every move inside
// reports its step (event 0 started, 1 the step, 2 ended). The gesture ends when its finger lifts,
// wherever it is, so an area never stays captured by a finger that is gone.
public abstract class UIGestureArea : UIControl
{
    int finger = -1;
    bool active;

    // The finger went down inside at p.
    protected abstract void Begin(Vector2 p);
    // A move inside to p: whether it is a step (reported as event 1 with a and b, once the
    // gesture is active or the step passed the threshold).
    protected abstract bool Step(Vector2 p, bool started, out float a, out float b);
    protected abstract void Reset();

    public override bool HandleInput(UITouchInner touch)
    {
        Vector2 p = touch.Position;
        bool inside = HitTest(p);
        if (touch.Phase == UITouchInner.Began)
        {
            if (inside)
            {
                finger = touch.FingerId;
                active = false;
                Begin(p);
            }
            return false;
        }
        if (touch.FingerId != finger)
            return false;
        if (Lifted(touch))
        {
            finger = -1;
            Reset();
            bool was = active;
            active = false;
            if (was)
                Report(2, 0.0f, 0.0f);
            return was;
        }
        if (!inside || touch.Phase != UITouchInner.Moved)
            return false;
        float a, b;
        if (!Step(p, active, out a, out b))
            return false;
        if (!active)
        {
            active = true;
            Report(0, 0.0f, 0.0f);
        }
        Report(1, a, b);
        return true;
    }
}

// A drag: steps are (dx, dy) since the last reported position; it starts once a move passes
// ThresholdX or ThresholdY from the touch-down point.
public class UIDragArea : UIGestureArea
{
    Vector2 last;
    float thresholdX;
    float thresholdY;

    public float ThresholdX { get { return thresholdX; } set { thresholdX = value; } }
    public float ThresholdY { get { return thresholdY; } set { thresholdY = value; } }

    protected override void Begin(Vector2 p) { last = p; }

    protected override void Reset() { last = Vector2.zero; }

    protected override bool Step(Vector2 p, bool started, out float a, out float b)
    {
        Vector2 d = p - last;
        a = d.x;
        b = d.y;
        if (!started && !(thresholdX < Mathf.Abs(d.x) || thresholdY < Mathf.Abs(d.y)))
            return false;
        last = p;
        return true;
    }
}

// A turn about the rectangle's centre: steps are the change of the finger's angle,
// -pi < change <= pi; it starts once a change passes the threshold.
public class UIRotateArea : UIGestureArea
{
    float lastAngle;
    Vector2 centre;
    float threshold;

    public float Threshold { get { return threshold; } set { threshold = value; } }

    public override Rect Rect
    {
        get { return rect; }
        set
        {
            rect = value;
            centre = new Vector2(value.x + value.width / 2.0f, value.y + value.height / 2.0f);
        }
    }

    float AngleAt(Vector2 p) { return AngleOf(p.x - centre.x, p.y - centre.y); }

    protected override void Begin(Vector2 p) { lastAngle = AngleAt(p); }

    protected override void Reset() { lastAngle = 0.0f; }

    protected override bool Step(Vector2 p, bool started, out float a, out float b)
    {
        float angle = AngleAt(p);
        float change = angle - lastAngle;
        if (change < 0.0f)
            change += TwoPi;
        if (change > Pi)
            change -= TwoPi;
        a = change;
        b = 0.0f;
        if (!started && !(threshold < Mathf.Abs(change)))
            return false;
        lastAngle = angle;
        return true;
    }
}
