using ZentroEngine;

// A time base that runs forward, loops, ping-pongs or finishes; Apply hands the frame on.
public class Tween : MonoBehaviour
{
    public object reference;
    public bool loop;
    public bool pingPong;
    public int easeType;
    public float duration = 1.0f;
    public float time;
    public bool finished;
    public float speed = 1.0f;

    protected virtual void Update()
    {
        Step(Time.deltaTime);
    }

    public void Step(float deltaTime)
    {
        if (finished)
            return;
        time += deltaTime * speed;
        if (loop && pingPong)
        {
            if (time >= duration)
            {
                time = duration;
                speed = -speed;
            }
            else if (time <= 0.0f)
            {
                time = 0.0f;
                speed = -speed;
            }
        }
        else if (loop)
        {
            if (time >= duration)
                time = 0.0f;
        }
        else if (pingPong)
        {
            if (time >= duration)
            {
                time = duration;
                speed = -speed;
            }
            else if (time <= 0.0f)
            {
                finished = true;
            }
        }
        else if (time >= duration)
        {
            finished = true;
        }
        Apply(deltaTime);
    }

    public virtual void Apply(float deltaTime) { }
}

// The easing curves of the tweens: from + (to − from) × g(time / duration), and the damped
// oscillation of type 1.
public static class Easing
{
    const float E = 2.7182817f;
    const float HalfPi = 1.5707964f;
    const float Pi = 3.1415927f;

    public static float Value(int type, float from, float to, float range, float time, float duration)
    {
        if (type == 1)
            return to - range * Mathf.Pow(E, -0.5f * time) * Mathf.Cos(HalfPi * time / (duration / 5.0f));
        float f = time / duration;
        float g;
        switch (type)
        {
            case 2: g = 1.0f - Mathf.Pow(2.0f, -10.0f * f); break;
            case 3: g = Mathf.Pow(2.0f, 10.0f * (f - 1.0f)) - 0.001f; break;
            case 4: g = 1.0f - Mathf.Cos(HalfPi * f); break;
            case 5: g = Mathf.Sin(HalfPi * f); break;
            case 6: g = (1.0f - Mathf.Cos(Pi * f)) / 2.0f; break;
            default: g = f; break;
        }
        return from + (to - from) * g;
    }
}

// A tween of one float from `from` to `to`, applied by the subclasses.
public class FloatTween : Tween
{
    public float from;
    public float to;
    public float range;

    public void ResetRange() { range = to - from; }

    public override void Apply(float deltaTime)
    {
        float value = Easing.Value(easeType, from, to, range, time, duration);
        if (finished)
            value = pingPong ? from : to;
        ApplyValue(value);
    }

    public virtual void ApplyValue(float value) { }
}

public class SpriteValueTween : FloatTween
{
    QUISprite target;

    void Start()
    {
        target = GetComponent<QUISprite>();
        if (target != null)
            from = target.Alpha;
        ResetRange();
    }

    public override void ApplyValue(float value)
    {
        if (target != null)
            target.Alpha = value;
    }
}

public class RotationTween : FloatTween
{
    void Start()
    {
        from = transform.eulerAngles.z;
        ResetRange();
    }

    public override void ApplyValue(float value)
    {
        Vector3 angles = transform.eulerAngles;
        transform.eulerAngles = new Vector3(angles.x, angles.y, value);
    }
}

public class ScaleTween : FloatTween
{
    void Start()
    {
        transform.localScale = new Vector3(from, from, 0.0f);
        ResetRange();
    }

    public override void ApplyValue(float value)
    {
        transform.localScale = new Vector3(value, value, 0.0f);
    }
}

public class AlphaTween : FloatTween
{
    Material target;

    void Start()
    {
        target = GetComponent<Renderer>().material;
        from = target.color.a;
        ResetRange();
    }

    public override void ApplyValue(float value)
    {
        Color colour = target.color;
        colour.a = value;
        target.color = colour;
    }
}

public class PositionXTween : FloatTween
{
    QUIMeshElement target;

    void Start()
    {
        from = transform.position.x;
        target = GetComponent<QUIMeshElement>();
        ResetRange();
    }

    public override void ApplyValue(float value)
    {
        Vector3 at = transform.position;
        transform.position = new Vector3(value, at.y, at.z);
        if (target != null)
            target.SetDirty(true);
    }
}

// Moves along y; the mesh element is rebuilt while the sprite, its mask object and the element
// are all alive.
public class PositionYTween : FloatTween
{
    QUISprite first;
    QUIMeshElement second;

    void Start()
    {
        from = transform.position.y;
        first = GetComponent<QUISprite>();
        second = GetComponent<QUIMeshElement>();
        ResetRange();
    }

    public override void ApplyValue(float value)
    {
        Vector3 at = transform.position;
        transform.position = new Vector3(at.x, value, at.z);
        if (first != null && first.maskObject != null && second != null)
            second.SetDirty(true);
    }
}
