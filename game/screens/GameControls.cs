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
