using System.Collections.Generic;
using ZentroEngine;

// A sprite that moves: a local position and rotation under an optional parent, a velocity and an
// angular velocity applied by Update, point hit tests and a collision shape. The sprite's own
// Position and Rotation are its world transform, written by Update; its owner calls Update once per
// frame, parents before children.
public class UISpriteNode : UISprite
{
    public enum ShapeKinds
    {
        None = 0,
        Circle = 1,
        Box = 2,
        Polygon = 3,
    }

    UISpriteNode parent;
    float[] shapeParams;
    float[] worldShape;
    Vector2 localPosition;
    float localRotation;
    Vector2 velocity;
    float angularVelocity;
    bool inheritPosition;
    bool inheritRotation;
    int shapeKind;
    int worldShapeKind;
    bool shapeDirty = true;

    public UISpriteNode Parent { get { return parent; } set { parent = value; Update(0.0f); } }
    public Vector2 LocalPosition { get { return localPosition; } set { localPosition = value; Update(0.0f); } }
    public float LocalRotation { get { return localRotation; } set { localRotation = value; Update(0.0f); } }
    public bool InheritPosition { get { return inheritPosition; } set { inheritPosition = value; Update(0.0f); } }
    public bool InheritRotation { get { return inheritRotation; } set { inheritRotation = value; Update(0.0f); } }
    public Vector2 Velocity { get { return velocity; } set { velocity = value; } }
    public float AngularVelocity { get { return angularVelocity; } set { angularVelocity = value; } }

    public override Vector2 Size
    {
        get { return base.Size; }
        set
        {
            base.Size = value;
            Update(0.0f);
        }
    }

    // 0 none, 1 circle [u, v, radius], 2 box [ua, va, ub, vb], 3 polygon [x, y, ...], in half-size
    // units of the node (-1 to 1 spans the quad).
    public int ShapeKind { get { return shapeKind; } set { shapeKind = value; shapeDirty = true; } }
    public float[] ShapeParams { get { return shapeParams; } set { shapeParams = value; shapeDirty = true; } }

    public int WorldShapeKind
    {
        get
        {
            RefreshShape();
            return worldShapeKind;
        }
        set { worldShapeKind = value; }
    }

    public float[] WorldShape
    {
        get
        {
            RefreshShape();
            return worldShape;
        }
        set { worldShape = value; }
    }

    // The parent's offset does not turn with its rotation; both walk up the chain at every call.
    public Vector2 WorldPosition
    {
        get { return parent != null && inheritPosition ? parent.WorldPosition + localPosition : localPosition; }
    }

    public float WorldRotation
    {
        get { return parent != null && inheritRotation ? parent.WorldRotation + localRotation : localRotation; }
    }

    public virtual void Update(float dt)
    {
        localPosition = localPosition + velocity * dt;
        localRotation = localRotation + angularVelocity * dt;
        Position = WorldPosition;
        Rotation = WorldRotation;
        shapeDirty = true;
    }

    public bool HitTestAxisAligned(Vector2 q)
    {
        Vector2 c = WorldPosition;
        float hw = Size.x / 2.0f, hh = Size.y / 2.0f;
        return c.x - hw <= q.x && q.x <= c.x + hw && c.y - hh <= q.y && q.y <= c.y + hh;
    }

    // Tested at the rotation the node is drawn with (its world rotation, which differs from the
    // local one under a rotated parent it inherits from).
    public bool HitTest(Vector2 q)
    {
        float r = WorldRotation;
        if (r == 0.0f)
            return HitTestAxisAligned(q);
        Vector2 c = WorldPosition;
        float hw = Size.x / 2.0f, hh = Size.y / 2.0f;
        float reach = 1.5f * Mathf.Max(hw, hh);
        if (q.x < c.x - reach || c.x + reach < q.x || q.y < c.y - reach || c.y + reach < q.y)
            return false;
        float s = Mathf.Sin(-r), k = Mathf.Cos(-r);
        Vector2 d = q - c;
        return HitTestAxisAligned(new Vector2(c.x + d.x * k - d.y * s, c.y + d.x * s + d.y * k));
    }

    void RefreshShape()
    {
        if (!shapeDirty)
            return;
        if (shapeKind == (int)ShapeKinds.None)
        {
            worldShapeKind = 0;
            worldShape = null;
            shapeDirty = false;
            return;
        }
        int needed = shapeKind == (int)ShapeKinds.Circle ? 3 : shapeKind == (int)ShapeKinds.Box ? 4 : shapeKind == (int)ShapeKinds.Polygon ? 2 : 0;
        int given = shapeParams != null ? shapeParams.Length : 0;
        if (given < needed)
        {
            Debug.LogWarning("UISpriteNode at " + WorldPosition + ": shape kind " + shapeKind + " needs " + needed +
                             " parameters, has " + given + "; the node has no shape");
            worldShapeKind = 0;
            worldShape = null;
            shapeDirty = false;
            return;
        }
        float hw = Size.x / 2.0f, hh = Size.y / 2.0f;
        Vector2 p = WorldPosition;
        float r = WorldRotation;
        float s = r != 0.0f ? Mathf.Sin(r) : 0.0f, c = r != 0.0f ? Mathf.Cos(r) : 1.0f;
        if (shapeKind == (int)ShapeKinds.Circle)
        {
            worldShape = new float[3];
            Map(shapeParams[0], shapeParams[1], p, hw, hh, s, c, worldShape, 0);
            worldShape[2] = shapeParams[2] * Mathf.Min(hw, hh);
            worldShapeKind = 1;
        }
        else if (shapeKind == (int)ShapeKinds.Box)
        {
            float ua = shapeParams[0], va = shapeParams[1], ub = shapeParams[2], vb = shapeParams[3];
            if (r == 0.0f)
            {
                worldShape = new float[4];
                Map(ua, va, p, hw, hh, s, c, worldShape, 0);
                Map(ub, vb, p, hw, hh, s, c, worldShape, 2);
            }
            else
            {
                worldShape = new float[8];
                Map(ua, va, p, hw, hh, s, c, worldShape, 0);
                Map(ub, va, p, hw, hh, s, c, worldShape, 2);
                Map(ub, vb, p, hw, hh, s, c, worldShape, 4);
                Map(ua, vb, p, hw, hh, s, c, worldShape, 6);
            }
            worldShapeKind = 2;
        }
        else if (shapeKind == (int)ShapeKinds.Polygon)
        {
            int n = shapeParams.Length / 2;
            worldShape = new float[2 * n];
            for (int i = 0; i < n; ++i)
                Map(shapeParams[2 * i], shapeParams[2 * i + 1], p, hw, hh, s, c, worldShape, 2 * i);
            worldShapeKind = 3;
        }
        shapeDirty = false;
    }

