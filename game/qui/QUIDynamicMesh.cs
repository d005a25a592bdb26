using System.Collections.Generic;
using ZentroEngine;

// The mesh holder through which self-made geometry reaches the screen: its material, a clipping or
// plain shader by clip mode, a tint, cached bounds, and in clip mode the screen rectangle of a quad
// passed to the material every frame. The tint multiplies the vertex colours: without a clip, holders
// of one material draw with one shared material (QUISharedMaterials), which the renderer draws
// together; a clipping holder has a copy of its own for its rectangle.
public class QUIDynamicMesh : MonoBehaviour
{
    public Material material;
    public QUIQuad clipQuad;
    public MeshFilter meshFilter;
    public Renderer meshRenderer;
    public int clipMode;
    // Read through `bounds`, which recomputes them first when the mesh changed.
    public Bounds cachedBounds;
    public bool boundsDirty = true;

    // The tint, and the colours last given (null for none), which the mesh holds multiplied by it.
    Color tint = Color.white;
    Color[] givenColors;
    bool tintWithoutColors;
    // The copy of the material a clipping holder draws with, made by the holder.
    Material clipCopy;

    // A copy made by Instantiate arrives with the original's filter, and so its mesh: it makes its
    // own on first use instead of drawing into the original's.
    void Awake()
    {
        meshFilter = null;
        meshRenderer = null;
    }

    public Bounds bounds
    {
        get
        {
            UpdateBounds();
            return cachedBounds;
        }
    }

    public void SetMesh(List<Vector3> vertices, List<int> triangles, List<Vector2> uv)
    {
        SetMesh(vertices, triangles, uv, null);
    }

    // Colours are left out when null.
    public void SetMesh(List<Vector3> vertices, List<int> triangles, List<Vector2> uv, List<Color> colors)
    {
        Mesh mesh = Prepare();
        if (mesh == null)
            return;
        mesh.vertices = vertices.ToArray();
        mesh.triangles = triangles.ToArray();
        mesh.uv = uv.ToArray();
        givenColors = colors != null ? colors.ToArray() : null;
        tintWithoutColors = false;
        ApplyColors(mesh);
        boundsDirty = true;
    }

    // The given colours times the tint; the tint for each vertex when none were given (white ones
    // once the tint is white again, none for a new mesh without colours).
    void ApplyColors(Mesh mesh)
    {
        bool white = tint == Color.white;
        if (givenColors == null && white && !tintWithoutColors)
            return;
        tintWithoutColors = givenColors == null && !white;
        int count = givenColors != null ? givenColors.Length : mesh.vertexCount;
        Color[] tinted = new Color[count];
        for (int i = 0; i < count; ++i)
            tinted[i] = givenColors != null ? (white ? givenColors[i] : givenColors[i] * tint) : tint;
        mesh.colors = tinted;
    }

    Mesh Prepare()
    {
        EnsureComponents();
        if (meshFilter == null || meshFilter.sharedMesh == null)
            return null;
        Mesh mesh = meshFilter.sharedMesh;
        mesh.Clear();
        return mesh;
    }

    public void EnsureComponents()
    {
        if (meshFilter == null)
        {
            meshFilter = GetComponent<MeshFilter>();
            if (meshFilter != null)
            {
                Mesh mesh = new Mesh();
                mesh.hideFlags = QUIConstants.MeshHideFlags;
                meshFilter.sharedMesh = mesh;
            }
        }
        if (meshRenderer == null)
        {
            meshRenderer = GetComponent<Renderer>();
            if (meshRenderer != null && meshRenderer.sharedMaterial != material)
                meshRenderer.sharedMaterial = material;
        }
        UpdateShader();
    }

    public void UpdateShader()
    {
        if (!Application.isPlaying || meshRenderer == null)
            return;
        if (clipMode == 1)
        {
            if (clipCopy == null || meshRenderer.sharedMaterial != clipCopy)
                clipCopy = meshRenderer.material;
            if (clipCopy != null && clipCopy.shader != GetShader())
                clipCopy.shader = GetShader();
            return;
        }
        Material shared = QUISharedMaterials.Get(material, QUIConstants.TintShader);
        if (shared != null && meshRenderer.sharedMaterial != shared)
            meshRenderer.sharedMaterial = shared;
        DestroyClipCopy();
    }

    void DestroyClipCopy()
    {
        if (clipCopy != null)
            Object.Destroy(clipCopy);
        clipCopy = null;
    }

    public Shader GetShader()
    {
        return Shader.Find(clipMode == 1 ? QUIConstants.ClipShader : QUIConstants.TintShader);
    }

    public void SetColor(Color tint)
    {
        if (this.tint == tint)
            return;
        this.tint = tint;
        if (meshFilter != null && meshFilter.sharedMesh != null && meshFilter.sharedMesh.vertexCount > 0)
            ApplyColors(meshFilter.sharedMesh);
    }

    public void UpdateBounds()
    {
        if (meshFilter == null || meshFilter.sharedMesh == null || !boundsDirty)
            return;
        Mesh mesh = meshFilter.sharedMesh;
        mesh.RecalculateBounds();
        cachedBounds = mesh.bounds;
        boundsDirty = false;
    }

    void LateUpdate()
    {
        UpdateClip();
    }

    public void UpdateClip()
    {
        if (clipMode == 0 || meshRenderer == null || clipQuad == null)
            return;
        Material target = Application.isPlaying ? meshRenderer.material : meshRenderer.sharedMaterial;
        if (target != null)
            target.SetVector(QUIConstants.ClipRectProperty, clipQuad.GetClipRect());
    }

    void OnDestroy()
    {
        DestroyMesh();
        DestroyClipCopy();
    }

    public void DestroyMesh()
    {
        if (meshFilter != null && meshFilter.sharedMesh != null)
            Object.DestroyImmediate(meshFilter.sharedMesh);
    }
}
