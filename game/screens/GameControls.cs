using ZentroEngine;

// A touch blocker that takes only the first touch of a gesture: moves and ends always pass on.
public class BeganTouchBlocker : QUIRectControl
{
    public bool blocking = true;

    public override bool HandleInput(QUIInput input)
    {
        if (input.phase != QUIInput.Began)
            return false;
        if (base.HandleInput(input))
            return true;
        return blocking && HitTest(input.position);
    }
}

// A container of push buttons whose reset keeps the first pressed one pressed.
public class RadioGroup : QUIControl
{
    public override void ResetState()
    {
        QUIToggleButton kept = null;
        foreach (QUIToggleButton button in GetComponentsInChildren<QUIToggleButton>())
            if (button.pressed)
            {
                kept = button;
                break;
            }
        ResetChildren();
        if (kept != null)
        {
            kept.pressed = true;
            kept.RefreshLook();
        }
    }
}

// A click button with three text labels.
public class LabelledButton : QUIButton
{
    public QUIBitmapText label1;
    public QUIBitmapText label2;
    public QUIBitmapText label3;

    public void SetLabel1(string text) { ScreenHelper.SetText(label1, text); }
    public void SetLabel2(string text) { ScreenHelper.SetText(label2, text); }
    public void SetLabel3(string text) { ScreenHelper.SetText(label3, text); }
}

// An on/off switch shown by a fill image clipped to the value and a knob at the fill's end:
// horizontal switches toggle on each began and moved touch, vertical ones follow the finger
// across their middle. Reports ValueChanged with the value.
public class FillSwitch : QUIRectControl
{
    public const string FillQuadName = "FillClip";
    public static int ValueChanged = 1;

    public GameObject fillHolder;
    public Transform knob;
    public QUIControl knobControl;
    public QUISprite fillImage;
    public QUIQuad fillQuad;
    public int orientation;
    public float value = 1;
    public float shownValue = -1;
    public int fingerId = -1;

    bool Horizontal { get { return orientation == 0; } }

    void Start()
    {
        float w = size.x, h = size.y;
        var clip = new GameObject(FillQuadName);
        clip.transform.parent = transform;
        clip.transform.localPosition = Horizontal ? new Vector3(-w / 2, 0, 0) : new Vector3(0, -h / 2, 0);
        fillQuad = clip.AddComponent<QUIQuad>();
        fillQuad.Size = new Vector2(2 * w, 2 * h);
        if (fillHolder != null)
        {
            fillImage = fillHolder.GetComponent<QUISprite>();
            if (fillImage != null)
            {
                fillImage.clipObject = clip;
                fillImage.SetDirty(true);
                fillImage.RebuildNow();
            }
        }
        if (knob != null)
            knobControl = knob.GetComponent<QUIControl>();
    }

    public override bool HandleInput(QUIInput input)
    {
        if (input.phase == QUIInput.Began)
        {
            if (HitTest(input.position))
            {
                SetFromPoint(input.position);
                fingerId = input.fingerId;
                if (knobControl != null)
                    knobControl.HandleInput(input);
            }
            return false;
        }
        if (input.fingerId != fingerId)
            return false;
        if (input.phase == QUIInput.Moved)
        {
            SetFromPoint(input.position);
            if (knobControl != null)
                knobControl.HandleInput(input);
            return true;
        }
        if (knobControl != null)
            knobControl.HandleInput(input);
        fingerId = -1;
        return false;
    }

    void SetFromPoint(Vector2 point)
    {
        Vector3 local = transform.worldToLocalMatrix.MultiplyPoint(new Vector3(point.x, point.y, 0));
        if (Horizontal)
            SetValue(value == 0 ? 1 : 0);
        else
            SetValue(local.y / size.y > 0 ? 1 : 0);
    }

    public float GetValue() { return value; }
    public float GetShownValue() { return shownValue; }
    public void SetValueRaw(float v) { value = v; }
    public void Refresh() { SetValue(value); }

    public void SetValue(float v)
    {
        value = Mathf.Clamp01(v);
        if (value == shownValue)
            return;
        shownValue = value;
        float w = size.x, h = size.y;
        if (fillQuad != null)
        {
            fillQuad.Size = Horizontal ? new Vector2(2 * w * value, 2 * h) : new Vector2(2 * w, 2 * h * value);
            if (knob != null)
            {
                Vector3 at = knob.localPosition;
                Vector3 quad = fillQuad.transform.localPosition;
                if (Horizontal)
                    at.x = quad.x + fillQuad.Size.x / 2;
                else
                    at.y = quad.y + fillQuad.Size.y / 2;
                knob.localPosition = at;
            }
        }
        if (fillImage != null)
        {
            fillImage.SetDirty(true);
            fillImage.RebuildNow();
        }
        PostEvent(this, ValueChanged, value, 0, null);
    }
}
