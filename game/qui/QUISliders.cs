using ZentroEngine;

// A value from 0 to 1 along one axis of its track (the control's rectangle): a bar picture revealed
// up to the value by a clip quad the slider makes, a thumb at the revealed part's edge, and the
// finger that touched the track changing the value until it is lifted. Event 1: value changed.
public class QUISlider : QUIRectControl
{
    public const int ValueChanged = 1;
    public const string FillName = "QUISliderFill";

    public GameObject barObject;
    public Transform thumb;
    public QUIControl thumbControl;
    public QUISprite barSprite;
    public QUIQuad fillQuad;
    public int orientation;
    public float value = 1;
    public float appliedValue = -1;
    public int fingerId = -1;

    protected bool Horizontal { get { return orientation == 0; } }

    public int Orientation
    {
        get { return orientation; }
        set { orientation = value; }
    }

    public virtual float Value
    {
        get { return appliedValue; }
        set { SetValue(value); }
    }

    void Start()
    {
        Setup();
        ApplyStartValue();
    }

    // The start-up application of the configured value (the frame slider's set-up applies it).
    protected virtual void ApplyStartValue()
    {
        Refresh();
    }

    public virtual void Setup()
    {
        GameObject fill = new GameObject(FillName);
        fill.transform.parent = transform;
        fill.transform.localPosition = Horizontal ? new Vector3(-size.x / 2, 0, 0) : new Vector3(0, -size.y / 2, 0);
        fillQuad = fill.AddComponent<QUIQuad>();
        fillQuad.Size = new Vector2(size.x * 2, size.y * 2);
        if (barObject != null)
        {
            barSprite = barObject.GetComponent<QUISprite>();
            if (barSprite != null)
            {
                barSprite.clipObject = fill;
                barSprite.RebuildNow();
            }
        }
        if (thumb != null)
            thumbControl = thumb.GetComponent<QUIControl>();
    }

    public void Refresh()
    {
        SetValue(value);
    }

    public virtual void SetValue(float v)
    {
        v = Mathf.Clamp01(v);
        value = v;
        if (appliedValue == v)
            return;
        ApplyFill(v, Horizontal ? v * size.x * 2 : v * size.y * 2, true);
    }

    // Resizes the fill quad to `along` (and across to twice the track, when asked), redraws the bar,
    // moves the thumb to the fill's edge and posts the value.
    protected void ApplyFill(float v, float along, bool resetAcross)
    {
        appliedValue = v;
        if (fillQuad != null)
        {
            Vector2 current = fillQuad.Size;
            if (Horizontal)
                fillQuad.Size = new Vector2(along, resetAcross ? size.y * 2 : current.y);
            else
                fillQuad.Size = new Vector2(resetAcross ? size.x * 2 : current.x, along);
        }
        if (barSprite != null)
            barSprite.RebuildNow();
        if (thumb != null && fillQuad != null)
        {
            Vector3 fill = fillQuad.transform.localPosition;
            Vector3 p = thumb.localPosition;
            if (Horizontal)
                p.x = fill.x + along / 2;
            else
                p.y = fill.y + along / 2;
            thumb.localPosition = p;
        }
        PostEvent(this, ValueChanged, value, 0, null);
    }

    protected Vector3 LocalPoint(Vector2 point)
    {
        return transform.worldToLocalMatrix.MultiplyPoint3x4(new Vector3(point.x, point.y, 0));
    }

    public virtual void SetValueAt(Vector2 point)
    {
        Vector3 q = LocalPoint(point);
        SetValue(Horizontal ? q.x / size.x + 0.5f : q.y / size.y + 0.5f);
    }

    void PassToThumb(QUIInput input)
    {
        if (thumbControl != null)
            thumbControl.HandleInput(input);
    }

    public override bool HandleInput(QUIInput input)
    {
        if (input.phase == QUIInput.Began)
        {
            if (!HitTest(input.position))
                return false;
            SetValueAt(input.position);
            fingerId = input.fingerId;
            PassToThumb(input);
            return false;
        }
        if (input.fingerId != fingerId)
            return false;
        PassToThumb(input);
        if (input.phase == QUIInput.Moved)
        {
            SetValueAt(input.position);
            return true;
        }
        fingerId = -1;
        return false;
    }
}