    // A point of the shape, turned first and scaled by the half-size after (exact unrotated only
    // when width and height differ).
    static void Map(float u, float v, Vector2 p, float hw, float hh, float s, float c, float[] into, int at)
    {
        into[at] = p.x + (u * c - v * s) * hw;
        into[at + 1] = p.y + (u * s + v * c) * hh;
    }
}

// A node whose texture frame changes in one call.
public class UIFrameSprite : UISpriteNode
{
    public struct Frame
    {
        public Material Material;
        // Texture pixels, as UVRect.
        public Rect Rect;

        public Frame(Material material, Rect rect)
        {
            Material = material;
            Rect = rect;
        }
    }

    public void SetFrame(Material material, Rect rect)
    {
        Material = material;
        UVRect = rect;
    }
}

// A frame sprite that plays named frame animations.
public class UIAnimatedSprite : UIFrameSprite
{
    public class Animation
    {
        public Frame[] Frames;
        public int FramesPerSecond;
        public bool Loop;
    }

    readonly Dictionary<string, Animation> animations = new Dictionary<string, Animation>();
    Animation current;
    float time;

    public Animation Current { get { return current; } }

    public void AddAnimation(string name, Animation animation) { animations[name] = animation; }

    // Starts the animation from its first frame, also when it is playing already; an unknown name
    // changes nothing.
    public void Play(string name)
    {
        Animation animation;
        if (!animations.TryGetValue(name, out animation))
            return;
        current = animation;
        time = 0.0f;
        Advance(0.0f);
    }

    // The sprite keeps the frame it shows.
    public void Stop()
    {
        current = null;
        time = 0.0f;
    }

    public void Advance(float dt)
    {
        if (current == null || current.Frames == null || current.Frames.Length == 0)
            return;
        time += dt;
        int n = current.Frames.Length;
        // Truncated towards zero; a time before the start shows the first frame.
        int i = (int)(time * current.FramesPerSecond);
        if (i < 0)
            i = 0;
        if (i >= n)
            i = current.Loop ? i % n : n - 1;
        SetFrame(current.Frames[i].Material, current.Frames[i].Rect);
    }

    public override void Update(float dt)
    {
        base.Update(dt);
        Advance(dt);
    }
}

// Whether two nodes touch: their bounds must overlap and then the test of their two shape kinds
// decides. The six shape-pair tests of this kit answer false (no contact), so Test never reports
// one; they are the place for exact intersection tests.
public static class UISpriteCollision
{
    public static bool Test(UISpriteNode a, UISpriteNode b)
    {
        int ka = a.WorldShapeKind, kb = b.WorldShapeKind;
        if (ka == 0 || kb == 0)
            return false;
        Rect ba = Bounds(a), bb = Bounds(b);
        if (Mathf.Max(ba.x, bb.x) > Mathf.Min(ba.x + ba.width, bb.x + bb.width) ||
            Mathf.Max(ba.y, bb.y) > Mathf.Min(ba.y + ba.height, bb.y + bb.height))
            return false;
        if (ka > kb)
        {
            UISpriteNode swap = a;
            a = b;
            b = swap;
            int k = ka;
            ka = kb;
            kb = k;
        }
        if (ka == 1)
            return kb == 1 ? CircleCircle(a, b) : kb == 2 ? CircleBox(a, b) : CirclePolygon(a, b);
        if (ka == 2)
            return kb == 2 ? BoxBox(a, b) : BoxPolygon(a, b);
        return PolygonPolygon(a, b);
    }

    // Unrotated: the quad; rotated: the square that holds it at any angle.
    static Rect Bounds(UISpriteNode node)
    {
        Vector2 p = node.WorldPosition;
        Vector2 size = node.Size;
        if (node.WorldRotation == 0.0f)
            return new Rect(p.x - size.x / 2.0f, p.y - size.y / 2.0f, size.x, size.y);
        float half = 0.75f * Mathf.Max(size.x, size.y);
        return new Rect(p.x - half, p.y - half, 2.0f * half, 2.0f * half);
    }

    public static bool CircleCircle(UISpriteNode a, UISpriteNode b) { return false; }
    public static bool CircleBox(UISpriteNode a, UISpriteNode b) { return false; }
    public static bool CirclePolygon(UISpriteNode a, UISpriteNode b) { return false; }
    public static bool BoxBox(UISpriteNode a, UISpriteNode b) { return false; }
    public static bool BoxPolygon(UISpriteNode a, UISpriteNode b) { return false; }
    public static bool PolygonPolygon(UISpriteNode a, UISpriteNode b) { return false; }
}
