using ZentroEngine;

// The push button: pressed while a finger that went down on it stays on it; reports 1 pressed,
// 2 released, 3 clicked (right after a 2 when lifted inside), each also sent by name to the scripts
// on its own object.
public class QUIButton : QUIButtonBase
{
    public const int Pressed = 1;
    public const int Released = 2;
    public const int Clicked = 3;

    public override bool HandleInput(QUIInput input)
    {
        if (disabled)
            return false;
        // The hit test only where the record's phase and finger make it count.
        if (input.phase == QUIInput.Began)
        {
            if (!HitTest(input.position))
                return false;
            pressed = true;
            fingerId = input.fingerId;
            RefreshState();
            PostEvent(this, Pressed, 0, 0, null);
            return true;
        }
        if (input.fingerId != fingerId)
            return false;
        bool hit = HitTest(input.position);
        if (input.phase == QUIInput.Moved)
        {
            if (hit)
            {
                if (!pressed)
                {
                    pressed = true;
                    RefreshState();
                    PostEvent(this, Pressed, 0, 0, null);
                }
            }
            else if (pressed)
            {
                pressed = false;
                RefreshState();
                PostEvent(this, Released, 0, 0, null);
            }
            return true;
        }
        pressed = false;
        fingerId = -1;
        RefreshState();
        PostEvent(this, Released, 0, 0, null);
        if (hit && !input.cancelled)
            PostEvent(this, Clicked, 0, 0, null);
        return true;
    }

    public override void PostEvent(QUIControl sender, int eventCode, float value1, float value2, object data)
    {
        string name = eventCode == Pressed ? QUIConstants.PressMessage
                    : eventCode == Released ? QUIConstants.ReleaseMessage
                    : eventCode == Clicked ? QUIConstants.ClickMessage
                    : null;
        if (!string.IsNullOrEmpty(name))
            PostMessage(name, null, QUIConstants.DontRequireReceiver);
        base.PostEvent(sender, eventCode, value1, value2, data);
    }
}

// A push button whose looks are refreshed on a fixed frame cycle.
public class QUIAnimatedButton : QUIButton
{
    public Object[] frames;
    public float frameInterval = 0.1f;
    public float cyclePause;
    public float frameTimer;
    public int frameIndex;
    public bool cycling = true;

    void Update()
    {
        if (disabled || frames == null || frames.Length == 0)
            return;
        frameTimer += Time.deltaTime;
        if (cycling)
        {
            if (frameTimer > frameInterval)
            {
                frameIndex = (frameIndex + 1) % frames.Length;
                if (cyclePause > 0 && frameIndex == 0)
                    cycling = false;
                frameTimer = 0;
                if (!pressed)
                    RefreshState();
            }
        }
        if (!cycling)
        {
            if (frameTimer >= cyclePause)
            {
                frameTimer = 0;
                cycling = true;
            }
        }
    }
}

// The check box: a tap (down and up inside) flips it; reports 1 turned on, 2 turned off, also sent
// by name (press and release messages) to its own object. On is the pressed flag.
public class QUIToggleButton : QUIButtonBase
{
    public const int TurnedOn = 1;
    public const int TurnedOff = 2;

    public override bool HandleInput(QUIInput input)
    {
        bool tapped;
        bool taken = TrackTap(input, out tapped);
        if (tapped)
            Tapped();
        return taken;
    }

    protected virtual void Tapped()
    {
        pressed = !pressed;
        RefreshState();
        PostEvent(this, pressed ? TurnedOn : TurnedOff, 0, 0, null);
    }

    public override void PostEvent(QUIControl sender, int eventCode, float value1, float value2, object data)
    {
        string name = eventCode == TurnedOn ? QUIConstants.PressMessage
                    : eventCode == TurnedOff ? QUIConstants.ReleaseMessage
                    : null;
        if (name != null)
            PostMessage(name, null, QUIConstants.DontRequireReceiver);
        base.PostEvent(sender, eventCode, value1, value2, data);
    }
}

// One item of a radio group: a tap turns it on (code 1); touch never turns it off.
public class QUIRadioButton : QUIButtonBase
{
    public const int TurnedOn = 1;

    public override bool HandleInput(QUIInput input)
    {
        bool tapped;
        bool taken = TrackTap(input, out tapped);
        if (tapped && !pressed)
        {
            pressed = true;
            RefreshState();
            PostEvent(this, TurnedOn, 0, 0, null);
        }
        return taken;
    }

    public bool IsOn()
    {
        return pressed;
    }

    public void SetOn(bool on)
    {
        pressed = on;
        fingerId = -1;
        RefreshState();
    }
}

// Above radio buttons: when one of them turns on, every other one turns off (without events).
public class QUIRadioGroup : QUIControl
{
    public override void OnChildEvent(QUIControl sender, int eventCode, float value1, float value2, object data)
    {
        if (eventCode == QUIRadioButton.TurnedOn)
        {
            QUIRadioButton[] items = GetComponentsInChildren<QUIRadioButton>();
            bool ours = false;
            foreach (QUIRadioButton item in items)
                ours |= item == sender;
            if (ours)
            {
                foreach (QUIRadioButton item in items)
                {
                    if (item != sender && item.pressed)
                        item.SetOn(false);
                }
            }
        }
        base.OnChildEvent(sender, eventCode, value1, value2, data);
    }
}
