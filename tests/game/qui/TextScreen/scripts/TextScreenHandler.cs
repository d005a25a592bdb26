using System.Globalization;
using ZentroEngine;

// A swipe across a page frame: a touch that goes down inside the frame and moves `direction` (1
// leftwards for the next page, -1 rightwards for the previous) by `distance` units is a whole swipe.
public class SwipeGesture : QUIGesture
{
    // The frame's object (the frame comes later in the level than the gestures it names).
    public GameObject frameObject;
    public int direction = 1;
    public float distance = 200;

    int finger = -1;
    float startX;

    public override bool HandleInput(QUIInput input)
    {
        if (input.phase == QUIInput.Began)
        {
            progress = 0;
            QUIPageFrame frame = frameObject == null ? null : frameObject.GetComponent<QUIPageFrame>();
            if (frame == null || !frame.HitTest(input.position))
                return false;
            finger = input.fingerId;
            startX = input.position.x;
            isFinished = false;
            isIdle = false;
            return true;
        }
        if (input.fingerId != finger)
            return false;
        progress = Mathf.Clamp01((startX - input.position.x) * direction / distance);
        if (input.phase == QUIInput.Ended)
        {
            finger = -1;
            isFinished = true;
            isIdle = true;
        }
        return true;
    }
}

// The QUI text screen's handler: loads the text tables, brings the first page in, and logs
// "[qui-text] frame F: ..." lines for the control events, the page turns, the labels' layouts and
// the fader.
public class TextScreenHandler : MonoBehaviour
{
    public QUIPageFrame pageFrame;
    public QUIScreenFader fader;
    public QUIBitmapText[] labels;

    bool wasAnimating;

    static string Number(float value)
    {
        return value.ToString("0.###", CultureInfo.InvariantCulture);
    }

    static void Trace(string text)
    {
        Debug.Log("[qui-text] frame " + Time.frameCount + ": " + text);
    }

    void Awake()
    {
        QUITextTable.Instance.Load("texts/default", "texts/chinese");
    }

    void Start()
    {
        pageFrame.AddPagesChangedListener(OnPagesChanged);
        pageFrame.NextPage(true);
        fader.fadeInDone = delegate { Trace("faded in"); };
        Trace("ready " + Screen.width + "x" + Screen.height + " language " + Application.systemLanguage);

    }

    void OnPagesChanged(QUIPageFrame frame)
    {
        Trace("page " + frame.CurrentIndex);
    }

    void LateUpdate()
    {
        if (Time.frameCount == 3)
        {
            foreach (QUIBitmapText label in labels)
            {
                Bounds b = label.bounds;
                Trace("label " + label.name + " '" + label.ProcessedText.Replace("\n", "|") + "' " + Number(b.min.x) + " " +
                      Number(b.max.y) + " " + Number(b.size.x) + " " + Number(b.size.y));
            }
        }
        // The pages' places once the frame has started, and whenever its clips have ended.
        bool animating = pageFrame.IsAnimating;
        if (Time.frameCount == 3 || (wasAnimating && !animating))
        {
            string at = "";
            foreach (QUIPage page in pageFrame.pages)
                at += " " + Number(page.transform.localPosition.x);
            Trace("pages at" + at);
        }
        wasAnimating = animating;
    }

    void OnControl(QUIControl sender, int code, float value1, float value2, object data)
    {
        if (sender is QUIScrollList)
        {
            if (code != QUIScrollList.TouchEnded)
                return;
            QUIScrollList list = (QUIScrollList)sender;
            Vector3 at = list.container.transform.localPosition;
            Trace(sender.name + " ended at " + Number(at.x) + " " + Number(at.y));
            return;
        }
        if (sender is QUIDragPanel && code == QUIDragPanel.PositionChanged)
            return;
        Trace(sender.name + " " + code + " " + Number(value1) + " " + Number(value2));
    }
}
