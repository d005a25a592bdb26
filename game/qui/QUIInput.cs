using System.Collections.Generic;
using ZentroEngine;

// One touch record of the interface kit: finger id, phase (0 began, 1 moved, 2 ended) and position
// (screen pixels from the bottom left, or world units once a screen root converted it). An ended
// record of a touch the system cancelled is marked `cancelled`: controls let go of the finger as on
// a lift, but a cancel is no tap, so nothing clicks, flips or turns on.
public struct QUIInput
{
    public int fingerId;
    public int phase;
    public Vector2 position;
    public bool cancelled;

    public const int Began = 0;
    public const int Moved = 1;
    public const int Ended = 2;

    public QUIInput(int fingerId, int phase, Vector2 position)
    {
        this.fingerId = fingerId;
        this.phase = phase;
        this.position = position;
        cancelled = false;
    }

    public override string ToString()
    {
        return "finger " + fingerId + " phase " + phase + " at " + position;
    }
}

// The frame's touch records, captured once per engine frame at the first call.
public static class QUIInputSource
{
    static int lastFrame = -1;

    public static QUIInput[] GetInputs()
    {
        int frame = Time.frameCount;
        if (frame != lastFrame)
            QUITouchInput.Capture();
        lastFrame = frame;
        return QUITouchInput.GetRecords();
    }
}

// Records from the engine's touches: began, moved and ended touches give a record each; a touch the
// system cancelled gives an ended record marked cancelled, so that no control stays held by a finger
// that is gone and none acts on it.
public static class QUITouchInput
{
    static QUIInput[] records;

    public static void Capture()
    {
        Touch[] touches = Input.touches;
        List<QUIInput> list = new List<QUIInput>(touches.Length);
        foreach (Touch touch in touches)
        {
            switch (touch.phase)
            {
                case TouchPhase.Began:
                    list.Add(new QUIInput(touch.fingerId, QUIInput.Began, touch.position));
                    break;
                case TouchPhase.Moved:
                    list.Add(new QUIInput(touch.fingerId, QUIInput.Moved, touch.position));
                    break;
                case TouchPhase.Ended:
                    list.Add(new QUIInput(touch.fingerId, QUIInput.Ended, touch.position));
                    break;
                case TouchPhase.Canceled:
                    QUIInput cancel = new QUIInput(touch.fingerId, QUIInput.Ended, touch.position);
                    cancel.cancelled = true;
                    list.Add(cancel);
                    break;
            }
        }
        records = list.ToArray();
    }

    public static QUIInput[] GetRecords()
    {
        return records;
    }
}

// One finger played by mouse button 0 (finger id 0).
public static class QUIMouseInput
{
    static QUIInput[] records;
    static bool buttonDown;
    static Vector2 lastPosition = new Vector2(0, 0);

    static readonly QUIInput[] none = new QUIInput[0];

    public static void Capture()
    {
        Vector3 mouse = Input.mousePosition;
        Vector2 position = new Vector2(mouse.x, mouse.y);
        if (Input.GetMouseButton(0))
        {
            if (!buttonDown)
            {
                buttonDown = true;
                lastPosition = position;
                records = new QUIInput[] { new QUIInput(0, QUIInput.Began, position) };
            }
            else if (position.x != lastPosition.x || position.y != lastPosition.y)
            {
                lastPosition = position;
                records = new QUIInput[] { new QUIInput(0, QUIInput.Moved, position) };
            }
            else
                records = none;
        }
        else if (buttonDown)
        {
            buttonDown = false;
            records = new QUIInput[] { new QUIInput(0, QUIInput.Ended, position) };
        }
        else
            records = none;
    }

    public static QUIInput[] GetRecords()
    {
        return records;
    }
}
