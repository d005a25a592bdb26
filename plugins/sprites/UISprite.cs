using System;
using ZentroEngine;

// One textured quad of the sprite kit: a rectangle of the kit's space (x right, y up, Position the
// centre) showing a rectangle of its material's main texture (UVRect, in texture pixels from the
// top-left, y down). Corners and texture coordinates are rebuilt lazily, only after a setter that
// affects them, into arrays allocated once; batches copy them out.
public class UISprite
{
    static readonly int[] quadIndices = { 0, 3, 1, 3, 2, 1 };

    Material material;
    protected readonly Vector3[] corners = new Vector3[4];
    protected readonly Vector3[] uvs = new Vector3[4];
    Vector2 size;
    Vector2 position;
    float rotation;
    int layer;
    Rect uvRect;
    bool flipX;
    bool flipY;
    Color color = Color.white;
    protected bool geometryDirty = true;
    protected bool uvDirty = true;

    // Corner 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left: two triangles (0, 3, 1) and
    // (3, 2, 1). Shared by every sprite; callers never write into it.
    public static int[] QuadIndices { get { return quadIndices; } }

    public Material Material
    {
        get { return material; }
        set { material = value; uvDirty = true; }
    }

    // Virtual so that a clip sprite reached through a UISprite reference rebuilds its clipped
    // texture coordinates too.
    public virtual Vector2 Size
    {
        get { return size; }
        set { size = value; geometryDirty = true; }
    }

    public virtual Vector2 Position
    {
        get { return position; }
        set { position = value; geometryDirty = true; }
    }

    // Radians, counter-clockwise about the centre.
    public float Rotation
    {
        get { return rotation; }
        set { rotation = value; geometryDirty = true; }
    }

    // Drawing group 0-15, lower first; other values are ignored.
    public int Layer
    {
        get { return layer; }
        set
        {
            if (value < 0 || value > 15)
                return;
            layer = value;
            geometryDirty = true;
        }
    }

    public Rect UVRect
    {
        get { return uvRect; }
        set { uvRect = value; uvDirty = true; }
    }

    public bool FlipX
    {
        get { return flipX; }
        set { flipX = value; uvDirty = true; }
    }

    public bool FlipY
    {
        get { return flipY; }
        set { flipY = value; uvDirty = true; }
    }

    // Read whenever a mesh is built, so a change marks nothing.
    public Color Color
    {
        get { return color; }
        set { color = value; }
    }

    // The sprite's own corner array (z 0), rebuilt first when something moved it.
    public Vector3[] Vertices
    {
        get
        {
            if (geometryDirty)
                UpdateVertices();
            return corners;
        }
    }

    // The sprite's own texture coordinates (x = u, y = v, z 0), rebuilt first when needed.
    public Vector3[] UVs
    {
        get
        {
            if (uvDirty)
                UpdateUVs();
            return uvs;
        }
    }

    public bool GeometryDirty { get { return geometryDirty; } }
    public bool UVDirty { get { return uvDirty; } }

    public virtual void UpdateUVs()
    {
        AssignUVs(uvRect);
        uvDirty = false;
    }

    public virtual void UpdateVertices()
    {
        if (rotation == 0.0f)
        {
            Edges edges = SnappedEdges();
            AssignCorners(edges.left, edges.right, edges.bottom, edges.top);
        }
        else
        {
            float hw = size.x / 2.0f, hh = size.y / 2.0f;
            AssignRotatedCorners(-hw, hw, -hh, hh);
        }
        geometryDirty = false;
    }

    // The unrotated quad with its left and bottom edges snapped to whole units, truncating towards
    // zero (so -2.5 becomes -2): unrotated sprites stay on whole pixels when a unit is a pixel.
    protected struct Edges
    {
        public float left, right, bottom, top;
    }

    protected Edges SnappedEdges()
    {
        Edges edges;
        edges.left = (float)Math.Truncate(position.x - size.x / 2.0f);
        edges.bottom = (float)Math.Truncate(position.y - size.y / 2.0f);
        edges.right = edges.left + size.x;
        edges.top = edges.bottom + size.y;
        return edges;
    }

    protected void AssignCorners(float left, float right, float bottom, float top)
    {
        corners[0] = new Vector3(left, top, 0.0f);
        corners[1] = new Vector3(right, top, 0.0f);
        corners[2] = new Vector3(right, bottom, 0.0f);
        corners[3] = new Vector3(left, bottom, 0.0f);
    }

    // Corner offsets from the centre, turned by the rotation about it.
    protected void AssignRotatedCorners(float left, float right, float bottom, float top)
    {
        float s = Mathf.Sin(rotation), c = Mathf.Cos(rotation);
        corners[0] = Turned(left, top, s, c);
        corners[1] = Turned(right, top, s, c);
        corners[2] = Turned(right, bottom, s, c);
        corners[3] = Turned(left, bottom, s, c);
    }

