using System.Collections.Generic;
using ZentroEngine;

// A horizontal bar over a character whose child is scaled from its left edge.
public class FillBar : MonoBehaviour
{
    public const string BarChild = "Fill";
    public const float Width = 90.5f;

    public Transform bar;
    public float fill = 1.0f;
    public float offset;
    public Vector3 savedPosition;

    protected virtual void Start()
    {
        bar = transform.Find(BarChild);
        if (bar != null)
            savedPosition = bar.position;
    }

    public void SetFraction(float value)
    {
        if (value > 1.0f)
            Debug.LogError("FillBar: fraction above 1: " + value.ToString(System.Globalization.CultureInfo.InvariantCulture));
        fill = Mathf.Clamp01(value);
        offset = Width * (1.0f - fill);
    }

    protected virtual void Update()
    {
        if (bar == null)
            return;
        bar.localScale = new Vector3(fill, 1.0f, 1.0f);
        bar.localPosition = new Vector3(-offset * 0.5f, 0.0f, 0.0f);
    }

    public virtual void Reset()
    {
        fill = 1.0f;
        offset = 0.0f;
    }
}

// The second bar: its reset keeps the offset and saves the bar's position again.
public class FillBarB : FillBar
{
    public override void Reset()
    {
        fill = 1.0f;
        if (bar != null)
            savedPosition = bar.position;
    }
}

// Plays one of three clips on each object by its tag, then hides itself after the longest.
public class ClipTrioPlayer : MonoBehaviour
{
    public static readonly string[] Tags = { "DeathA", "DeathB", "DeathC" };
    public static readonly string[] Clips = { "death_a", "death_b", "death_c" };

    public List<GameObject> objects = new List<GameObject>();
    public float[] clipLengths = new float[3];
    public float lengthA;
    public float lengthB;
    public float lengthC;
    public float longest;
    public bool playing;
    public float startedAt = float.MaxValue;

    static int SlotOf(GameObject held)
    {
        for (int i = 0; i < Tags.Length; ++i)
            if (held.tag == Tags[i])
                return i;
        return -1;
    }

    void Start()
    {
        foreach (GameObject held in objects)
        {
            int slot = SlotOf(held);
            if (slot < 0)
                continue;
            AnimationState state = held.GetComponent<Animation>()[Clips[slot]];
            state.wrapMode = WrapMode.Once;
            clipLengths[slot] = state.length;
            if (slot == 0) lengthA = state.length;
            else if (slot == 1) lengthB = state.length;
            else lengthC = state.length;
        }
        longest = Mathf.Max(clipLengths);
    }

    public void Play()
    {
        playing = true;
        startedAt = Time.time;
        foreach (GameObject held in objects)
        {
            int slot = SlotOf(held);
            if (slot >= 0)
                held.GetComponent<Animation>().Play(Clips[slot]);
        }
    }

    void Update()
    {
        if (playing && Time.time - startedAt > longest)
        {
            playing = false;
            startedAt = float.MaxValue;
            gameObject.SetActiveRecursively(false);
        }
    }
}

// Keeps the object turned toward its parent.
public class FaceParent : MonoBehaviour
{
    void Update()
    {
        if (transform.parent != null)
            transform.LookAt(transform.parent);
    }
}

// Draws a line from its target's parent to itself, and projects points behind a camera by their
// mirror image for markers at the screen edge.
public class LinkLineDrawer : MonoBehaviour
{
    public const string LineShader = "Particles/Additive";

    public Component target;
    public int vertexCount;

    void Update() { DrawLink(); }

    public void DrawLink()
    {
        ClearLines();
        if (target != null && target.transform.parent != null)
            DrawLine(target.transform.parent.position, transform.position, Color.white);
    }

    public void DrawLine(Vector3 a, Vector3 b, Color colour)
    {
        var line = (LineRenderer)gameObject.GetComponent("LineRenderer");
        if (line == null)
        {
            line = (LineRenderer)gameObject.AddComponent("LineRenderer");
            Shader shader = Shader.Find(LineShader);
            if (shader != null)
                line.material = new Material(shader);
        }
        line.SetWidth(0.2f, 0.2f);
        line.SetColors(colour, colour);
        vertexCount += 2;
        line.SetVertexCount(vertexCount);
        line.SetPosition(vertexCount - 2, a);
        line.SetPosition(vertexCount - 1, b);
    }

    public void ClearLines()
    {
        var line = (LineRenderer)gameObject.GetComponent("LineRenderer");
        if (line == null)
            return;
        vertexCount = 0;
        line.SetVertexCount(0);
    }

    public static Vector3 ProjectToViewport(Camera cam, Vector3 p, out bool mirrored)
    {
        Vector3 v = cam.WorldToViewportPoint(p);
        if (v.z <= 0.01f)
        {
            mirrored = true;
            Vector3 n = cam.transform.forward;
            Vector3 q = cam.transform.position + n * 0.01f;
            Matrix4x4 reflection = ReflectionMatrix(new Vector4(n.x, n.y, n.z, -Vector3.Dot(q, n)));
            v = cam.WorldToViewportPoint(reflection.MultiplyPoint(p));
        }
        else
        {
            mirrored = false;
        }
        return v;
    }

    public static Matrix4x4 ReflectionMatrix(Vector4 plane)
    {
        float a = plane.x, b = plane.y, c = plane.z, d = plane.w;
        Matrix4x4 m = Matrix4x4.identity;
        m.m00 = 1.0f - 2.0f * a * a; m.m01 = -2.0f * a * b; m.m02 = -2.0f * a * c; m.m03 = -2.0f * d * a;
        m.m10 = -2.0f * b * a; m.m11 = 1.0f - 2.0f * b * b; m.m12 = -2.0f * b * c; m.m13 = -2.0f * d * b;
        m.m20 = -2.0f * c * a; m.m21 = -2.0f * c * b; m.m22 = 1.0f - 2.0f * c * c; m.m23 = -2.0f * d * c;
        m.m30 = 0.0f; m.m31 = 0.0f; m.m32 = 0.0f; m.m33 = 1.0f;
        return m;
    }
}

// Components without behaviour of their own.
public class SceneValues : MonoBehaviour { }

public class EmptyTextSource : MonoBehaviour
{
    public Object reference;
    public string GetText() { return ""; }
}

public class MarkerComponentA : MonoBehaviour { }
public class MarkerComponentB : MonoBehaviour { }

public class IdleBehaviour : MonoBehaviour
{
    void Start() { }
    void Update() { }
}
