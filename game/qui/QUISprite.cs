using System.Collections.Generic;
using ZentroEngine;

// One rectangular picture: an atlas frame, or a pixel rectangle of a texture of its own, centred on
// the object, tinted, mirrored on request, clipped by clip quads and holed by a mask quad.
public class QUISprite : QUIMeshElement
{
    public string frameName;
    public string shaderName = "";
    public Texture texture;
    public Material ownMaterial;
    public GameObject maskObject;
    public GameObject clipObject;
    public QUIQuad[] clipQuads;
    public List<QUIQuad> clipList;
    public MeshFilter meshFilter;
    public Renderer meshRenderer;
    public bool useHighResFrames = true;
    public Color color = Color.white;
    public bool flipX;
    public bool flipY;
    public bool useAlternateShader;
    public bool useOwnTexture;
    public Rect textureRect = new Rect(0, 0, 0, 0);

    public static string alternateShaderName = QUIConstants.AlternateShader;

    // The material of the sprite's frame (or its own texture) at its last rebuild. The renderer
    // draws with it, or with the material shared by every sprite of it on the alternate shader:
    // sprites of one page draw with one material, their tints and fades in their vertex colours.
    Material drawnSource;

    // The two triangles of a rectangle over top-left, top-right, bottom-right, bottom-left.
    static readonly int[] rectangleTriangles = { 0, 1, 2, 0, 2, 3 };

    // The rectangle's vertex arrays, refilled at every rebuild: the mesh copies what it is given,
    // so one set serves all of the sprite's rebuilds (a sprite rebuilt every frame made three
    // arrays a frame for the collector). Made at the first rectangle.
    Vector3[] rectangleVertices;
    Vector2[] rectangleUV;
    Color[] rectangleColors;

    public QUISprite()
    {
        clipList = new List<QUIQuad>();
    }

    public string FrameName
    {
        get { return frameName; }
        set { if (frameName != value) { frameName = value; SetDirty(true); } }
    }

    public Color Color
    {
        get { return color; }
        set { if (color != value) { color = value; SetDirty(true); } }
    }

    public float Alpha
    {
        get { return color.a; }
        set { if (color.a != value) { color.a = value; SetDirty(true); } }
    }

    public bool FlipX
    {
        get { return flipX; }
        set { if (flipX != value) { flipX = value; SetDirty(true); } }
    }

    public bool FlipY
    {
        get { return flipY; }
        set { if (flipY != value) { flipY = value; SetDirty(true); } }
    }

    public bool UseOwnTexture
    {
        get { return useOwnTexture; }
        set { if (useOwnTexture != value) { useOwnTexture = value; SetDirty(true); } }
    }

    public Texture Texture
    {
        get { return texture; }
        set { if ((object)texture != (object)value) { texture = value; SetDirty(true); } }
    }

    public Rect TextureRect
    {
        get { return textureRect; }
        set { if (textureRect != value) { textureRect = value; SetDirty(true); } }
    }

    public bool UseAlternateShader
    {
        get { return useAlternateShader; }
        set
        {
            if (useAlternateShader != value)
            {
                useAlternateShader = value;
                ApplyShader(value);
            }
        }
    }

    void Start()
    {
        Setup();
    }

    public void Setup()
    {
        meshFilter = GetComponent<MeshFilter>();
        meshRenderer = GetComponent<Renderer>();
        if (meshFilter == null || meshRenderer == null)
            return;
        PrepareMesh(meshFilter, meshRenderer);
        // The new mesh is empty: built even when the mark came over cleared, as it does on a copy
        // of a built element.
        SetDirty(true);
        Rebuild();
    }

    // The material the sprite made (its own-texture material) goes with it.
    void OnDestroy()
    {
        Release();
        if (ownMaterial != null)
            Object.DestroyImmediate(ownMaterial);
    }

    public void Release()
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

    public QUIAtlasFrame GetFrame()
    {
        QUIScreenRoot root = FindScreenRoot();
        if (root == null || frameName == null)
            return null;
        return useHighResFrames ? root.FindFrame(frameName, true) : root.FindFrame(frameName);
    }

    public void ApplyShader(bool alternate)
    {
        if (meshRenderer == null || !Application.isPlaying || drawnSource == null)
            return;
        Draw(drawnSource, alternate);
    }

    // Puts the renderer on source, or on source's shared material of the alternate shader.
    void Draw(Material source, bool alternate)
    {
        Material drawn = alternate ? QUISharedMaterials.Get(source, alternateShaderName) : source;
        if (drawn == null)
            drawn = source;
        if (meshRenderer.sharedMaterial != drawn)
            meshRenderer.sharedMaterial = drawn;
    }

