using System.Collections.Generic;
using ZentroEngine;

// The base of the kit's mesh-building components: the rebuild mark.
public class QUIMeshElement : MonoBehaviour
{
    public bool alwaysRebuild;
    public bool rebuildMark = true;

    public bool NeedsRebuild()
    {
        if (alwaysRebuild)
            rebuildMark = true;
        return rebuildMark;
    }

    public void SetDirty(bool value)
    {
        rebuildMark = alwaysRebuild || value;
    }

    public void Invalidate()
    {
        rebuildMark = true;
    }

    // The screen root at the top of this element's hierarchy, or null.
    protected QUIScreenRoot FindScreenRoot()
    {
        return transform.root.GetComponent<QUIScreenRoot>();
    }

    // The element's own empty mesh on its filter, with no shadows on its renderer.
    protected static void PrepareMesh(MeshFilter filter, Renderer renderer)
    {
        Mesh mesh = new Mesh();
        mesh.hideFlags = QUIConstants.MeshHideFlags;
        filter.sharedMesh = mesh;
        renderer.castShadows = false;
        renderer.receiveShadows = false;
    }

    protected static void ReleaseMesh(MeshFilter filter)
    {
        if (filter != null && filter.sharedMesh != null)
            Object.DestroyImmediate(filter.sharedMesh);
    }

    protected static void ClearMesh(MeshFilter filter)
    {
        Mesh mesh = filter.sharedMesh;
        if (mesh != null)
            mesh.Clear();
    }

    protected static void SetMesh(MeshFilter filter, Vector3[] vertices, Vector2[] uv, Color[] colors, int[] triangles)
    {
        Mesh mesh = filter.sharedMesh;
        if (mesh == null)
            return;
        mesh.Clear();
        mesh.vertices = vertices;
        mesh.uv = uv;
        mesh.colors = colors;
        mesh.triangles = triangles;
    }

    // The atlas frame's texture rectangle: uL, vT its top-left, uR, vB its bottom-right corner.
    protected struct FrameUV
    {
        public Rect pixels;
        public float uL, vT, uR, vB;
    }

    // The common start of a disc's and a radial sprite's rebuild: false when there is nothing to
    // draw (the mesh is then cleared).
    protected static bool PrepareFrame(QUIAtlasFrame frame, MeshFilter filter, Renderer renderer, out FrameUV uv)
    {
        uv = new FrameUV();
        Material material = frame == null ? null : frame.GetMaterial();
        Texture texture = material == null ? null : material.mainTexture;
        if (texture == null)
        {
            ClearMesh(filter);
            return false;
        }
        Rect p = frame.rect;
        renderer.sharedMaterial = material;
        float tw = texture.width;
        float th = texture.height;
        uv.pixels = p;
        uv.uL = p.x / tw;
        uv.vT = 1 - p.y / th;
        uv.uR = (p.x + p.width) / tw;
        uv.vB = 1 - (p.y + p.height) / th;
        return true;
    }
}

// The common part of the disc and the radial sprite: an atlas frame by name on the object's own
// mesh, tinted by one vertex colour, set up when the component starts and rebuilt every frame
// when marked.
public abstract class QUIFrameElement : QUIMeshElement
{
    public string frameName;
    public MeshFilter meshFilter;
    public MeshRenderer meshRenderer;
    public Color color = Color.white;

    public string FrameName
    {
        get { return frameName; }
        set { if (frameName != value) { frameName = value; SetDirty(true); } }
    }

    public Color Color
    {
        get { return color; }
        set { if (color != value) { SetDirty(true); color = value; } }
    }

    public QUIAtlasFrame GetFrame()
    {
        QUIScreenRoot root = FindScreenRoot();
        if (root == null || frameName == null)
            return null;
        return root.FindFrame(frameName);
    }

    void Start()
    {
        Setup();
    }

    public void Setup()
    {
        meshFilter = GetComponent<MeshFilter>();
        meshRenderer = GetComponent<MeshRenderer>();
        if (meshFilter == null || meshRenderer == null)
            return;
        PrepareMesh(meshFilter, meshRenderer);
        // The new mesh is empty: built even when the mark came over cleared, as it does on a copy
        // of a built element.
        SetDirty(true);
        Rebuild();
    }

    void OnDestroy()
    {
        ReleaseMesh(meshFilter);
    }

