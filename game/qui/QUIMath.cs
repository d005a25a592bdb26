using ZentroEngine;

// Small numeric operations of the kit: angles, colour packing, texture rectangles, spring motion.
public static class QUIMath
{
    // Into [-180, 180] by one remainder, so that a huge angle ends as quickly as a small one; an
    // infinite or NaN angle is reported and becomes 0.
    public static float WrapDegrees(float a)
    {
        if (!Finite(a, "WrapDegrees"))
            return 0;
        a %= 360;
        if (a > 180)
            a -= 360;
        else if (a < -180)
            a += 360;
        return a;
    }

    // Whether the angle is a number that can be wrapped; an error names the operation and the value.
    public static bool Finite(float angle, string operation)
    {
        if (!float.IsNaN(angle) && !float.IsInfinity(angle))
            return true;
        Debug.LogError(operation + " was given the angle " + angle + ", which is not finite: 0 is used");
        return false;
    }

    public static int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return 15;
    }

    // RGBA bytes from the top byte down; each channel is clamped to 0..1 first, so that no channel
    // spills into its neighbours.
    public static int PackColor(Color c)
    {
        return (Byte(c.r) << 24) | (Byte(c.g) << 16) | (Byte(c.b) << 8) | Byte(c.a);
    }

    static int Byte(float channel)
    {
        return Mathf.RoundToInt(Mathf.Clamp01(channel) * 255);
    }

    public static Color UnpackColor(int v)
    {
        const float scale = 0.003921569f;
        return new Color(((v >> 24) & 255) * scale, ((v >> 16) & 255) * scale, ((v >> 8) & 255) * scale, (v & 255) * scale);
    }

    public static Rect PixelsToUV(Rect p, int width, int height)
    {
        if (width == 0 || height == 0)
            return p;
        Rect r = new Rect();
        r.xMin = p.x / width;
        r.xMax = p.xMax / width;
        r.yMin = 1 - p.yMax / height;
        r.yMax = 1 - p.y / height;
        return r;
    }

    public static Rect UVToPixels(Rect u, int width, int height, bool snap)
    {
        float xMin = u.x * width, xMax = u.xMax * width;
        float yMin = (1 - u.yMax) * height, yMax = (1 - u.y) * height;
        if (snap)
        {
            xMin = Mathf.RoundToInt(xMin);
            xMax = Mathf.RoundToInt(xMax);
            yMin = Mathf.RoundToInt(yMin);
            yMax = Mathf.RoundToInt(yMax);
        }
        Rect r = new Rect();
        r.xMin = xMin;
        r.xMax = xMax;
        r.yMin = yMin;
        r.yMax = yMax;
        return r;
    }

    public static Rect RoundRect(Rect r)
    {
        Rect rounded = new Rect();
        rounded.xMin = Mathf.RoundToInt(r.xMin);
        rounded.yMin = Mathf.RoundToInt(r.yMin);
        rounded.xMax = Mathf.RoundToInt(r.xMax);
        rounded.yMax = Mathf.RoundToInt(r.yMax);
        return rounded;
    }

    public static Rect SnapUVToPixels(Rect u, int width, int height)
    {
        return PixelsToUV(RoundRect(UVToPixels(u, width, height, true)), width, height);
    }

    static bool ShiftsHalfPixels()
    {
        int platform = Application.platform;
        return platform == 2 || platform == 5 || platform == 7;
    }

    public static Vector3 HalfPixelShift(Vector3 p)
    {
        return ShiftsHalfPixels() ? new Vector3(p.x - 0.5f, p.y + 0.5f, p.z) : p;
    }

    public static Vector3 HalfPixelShiftEven(Vector3 p, Vector3 scale)
    {
        if (!ShiftsHalfPixels())
            return p;
        if (Mathf.RoundToInt(scale.x) == 2 * Mathf.RoundToInt(scale.x * 0.5f))
            p.x -= 0.5f;
        if (Mathf.RoundToInt(scale.y) == 2 * Mathf.RoundToInt(scale.y * 0.5f))
            p.y += 0.5f;
        return p;
    }

    // The offset that moves the rectangle (min, max) into the area (areaMin, areaMax); an area
    // narrower than the rectangle is first widened by the whole difference on both sides.
    public static Vector2 ContainOffset(Vector2 min, Vector2 max, Vector2 areaMin, Vector2 areaMax)
    {
        return new Vector2(ContainAxis(min.x, max.x, areaMin.x, areaMax.x), ContainAxis(min.y, max.y, areaMin.y, areaMax.y));
    }

    static float ContainAxis(float min, float max, float areaMin, float areaMax)
    {
        if (areaMax - areaMin < max - min)
        {
            float diff = (max - min) - (areaMax - areaMin);
            areaMin -= diff;
            areaMax += diff;
        }
        float offset = 0;
        if (min < areaMin)
            offset += areaMin - min;
        if (max > areaMax)
            offset -= max - areaMax;
        return offset;
    }

    public static Vector3 DampOffset(ref Vector3 velocity, float strength, float deltaTime)
    {
        float damping = 1 - strength * 0.001f;
        int steps = Mathf.RoundToInt(deltaTime * 1000);
        Vector3 offset = Vector3.zero;
        for (int i = 0; i < steps; ++i)
        {
            offset += velocity * 0.06f;
            velocity = velocity * damping;
        }
        return offset;
    }

    static int SpringSteps(float deltaTime)
    {
        return Mathf.RoundToInt(deltaTime * 1000);
    }

    static float SpringFactor(float strength)
    {
        return (1 - strength * 0.001f) / 60;
    }

    public static float SpringStep(float from, float to, float strength, float deltaTime)
    {
        float t = SpringFactor(strength);
        for (int i = SpringSteps(deltaTime); i > 0; --i)
            from = Mathf.Lerp(from, to, t);
        return from;
    }

    public static Vector2 SpringStep(Vector2 from, Vector2 to, float strength, float deltaTime)
    {
        float t = SpringFactor(strength);
        for (int i = SpringSteps(deltaTime); i > 0; --i)
            from = Vector2.Lerp(from, to, t);
        return from;
    }

    public static Vector3 SpringStep(Vector3 from, Vector3 to, float strength, float deltaTime)
    {
        float t = SpringFactor(strength);
        for (int i = SpringSteps(deltaTime); i > 0; --i)
            from = Vector3.Lerp(from, to, t);
        return from;
    }

    public static Quaternion SpringStep(Quaternion from, Quaternion to, float strength, float deltaTime)
    {
        float t = SpringFactor(strength);
        for (int i = SpringSteps(deltaTime); i > 0; --i)
            from = Quaternion.Slerp(from, to, t);
        return from;
    }

    public static float TurnTowards(float from, float to, float maxStep)
    {
        float d = WrapDegrees(to - from);
        if (Mathf.Abs(d) > maxStep)
            d = maxStep * Mathf.Sign(d);
        return from + d;
    }
}
