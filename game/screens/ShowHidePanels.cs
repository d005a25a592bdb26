using ZentroEngine;

// A panel shown and hidden as its whole object tree.
public class ShowHidePanel : MonoBehaviour
{
    public bool initialized;

    public virtual void Init()
    {
        initialized = true;
    }

    public virtual void Hide()
    {
        if (!initialized)
            Init();
        gameObject.SetActiveRecursively(false);
    }

    // Everything under the panel comes on, its buttons' pressed and disabled looks too: each button
    // then shows only the look of its state again.
    public virtual void Show()
    {
        if (!initialized)
            Init();
        gameObject.SetActiveRecursively(true);
        foreach (QUIButtonBase button in GetComponentsInChildren<QUIButtonBase>())
            button.RefreshLook();
    }

    // Turns a decoration by 90 degrees a second about z.
    public static void TurnDecoration(Component decoration, bool clockwise)
    {
        if (decoration == null)
            return;
        Vector3 angles = decoration.transform.eulerAngles;
        angles.z += (clockwise ? -90f : 90f) * Time.deltaTime;
        decoration.transform.eulerAngles = angles;
    }
}

public class IconNoticeRecord
{
    public string frameName;
    public string text;
    public object tag;
}

public class CountNoticeRecord
{
    public int first;
    public int second;
    public int third;
}

// A notice of a text and an image while two decorations turn.
public class IconNoticePanel : ShowHidePanel
{
    public QUIBitmapText text;
    public QUISprite icon;
    public Component spinnerA;
    public Component spinnerB;

    public void ShowNotice(IconNoticeRecord record)
    {
        Show();
        ScreenHelper.SetText(text, record.text);
        ScreenHelper.SetFrame(icon, record.frameName);
    }

    void Update()
    {
        TurnDecoration(spinnerA, true);
        TurnDecoration(spinnerB, false);
    }
}

// A notice of two counts while two decorations turn.
public class CountNoticePanel : ShowHidePanel
{
    public const string CountPrefix = "x";
    public const string CountSuffix = "";

    public QUIBitmapText textA;
    public QUIBitmapText textB;
    public Component spinnerA;
    public Component spinnerB;

    public void ShowNotice(CountNoticeRecord record)
    {
        Show();
        ScreenHelper.SetText(textA, record.second.ToString());
        ScreenHelper.SetText(textB, CountPrefix + record.third.ToString() + CountSuffix);
    }

    void Update()
    {
        TurnDecoration(spinnerA, true);
        TurnDecoration(spinnerB, false);
    }
}

// A loading indicator: while running, its spinner image turns by 30 degrees each 1/12 second,
// at most one step a frame.
public class LoadingSpinner : MonoBehaviour
{
    const float StepSeconds = 1f / 12f;

    public Component spinner;
    public Component secondPart;
    public Component thirdPart;
    public bool running;
    public float timer;

    public void SetVisible(bool visible)
    {
        running = visible;
        timer = 0;
        ScreenHelper.SetActiveTree(thirdPart != null ? thirdPart.gameObject : null, visible);
        ScreenHelper.SetActiveTree(spinner != null ? spinner.gameObject : null, visible);
        ScreenHelper.SetActiveTree(secondPart != null ? secondPart.gameObject : null, visible);
    }

    void Start()
    {
        SetVisible(false);
    }

    void Update()
    {
        if (!running)
            return;
        timer += Time.deltaTime;
        if (timer <= StepSeconds)
            return;
        if (spinner != null)
        {
            Vector3 angles = spinner.transform.eulerAngles;
            angles.z -= 30f;
            spinner.transform.eulerAngles = angles;
        }
        timer = 0;
    }
}

// Puts the screen's transition (the fader) into its first state when the scene starts.
public class TransitionStarter : MonoBehaviour
{
    public QUIScreenFader transition;

    void Start()
    {
        if (transition != null)
            transition.FadeIn();
    }
}
