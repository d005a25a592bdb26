using ZentroEngine;

// A drag across a rectangle along one axis, as a progress from 0 to 1; a quick enough flick
// completes it on release.
public class SwipeGesture : QUIGesture
{
    public float dragLength;
    public float flickSpeed;
    public Vector2 size;
    public int axis;
    public int fingerId = -1;
    public Vector3 startPosition;
    public float startTime;
    public float endTime;

    public override bool HandleInput(QUIInput input)
    {
        switch (input.phase)
        {
            case QUIInput.Began:
                if (HitTest(input.position))
                {
                    fingerId = input.fingerId;
                    startPosition = new Vector3(input.position.x, input.position.y, 0);
                    startTime = Time.realtimeSinceStartup;
                    isIdle = false;
                }
                progress = 0;
                break;
            case QUIInput.Moved:
                if (input.fingerId != fingerId || isIdle)
                    break;
                if (dragLength == 0)
                    progress = 1;
                else
                {
                    float distance = axis == 0 ? input.position.x - startPosition.x : input.position.y - startPosition.y;
                    progress = Mathf.Clamp01(distance / dragLength);
                }
                break;
            case QUIInput.Ended:
                if (input.fingerId != fingerId || isIdle)
                    break;
                isIdle = true;
                fingerId = -1;
                startPosition = Vector3.zero;
                endTime = Time.realtimeSinceStartup;
                float speed = progress * dragLength / (endTime - startTime);
                if (flickSpeed * speed >= 0 && Mathf.Abs(speed) - Mathf.Abs(flickSpeed) >= 0)
                    progress = 1;
                break;
        }
        return false;
    }

    // A ray from the point straight down crosses an odd number of the rectangle's edges.
    public virtual bool HitTest(Vector2 point)
    {
        float w = size.x, h = size.y;
        Vector3[] corners = {
            transform.TransformPoint(new Vector3(-w / 2, h / 2, 0)), transform.TransformPoint(new Vector3(w / 2, h / 2, 0)),
            transform.TransformPoint(new Vector3(w / 2, -h / 2, 0)), transform.TransformPoint(new Vector3(-w / 2, -h / 2, 0)),
        };
        bool inside = false;
        for (int i = 0; i < 4; ++i)
        {
            Vector3 a = corners[i], b = corners[(i + 1) % 4];
            if (point.y < a.y && point.y < b.y)
                continue;
            if (point.x >= a.x && point.x >= b.x)
                continue;
            float t = (point.x - a.x) / (b.x - a.x);
            float y = a.y + t * (b.y - a.y);
            if (point.y >= y && t >= 0 && t <= 1)
                inside = !inside;
        }
        return inside;
    }
}