    public virtual void Rebuild()
    {
        if (meshFilter == null || meshRenderer == null || !NeedsRebuild())
            return;
        SetDirty(false);

        Material m;
        Rect p;
        if (useOwnTexture)
        {
            if (texture == null)
            {
                ClearMesh(meshFilter);
                return;
            }
            if (ownMaterial == null)
                ownMaterial = TextMarkup.CreateMaterial();
            ownMaterial.mainTexture = texture;
            m = ownMaterial;
            p = textureRect;
        }
        else
        {
            QUIAtlasFrame frame = GetFrame();
            m = frame == null ? null : frame.GetMaterial();
            if (m == null || m.mainTexture == null)
            {
                ClearMesh(meshFilter);
                return;
            }
            p = frame.rect;
        }

        drawnSource = m;
        if (Application.isPlaying)
            Draw(m, useAlternateShader);
        else
            meshRenderer.sharedMaterial = m;
        Shader shader = m.shader;
        shaderName = shader != null ? shader.name : "";

        Texture main = m.mainTexture;
        float W = main.width, H = main.height;
        float sw = p.width, sh = p.height;
        if (useOwnTexture || useHighResFrames || QUIScreenRoot.IsHighResScreen())
        {
            sw *= 0.5f;
            sh *= 0.5f;
        }
        float u0 = p.x / W, vTop = 1 - p.y / H, u1 = (p.x + p.width) / W, vBottom = 1 - (p.y + p.height) / H;
        if (flipX)
        {
            float t = u0; u0 = u1; u1 = t;
        }
        if (flipY)
        {
            float t = vTop; vTop = vBottom; vBottom = t;
        }
        float cu = (u0 + u1) * 0.5f, du = (u1 - u0) / sw;
        float cv = (vTop + vBottom) * 0.5f, dv = (vTop - vBottom) / sh;
        Rect L = new Rect(-sw / 2, -sh / 2, sw, sh);

        clipList.Clear();
        if (clipQuads != null)
            clipList.AddRange(clipQuads);
        if (clipObject != null)
            clipList.Add(clipObject.GetComponent<QUIQuad>());
        // The sprite's transform is read only for clip quads and a mask.
        Transform own = null;
        for (int i = 0; i < clipList.Count; ++i)
        {
            QUIQuad q = clipList[i];
            if (q == null)
                continue;
            if ((object)own == null)
                own = transform;
            Rect C = QUIQuad.Intersect(L, q.GetRectIn(own));
            if (C.width <= 0 || C.height <= 0)
            {
                ClearMesh(meshFilter);
                return;
            }
            u0 = cu + du * C.x;
            u1 = cu + du * (C.x + C.width);
            vBottom = cv + dv * C.y;
            vTop = cv + dv * (C.y + C.height);
            L = C;
        }

        if (maskObject != null)
        {
            QUIQuad mask = maskObject.GetComponent<QUIQuad>();
            if (mask != null)
            {
                if ((object)own == null)
                    own = transform;
                Rect R = mask.GetRectIn(own);
                Rect I = QUIQuad.Intersect(L, R);
                if (I.width > 0 && I.height > 0)
                {
                    BuildCutOut(L, R, I, cu, du, cv, dv);
                    return;
                }
            }
        }

        if (rectangleVertices == null)
        {
            rectangleVertices = new Vector3[4];
            rectangleUV = new Vector2[4];
            rectangleColors = new Color[4];
        }
        Vector3[] vertices = rectangleVertices;
        vertices[0] = new Vector3(L.x, L.y + L.height, 0);
        vertices[1] = new Vector3(L.x + L.width, L.y + L.height, 0);
        vertices[2] = new Vector3(L.x + L.width, L.y, 0);
        vertices[3] = new Vector3(L.x, L.y, 0);
        Vector2[] uv = rectangleUV;
        uv[0] = new Vector2(u0, vTop);
        uv[1] = new Vector2(u1, vTop);
        uv[2] = new Vector2(u1, vBottom);
        uv[3] = new Vector2(u0, vBottom);
        Color[] colors = rectangleColors;
        colors[0] = color;
        colors[1] = color;
        colors[2] = color;
        colors[3] = color;
        SetMesh(meshFilter, vertices, uv, colors, rectangleTriangles);
    }

    // The pieces of L around the hole R (I their overlap): left, right, top, bottom.
    void BuildCutOut(Rect L, Rect R, Rect I, float cu, float du, float cv, float dv)
    {
        List<Vector3> vertices = new List<Vector3>(16);
        List<Vector2> uv = new List<Vector2>(16);
        List<Color> colors = new List<Color>(16);
        List<int> indices = new List<int>(24);
        if (L.x < R.x)
            AddPiece(new Rect(L.x, L.y, R.x - L.x, L.height), cu, du, cv, dv, vertices, uv, colors, indices);
        if (R.x + R.width < L.x + L.width)
            AddPiece(new Rect(R.x + R.width, L.y, (L.x + L.width) - (R.x + R.width), L.height), cu, du, cv, dv,
                     vertices, uv, colors, indices);
        if (R.y + R.height < L.y + L.height)
            AddPiece(new Rect(I.x, R.y + R.height, I.width, (L.y + L.height) - (R.y + R.height)), cu, du, cv, dv,
                     vertices, uv, colors, indices);
        if (L.y < R.y)
            AddPiece(new Rect(I.x, L.y, I.width, R.y - L.y), cu, du, cv, dv, vertices, uv, colors, indices);
        SetMesh(meshFilter, vertices.ToArray(), uv.ToArray(), colors.ToArray(), indices.ToArray());
    }