    void LateUpdate()
    {
        Refresh();
    }

    public void Refresh()
    {
        Rebuild();
    }

    public void RebuildNow()
    {
        SetDirty(true);
        Rebuild();
    }

    public abstract void Rebuild();

    // The common start of a rebuild: false when there is nothing to build now (not set up, not
    // marked, or no frame to draw, the mesh then cleared); the mark is cleared otherwise.
    protected bool BeginRebuild(out FrameUV f)
    {
        f = new FrameUV();
        if (meshFilter == null || meshRenderer == null || !NeedsRebuild())
            return false;
        SetDirty(false);
        return PrepareFrame(GetFrame(), meshFilter, meshRenderer, out f);
    }
}

// A filled circle of an atlas frame's picture (its inscribed ellipse), as a triangle fan.
public class QUIDisc : QUIFrameElement
{
    public float radius = 50;
    public int segments = 15;

    public override void Rebuild()
    {
        FrameUV f;
        if (!BeginRebuild(out f))
            return;
        float hu = (f.uR - f.uL) / 2, hv = (f.vB - f.vT) / 2;
        float cu = (f.uR + f.uL) / 2, cv = (f.vB + f.vT) / 2;
        int count = segments < 0 ? 0 : segments;
        List<Vector3> vertices = new List<Vector3>(count + 1);
        List<Vector2> uv = new List<Vector2>(count + 1);
        List<Color> colors = new List<Color>(count + 1);
        List<int> triangles = new List<int>(count * 3);
        vertices.Add(Vector3.zero);
        uv.Add(new Vector2(cu, cv));
        colors.Add(color);
        float step = (360f / count) * 0.0174533f;
        for (int i = 0; i < count; ++i)
        {
            float a = step * i;
            float cos = Mathf.Cos(a), sin = Mathf.Sin(a);
            vertices.Add(new Vector3(cos * radius, sin * radius, 0));
            uv.Add(new Vector2(cu + hu * cos, cv - hv * sin));
            colors.Add(color);
            if (i > 0)
            {
                int n = vertices.Count;
                triangles.Add(0);
                triangles.Add(n - 1);
                triangles.Add(n - 2);
                if (i == count - 1)
                {
                    triangles.Add(0);
                    triangles.Add(1);
                    triangles.Add(n - 1);
                }
            }
        }
        SetMesh(meshFilter, vertices.ToArray(), uv.ToArray(), colors.ToArray(), triangles.ToArray());
    }
}

// An atlas frame drawn as a rectangle from which the wedge of cutAngle degrees clockwise of the
// start ray is cut away (a radial fill); always seven vertices.
public class QUIRadialSprite : QUIFrameElement
{
    public bool flipX;
    public bool flipY;
    public float startAngle;
    public float cutAngle;

    public const int Right = 0, Top = 1, Left = 2, Bottom = 3;

    public float Alpha
    {
        get { return color.a; }
        set { if (color.a != value) { SetDirty(true); color.a = value; } }
    }

    public bool FlipX
    {
        get { return flipX; }
        set { if (flipX != value) { SetDirty(true); flipX = value; } }
    }

    public bool FlipY
    {
        get { return flipY; }
        set { if (flipY != value) { SetDirty(true); flipY = value; } }
    }

    public float StartAngle
    {
        get { return startAngle; }
        set { if (startAngle != value) { SetDirty(true); startAngle = value; } }
    }

    public float CutAngle
    {
        get { return cutAngle; }
        set { if (cutAngle != value) { SetDirty(true); cutAngle = value; } }
    }

    // Into [0, 360] by one remainder (a whole number of turns above 360 gives 360, as stepping down
    // by turns would); an infinite or NaN angle is reported and becomes 0.
    static float Normalized(float angle)
    {
        if (!QUIMath.Finite(angle, "QUIRadialSprite"))
            return 0;
        if (angle > 360)
        {
            angle %= 360;
            return angle == 0 ? 360 : angle;
        }
        if (angle < 0)
        {
            angle %= 360;
            return angle < 0 ? angle + 360 : 0;
        }
        return angle;
    }

