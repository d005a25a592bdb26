using ZentroEngine;

// One touch as the kit's controls take it: a field-for-field copy of the engine's touch record.
public struct UITouchInner
{
    public const int Began = 0;
    public const int Moved = 1;
    public const int Stationary = 2;
    public const int Ended = 3;
    public const int Cancelled = 4;

    public int FingerId;
    // Screen pixels, origin bottom-left, y up.
    public Vector2 Position;
    public Vector2 DeltaPosition;
    public float DeltaTime;
    public int TapCount;
    public int Phase;

    public UITouchInner(int fingerId, Vector2 position, int phase)
    {
        FingerId = fingerId;
        Position = position;
        DeltaPosition = Vector2.zero;
        DeltaTime = 0.0f;
        TapCount = 0;
        Phase = phase;
    }
}

// The engine's current touches as the kit's records. While at most two fingers are down it
// allocates nothing: the empty, one- and two-element arrays are shared, and each call overwrites
// what the previous one answered. More fingers share one array while their count stays the same.
public static class UITouchTracker
{
    static UITouchInner[] many = new UITouchInner[0];
    static readonly UITouchInner[] none = new UITouchInner[0];
    static readonly UITouchInner[] one = new UITouchInner[1];
    static readonly UITouchInner[] two = new UITouchInner[2];

    public static UITouchInner[] GetTouches()
    {
        int n = Input.touchCount;
        UITouchInner[] into;
        if (n == 0)
            return none;
        if (n == 1)
            into = one;
        else if (n == 2)
            into = two;
        else
            into = many.Length == n ? many : (many = new UITouchInner[n]);
        for (int i = 0; i < n; ++i)
        {
            Touch touch = Input.GetTouch(i);
            into[i].FingerId = touch.fingerId;
            into[i].Position = touch.position;
            into[i].DeltaPosition = touch.deltaPosition;
            into[i].DeltaTime = touch.deltaTime;
            into[i].TapCount = touch.tapCount;
            into[i].Phase = (int)touch.phase;
        }
        return into;
    }
}

// The pinch control: follows two fingers that went down inside its rectangle and reports how the
// distance between them changes (event 0 pinch started, 1 change in distance, 2 pinch ended). It
// draws nothing and never takes a finger going down, so controls below still get it.
public class UIZoom : UIControl
{
    public struct TouchInfo
    {
        public int FingerId;
        public Vector2 Position;
    }

    readonly TouchInfo[] touches = new TouchInfo[2];
    int nextSlot;
    float distance;
    bool zooming;

    public UIZoom()
    {
        touches[0].FingerId = -1;
        touches[1].FingerId = -1;
    }

    public bool Zooming { get { return zooming; } }

    bool BothHeld { get { return touches[0].FingerId != -1 && touches[1].FingerId != -1; } }

    float Spread { get { return (touches[0].Position - touches[1].Position).magnitude; } }

    public override bool HandleInput(UITouchInner touch)
    {
        Vector2 p = touch.Position;
        if (touch.Phase == UITouchInner.Began)
        {
            if (HitTest(p))
            {
                touches[nextSlot].FingerId = touch.FingerId;
                touches[nextSlot].Position = p;
                nextSlot = 1 - nextSlot;
                if (BothHeld)
                {
                    distance = Spread;
                    zooming = true;
                    Report(0, 0.0f, 0.0f);
                }
            }
            return false;
        }
        if (touch.Phase == UITouchInner.Moved)
        {
            if (!BothHeld || !HitTest(p))
                return false;
            int slot = touches[0].FingerId == touch.FingerId ? 0 : touches[1].FingerId == touch.FingerId ? 1 : -1;
            if (slot < 0)
                return false;
            touches[slot].Position = p;
            float d = Spread;
            Report(1, d - distance, 0.0f);
            distance = d;
            return true;
        }
        if (Lifted(touch))
        {
            bool ended = false;
            for (int slot = 0; slot < 2; ++slot)
            {
                if (touches[slot].FingerId != touch.FingerId)
                    continue;
                touches[slot].FingerId = -1;
                nextSlot = slot;
                if (zooming)
                {
                    zooming = false;
                    ended = true;
                    Report(2, 0.0f, 0.0f);
                }
            }
            return ended;
        }
        return false;
    }
}