// A slider whose thumb is a stretch bar that stays inside the track: the fill runs from half the
// bar's length to the track's length less half of it.
public class QUIFrameSlider : QUISlider
{
    public QUIStretchBar frame;
    public float lastFrameValue = 1;

    protected override void ApplyStartValue()
    {
        if (frame == null)
            Refresh();
    }

    public override void Setup()
    {
        base.Setup();
        if (thumb == null)
            return;
        frame = thumb.GetComponent<QUIStretchBar>();
        lastFrameValue = value;
        if (frame != null)
        {
            frame.Setup();
            SetValueWithFrame(value, frame);
        }
    }

    float BarLength(QUIStretchBar bar)
    {
        return Horizontal ? bar.Size.x : bar.Size.y;
    }

    float TrackLength()
    {
        return Horizontal ? size.x : size.y;
    }

    public override void SetValue(float v)
    {
        if (frame != null)
            SetValueWithFrame(v, frame);
        else
            SetValuePlain(v);
    }

    public void SetValuePlain(float v)
    {
        base.SetValue(v);
    }

    // Stores and posts every time, even an unchanged value: the bar calls it when its own size changed.
    public void SetValueWithFrame(float v, QUIStretchBar bar)
    {
        v = Mathf.Clamp01(v);
        value = v;
        float f = BarLength(bar);
        float track = TrackLength();
        float along = Mathf.Clamp((f / 2 + v * (track - f)) * 2, f, (track - f / 2) * 2);
        ApplyFill(v, along, false);
    }

    public override void SetValueAt(Vector2 point)
    {
        if (frame == null)
        {
            base.SetValueAt(point);
            return;
        }
        Vector3 q = LocalPoint(point);
        float f = BarLength(frame);
        float track = TrackLength();
        float along = Horizontal ? q.x : q.y;
        SetValue((along + track / 2 - f / 2) / (track - f));
    }

    void Update()
    {
        Sync();
    }

    public void Sync()
    {
        if (frame == null || value == lastFrameValue)
            return;
        lastFrameValue = value;
        SetValueWithFrame(value, frame);
    }
}

// A bar of a start cap, a stretchable middle and an end cap covering a fraction of its owning frame
// slider's length, the caps travelling with the middle's ends. It draws nothing itself; it keeps the
// world rectangle of the assembled bar as a quad (its size and rect), so it also serves as a clip or
// mask rectangle.
public class QUIStretchBar : QUIQuad
{
    public GameObject startCap;
    public GameObject middle;
    public GameObject endCap;
    public QUIFrameSlider owner;
    public QUIQuad startQuad, middleQuad, endQuad;
    public float fill;
    public float value;
    public float spacing;
    public float liveSpacing;
    public float offset;
    public Vector2 trackSize;
    public Vector2 barSize;
    public int orientation;
    public Vector3 startPosition, middlePosition, middleScale, endPosition;
    public Vector3 savedStartPosition, savedMiddlePosition, savedMiddleScale, savedEndPosition;
    public Vector2 savedTrackSize;

    public float Value { get { return value; } set { this.value = value; } }
    public float LiveSpacing { get { return liveSpacing; } set { liveSpacing = value; } }

    // The along coordinate (x for orientation 0, else y) of a vector, read and written.
    float Along(Vector3 v) { return orientation == 0 ? v.x : v.y; }
    float Along(Vector2 v) { return orientation == 0 ? v.x : v.y; }
    float Across(Vector2 v) { return orientation == 0 ? v.y : v.x; }

    Vector3 WithAlong(Vector3 v, float along)
    {
        if (orientation == 0)
            v.x = along;
        else
            v.y = along;
        return v;
    }

    Vector2 Sized(float along, float across)
    {
        return orientation == 0 ? new Vector2(along, across) : new Vector2(across, along);
    }

    static Vector2 QuadSize(QUIQuad quad)
    {
        return quad == null ? Vector2.zero : quad.size;
    }