    Vector3 Turned(float ox, float oy, float s, float c)
    {
        return new Vector3(position.x + ox * c - oy * s, position.y + ox * s + oy * c, 0.0f);
    }

    // Texture coordinates of a pixel rectangle of the main texture, flipped as the flags say. The
    // rectangle's top row (smallest pixel y) maps to the larger v. Without a material or with an
    // empty texture every coordinate is (0, 0): nothing to show.
    protected void AssignUVs(Rect t)
    {
        Texture texture = material != null ? material.mainTexture : null;
        float w = texture != null ? texture.width : 0.0f;
        float h = texture != null ? texture.height : 0.0f;
        if (w <= 0.0f || h <= 0.0f)
        {
            AssignNoUVs();
            return;
        }
        float uL = t.x / w, uR = (t.x + t.width) / w;
        float vB = 1.0f - (t.y + t.height) / h, vT = 1.0f - t.y / h;
        if (flipX)
        {
            float swap = uL;
            uL = uR;
            uR = swap;
        }
        if (flipY)
        {
            float swap = vB;
            vB = vT;
            vT = swap;
        }
        uvs[0] = new Vector3(uL, vT, 0.0f);
        uvs[1] = new Vector3(uR, vT, 0.0f);
        uvs[2] = new Vector3(uR, vB, 0.0f);
        uvs[3] = new Vector3(uL, vB, 0.0f);
    }

    protected void AssignNoUVs()
    {
        for (int i = 0; i < 4; ++i)
            uvs[i] = Vector3.zero;
    }
}

// A sprite that can be clipped to an axis-aligned rectangle of the kit's space; the clip cuts the
// geometry and the texture rectangle together, one texture pixel per unit (a sprite whose size is
// its texture rectangle's). Clipping is exact for unrotated sprites: the test is made on the
// unrotated rectangle.
public class UIClipSprite : UISprite
{
    bool clipEnabled;
    Rect clipRect;

    public UIClipSprite()
    {
        Layer = 0;
    }

    public bool ClipEnabled { get { return clipEnabled; } }
    public Rect ClipRect { get { return clipRect; } }

    public void SetClipRect(Rect rect)
    {
        clipEnabled = true;
        clipRect = rect;
        geometryDirty = true;
        uvDirty = true;
    }

    public void ClearClipRect()
    {
        clipEnabled = false;
        geometryDirty = true;
        uvDirty = true;
    }

    public override Vector2 Size
    {
        get { return base.Size; }
        set
        {
            base.Size = value;
            if (clipEnabled)
                uvDirty = true;
        }
    }

    public override Vector2 Position
    {
        get { return base.Position; }
        set
        {
            base.Position = value;
            if (clipEnabled)
                uvDirty = true;
        }
    }

    // Touching edges count as inside.
    bool Outside(Edges r)
    {
        return r.right < clipRect.x || clipRect.x + clipRect.width < r.left || r.top < clipRect.y ||
               clipRect.y + clipRect.height < r.bottom;
    }

    public override void UpdateVertices()
    {
        if (!clipEnabled)
        {
            base.UpdateVertices();
            return;
        }
        Edges r = SnappedEdges();
        if (Outside(r))
        {
            // A degenerate quad that draws nothing.
            for (int i = 0; i < 4; ++i)
                corners[i] = new Vector3(-1.0f, -1.0f, 0.0f);
            geometryDirty = false;
            return;
        }
        float left = Math.Max(r.left, clipRect.x);
        float right = Math.Min(r.right, clipRect.x + clipRect.width);
        float bottom = Math.Max(r.bottom, clipRect.y);
        float top = Math.Min(r.top, clipRect.y + clipRect.height);
        if (Rotation == 0.0f)
        {
            AssignCorners(left, right, bottom, top);
        }
        else
        {
            Vector2 centre = Position;
            AssignRotatedCorners(left - centre.x, right - centre.x, bottom - centre.y, top - centre.y);
        }
        geometryDirty = false;
    }

    public override void UpdateUVs()
    {
        if (!clipEnabled)
        {
            base.UpdateUVs();
            return;
        }
        Edges r = SnappedEdges();
        if (Outside(r))
        {
            AssignNoUVs();
            uvDirty = false;
            return;
        }
        // What the clip takes off each side of the quad comes off the texture rectangle: the
        // bottom of the quad is the bottom of the image (the larger pixel y).
        Rect t = UVRect;
        float d = clipRect.x - r.left;
        if (d > 0.0f)
        {
            t.x += d;
            t.width -= d;
        }
        d = r.right - (clipRect.x + clipRect.width);
        if (d > 0.0f)
            t.width -= d;
        d = clipRect.y - r.bottom;
        if (d > 0.0f)
            t.height -= d;
        d = r.top - (clipRect.y + clipRect.height);
        if (d > 0.0f)
        {
            t.y += d;
            t.height -= d;
        }
        AssignUVs(t);
        uvDirty = false;
    }
}