    void AddPiece(Rect q, float cu, float du, float cv, float dv, List<Vector3> vertices, List<Vector2> uv,
                  List<Color> colors, List<int> indices)
    {
        int k = vertices.Count;
        float u0 = cu + du * q.x, u1 = cu + du * (q.x + q.width);
        float vBottom = cv + dv * q.y, vTop = cv + dv * (q.y + q.height);
        vertices.Add(new Vector3(q.x, q.y + q.height, 0));
        vertices.Add(new Vector3(q.x + q.width, q.y + q.height, 0));
        vertices.Add(new Vector3(q.x + q.width, q.y, 0));
        vertices.Add(new Vector3(q.x, q.y, 0));
        uv.Add(new Vector2(u0, vTop));
        uv.Add(new Vector2(u1, vTop));
        uv.Add(new Vector2(u1, vBottom));
        uv.Add(new Vector2(u0, vBottom));
        for (int i = 0; i < 4; ++i)
            colors.Add(color);
        indices.Add(k);
        indices.Add(k + 1);
        indices.Add(k + 2);
        indices.Add(k);
        indices.Add(k + 2);
        indices.Add(k + 3);
    }
}

// An invisible rectangle of `size`, centred on its object, whose world rectangle it tracks; used as
// clip and mask by sprites and touch areas, and as the screen clip of dynamic meshes.
public class QUIQuad : QUIMeshElement
{
    public new Camera camera;
    public Vector2 size = new Vector2(0, 0);
    public Rect rect = new Rect(0, 0, 0, 0);

    public Vector2 Size
    {
        get { return size; }
        set
        {
            if (size != value)
            {
                size = value;
                UpdateRect();
            }
        }
    }

    void Start()
    {
        Prepare();
    }

    public void Prepare()
    {
        rebuildMark = true;
        UpdateRect();
    }

    void Update()
    {
        Refresh();
    }

    public virtual void Refresh()
    {
        if (NeedsRebuild())
        {
            SetDirty(false);
            UpdateRect();
        }
    }

    public void UpdateRect()
    {
        rect = WorldRect(transform, size);
    }

    public Rect GetRectIn(Transform space)
    {
        return RectIn(rect, space);
    }

    // The world rectangle of a rectangle of `size` centred on own (the quad's and the stretch bar's).
    public static Rect WorldRect(Transform own, Vector2 size)
    {
        float hw = size.x / 2, hh = size.y / 2;
        Vector3 c0 = own.TransformPoint(-hw, hh, 0);
        Vector3 c2 = own.TransformPoint(hw, -hh, 0);
        float xMin = Mathf.Min(c0.x, c2.x), yMin = Mathf.Min(c0.y, c2.y);
        return new Rect(xMin, yMin, Mathf.Max(c0.x, c2.x) - xMin, Mathf.Max(c0.y, c2.y) - yMin);
    }

    // A world rectangle carried into space's local space.
    public static Rect RectIn(Rect rect, Transform space)
    {
        Matrix4x4 toLocal = space.worldToLocalMatrix;
        Vector3 p0 = toLocal.MultiplyPoint3x4(new Vector3(rect.x, rect.y, 0));
        Vector3 p1 = toLocal.MultiplyPoint3x4(new Vector3(rect.x + rect.width, rect.y + rect.height, 0));
        return new Rect(p0.x, p0.y, p1.x - p0.x, p1.y - p0.y);
    }

    public static Rect Intersect(Rect a, Rect b)
    {
        float x = Mathf.Max(a.x, b.x);
        float y = Mathf.Max(a.y, b.y);
        float width = Mathf.Min(a.x + a.width, b.x + b.width) - x;
        float height = Mathf.Min(a.y + a.height, b.y + b.height) - y;
        return new Rect(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
    }

    // The quad's extent across its camera's view, from -1 to 1: (xMin, yMin, xMax, yMax).
    public Vector4 GetClipRect()
    {
        UpdateRect();
        Vector3 a = camera.WorldToViewportPoint(new Vector3(rect.x, rect.y + rect.height, 0));
        Vector3 b = camera.WorldToViewportPoint(new Vector3(rect.x + rect.width, rect.y, 0));
        return new Vector4(a.x * 2 - 1, b.y * 2 - 1, b.x * 2 - 1, a.y * 2 - 1);
    }

    void OnDrawGizmos()
    {
        DrawOutline(transform, size, Color.white);
    }

    void OnDrawGizmosSelected()
    {
        DrawOutline(transform, size, Color.blue);
    }

    public static void DrawOutline(Transform own, Vector2 size, Color outline)
    {
        float hw = size.x / 2, hh = size.y / 2;
        QUIRectControl.DrawOutline(own, -hw, hh, hw, -hh, outline);
    }
}