    public void Setup()
    {
        value = Mathf.Clamp01(fill);
        spacing = Mathf.Max(0, spacing);
        liveSpacing = spacing;
        orientation = owner.orientation;
        float b = 0;
        if (middle != null)
        {
            middleQuad = middle.GetComponent<QUIQuad>();
            b = Along(QuadSize(middleQuad));
            middlePosition = new Vector3(0, 0, middle.transform.localPosition.z);
            middle.transform.localPosition = middlePosition;
            savedMiddlePosition = middlePosition;
            middleScale = middle.transform.localScale;
            savedMiddleScale = middleScale;
        }
        if (startCap != null)
        {
            startQuad = startCap.GetComponent<QUIQuad>();
            float a = Along(QuadSize(startQuad));
            startPosition = WithAlong(startPosition, Along(middlePosition) - b / 2 - spacing - a / 2);
            startCap.transform.localPosition = startPosition;
            savedStartPosition = startPosition;
        }
        if (endCap != null)
        {
            endQuad = endCap.GetComponent<QUIQuad>();
            float c = Along(QuadSize(endQuad));
            endPosition = WithAlong(endPosition, Along(middlePosition) + b / 2 + spacing + c / 2);
            endCap.transform.localPosition = endPosition;
            savedEndPosition = endPosition;
        }
        if (owner != null)
        {
            trackSize = owner.size;
            savedTrackSize = trackSize;
        }
        Layout(value);
    }

    public void RestoreLayout(bool withScale)
    {
        startPosition = savedStartPosition;
        middlePosition = savedMiddlePosition;
        endPosition = savedEndPosition;
        if (withScale)
            middleScale = savedMiddleScale;
        trackSize = savedTrackSize;
    }

    public void Layout(float v)
    {
        if (middle == null)
            return;
        float w = Along(trackSize);
        Vector2 bSize = QuadSize(middleQuad);
        float b = Along(bSize);
        Vector2 aSize = QuadSize(startQuad), cSize = QuadSize(endQuad);
        float a = Along(aSize), c = Along(cSize);
        bool hasStart = startCap != null, hasEnd = endCap != null;
        float s;
        if (hasStart && hasEnd)
        {
            s = v * (w - a - c - 2 * spacing) / b;
            offset = (c - a) / 2;
            float shift = (liveSpacing - spacing) + b * (1 - s) / 2;
            startPosition = WithAlong(startPosition, Along(startPosition) + shift - offset);
            endPosition = WithAlong(endPosition, Along(endPosition) - shift - offset);
            middlePosition = WithAlong(middlePosition, Along(middlePosition) - offset);
            barSize = Sized(2 * spacing + a + c + b * s, Mathf.Max(Across(aSize), Mathf.Max(Across(bSize), Across(cSize))));
        }
        else if (hasStart)
        {
            s = v * (w - a - spacing) / b;
            startPosition = WithAlong(startPosition, Along(startPosition) + b * (1 - s) / 2);
            barSize = Sized(spacing + a + b * s, Mathf.Max(Across(aSize), Across(bSize)));
            offset = (Along(barSize) - b * s) / 2;
            startPosition = WithAlong(startPosition, Along(startPosition) + offset);
            middlePosition = WithAlong(middlePosition, Along(middlePosition) + offset);
        }
        else if (hasEnd)
        {
            s = v * (w - c - spacing) / b;
            endPosition = WithAlong(endPosition, Along(endPosition) - b * (1 - s) / 2);
            barSize = Sized(spacing + c + b * s, Mathf.Max(Across(bSize), Across(cSize)));
            offset = (Along(barSize) - b * s) / 2;
            endPosition = WithAlong(endPosition, Along(endPosition) - offset);
            middlePosition = WithAlong(middlePosition, Along(middlePosition) - offset);
        }
        else
        {
            s = v * w / b;
            barSize = Sized(b * s, Across(bSize));
        }
        middleScale = WithAlong(middleScale, s);
        middle.transform.localScale = middleScale;
        middle.transform.localPosition = middlePosition;
        if (hasStart)
            startCap.transform.localPosition = startPosition;
        if (hasEnd)
            endCap.transform.localPosition = endPosition;
        Size = barSize;
    }

    // The per-frame step: a changed fill is laid out again from the saved layout, then the quad's
    // own step keeps the rectangle.
    public override void Refresh()
    {
        fill = Mathf.Clamp01(fill);
        if (value != fill)
        {
            value = fill;
            RestoreLayout(true);
            Layout(value);
            if (owner != null)
                owner.SetValueWithFrame(owner.value, this);
        }
        base.Refresh();
    }
}