    public override void Rebuild()
    {
        FrameUV f;
        if (!BeginRebuild(out f))
            return;
        float w = f.pixels.width, h = f.pixels.height;
        if (QUIScreenRoot.IsHighResScreen())
        {
            w *= 0.5f;
            h *= 0.5f;
        }
        float uL = f.uL, vT = f.vT, uR = f.uR, vB = f.vB;
        if (flipX)
        {
            float t = uL; uL = uR; uR = t;
        }
        if (flipY)
        {
            float t = vT; vT = vB; vB = t;
        }
        startAngle = Normalized(startAngle);
        float end = Normalized(startAngle - cutAngle);
        bool cut = cutAngle != 0;
        float diagonal = Mathf.Atan2(h, w) * 57.29578f;
        Vector3 p5, p6;
        Vector2 uv5, uv6;
        int s = EdgePoint(startAngle, diagonal, w, h, uL, vT, uR, vB, out p5, out uv5);
        int e = EdgePoint(end, diagonal, w, h, uL, vT, uR, vB, out p6, out uv6);

        Vector3[] vertices = {
            Vector3.zero,
            new Vector3(-w / 2, h / 2, 0), new Vector3(w / 2, h / 2, 0),
            new Vector3(w / 2, -h / 2, 0), new Vector3(-w / 2, -h / 2, 0),
            p5, p6,
        };
        Vector2[] uv = {
            new Vector2((uL + uR) / 2, (vT + vB) / 2),
            new Vector2(uL, vT), new Vector2(uR, vT), new Vector2(uR, vB), new Vector2(uL, vB),
            uv5, uv6,
        };
        Color[] colors = { color, color, color, color, color, color, color };
        SetMesh(meshFilter, vertices, uv, colors, Triangles(Chain(s, e, cut, p5, p6)));
    }

    // The corner that ends each side, counter-clockwise: right → 2, top → 1, left → 4, bottom → 3.
    static readonly int[] sideEndCorner = { 2, 1, 4, 3 };

    // The vertex chain from the start point counter-clockwise round to the end point.
    public static List<int> Chain(int s, int e, bool cut, Vector3 p5, Vector3 p6)
    {
        List<int> chain = new List<int>(6);
        chain.Add(5);
        bool single = false;
        if (s == e && cut)
        {
            switch (s)
            {
                case Right: single = p6.y >= p5.y; break;
                case Top: single = p6.x <= p5.x; break;
                case Left: single = p6.y <= p5.y; break;
                default: single = p6.x >= p5.x; break;
            }
        }
        if (!single)
        {
            int side = s;
            do
            {
                chain.Add(sideEndCorner[side]);
                side = (side + 1) % 4;
            } while (side != e);
        }
        chain.Add(6);
        return chain;
    }

    // Triangles (0, a, b) from the end of the chain backwards.
    static int[] Triangles(List<int> chain)
    {
        int[] triangles = new int[(chain.Count - 1) * 3];
        int k = 0;
        for (int i = chain.Count - 1; i > 0; --i)
        {
            triangles[k++] = 0;
            triangles[k++] = chain[i - 1];
            triangles[k++] = chain[i];
        }
        return triangles;
    }

    public int EdgePoint(float angle, float diagonalAngle, float width, float height, float uL, float vT, float uR, float vB,
                         out Vector3 point, out Vector2 uv)
    {
        float tan = Mathf.Tan(angle * 0.0174533f);
        if (diagonalAngle <= angle && angle < 180 - diagonalAngle)
        {
            float y = height / 2, x = y / tan;
            point = new Vector3(x, y, 0);
            uv = new Vector2(Mathf.Lerp(uL, uR, (x + width / 2) / width), vT);
            return Top;
        }
        if (180 - diagonalAngle <= angle && angle < 180 + diagonalAngle)
        {
            float x = -width / 2, y = tan * x;
            point = new Vector3(x, y, 0);
            uv = new Vector2(uL, Mathf.Lerp(vB, vT, (y + height / 2) / height));
            return Left;
        }
        if (180 + diagonalAngle <= angle && angle < 360 - diagonalAngle)
        {
            float y = -height / 2, x = y / tan;
            point = new Vector3(x, y, 0);
            uv = new Vector2(Mathf.Lerp(uL, uR, (x + width / 2) / width), vB);
            return Bottom;
        }
        {
            float x = width / 2, y = tan * x;
            point = new Vector3(x, y, 0);
            uv = new Vector2(uR, Mathf.Lerp(vB, vT, (y + height / 2) / height));
            return Right;
        }
    }
}
